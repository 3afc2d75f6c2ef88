// The designer's tool windows (the object inspector's rows, the colour selector of the colour buttons) and
// the view items of the pop-up menu.
#include "report/designer/rpBandDialogs.h"
#include "report/designer/rpColorSelector.h"
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpDesignerPage.h"
#include "report/designer/rpEditorForm.h"
#include "report/designer/rpGEditorForm.h"
#include "report/designer/rpInspForm.h"
#include "report/designer/rpViewPopups.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpBandView.h"
#include "report/rpCtrls.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <memory>

void TrpDesignerForm::buildInspector()
{
    InspForm = new TrpInspForm(this);
    // Until the author places it: at the right of the screen, below the menu and the tool bars of the
    // maximised window, where it covers none of them.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Keeps the left edge on the screen when the form is wider than the free area less 60
        // pixels.
        InspForm->move(std::max(free.left(), free.right() - InspForm->width() - 60), free.top() + 160);
    }
    QList<std::pair<QString, TProp*>> rows;
    static const char* names[] = {"Name", "Left", "Top", "Width", "Height", "Visible"};
    // Each of the six rows edits InspValues[i] in place, and the seventh edits the memo through
    // its own editor form. A row's index is therefore its index in InspValues, shared with
    // OnModify and FillInspFields.
    for (int i = 0; i < 6; ++i)
        rows.append({QString::fromLatin1(names[i]), new TProp(&InspValues[i], csEdit, nullptr)});
    rows.append({QStringLiteral("Memo"), new TProp(&InspValues[6], csDefEditor, new TrpEditorForm(this))});
    InspForm->SetItems(rows);
    // Rows 0-5 are applied by OnModify, using the value the row wrote into InspValues; row 6 goes
    // to MemoEdited.
    InspForm->OnModify = [this](int row) {
        if (row == 6)
            MemoEdited();
        else
            OnModify(row, InspValues[row]);
    };

    ColorSelector = new TColorSelector(this);
    ColorSelector->hide();
    // A pick in the selector reaches ColorSelected, which applies it to the selection.
    ColorSelector->OnColorSelected = [this](TColorSelector* sender) { ColorSelected(sender->Color); };
}

void TrpDesignerForm::ClB1Click(TrpSpeedButton* button)
{
    const QPoint at = button->mapTo(this, QPoint(0, 26));
    // The selector opens 26 pixels below the button's top. A click on the button at whose left
    // edge it already sits toggles it; any other button moves it there and shows it.
    if (ColorSelector->x() == at.x()) {
        ColorSelector->setVisible(ColorSelector->isHidden());
    } else {
        ColorSelector->move(at);
        ColorSelector->show();
    }
    ColorSelector->raise();
    // Remembered for ColorSelected, which repaints this button and passes it to DoClick.
    ColorButton = button;
    SelectorColor = ButtonColor(button);
    ColorSelector->SetColor(SelectorColor);
}

void TrpDesignerForm::Popup1Popup()
{
    DeleteMenuItems(Popup1);
    EnableControls();
    // The first seven items are the window's own; the rest were added by the last opening.
    const QList<QAction*> items = Popup1->actions();
    for (int i = 7; i < items.size(); ++i) {
        Popup1->removeAction(items[i]);
        delete items[i];
    }
    // Object items are added only when every selected view is like the topmost one: both memos,
    // the same type, or for add-ins the same class. A single unlike view leaves the menu without
    // them, and several selected bands never get them.
    const auto defineItems = [this] {
        if (!Page || Session.SelectedCount < 1)
            return;
        const int top = TopSelectedIndex();
        if (top < 0 || top >= CurPageObjects().size())
            return;
        TrpView* t = CurPageObjects()[top];
        if (Session.SelectedCount == 1) {
            DefinePopupMenu(t, Popup1);
            return;
        }
        const bool tText = dynamic_cast<TrpMemoView*>(t);
        for (TrpView* v : CurPageObjects()) {
            if (!v->Selected)
                continue;
            const bool compatible = (tText && dynamic_cast<TrpMemoView*>(v)) ||
                                    (t->Typ != gtAddIn && v->Typ == t->Typ) ||
                                    (t->Typ == gtAddIn && v->ClassName() == t->ClassName());
            if (!compatible)
                return;
        }
        if (t->Typ != gtBand)
            DefinePopupMenu(t, Popup1);
    };
    defineItems();
    FillMenuItems(Popup1);
    // These menu items show the pictures of their matching tool buttons.
    const std::pair<QAction*, TrpSpeedButton*> bound[] = {{N2, CutB}, {N1, CopyB}, {N3, PstB}, {N16, SelAllB}};
    for (const auto& [item, button] : bound)
        SetMenuItemBitmap(item, button);
}

void TrpDesignerForm::ShowObjectEditor(TrpView* v)
{
    auto repaint = [this, v] {
        const QRegion area = v->GetClipRgn(rtExtended);
        PageSurface->Draw(TopSelectedIndex(), &area);
    };
    // Pictures are edited in a dialog; the undo record is taken and the changes are applied only
    // when the dialog is accepted.
    if (auto* picture = dynamic_cast<TrpPictureView*>(v)) {
        TrpGEditorForm dialog(this);
        dialog.OnMemo = [this] { ShowMemoEditor(); };
        dialog.LoadFrom(*picture);
        if (ctl::ExecDialog(dialog) != QDialog::Accepted)
            return;
        AddUndoAction(acEdit);
        PageSurface->ShowMarks(false);
        dialog.SaveTo(*picture);
        repaint();
    } else if (auto* band = dynamic_cast<TrpBandView*>(v)) {
        PageSurface->ShowMarks(false);
        // Data bands, group headers and cross bands each have their own editor dialog; other band
        // kinds only call ClearSkip.
        switch (band->GetBandType()) {
        case btMasterData: case btDetailData: case btSubDetailData: {
            TrpBandEditorForm dialog(this);
            dialog.ShowEditor(band);
            break;
        }
        case btGroupHeader: {
            TrpGroupEditorForm dialog(this);
            dialog.ShowEditor(band);
            break;
        }
        case btCrossData: {
            TrpVBandEditorForm dialog(this);
            dialog.ShowEditor(band);
            break;
        }
        default:
            PageSurface->ClearSkip();
            break;
        }
        repaint();
    } else if (v->Typ == gtAddIn) {
        // Add-ins use the editor their registration supplies, or the memo editor when it supplies
        // none; the first entry with the view's class name wins.
        for (const TrpAddInObjectInfo& info : rpAddIns())
            if (info.ClassName == v->ClassName()) {
                if (info.EditorForm) {
                    // The editor is owned here and freed when the block ends.
                    const std::unique_ptr<TrpObjEditorForm> editor = info.EditorForm(this);
                    editor->ShowEditor(v);
                    repaint();
                } else {
                    ShowMemoEditor();
                }
                break;
            }
    }
}

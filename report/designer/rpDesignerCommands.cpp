// Commands of the designer on the views of the current page: the private clipboard, the order of the
// views, fitting to the grid, the alignment palette, the keyboard and the selection status.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpEditorForm.h"
#include "report/designer/rpEvForm.h"
#include "report/designer/rpHilightForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/designer/rpInspForm.h"
#include "report/rpBandView.h"
#include "report/rpCtrls.h"
#include "report/rpMemoView.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpSubReportView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

// Only views of the band type answer true; the arrow-key search for the nearest view uses it to
// skip bands.
bool isBand(const TrpView* v)
{
    return v->Typ == gtBand;
}

} // namespace

// ---- selection ----------------------------------------------------------------------------------------

void TrpDesignerForm::Unselect()
{
    Session.Unselect();
}

void TrpDesignerForm::SelectAll()
{
    Session.SelectAll();
}

// The selection flags and the reference view are cleared first, so that the page surface, the
// controls and the position box are all refreshed from a state with nothing selected.
void TrpDesignerForm::ResetSelection()
{
    Unselect();
    Session.ReferenceView = nullptr;
    PageSurface->GetMultipleSelected();
    EnableControls();
    ShowPosition();
    // Nothing is selected: the status bar describes nothing either.
    ShowContent();
}

// The scan runs from the end, so the selected view latest in page order wins. For example, with
// three views of which 0 and 1 are selected, it returns 1. With none selected it returns the last
// index (2 here), and with no page or an empty list it returns -1, so callers must check the
// selection count as well.
int TrpDesignerForm::TopSelectedIndex() const
{
    if (!Page)
        return -1;
    const TrpViewList& objs = CurPageObjects();
    for (int i = int(objs.size()) - 1; i >= 0; --i)
        if (objs[i]->Selected)
            return i;
    return int(objs.size()) - 1;
}

TrpSelectionStatus TrpDesignerForm::SelStatus() const
{
    return Session.SelStatus();
}

// The frame and colour controls follow this, so a selection made only of bands leaves them
// disabled.
bool TrpDesignerForm::RectTypEnabled() const
{
    return SelStatus() & (ssMemo | ssOther | ssMultiple);
}

bool TrpDesignerForm::FontTypEnabled() const
{
    return SelStatus() & (ssMemo | ssMultiple);
}

bool TrpDesignerForm::ZEnabled() const
{
    return SelStatus() & (ssBand | ssMemo | ssOther | ssMultiple);
}

bool TrpDesignerForm::PasteEnabled() const
{
    return SelStatus() & ssClipboardFull;
}

bool TrpDesignerForm::EditEnabled() const
{
    return SelStatus() & (ssBand | ssMemo | ssOther);
}

// Each group of controls is enabled by one predicate over the selection status, so adding a
// control means adding it to the group whose predicate fits.
void TrpDesignerForm::EnableControls()
{
    auto set = [this](std::initializer_list<QObject*> controls, bool on) {
        for (QObject* c : controls)
            setEnabled(c, on);
    };
    set({FrB1, FrB2, FrB3, FrB4, FrB5, FrB6, ClB1, ClB3, E1, SB1, SB2, StB1}, RectTypEnabled());
    set({ClB2, C2, C3, FnB1, FnB2, FnB3, AlB1, AlB2, AlB3, AlB4, AlB5, AlB6, AlB7, AlB8, HlB1}, FontTypEnabled());
    set({ZB1, ZB2, N32, N33, GB3}, ZEnabled());
    set({CutB, N11, N2}, CutEnabled());
    set({CopyB, N12, N1}, CopyEnabled());
    set({PstB, N13, N3}, PasteEnabled());
    set({N27, N5}, DelEnabled());
    set({N36, N6}, EditEnabled());
    // The inspector's item follows the same predicate as the edit menu entries.
    InspForm->EnableItem(6, EditEnabled());
    // The font name and size boxes are emptied while disabled, so they show no value left over
    // from an earlier selection.
    if (!C2->isEnabled()) {
        C2->setCurrentIndex(-1);
        C3->setEditText(QString());
    }
    RepaintPositionBox();
}

// The region is the union of the extended clip regions of the selected views, and it is empty with
// no page or no selection. Callers take it before and after a change so that both the old and the
// new places are repainted.
QRegion TrpDesignerForm::BuildSelectionRegion() const
{
    QRegion r;
    if (Page)
        for (TrpView* v : CurPageObjects())
            if (v->Selected)
                r += v->GetClipRgn(rtExtended);
    return r;
}

void TrpDesignerForm::redrawSelection(const QRegion& region)
{
    PageSurface->Draw(TopSelectedIndex(), &region);
}

// The width is 108 on an 18-point grid and 96 otherwise. The height is 18 by default, 20 for a
// last font size of 12 or 13, and 24 for 14 to 16. For example, grid 18 with size 14 gives 108×24,
// and size 17 falls back to a height of 18.
void TrpDesignerForm::GetDefaultSize(int& w, int& h) const
{
    w = GridSize == 18 ? 108 : 96;
    h = 18;
    if (Session.LastStyle.FontSize == 12 || Session.LastStyle.FontSize == 13)
        h = 20;
    else if (Session.LastStyle.FontSize >= 14 && Session.LastStyle.FontSize <= 16)
        h = 24;
}

// ---- clipboard ----------------------------------------------------------------------------------------

void TrpDesignerForm::CopyToClipboard()
{
    Session.CopyToClipboard();
}

void TrpDesignerForm::CutToClipboard()
{
    Session.CutToClipboard();
}

// Copying leaves the page unchanged, so only the controls are refreshed, which lets Paste pick up
// the full clipboard bit.
void TrpDesignerForm::CopyBClick()
{
    if (!Page)
        return;
    CopyToClipboard();
    EnableControls();
}

// The undo step is added before the views leave the page. The selection is then reset because the
// cut views were the selected ones.
void TrpDesignerForm::CutBClick()
{
    if (!Page)
        return;
    AddUndoAction(acDelete);
    CutToClipboard();
    SetPageTitles();
    ResetSelection();
    RedrawPage();
}

void TrpDesignerForm::PstBClick()
{
    if (!Page)
        return;
    // How far the page itself is scrolled off (not the scroll bar: the page lies inside a margin), down to
    // the grid.
    const int g = std::max(1, GridSize);
    // The offset is negative on an axis where the page is scrolled past the viewport's edge. For
    // example, an offset of (-130, -45) on an 8-point grid pastes at (128, 40), and a positive
    // offset pastes at 0.
    const QPoint at = PageSurface->mapTo(ScrollBox1->viewport(), QPoint(0, 0));
    // Where no band may be inserted (a prepared page's designer) none is pasted either: the page would
    // print it as a strip of its own.
    const int refused = Session.Paste(std::max(0, -at.x()) / g * g, std::max(0, -at.y()) / g * g, FirstInstance);
    SelectionChanged();
    // Bands are moved back after the paste so that pasted bands do not cover the other views.
    SendBandsToBack();
    PageSurface->GetMultipleSelected();
    SetPageTitles();
    RedrawPage();
    // A paste whose every view was left out changed nothing: no step to undo, nothing to save.
    if (Session.SelectedCount > 0 || Session.PasteList().empty())
        AddUndoAction(acInsert);
    if (refused > 0)
        rpMessageBox(QStringLiteral("Bands and subreports are not pasted here: this designer does not insert them."),
                     TitleText, ctl::MB_OK | ctl::MB_ICONINFORMATION);
}

// The marks are hidden while every view is selected and shown again afterwards.
void TrpDesignerForm::SelAllBClick()
{
    if (!Page)
        return;
    PageSurface->ShowMarks(false);
    SelectAll();
    PageSurface->GetMultipleSelected();
    PageSurface->ShowMarks(true);
    SelectionChanged();
}

// ---- order --------------------------------------------------------------------------------------------

void TrpDesignerForm::ZB1Click()
{
    if (!Page)
        return;
    AddUndoAction(acZOrder);
    Session.BringToFront();
    PageSurface->GetMultipleSelected();
    RedrawPage();
}

void TrpDesignerForm::ZB2Click()
{
    if (!Page)
        return;
    AddUndoAction(acZOrder);
    Session.SendToBack();
    PageSurface->GetMultipleSelected();
    RedrawPage();
}

void TrpDesignerForm::SendBandsToBack()
{
    Session.SendBandsToBack();
}

bool TrpDesignerForm::rpCheckBand(int bandType) const
{
    return Session.HasBand(bandType);
}

// Band types are tried in order from report title through cross footer. When all of them are
// already on the page, the result falls back to master data.
int TrpDesignerForm::FirstFreeBandType() const
{
    for (int t = btReportTitle; t <= btCrossFooter; ++t)
        if (!rpCheckBand(t))
            return t;
    return btMasterData;
}

// Position and size are each rounded to the nearest grid multiple. For example, on grid 8 an x of
// 13 becomes 16. A size that rounds to zero, such as a dx of 3, is set to one grid step so the
// view keeps an extent.
void TrpDesignerForm::GB3Click()
{
    if (!Page)
        return;
    AddUndoAction(acEdit);
    const int g = GridSize;
    auto fit = [g](int v) { return rpRound(double(v) / g) * g; };
    for (TrpView* v : CurPageObjects())
        if (v->Selected) {
            v->x = fit(v->x);
            v->y = fit(v->y);
            v->dx = fit(v->dx);
            v->dy = fit(v->dy);
            if (v->dx == 0)
                v->dx = g;
            if (v->dy == 0)
                v->dy = g;
        }
    RedrawPage();
    ShowPosition();
    PageSurface->GetMultipleSelected();
}

// A comma is accepted as the decimal sign, and unreadable text counts as 1. A result of zero or
// less becomes 1. For example, "1,5" with delta 1 gives 2.5, written with two significant digits
// and then applied as if it had been entered.
void TrpDesignerForm::SpinFrameWidth(int delta)
{
    bool ok = false;
    QString text = E1->text();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    double w = text.toDouble(&ok);
    if (!ok)
        w = 1;
    w += delta;
    if (w <= 0)
        w = 1;
    E1->setText(QString::number(w, 'g', 2));
    DoClick(E1);
}

// ---- moving, deleting, editors ------------------------------------------------------------------------

void TrpDesignerForm::MoveObjects(int dx, int dy, bool resize)
{
    AddUndoAction(acEdit);
    QRegion region = BuildSelectionRegion();
    PageSurface->ShowMarks(false);
    for (TrpView* v : CurPageObjects())
        if (v->Selected) {
            if (resize) {
                v->dx += dx;
                v->dy += dy;
            } else {
                v->x += dx;
                v->y += dy;
            }
        }
    ShowPosition();
    PageSurface->GetMultipleSelected();
    region += BuildSelectionRegion();
    redrawSelection(region);
}

void TrpDesignerForm::DeleteObjects()
{
    if (!Page || !DelEnabled())
        return;
    AddUndoAction(acDelete);
    // The region is taken before deletion, since the deleted views can no longer give their place
    // afterwards.
    const QRegion region = BuildSelectionRegion();
    PageSurface->ShowMarks(false);
    Session.DeleteSelected();
    SetPageTitles();
    ResetSelection();
    PageSurface->Draw(10000, &region);
}

// A memo opens the memo editor, a subreport switches the designer to its own page, and any other
// view opens the object editor. Focus then returns to the form.
void TrpDesignerForm::ShowEditor()
{
    if (!Page || Session.SelectedCount < 1)
        return;
    const int top = TopSelectedIndex();
    if (top < 0)
        return;
    TrpView* v = CurPageObjects()[top];
    if (v->Typ == gtMemo) {
        ShowMemoEditor();
        return;
    }
    if (auto* sub = dynamic_cast<TrpSubReportView*>(v))
        SetCurPage(sub->SubPage);
    else
        ShowObjectEditor(v);
    ShowContent();
    ShowPosition();
    DropFocus();
}

void TrpDesignerForm::ShowMemoEditor()
{
    const int top = Page ? TopSelectedIndex() : -1;
    if (top < 0)
        return;
    // When the editor reports a change, the memo is redrawn; otherwise only the status is
    // refreshed.
    if (TrpEditorForm::Edit(CurPageObjects()[top], this)) {
        MemoEdited();
    } else {
        ShowContent();
        ShowPosition();
    }
    DropFocus();
}

void TrpDesignerForm::MemoEdited()
{
    PageSurface->ShowMarks(false);
    PageSurface->Draw(TopSelectedIndex());
    ShowContent();
    ShowPosition();
}

void TrpDesignerForm::HlB1Click()
{
    const int top = Page ? TopSelectedIndex() : -1;
    // The top selected view is passed cast to a memo, so the cast yields null when that view is
    // not a memo.
    if (top >= 0)
        TrpHilightForm::EditHighlight(dynamic_cast<TrpMemoView*>(CurPageObjects()[top]), this);
}

void TrpDesignerForm::VariablesListClick()
{
    // Both the modified flag and the file-modified flag are set only when the variables editor
    // reports a change.
    if (Report() && ShowEvEditor(Report(), this)) {
        Modified = true;
        FileModified = true;
    }
}

// ---- keyboard -----------------------------------------------------------------------------------------

bool TrpDesignerForm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    const bool shiftKey = shift & Qt::ShiftModifier;
    const bool alt = shift & Qt::AltModifier;
    // Return in the font-size box or in the frame-width box applies that value before anything
    // else, even with no page open.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && C3->hasFocus()) {
        C3Apply();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && E1->hasFocus()) {
        DoClick(E1);
        return true;
    }
    // Every later key needs a page. Returning false lets the key travel on to other handlers.
    if (!Page)
        return false;
    // Shift+Delete is not taken here; it falls through to the arrow switch and is returned
    // unhandled.
    if (key == Qt::Key_Delete && !shiftKey && DelEnabled()) {
        DeleteObjects();
        return true;
    }
    // Ctrl+Return opens the memo editor and plain Return opens the editor for the view's type.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && EditEnabled()) {
        if (ctrl)
            ShowMemoEditor();
        else
            ShowEditor();
        return true;
    }
    // The digit becomes the frame width; for example, Ctrl+3 sets "3". The key is consumed even
    // when the controls are disabled.
    if (ctrl && key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (DelEnabled()) {
            E1->setText(QString::number(key - Qt::Key_0));
            DoClick(E1);
        }
        return true;
    }
    if (ctrl && key == Qt::Key_F) {
        if (DelEnabled())
            DoClick(FrB5);
        return true;
    }
    if (ctrl && key == Qt::Key_D) {
        if (DelEnabled())
            DoClick(FrB6);
        return true;
    }
    if (ctrl && key == Qt::Key_G) {
        SetGridShow(!GridShow);
        return true;
    }
    if (ctrl && key == Qt::Key_B) {
        SetGridAlign(!GridAlign);
        return true;
    }
    if (key == Qt::Key_Insert && ctrl) {
        if (CopyEnabled())
            CopyBClick();
        return true;
    }
    if (key == Qt::Key_Insert && shiftKey) {
        if (PasteEnabled())
            PstBClick();
        return true;
    }
    // Page Up and Page Down scroll the view by 200 in either direction.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        QScrollBar* bar = ScrollBox1->verticalScrollBar();
        bar->setValue(bar->value() + (key == Qt::Key_PageUp ? -200 : 200));
        return true;
    }
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    default: return false;
    }
    // From here on, an arrow key is always consumed, even when nothing changes.
    if (Session.SelectedCount < 1)
        return true;
    // Ctrl with an arrow moves the selection by one unit, and Shift with an arrow resizes it by
    // one.
    if (ctrl) {
        MoveObjects(dx, dy, false);
        return true;
    }
    if (shiftKey) {
        MoveObjects(dx, dy, true);
        return true;
    }
    // A plain or Alt arrow works only on a single selected view.
    if (Session.SelectedCount != 1)
        return true;
    TrpView* s = CurPageObjects()[TopSelectedIndex()];
    // The nearest unselected object in the arrow's direction.
    const bool horizontal = dx != 0;
    const bool forward = dx > 0 || dy > 0;
    // The coordinates are mapped so that l and r lie along the arrow's axis and t and b lie across
    // it, letting one loop serve all four directions.
    const int sl = horizontal ? s->x : s->y, st = horizontal ? s->y : s->x;
    const int sr = sl + (horizontal ? s->dx : s->dy), sb = st + (horizontal ? s->dy : s->dx);
    TrpView* best = nullptr;
    int bestD = 10000;
    for (TrpView* c : CurPageObjects()) {
        if (c->Selected || isBand(c))
            continue;
        const int cl = horizontal ? c->x : c->y, ct = horizontal ? c->y : c->x;
        const int cr = cl + (horizontal ? c->dx : c->dy), cb = ct + (horizontal ? c->dy : c->dx);
        int d;
        // The gap across the axis is measured first. A view that lies wholly before or after the
        // selection adds its distance; a partial overlap adds ct − st, which can be negative; and
        // a view that covers the selection adds 0.
        if (cb < st)
            d = st - cb;
        else if (ct > sb)
            d = ct - sb;
        else if (ct > st || cb < sb)
            d = ct - st;
        else
            d = 0;
        // Only views that start past the selection's start (forward) or end before its end
        // (backward) are kept. For example, with the selection at x 10–30, y 0–10, and a candidate
        // at x 50–60, y 5–15, the right arrow gives 5 + (50 − 30) = 25.
        if ((forward && cl <= sl) || (!forward && sr <= cr))
            continue;
        if (forward)
            d += cl < sr ? cl - sl : cl - sr;
        else
            d += sl < cr ? sr - cr : sl - cr;
        if (d < bestD) {
            bestD = d;
            best = c;
        }
    }
    if (!best)
        return true;
    // Without Alt, the found view becomes the only selected view and the reference view.
    if (!alt) {
        PageSurface->ShowMarks(false);
        Unselect();
        best->Selected = true;
        Session.SelectedCount = 1;
        Session.ReferenceView = best;
        PageSurface->GetMultipleSelected();
        PageSurface->ShowMarks(true);
    } else {
        // With Alt, the selected view is moved until it touches the found view's near edge, but
        // only when that view lies wholly on the arrow's side. An undo step is recorded either
        // way.
        AddUndoAction(acEdit);
        if (dx > 0 && best->x >= s->x + s->dx)
            s->x = best->x - s->dx;
        else if (dy > 0 && s->y + s->dy < best->y)
            s->y = best->y - s->dy;
        else if (dx < 0 && s->x >= best->x + best->dx)
            s->x = best->x + best->dx;
        else if (dy < 0 && best->y + best->dy <= s->y)
            s->y = best->y + best->dy;
        RedrawPage();
    }
    SelectionChanged();
    return true;
}

void TrpDesignerForm::C3Apply()
{
    // The size typed or picked becomes the box's choice: a box whose text differs from its choice chooses
    // it itself when it loses the focus, and the size would be applied a second time.
    if (const int i = C3->findText(C3->currentText()); i >= 0 && i != C3->currentIndex()) {
        // The blocker keeps the index change from emitting the box's signals, so the size is
        // applied once, by the click below.
        const QSignalBlocker block(C3);
        C3->setCurrentIndex(i);
    }
    DoClick(C3);
}

bool TrpDesignerForm::PreviewKey(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    const auto* combo = qobject_cast<QComboBox*>(focus);
    // In a line edit or an editable combo box, editing keys stay with that widget. Other keys,
    // such as Ctrl+G, still reach the designer's keyboard handler.
    if (qobject_cast<QLineEdit*>(focus) || (combo && combo->isEditable())) {
        switch (event->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home:
        case Qt::Key_End: case Qt::Key_Delete: case Qt::Key_Backspace: case Qt::Key_Insert:
            return false;
        default: break;
        }
    }
    return FormKeyDown(event->key(), event->modifiers());
}

bool TrpDesignerForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key not taken here passes on to its parents, each seen here again: FormKeyDown changes nothing for
    // the keys it leaves. The menu bar driven from the keyboard keeps its arrows and Return.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !qobject_cast<QMenuBar*>(watched) &&
        PreviewKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TrpDesignerForm::keyPressEvent(QKeyEvent* event)
{
    // The designer is a window, not a question: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TrpDesignerForm::DropFocus()
{
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TrpDesignerForm::done(int result)
{
    // Cancelling the save question keeps the window open. A hidden designer closes without asking.
    if (isVisible() && !AskToSave())
        return;
    QDialog::done(result);
}

// ---- alignment palette --------------------------------------------------------------------------------

void TrpDesignerForm::AlignClick(int n)
{
    // This is the minimum number of selected views for each command, indexed by n − 1. For
    // example, commands 4 and 9, which space views evenly, need 3.
    static const int needs[10] = {2, 2, 1, 3, 2, 2, 2, 1, 3, 2};
    if (!Page || n < 1 || n > 10 || Session.SelectedCount < needs[n - 1])
        return;
    BeforeChange();
    QList<TrpView*> sel;
    for (TrpView* v : CurPageObjects())
        if (v->Selected)
            sel.append(v);
    // The reference view is used while it is still selected; otherwise the last selected view in
    // page order is used.
    const TrpView* ref = Session.ReferenceView && Session.ReferenceView->Selected ? Session.ReferenceView : sel.last();
    // Commands 1 to 5 work on x and width, and 6 to 10 on y and height. The position lambda
    // returns a reference, so assigning to it moves the view.
    const bool vertical = n >= 6;
    auto pos = [vertical](TrpView* v) -> int& { return vertical ? v->y : v->x; };
    auto len = [vertical](const TrpView* v) { return vertical ? v->dy : v->dx; };
    const int rpos = vertical ? ref->y : ref->x, rlen = len(ref);
    switch (n) {
    case 1: case 6:
        for (TrpView* v : sel)
            pos(v) = rpos;
        break;
    // The centres are lined up on the reference view. For example, a reference at x 100 with width
    // 40 and a view 20 wide puts the view at 100 + 20 − 10 = 110.
    case 2: case 7:
        for (TrpView* v : sel)
            pos(v) = rpos + rlen / 2 - len(v) / 2;
        break;
    case 5: case 10:
        for (TrpView* v : sel)
            pos(v) = rpos + rlen - len(v);
        break;
    // The group's bounding span is centred on the page. For example, a span of 30–130 on a page
    // 600 wide gives a shift of −220, which moves the span to 250–350.
    case 3: case 8: {
        int lo = pos(sel.first()), hi = pos(sel.first()) + len(sel.first());
        for (TrpView* v : sel) {
            lo = std::min(lo, pos(v));
            hi = std::max(hi, pos(v) + len(v));
        }
        const int extent = vertical ? Page->PrnInfo.Pgh : Page->PrnInfo.Pgw;
        const int shift = lo + ((hi - lo) - extent) / 2;
        for (TrpView* v : sel)
            pos(v) -= shift;
        break;
    }
    case 4: case 9: {
        // By position, equal positions in page order.
        std::stable_sort(sel.begin(), sel.end(), [&pos](TrpView* a, TrpView* b) { return pos(a) < pos(b); });
        const int count = int(sel.size());
        // The outer views stay where they are and the inner ones follow at equal steps of their
        // start positions. For example, starts of 0, 7 and 30 give a step of 15, so the middle
        // view moves to 15. Truncation leaves any remainder in the last gap.
        const int step = (pos(sel.last()) - pos(sel.first())) / (count - 1);
        for (int i = 1; i <= count - 2; ++i)
            pos(sel[i]) = pos(sel[i - 1]) + step;
        break;
    }
    }
    // After aligning, the multiple selection, the page and the position box are refreshed.
    PageSurface->GetMultipleSelected();
    RedrawPage();
    ShowPosition();
}

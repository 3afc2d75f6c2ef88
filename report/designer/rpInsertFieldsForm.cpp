/*
 * Offers the data sets of a report's owner and the fields of the one chosen, then lays the
 * selected fields out on the current designer page. The dialog refills its data set list on each
 * show and its field list on each data set change, keeping DataSet in step with the combo box.
 * After acceptance, InsFieldsClick creates a memo view for each header and each data cell and
 * scales a horizontal row down to the printable width. It can also add bands, and it records the
 * insertion as one undo action.
 */
#include "report/designer/rpInsertFieldsForm.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpBandView.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// owner_ is kept for showEvent, which lists the data sets it reaches on each show.
TrpInsertFieldsForm::TrpInsertFieldsForm(const TrpOwner* owner, QWidget* parent) : QDialog(parent), owner_(owner)
{
    setObjectName(QStringLiteral("rpInsertFieldsForm"));
    setWindowTitle(rpLoadStr(53630));
    FieldsL = new QListWidget(this);
    FieldsL->setObjectName(QStringLiteral("FieldsL"));
    FieldsL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FieldsL->setMinimumWidth(160);
    DatasetCB = new QComboBox(this);
    DatasetCB->setObjectName(QStringLiteral("DatasetCB"));
    DatasetCB->setMinimumWidth(180);
    Label1 = new QLabel(rpLoadStr(53631), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(DatasetCB);
    GroupBox1 = new QGroupBox(rpLoadStr(53632), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    HorzRB = new QRadioButton(rpLoadStr(53633), GroupBox1);
    HorzRB->setObjectName(QStringLiteral("HorzRB"));
    HorzRB->setChecked(true);
    VertRB = new QRadioButton(rpLoadStr(53634), GroupBox1);
    VertRB->setObjectName(QStringLiteral("VertRB"));
    auto* placement = new QVBoxLayout(GroupBox1);
    placement->addWidget(HorzRB);
    placement->addWidget(VertRB);
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    HeaderCB = new QCheckBox(rpLoadStr(53635), GroupBox2);
    HeaderCB->setObjectName(QStringLiteral("HeaderCB"));
    HeaderCB->setChecked(true);
    BandCB = new QCheckBox(rpLoadStr(53636), GroupBox2);
    BandCB->setObjectName(QStringLiteral("BandCB"));
    auto* include = new QVBoxLayout(GroupBox2);
    include->addWidget(HeaderCB);
    include->addWidget(BandCB);

    auto* right = new QVBoxLayout;
    right->addWidget(Label1);
    right->addWidget(DatasetCB);
    right->addWidget(GroupBox1);
    right->addWidget(GroupBox2);
    right->addStretch(1);
    right->addLayout(rpOkCancelRow(this, Button1, Button2));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FieldsL, 1);
    layout->addLayout(right);
    resize(420, 300);

    connect(DatasetCB, &QComboBox::currentIndexChanged, this, [this] { DatasetCBChange(); });
}

void TrpInsertFieldsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QStringList names;
    rpGetDataSets(owner_, names);
    {
        // Signals are blocked while refilling, so DatasetCBChange runs once after the index is set
        // rather than once per added name.
        const QSignalBlocker block(DatasetCB);
        DatasetCB->clear();
        DatasetCB->addItems(names);
        // With no data sets the index is -1, which leaves DataSet null and the field list empty.
        DatasetCB->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
    DatasetCBChange();
}

void TrpInsertFieldsForm::DatasetCBChange()
{
    FieldsL->clear();
    // No current item gives a null DataSet; callers test it before using the fields.
    DataSet = DatasetCB->currentIndex() >= 0 ? rpGetDataSet(DatasetCB->currentText()) : nullptr;
    if (!DataSet)
        return;
    QStringList fields;
    rpGetFieldNames(DataSet, fields);
    FieldsL->addItems(fields);
}

QStringList TrpInsertFieldsForm::SelectedFields() const
{
    QStringList names;
    for (int i = 0; i < FieldsL->count(); ++i)
        if (FieldsL->item(i)->isSelected())
            names.append(FieldsL->item(i)->text());
    return names;
}

QString FindDataSetName(const TrpOwner* owner, const TDataSet* dataSet)
{
    if (!dataSet)
        return QString();
    // Owners are searched in the order rpDesignOwners gives them, and the first report data set
    // linked to dataSet wins.
    for (const TrpOwner* o : rpDesignOwners(owner))
        for (const TrpComponent& c : o->Components()) {
            auto* db = dynamic_cast<TrpDBDataSet*>(c.RpDataSet);
            if (!db)
                continue;
            TDataSet* linked = nullptr;
            // A report data set whose GetDataSet throws counts as linked to nothing, and the
            // search goes on.
            try {
                linked = db->GetDataSet();
            } catch (const std::exception&) {
                // A report data set bound to nothing yet.
            }
            if (linked == dataSet)
                return o == owner ? c.Name : o->Name() + QLatin1Char('.') + c.Name;
        }
    return QString();
}

// ---- laying the fields out ----------------------------------------------------------------------------

void TrpDesignerForm::InsFieldsClick()
{
    TrpReport* report = Report();
    if (!report || !Page)
        return;
    TrpInsertFieldsForm form(report->Owner, this);
    // Nothing is inserted when the dialog is cancelled, no data set is chosen or the field list is
    // empty.
    if (ctl::ExecDialog(form) != QDialog::Accepted || !form.DataSet || form.FieldsL->count() == 0)
        return;
    const QStringList fields = form.SelectedFields();
    if (fields.isEmpty())
        return;
    const bool headers = form.HeaderCB->isChecked();
    const bool horizontal = form.HorzRB->isChecked();
    const QString entry = form.DatasetCB->currentText();
    const int left = Page->LeftMargin();
    const int top = Page->TopMargin();
    int x = left;
    int y = top;
    Unselect();
    // The inserted views become the only selection, and textView and band count them back up.
    Session.SelectedCount = 0;
    Session.ReferenceView = nullptr;
    QList<TrpView*> H;
    QList<TrpView*> F;
    // A small off-screen bitmap whose canvas measures text in each new view's font.
    gfx::TBitmap measure(8, 8);
    // Creates a memo on the current page with the last used font and GetDefaultSize's height. Its
    // width comes from widthText measured in that font and rounded down to the grid: 53 pixels
    // measured with GridSize 4 gives 52.
    auto textView = [&](bool bold, const QString& text, int at, int atY, const QString& widthText) {
        auto* v = CurPageObjects().append(std::make_unique<TrpMemoView>());
        v->CreateUniqueName();
        int w = 0, h = 0;
        GetDefaultSize(w, h);
        if (!Session.LastStyle.FontName.isEmpty())
            v->Font.SetName(Session.LastStyle.FontName);
        v->Font.SetSize(Session.LastStyle.FontSize);
        v->Font.SetStyle(bold ? gfx::TFontStyles(gfx::fsBold) : 0u);
        measure.Canvas().Font().Assign(v->Font);
        w = measure.Canvas().TextWidth(widthText) / GridSize * GridSize;
        v->SetBounds(at, atY, w, h);
        v->Memo = QStringList{text};
        v->Selected = true;
        ++Session.SelectedCount;
        return v;
    };
    TrpView* last = nullptr;
    for (const QString& name : fields) {
        TField* field = form.DataSet->FindField(name);
        int chars = field ? field->DisplayWidth() : 0;
        // An unknown width (0), or one of 256 or more, falls back to 6 characters.
        if (chars == 0 || chars >= 256)
            chars = 6;
        const QString header = field ? field->DisplayLabel() : name;
        // The cell refers to the field through the combo box's name for the data set: entry Orders
        // and field Qty give [Orders."Qty"].
        const QString cell = QStringLiteral("[") + entry + QStringLiteral(".\"") + name + QStringLiteral("\"]");
        // The data cell is as wide as chars '=' signs in its font.
        const QString dataWidth(chars, QLatin1Char('='));
        if (headers) {
            TrpView* h = textView(true, header, x, y, header + QStringLiteral("   "));
            H.append(h);
            // Horizontally, the cell sits 72 units under its header. Vertically, it sits to the
            // header's right after a gap of two grid steps.
            last = horizontal ? textView(false, cell, x, y + 72, dataWidth)
                              : textView(false, cell, h->x + h->dx + 2 * GridSize, y, dataWidth);
        } else {
            last = textView(false, cell, x, y, dataWidth);
        }
        F.append(last);
        // The next field steps on by the data cell's size plus one grid step, not by the header's
        // size.
        if (horizontal)
            x += last->dx + GridSize;
        else
            y += last->dy + GridSize;
    }

    if (horizontal) {
        // Fields wider than the printable width are scaled to it.
        const int r = F.last()->x + F.last()->dx;
        const int a = Page->RightMargin() - left;
        // Scaling happens only when the row overflows a positive printable width.
        if (a > 0 && a < r) {
            const double k = double(r) / a;
            for (int i = 0; i < F.size(); ++i) {
                F[i]->x = rpRound((F[i]->x - left) / k) + left;
                F[i]->dx = rpRound(F[i]->dx / k);
                if (headers) {
                    H[i]->x = rpRound((H[i]->x - left) / k) + left;
                    if (F[i]->dx < H[i]->dx)
                        H[i]->dx = F[i]->dx;
                }
            }
        }
    }

    if (form.BandCB->isChecked()) {
        const TrpView* v = headers ? H.last() : F.last();
        // Bands reach from the top margin to the bottom of the last header, or of the last cell
        // when there are no headers.
        const int h = v->y + v->dy - top;
        const QString source = FindDataSetName(report->Owner, form.DataSet);
        auto band = [&](int type, int atY) {
            auto* b = CurPageObjects().append(std::make_unique<TrpBandView>());
            b->SetBandType(type);
            b->BaseName = rpBandBaseName(type);
            b->CreateUniqueName();
            b->SetBounds(0, atY, Page->PrnInfo.Pgw, h);
            b->Selected = true;
            ++Session.SelectedCount;
            return b;
        };
        // With headers in a row, the headers get a page header band unless one exists, and the
        // master data band starts 72 below to hold the cells. Otherwise one master data band holds
        // everything. FormatStr takes the data set's name, which is empty when FindDataSetName
        // finds none.
        if (headers && horizontal) {
            if (!rpCheckBand(btPageHeader))
                band(btPageHeader, top);
            band(btMasterData, top + 72)->FormatStr = source;
        } else {
            band(btMasterData, top)->FormatStr = source;
        }
    }

    SelectionChanged();
    // Bands go behind the new memos before the page is redrawn.
    SendBandsToBack();
    PageSurface->GetMultipleSelected();
    RedrawPage();
    AddUndoAction(acInsert);
}

/*
 * Builds the report designer's band dialogs: a chooser of a new band's type, and editors for a
 * band's data source, a cross band's source per band and a group condition. Each ShowEditor acts
 * only on a TrpBandView: it loads the band's FormatStr into the fields, runs the dialog modally
 * and, when it is accepted, writes the new text through setBandText. A source is a data set
 * entry's text or a record count starting with 1 to 9; a cross band's text joins one per band as
 * "Name=source;". The done overrides keep a dialog open while a record count is not valid.
 */
#include "report/designer/rpBandDialogs.h"

#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpFieldsForm.h"

#include "platform/controls/MessageBox.h"
#include "report/rpBandView.h"
#include "report/rpCtrls.h"
#include "report/rpDataHelpers.h"
#include "report/rpGlobals.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Indices of the two fixed entries that rpDataSourceChoices puts first; the data sets follow from
// index 2.
constexpr int noneChoice = 0;
constexpr int virtualChoice = 1;

// The source box of a data band dialog: the choices above the record count, which is open only for a
// virtual data set.
void buildSourceBox(QGroupBox* box, QComboBox*& choices, QLabel*& label, const char* labelName, int labelText,
                    QLineEdit*& count)
{
    choices = new QComboBox(box);
    choices->setObjectName(QStringLiteral("CB1"));
    choices->setMinimumWidth(200);
    label = new QLabel(rpLoadStr(labelText), box);
    label->setObjectName(QString::fromLatin1(labelName));
    count = new QLineEdit(box);
    count->setObjectName(QStringLiteral("Edit1"));
    // Up to nine digits, so a count always fits an int; an empty text is allowed while typing and
    // refused by sourceValid on OK.
    count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), count));
    label->setBuddy(count);
    auto* grid = new QGridLayout(box);
    grid->addWidget(choices, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(count, 1, 1);
    // The empty third row takes the spare height, keeping the fields at the top of the box.
    grid->setRowStretch(2, 1);
}

void enableCount(const QComboBox* choices, QLabel* label, QLineEdit* count)
{
    label->setEnabled(choices->currentIndex() == virtualChoice);
    count->setEnabled(choices->currentIndex() == virtualChoice);
}

// The band's text after an undo step.
void setBandText(TrpBandView* band, const QString& text)
{
    // BeforeChange runs before FormatStr changes so that the step holds the old text; without a
    // designer the text is set with no step.
    if (rpDesigner)
        rpDesigner->BeforeChange();
    band->FormatStr = text;
}

void fillChoices(QComboBox* box)
{
    // Cleared and filled again on each call, so the entries follow the data sets present at that
    // moment.
    box->clear();
    box->addItems(rpDataSourceChoices());
}

// Chooses the entry a source text stands for: a record count, a data set of the list, else "[None]".
void chooseSource(QComboBox* box, QLineEdit* count, const QString& text)
{
    // A count such as "25" selects the virtual entry and shows 25; the count field is not cleared
    // here, so callers clear it first.
    if (rpIsVirtualSource(text)) {
        box->setCurrentIndex(virtualChoice);
        count->setText(text);
        return;
    }
    // Exact, case-sensitive match: "Orders" does not find "orders" and falls back to the first
    // entry.
    const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    box->setCurrentIndex(at >= 0 ? at : noneChoice);
}

QString chosenSource(const QComboBox* box, const QLineEdit* count)
{
    // For the virtual entry the count text, such as "25"; otherwise the chosen entry's own text,
    // the first entry's included.
    return box->currentIndex() == virtualChoice ? count->text() : box->currentText();
}

// A virtual data set needs a record count of at least one.
bool sourceValid(const QComboBox* box, const QLineEdit* count)
{
    // Only the first character is tested: "12" passes, while "0", "012" and an empty count bring
    // the warning and false.
    if (box->currentIndex() != virtualChoice || rpIsVirtualSource(count->text()))
        return true;
    rpMessageBox(QStringLiteral("The record count must be a whole number from 1."), rpLoadStr(53480),
                    ctl::MB_OK | ctl::MB_ICONWARNING);
    return false;
}

} // namespace

bool rpIsVirtualSource(const QString& text)
{
    // "7" and "10" are record counts; "0", "05", an empty text and a name starting with a letter
    // are not.
    return !text.isEmpty() && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('9');
}

QString rpCrossBandSource(const QString& text, const QString& bandName)
{
    // The key must start an entry and is matched case-insensitively: for
    // "Master1=Orders;Detail1=5;" and band "detail1", the scan moves past the ';' at 14 to 15,
    // matches there and returns "5", up to the next ';' or the end.
    const QString key = bandName + QLatin1Char('=');
    int from = 0;
    while (from <= text.size()) {
        if (text.mid(from, key.size()).compare(key, Qt::CaseInsensitive) == 0) {
            const int start = from + int(key.size());
            const int end = text.indexOf(QLatin1Char(';'), start);
            return text.mid(start, end < 0 ? -1 : end - start);
        }
        const int next = text.indexOf(QLatin1Char(';'), from);
        if (next < 0)
            break;
        from = next + 1;
    }
    // No entry matched: a text without ';' is a single source for every band, so "Orders" gives
    // "Orders"; a list that does not name the band gives "0", which chooseSource does not take for
    // a record count.
    if (!text.contains(QLatin1Char(';')))
        return text;
    return QStringLiteral("0");
}

QStringList rpDataSourceChoices()
{
    // The two fixed entries come first, in the order noneChoice and virtualChoice expect, then the
    // names rpGetComponents adds for the current report's owner, or for null when there is no
    // report.
    QStringList list{rpLoadStr(55076), rpLoadStr(55333)};
    QStringList sets;
    rpGetComponents(CurReport ? CurReport->Owner : nullptr, sets);
    list += sets;
    return list;
}

// ---- band type chooser ---------------------------------------------------------------------------------

TrpBandTypesForm::TrpBandTypesForm(const std::function<bool(int)>& bandPresent, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rpBandTypesForm"));
    setWindowTitle(rpLoadStr(53510));
    GB1 = new QGroupBox(rpLoadStr(53511), this);
    GB1->setObjectName(QStringLiteral("GB1"));
    int columnWidth[2] = {0, 0};
    // One radio button per type from 0 to btCrossFooter; types 0 to 10 fill the first column and
    // the rest the second, at row t - 11.
    for (int t = 0; t <= btCrossFooter; ++t) {
        auto* b = new QRadioButton(rpBandNames(t), GB1);
        b->setObjectName(QStringLiteral("RB%1").arg(t));
        b->setProperty("Tag", t);
        b->adjustSize();
        columnWidth[t <= 10 ? 0 : 1] = std::max(columnWidth[t <= 10 ? 0 : 1], b->width());
        // Master to sub-detail bands and group bands may appear more than once; any other type is
        // disabled once bandPresent reports it, and without bandPresent every type stays open.
        const bool repeatable = (t >= btMasterHeader && t <= btSubDetailFooter) || t == btGroupHeader ||
                                t == btGroupFooter;
        b->setEnabled(repeatable || !(bandPresent && bandPresent(t)));
        // BandType follows the last button clicked.
        connect(b, &QRadioButton::clicked, this, [this, t] { BandType = t; });
        Buttons.append(b);
    }
    // The second column stands at 130 unless the first one's names need more room.
    const int second = std::max(130, 8 + columnWidth[0] + 12);
    // With a widest first-column name of 140 pixels the second column starts at max(130, 8 + 140 +
    // 12) = 160; rows are 20 pixels apart from y 20.
    for (int t = 0; t <= btCrossFooter; ++t) {
        const int row = t <= 10 ? t : t - 11;
        Buttons[t]->move(t <= 10 ? 8 : second, 20 + 20 * row);
    }
    // Eleven rows of 20 from y 20, with 6 to spare below the last.
    GB1->setFixedSize(second + columnWidth[1] + 8, 20 + 20 * 11 + 6);
    // The first enabled type starts checked and chosen; when all are disabled, BandType keeps its
    // initial value.
    for (QRadioButton* b : Buttons)
        if (b->isEnabled()) {
            b->setChecked(true);
            BandType = b->property("Tag").toInt();
            break;
        }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GB1);
    layout->addLayout(rpOkCancelRow(this, Button1, Button2));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// ---- band data source ----------------------------------------------------------------------------------

TrpBandEditorForm::TrpBandEditorForm(QWidget* parent) : TrpObjEditorForm(parent)
{
    setObjectName(QStringLiteral("rpBandEditorForm"));
    setWindowTitle(rpLoadStr(53480));
    GB1 = new QGroupBox(rpLoadStr(53481), this);
    GB1->setObjectName(QStringLiteral("GB1"));
    buildSourceBox(GB1, CB1, Label2, "Label2", 53482, Edit1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GB1);
    layout->addLayout(rpOkCancelRow(this, Button1, Button2));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Connected before the list is filled, so filling it and ShowSource already set the count's
    // enabled state.
    connect(CB1, &QComboBox::currentIndexChanged, this, [this] { enableCount(CB1, Label2, Edit1); });
    fillChoices(CB1);
    // Starts on the first entry with an empty count.
    ShowSource(QString());
}

void TrpBandEditorForm::ShowSource(const QString& text)
{
    // Refilled on every showing, so data sets added since the last one are listed.
    fillChoices(CB1);
    Edit1->clear();
    chooseSource(CB1, Edit1, text);
    enableCount(CB1, Label2, Edit1);
}

QString TrpBandEditorForm::Source() const
{
    return chosenSource(CB1, Edit1);
}

void TrpBandEditorForm::done(int result)
{
    // Keeps the dialog open on an invalid count; Cancel is never held back.
    if (result == Accepted && !sourceValid(CB1, Edit1))
        return;
    TrpObjEditorForm::done(result);
}

void TrpBandEditorForm::ShowEditor(TrpView* view)
{
    auto* band = dynamic_cast<TrpBandView*>(view);
    if (!band)
        return;
    ShowSource(band->FormatStr);
    // A cancelled dialog leaves the band and its text unchanged.
    if (ctl::ExecDialog(*this) == Accepted)
        setBandText(band, Source());
}

// ---- cross band data sources ---------------------------------------------------------------------------

TrpVBandEditorForm::TrpVBandEditorForm(QWidget* parent) : TrpObjEditorForm(parent)
{
    setObjectName(QStringLiteral("rpVBandEditorForm"));
    setWindowTitle(rpLoadStr(53485));
    GroupBox1 = new QGroupBox(rpLoadStr(53486), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    LB1 = new QListWidget(GroupBox1);
    LB1->setObjectName(QStringLiteral("LB1"));
    (new QVBoxLayout(GroupBox1))->addWidget(LB1);
    GroupBox2 = new QGroupBox(rpLoadStr(53487), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    buildSourceBox(GroupBox2, CB1, Label1, "Label1", 53488, Edit1);
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox1);
    top->addWidget(GroupBox2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(rpOkCancelRow(this, Button1, Button2));
    fillChoices(CB1);
    // A change of the entry or count is stored at once as the selected row's source, so moving to
    // another row keeps what was set.
    connect(CB1, &QComboBox::currentIndexChanged, this, [this] {
        enableCount(CB1, Label1, Edit1);
        storeLine();
    });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { storeLine(); });
    // Loads the row's source into the fields whenever the selection moves.
    connect(LB1, &QListWidget::currentRowChanged, this, [this](int row) { showLine(row); });
}

QString TrpVBandEditorForm::lineName(int row) const
{
    // A row out of range gives an empty name, whose source reads as empty.
    return row >= 0 && row < BandNames.size() ? BandNames[row] : QString();
}

void TrpVBandEditorForm::showLine(int row)
{
    if (row < 0 || row >= BandNames.size())
        return;
    // filling_ stops storeLine while clearing and choosing set the fields, which would otherwise
    // store a half-loaded value, such as the emptied count, into this row.
    filling_ = true;
    Edit1->clear();
    chooseSource(CB1, Edit1, Sources.value(lineName(row)));
    enableCount(CB1, Label1, Edit1);
    filling_ = false;
}

void TrpVBandEditorForm::storeLine()
{
    if (filling_ || LB1->currentRow() < 0)
        return;
    // Sources is keyed by band name, and BandNames gives the name of each list row.
    Sources[lineName(LB1->currentRow())] = chosenSource(CB1, Edit1);
}

bool TrpVBandEditorForm::Fill(TrpBandView* cross)
{
    // filling_ holds while the list is cleared and CB1 refilled, so the change signals those fire
    // store nothing.
    filling_ = true;
    LB1->clear();
    BandNames.clear();
    Sources.clear();
    if (rpDesigner && rpDesigner->Page)
        for (TrpView* v : rpDesigner->Page->Objects) {
            auto* band = dynamic_cast<TrpBandView*>(v);
            if (!band)
                continue;
            const int t = band->GetBandType();
            // Bands before btMasterHeader, overlays and the cross bands themselves get no line.
            if (t < btMasterHeader || t == btOverlay || (t >= btCrossHeader && t <= btCrossFooter))
                continue;
            LB1->addItem(band->Name + QStringLiteral(": ") + rpBandNames(t));
            BandNames.append(band->Name);
            // Each band's source comes from the cross band's present text, with
            // rpCrossBandSource's fallbacks for bands it does not name.
            Sources[band->Name] = rpCrossBandSource(cross->FormatStr, band->Name);
        }
    fillChoices(CB1);
    filling_ = false;
    // With no band to list, the dialog does not open.
    if (BandNames.isEmpty())
        return false;
    LB1->setCurrentRow(0);
    showLine(0);
    return true;
}

QString TrpVBandEditorForm::Text() const
{
    QString text;
    // One "Name=source;" per listed band in list order, such as "Master1=Orders;Detail1=5;", the
    // form rpCrossBandSource reads back; bands not listed drop out.
    for (const QString& name : BandNames)
        text += name + QLatin1Char('=') + Sources.value(name) + QLatin1Char(';');
    return text;
}

void TrpVBandEditorForm::done(int result)
{
    // Checks the fields shown, which hold the selected row's source.
    if (result == Accepted && !sourceValid(CB1, Edit1))
        return;
    TrpObjEditorForm::done(result);
}

void TrpVBandEditorForm::ShowEditor(TrpView* view)
{
    auto* cross = dynamic_cast<TrpBandView*>(view);
    if (!cross || !Fill(cross) || ctl::ExecDialog(*this) != Accepted)
        return;
    // Stores the shown row once more, so Sources holds its final value before the text is built.
    storeLine();
    setBandText(cross, Text());
}

// ---- group condition -----------------------------------------------------------------------------------

TrpGroupEditorForm::TrpGroupEditorForm(QWidget* parent) : TrpObjEditorForm(parent)
{
    setObjectName(QStringLiteral("rpGroupEditorForm"));
    setWindowTitle(rpLoadStr(53490));
    GB1 = new QGroupBox(rpLoadStr(53491), this);
    GB1->setObjectName(QStringLiteral("GB1"));
    Edit1 = new QLineEdit(GB1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(240);
    Panel1 = new QWidget(GB1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedSize(24, 24);
    rpSpeedButton1 = new TrpSpeedButton(Panel1);
    rpSpeedButton1->setObjectName(QStringLiteral("rpSpeedButton1"));
    rpSpeedButton1->setToolTip(rpLoadStr(53492));
    rpSpeedButton1->setGeometry(1, 1, 22, 22);
    // A 16 by 16 glyph for the button, drawn in code as a white box with grid lines on a filled
    // ground.
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(qRgb(128, 128, 0));
    {
        QPainter p(&glyph);
        p.fillRect(2, 3, 12, 10, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(2, 3, 11, 9);
        p.drawLine(2, 6, 13, 6);
        p.drawLine(7, 3, 7, 12);
    }
    rpSpeedButton1->SetGlyph(glyph);
    // The button replaces the whole condition with the field picked.
    rpSpeedButton1->OnClick = [this] { InsertField(); };
    auto* row = new QHBoxLayout(GB1);
    row->addWidget(Edit1);
    row->addWidget(Panel1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GB1);
    layout->addLayout(rpOkCancelRow(this, Button1, Button2));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TrpGroupEditorForm::InsertField()
{
    QString field;
    // A cancelled pick leaves the text as it was.
    if (TrpFieldsForm::Pick(this, field))
        Edit1->setText(field);
}

void TrpGroupEditorForm::ShowEditor(TrpView* view)
{
    auto* band = dynamic_cast<TrpBandView*>(view);
    if (!band)
        return;
    // The condition is FormatStr itself, shown and stored exactly as typed.
    Edit1->setText(band->FormatStr);
    if (ctl::ExecDialog(*this) == Accepted)
        setBandText(band, Edit1->text());
}

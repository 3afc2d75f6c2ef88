/*
 * Binds each report variable to a value source: a data set field, one of the special values, or a
 * script variable. Init fills the category combo and the source combo, where the data sets come
 * first and two fixed entries sit at dataSetCount_ and dataSetCount_ + 1. Picking a variable shows
 * its stored binding through SelectValue, and picking a value writes it back through StoreValue. A
 * binding the editor cannot offer is shown greyed through keptSource_ and keptItem_ and is never
 * written back. ShowEvEditor keeps a copy of the values and variables and puts it back on Cancel.
 */
#include "report/designer/rpEvForm.h"

#include "platform/controls/FormFont.h"
#include "platform/graphics/Color.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpVaredForm.h"
#include "report/rpComponents.h"
#include "report/rpCtrls.h"
#include "report/rpDataHelpers.h"
#include "report/rpGlobals.h"
#include "report/rpInterpretator.h"
#include "report/rpReport.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// A sheet glyph for the copy and paste buttons (two sheets for copy, a sheet on a board for paste).
QImage sheetGlyph(bool paste)
{
    // The sheets are drawn over a fixed fill colour: for paste, a board with a smaller sheet on
    // its lower right; for copy, two overlapping sheets.
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(qRgb(128, 128, 0));
    QPainter p(&g);
    p.setPen(Qt::black);
    if (paste) {
        p.setBrush(QColor(160, 120, 60));
        p.drawRect(1, 2, 10, 13);
        p.setBrush(Qt::white);
        p.drawRect(6, 6, 8, 9);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 5, 8, 10);
    }
    return g;
}

} // namespace

// A function-local static, so one buffer is shared by every editor in the process. An empty buffer
// means nothing was copied: paste then does nothing, and ShowEvEditor disables the paste button.
QByteArray& rpVariablesClipboard()
{
    static QByteArray clipboard;
    return clipboard;
}

TrpEvForm::TrpEvForm(TrpReport* report, QWidget* parent) : QDialog(parent), report_(report)
{
    ctl::SetFormFont(this);
    setObjectName(QStringLiteral("TrpEvForm"));
    setWindowTitle(rpLoadStr(53340));
    Label1 = new QLabel(rpLoadStr(53341), this);
    VarCombo = new QComboBox(this);
    VarList = new QListWidget(this);
    Label1->setBuddy(VarCombo);
    Label2 = new QLabel(rpLoadStr(53342), this);
    ValCombo = new QComboBox(this);
    ValList = new QListWidget(this);
    Label2->setBuddy(ValCombo);
    Label3 = new QLabel(rpLoadStr(53343), this);
    Edit1 = new QLineEdit(this);
    Label3->setBuddy(Edit1);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    SB1 = new TrpSpeedButton(this);
    SB1->setToolTip(rpLoadStr(53344));
    SB1->SetGlyph(sheetGlyph(false));
    SB1->setFixedSize(25, 25);
    SB2 = new TrpSpeedButton(this);
    SB2->setToolTip(rpLoadStr(53345));
    SB2->SetGlyph(sheetGlyph(true));
    SB2->setFixedSize(25, 25);
    Button3 = new QPushButton(rpLoadStr(53346), this);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(VarCombo, 1, 0);
    grid->addWidget(ValCombo, 1, 1);
    grid->addWidget(VarList, 2, 0);
    grid->addWidget(ValList, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto* expression = new QHBoxLayout;
    expression->addWidget(Label3);
    expression->addWidget(Edit1, 1);
    // rpOkCancelRow sets Button1 and Button2. The copy, paste and list buttons are inserted at
    // positions 0 to 2, ahead of whatever that row already holds.
    QHBoxLayout* buttons = rpOkCancelRow(this, Button1, Button2);
    buttons->insertWidget(0, SB1);
    buttons->insertWidget(1, SB2);
    buttons->insertWidget(2, Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(expression);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);
    resize(440, 360);

    // activated fires only on the user's choice and not on setCurrentIndex, so code that changes
    // the combo calls VarComboClick itself.
    connect(VarCombo, &QComboBox::activated, this, [this] { VarComboClick(); });
    // currentRowChanged also fires on programmatic changes, which is why VarComboClick blocks this
    // list's signals while it refills it.
    connect(VarList, &QListWidget::currentRowChanged, this, [this] { VarListClick(); });
    connect(ValCombo, &QComboBox::activated, this, [this](int index) {
        // The stored source the editor cannot offer shows the stored binding again; any other is a choice.
        if (index >= 0 && index == keptSource_) {
            // VarListClick drops the kept entry and SelectValue adds it again, so the greyed
            // binding is rebuilt instead of a field list being read from a source that does not
            // exist.
            VarListClick();
            return;
        }
        dropKeptSource();
        ValComboClick();
    });
    // itemClicked reports only mouse clicks; rows reached by keyboard are stored by the focus-out
    // filter or by done.
    connect(ValList, &QListWidget::itemClicked, this, [this] { ValListClick(); });
    // The expression is stored as it is typed, so that no way of leaving the box can lose it.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { StoreValue(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    SB1->OnClick = [this] { SB1Click(); };
    SB2->OnClick = [this] { SB2Click(); };
    ValList->installEventFilter(this);
    Edit1->installEventFilter(this);
}

// The data sets take indices 0 to dataSetCount_ - 1. A kept source is appended after the two fixed
// entries, so neither test matches it. With 3 data sets: index 3 is other, 4 is script, and a kept
// source is 5.
bool TrpEvForm::otherChosen() const
{
    return ValCombo->currentIndex() == dataSetCount_;
}

bool TrpEvForm::scriptChosen() const
{
    return ValCombo->currentIndex() == dataSetCount_ + 1;
}

void TrpEvForm::Init()
{
    QStringList categories;
    report_->GetCategoryList(categories);
    VarCombo->clear();
    VarCombo->addItems(categories);
    QStringList sources;
    rpGetDataSets(report_->Owner, sources);
    // This must be set before ValComboClick below, because otherChosen and scriptChosen read it.
    dataSetCount_ = int(sources.size());
    sources << rpLoadStr(55075) << rpLoadStr(55342);
    ValCombo->clear();
    ValCombo->addItems(sources);
    VarCombo->setCurrentIndex(VarCombo->count() ? 0 : -1);
    // With no data sets, index 0 is the other entry itself.
    ValCombo->setCurrentIndex(0);
    VarComboClick();
    ValComboClick();
}

void TrpEvForm::VarComboClick()
{
    // Clearing would otherwise emit currentRowChanged and run VarListClick with no variable.
    const QSignalBlocker quiet(VarList);
    VarList->clear();
    if (VarCombo->currentIndex() < 0)
        return;
    QStringList names;
    report_->GetVarList(VarCombo->currentIndex(), names);
    VarList->addItems(names);
}

void TrpEvForm::dropKeptSource()
{
    // The kept entry is always the last item, so removing it shifts no other index.
    if (keptSource_ < 0)
        return;
    const bool current = ValCombo->currentIndex() == keptSource_;
    ValCombo->removeItem(keptSource_);
    keptSource_ = -1;
    greyCombo(false);
    if (current) {
        ValCombo->setCurrentIndex(0);
        ValComboClick();
    }
}

void TrpEvForm::greyCombo(bool grey)
{
    // QApplication::palette(ValCombo) gives the normal colours back. Both the Active and Inactive
    // groups are set, so the grey shows whether or not the window has focus.
    QPalette palette = ValCombo->palette();
    const QColor text = grey ? palette.color(QPalette::Disabled, QPalette::Text) : QApplication::palette(ValCombo).color(QPalette::Active, QPalette::Text);
    const QColor button = grey ? palette.color(QPalette::Disabled, QPalette::ButtonText) : QApplication::palette(ValCombo).color(QPalette::Active, QPalette::ButtonText);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(g, QPalette::Text, text);
        palette.setColor(g, QPalette::ButtonText, button);
    }
    ValCombo->setPalette(palette);
}

QListWidgetItem* TrpEvForm::addKeptItem(const QString& text)
{
    // Appended after the real items and made current. StoreValue ignores it by comparing against
    // keptItem_.
    keptItem_ = new QListWidgetItem(text, ValList);
    keptItem_->setForeground(ValList->palette().color(QPalette::Disabled, QPalette::Text));
    ValList->setCurrentItem(keptItem_);
    return keptItem_;
}

void TrpEvForm::ValComboClick()
{
    // clear() below deletes the kept item, so the pointer is dropped first.
    keptItem_ = nullptr;
    ValList->clear();
    const QString none = rpLoadStr(55076);
    if (scriptChosen()) {
        // Row 0 is always the none entry, so each real entry sits one row lower than its index.
        ValList->addItem(none);
        const TrpVariables& vars = rpTheVariables();
        for (int i = 0; i < vars.GetCount(); ++i)
            ValList->addItem(vars.GetName(i));
    } else if (otherChosen()) {
        ValList->addItem(none);
        // StoreValue reads row r back as kind r - 1, so this order must follow the kind numbers.
        for (int kind = svPage; kind <= svTotalPages; ++kind)
            ValList->addItem(rpSpecialValueName(kind));
    } else if (ValCombo->currentIndex() >= 0 && ValCombo->currentIndex() != keptSource_) {
        // The data set is looked up on the edited report's owner; one that cannot list its fields shows none.
        const TrpStateScope lookup;
        CurReport = report_;
        QStringList names;
        // A std::exception while listing is swallowed; the list then holds the none row plus any
        // names gathered before it. A kept source gets no rows here, and SelectValue adds them.
        try {
            if (TDataSet* d = rpGetDataSet(ValCombo->currentText()))
                rpGetFieldNames(d, names);
        } catch (const std::exception&) {
        }
        names.prepend(none);
        ValList->addItems(names);
    }
    UpdateExpression();
}

void TrpEvForm::UpdateExpression()
{
    const QListWidgetItem* item = ValList->currentItem();
    const bool expression = otherChosen() && item && ValList->row(item) == 1 + svExpression;
    Edit1->setEnabled(expression);
    Label3->setEnabled(expression);
    // clear() emits no textEdited, so clearing the box stores nothing.
    if (!expression)
        Edit1->clear();
    QPalette palette = Edit1->palette();
    // The base colour is set for all three groups, so the disabled box looks like a button face
    // and not like an empty field.
    const QColor base = gfx::ToQColor(expression ? gfx::clWindow : gfx::clBtnFace);
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Inactive, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    Edit1->setPalette(palette);
}

void TrpEvForm::VarListClick()
{
    QListWidgetItem* item = VarList->currentItem();
    TrpValue* v = item ? report_->Values.FindVariable(item->text()) : nullptr;
    // Nothing of the variable shown before stays in the lists.
    dropKeptSource();
    // The kept item lives in the list of the source shown before; if dropKeptSource already
    // refilled the list, the pointer is null by now.
    if (keptItem_) {
        delete keptItem_;
        keptItem_ = nullptr;
    }
    if (!v)
        return;
    switch (v->Typ) {
    case vtNotAssigned:
        // Unassigned picks the none row of whatever source is current and leaves the source as it
        // is.
        if (ValList->count())
            ValList->setCurrentRow(0);
        UpdateExpression();
        break;
    case vtDBField:
        SelectValue(v->DataSet + QLatin1Char('.') + v->Field);
        break;
    case vtOther:
        SelectValue(rpLoadStr(55075) + QLatin1Char('.') + rpSpecialValueName(v->OtherKind));
        // Edit1 is enabled only when the expression row was found and selected. setText emits no
        // textEdited, so showing the stored expression does not store it again.
        if (v->OtherKind == svExpression && Edit1->isEnabled())
            Edit1->setText(v->Field);
        break;
    case vtRPVar:
        SelectValue(rpLoadStr(55342) + QLatin1Char('.') + v->Field);
        break;
    }
}

void TrpEvForm::SelectValue(const QString& text)
{
    // Example: owner Form1 with "Form1.Table1.Name" gives source "Table1" and item "Name".
    // "Other.Table1.Name" gives source "Other.Table1". "Table1.Name" splits once. Text with no dot
    // is all source with an empty item.
    const int dot = text.indexOf(QLatin1Char('.'));
    QString source = text.left(dot);
    QString item = dot < 0 ? QString() : text.mid(dot + 1);
    const int second = item.indexOf(QLatin1Char('.'));
    if (second >= 0) {
        const QString dataSet = item.left(second);
        const bool ownForm = report_->Owner && source.compare(report_->Owner->Name(), Qt::CaseInsensitive) == 0;
        source = ownForm ? dataSet : source + QLatin1Char('.') + dataSet;
        item = item.mid(second + 1);
    }
    // A source or item the editor cannot offer (a data set gone, a field renamed) is shown as stored,
    // greyed, and kept unless the author chooses another.
    const int s = ValCombo->findText(source, Qt::MatchExactly);
    if (s < 0) {
        ValCombo->addItem(source);
        keptSource_ = ValCombo->count() - 1;
        ValCombo->setItemData(keptSource_, ValCombo->palette().color(QPalette::Disabled, QPalette::Text), Qt::ForegroundRole);
        ValCombo->setCurrentIndex(keptSource_);
        greyCombo(true);
        // With the kept source current, ValComboClick leaves the list empty. The none row is added
        // by hand so that row 0 keeps its meaning for StoreValue.
        ValComboClick();
        ValList->addItem(rpLoadStr(55076));
        addKeptItem(item);
        UpdateExpression();
        return;
    }
    // The list is refilled only on a change of source. Otherwise the rows already shown are
    // searched.
    if (s != ValCombo->currentIndex()) {
        ValCombo->setCurrentIndex(s);
        ValComboClick();
    }
    const QList<QListWidgetItem*> found = ValList->findItems(item, Qt::MatchExactly);
    if (!found.isEmpty())
        ValList->setCurrentItem(found.first());
    else
        addKeptItem(item);
    UpdateExpression();
}

void TrpEvForm::ValListClick()
{
    UpdateExpression();
    if (VarList->currentItem())
        StoreValue();
}

// Row 0 sets only Typ and leaves the other fields as they were. For a field, DataSet takes the
// combo text, which is the bare name for a data set of the report's own form.
void TrpEvForm::StoreValue()
{
    const QListWidgetItem* variable = VarList->currentItem();
    const QListWidgetItem* item = ValList->currentItem();
    TrpValue* v = variable ? report_->Values.FindVariable(variable->text()) : nullptr;
    // The binding shown as stored is no choice of the author's: it stays as it is.
    if (!v || !item || item == keptItem_)
        return;
    const int row = ValList->row(item);
    if (row == 0) {
        v->Typ = vtNotAssigned;
    } else if (otherChosen()) {
        v->Typ = vtOther;
        v->OtherKind = row - 1;
        if (v->OtherKind == svExpression)
            v->Field = Edit1->text();
    } else if (scriptChosen()) {
        v->Typ = vtRPVar;
        v->Field = item->text();
    } else {
        v->Typ = vtDBField;
        v->DataSet = ValCombo->currentText();
        v->Field = item->text();
        v->OtherKind = 0;
    }
}

void TrpEvForm::SB1Click()
{
    // The values in binary form are followed by the variable lines in the same buffer; SB2Click
    // reads them back in this order.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    report_->Values.WriteBinaryData(buffer);
    rpWriteMemo(buffer, report_->Variables);
    rpVariablesClipboard() = buffer.data();
    SB2->setEnabled(true);
}

void TrpEvForm::SB2Click()
{
    // A local copy, so the shared buffer is never opened in place. Init afterwards rebuilds both
    // combos, so no variable is left selected.
    QByteArray bytes = rpVariablesClipboard();
    if (bytes.isEmpty())
        return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    report_->Values.ReadBinaryData(buffer);
    QStringList lines;
    rpReadMemo(buffer, lines);
    report_->SetVars(lines);
    Init();
}

void TrpEvForm::Button3Click()
{
    TrpVaredForm list(report_, this);
    if (ctl::ExecDialog(list) != Accepted)
        return;
    report_->SetVars(list.Lines());
    TrpValues& values = report_->Values;
    // Runs backwards so that Delete does not skip the entry after the one removed. A value
    // survives only while its name is still a report variable.
    for (int i = values.Count() - 1; i >= 0; --i)
        if (report_->FindVariable(values.Name(i)) < 0)
            values.Delete(i);
    QStringList categories;
    report_->GetCategoryList(categories);
    for (int c = 0; c < categories.size(); ++c) {
        QStringList names;
        report_->GetVarList(c, names);
        for (const QString& name : names)
            if (!values.FindVariable(name))
                values.SetName(values.AddValue(), name);
    }
    VarCombo->clear();
    VarCombo->addItems(categories);
    VarCombo->setCurrentIndex(VarCombo->count() ? 0 : -1);
    VarComboClick();
}

void TrpEvForm::done(int result)
{
    // Only OK stores the current choice; on Cancel, ShowEvEditor puts the backup back.
    if (result == Accepted)
        StoreValue();
    QDialog::done(result);
}

bool TrpEvForm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the value list or the expression box stores the binding; the event itself still
    // passes on unchanged.
    if ((watched == ValList || watched == Edit1) && event->type() == QEvent::FocusOut)
        StoreValue();
    return QDialog::eventFilter(watched, event);
}

bool ShowEvEditor(TrpReport* report, QWidget* parent)
{
    if (!report)
        return false;
    TrpEvForm form(report, parent);
    // An exact copy, not the stream form: nothing of a long expression may be lost on Cancel.
    form.backupValues_.Assign(report->Values);
    form.backupVariables_ = report->Variables;
    form.Init();
    form.SB2->setEnabled(!rpVariablesClipboard().isEmpty());
    const bool accepted = ctl::ExecDialog(form) == QDialog::Accepted;
    if (!accepted) {
        report->Values.Assign(form.backupValues_);
        report->Variables = form.backupVariables_;
    }
    return accepted;
}

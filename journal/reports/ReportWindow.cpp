/*
 * The report window shared by the journal variants: a preview with print and cancel buttons over
 * two reports, rpRep for the journal and rpRepAkt for one act. Both reports are fed by one data
 * set and drawn into one preview. A variant binds the journal (bindJournal) or stores an act
 * (showAct), and then showReport loads the template from the work folder's REPORTS and builds it.
 * Only a successful build records which report bPrintClick prints. The field helpers and
 * journalValue/actValue give the variants the answers common to every template, and the text
 * helpers format dates, events, persons and instrument numbers.
 */
#include "journal/reports/ReportWindow.h"

#include "core/Debug.h"
#include "journal/filing/JournalRecord.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/FormFont.h"
#include "platform/controls/KeyboardFocus.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpEMFPages.h"
#include "report/rpGlobals.h"
#include "report/rpInterpretator.h"
#include "report/rpPrepare.h"
#include "report/rpPreview.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"

#include <QDateTime>
#include <algorithm>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

// Copies into the act the record fields the act report reads; any other member keeps the default
// of TDataReportAkt.
TDataReportAkt ReportAktOf(const TJournalRecord& a)
{
    TDataReportAkt r;
    r.ID = a.ID;
    r.PRIBOR = a.PRIBOR;
    r.DATA_IZM = a.DATA_IZM;
    r.OBSL_FAM = a.OBSL_FAM;
    r.OBSL_NAME = a.OBSL_NAME;
    r.OBSL_PAT = a.OBSL_PAT;
    r.IZM = a.IZM;
    r.STAT = a.STAT;
    r.OPER = a.OPER;
    r.NUM_VIDOH = a.NUM_VIDOH;
    return r;
}

bool TReportPrintDialog::Execute(QWidget* parent, const TrpReport& report)
{
    // Made once the print service was asked, within its time limit: one that does not answer is told, and the
    // dialog then offers a PDF file alone.
    const std::unique_ptr<QPrinter> made = rpNewPrintDialogPrinter(report);
    QPrinter& printer = *made;
    // The dialog opens with the last chosen copies and range, and setFromTo(0, 0) clears any
    // earlier page range.
    printer.setCopyCount(Copies);
    printer.setFromTo(0, 0);
    printer.setPrintRange(PrintRange == prAllPages ? QPrinter::AllPages : QPrinter::PageRange);
    TrpSystemPrintDialog dialog(&printer, rpPrintPortOf(report), parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    // The page fields are limited to 1..MaxPage only when the caller set a page count.
    if (MaxPage > 0)
        dialog.setMinMax(1, MaxPage);
    if (ctl::ExecDialog(dialog) != QDialog::Accepted)
        return false;
    // At least one copy is kept even if the printer reports fewer.
    Copies = std::max(1, printer.copyCount());
    PrintRange = printer.printRange() == QPrinter::PageRange ? prPageNums : prAllPages;
    FromPage = printer.fromPage();
    ToPage = printer.toPage();
    rpTakePrintDialogChoice(printer);
    return true;
}

QString TReportPrintDialog::PageList() const
{
    // All pages gives an empty list; a range gives "From-To", e.g. pages 2 to 5 give "2-5".
    if (PrintRange == prAllPages)
        return QString();
    return QString::number(FromPage) + QLatin1Char('-') + QString::number(ToPage);
}

// ---- the window ---------------------------------------------------------------------------------------

TfmReportWindow::TfmReportWindow(QWidget* owner, const QString& name)
    : QDialog(owner), Owner(std::make_unique<TrpOwner>(name, TrpOwner::Form, false))
{
    setObjectName(name);
    setWindowTitle(QString::fromUtf8("Отчёт"));
    resize(788, 482);
    ctl::SetFormFont(this);

    // One preview is shared by both reports, so it shows whichever report was built last.
    rpPreview = new TrpPreview(this);
    rpPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    rpPreview->SetScrollBars(ssBoth);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(40);
    bPrint = new QPushButton(QString::fromUtf8("печать"), Panel1);
    bCancel = new QPushButton(QString::fromUtf8("отмена"), Panel1);
    // No default button: Enter in the preview must not print or close. Enter on a button the keyboard is on
    // presses it, as Space does.
    bPrint->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    ctl::PressOnReturn({bPrint, bCancel});
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addWidget(bPrint);
    buttons->addStretch(1);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The preview draws no focus of its own: its rim shows when the keyboard is in it.
    layout->addWidget(ctl::FocusRim(rpPreview, this), 1);
    layout->addWidget(Panel1);
    // From the preview Tab goes to the two buttons first, then to the preview's page buttons.
    setTabOrder(rpPreview, bPrint);
    setTabOrder(bPrint, bCancel);
    connect(bPrint, &QPushButton::clicked, this, [this] { bPrintClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });

    // One data set serves both reports. It is registered with Owner as rpDBDataSet1, a name the
    // destructor removes again.
    rpDBDataSet1 = std::make_unique<TrpDBDataSet>();
    rpDBDataSet1->SetName(QStringLiteral("rpDBDataSet1"));
    Owner->Add(QStringLiteral("rpDBDataSet1"), rpDBDataSet1.get());
    // Both reports get the same data set, preview, zoom and print port; only their names and
    // titles differ.
    for (auto* report : {&rpRep, &rpRepAkt}) {
        *report = std::make_unique<TrpReport>(Owner.get(), report == &rpRep ? QStringLiteral("rpRep")
                                                                            : QStringLiteral("rpRepAkt"));
        (*report)->Dataset = rpDBDataSet1.get();
        (*report)->Preview = rpPreview;
        (*report)->ModifyPrepared = false;
        (*report)->InitialZoom = pzDefault;
        // The journal's language; a job the printer's queue took is followed beyond the window's life, and
        // told in it if it does not print.
        (*report)->PrintPort = &rpPrintPort(ctl::TLanguage::Russian);
    }
    // The name a printed file is proposed under: an act never takes the journal's file.
    rpRep->Title = QString::fromUtf8("Журнал измерений");
    rpRepAkt->Title = QString::fromUtf8("Акт обследования");
}

TfmReportWindow::~TfmReportWindow()
{
    // The preview gives the pages back before the reports go.
    rpPreview->Disconnect();
    // The reports are reset after the preview lets go of their pages and before Owner drops the
    // names added here and in bindJournal.
    rpRep.reset();
    rpRepAkt.reset();
    Owner->Remove(QStringLiteral("rpDBDataSet1"));
    Owner->Remove(QStringLiteral("ADOQuery"));
}

int TfmReportWindow::PreviewPages() const
{
    return rpPreview->AllPages();
}

void TfmReportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keyboard focus starts in the preview each time the window is shown.
    rpPreview->setFocus();
}

void TfmReportWindow::bindJournal(TDataSet* query, TDataSource* source, const QString& workDir,
                                  const QString& operatorName)
{
    // Kept for the journal's variables. A given source is preferred for the data set; otherwise
    // the query is bound directly.
    operatorName_ = operatorName;
    workDir_ = workDir;
    journal_ = query;
    if (source)
        rpDBDataSet1->SetDataSource(source);
    else
        rpDBDataSet1->SetDataSet(query);
    // The query is also registered with Owner as ADOQuery, which the destructor removes.
    Owner->Add(QStringLiteral("ADOQuery"), query);
}

bool TfmReportWindow::showJournal(const QString& templateName)
{
    return showReport(*rpRep, templateName, 1);
}

bool TfmReportWindow::showAct(const QString& workDir, const TDataReportAkt& act, const QString& templateName)
{
    // The act is copied into act_, which actValue and the variants read while the report builds.
    workDir_ = workDir;
    act_ = act;
    return showReport(*rpRepAkt, templateName, 2);
}

namespace {

// What is wrong with a template, in the journal's language.
QString templateFault(const ErpLoadError& e)
{
    switch (e.Reason) {
    case ErpLoadError::lrEmpty: return QString::fromUtf8("файл пуст");
    case ErpLoadError::lrCutShort: return QString::fromUtf8("файл обрезан");
    case ErpLoadError::lrNotReportForm: return QString::fromUtf8("это не шаблон отчёта");
    // An unsupported version carries its detail; lrDamaged and any reason not listed give the
    // damaged text.
    case ErpLoadError::lrUnsupportedVersion: return QString::fromUtf8("неподдерживаемая версия ") + e.Detail;
    case ErpLoadError::lrDamaged: break;
    }
    return QString::fromUtf8("файл повреждён");
}

// A script of the template that does not compile is left out of the report: the log says whose and where.
void logScriptFaults(const QString& templateFile, const TrpBuildResult& built)
{
    for (const TrpScriptFault& f : built.ScriptErrors)
        Dbg().Print("ReportWindow: отчёт \"%s\" построен без сценария объекта \"%s\": %s",
                    qUtf8Printable(templateFile), qUtf8Printable(f.View), qUtf8Printable(rpScriptFaultText(f)));
}

} // namespace

bool TfmReportWindow::showReport(TrpReport& report, const QString& templateName, int kind)
{
    // Templates are looked up in REPORTS of workDir_, so bindJournal or showAct must have set it
    // first.
    const QString templateFile = rtl::resolveCaseInsensitive(workDir_ + QStringLiteral("/REPORTS/") + templateName);
    try {
        report.LoadFromFile(templateFile);
    } catch (const std::exception& e) {
        Dbg().Print("ReportWindow: %s", e.what());
        // Only a load error of the template engine adds a reason to the message; any other
        // exception gives the bare message.
        const auto* damaged = dynamic_cast<const ErpLoadError*>(&e);
        ctl::MessageBox(QString::fromUtf8("Не удалось открыть шаблон отчёта \"") + templateFile + QString::fromUtf8("\"") +
                            (damaged ? QString::fromUtf8(": ") + templateFault(*damaged) : QString()) + QLatin1Char('.'),
                        QString::fromUtf8("Ошибка!"), ctl::MB_OK | ctl::MB_ICONERROR);
        return false;
    }
    // A build that failed was told through the report's port; the window then shows no empty preview.
    const TrpBuildResult built = report.ShowReport();
    logScriptFaults(templateFile, built);
    // A refused or failed build, or one with no pages, returns false and leaves reportKind_ as it
    // was.
    if (built.End == TrpBuildResult::brFailed || built.End == TrpBuildResult::brRefused || PreviewPages() == 0)
        return false;
    // Kind 1 is the journal report and kind 2 the act; bPrintClick picks the report to print from
    // this value.
    reportKind_ = kind;
    return true;
}

void TfmReportWindow::bPrintClick()
{
    // The dialog is reset to all pages and one copy on each click.
    PrintDialog.PrintRange = TReportPrintDialog::prAllPages;
    PrintDialog.Copies = 1;
    PrintDialog.FromPage = 0;
    PrintDialog.ToPage = 0;
    TrpReport* report = reportKind_ == 1 ? rpRep.get() : reportKind_ == 2 ? rpRepAkt.get() : nullptr;
    // No report has been shown successfully yet, so there is nothing to print.
    if (!report)
        return;
    // Built again so that what is printed is what the journal holds now; pages of a failed build are
    // never printed.
    if (const TrpBuildResult built = report->PrepareReport(); !built) {
        if (built.End == TrpBuildResult::brRefused) {
            // Its pages are those of the build under way.
            Dbg().Print("ReportWindow: not printed: %s", qUtf8Printable(built.ErrorText));
            return;
        }
        if (built.End == TrpBuildResult::brFailed)
            rpTellBuildFailed(*report, built);
        // The pages of the failed build are dropped so they can never be printed.
        report->EMFPages->Clear();
        return;
    }
    // The dialog's page range is limited to the pages of this new build.
    PrintDialog.MaxPage = report->EMFPages->Count();
    if (!PrintDialog.Execute(this, *report))
        return;
    report->PrintPreparedReport(PrintDialog.PageList(), PrintDialog.Copies);
}

void TfmReportWindow::bCancelClick()
{
    reject();
}

// ---- texts --------------------------------------------------------------------------------------------

namespace {

// An instrument's number as "%04i" gives it, without the formatter's cost for each row.
QString instrumentNumber(qint32 n)
{
    // A negative number goes through the formatter so its sign is placed as %04i places it.
    // Otherwise 7 gives "0007" and 12345 stays "12345", because rightJustified does not cut.
    if (n < 0)
        return QString::asprintf("%04i", n);
    return QString::number(n).rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString TfmReportWindow::JournalDate(const QString& stored)
{
    // Only the first 19 characters are used; a text shorter than 10 comes back as it is.
    const QStringView s = QStringView(stored).left(19);
    if (s.size() < 10)
        return s.toString();
    // Made in one piece: every row of a printed journal shows a date.
    QString date;
    date.reserve(s.size());
    // Year-month-day order becomes day.month.year with the rest kept, e.g. "YYYY-MM-DD hh:mm:ss"
    // gives "DD.MM.YYYY hh:mm:ss".
    date.append(s.mid(8, 2)).append(QLatin1Char('.')).append(s.mid(5, 2)).append(QLatin1Char('.'));
    date.append(s.left(4)).append(s.mid(10));
    return date;
}

QString TfmReportWindow::EventText(qint32 numVidoh)
{
    // Only these six exact codes have a text; any other code gives " unknow".
    switch (numVidoh) {
    case -2147483647: return QString::fromUtf8(" пропадание питания");
    case -2147483646: return QString::fromUtf8(" включение зажигания");
    case -2147483645: return QString::fromUtf8(" подключение датчика к коробке блокиратора");
    case -2147483644: return QString::fromUtf8(" отключение датчика от коробки блокиратора");
    case -2147483643: return QString::fromUtf8(" индикация максимального количества прерванных выдохов");
    case -2147483642: return QString::fromUtf8(" был отказ от выдоха");
    default: return QStringLiteral(" unknow");
    }
}

QString TfmReportWindow::PersonText(const QString& fam, const QString& name, const QString& pat)
{
    // With no name parts at all, a space and 32 dashes fill the column. Otherwise each part
    // follows a space, empty parts included.
    if (fam.isEmpty() && name.isEmpty() && pat.isEmpty())
        return QStringLiteral(" ") + QString(32, QLatin1Char('-'));
    return QLatin1Char(' ') + fam + QLatin1Char(' ') + name + QLatin1Char(' ') + pat;
}

TField* TfmReportWindow::field(const char* name) const
{
    // Without a bound journal, every field helper finds nothing.
    if (!journal_)
        return nullptr;
    const QLatin1String wanted(name);
    // fieldPlaces_ remembers the index where each name was last found, so most rows skip the
    // search by name.
    auto place = std::find_if(fieldPlaces_.begin(), fieldPlaces_.end(), [&](const auto& p) { return p.first == name; });
    // The remembered index is used only while it is in range and still holds a field of that name,
    // because the field list may differ from when it was remembered.
    if (place != fieldPlaces_.end() && place->second < journal_->FieldCount()) {
        TField* f = journal_->Fields(place->second);
        if (f->FieldName() == wanted)
            return f;
    }
    TField* f = journal_->FindField(wanted);
    if (!f)
        return nullptr;
    // The index of the found field is taken by walking Fields until it is reached.
    int index = 0;
    while (journal_->Fields(index) != f)
        ++index;
    if (place != fieldPlaces_.end())
        place->second = index;
    else
        fieldPlaces_.emplace_back(name, index);
    return f;
}

QString TfmReportWindow::fieldText(const char* name) const
{
    TField* f = field(name);
    return f ? f->AsString() : QString();
}

qint32 TfmReportWindow::fieldInt(const char* name) const
{
    TField* f = field(name);
    // A missing field or a null value reads as 0.
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

double TfmReportWindow::fieldFloat(const char* name) const
{
    TField* f = field(name);
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

bool TfmReportWindow::journalValue(const QString& name, QVariant& value) const
{
    // Only these five names are answered here; false tells the variant to answer the name itself.
    if (name == QLatin1String("daterep"))
        value = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    else if (name == QLatin1String("operator"))
        value = operatorName_;
    else if (name == QLatin1String("number_row"))
        value = QString::number(journal_ ? journal_->RecNo() : 0);
    else if (name == QLatin1String("date"))
        value = JournalDate(fieldText("DATA_IZM"));
    else if (name == QLatin1String("pribor"))
        value = instrumentNumber(fieldInt("PRIBOR"));
    else
        return false;
    return true;
}

bool TfmReportWindow::actValue(const QString& name, QVariant& value) const
{
    // The act's stored date is converted once, before the name is looked at.
    const QString date = JournalDate(act_.DATA_IZM);
    if (name == QLatin1String("OBSL_Fam")) {
        value = act_.OBSL_FAM;
    } else if (name == QLatin1String("OBSL_Name")) {
        value = act_.OBSL_NAME;
    } else if (name == QLatin1String("OBSL_Pat")) {
        value = act_.OBSL_PAT;
    } else if (name == QLatin1String("operator")) {
        value = act_.OPER;
    } else if (name == QLatin1String("Pribor")) {
        // Unlike the journal's pribor, the act's number always goes through %04i.
        value = QString::asprintf("%04i", act_.PRIBOR);
    } else if (name == QLatin1String("DateIzm") || name == QLatin1String("TimeIzm")) {
        // The converted text is parsed back so the date and the time can be printed apart.
        const QDateTime moment = QDateTime::fromString(date, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const bool isDate = name == QLatin1String("DateIzm");
        if (moment.isValid())
            value = moment.toString(isDate ? QStringLiteral("dd.MM.yyyy ") : QStringLiteral("HH:mm "));
        else // a date the journal never stores: its text as it stands
            value = (isDate ? date.left(10) : date.mid(11, 5)) + QLatin1Char(' ');
    } else if (name == QLatin1String("Number_vidoh")) {
        value = QString::number(act_.NUM_VIDOH);
    } else {
        return false;
    }
    return true;
}

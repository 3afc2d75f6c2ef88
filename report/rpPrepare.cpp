#include "report/rpPrepare.h"

#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/WholeFile.h"
#include "platform/system/PrintService.h"
#include "platform/data/DatabaseError.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpDataset.h"
#include "report/rpEMFPages.h"
#include "report/rpExportFilter.h"
#include "report/rpPage.h"
#include "report/rpPageFormation.h"
#include "report/rpPages.h"
#include "report/rpParser.h"
#include "report/rpPreview.h"
#include "report/rpPreviewForm.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "report/rpScriptNames.h"
#include "report/rpStrings.h"
#include "report/rpView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>

namespace {

// The parser asks this report for names and functions; the script interpreter and the variables list
// are the engine's.
void installResolvers(TrpReport* r)
{
    TrpParser& parser = rpTheParser();
    rpTheInterpretator();
    rpTheVariables();
    parser.OnGetValue = [r](const QString& name, QVariant& value) { r->GetVariableValue(name, value); };
    parser.OnFunction = [r](const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                            QString& value) { r->InternalOnFunction(name, p1, p2, p3, value); };
}

bool useWindow(const TrpReport* r)
{
    return !r->OnProgress && r->ShowProgress;
}

QString windowCaption(const TrpReport* r, int resource)
{
    return r->Title.isEmpty() ? rpLoadStr(resource) : rpLoadStr(resource) + QStringLiteral(" - ") + r->Title;
}

void setStage(TrpReport* r, int resource)
{
    r->StageCaption = rpLoadStr(resource);
    if (useWindow(r))
        rpProgressForm().Label1->setText(r->StageCaption + QStringLiteral("  1"));
}

void PrepareDataSets(TrpReport* r)
{
    for (int i = 0; i < r->Values.Count(); ++i) {
        TrpValue* v = r->Values.GetValue(i);
        if (v->Typ == vtDBField)
            v->DSet = rpGetDataSet(v->DataSet);
    }
}

// The data manager's say on whether a report is built: its data sets first, then its parameters dialog.
bool askDataManager(TrpReport* r)
{
    if (!rpDataManager)
        return true;
    r->FillQueryParams();
    return rpDataManager->ShowParamsDialog();
}

} // namespace

// ---- progress window ----------------------------------------------------------------------------------

TrpProgressForm::TrpProgressForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(278, 106);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFixedWidth(237);
    Button1 = new QPushButton(rpLoadStr(55001), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

int TrpProgressForm::Show_Modal(TrpReport* report, const std::function<void()>& worker)
{
    // Shown already for a build that this one runs inside: the worker runs in that window's loop.
    if (isVisible()) {
        worker();
        return report->Cancelled ? 2 : 1;
    }
    Report = report;
    BeforeModalHandler = worker;
    // The count changes at most every 40 ms: pages are formed and printed far faster than anyone reads them,
    // and each change paints the window again.
    report->ProgressLabel = [this, shown = QElapsedTimer()](const QString& text) mutable {
        constexpr qint64 kEveryMs = 40;
        if (text == Label1->text() || (shown.isValid() && shown.elapsed() < kEveryMs))
            return;
        Label1->setText(text);
        shown.start();
    };
    // The worker runs from inside the modal loop; an error it raises is carried out of the loop.
    std::exception_ptr error;
    QTimer::singleShot(0, this, [this, &error] {
        try {
            if (BeforeModalHandler)
                BeforeModalHandler();
        } catch (...) {
            error = std::current_exception();
        }
        if (isVisible())
            done(Report && Report->Cancelled ? 2 : 1);
    });
    const int result = exec();
    BeforeModalHandler = nullptr;
    report->ProgressLabel = nullptr;
    if (error)
        std::rethrow_exception(error);
    return result;
}

void TrpProgressForm::Button1Click()
{
    if (Report)
        Report->Cancelled = true;
    done(2);
}

namespace {
QPointer<TrpProgressForm> g_progressForm;
} // namespace

TrpProgressForm& rpProgressForm()
{
    if (!g_progressForm)
        g_progressForm = new TrpProgressForm;
    return *g_progressForm;
}

// ---- building -----------------------------------------------------------------------------------------

namespace {

// A report is being built by a build that is running (one that a build inside its event runs within).
bool building(const TrpReport* r)
{
    for (const TrpBuild* b = TrpBuild::Current(); b; b = b->Outer()) {
        if (b->Report == r)
            return true;
        if (const auto* c = dynamic_cast<const TrpCompositeReport*>(b->Report); c && c->Reports.contains(r))
            return true;
    }
    return false;
}

void DoBuildReport(TrpBuild& build, TrpReport* r);

void buildComposite(TrpBuild& build, TrpCompositeReport* c)
{
    c->Rebuildable = true;
    PageNo = 0;
    for (int i = 0; i < c->Reports.size(); ++i) {
        TrpReport* member = c->Reports[i];
        build.AppendNextReport = false;
        if (i + 1 < c->Reports.size()) {
            TrpReport* next = c->Reports[i + 1];
            build.AppendNextReport = next->Pages->Count() > 0 && next->Pages->Pages(0)->PrintToPrevPage;
        }
        if (member->OnBeginDoc)
            member->OnBeginDoc();
        if (askDataManager(member))
            DoBuildReport(build, member);
        if (c->LastPass) {
            if (rpDataManager)
                rpDataManager->AfterParamsDialog();
            if (member->OnEndDoc)
                member->OnEndDoc();
        }
        build.ContinuePage = build.AppendNextReport;
        build.AppendNextReport = false;
        if (c->Cancelled)
            break;
    }
    CurReport = c;
    installResolvers(c);
}

void DoBuildReport(TrpBuild& build, TrpReport* r)
{
    if (auto* composite = dynamic_cast<TrpCompositeReport*>(r)) {
        buildComposite(build, composite);
        return;
    }
    build.HookedViews.clear();
    r->Rebuildable = true;
    DocMode = dmPrinting;
    CurReport = r;
    installResolvers(r);
    const bool multiple = r->Dataset && r->ReportType == rtMultiple;
    TrpDataset* ds = multiple ? r->Dataset.data() : nullptr;
    if (ds) {
        ds->Init();
        ds->First();
    }
    TrpPages& pages = *r->Pages;
    // An error the engine raises (a data set that cannot open) leaves no runtime bands behind.
    const auto finish = [&build, &pages, ds] {
        for (int i = 0; i < pages.Count(); ++i)
            build.ForgetRun(pages.Pages(i));
        if (ds)
            ds->Exit();
    };
    rtl::TScopeGuard done(finish);
    for (int i = 0; i < pages.Count(); ++i)
        build.Run(pages.Pages(i)).SkipInBuild = false;
    for (int i = 0; i < pages.Count(); ++i)
        build.Run(pages.Pages(i)).InitReport();
    PrepareDataSets(r);
    for (int i = 0; i < pages.Count(); ++i)
        build.Run(pages.Pages(i)).PrepareObjects();

    TrpReport* master = MasterReport ? MasterReport : r;
    do {
        r->InternalOnProgress(PageNo + 1);
        for (int i = 0; i < pages.Count(); ++i) {
            TrpPage* page = pages.Pages(i);
            TrpPageRun& run = build.Run(page);
            if (run.SkipInBuild)
                continue;
            CurPage = page;
            run.Mode = pmNormal;
            if (r->OnManualBuild)
                r->OnManualBuild(page);
            else
                run.FormPage();
            const bool last = i == pages.Count() - 1;
            const bool continues = (last && build.AppendNextReport && (!ds || ds->Eof())) ||
                                   (!last && pages.Pages(i + 1)->PrintToPrevPage);
            if (continues) {
                --PageNo;
                build.ContinuePage = true;
            } else {
                PageNo = master->EMFPages->Count();
                r->InternalOnProgress(PageNo);
            }
            if (master->Cancelled)
                break;
        }
        r->InternalOnProgress(PageNo);
        if (ds)
            ds->Next();
    } while (!master->Cancelled && ds && !ds->Eof());
    done.Dismiss();
    finish();
    if (master->LastPass && rpDataManager)
        rpDataManager->AfterPreparing();
}

void resetPass(TrpBuild& build, TrpReport* r, bool counting)
{
    r->Cancelled = false;
    build.ContinuePage = false;
    build.PageFooterDrawn = false;
    DisableDrawing = counting;
    r->LastPass = !counting;
    PageNo = 0;
    r->EMFPages->Clear();
}

// Both passes of a build; true unless cancelled.
bool BuildBeforeModal(TrpBuild& build, TrpReport* r)
{
    if (r->TwoPass) {
        resetPass(build, r, true);
        setStage(r, 55204);
        DoBuildReport(build, r);
        if (r->Cancelled)
            return false;
        r->FirstPassPageCount = r->EMFPages->Count();
        resetPass(build, r, false);
        setStage(r, 55205);
        DoBuildReport(build, r);
    } else {
        resetPass(build, r, false);
        r->FirstPassPageCount = 0;
        setStage(r, 55205);
        DoBuildReport(build, r);
    }
    return !r->Cancelled;
}

bool DoPrepareReport(TrpBuild& build, TrpReport* r)
{
    bool result = true;
    if (useWindow(r)) {
        TrpProgressForm& form = rpProgressForm();
        form.setWindowTitle(windowCaption(r, 55203));
        result = form.Show_Modal(r, [&build, r, &result] {
                     build.InProgressWindow = true;
                     result = BuildBeforeModal(build, r);
                 }) != 2 &&
                 result;
    } else {
        result = BuildBeforeModal(build, r);
    }
    DisableDrawing = false;
    r->Cancelled = false;
    return result;
}

} // namespace

void DoBuildReport(TrpReport* r)
{
    TrpBuild* build = TrpBuild::Current();
    if (!build)
        throw ErpError(QStringLiteral("A build pass runs only inside a build"));
    DoBuildReport(*build, r);
}

TrpBuildResult rpPrepareReport(TrpReport* r)
{
    if (!r)
        return {TrpBuildResult::brRefused, QStringLiteral("There is no report to build."), {}};
    // A report asked to build again while its own build runs (from one of its events) is refused.
    if (building(r))
        return {TrpBuildResult::brRefused,
                QStringLiteral("The report \"%1\" is being built already: it is not built again from inside that "
                               "build.")
                    .arg(r->Name),
                {}};
    TrpBuild build(r);
    DocMode = dmPrinting;
    r->BuildMoment = rtl::Now();
    CurReport = MasterReport = r;
    installResolvers(r);
    if (r->OnBeginDoc)
        r->OnBeginDoc();
    bool done = false;
    std::optional<QString> raised;
    try {
        // An installed data manager that answers false skips the build.
        if (askDataManager(r))
            done = DoPrepareReport(build, r);
    } catch (const std::exception& e) {
        // Something the build reads failed (a data set that cannot open): the build fails with what it said.
        raised = QString::fromUtf8(e.what());
        r->Cancelled = false;
        Dbg().Print("Report: the build of \"%s\" failed: %s", qUtf8Printable(r->Name), e.what());
    }
    r->LastPass = false;
    if (rpDataManager)
        rpDataManager->AfterParamsDialog();
    if (r->OnEndDoc)
        r->OnEndDoc();
    // A build that failed is no success, whatever pages it left.
    if (build.BuildError)
        return {TrpBuildResult::brFailed, build.BuildErrorText, build.ScriptErrors};
    if (raised)
        return {TrpBuildResult::brFailed, *raised, build.ScriptErrors};
    return {done ? TrpBuildResult::brBuilt : TrpBuildResult::brCancelled, QString(), build.ScriptErrors};
}

void rpTellBuildFailed(const TrpReport& r, const TrpBuildResult& built)
{
    if (built.End != TrpBuildResult::brFailed && built.End != TrpBuildResult::brRefused)
        return;
    Dbg().Print("Report: \"%s\" not shown: %s", qUtf8Printable(r.Name), qUtf8Printable(built.ErrorText));
    const TrpPrintPort& port = rpPrintPortOf(r);
    if (port.Language() == ctl::TLanguage::Russian) {
        // What the build says names the expression and the band as the template writes them.
        const QString text = built.End == TrpBuildResult::brRefused
                                 ? QString::fromUtf8("Отчёт уже строится: заново изнутри этой сборки он не строится.")
                                 : QString::fromUtf8("Не удалось построить отчёт.") + QStringLiteral("\r\r") +
                                       built.ErrorText;
        ctl::MessageBox(text, QString::fromUtf8("Ошибка!"), ctl::MB_OK | ctl::MB_ICONERROR, port.Language());
    } else {
        ctl::MessageBox(built.ErrorText, rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR, port.Language());
    }
}

TrpBuildResult rpShowReport(TrpReport* r)
{
    return rpShowBuiltReport(r, rpPrepareReport(r));
}

TrpBuildResult rpShowBuiltReport(TrpReport* r, const TrpBuildResult& built)
{
    if (built.End == TrpBuildResult::brFailed || built.End == TrpBuildResult::brRefused) {
        if (r)
            rpTellBuildFailed(*r, built);
        // A refused build's pages are those of the build under way: left to it.
        if (built.End == TrpBuildResult::brFailed)
            r->EMFPages->Clear();
        return built;
    }
    rpShowPreparedReport(r);
    return built;
}

void rpShowPreparedReport(TrpReport* r)
{
    // The preview draws its pages with names of its own.
    const TrpStateScope showing;
    CurReport = MasterReport = r;
    DocMode = dmPrinting;
    if (r->EMFPages->Count() == 0)
        return;
    const QString caption = windowCaption(r, 55207);
    if (auto* preview = dynamic_cast<TrpPreview*>(r->Preview.data())) {
        preview->Connect(r);
        return;
    }
    // The engine's own preview window; it frees itself when closed.
    auto* window = new TrpPreviewForm;
    window->setWindowTitle(caption);
    window->Show_Modal(r);
}

// ---- the report's own operations ----------------------------------------------------------------------

void TrpReport::FillQueryParams()
{
    TrpDataManager* manager = rpDataManager;
    if (!manager)
        return;
    manager->BeforePreparing();
    const auto hand = [this, manager](TrpDataset* d) {
        auto* db = dynamic_cast<TrpDBDataSet*>(d);
        if (!db)
            return;
        try {
            manager->PrepareDataSet(db->GetDataSet());
        } catch (const EDatabaseError& e) {
            // Bound to nothing: the build says so when it reaches it.
            Dbg().Print("Report: \"%s\": %s", qUtf8Printable(Name), e.what());
        }
    };
    hand(Dataset.data());
    for (int i = 0; i < Pages->Count(); ++i)
        for (TrpView* v : Pages->Pages(i)->Objects) {
            const QString name = v->Typ == gtBand ? v->FormatStr.trimmed() : QString();
            // A count of records ("5") and a cross band's list name no report data set.
            if (name.isEmpty() || name.contains(QLatin1Char(';')) || name[0].isDigit())
                continue;
            if (const TrpComponent* c = rpFindComponent(Owner, name))
                hand(c->RpDataSet);
        }
    manager->AfterPreparing();
}

TrpBuildResult TrpReport::PrepareReport()
{
    return rpPrepareReport(this);
}

TrpBuildResult TrpReport::ShowReport()
{
    return rpShowReport(this);
}

void TrpReport::ShowPreparedReport()
{
    rpShowPreparedReport(this);
}

bool TrpReport::PrintPreparedReport(const QString& PageNumbers, int copies)
{
    return rpPrintPreparedReport(this, PageNumbers, copies);
}

void TrpReport::ExportTo(const std::function<std::unique_ptr<TrpExportFilter>(QIODevice*)>& filterClass,
                         const QString& fileName)
{
    rpExportTo(this, filterClass, fileName);
}

// ---- export -------------------------------------------------------------------------------------------

void rpExportTo(TrpReport* r, const std::function<std::unique_ptr<TrpExportFilter>(QIODevice*)>& filterClass,
                const QString& fileName)
{
    rtl::TWholeFile file(fileName);
    if (!file.Open())
        throw ErpError(QStringLiteral("Cannot create file ") + fileName + QStringLiteral(". ") + file.Error());
    std::unique_ptr<TrpExportFilter> filter = filterClass(file.Device());
    filter->OnBeginDoc();
    const TrpStateScope exporting;
    CurReport = MasterReport = r;
    r->Cancelled = false;
    r->FirstPassPageCount = r->EMFPages->Count();
    r->CurrentFilter = filter.get();
    r->ExportInProgress = true;
    auto ExportBeforeModal = [r, &filter] {
        QCoreApplication::processEvents();
        for (int i = 0; i < r->EMFPages->Count() && !r->Cancelled; ++i) {
            filter->OnBeginPage();
            r->EMFPages->ExportData(i);
            r->InternalOnProgress(i + 1);
            QCoreApplication::processEvents();
            filter->OnEndPage();
        }
        filter->OnEndDoc();
    };
    {
        const rtl::TScopeGuard exported([r] {
            r->CurrentFilter = nullptr;
            r->ExportInProgress = false;
        });
        if (useWindow(r)) {
            TrpProgressForm& form = rpProgressForm();
            form.setWindowTitle(windowCaption(r, 55203));
            r->StageCaption = rpLoadStr(55205);
            form.Label1->setText(r->StageCaption + QStringLiteral("  1"));
            form.Show_Modal(r, ExportBeforeModal);
        } else {
            ExportBeforeModal();
        }
    }
    filter.reset();
    // A cancelled export leaves the file as it was.
    if (r->Cancelled) {
        r->Cancelled = false;
        return;
    }
    if (!file.Commit())
        throw ErpError(QStringLiteral("Cannot create file ") + fileName + QStringLiteral(". ") + file.Error());
}

// ---- printing -----------------------------------------------------------------------------------------

QList<int> rpParsePageNumbers(const QString& text)
{
    QList<int> list;
    QString s = text;
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return list;
    s += QLatin1Char(',');
    QString number;
    int rangeStart = -1;
    for (const QChar c : s) {
        if (c == u'-') {
            rangeStart = number.toInt();
            number.clear();
        } else if (c == u',') {
            const int n = number.toInt();
            if (rangeStart >= 0) {
                for (int k = rangeStart; k <= n; ++k)
                    list.append(k);
            } else if (!number.isEmpty()) {
                list.append(n);
            }
            rangeStart = -1;
            number.clear();
        } else {
            number += c;
        }
    }
    return list;
}

namespace {

enum class TPrintEnd { Done, Cancelled, Refused };

// The pages are drawn into a PDF: the file itself on the "Default printer", else a document handed to the
// printer's queue once whole (the toolkit's own job never says whether the print service took it).
TPrintEnd DoPrintReport(TrpReport* r, const QList<int>& selected, int copies, const QString& pdfFile,
                        QString* refusal, TrpPrintFault* fault, int* job)
{
    TrpEMFPages& pages = *r->EMFPages;
    TrpPrinter& prn = Prn();
    const TrpPageInfo& first = pages.Pages(selected.first());
    prn.SetPrinterInfo(first.pgSize, first.pgWidth, first.pgHeight, first.pgOr);
    const bool toFile = !pdfFile.isEmpty();
    QTemporaryDir spool;
    const QString document = toFile ? pdfFile : spool.filePath(QStringLiteral("job.pdf"));
    if (!toFile && !spool.isValid())
        return TPrintEnd::Refused;
    // A PDF writer, not a printer object: that would ask the print service for its printers first.
    const std::unique_ptr<QPdfWriter> pdf = prn.NewPdfWriter(document);
    QPdfWriter* printer = pdf.get();
    // On a printer the page is laid out on its paper as the printer prints it: its margins, its printable area
    // (the printer object's layout is its own, asked of the service when the printer was chosen).
    const auto takePaper = [&] { printer->setPageLayout(toFile ? prn.PdfPageLayout() : prn.Printer->pageLayout()); };
    if (!toFile)
        takePaper();
    const QString title = QStringLiteral("Report: ") + (r->Title.isEmpty() ? rpLoadStr(55209) : r->Title);
    printer->setTitle(title);

    QPainter painter;
    if (!painter.begin(printer))
        return TPrintEnd::Refused;
    // Its pages are drawn as printed, not as shown: texts set at the file's resolution in their own sizes.
    prn.PrintingOn = printer;
    const rtl::TScopeGuard jobEnds([&prn] { prn.PrintingOn = nullptr; });
    // One canvas for the job: what it keeps of its faces (glyphs, widths) serves every page. A page's text is
    // gathered and drawn at its end.
    gfx::TCanvas canvas(&painter);
    canvas.SetGatherInk(true);
    bool firstPage = true;
    for (int i : selected) {
        TrpPageInfo& page = pages.Pages(i);
        for (int c = 0; c < copies; ++c) {
            if (!prn.IsEqual(page.pgSize, page.pgWidth, page.pgHeight, page.pgOr)) {
                // One document: the next page takes the new paper.
                prn.SetPrinterInfo(page.pgSize, page.pgWidth, page.pgHeight, page.pgOr);
                takePaper();
                if (!firstPage)
                    printer->newPage();
            } else if (!firstPage) {
                printer->newPage();
            }
            prn.FillPrnInfo(page.PrnInfo);
            const QPageLayout layout = printer->pageLayout();
            const QRect paper = layout.fullRectPixels(printer->resolution());
            const QRect printable = layout.paintRectPixels(printer->resolution());
            const int offX = printable.left() - paper.left();
            const int offY = printable.top() - paper.top();
            // The painter's origin is the paper's corner on a full page, else the printable area's.
            const bool fullPage = layout.mode() == QPageLayout::FullPageMode;
            const int originX = fullPage ? 0 : offX;
            const int originY = fullPage ? 0 : offY;
            const gfx::TRect rect = page.pgMargins
                                        ? gfx::TRect(-originX, -originY, paper.width() - originX, paper.height() - originY)
                                        : gfx::TRect(offX - originX, offY - originY, offX - originX + printable.width(),
                                                     offY - originY + printable.height());
            {
                // A page the preview has scrolled out of sight is still printed.
                page.Visible = true;
                pages.Draw(i, &canvas, rect);
                canvas.Flush();
            }
            page.Page.reset(); // the page's objects are made again when next needed
            firstPage = false;
            r->InternalOnProgress(i + 1);
            QCoreApplication::processEvents();
            if (r->Cancelled) {
                // What was written goes with the temporary file or folder it was written to.
                painter.end();
                return TPrintEnd::Cancelled;
            }
        }
    }
    if (!painter.end())
        return TPrintEnd::Refused;
    if (toFile)
        return TPrintEnd::Done;
    if (!rpPdfWhole(document)) {
        *fault = TrpPrintFault::NotWhole;
        return TPrintEnd::Refused;
    }
    sys::TPrintServiceFault serviceFault = sys::TPrintServiceFault::None;
    *job = sys::SubmitPrintJob(prn.Printers.value(prn.PrinterIndex), document, title, refusal, &serviceFault);
    if (serviceFault == sys::TPrintServiceFault::Unreached)
        *fault = TrpPrintFault::ServiceUnreached;
    else if (serviceFault == sys::TPrintServiceFault::Silent)
        *fault = TrpPrintFault::ServiceSilent;
    return *job > 0 ? TPrintEnd::Done : TPrintEnd::Refused;
}

} // namespace

bool rpPrintPreparedReport(TrpReport* r, const QString& PageNumbers, int copies)
{
    const TrpStateScope printing;
    CurReport = MasterReport = r;
    r->Cancelled = false;
    TrpPrinter& prn = Prn();
    const TrpPrintPort& port = rpPrintPortOf(*r);
    // A file chosen in the print dialog is for this job alone: the next report never writes over it unasked.
    QString pdfFile = std::exchange(prn.OutputFile, QString());

    // An empty list means every page; a list that names no page ("5-3", "0") prints nothing.
    r->PageRangeText = PageNumbers;
    const bool all = r->PageRangeText.trimmed().isEmpty();
    const QList<int> list = rpParsePageNumbers(r->PageRangeText);
    QList<int> selected;
    for (int i = 0; i < r->EMFPages->Count(); ++i)
        if (all || list.contains(i + 1))
            selected.append(i);
    // No pages, or none in the list: no print job at all.
    if (selected.isEmpty())
        return false;

    const bool toPdf = prn.IsDefault() || !prn.Printer;
    if (!toPdf) {
        pdfFile.clear();
    } else if (pdfFile.isEmpty()) {
        pdfFile = rpProposedPrintFile(*r);
        if (!port.AcceptFile(pdfFile))
            return false;
    }

    // A PDF is written beside its place and takes it only once whole.
    rtl::TWholeFile whole(pdfFile);
    if (toPdf && !whole.Open()) {
        port.FileNotWritten(pdfFile, TrpPrintFault::System, whole.ErrorCode());
        return false;
    }
    TPrintEnd end = TPrintEnd::Cancelled;
    QString refusal;
    TrpPrintFault fault = TrpPrintFault::Unknown;
    int job = 0;
    auto PrintBeforeModal = [&] {
        end = DoPrintReport(r, selected, std::max(1, copies), toPdf ? whole.TempPath() : QString(), &refusal, &fault,
                            &job);
    };
    if (useWindow(r)) {
        TrpProgressForm& form = rpProgressForm();
        form.setWindowTitle(windowCaption(r, 55203));
        r->StageCaption = rpLoadStr(55208);
        form.Label1->setText(r->StageCaption);
        form.Show_Modal(r, PrintBeforeModal);
    } else {
        PrintBeforeModal();
    }
    r->Cancelled = false;

    if (toPdf && end == TPrintEnd::Done) {
        // The painter does not hear of the file's write errors: what is on the disk is read back.
        if (!rpPdfWhole(whole.TempPath())) {
            // Asked while the short file still takes its room: a disk with none left is the usual cause.
            const bool full = QStorageInfo(QFileInfo(whole.TempPath()).absolutePath()).bytesAvailable() == 0;
            whole.Discard();
            port.FileNotWritten(pdfFile, full ? TrpPrintFault::DiskFull : TrpPrintFault::NotWhole);
            return false;
        }
        if (!whole.Commit()) {
            port.FileNotWritten(pdfFile, TrpPrintFault::System, whole.ErrorCode());
            return false;
        }
    }
    switch (end) {
    case TPrintEnd::Done:
        if (toPdf) {
            port.PrintedToFile(pdfFile);
        } else {
            const TrpPrintJob taken{prn.Printers.value(prn.PrinterIndex), job, r->Title};
            Dbg().Print("Print: the printer \"%s\" took \"%s\" as job %i", qUtf8Printable(taken.Printer),
                        qUtf8Printable(taken.Title), taken.Id);
            port.JobTaken(taken);
        }
        return true;
    case TPrintEnd::Cancelled:
        // An aborted job leaves no half-written document behind, and the file it would have replaced whole.
        return false;
    case TPrintEnd::Refused:
        if (toPdf)
            port.FileNotWritten(pdfFile, fault);
        else
            port.PrinterRefused(prn.Printers.value(prn.PrinterIndex), refusal, fault, r->Title);
        return false;
    }
    return false;
}

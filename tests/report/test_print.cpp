// Printing prepared pages through the printer wrapper into a PDF, read back by pdftotext: page lists,
// copies, another paper inside one job, and nothing printed without pages; where the file goes, and
// what the user is told when it, or a printer, cannot take the job.
#include "test_build_support.h"

#include "common/FullDisk.h"
#include "common/SilentService.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "platform/graphics/FontNames.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpExportFilter.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"
#include "report/rpPreview.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintForm.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

using buildtest::ReportFixture;

namespace {

QString runTool(const QString& program, const QStringList& args)
{
    return QString::fromUtf8(sys::RunProgram(program, args).output);
}

// The text of each page of a PDF.
QStringList pdfPages(const QString& file)
{
    QStringList pages = runTool("pdftotext", {"-layout", file, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& p : pages)
        p = p.simplified();
    return pages;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::setFormatSettings(rtl::TFormatSettings::russian());
        ASSERT_TRUE(Prn().IsDefault()) << "tests print through the default printer into a PDF";
        out = dir.filePath("out.pdf");
        // One record per page.
        f.AddRows(5);
        f.Band(btMasterData, 100, 20, "rpQ", bfStartNewPage);
        record = f.Memo(40, 100, 400, 20, QString::fromUtf8("Запись [N]"));
        // Printed as the journal's report windows print: what is asked and told is in Russian.
        f.report->PrintPort = &rpPrintPort(ctl::TLanguage::Russian);
    }

    // Prints into out.pdf as if the print dialog had chosen it.
    QStringList print(const QString& pages, int copies)
    {
        QFile::remove(out);
        Prn().OutputFile = out;
        rpPrintPreparedReport(f.report.get(), pages, copies);
        return QFile::exists(out) ? pdfPages(out) : QStringList{"(no file)"};
    }

    QTemporaryDir dir;
    QString out;
    ReportFixture f;
    TrpMemoView* record = nullptr; // "Запись [N]"
    ctl::TScriptedMessageBoxPort boxes;
};

QStringList records(std::initializer_list<int> numbers)
{
    QStringList l;
    for (int n : numbers)
        l << QString::fromUtf8("Запись %1").arg(n);
    return l;
}

TEST_F(PrintTest, PageListsAndCopiesChooseThePrintedPages)
{
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 5);
    EXPECT_EQ(print("", 1), records({1, 2, 3, 4, 5}));
    EXPECT_EQ(print("2", 1), records({2}));
    EXPECT_EQ(print("1,3-5", 1), records({1, 3, 4, 5}));
    EXPECT_EQ(print(" 5 , 1 ", 1), records({1, 5}));        // page order, not list order
    EXPECT_EQ(print("5-3,2", 1), records({2}));              // a backward range adds nothing
    EXPECT_EQ(print("1-2", 2), records({1, 1, 2, 2}));       // copies of a page together
    EXPECT_EQ(print("4", 0), records({4}));                  // no copies count as one
    EXPECT_EQ(print("9", 1), QStringList{"(no file)"});      // nothing selected: no job
    EXPECT_EQ(print("5-3", 1), QStringList{"(no file)"});    // a list naming no page is not "all"
    EXPECT_EQ(print("0", 1), QStringList{"(no file)"});
}

TEST_F(PrintTest, PageListTextIsReadLikeThePrintDialogWritesIt)
{
    EXPECT_EQ(rpParsePageNumbers(""), QList<int>());
    EXPECT_EQ(rpParsePageNumbers("1, 3-5"), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(rpParsePageNumbers("5-3"), QList<int>());
    EXPECT_EQ(rpParsePageNumbers("2-2,7"), (QList<int>{2, 7}));
}

TEST_F(PrintTest, WithoutPreparedPagesNothingIsPrinted)
{
    EXPECT_EQ(f.PageCount(), 0);
    EXPECT_EQ(print("", 1), QStringList{"(no file)"});
}

TEST_F(PrintTest, AnotherPaperStaysInTheSameJob)
{
    // A second design page in landscape: its output starts a page of its own paper.
    TrpPage* second = f.report->Pages->Add();
    second->ChangePaper(9, 0, 0, 1);
    auto* band = new TrpBandView;
    band->SetBandType(btReportTitle);
    band->SetBounds(0, 0, 700, 20);
    second->Objects.append(std::unique_ptr<TrpView>(band));
    auto* memo = new TrpMemoView;
    memo->SetBounds(40, 0, 400, 20);
    memo->Memo = QStringList{"Landscape"};
    second->Objects.append(std::unique_ptr<TrpView>(memo));
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 6);
    EXPECT_EQ(print("4-6", 1), (records({4, 5}) << "Landscape"));
    const QString info = runTool("pdfinfo", {"-f", "1", "-l", "3", out});
    const QRegularExpression size("Page +(\\d) size: +([\\d.]+) x ([\\d.]+)");
    QList<bool> landscape;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        landscape << (m.captured(2).toDouble() > m.captured(3).toDouble());
    }
    EXPECT_EQ(landscape, (QList<bool>{false, false, true}));
}

TEST_F(PrintTest, PreviewPrintsTheShownPagesAndKeepsShowingThem)
{
    ASSERT_TRUE(f.Prepare());
    TrpPreview preview;
    preview.resize(400, 300);
    preview.Connect(f.report.get());
    Prn().OutputFile = out;
    // As the preview window's print button: the print dialog first.
    testutil::DialogScript dialogs;
    dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) { testutil::ClickOn(p->OkButton); });
    preview.Print();
    EXPECT_EQ(pdfPages(out), records({1, 2, 3, 4, 5}));
    EXPECT_EQ(preview.AllPages(), 5);
    EXPECT_EQ(f.PageCount(), 0);
}

// The height pdftotext gives a word of a PDF's first page (its font's size as the reader sets it), 0 when absent.
double wordHeight(const QString& file, const QString& word)
{
    const QString boxes = runTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    const QRegularExpression box(QStringLiteral("<word [^>]*yMin=\"([\\d.]+)\"[^>]*yMax=\"([\\d.]+)\">")
                                 + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch m = box.match(boxes);
    return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : 0;
}

// A page goes to the PDF as printed, at the file's own resolution: its texts keep their fonts' sizes, as the
// toolkit sets the same font in a PDF of its own (drawn as on a screen and scaled up, each line came out a size
// or so larger, then shrunk to its width one pixel after another).
TEST_F(PrintTest, APrintedTextKeepsItsFontsSize)
{
    record->Font.SetName(QStringLiteral("Arial"));
    for (const int points : {8, 10, 14}) {
        record->Font.SetSize(points);
        ASSERT_TRUE(f.Prepare());
        ASSERT_EQ(print("1", 1), records({1}));

        const QString reference = dir.filePath("reference.pdf");
        {
            QPdfWriter pdf(reference);
            pdf.setResolution(1200);
            QPainter painter(&pdf);
            QFont font(gfx::ResolveFontFamily(QStringLiteral("Arial")));
            font.setPointSize(points);
            painter.setFont(font);
            painter.drawText(QPointF(1000, 1000), QString::fromUtf8("Запись 1"));
        }
        const double expected = wordHeight(reference, QString::fromUtf8("Запись"));
        ASSERT_GT(expected, 0);
        EXPECT_NEAR(wordHeight(out, QString::fromUtf8("Запись")), expected, expected * 0.01) << points << " pt";
    }
}

// A print service that takes connections and never answers holds no print to a file: the PDF is written
// without a word to the service. The preview's print tells once, before its dialog, that no printer can be
// used and the report can still go to a PDF file, within the service's limit rather than the system's minutes.
TEST_F(PrintTest, ASilentPrintServiceHoldsNoPrintAndIsToldOnce)
{
    ASSERT_TRUE(f.Prepare());
    const testutil::PrintServiceTimeout limit(std::chrono::seconds(1));
    sys::TPrintServiceGate::SetMemory(std::chrono::minutes(1));
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    EXPECT_EQ(print("", 1), records({1, 2, 3, 4, 5}));
    EXPECT_EQ(silent.Accepted(), 0);
    EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8("Отчёт сохранён в файл\n") + out});

    TrpPreview preview;
    preview.resize(400, 300);
    preview.Connect(f.report.get());
    testutil::DialogScript dialogs;
    for (int press = 0; press < 2; ++press) {
        boxes.Clear();
        QFile::remove(out);
        Prn().OutputFile = out;
        dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) { testutil::ClickOn(p->OkButton); });
        QElapsedTimer held;
        held.start();
        preview.Print();
        EXPECT_LT(held.elapsed(), 30000) << "press " << press;
        EXPECT_EQ(pdfPages(out), records({1, 2, 3, 4, 5})) << "press " << press;
        QStringList told{QString::fromUtf8("Отчёт сохранён в файл\n") + out};
        if (press == 0)
            told.prepend(QString::fromUtf8("Система печати не отвечает, принтеры сейчас недоступны.\n"
                                           "Отчёт можно сохранить в файл PDF."));
        EXPECT_EQ(boxes.Texts(), told) << "press " << press;
    }
    EXPECT_EQ(silent.Accepted(), 1);
}

TEST_F(PrintTest, PrintingWithTheProgressWindowAndCancel)
{
    ASSERT_TRUE(f.Prepare());
    f.report->ShowProgress = true;
    EXPECT_EQ(print("1-2", 1), records({1, 2}));
    EXPECT_FALSE(f.report->Cancelled);

    // Cancelled after the first page: the job is aborted, and no half-written file is left or told.
    f.report->ShowProgress = false;
    f.report->OnProgress = [&](int) { f.report->Cancelled = true; };
    boxes.Clear();
    EXPECT_EQ(print("", 1), QStringList{"(no file)"});
    EXPECT_FALSE(f.report->Cancelled);
    EXPECT_EQ(boxes.Count(), 0);
}

// The "Default printer" with no file chosen writes the report's name in the documents folder and tells
// the full path; an existing file is replaced only when the user says so; a file the print dialog chose
// is written unasked, for that one job.
TEST_F(PrintTest, DefaultPrinterWritesTheReportsFileInTheDocumentsFolderAndSaysWhere)
{
    testutil::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    ASSERT_TRUE(f.Prepare());
    f.report->Title = QString::fromUtf8("Журнал измерений");
    const QString file = home.documents() + QString::fromUtf8("/Журнал измерений.pdf");

    EXPECT_TRUE(rpPrintPreparedReport(f.report.get(), "1-2", 1));
    EXPECT_EQ(pdfPages(file), records({1, 2}));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Отчёт сохранён в файл\n") + file);
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONINFORMATION);

    const QString replace = QString::fromUtf8("Файл\n%1\nуже существует. Заменить его?").arg(file);
    boxes.Clear();
    boxes.Answer(ctl::IDNO);
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "3", 1));
    ASSERT_EQ(boxes.Count(), 1); // asked, and nothing said to be printed
    EXPECT_EQ(boxes.AskedSoFar()[0].text, replace);
    EXPECT_EQ(boxes.AskedSoFar()[0].buttons(), ctl::MB_YESNO);
    EXPECT_EQ(pdfPages(file), records({1, 2}));
    boxes.Clear();
    boxes.Answer(ctl::IDYES);
    EXPECT_TRUE(rpPrintPreparedReport(f.report.get(), "3", 1));
    EXPECT_EQ(pdfPages(file), records({3}));
    EXPECT_EQ(boxes.Count(), 2);

    boxes.Clear();
    EXPECT_EQ(print("4", 1), records({4}));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Отчёт сохранён в файл\n") + out);
    boxes.Clear();
    boxes.Answer(ctl::IDNO);
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "5", 1));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, replace);
    EXPECT_EQ(pdfPages(out), records({4}));

    // A report without a title goes by its file's name.
    f.report->Title.clear();
    f.report->FileName = "/work/REPORTS/AktDefault_MP.rpf";
    EXPECT_EQ(rpProposedPrintFile(*f.report), home.documents() + "/AktDefault_MP.pdf");
}

// A fresh account has no documents folder yet: it is made where the desktop's folders say, and the report
// goes there.
TEST_F(PrintTest, OnAFreshAccountTheDocumentsFolderIsMadeAndTheReportGoesThere)
{
    ASSERT_TRUE(f.Prepare());
    f.report->Title = QString::fromUtf8("Журнал измерений");
    for (const char* documents : {"Documents", "Мои документы/Отчёты"}) {
        testutil::TempHome home;
        const QString folder = home.path() + '/' + QString::fromUtf8(documents);
        QDir().mkpath(home.path() + "/.config");
        if (QString::fromUtf8(documents) != "Documents")
            testutil::writeFile(home.path() + "/.config/user-dirs.dirs",
                                "XDG_DOCUMENTS_DIR=\"$HOME/" + QByteArray(documents) + "\"\n");
        ASSERT_FALSE(QFileInfo::exists(folder));
        boxes.Clear();
        EXPECT_TRUE(rpPrintPreparedReport(f.report.get(), "1", 1)) << documents;
        const QString file = folder + QString::fromUtf8("/Журнал измерений.pdf");
        EXPECT_EQ(pdfPages(file), records({1})) << documents;
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Отчёт сохранён в файл\n") + file);
    }
}

TEST_F(PrintTest, ADocumentsFolderThatCannotBeWrittenIsToldAndNothingIsPrinted)
{
    ASSERT_TRUE(f.Prepare());
    f.report->Title = QString::fromUtf8("Акт обследования");
    struct Case {
        const char* what;
        std::function<void(const QString& documents)> make;
        const char* problem; // %1: the documents folder
    };
    std::vector<Case> cases = {
        // Not even the superuser writes there.
        {"system folder", [](const QString& d) { QFile::link("/proc/1", d); }, "В папку %1 нельзя записывать."},
    };
    if (::geteuid() != 0)
        cases.push_back({"read-only", [](const QString& d) {
                             QDir().mkpath(d);
                             QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner);
                         }, "В папку %1 нельзя записывать."});
    for (const Case& c : cases) {
        testutil::TempHome home;
        c.make(home.documents());
        const QString file = home.documents() + QString::fromUtf8("/Акт обследования.pdf");
        boxes.Clear();
        EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1)) << c.what;
        ASSERT_EQ(boxes.Count(), 1) << c.what;
        const auto told = boxes.AskedSoFar()[0];
        EXPECT_EQ(told.text, QString::fromUtf8("Отчёт нельзя сохранить в файл\n%1\n\n%2")
                                 .arg(file, QString::fromUtf8(c.problem).arg(home.documents())))
            << c.what;
        EXPECT_EQ(told.icon(), ctl::MB_ICONERROR) << c.what;
        EXPECT_FALSE(QFileInfo::exists(file)) << c.what;
        if (!QFileInfo(home.documents()).isSymLink())
            QFile::setPermissions(home.documents(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(PrintTest, AChosenFileOrAPrinterThatCannotTakeTheJobIsTold)
{
    ASSERT_TRUE(f.Prepare());
    // The folder of the file chosen in the dialog went away before the job began.
    const QString gone = dir.filePath("gone/out.pdf");
    Prn().OutputFile = gone;
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Отчёт не сохранён в файл\n%1\n\nПапка %2 не существует.")
                                               .arg(gone, dir.filePath("gone")));

    // A printer whose print service is not there, or takes the connection and never answers: the job fails
    // within the service's time limit, and is told with the printer's name and what happened, not a stale
    // system error. (A queue that refuses jobs: CupsQueue below.)
    QPrinter office(QPrinter::HighResolution);
    const rtl::TScopeGuard restore([] { Prn().SetPrinter(nullptr, {}, -1); });
    Prn().SetPrinter(&office, {"Office"}, 0);
    f.report->Title = QStringLiteral("Journal");
    const testutil::PrintServiceTimeout limit(std::chrono::milliseconds(500));
    struct Case {
        const char* what;
        bool silent;
        const char* reason;
    };
    for (const Case& c : {Case{"not there", false, "Не удалось связаться с системой печати."},
                          Case{"silent", true, "Система печати не ответила."}}) {
        std::optional<testutil::SilentService> silent;
        if (c.silent)
            silent.emplace();
        boxes.Clear();
        EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1)) << c.what;
        ASSERT_EQ(boxes.Count(), 1) << c.what;
        EXPECT_EQ(boxes.AskedSoFar()[0].text,
                  QString::fromUtf8("Отчёт «Journal» не напечатан на принтере «Office».\n") + QString::fromUtf8(c.reason))
            << c.what;
        EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONERROR) << c.what;
        EXPECT_EQ(PrintJobsFollowed(), 0) << c.what;
    }
}

// A report that no window of the program prints (the engine's own preview, the designer's) asks and tells in
// the engine's language.
TEST_F(PrintTest, WithNoPortOfItsCallerTheEngineTellsInEnglish)
{
    ASSERT_TRUE(f.Prepare());
    f.report->PrintPort = nullptr;
    f.report->Title = QStringLiteral("Journal");
    const QString gone = dir.filePath("gone/out.pdf");
    testutil::TempHome home;
    QFile::link("/proc/1", home.documents());
    struct Case {
        const char* what;
        QString chosen; // the print dialog's file; none: the documents folder's
        QString told;
    };
    const Case cases[] = {
        {"chosen folder gone", gone,
         QStringLiteral("The report was not saved to \"%1\". The folder \"%2\" does not exist.").arg(gone, dir.filePath("gone"))},
        {"documents folder not written", QString(),
         QStringLiteral("Cannot save the report to \"%1\". The folder \"%2\" cannot be written to.")
             .arg(home.documents() + "/Journal.pdf", home.documents())},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        Prn().OutputFile = c.chosen;
        EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1)) << c.what;
        ASSERT_EQ(boxes.Count(), 1) << c.what;
        const auto told = boxes.AskedSoFar()[0];
        EXPECT_EQ(told.text, c.told) << c.what;
        EXPECT_EQ(told.caption, "Error") << c.what;
        EXPECT_EQ(told.language, ctl::TLanguage::English) << c.what;
    }
}

// A disk that fills up: the PDF, the report, its template, its prepared pages and an export are each told
// as not written, the file each would have replaced stays whole, and nothing short is left beside it.
TEST_F(PrintTest, OnAFullDiskNothingIsSavedHalfAndTheOldFilesStayWhole)
{
    testutil::FullDisk disk;
    f.AddRows(400);
    ASSERT_TRUE(f.Prepare());
    const QStringList names = {"journal.pdf", "report.rpf", "report.rpp", "report.rpt", "report.txt"};
    for (const QString& name : names)
        testutil::writeFile(disk.file(name), "old " + name.toUtf8());
    disk.Fill();
    const QString full = disk.Kind() == testutil::FullDisk::SmallFileSystem ? QString::fromUtf8("На диске нет места.")
                                                                           : QString::fromUtf8("Файл слишком велик для этого диска.");

    Prn().OutputFile = disk.file("journal.pdf");
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.AskedSoFar()[0].text.startsWith(QString::fromUtf8("Отчёт не сохранён в файл\n") + disk.file("journal.pdf")))
        << boxes.AskedSoFar()[0].text.toStdString();
    if (disk.Kind() == testutil::FullDisk::SmallFileSystem) {
        EXPECT_TRUE(boxes.AskedSoFar()[0].text.endsWith(full)) << boxes.AskedSoFar()[0].text.toStdString();
    }
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONERROR);

    struct Save {
        const char* file;
        std::function<void(const QString&)> save;
    };
    class Filter : public TrpExportFilter {
    public:
        using TrpExportFilter::TrpExportFilter;
        void OnText(int, int, const QString& text, TrpView*) override { Stream->write(text.toUtf8().repeated(20)); }
    };
    const Save saves[] = {
        {"report.rpf", [&](const QString& file) { f.report->SaveToFile(file); }},
        {"report.rpt", [&](const QString& file) { f.report->SaveTemplate(file, {"description"}, nullptr); }},
        {"report.rpp", [&](const QString& file) { f.report->SavePreparedReport(file); }},
        {"report.txt", [&](const QString& file) {
             rpExportTo(f.report.get(), [](QIODevice* d) { return std::make_unique<Filter>(d); }, file);
         }},
    };
    for (const Save& s : saves) {
        QString error;
        try {
            s.save(disk.file(s.file));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.endsWith(full)) << s.file << ": " << error.toStdString();
    }
    for (const QString& name : names)
        EXPECT_EQ(testutil::readFile(disk.file(name)), "old " + name.toUtf8()) << name.toStdString();
    EXPECT_EQ(disk.Files(), names) << "nothing short beside them";
}

} // namespace

// Printing to a real print service: a scheduler of its own (common/PrintServer.h) with a queue that refuses
// jobs, and one whose printer fails them. A job not taken is told to the operator with the printer's name and
// what the service said, and logged; a job taken is followed to its end there and told, in the language of
// whoever printed, when it does not print. The print itself runs in a child process of this test, which finds
// the scheduler through CUPS_SERVER from its start, as the program would.
#include "test_build_support.h"

#include "common/PrintServer.h"
#include "common/testutil.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "report/rpPrepare.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

namespace {

// In the child: the log goes to the test's folder, the queue (one of the printers) is chosen, and a report of
// three records is prepared and printed on it, asking and telling in the language given; whether the print
// says it printed.
bool printOnQueue(const QString& folder, const char* queue, ctl::TLanguage language)
{
    Dbg().SetBaseName(folder + "/velt");
    TrpPrinter& prn = Prn();
    const int index = int(prn.Printers.indexOf(queue));
    if (index < 0) {
        ADD_FAILURE() << "no " << queue << " among " << prn.Printers.join(", ").toStdString();
        return false;
    }
    prn.SetPrinterIndex(index);
    buildtest::ReportFixture f;
    f.AddRows(3);
    f.Band(btMasterData, 100, 20, "rpQ");
    f.Memo(40, 100, 400, 20, QString::fromUtf8("Запись [N]"));
    f.report->Title = QStringLiteral("Journal");
    f.report->PrintPort = &rpPrintPort(language);
    if (const TrpBuildResult built = f.Prepare(); !built) {
        ADD_FAILURE() << built.ErrorText.toStdString();
        return false;
    }
    return rpPrintPreparedReport(f.report.get(), "", 1);
}

// The print as the program makes it, in the child, as the journal's report windows print.
void printToTheRefusingQueue(const QString& folder)
{
    ctl::TScriptedMessageBoxPort boxes;
    EXPECT_FALSE(printOnQueue(folder, "Office", ctl::TLanguage::Russian));
    ASSERT_EQ(boxes.Count(), 1);
    const QString told = boxes.AskedSoFar()[0].text;
    std::cout << "told: " << QString(told).replace(QLatin1Char('\n'), QLatin1String(" / ")).toStdString() << std::endl;
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("Принтер «Office» не принял задание. Отчёт не напечатан.\n\nСистема печати: ")))
        << told.toStdString();
    EXPECT_TRUE(told.contains("not accepting jobs")) << told.toStdString();
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONERROR);
    const QString log = QString::fromUtf8(testutil::readFile(folder + "/velt.log"));
    EXPECT_TRUE(log.contains("Print: the printer \"Office\" did not take the job: ")) << log.toStdString();
}

// In the parent: runs this test again in a child that finds the test's own print service, its queues made by
// `prepare`; what the child wrote, its exit status checked. None where no service can start here (the test is
// skipped) or the queues could not be made.
std::optional<QString> runInChild(testutil::PrintServer& server, const std::function<void()>& prepare)
{
    if (!server.Started()) {
        [&] { GTEST_SKIP() << server.Why(); }();
        return std::nullopt;
    }
    prepare();
    if (::testing::Test::HasFatalFailure())
        return std::nullopt;
    testutil::TempDir dir;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    int code = -1;
    const QString output =
        server.RunTest(QString::fromLatin1(test->test_suite_name()) + '.' + test->name(), dir.path(), &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    return output;
}

TEST(CupsQueue, AJobTheQueueRefusesIsToldWithThePrintersNameAndLogged)
{
    if (const QString child = testutil::PrintServer::ChildFolder(); !child.isEmpty())
        return printToTheRefusingQueue(child);

    testutil::PrintServer server;
    const std::optional<QString> output = runInChild(server, [&] {
        const QString added = server.AddQueue("Office", "file:///dev/null");
        ASSERT_TRUE(added.isEmpty()) << added.toStdString();
        int code = -1;
        const QString refused = server.Run("cupsreject", {"-r", "out of paper", "Office"}, &code);
        ASSERT_EQ(code, 0) << refused.toStdString();
    });
    if (!output)
        return;
    EXPECT_TRUE(output->contains(QString::fromUtf8("told: Принтер «Office» не принял задание."))) << output->toStdString();

    // The service's side of it.
    const QString log = QString::fromUtf8(testutil::readFile(server.ErrorLog()));
    EXPECT_TRUE(log.contains("server-error-not-accepting-jobs")) << log.toStdString();
    for (const QString& line : output->split('\n') + log.split('\n'))
        if (line.startsWith("told: ") || line.contains("not-accepting"))
            std::cout << line.toStdString() << std::endl;
}

// In the child: a job printed from the designer's preview on a queue whose printer fails it.
void printOnTheFailingQueue(const QString& folder)
{
    ctl::TScriptedMessageBoxPort boxes;
    ASSERT_TRUE(printOnQueue(folder, "Aborting", ctl::TLanguage::English));
    ASSERT_EQ(PrintJobsFollowed(), 1);
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_TRUE(testutil::PumpUntil([] { return PrintJobsFollowed() == 0; }, 120000));
    // Told from the event loop, after the end reached the main thread.
    ASSERT_TRUE(testutil::PumpUntil([&] { return boxes.Count() > 0; }, 10000));
    ASSERT_EQ(boxes.Count(), 1);
    const auto told = boxes.AskedSoFar()[0];
    std::cout << "told: " << QString(told.text).replace(QLatin1Char('\n'), QLatin1String(" / ")).toStdString() << std::endl;
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("The report \"Journal\" was not printed on the printer \"Aborting\".\n"
                                                    "The job was aborted.\n\nThe print service said: ") +
                                     testutil::PrintServer::kFailure))
        << told.text.toStdString();
    EXPECT_EQ(told.caption, "Error");
    EXPECT_EQ(told.language, ctl::TLanguage::English);
    const QString log = QString::fromUtf8(testutil::readFile(folder + "/velt.log"));
    EXPECT_TRUE(log.contains("on \"Aborting\" not printed: aborted")) << log.toStdString();
}

TEST(CupsQueue, AJobItsPrinterFailsIsToldInTheLanguageOfWhoeverPrintedIt)
{
    if (const QString child = testutil::PrintServer::ChildFolder(); !child.isEmpty())
        return printOnTheFailingQueue(child);

    testutil::PrintServer server;
    const std::optional<QString> output = runInChild(server, [&] {
        const QString added = server.AddQueue("Aborting", "failing:/", {"-o", "printer-error-policy=abort-job"});
        ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    });
    if (output) {
        EXPECT_TRUE(output->contains("told: The report \"Journal\" was not printed")) << output->toStdString();
    }
}

} // namespace

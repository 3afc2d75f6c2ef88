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

#include <iostream>

namespace {

// The print as the program makes it, in the child: the queue is one of the printers, it is chosen, and the
// prepared pages are printed to it.
void printToTheRefusingQueue(const QString& folder)
{
    Dbg().SetBaseName(folder + "/velt");
    TrpPrinter& prn = Prn();
    const int office = int(prn.Printers.indexOf("Office"));
    ASSERT_GE(office, 0) << prn.Printers.join(", ").toStdString();
    prn.SetPrinterIndex(office);

    buildtest::ReportFixture f;
    f.AddRows(3);
    f.Band(btMasterData, 100, 20, "rpQ");
    f.Memo(40, 100, 400, 20, QString::fromUtf8("Запись [N]"));
    f.report->PrintPort = &rpPrintPort(ctl::TLanguage::Russian); // as the journal's report windows print
    ASSERT_TRUE(f.Prepare());
    ctl::TScriptedMessageBoxPort boxes;
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1));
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

TEST(CupsQueue, AJobTheQueueRefusesIsToldWithThePrintersNameAndLogged)
{
    if (const QString child = testutil::PrintServer::ChildFolder(); !child.isEmpty())
        return printToTheRefusingQueue(child);

    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    testutil::TempDir dir;
    const QString added = server.AddQueue("Office", "file:///dev/null");
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    int code = -1;
    const QString refused = server.Run("cupsreject", {"-r", "out of paper", "Office"}, &code);
    ASSERT_EQ(code, 0) << refused.toStdString();

    const QString output = server.RunTest("CupsQueue.AJobTheQueueRefusesIsToldWithThePrintersNameAndLogged", dir.path(), &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromUtf8("told: Принтер «Office» не принял задание."))) << output.toStdString();

    // The service's side of it.
    const QString log = QString::fromUtf8(testutil::readFile(server.ErrorLog()));
    EXPECT_TRUE(log.contains("server-error-not-accepting-jobs")) << log.toStdString();
    for (const QString& line : output.split('\n') + log.split('\n'))
        if (line.startsWith("told: ") || line.contains("not-accepting"))
            std::cout << line.toStdString() << std::endl;
}

// In the child: a job printed from the designer's preview on a queue whose printer fails it.
void printOnTheFailingQueue(const QString& folder)
{
    Dbg().SetBaseName(folder + "/velt");
    TrpPrinter& prn = Prn();
    const int aborting = int(prn.Printers.indexOf("Aborting"));
    ASSERT_GE(aborting, 0) << prn.Printers.join(", ").toStdString();
    prn.SetPrinterIndex(aborting);

    buildtest::ReportFixture f;
    f.AddRows(1);
    f.Band(btMasterData, 100, 20, "rpQ");
    f.Memo(40, 100, 400, 20, QStringLiteral("Row [N]"));
    f.report->Title = QStringLiteral("Journal");
    f.report->PrintPort = &rpPrintPort(ctl::TLanguage::English);
    ASSERT_TRUE(f.Prepare());
    ctl::TScriptedMessageBoxPort boxes;
    ASSERT_TRUE(rpPrintPreparedReport(f.report.get(), "", 1));
    ASSERT_EQ(PrintJobsFollowed(), 1);
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_TRUE(testutil::PumpUntil([] { return PrintJobsFollowed() == 0; }, 120000));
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
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    testutil::TempDir dir;
    const QString added = server.AddQueue("Aborting", "failing:/", {"-o", "printer-error-policy=abort-job"});
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    int code = -1;
    const QString output =
        server.RunTest("CupsQueue.AJobItsPrinterFailsIsToldInTheLanguageOfWhoeverPrintedIt", dir.path(), &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("told: The report \"Journal\" was not printed")) << output.toStdString();
}

} // namespace

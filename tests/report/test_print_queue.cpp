// Printing to a real print service: a scheduler of its own (common/PrintServer.h) with a queue that refuses
// jobs. The job is told to the operator as not taken, with the printer's name and what the service said, and
// logged. The print itself runs in a child process of this
// test, which finds the scheduler through CUPS_SERVER from its start, as the program would.
#include "test_build_support.h"

#include "common/PrintServer.h"
#include "common/testutil.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "report/rpPrepare.h"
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

} // namespace

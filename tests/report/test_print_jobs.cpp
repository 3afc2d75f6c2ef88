// Jobs followed at the print service as the program lives with them: an end that arrives while the main
// thread sits in a wait that promises to re-enter nothing is told only once the wait has returned, from the
// event loop, in words that say what happened to the service; one that arrives as the program closes is
// logged and never told; and letting go of jobs whose requests a silent service holds does not wait for it.
#include "common/SilentService.h"
#include "common/testutil.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/Synchronize.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

using namespace std::chrono_literals;

namespace {

class PrintJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dbg().SetBaseName(dir.file("velt"));
        SetPrintJobLimit(1s);
    }
    void TearDown() override
    {
        LetGoOfPrintJobs();
        SetPrintJobLimit(5min);
        Dbg().SetBaseName(dir.file("after"));
    }
    QString log() const { return QString::fromUtf8(testutil::readFile(dir.file("velt.log"))); }
    // Runs what the event loop has been handed so far, as a return to it would.
    static void returnToTheEventLoop()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    testutil::TempDir dir;
    const testutil::PrintServiceTimeout serviceLimit{300ms};
    ctl::TScriptedMessageBoxPort boxes;
};

TEST_F(PrintJobs, AnEndDuringAWaitIsToldAfterItFromTheEventLoopInWordsOfWhatHappened)
{
    struct Case {
        const char* what;
        bool silent;
        ctl::TLanguage language;
        QString told;
    };
    const Case cases[] = {
        {"not there", false, ctl::TLanguage::Russian,
         QString::fromUtf8("Отчёт «Journal» не напечатан на принтере «Office».\n"
                           "Не удалось связаться с системой печати, и что стало с заданием, неизвестно.")},
        {"silent", true, ctl::TLanguage::English,
         "The report \"Journal\" was not printed on the printer \"Office\".\n"
         "The print service does not answer; what became of the job is not known."},
    };
    for (const Case& c : cases) {
        std::optional<testutil::SilentService> silent;
        if (c.silent)
            silent.emplace();
        boxes.Clear();
        rpPrintPort(c.language).JobTaken({"Office", 7, "Journal"});
        ASSERT_EQ(PrintJobsFollowed(), 1) << c.what;
        // The end reaches the main thread's queue, which this wait runs; the box waits for the wait's end.
        ASSERT_TRUE(ctl::WaitServing([] { return PrintJobsFollowed() == 0; }, 60s)) << c.what;
        EXPECT_EQ(boxes.Count(), 0) << c.what;
        ASSERT_TRUE(testutil::PumpUntil([&] { return boxes.Count() > 0; }, 10000)) << c.what;
        ASSERT_EQ(boxes.Count(), 1) << c.what;
        EXPECT_EQ(boxes.AskedSoFar()[0].text, c.told) << c.what;
        EXPECT_EQ(boxes.AskedSoFar()[0].language, c.language) << c.what;
        EXPECT_FALSE(boxes.AskedSoFar()[0].text.contains("Success")) << c.what;
    }
    EXPECT_TRUE(log().contains("Print: job 7 \"Journal\" on \"Office\" still not answered after 1 s")) << log().toStdString();
}

TEST_F(PrintJobs, AnEndThatArrivesAsTheProgramClosesIsLoggedNotTold)
{
    rpPrintPort(ctl::TLanguage::Russian).JobTaken({"Office", 8, "Journal"});
    // The manager's stop at shut-down is such a wait: the job's end arrives in it.
    ASSERT_TRUE(ctl::WaitServing([] { return PrintJobsFollowed() == 0; }, 60s));
    LetGoOfPrintJobs();
    returnToTheEventLoop();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(log().contains("Print: job 8 \"Journal\" on \"Office\" still not answered; not told, as the program closes"))
        << log().toStdString();
}

// The program closes with jobs followed on a service that holds every request: it lets go of them long
// before the service's own limit, their requests end, and nothing is told after.
TEST_F(PrintJobs, LettingGoOfJobsASilentServiceHoldsDoesNotWaitForIt)
{
    const testutil::PrintServiceTimeout longLimit(120s);
    SetPrintJobLimit(5min);
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    for (int id : {11, 12, 13})
        rpPrintPort(ctl::TLanguage::Russian).JobTaken({"Office", id, "Journal"});
    ASSERT_TRUE(testutil::PumpUntil([&] { return silent.Accepted() >= 3; }, 60000));

    const auto before = std::chrono::steady_clock::now();
    LetGoOfPrintJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(testutil::kPromptMs));
    EXPECT_EQ(PrintJobsFollowed(), 0);
    EXPECT_TRUE(testutil::PumpUntil([&] { return silent.Open() == 0; }, testutil::kPromptMs));
    returnToTheEventLoop();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(log().contains("Print: job 13 \"Journal\" on \"Office\" not asked yet as the program closes")) << log().toStdString();
}

} // namespace

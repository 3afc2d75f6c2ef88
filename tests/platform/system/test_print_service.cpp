// What the print service says of a job it does not know, or says nothing at all; a watch over a service that
// does not answer ends when its time is up with the reason, and one destroyed first hands nothing on.
#include "platform/rtl/ScopeGuard.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "common/PrintServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using sys::TPrintJobStatus;
using sys::TPrintJobWatch;

TEST(PrintJobStatus, AJobTheServiceDoesNotKnowAndAServiceThatDoesNotAnswer)
{
    // The tests' own process names a service that is not there.
    const TPrintJobStatus silent = sys::PrintJobStatus(1);
    EXPECT_EQ(silent.State, TPrintJobStatus::Unanswered);
    EXPECT_FALSE(silent.Gone);
    EXPECT_FALSE(silent.Error.isEmpty());
    EXPECT_EQ(silent.Said(), silent.Error);
    EXPECT_FALSE(TPrintJobWatch::EndOf(silent).has_value());

    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    const QByteArray none = qgetenv("CUPS_SERVER");
    const rtl::TScopeGuard restore([&] { qputenv("CUPS_SERVER", none); });
    qputenv("CUPS_SERVER", QFile::encodeName(server.Socket()));
    const TPrintJobStatus unknown = sys::PrintJobStatus(4711);
    EXPECT_TRUE(unknown.Gone) << unknown.Error.toStdString();
    EXPECT_EQ(TPrintJobWatch::EndOf(unknown), TPrintJobWatch::Gone);
}

TEST(PrintJobWatch, AServiceThatDoesNotAnswerEndsTheWatchWhenItsTimeIsUpAndADestroyedWatchSaysNothing)
{
    std::promise<TPrintJobWatch::TResult> end;
    std::future<TPrintJobWatch::TResult> ended = end.get_future();
    {
        TPrintJobWatch watch(7, std::chrono::seconds(2), [&](const TPrintJobWatch::TResult& r) { end.set_value(r); });
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
    const TPrintJobWatch::TResult result = ended.get();
    EXPECT_EQ(result.End, TPrintJobWatch::TimedOut);
    EXPECT_EQ(result.Status.State, TPrintJobStatus::Unanswered);
    EXPECT_FALSE(result.Status.Error.isEmpty());

    // Destroyed before the end: it stops at once and says nothing.
    std::atomic<int> later{0};
    {
        TPrintJobWatch watch(7, std::chrono::minutes(5), [&](const TPrintJobWatch::TResult&) { ++later; });
    }
    EXPECT_EQ(later.load(), 0);
}

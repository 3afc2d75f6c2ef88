#include "platform/system/TerminationSignals.h"
#include "common/testutil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

void markedHandler(int) {}

} // namespace

// The signal is only noted where it lands; the program hears it from its event loop, once, and the dispositions
// before the object come back after it.
TEST(TerminationSignals, HeardOnTheEventLoopOnceAndGivenBackAfter)
{
    struct sigaction mine {};
    mine.sa_handler = markedHandler;
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &mine, &before), 0);
    {
        std::vector<int> heard;
        sys::TTerminationSignals endings([&](int signal) { heard.push_back(signal); });
        ASSERT_TRUE(endings.Installed());
        ASSERT_EQ(sys::TTerminationSignals::Received(), 0);
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_EQ(sys::TTerminationSignals::Received(), SIGHUP);
        EXPECT_TRUE(heard.empty()) << "called inside the signal handler";
        ASSERT_TRUE(testutil::PumpUntil([&] { return !heard.empty(); }, 10000));
        EXPECT_EQ(heard, std::vector<int>{SIGHUP});
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.size(), 1u);
        EXPECT_EQ(sys::TTerminationSignals::Name(SIGTERM), "SIGTERM");
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, &markedHandler);
    EXPECT_EQ(sys::TTerminationSignals::Received(), 0);
}

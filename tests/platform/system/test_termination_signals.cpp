#include "platform/system/TerminationSignals.h"
#include "common/testutil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

namespace {

void markedHandler(int) {}

} // namespace

// The signal is only noted where it lands; the program hears it from its event loop, once. The dispositions before
// the object come back after it, but for those of a request that came: the rest of it (a logout's other signal) may
// arrive as the process leaves, and must not end it by a signal.
TEST(TerminationSignals, HeardOnTheEventLoopOnceAndGivenBackAfter)
{
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "after a SIGHUP" : "without a signal");
        struct sigaction mine {};
        mine.sa_handler = markedHandler;
        sigemptyset(&mine.sa_mask);
        struct sigaction before[3] {};
        const int kinds[] = {SIGHUP, SIGTERM, SIGINT};
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(sigaction(kinds[i], &mine, &before[i]), 0);
        {
            std::vector<int> heard;
            sys::TTerminationSignals endings([&](int signal) { heard.push_back(signal); });
            ASSERT_TRUE(endings.Installed());
            ASSERT_EQ(sys::TTerminationSignals::Received(), 0);
            if (request) {
                ASSERT_EQ(raise(SIGHUP), 0);
                EXPECT_EQ(sys::TTerminationSignals::Received(), SIGHUP);
                EXPECT_TRUE(heard.empty()) << "called inside the signal handler";
                ASSERT_TRUE(testutil::PumpUntil([&] { return !heard.empty(); }, 10000));
                EXPECT_EQ(heard, std::vector<int>{SIGHUP});
                QCoreApplication::processEvents();
                EXPECT_EQ(heard.size(), 1u);
            }
            EXPECT_EQ(sys::TTerminationSignals::Name(SIGTERM), "SIGTERM");
        }
        for (int i = 0; i < 3; ++i) {
            struct sigaction after {};
            ASSERT_EQ(sigaction(kinds[i], &before[i], &after), 0);
            const bool held = request && kinds[i] != SIGINT;
            EXPECT_EQ(after.sa_handler, held ? SIG_IGN : &markedHandler) << sys::TTerminationSignals::Name(kinds[i]).toStdString();
        }
        EXPECT_EQ(sys::TTerminationSignals::Received(), 0);
    }
}

// A logout's SIGTERM and SIGHUP, in either order, a shutdown's SIGTERM again, or any signal after a Ctrl+C, are one
// request: the program hears the first, once, and the process lives on to its close. The second lands on another
// thread, as a signal to the process may; each object, made after an earlier one went, hears its own signals only.
TEST(TerminationSignals, RepeatsAreOneRequestOnWhicheverThreadTheyLand)
{
    const struct {
        int first, second;
    } pairs[] = {{SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}, {SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGINT, SIGHUP}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(sys::TTerminationSignals::Name(p.first).toStdString() + " then " +
                     sys::TTerminationSignals::Name(p.second).toStdString());
        std::vector<int> heard;
        sys::TTerminationSignals endings([&](int signal) { heard.push_back(signal); });
        ASSERT_TRUE(endings.Installed());
        ASSERT_EQ(raise(p.first), 0);
        std::thread other([&] { raise(p.second); });
        other.join();
        EXPECT_EQ(sys::TTerminationSignals::Received(), p.first);
        ASSERT_TRUE(testutil::PumpUntil([&] { return !heard.empty(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, std::vector<int>{p.first});
    }
}

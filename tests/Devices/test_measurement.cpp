/*
 * Exercises the measurement stack through the hook set returned by Hooks(), using free functions
 * that push, pop, count and wait on it. The stack is last in, first out and holds 5460 records. A
 * refused push goes to a handler set with OnRefused, or to the log when there is none, and is
 * counted in Tally(). Each record carries a check value derived from its serial, so a pop that
 * mixes two pushes shows up when many threads push while one pops. The wait for an empty stack
 * takes a stop predicate and a sleep function, so no real time is needed.
 */
#include "Devices/MeasurementStack.h"
#include "DevicesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The record's nMeasure is seven times its serial; serial 3, for example, gives 21. A popped
// record that breaks this rule was assembled from more than one push.
TVELTMeasurement Tagged(uint16_t serial, uint32_t type = 1)
{
    TVELTMeasurement m = ZeroMeasurement();
    m.SerialNumber = serial;
    m.DeviceType = type;
    m.Probe.nMeasure = serial * 7u;
    return m;
}

} // namespace

TEST(MeasurementStack, LastInFirstOutFullDropsEmptyLeavesDestination)
{
    TMeasurementStack stack;
    TStackHooks h = stack.Hooks();
    EXPECT_EQ(h.Capacity, 5460);
    EXPECT_FALSE(PushMeasurement(h, nullptr));

    TVELTMeasurement a = Tagged(1), b = Tagged(2), c = Tagged(3);
    ASSERT_TRUE(PushMeasurement(h, &a));
    ASSERT_TRUE(PushMeasurement(h, &b));
    ASSERT_TRUE(PushMeasurement(h, &c));
    TVELTMeasurement out;
    for (uint16_t expected : {3, 2, 1}) {
        ASSERT_TRUE(PopMeasurement(h, &out));
        EXPECT_EQ(out.SerialNumber, expected);
    }
    // The destination is filled with a known pattern, so the byte check below proves that a failed
    // pop writes nothing into it.
    std::memset(&out, 0xAA, sizeof out);
    EXPECT_FALSE(PopMeasurement(h, &out));
    for (size_t i = 0; i < sizeof out; ++i)
        ASSERT_EQ(reinterpret_cast<unsigned char*>(&out)[i], 0xAA) << "destination touched at byte " << i;
    EXPECT_FALSE(PopMeasurement(h, nullptr));

    // This fills the stack exactly to capacity. Serials 0 to 5459 make the top record recognisable
    // after the refused push.
    for (int i = 0; i < 5460; ++i) {
        TVELTMeasurement m = Tagged(uint16_t(i));
        ASSERT_TRUE(PushMeasurement(h, &m));
    }
    TVELTMeasurement extra = Tagged(60000);
    EXPECT_FALSE(PushMeasurement(h, &extra));
    EXPECT_EQ(StackCount(h), 5460);
    ASSERT_TRUE(PopMeasurement(h, &out));
    EXPECT_EQ(out.SerialNumber, 5459) << "the dropped record never entered the stack";
}

// A record that does not fit is never dropped without a word: the stack's handler gets it whole on the thread
// that pushed it, with the stack's lock free, or, with no handler, the log has it whole.
TEST(MeasurementStack, ARecordAFullStackRefusesGoesToItsHandlerOrToTheLogWhole)
{
    for (const bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler ? "handler" : "log");
        devtest::LogCapture log;
        TMeasurementStack stack;
        std::vector<TVELTMeasurement> told;
        std::thread::id toldOn;
        int countSeen = -1;
        if (withHandler)
            stack.OnRefused([&](const TVELTMeasurement& m) {
                told.push_back(m);
                toldOn = std::this_thread::get_id();
                // Another thread can take the lock now: a handler that waits for the main thread keeps no one out.
                std::thread([&] { countSeen = StackCount(stack.Hooks()); }).join();
            });
        const TStackHooks h = stack.Hooks();
        for (int i = 0; i < 5460; ++i) {
            TVELTMeasurement m = Tagged(uint16_t(i));
            ASSERT_TRUE(PushMeasurement(h, &m));
        }
        TVELTMeasurement extra = Tagged(60000);
        std::strcpy(extra.Probe.SurvLastName, "PETROV");
        std::thread::id pusher;
        bool pushed = true;
        // The push runs on its own thread so that the handler's thread id can be compared with the
        // pusher's.
        std::thread([&] {
            pusher = std::this_thread::get_id();
            pushed = PushMeasurement(h, &extra, true);
        }).join();
        EXPECT_FALSE(pushed);
        EXPECT_EQ(StackCount(h), 5460);
        EXPECT_EQ(stack.Tally().Refused.load(), 1u);
        // The record's bytes as hex: the log must carry them whole when there is no handler, and
        // must not have them when there is one.
        const QByteArray hex = QByteArray(reinterpret_cast<const char*>(&extra), sizeof extra).toHex();
        if (withHandler) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(std::memcmp(&told[0], &extra, sizeof extra), 0);
            EXPECT_EQ(toldOn, pusher);
            EXPECT_EQ(countSeen, 5460);
            EXPECT_FALSE(log.Text().contains(QString::fromLatin1(hex)));
        } else {
            EXPECT_TRUE(log.Text().contains(QStringLiteral("NewMeasure - error: измерение не записано в журнал "
                                                           "(measurement stack full): record=") +
                                            QString::fromLatin1(hex)))
                << log.Text().right(2000).toStdString();
        }
        // Only the 5460 accepted pushes were made here, so no log message names a count of 5460.
        EXPECT_FALSE(log.Contains("PushMeasurement 5460"));
    }
}

TEST(MeasurementStack, ManyPushersOnePopperLoseNothingAndTearNothing)
{
    TMeasurementStack stack;
    TStackHooks h = stack.Hooks();
    // 16000 pushes compete for 5460 places, so pushes may be refused while the popper lags. For
    // that reason, stored counts only the accepted ones.
    constexpr int kThreads = 8, kEach = 2000;
    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                TVELTMeasurement m = Tagged(uint16_t(i), uint32_t(t));
                stored += PushMeasurement(h, &m) ? 1 : 0;
            }
        });
    int popped = 0;
    bool torn = false;
    std::thread popper([&] {
        TVELTMeasurement m;
        for (;;) {
            if (PopMeasurement(h, &m)) {
                ++popped;
                torn |= m.Probe.nMeasure != m.SerialNumber * 7u;
            } else if (done) {
                if (!PopMeasurement(h, &m))
                    break;
                ++popped;
            }
        }
    });
    for (auto& p : pushers)
        p.join();
    done = true;
    popper.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(popped, stored.load());
    EXPECT_EQ(StackCount(h), 0);
}

TEST(MeasurementStack, WaitForAnEmptyStackGivesUpWhenStopped)
{
    TMeasurementStack stack;
    TStackHooks h = stack.Hooks();
    TVELTMeasurement m = Tagged(1);
    PushMeasurement(h, &m);
    int sleeps = 0;
    bool stop = false;
    // Nobody pops any more (the manager has ended): the wait must end when its thread is told to.
    EXPECT_FALSE(WaitStackEmpty(h, [&] { return stop; }, [&](int ms) { EXPECT_EQ(ms, 10); if (++sleeps == 3) stop = true; }));
    EXPECT_EQ(sleeps, 3);
    PopMeasurement(h, &m);
    EXPECT_TRUE(WaitStackEmpty(h, [] { return false; }, [](int) {}));
}

/*
 * Checks date-time routines that store a moment as a double, with whole days counted from
 * 1899-12-30 as day 0 and the fraction as the part of the day elapsed. Encoding and decoding are
 * tested as round trips over table cases. Invalid fields make the Try forms return false and the
 * plain forms throw EConvertError. Decoding rounds to the nearest millisecond, and negative values
 * keep the day in the integral part with the time as a positive fraction. The wall-clock readers
 * are checked only for the ranges they must fall in.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace rtl;

TEST(DateTime, EncodesDaysFromTheEpochDay)
{
    // Each case pairs a date with its day number. 1900-03-01 is 61 because 1900 has no Feb 29: Jan
    // 1 is day 2, plus 31 for January and 28 for February. The last two cases are the ends of the
    // year range 1..9999.
    struct Case { int y, m, d; double days; };
    const Case cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},   {1900, 1, 1, 2},       {1900, 3, 1, 61},
        {1971, 6, 16, 26100},  {2000, 2, 29, 36585}, {2000, 3, 1, 36586},  {2010, 8, 5, 40395},
        {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.days, y, m, d);
        // Folding the three fields into one number checks them all in one assertion and prints a
        // readable date on failure.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
    }
    // Half a day is 0.5, so noon on day 40395 is 40395.5, and six hours are a quarter day, 0.25.
    EXPECT_EQ(EncodeDateTime(2010, 8, 5, 12, 0, 0, 0), 40395.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateTime, RejectsInvalidFields)
{
    TDateTime out = 123;
    struct DateCase { int y, m, d; bool ok; };
    // Feb 29 is accepted in 2000 and 2004 but refused in 1900 and 2010, so a century year is leap
    // only when divisible by 400. Years 0 and 10000 fall outside 1..9999.
    const DateCase dates[] = {
        {2000, 2, 29, true}, {2010, 2, 29, false}, {1900, 2, 29, false}, {2004, 2, 29, true},
        {0, 1, 1, false},    {10000, 1, 1, false}, {2010, 0, 1, false},  {2010, 13, 1, false},
        {2010, 4, 31, false}, {2010, 1, 0, false},
    };
    for (const DateCase& c : dates) {
        EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d, out), c.ok) << c.y << "-" << c.m << "-" << c.d;
        if (!c.ok) {
            EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
        }
    }
    EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, out));
    struct TimeCase { int h, n, s, ms; };
    // Each time field is tried one past its top, and the hour also below zero; 23:59:59.999 above
    // is the largest accepted.
    for (const TimeCase& t : {TimeCase{24, 0, 0, 0}, TimeCase{0, 60, 0, 0}, TimeCase{0, 0, 60, 0},
                              TimeCase{0, 0, 0, 1000}, TimeCase{-1, 0, 0, 0}}) {
        EXPECT_FALSE(TryEncodeTime(t.h, t.n, t.s, t.ms, out));
        EXPECT_THROW(EncodeTime(t.h, t.n, t.s, t.ms), EConvertError);
    }
    EXPECT_THROW(EncodeDateTime(2010, 2, 30, 0, 0, 0, 0), EConvertError);
    // SystemTime fields go year, month, day of week, day, hour, minute, second, millisecond, so
    // the 24 here is the hour.
    EXPECT_THROW(SystemTimeToDateTime(SystemTime{2010, 8, 0, 5, 24, 0, 0, 0}), EConvertError);
    // EConvertError is a standard exception for callers that catch those.
    EXPECT_THROW(EncodeDate(2010, 2, 30), std::runtime_error);

    struct LeapCase { int y; bool leap; int feb; };
    for (const LeapCase& c : {LeapCase{1900, false, 28}, LeapCase{2000, true, 29}, LeapCase{2010, false, 28},
                              LeapCase{2012, true, 29}, LeapCase{2100, false, 28}}) {
        EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;
        EXPECT_EQ(DaysInMonth(c.y, 2), c.feb) << c.y;
    }
    EXPECT_EQ(DaysInMonth(2010, 4), 30);
    EXPECT_EQ(DaysInMonth(2010, 12), 31);
    // A month out of range gives 0 here rather than throwing.
    EXPECT_EQ(DaysInMonth(2010, 13), 0);
}

TEST(DateTime, DecodingRoundsToTheMillisecond)
{
    // Every second of a day, and every millisecond of one second, decodes to what was encoded:
    // truncating the fraction instead gives 11:59:59.999 for a stored 12:00:00 and a wrong second for half
    // the seconds of a day.
    const TDateTime day = EncodeDate(2010, 8, 5);
    // ASSERT stops at the first wrong second, so one fault does not print 86400 failures.
    for (int s = 0; s < 86400; ++s) {
        const TDateTime v = EncodeDateTime(2010, 8, 5, s / 3600, s / 60 % 60, s % 60, 0);
        int y, m, d, h, n, sec, ms;
        DecodeDateTime(v, y, m, d, h, n, sec, ms);
        ASSERT_EQ((h * 60 + n) * 60 + sec, s);
        ASSERT_EQ(ms, 0);
        ASSERT_EQ(d, 5);
    }
    // Noon's 0.5 is exact, so only the millisecond fraction is at stake in each round trip.
    for (int ms = 0; ms < 1000; ++ms) {
        int h, n, s, got;
        DecodeTime(day + EncodeTime(12, 0, 0, ms), h, n, s, got);
        ASSERT_EQ(got, ms);
        ASSERT_EQ(h, 12);
    }
    // A value a hair below midnight is the next day at 00:00:00.000.
    int y, m, d, h, n, s, ms;
    // The largest double below the next day rounds up to a whole millisecond, which carries into
    // day 6.
    DecodeDateTime(std::nextafter(day + 1, 0.0), y, m, d, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({2010, 8, 6, 0, 0, 0, 0}));
    // 0.4999999999 is 1e-10 days, about 8.64 microseconds, short of noon, and it rounds to
    // 12:00:00.000.
    DecodeDateTime(day + 0.4999999999, y, m, d, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({d, h, n, s, ms}), std::vector<int>({5, 12, 0, 0, 0}));
    // Exact halves of a millisecond go to the even one, on both sides of day 0.
    for (int k = 0; k < 10; ++k) {
        // Half to even: k=1 gives 1.5 ms and expects 2, while k=2 gives 2.5 ms and also expects 2.
        // The negative value must give the same millisecond.
        const int even = k % 2 == 0 ? k : k + 1;
        DecodeTime((k + 0.5) / 86400000.0, h, n, s, ms);
        EXPECT_EQ(ms, even) << k;
        DecodeTime(-(k + 0.5) / 86400000.0, h, n, s, ms);
        EXPECT_EQ(ms, even) << -k;
    }
    // Far days have more milliseconds than a double holds fractions for: they stay as they are.
    DecodeTime(9.9e7 + 0.5, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({h, n, s, ms}), std::vector<int>({12, 0, 0, 0}));
}

TEST(DateTime, NegativeValuesKeepTheDayInTheIntegralPart)
{
    // Day -1 is 1899-12-29, and the 0.25 after it is read as 06:00, not as 1 minus the fraction.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    struct Case { double v; int y, m, d, h; };
    for (const Case& c : {Case{-1.25, 1899, 12, 29, 6}, Case{-0.5, 1899, 12, 30, 12}, Case{-1.0, 1899, 12, 29, 0},
                          Case{-2.75, 1899, 12, 28, 18}}) {
        int y, m, d, h, n, s, ms;
        DecodeDateTime(c.v, y, m, d, h, n, s, ms);
        EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({c.y, c.m, c.d, c.h, 0, 0, 0})) << c.v;
    }
    // Converting to SystemTime and back must return the same negative value.
    SystemTime st{};
    DateTimeToSystemTime(-1.25, st);
    EXPECT_EQ(SystemTimeToDateTime(st), -1.25);
}

TEST(DateTime, DayOfWeekAndSystemTime)
{
    struct Case { int y, m, d, dow; };
    // DayOfWeek counts Sunday as 1, so day 0 is 7. A time just before midnight checks that the day
    // comes from the integral part, also before day 0.
    for (const Case& c : {Case{1899, 12, 30, 7}, Case{1899, 12, 31, 1}, Case{2010, 8, 5, 5}, Case{2000, 2, 29, 3},
                          Case{1899, 12, 24, 1}, Case{1, 1, 1, 2}}) {
        EXPECT_EQ(DayOfWeek(EncodeDateTime(c.y, c.m, c.d, 23, 59, 59, 999)), c.dow) << c.y << "-" << c.m << "-" << c.d;
    }
    SystemTime st{};
    DateTimeToSystemTime(EncodeDateTime(2010, 8, 5, 9, 5, 7, 123), st);
    // The SystemTime day of week counts Sunday as 0, one less than DayOfWeek.
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                st.wMilliseconds}),
              std::vector<int>({2010, 8, 4, 5, 9, 5, 7, 123})); // 4 = Thursday, counted from Sunday = 0
    EXPECT_EQ(SystemTimeToDateTime(st), EncodeDateTime(2010, 8, 5, 9, 5, 7, 123));
}

TEST(DateTime, WallClockAgreesWithItself)
{
    const SystemTime st = LocalSystemTime();
    EXPECT_GE(st.wYear, 2020);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wMilliseconds, 999);
    // Date must carry no fraction and Time no whole days.
    const TDateTime date = Date(), time = Time(), now = Now();
    EXPECT_EQ(date, std::floor(date));
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    // Read a moment apart, around midnight the date may move on by one.
    EXPECT_GE(now, date);
    EXPECT_LT(now, date + 2);
}

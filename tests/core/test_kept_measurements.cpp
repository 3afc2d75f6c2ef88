#include "core/KeptMeasurements.h"

#include "core/Debug.h"
#include "common/FullDisk.h"
#include "common/testutil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

TVELTMeasurement Numbered(uint32_t n)
{
    TVELTMeasurement m = ZeroMeasurement();
    m.Probe.nMeasure = n;
    return m;
}

std::string LineOf(uint32_t n)
{
    return "not filed: measurement " + std::to_string(n);
}

} // namespace

// What the log refuses is kept in the order it came and placed, oldest first, by the owner's filing where it has
// one (its failure logged with the line and the reason), else by the log; the first that neither takes stays with
// those after it. Every live store writes out its rest whole from another thread (a cut-off close), each once; a
// store that goes writes out its own.
TEST(KeptMeasurements, WhatTheLogRefusesIsKeptInOrderPlacedWhenItCanBeOrWrittenToStandardError)
{
    testutil::FullDisk disk(256, testutil::FullDisk::FileSizeLimit);
    Dbg().SetBaseName(disk.file("velt"));
    ASSERT_TRUE(Dbg().Print("before the disk is full"));
    const auto log = [&] { return QString::fromUtf8(testutil::readFile(disk.file("velt.log"))); };
    const QString prefix = QString::fromUtf8(TKeptMeasurements::StandardErrorPrefix());
    testutil::PipedStandardError errors;

    TKeptMeasurements journalled(std::chrono::hours(1));
    auto plain = std::make_unique<TKeptMeasurements>(std::chrono::hours(1));
    std::vector<uint32_t> filed;
    journalled.SetFiler([&](const TVELTMeasurement& m) {
        if (m.Probe.nMeasure == 2)
            throw std::runtime_error("journal refuses 2");
        filed.push_back(m.Probe.nMeasure);
    });
    EXPECT_TRUE(journalled.Take(Numbered(0), LineOf(0))) << "the log takes it while there is room";
    disk.Fill();
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_FALSE(journalled.Take(Numbered(n), LineOf(n)));
    EXPECT_FALSE(plain->Take(Numbered(4), LineOf(4)));
    EXPECT_EQ(journalled.Count(), 3);

    // 1 is filed; 2 the journal refuses and the log cannot take either: it stays, and 3 with it.
    EXPECT_EQ(journalled.Retry(), 1);
    EXPECT_EQ(filed, std::vector<uint32_t>{1});
    EXPECT_EQ(journalled.Count(), 2);
    disk.Free();
    EXPECT_EQ(journalled.Retry(), 2);
    EXPECT_EQ(filed, (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(log().contains(QString::fromStdString(LineOf(2) + "; journal refuses 2"))) << log().toStdString();

    disk.Fill();
    EXPECT_FALSE(journalled.Take(Numbered(5), LineOf(5)));
    int written = -1;
    std::thread([&] { written = TKeptMeasurements::WriteOutAll(); }).join();
    EXPECT_EQ(written, 2);
    EXPECT_TRUE(journalled.Empty() && plain->Empty());
    EXPECT_FALSE(plain->Take(Numbered(6), LineOf(6)));
    plain.reset();
    errors.End();
    disk.Free();

    QStringList onStandardError = errors.Lines(prefix);
    onStandardError.sort();
    QStringList expected;
    for (uint32_t n : {4, 5, 6})
        expected << prefix + QString::fromStdString(LineOf(n));
    EXPECT_EQ(onStandardError, expected);
    Dbg().SetBaseName(disk.file("after"));
}

// The retries run by themselves from the event loop, and only while something is kept; Take from another thread
// starts them on the store's own.
TEST(KeptMeasurements, KeptOnesAreTriedAgainByThemselvesAlsoWhenAnotherThreadKeptThem)
{
    testutil::FullDisk disk(256, testutil::FullDisk::FileSizeLimit);
    Dbg().SetBaseName(disk.file("velt"));
    ASSERT_TRUE(Dbg().Print("before the disk is full"));
    TKeptMeasurements store(std::chrono::milliseconds(50));
    disk.Fill();
    std::thread([&] { EXPECT_FALSE(store.Take(Numbered(1), LineOf(1))); }).join();
    disk.Free();
    EXPECT_TRUE(testutil::PumpUntil([&] { return store.Empty(); }, 30000));
    EXPECT_EQ(QString::fromUtf8(testutil::readFile(disk.file("velt.log"))).count(QString::fromStdString(LineOf(1))), 1);
    Dbg().SetBaseName(disk.file("after"));
}

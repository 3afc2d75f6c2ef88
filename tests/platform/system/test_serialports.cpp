/*
 * Maps COM numbers to serial device paths and checks the rules behind them: how a port number is
 * read from its text, how overrides set in the process, in an environment variable and in a map
 * file are looked up, which fixed numbers system devices keep, and how every other device and each
 * configured entry gets a number of its own within COM1..COM255. Pseudo-terminals give real device
 * paths to point overrides at. An Overrides guard clears the process's overrides and both
 * environment variables at the end of a test, so later tests start with none.
 */
#include "platform/system/SerialPorts.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <pty.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair; the slave's path stands in for a serial device.
struct Pty {
    // Both descriptors stay -1 unless openpty succeeds, so the destructor closes only what was
    // opened.
    int master = -1, slave = -1;
    QString path;
    Pty()
    {
        // openpty writes the slave's path into name; if it fails, path stays empty, which the
        // tests check before using it.
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

// Cleans up in its destructor, so the overrides are undone even when an ASSERT ends the test
// early.
struct Overrides {
    ~Overrides()
    {
        sys::ClearSerialPortOverrides();
        unsetenv("VELT_SERIAL_PORTS");
        unsetenv("VELT_SERIAL_PORTS_FILE");
    }
};

} // namespace

TEST(SerialPorts, PortNumberIsMadeOfAllDigitsOfTheText)
{
    // All digits are joined in order wherever they stand, so "C1O2M3" gives 123; text with no
    // digit gives 0, and a number too large for an int is expected to stop at INT_MAX.
    const std::pair<const char*, int> cases[] = {
        {"COM12", 12}, {"COM1", 1}, {"---", 0}, {"", 0}, {"C1O2M3", 123}, {"COM99999999999", INT_MAX},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(sys::PortNumberOfText(QString::fromLatin1(text)), n) << text;
}

TEST(SerialPorts, OverridesFromTheProcessTheEnvironmentAndAMapFile)
{
    Overrides cleanup;
    Pty a, b, c;
    ASSERT_FALSE(a.path.isEmpty());
    testutil::TempDir dir;
    const QString map = dir.file("ports.map");
    // The map file holds a comment line, an entry followed by spaces and a "; the third" remark,
    // and a line with no "=", which must not stop COM201 from being read.
    testutil::writeFile(map, ("# test ports\nCOM201=" + c.path + "  ; the third\nbad line\n").toUtf8());
    // Entries in the variable are separated by ";"; COM202 points at a path that does not exist.
    setenv("VELT_SERIAL_PORTS", ("COM200=" + b.path + ";COM202=/no/such/device").toUtf8().constData(), 1);
    setenv("VELT_SERIAL_PORTS_FILE", map.toUtf8().constData(), 1);
    sys::SetSerialPortOverride(205, a.path);

    EXPECT_EQ(sys::SerialPortDevice(205), a.path);
    EXPECT_EQ(sys::SerialPortDevice(200), b.path);
    EXPECT_EQ(sys::SerialPortDevice(201), c.path);
    EXPECT_TRUE(sys::SerialPortDevice(202).isEmpty()) << "a missing device is no port present";
    const QStringList names = sys::SerialPortNames();
    const int i200 = int(names.indexOf("COM200")), i201 = int(names.indexOf("COM201")), i205 = int(names.indexOf("COM205"));
    ASSERT_GE(i200, 0);
    EXPECT_LT(i200, i201);
    EXPECT_LT(i201, i205) << "listed in the order of the numbers";
    EXPECT_FALSE(names.contains("COM202"));

    // The process's own entry wins over the environment's, and removing it removes the port.
    sys::SetSerialPortOverride(200, c.path);
    EXPECT_EQ(sys::SerialPortDevice(200), c.path);
    // The variable is removed first: otherwise clearing the process's entry would fall back to the
    // environment's COM200 and give b's path.
    unsetenv("VELT_SERIAL_PORTS");
    sys::SetSerialPortOverride(200, QString());
    EXPECT_TRUE(sys::SerialPortDevice(200).isEmpty());
}

namespace {

// Both ends are included: ("ttyUSB", 0, 63) gives 64 paths, /dev/ttyUSB0 to /dev/ttyUSB63.
QStringList devicePaths(const char* prefix, int first, int last)
{
    QStringList paths;
    for (int k = first; k <= last; ++k)
        paths << QStringLiteral("/dev/%1%2").arg(QLatin1String(prefix)).arg(k);
    return paths;
}

// Returns 0 for a device not listed, a number no entry can have, since entries run from 1.
int numberOf(const std::vector<sys::SerialPortEntry>& entries, const QString& device)
{
    for (const sys::SerialPortEntry& e : entries) {
        if (e.device == device)
            return e.number;
    }
    return 0;
}

// Every device listed once, under a number of its own within COM1..COM255, named after it.
void expectEachOnceUnderItsOwnNumber(const std::vector<sys::SerialPortEntry>& entries, const QStringList& devices)
{
    std::set<int> numbers;
    std::set<QString> listed;
    for (const sys::SerialPortEntry& e : entries) {
        // insert reports false for a value already in the set, which is how a duplicate is caught.
        EXPECT_TRUE(numbers.insert(e.number).second) << "COM" << e.number << " twice";
        EXPECT_TRUE(listed.insert(e.device).second) << e.device.toStdString() << " twice";
        EXPECT_GE(e.number, 1);
        EXPECT_LE(e.number, 255);
        EXPECT_EQ(e.name, QStringLiteral("COM%1").arg(e.number));
    }
    for (const QString& d : devices)
        EXPECT_TRUE(listed.count(d)) << d.toStdString() << " left out";
}

} // namespace

TEST(SerialPorts, SystemDevicesKeepFixedNumbersWhateverElseIsPresent)
{
    // The fixed blocks: ttyS0..31 take 1..32, ttyUSB0..15 take 33..48, ttyACM0..15 take 49..64,
    // ttyUSB16..63 take 65..112, ttyACM16..63 take 113..160; ttyUSB16, for instance, is 64 + 1 =
    // 65.
    const std::pair<const char*, int> cases[] = {
        {"/dev/ttyS0", 1},       {"/dev/ttyS31", 32},     {"/dev/ttyUSB0", 33},    {"/dev/ttyUSB15", 48},
        {"/dev/ttyACM0", 49},    {"/dev/ttyACM15", 64},   {"/dev/ttyUSB16", 65},   {"/dev/ttyUSB63", 112},
        {"/dev/ttyACM16", 113},  {"/dev/ttyACM63", 160},
    };
    // 32 + 64 + 64 = 160 devices, exactly the fixed blocks.
    const QStringList everything = devicePaths("ttyS", 0, 31) + devicePaths("ttyUSB", 0, 63) + devicePaths("ttyACM", 0, 63);
    const std::vector<sys::SerialPortEntry> all = sys::NumberSerialPorts(everything, {});
    expectEachOnceUnderItsOwnNumber(all, everything);
    for (const auto& [device, n] : cases) {
        // Checked alone and among all 160, so a device's number must not depend on what else is
        // present.
        EXPECT_EQ(numberOf(sys::NumberSerialPorts({QString::fromLatin1(device)}, {}), QString::fromLatin1(device)), n) << device;
        EXPECT_EQ(numberOf(all, QString::fromLatin1(device)), n) << device << " among all the others";
    }
}

TEST(SerialPorts, EveryOtherDeviceIsOfferedUnderAFreeNumber)
{
    // Beyond the fixed blocks, other kinds, names without a number or with a number no device has.
    const QStringList others = {"/dev/ttyS32",     "/dev/ttyUSB64",  "/dev/ttyUSB511", "/dev/ttyACM64",
                                "/dev/ttyACM255",  "/dev/ttyAMA0",   "/dev/ttyAMA1",   "/dev/rfcomm10",
                                "/dev/rfcomm2",    "/dev/ttyGS0",    "/dev/ttyXR",     "/dev/ttyUSB01",
                                "/dev/ttyUSB99999999999"};
    // The fixed blocks are all taken here, so each of the others must land from 161 upward;
    // ttyUSB01 and ttyUSB99999999999 count as others, not as ttyUSB1 or a clamped number.
    const QStringList fixed = devicePaths("ttyS", 0, 31) + devicePaths("ttyUSB", 0, 63) + devicePaths("ttyACM", 0, 63);
    const std::vector<sys::SerialPortEntry> entries = sys::NumberSerialPorts(others + fixed, {});
    expectEachOnceUnderItsOwnNumber(entries, others + fixed);
    for (const QString& d : others)
        EXPECT_GE(numberOf(entries, d), 161) << d.toStdString() << " in place of a fixed device";
    // rfcomm10 sorts before rfcomm2 as plain text, so this expects names to be compared by their
    // numbers.
    EXPECT_LT(numberOf(entries, "/dev/rfcomm2"), numberOf(entries, "/dev/rfcomm10")) << "in the order of the names";

    // More devices than numbers: each number once, none past COM255.
    const QStringList many = devicePaths("ttyUSB", 0, 259);
    const std::vector<sys::SerialPortEntry> full = sys::NumberSerialPorts(many, {});
    std::set<int> numbers;
    for (const sys::SerialPortEntry& e : full)
        numbers.insert(e.number);
    EXPECT_EQ(full.size(), 255u);
    EXPECT_EQ(numbers.size(), 255u);
    EXPECT_EQ(*numbers.rbegin(), 255);
}

TEST(SerialPorts, AConfiguredEntryTakesItsNumberAndTheDeviceThatHadItMoves)
{
    // pts/7 takes 33, ttyUSB0's fixed number; ttyUSB1 is configured under 5 rather than its fixed
    // 34; pts/8 takes 161, the first number past the blocks.
    const std::map<int, QString> configured = {{33, "/dev/pts/7"}, {5, "/dev/ttyUSB1"}, {161, "/dev/pts/8"}};
    const QStringList system = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    const std::vector<sys::SerialPortEntry> entries = sys::NumberSerialPorts(system, configured);
    expectEachOnceUnderItsOwnNumber(entries, system + QStringList{"/dev/pts/7", "/dev/pts/8"});
    EXPECT_EQ(numberOf(entries, "/dev/pts/7"), 33);
    EXPECT_EQ(numberOf(entries, "/dev/ttyUSB1"), 5) << "listed once, under its configured number";
    // ttyUSB2 keeps its fixed 35, as nothing claims it.
    EXPECT_EQ(numberOf(entries, "/dev/ttyUSB2"), 35);
    // 33 and 161 are taken, so ttyUSB0 moves to 162.
    EXPECT_EQ(numberOf(entries, "/dev/ttyUSB0"), 162) << "still offered, under the first free number";
}

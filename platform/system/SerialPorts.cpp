#include "platform/system/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>

namespace sys {

namespace {

std::mutex g_lock;
std::map<int, QString> g_overrides;

// "COMn=/path" entries of one text; other pieces are skipped.
void parseEntries(const QString& text, std::map<int, QString>& into)
{
    static const QRegularExpression entry(QStringLiteral("^\\s*COM(\\d+)\\s*=\\s*(\\S.*?)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[;,\\n\\r]")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        if (ok && n > 0)
            into[n] = m.captured(2);
    }
}

std::map<int, QString> configuredPorts()
{
    std::map<int, QString> ports;
    const QString fileName = qEnvironmentVariable("VELT_SERIAL_PORTS_FILE");
    if (!fileName.isEmpty()) {
        QFile f(fileName);
        if (f.open(QIODevice::ReadOnly)) {
            QString text;
            for (const QByteArray& raw : f.readAll().split('\n')) {
                QString line = QString::fromUtf8(raw);
                const qsizetype comment = line.indexOf(QRegularExpression(QStringLiteral("[#;]")));
                if (comment >= 0)
                    line.truncate(comment);
                text += line + QLatin1Char('\n');
            }
            parseEntries(text, ports);
        }
    }
    // Blanks separate entries in the variable; a device path with a blank belongs in the map file.
    QString env = qEnvironmentVariable("VELT_SERIAL_PORTS");
    env.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(";"));
    parseEntries(env, ports);
    std::lock_guard<std::mutex> g(g_lock);
    for (const auto& [n, device] : g_overrides)
        ports[n] = device;
    return ports;
}

// Fixed numbers: a device keeps its COM number whatever else is plugged in, so a source's saved port stays
// its instrument's. The first three blocks are the long-standing ones; the adapters beyond them have blocks
// of their own after them. Everything stays within the numbers every driver can store.
struct Block {
    const char* prefix;
    int first, last; // device numbers k
    int com;         // the COM number of k = first
};
constexpr Block kBlocks[] = {
    {"ttyS", 0, 31, 1},      {"ttyUSB", 0, 15, 33},   {"ttyACM", 0, 15, 49},
    {"ttyUSB", 16, 63, 65},  {"ttyACM", 16, 63, 113},
};
constexpr int kFirstFree = 161;
constexpr int kLastNumber = 255;

// The fixed number of a device name, or 0 for a name outside the blocks.
int numberOfSystemPort(const QString& portName)
{
    static const QRegularExpression known(QStringLiteral("^(ttyS|ttyUSB|ttyACM)(0|[1-9]\\d{0,8})$"));
    const QRegularExpressionMatch m = known.match(portName);
    if (!m.hasMatch())
        return 0;
    const int k = m.captured(2).toInt();
    for (const Block& b : kBlocks) {
        if (m.captured(1) == QLatin1String(b.prefix) && k >= b.first && k <= b.last)
            return b.com + k - b.first;
    }
    return 0;
}

// The same file for two paths of it; a path that does not exist is compared as written.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Names in the order a person reads them: "rfcomm2" before "rfcomm10".
bool readingOrder(const QString& a, const QString& b)
{
    static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d*)$"));
    const QRegularExpressionMatch ma = tail.match(a), mb = tail.match(b);
    const QString pa = ma.captured(1), pb = mb.captured(1);
    if (pa != pb)
        return pa < pb;
    const QString da = ma.captured(2), db = mb.captured(2);
    if (da.size() != db.size())
        return da.size() < db.size();
    return da != db ? da < db : a < b;
}

} // namespace

std::vector<SerialPortEntry> NumberSerialPorts(const QStringList& systemDevices, const std::map<int, QString>& configured)
{
    std::map<int, QString> ports = configured;
    QStringList configuredFiles;
    for (const auto& [n, device] : configured)
        configuredFiles << fileKey(device);
    QStringList others; // no fixed number, or theirs taken by a configured entry
    QStringList seen;
    for (const QString& device : systemDevices) {
        const QString key = fileKey(device);
        if (configuredFiles.contains(key) || seen.contains(key))
            continue; // already under its configured name, or listed twice
        seen << key;
        const int n = numberOfSystemPort(QFileInfo(device).fileName());
        if (n > 0 && !ports.count(n))
            ports[n] = device;
        else
            others << device;
    }
    std::sort(others.begin(), others.end(),
              [](const QString& a, const QString& b) { return readingOrder(QFileInfo(a).fileName(), QFileInfo(b).fileName()); });
    // From the first number past the blocks, then any number still free; never above the last.
    int next = kFirstFree;
    int tried = 0;
    for (const QString& device : others) {
        while (tried < kLastNumber && ports.count(next)) {
            next = next == kLastNumber ? 1 : next + 1;
            ++tried;
        }
        if (tried >= kLastNumber) {
            qWarning("Serial device %s left out: every number from COM1 to COM%d is taken", qPrintable(device), kLastNumber);
            continue;
        }
        ports[next] = device;
    }
    std::vector<SerialPortEntry> result;
    for (const auto& [n, device] : ports)
        result.push_back({n, QStringLiteral("COM%1").arg(n), device});
    return result;
}

std::vector<SerialPortEntry> SerialPortsPresent()
{
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    std::vector<SerialPortEntry> result;
    for (SerialPortEntry& e : NumberSerialPorts(devices, configuredPorts())) {
        if (QFileInfo::exists(e.device))
            result.push_back(std::move(e));
    }
    return result;
}

QStringList SerialPortNames()
{
    QStringList names;
    for (const SerialPortEntry& e : SerialPortsPresent())
        names << e.name;
    return names;
}

QString SerialPortDevice(int number)
{
    for (const SerialPortEntry& e : SerialPortsPresent()) {
        if (e.number == number)
            return e.device;
    }
    return {};
}

int PortNumberOfText(const QString& text)
{
    long long n = 0;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            n = n * 10 + (c.unicode() - '0');
            if (n > INT_MAX)
                n = INT_MAX;
        }
    }
    return int(n);
}

void SetSerialPortOverride(int number, const QString& device)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (device.isEmpty())
        g_overrides.erase(number);
    else
        g_overrides[number] = device;
}

void ClearSerialPortOverrides()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_overrides.clear();
}

} // namespace sys

#pragma once
// The serial ports present, under the names the program shows and stores: "COMn".
//
// Devices found by the system get fixed numbers, whatever else is plugged in:
//   /dev/ttyS0-31 are COM1-32, /dev/ttyUSB0-15 COM33-48, /dev/ttyACM0-15 COM49-64,
//   /dev/ttyUSB16-63 COM65-112, /dev/ttyACM16-63 COM113-160.
// Any other serial device (ttyAMA, rfcomm, a name without a number, ttyUSB64 on) takes the next free number
// from COM161 up, in the order of the names, then any free number; no two devices share one, none above COM255.
// The mapping can be set or extended; an entry there takes its number, and a device found on its own that had
// that number takes a free one as above:
//   - the environment variable VELT_SERIAL_PORTS: entries "COMn=/path" separated by ';', ',' or blanks;
//   - a map file named by the environment variable VELT_SERIAL_PORTS_FILE: one "COMn=/path" a line, '#' or ';'
//     starts a comment;
//   - SetSerialPortOverride, in the process (tests point a COMn at a pseudo-terminal this way).
// A path that does not exist is not a port present.
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace sys {

struct SerialPortEntry {
    int number;      // n of COMn
    QString name;    // "COMn"
    QString device;  // path of the device
};

// Every port present, in the order of the numbers.
std::vector<SerialPortEntry> SerialPortsPresent();
// Their names, in the same order.
QStringList SerialPortNames();
// The device of COMn, or an empty text when no such port is present.
QString SerialPortDevice(int number);
// The numbering behind them: every system device (a path such as /dev/ttyUSB3) and every configured entry
// (number to path), whether present or not, each under a number of its own, in the order of the numbers.
std::vector<SerialPortEntry> NumberSerialPorts(const QStringList& systemDevices, const std::map<int, QString>& configured);

// The number a port text names: all its decimal digits in order, other characters skipped ("COM12" gives 12);
// a text without digits gives 0. Numbers too large for an int give INT_MAX.
int PortNumberOfText(const QString& text);

// In-process mapping; an empty device removes the number's entry.
void SetSerialPortOverride(int number, const QString& device);
void ClearSerialPortOverrides();

} // namespace sys

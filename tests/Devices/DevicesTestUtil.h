#pragma once
// Fixtures shared by the tests of the instrument side.
#include "Devices/MeasurementsFacade.h"
#include "core/Debug.h"
#include "common/testutil.h"
#include "platform/controls/Synchronize.h"
#include "Devices/Serial/serialport.h"

#include <QFile>

#include <atomic>

#include <cerrno>
#include <chrono>
#include <functional>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace devtest {

// Records every facade call in order; checks that each comes on the main thread.
class RecordingFacade : public TMeasurementsFacade {
public:
    struct Call {
        std::string what; // "begin", "end", "record", "endburst", "notfiled"
        TVELTMeasurement record;
        uint32_t counter;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Call> calls;
    const uint32_t* counter = nullptr;
    bool offMainThread = false;
    std::function<void()> onRecord; // runs inside OnMeasurements with a record

    void OnMeasurements(const TVELTMeasurement* record, int flag) override
    {
        check();
        Call c{record ? "record" : (flag == 1 ? "endburst" : "null"), record ? *record : ZeroMeasurement(),
               counter ? *counter : 0, std::chrono::steady_clock::now()};
        calls.push_back(c);
        if (record && onRecord)
            onRecord();
    }
    void BeginBurst() override { check(); calls.push_back({"begin", ZeroMeasurement(), 0, std::chrono::steady_clock::now()}); }
    void EndBurst() override { check(); calls.push_back({"end", ZeroMeasurement(), 0, std::chrono::steady_clock::now()}); }
    void SetBurstCounter(const uint32_t* c) override { counter = c; }
    void NotFiled(const TVELTMeasurement& record, const char* why, const QString& reason) override
    {
        check();
        calls.push_back({"notfiled", record, 0, std::chrono::steady_clock::now()});
        notFiledWhy.push_back(std::string(why) + " / " + reason.toStdString());
        if (onNotFiled)
            onNotFiled();
    }
    std::function<void()> onNotFiled; // runs inside NotFiled
    std::vector<std::string> notFiledWhy;

    std::vector<std::string> Sequence() const
    {
        std::vector<std::string> s;
        for (const Call& c : calls)
            s.push_back(c.what);
        return s;
    }
    int Records() const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == "record";
        return n;
    }

private:
    void check()
    {
        if (!ctl::IsMainThread())
            offMainThread = true;
    }
};

// Runs the main thread's queue until done() or the time-out.
inline bool Pump(const std::function<bool()>& done, int ms = 30000)
{
    return ctl::WaitServing(done, std::chrono::milliseconds(ms));
}

using testutil::WaitUnserved; // the Devices tests call it by this name

// Sends the log into a file of a fresh folder and reads it back.
class LogCapture {
public:
    LogCapture() { Dbg().SetBaseName(dir_.file("test")); }
    ~LogCapture() { Dbg().SetBaseName(dir_.file("after")); }
    QString Text() const
    {
        QFile f(dir_.file("test.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }
    bool Contains(const char* utf8) const { return Text().contains(QString::fromUtf8(utf8)); }

private:
    testutil::TempDir dir_;
};

// A pseudo-terminal pair in raw mode; the slave's path stands in for a serial device.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        path = QString::fromLocal8Bit(name);
        // The slave end is opened again by the port under test; this descriptor only keeps the pair alive.
    }
    ~Pty() { CloseMaster(); if (slave >= 0) ::close(slave); }
    void CloseMaster() { if (master >= 0) ::close(master); master = -1; }
    bool Write(const QByteArray& bytes) const
    {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
};

// A serial port whose line refuses one step of its set-up, as a line that will not take its speed does.
class TRefusingPort : public TSerialPort {
public:
    explicit TRefusingPort(std::string step) : step_(std::move(step)) {}
    bool SetParams(uint32_t baud, uint8_t parity, uint8_t stopBits) override
    {
        return step_ == "SetParams" ? refuse() : TSerialPort::SetParams(baud, parity, stopBits);
    }
    bool SetTimeouts(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override
    {
        return step_ == "SetTimeouts" ? refuse() : TSerialPort::SetTimeouts(a, b, c, d, e);
    }
    bool Purge() override { return step_ == "Purge" ? refuse() : TSerialPort::Purge(); }
    // How many set-ups it refused, from any thread.
    int Refused() const { return refused_.load(); }

private:
    bool refuse()
    {
        ++refused_;
        errno = EIO;
        return false;
    }
    std::atomic<int> refused_{0};
    std::string step_;
};

} // namespace devtest

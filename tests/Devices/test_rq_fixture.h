#pragma once
// Fixtures of the request-and-answer tests: the simulator on a pseudo-terminal mapped to a COM number, and a
// driver on a panel with a real measurement stack emptied by a consumer thread, as the manager empties it.
#include "Devices/MeasurementStack.h"
#include "Devices/VELT_B/RqPanel.h"
#include "DevicesTestUtil.h"
#include "common/SimProcess.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/Utf8.h"
#include "platform/system/SerialPorts.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <functional>
#include <thread>
#include <vector>

namespace rqtest {

using rtl::u;

// velt-sim (--rq) on its own pseudo-terminal, seen by the program as COM<number>.
class Sim {
public:
    // rq false: a type 1 instrument printing its results, or the mode its first argument names ("--net").
    Sim(int number, const QStringList& args, bool rq = true)
        : process_(number, rq ? QStringList{QStringLiteral("--rq")} + args : args,
                   dir_.file(QStringLiteral("requests.txt")))
    {
        if (!process_.Ready())
            ADD_FAILURE() << "velt-sim did not start";
    }
    // A command on the simulator's stdin ("off 5").
    void Tell(const QByteArray& line) const { process_.Tell(line); }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    // What the instrument heard, one request a line ("req 7 3"), and what it did ("cleared").
    QStringList Heard() const
    {
        QFile f(dir_.file(QStringLiteral("requests.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    int Count(const QString& line) const { return int(Heard().count(line)); }
    bool HeardBlocks() const
    {
        for (const QString& l : Heard())
            if (l.startsWith(QStringLiteral("req 7 ")) && l != QStringLiteral("req 7 65535"))
                return true;
        return false;
    }

private:
    testutil::TempDir dir_;
    testutil::SimProcess process_;
};

// What a download that read records it could not file adds to its end.
inline const QString kRepeatDownload =
    QString::fromUtf8("Записи остались в памяти прибора: чтобы записать их в журнал, повторите загрузку.");

// The last n lines of a panel's exchange log, without the time before each.
inline QString LastLines(const TRqPanel* panel, int n)
{
    QStringList lines = panel->LogText().split('\n');
    lines = lines.mid(std::max<qsizetype>(0, lines.size() - n));
    for (QString& l : lines)
        l = l.section('\t', 1);
    return lines.join('\n');
}

// A COM number on a line where nobody answers.
struct SilentPort : devtest::Pty {
    int number;
    explicit SilentPort(int n) : number(n) { sys::SetSerialPortOverride(n, path); }
    ~SilentPort() { sys::SetSerialPortOverride(number, QString()); }
};

// A real measurement stack emptied by a thread, as the manager empties it.
class Consumer {
public:
    ~Consumer() { StopConsumer(); }

    void StartConsumer()
    {
        stop_ = false;
        consumer_ = std::thread([this] {
            TVELTMeasurement m;
            while (!stop_) {
                if (RecordCount() < takes && PopMeasurement(stack.Hooks(), &m)) {
                    std::lock_guard<std::mutex> g(lock_);
                    records_.push_back(m);
                    // As the manager tells it: each record reached the journal, filed or refused.
                    stack.Tally().Unfiled += refuse && refuse(m) ? 1 : 0;
                    ++stack.Tally().Delivered;
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
    }
    void StopConsumer()
    {
        stop_ = true;
        if (consumer_.joinable())
            consumer_.join();
    }
    std::vector<TVELTMeasurement> Records()
    {
        std::lock_guard<std::mutex> g(lock_);
        return records_;
    }
    size_t RecordCount()
    {
        std::lock_guard<std::mutex> g(lock_);
        return records_.size();
    }

    // Records the journal plays refusing to file.
    std::function<bool(const TVELTMeasurement&)> refuse;
    // How many records the journal takes before it stops taking any (a journal that hangs, or no manager yet).
    std::atomic<size_t> takes{SIZE_MAX};
    TMeasurementStack stack;

private:
    std::thread consumer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<TVELTMeasurement> records_;
};

class Rig : public Consumer {
public:
    Rig() = default;
    ~Rig()
    {
        if (driver)
            driver->Stop();
        driver.reset();
        StopConsumer();
    }

    template <class Driver = TVelt_B>
    Driver* Make(const char* name, int typeId, TDBInfoPribors* db = nullptr, bool fast = true)
    {
        auto* d = new Driver(u(name), typeId);
        if (fast)
            d->Pauses = {0, 0, 1, 0};
        driver.reset(d);
        d->Init(&panel, stack.Hooks(), db);
        return d;
    }

    // The request-and-answer driver on a port of the test's own.
    TVelt_B* MakeOnPort(const char* name, int typeId, std::unique_ptr<TSerialPort> port)
    {
        auto* d = new TVelt_B(u(name), typeId, std::move(port));
        d->Pauses = {0, 0, 1, 0};
        driver.reset(d);
        d->Init(&panel, stack.Hooks(), nullptr);
        return d;
    }

    // Picks COM<number> in the port list as the operator would.
    void Choose(int number, bool autoSearch = false)
    {
        chosen_ = autoSearch ? 0 : number;
        TRqPanel* p = driver->Panel();
        p->cbAutoEnum->setChecked(autoSearch);
        p->cbPort->Fill();
        const int i = p->cbPort->findText(QStringLiteral("COM%1").arg(number));
        ASSERT_GE(i, 0);
        p->cbPort->setCurrentIndex(i);
        p->PortChange();
    }
    bool LogHas(const char* utf8, int ms = 30000)
    {
        return devtest::Pump([&] { return driver->Panel()->LogText().contains(u(utf8)); }, ms);
    }
    // The instrument identified. The driver gives a port up when three connection tests (about 3 s) go
    // unanswered; a simulator that a machine loaded far past its processors holds up that long is not found, as
    // a slow instrument would not be. The operator would choose the port again, and so does this (a port chosen
    // without the search), saying so; a fault that loses the instrument every time still fails the bound.
    bool Identified(int ms = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        const QString identified = u("Всего произведено выдохов:"), notFound = u("Прибор не обнаружен");
        TRqPanel* p = driver->Panel();
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            devtest::Pump([&] {
                const QString shown = p->LogText();
                return shown.contains(identified) || (chosen_ > 0 && shown.contains(notFound) && p->cbPort->isEnabled());
            }, int(std::max<long long>(0, left.count())));
            if (p->LogText().contains(identified))
                return true;
            if (chosen_ == 0 || !p->LogText().contains(notFound) || std::chrono::steady_clock::now() >= end)
                return false;
            std::fprintf(stderr, "COM%d: the instrument did not answer the connection tests in time; chosen again\n",
                         chosen_);
            Choose(chosen_);
        }
    }

    devtest::LogCapture log;
    ctl::TScriptedMessageBoxPort boxes;
    QWidget panel;
    std::unique_ptr<TVelt_B> driver;

private:
    int chosen_ = 0; // the port chosen without the search, 0 none
};

} // namespace rqtest

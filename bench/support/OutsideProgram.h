// The real program watched from outside, as an operator meets it on an X server: started from a program folder of
// its own, sent keys by the X server (XTEST), its windows' repaints seen as the X server sees them (DAMAGE), and
// its processor time read from /proc. For the waits that start at a key.
#pragma once

#include "platform/system/ChildProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace benchfx {

using Clock = std::chrono::steady_clock;

// The program's processor time so far, in ms: all its threads (those ended included), and its main thread alone.
struct ProcessorTime {
    double process = 0;
    double main = 0;
    ProcessorTime operator-(const ProcessorTime& o) const { return {process - o.process, main - o.main}; }
};

// One damage report: when it came (this side's clock), on which top-level window, where.
struct Damage {
    Clock::time_point at;
    std::uint32_t window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// A connection to the X server of DISPLAY with the DAMAGE and XTEST extensions, reporting every rectangle
// drawn into any top-level window (a window manager's frames hold the program's windows and their edges).
class XDisplay {
public:
    // Fails (Error() says why) without a server or either extension.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    bool Ok() const { return error_.isEmpty(); }
    QString Error() const { return error_; }

    // Keys by their keysyms; a keysym the keyboard lacks is put on a free key first. Call before the program
    // starts, so that it never meets a change of the keyboard's map.
    bool MapKeysyms(const std::vector<std::uint32_t>& keysyms);
    // Press and release, as the keyboard sends them; flushed.
    void Tap(std::uint32_t keysym);
    void Type(const std::vector<std::uint32_t>& keysyms);

    // The program's top-level window whose title holds `title` (by _NET_WM_PID): its id, or 0.
    std::uint32_t WindowOf(int pid, const QString& title);
    bool Viewable(std::uint32_t window);
    // The keyboard is on the window (or inside it).
    bool HasFocus(std::uint32_t window);
    void Focus(std::uint32_t window);
    // The root's child that holds the window (a window manager's frame, or the window itself).
    std::uint32_t TopLevelOf(std::uint32_t window);
    // The program's windows whose titles are known (those shown or not yet destroyed), for a trace.
    QString Title(std::uint32_t window);

    // Reads what the server sent, until the time given; damage goes to onDamage.
    void Pump(Clock::time_point until);
    std::function<void(const Damage&)> onDamage;
    // Runs the events until the damage has been still for `still`, at most until `limit`; false at the limit.
    bool Settle(std::chrono::milliseconds still, Clock::time_point limit);
    Clock::time_point LastDamage() const { return lastDamage_; }

private:
    void watch(std::uint32_t window);
    void watchTopLevels();
    std::uint32_t atom(const char* name);
    QString text(std::uint32_t window, std::uint32_t property, std::uint32_t type);

    xcb_connection_t* c_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    std::map<std::uint32_t, std::uint32_t> damages_; // window -> damage object
    std::map<std::uint32_t, std::uint8_t> keycodes_;
    std::uint8_t firstKeycode_ = 0, lastKeycode_ = 0;
    Clock::time_point lastDamage_{};
    QString error_;
};

// The built program started over a journal, from a folder of its own (MyDocuments beside a copy of the program):
// the journal's DATABASE copied in, its settings, the one operator of a new installation (remembered, so the
// login asks only the password).
class OutsideProgram {
public:
    // program: the velt file; journal: a folder holding DATABASE/.
    OutsideProgram(const QString& program, const QString& journal);
    ~OutsideProgram();
    bool Start(); // false when it did not start (Error())
    QString Error() const { return error_; }
    int Pid() const { return child_.Pid(); }
    bool Running() { return child_.Running(); }
    // Ends it as a session's end does (SIGTERM), killed when it has not ended within seconds.
    void End();

    ProcessorTime Cpu() const;
    // Bytes it has read from files so far (rchar).
    double ReadBytes() const;
    QString WorkFolder() const { return work_; }

private:
    QTemporaryDir dir_;
    QString work_, program_;
    sys::TChildProcess child_;
    QString error_;
    clockid_t clock_ = 0;
};

// The program given by VELT_PROGRAM, else bin/velt of the build this benchmark belongs to.
QString ProgramFile();

} // namespace benchfx

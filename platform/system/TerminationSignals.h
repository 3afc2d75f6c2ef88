#pragma once
// The signals that end a session's programs (SIGTERM of a logout, a shutdown or `kill`; SIGINT of a terminal's
// Ctrl+C; SIGHUP of a terminal that went away), brought to the event loop so that the program ends as its
// window's close ends it, with everything it holds filed or logged. The handler only writes the signal into a
// pipe; a notifier on the pipe's other end calls the program back on the thread that made this object.
//
// One request to end may come as several signals: a logout sends SIGTERM and at once SIGHUP (in either order
// of delivery), and a shutdown may send SIGTERM again. Those are the same request and never cut the close
// short. Only Ctrl+C pressed again (a second SIGINT) ends the process at once, by that signal: the operator
// asked for it on purpose.
//
// The pipe is made once and kept for the life of the process, so a handler running on any thread while an
// object goes (or after) always writes to a pipe that is still there.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace sys {

class TTerminationSignals : public QObject {
public:
    // The handler runs on this thread's event loop, once, with the first signal's number; the signals after it
    // are logged as part of the same request.
    explicit TTerminationSignals(std::function<void(int signal)> handler);
    // The dispositions before it come back; a signal still unread is dropped. After a request, SIGTERM and SIGHUP
    // are ignored from then on instead: the rest of that request never ends the process as it leaves.
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (the log says why); the signals then keep their
    // default action.
    bool Installed() const { return installed_; }
    // The first signal received so far, 0 while none.
    static int Received();
    // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for any other.
    static QString Name(int signal);
    // Called by the handler itself, on the thread the signal interrupted, before the event loop hears of it: for a
    // wait that the event loop cannot end and that an interrupted call starts again (a library's wait on a
    // socket). Async-signal-safe work only; added once and kept for the life of the process (a few at most).
    static void AddInterruption(void (*interruption)() noexcept);

private:
    void readPipe();

    std::function<void(int)> handler_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
    bool called_ = false;
};

} // namespace sys

#pragma once
// The signals that end a session's programs (SIGTERM of a logout, a shutdown or `kill`; SIGINT of a terminal's
// Ctrl+C; SIGHUP of a terminal that went away), brought to the event loop so that the program ends as its
// window's close ends it, with everything it holds filed or logged. The handler only writes the signal into a
// pipe; a notifier on the pipe's other end calls the program back on the thread that made this object. A second
// signal while the first is still being acted on ends the process at once, by that signal.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace sys {

class TTerminationSignals : public QObject {
public:
    // The handler runs on this thread's event loop, once, with the first signal's number.
    explicit TTerminationSignals(std::function<void(int signal)> handler);
    // The dispositions before it come back; a signal still unread is dropped with the pipe.
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (the log says why); the signals then keep their
    // default action.
    bool Installed() const { return installed_; }
    // The signal received so far, 0 while none.
    static int Received();
    // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for any other.
    static QString Name(int signal);

private:
    void readPipe();

    std::function<void(int)> handler_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
    bool called_ = false;
};

} // namespace sys

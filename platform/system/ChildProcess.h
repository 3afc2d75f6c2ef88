#pragma once
// Other programs started by this one (and by its tests).
//
// Every child starts through posix_spawn. QProcess runs its child's first steps inside this process's memory
// through a clone that the thread checker takes for a fork: its bookkeeping for the "forked" child then lands
// in the parent, which from there on ignores the starting thread's locks and accesses (reporting races that
// are not there and missing real ones) and may start no thread. A posix_spawn child is one it follows.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

namespace sys {

class TDetachedChild;

class TChildProcess {
public:
    enum class Channel {
        Capture,    // kept in memory for Output() / Errors(); the child never blocks on it
        Discard,    // /dev/null
        Inherit,    // this process's own
        WithOutput, // (standard error only) wherever the output goes
    };
    struct Setup {
        // "NAME=value" set, "NAME" removed; the rest of this process's environment as it is at the start.
        QStringList environment;
        // What the child reads on its standard input; a null array gives it an empty one.
        QByteArray input;
        // Its standard input a pipe that Write() feeds and CloseInput() ends, instead of `input`.
        bool inputPipe = false;
        Channel output = Channel::Capture;
        Channel errors = Channel::Capture;
        // Standard error into this file (made or emptied), instead of `errors`.
        QString errorsFile;
        // A session of its own, so that it outlives this program's terminal.
        bool ownSession = false;
    };

    TChildProcess() = default;
    // A child still running is killed and waited for.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // A program without a '/' is looked for on PATH. False when it could not be started (ErrorText says why).
    bool Start(const QString& program, const QStringList& arguments, const Setup& setup);
    bool Start(const QString& program, const QStringList& arguments) { return Start(program, arguments, Setup()); }
    QString ErrorText() const { return errorText_; }

    pid_t Pid() const { return pid_; }
    bool Running();
    // True once it has ended; false when ms passed first (or it never started).
    bool WaitForEnd(int ms);
    void Terminate(); // SIGTERM
    void Kill();      // SIGKILL

    // Once ended: whether it exited (rather than was ended by a signal), and its exit code (-1 after a signal).
    bool Exited() const { return ended_ && exited_; }
    int ExitCode() const { return ended_ && exited_ ? code_ : -1; }

    // What it has written so far on a captured channel.
    QByteArray Output() const;
    QByteArray Errors() const;

    // To its standard input pipe (Setup::inputPipe); false when it is not read any more.
    bool Write(const QByteArray& bytes);
    void CloseInput();

private:
    friend class TDetachedChild;
    bool reap(int options);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int output_ = -1;
    int errors_ = -1;
    int input_ = -1;
    bool ended_ = false;
    bool exited_ = false;
    int code_ = -1;
    QString errorText_;
};

// Runs a program to its end, at most `ms` milliseconds (a child still running then is killed).
struct TRunResult {
    bool started = false;
    bool ended = false;
    int exitCode = -1; // -1: ended by a signal, killed, or never started
    QByteArray output, errors;
    QString errorText; // why it did not start
};
TRunResult RunProgram(const QString& program, const QStringList& arguments, const TChildProcess::Setup& setup = {},
                      int ms = 60000);

// Starts a program that this one does not wait for; captured channels are discarded. `ended`, when given, runs
// on this thread's event loop with the exit code (-1: ended by a signal) once it ends; either way the ended
// child is reaped there, and one still running when the application object goes is left to run. Needs an
// application object. False when it could not be started (*errorText says why).
bool StartDetached(const QString& program, const QStringList& arguments, const TChildProcess::Setup& setup,
                   std::function<void(int exitCode)> ended = {}, QString* errorText = nullptr);

} // namespace sys

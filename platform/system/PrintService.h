#pragma once
// The system's print service: a document handed to a printer's queue as a job, with what the service says
// when it does not take it (a queue that refuses jobs, a printer it does not know, no service at all), and
// what it says of a job it took. No request waits for the service longer than a few seconds: a service that
// takes the connection and then says nothing is told as silent, one that takes none as unreached.
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>

namespace sys {

// Why a request to the service came to nothing.
enum class TPrintServiceFault {
    None,      // it answered
    Unreached, // no connection to it could be made
    Silent,    // it took the connection and said nothing in time
    Refused,   // it answered no; its own words say why
    BrokenOff  // another thread broke the request off
};

// How long the service may keep a request without a word before the request fails as Silent: five seconds
// (a test may set another).
std::chrono::milliseconds PrintServiceTimeout();
void SetPrintServiceTimeout(std::chrono::milliseconds timeout);

// A request to the service that another thread may break off: the one in progress ends at once (its
// connection is shut), and none is made after. The call shuts only a descriptor of its own, a duplicate of
// the connection's taken under its lock: the print library may close and reopen its connection at any moment,
// and a number it let go of may already be another file's.
class TPrintServiceCall {
public:
    TPrintServiceCall() = default;
    ~TPrintServiceCall();
    TPrintServiceCall(const TPrintServiceCall&) = delete;
    TPrintServiceCall& operator=(const TPrintServiceCall&) = delete;

    void BreakOff();
    bool BrokenOff() const;

    // The connection of the request in progress, from the request's own thread: when it opened, and again
    // whenever the library may have opened another (-1: none). False when the call is broken off already.
    bool Attach(int fd);
    void Detach();

private:
    mutable std::mutex mutex_;
    int own_ = -1;          // our duplicate of the connection's descriptor
    unsigned long socket_ = 0; // the socket it stands for (its inode)
    bool brokenOff_ = false;
};

// Hands a PDF file to the named printer as one job titled `title`. The number the service gave the job when
// it took it; otherwise 0, with why in *fault and, for the log, in *reason (the service's own words when it
// refused).
int SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason = nullptr,
                   TPrintServiceFault* fault = nullptr);

// A job as the print service tells of it.
struct TPrintJobStatus {
    // The service's job states.
    enum TState { Unanswered = 0, Pending = 3, Held = 4, Processing = 5, Stopped = 6, Cancelled = 7, Aborted = 8, Completed = 9 };
    int State = Unanswered;
    QString Message;     // what the printer last said of the job
    QStringList Reasons; // the service's keywords for the state ("printer-stopped", ...)
    bool Gone = false;   // the service no longer knows the job
    // Why the last request came to nothing (None: it was answered), and in words for the log.
    TPrintServiceFault Fault = TPrintServiceFault::None;
    QString Error;

    // "aborted", "pending", ... for the log.
    QString StateName() const;
    // What the service said, for the user and the log: the printer's message and the reasons beside it
    // ("the paper tray is jammed (printer-stopped)"); while it never answered, why not (for the log).
    QString Said() const;
};

// Asks the service once about a job it took; never blocks for more than a few seconds, and ends at once
// when `call` is broken off.
TPrintJobStatus PrintJobStatus(int job, TPrintServiceCall* call = nullptr);

// Whether the service answers now: one small request on a connection of our own, within PrintServiceTimeout()
// (None: it answered, whatever it said); why not in words for the log.
TPrintServiceFault AskPrintService(QString* reason = nullptr);

// The print service as the toolkit may ask it. A printer object, a printer list or a print dialog of the
// toolkit asks the service on the thread that makes it, with waits of the print library's own of a minute
// and more, so before any of them the thread passes this gate: the service is asked first, within its time
// limit, on a connection of our own (unless it answered a moment ago, or was found not to answer within the
// last minute). While it does not answer, the thread's print library is turned to no service at all, so that
// whatever the toolkit asks there is answered at once with no printers. While it answers, the service may hold
// the thread no longer than PrintServiceTimeout() in all within one hold of the thread (from the event loop's
// last wait for events to its next: one place that asks, whatever it asks), the gate's own checks included:
// once that is spent, the request the library waits in and every one it still makes in the toolkit's call are
// answered at once by the program ("service unavailable"), and the service is taken as silent. One that stalled
// stays silent across its next answer to the gate (the operator is told once while it keeps stalling). A
// termination signal ends every such wait at once, the library's included, and the gate stays shut after it.
class TPrintServiceGate {
public:
    // None when the toolkit may ask the service now; otherwise why not.
    static TPrintServiceFault Pass();
    // True once for each time the service was found silent: the caller tells the operator.
    static bool TakeSilenceToTell();
    // How long a service that did not answer is left alone (a minute); setting it forgets what was found, and
    // what the service took of the calling thread's hold.
    static void SetMemory(std::chrono::milliseconds memory);
    // How many times the gate has asked the service so far.
    static int Probes();
};

} // namespace sys

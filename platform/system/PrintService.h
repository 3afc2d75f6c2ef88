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
// connection is shut), and none is made after.
class TPrintServiceCall {
public:
    void BreakOff();
    bool BrokenOff() const;

    // The connection of the request in progress (-1: none); false when the call is broken off already.
    bool Attach(int fd);
    void Detach();

private:
    mutable std::mutex mutex_;
    int fd_ = -1;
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

} // namespace sys

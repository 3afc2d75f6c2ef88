#pragma once
// The system's print service: a document handed to a printer's queue as a job, with what the service says
// when it does not take it (a queue that refuses jobs, a printer it does not know, no service at all), and
// what it says of a job it took.
#include <QString>
#include <QStringList>

namespace sys {

// Hands a PDF file to the named printer as one job titled `title`. The number the service gave the job when
// it took it; otherwise 0 with the service's own words in *reason.
int SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason = nullptr);

// A job as the print service tells of it.
struct TPrintJobStatus {
    // The service's job states.
    enum TState { Unanswered = 0, Pending = 3, Held = 4, Processing = 5, Stopped = 6, Cancelled = 7, Aborted = 8, Completed = 9 };
    int State = Unanswered;
    QString Message;     // what the printer last said of the job
    QStringList Reasons; // the service's keywords for the state ("printer-stopped", ...)
    bool Gone = false;   // the service no longer knows the job
    QString Error;       // why the service could not be asked (State is Unanswered)

    // "aborted", "pending", ... for the log.
    QString StateName() const;
    // What the service said, for the user and the log: the printer's message and the reasons beside it
    // ("the paper tray is jammed (printer-stopped)"); empty when it said nothing.
    QString Said() const;
};

// Asks the service once about a job it took; never blocks for more than a few seconds.
TPrintJobStatus PrintJobStatus(int job);

} // namespace sys

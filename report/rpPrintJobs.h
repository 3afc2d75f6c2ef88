#pragma once
// The jobs the printers' queues take from reports, followed to their end at the print service for a few
// minutes, also after the window that printed them has closed (nothing of the window is kept). A job that
// prints is logged; one that does not is logged and handed to whoever asked for it to be followed (the port
// of the print, which tells the user in its language). The program lets go of the jobs still followed as it
// closes, at once, each logged as last seen.
#include "platform/system/PrintJobWatch.h"

#include <QString>
#include <chrono>
#include <functional>

// A job a printer's queue took from a report: the printer, the print service's number for it, the
// report's title.
struct TrpPrintJob {
    QString Printer;
    int Id = 0;
    QString Title;
};

// A followed job that did not print: how it ended, and how long it was followed.
using TrpJobNotPrinted =
    std::function<void(const TrpPrintJob& job, const sys::TPrintJobWatch::TResult& end, std::chrono::milliseconds limit)>;

// Follows the job; notPrinted runs on the main thread if it ends without printing, from the event loop (never
// inside a wait that runs only the main thread's queue), one at a time.
void FollowPrintJob(const TrpPrintJob& job, TrpJobNotPrinted notPrinted);
// Jobs followed now.
int PrintJobsFollowed();
// Stops following every job, each logged with what the service said of it last; an end not told yet is
// logged and never told.
void LetGoOfPrintJobs();
// How long a job is followed at most: five minutes (a test may take less).
void SetPrintJobLimit(std::chrono::milliseconds limit);

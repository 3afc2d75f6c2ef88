#pragma once
// The jobs the journal's report windows hand to a printer, followed to their end at the print service for a
// few minutes, also after the window that printed them has closed (nothing of the window is kept). A job
// that does not print is told to the operator with the report, the printer's name and what the service
// said, and logged; one that prints is logged. The program lets go of the jobs still followed as it closes,
// each logged as last seen.
#include <chrono>

struct TrpPrintJob;

void FollowPrintJob(const TrpPrintJob& job);
// Jobs followed now.
int PrintJobsFollowed();
// Stops following every job, each logged with what the service said of it last.
void LetGoOfPrintJobs();
// How long a job is followed at most: five minutes (a test may take less).
void SetPrintJobLimit(std::chrono::milliseconds limit);

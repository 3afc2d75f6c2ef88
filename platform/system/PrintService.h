#pragma once
// The system's print service: a document handed to a printer's queue as a job, with what the service says
// when it does not take it (a queue that refuses jobs, a printer it does not know, no service at all).
#include <QString>

namespace sys {

// Hands a PDF file to the named printer as one job titled `title`. True when the service took the job;
// otherwise false with the service's own words in *reason.
bool SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason = nullptr);

} // namespace sys

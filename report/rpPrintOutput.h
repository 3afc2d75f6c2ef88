#pragma once
// Where a print goes and what the user is asked and told of it. A job on the "Default printer" writes a PDF
// file: the one chosen in the print dialog, else one named after the report in the documents folder. A file
// that cannot be written is told before anything is printed, an existing one is replaced only when the user
// says so, and a written file is told with its full path; a printer that refuses the job is told, and a job it
// takes is followed to its end at the print service (rpPrintJobs.h), told when it does not print. All of it is
// told through the port of whoever prints, in that one's language.
#include "platform/controls/MessageBox.h"
#include "platform/system/PrintJobWatch.h"

#include <QPrintDialog>
#include <QString>
#include <chrono>
#include <memory>

class QPrinter;
class TrpReport;
struct TrpPrintJob;

// "<documents folder>/<report's name>.pdf": the report's title, else its file's base name. A documents folder
// that is not there yet is made; the home folder stands in when it cannot be.
QString rpProposedPrintFile(const TrpReport& report);
// Whether a PDF file holds a whole document: its end names where its cross-reference table starts, and
// the table is there (a file that lost any of its bytes has it elsewhere, or no end at all).
bool rpPdfWhole(const QString& file);

// Why a print did not reach its file or its printer (a file's place that is wrong is told as such).
enum class TrpPrintFault {
    Unknown,
    NotWhole, // a file or a job that came out short
    DiskFull,
    System,   // the system's error number says
    ServiceUnreached, // no print service could be reached
    ServiceSilent     // the print service took the connection and did not answer
};

// What a print asks the user and tells of its end, in one language; boxes go through the program's
// message-box port, and what is told of a failure is logged too. Whoever prints a report sets its port
// (TrpReport::PrintPort): the journal's report windows the Russian one, the designer the English one, which is
// also the engine's own for a report with none set.
class TrpPrintPort {
public:
    explicit TrpPrintPort(ctl::TLanguage language) : language_(language) {}
    ctl::TLanguage Language() const { return language_; }

    // Tells why the file cannot be written, or asks before an existing one is replaced; true to write it.
    bool AcceptFile(const QString& file) const;
    void PrintedToFile(const QString& file) const;
    // The file was not written: its place's problem when it has one, else the fault (with the system's error
    // number for a System fault).
    void FileNotWritten(const QString& file, TrpPrintFault fault, int systemError = 0) const;
    // The printer's queue did not take the job: what the print service said, a job not made whole, or a
    // service that could not be reached or did not answer (told with the report's title).
    void PrinterRefused(const QString& printer, const QString& said, TrpPrintFault fault = TrpPrintFault::Unknown,
                        const QString& title = QString()) const;
    // A job the queue took: followed to its end at the print service, and told here if it does not print.
    void JobTaken(const TrpPrintJob& job) const;
    void JobNotPrinted(const TrpPrintJob& job, const sys::TPrintJobWatch::TResult& end,
                       std::chrono::milliseconds followedFor) const;
    // Where the print service was found silent and that is not told yet (sys::TPrintServiceGate): no printer
    // can be used now, and the report can still be saved to a PDF file.
    void TellServiceSilence() const;

private:
    ctl::TLanguage language_;
};

// The port in a language, one of each for the program's life.
const TrpPrintPort& rpPrintPort(ctl::TLanguage language);
// The report's own port, else the engine's.
const TrpPrintPort& rpPrintPortOf(const TrpReport& report);

// Whether the toolkit may ask the print service now (sys::TPrintServiceGate); a silence it found is told
// through the port, once for each time the service fell silent.
bool rpPassPrintServiceGate(const TrpPrintPort& port);

// The system's print dialog for a report: a printer of the print service, or a PDF file proposed under
// the report's name, with copies and a page range. A file is checked (and asked about when it exists,
// through the port) as the dialog is accepted: the dialog stays open for another name; a printer always
// holds.
class TrpSystemPrintDialog : public QPrintDialog {
public:
    TrpSystemPrintDialog(QPrinter* printer, const TrpPrintPort& port, QWidget* parent = nullptr);
    void done(int result) override;

private:
    const TrpPrintPort& port_;
};

// Sets the printer up for the dialog: the engine's printer in force, or the report's proposed file.
void rpPreparePrintDialogPrinter(QPrinter& printer, const TrpReport& report);
// The printer for the dialog, set up as above, made only once the print service has passed the gate (through
// the report's port): where it does not answer, the printer and the dialog know no printer of the service and
// write a PDF file, and nothing waits for the service. The gate is passed again as it returns, for the dialog.
std::unique_ptr<QPrinter> rpNewPrintDialogPrinter(const TrpReport& report);
// What the user chose in the dialog becomes the engine's: a printer of the print service, or the
// "Default printer" writing the chosen file (for the next job only).
void rpTakePrintDialogChoice(const QPrinter& printer);

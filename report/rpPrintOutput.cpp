#include "report/rpPrintOutput.h"

#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "platform/system/SystemInfo.h"
#include "platform/rtl/Utf8.h"
#include "platform/rtl/WholeFile.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

enum class TFileProblem { None, NoName, IsFolder, NoFolder, CannotReplace, FolderNotWritable };

using rtl::u;

QString absolute(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

// Why a file cannot take a printed report.
TFileProblem fileProblem(const QString& file)
{
    if (file.trimmed().isEmpty())
        return TFileProblem::NoName;
    const QFileInfo info(file);
    if (info.isDir())
        return TFileProblem::IsFolder;
    if (!QFileInfo(info.absolutePath()).isDir())
        return TFileProblem::NoFolder;
    // Only a real open tells: the superuser passes every permission test, yet not every folder takes a file.
    QFile f(file);
    if (info.exists()) {
        if (!f.open(QIODevice::Append))
            return TFileProblem::CannotReplace;
        f.close();
    } else {
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return TFileProblem::FolderNotWritable;
        f.close();
        f.remove();
    }
    return TFileProblem::None;
}

// What a print says, in one language. "%1" is a file, a folder or a printer, "%2" a reason.
struct TPrintTexts {
    const char* printCaption;
    const char* errorCaption;
    const char* cannotSave; // %1 file, %2 why
    const char* replace;    // %1 file
    const char* saved;      // %1 file
    const char* notSaved;   // %1 file, %2 why
    // Why a file cannot take the report (TFileProblem after None); %1: the folder.
    const char* problems[5];
    // Why it was not written (TrpPrintFault Unknown, NotWhole, DiskFull).
    const char* faults[3];
    const char* jobNotWhole;
    const char* printerRefused; // %1 printer
    const char* serviceSaid;    // %1 what the print service said
    const char* report;
    const char* reportTitled; // %1 title
    const char* notPrinted;   // %1 the report, %2 printer, %3 how the job ended
    const char* waiting;      // %1 how long
    const char* minutes;
    const char* seconds;
    const char* aborted;
    const char* cancelled;
    const char* stopped;
    // The print service could not be reached, or did not answer.
    const char* serviceUnreached;
    const char* serviceSilent;
    // The same of a job the service took, whose end is therefore not known.
    const char* jobUnknownUnreached;
    const char* jobUnknownSilent;
    // The print service takes connections and does not answer: what can still be done.
    const char* serviceSilentNow;
    // The system's text of an error number.
    QString (*systemError)(int);
};

QString englishSystemError(int err)
{
    const char* text = strerrordesc_np(err);
    return text ? QString::fromUtf8(text) + QLatin1Char('.') : QStringLiteral("System error %1.").arg(err);
}

const TPrintTexts kRussian = {
    "Печать",
    "Ошибка!",
    "Отчёт нельзя сохранить в файл\n%1\n\n%2",
    "Файл\n%1\nуже существует. Заменить его?",
    "Отчёт сохранён в файл\n%1",
    "Отчёт не сохранён в файл\n%1\n\n%2",
    {"Не указано имя файла.", "Это папка, а не файл.", "Папка %1 не существует.", "Файл нельзя перезаписать.",
     "В папку %1 нельзя записывать."},
    {"Файл не удалось записать.", "Файл не удалось записать целиком.", "На диске нет места."},
    "Задание не удалось подготовить целиком.",
    "Принтер «%1» не принял задание. Отчёт не напечатан.",
    "\n\nСистема печати: %1",
    "Отчёт",
    "Отчёт «%1»",
    "%1 не напечатан на принтере «%2».\n%3",
    "Задание ждёт в очереди уже %1.",
    "%1 мин",
    "%1 с",
    "Задание прервано.",
    "Задание отменено.",
    "Задание остановлено и ждёт в очереди.",
    "Не удалось связаться с системой печати.",
    "Система печати не ответила.",
    "Не удалось связаться с системой печати, и что стало с заданием, неизвестно.",
    "Система печати не отвечает, и что стало с заданием, неизвестно.",
    "Система печати не отвечает, принтеры сейчас недоступны.\nОтчёт можно сохранить в файл PDF.",
    rtl::SystemErrorText,
};

const TPrintTexts kEnglish = {
    "Print",
    "Error",
    "Cannot save the report to \"%1\". %2",
    "File \"%1\" already exists. Replace it?",
    "The report was saved to \"%1\".",
    "The report was not saved to \"%1\". %2",
    {"No file name is given.", "It is a folder, not a file.", "The folder \"%1\" does not exist.",
     "The file cannot be overwritten.", "The folder \"%1\" cannot be written to."},
    {"The file could not be written.", "The file could not be written whole.", "There is no room left on the disk."},
    "The job could not be made whole.",
    "The printer \"%1\" did not take the job; the report was not printed.",
    "\n\nThe print service said: %1",
    "The report",
    "The report \"%1\"",
    "%1 was not printed on the printer \"%2\".\n%3",
    "The job has been waiting in the queue for %1.",
    "%1 min",
    "%1 s",
    "The job was aborted.",
    "The job was cancelled.",
    "The job was stopped and waits in the queue.",
    "The print service could not be reached.",
    "The print service did not answer.",
    "The print service could not be reached; what became of the job is not known.",
    "The print service does not answer; what became of the job is not known.",
    "The print service does not answer; no printer can be used now.\nThe report can still be saved to a PDF file.",
    englishSystemError,
};

const TPrintTexts& textsIn(ctl::TLanguage language)
{
    return language == ctl::TLanguage::English ? kEnglish : kRussian;
}

QString problemText(const TPrintTexts& t, TFileProblem problem, const QString& file)
{
    if (problem == TFileProblem::None)
        return QString();
    const QString text = u(t.problems[int(problem) - 1]);
    return text.contains(QLatin1String("%1")) ? text.arg(QFileInfo(file).absolutePath()) : text;
}

} // namespace

QString rpProposedPrintFile(const TrpReport& report)
{
    QString name = report.Title.trimmed();
    if (name.isEmpty())
        name = QFileInfo(report.FileName).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Report");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A fresh account has no documents folder until the desktop makes one: it is made here as the desktop
    // would, and where even that fails the home folder is proposed.
    QString folder = sys::DocumentsFolder().value_or(QString());
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

bool rpPdfWhole(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 32)
        return false;
    const qint64 tailSize = std::min<qint64>(f.size(), 1024);
    if (!f.seek(f.size() - tailSize))
        return false;
    const QByteArray tail = f.read(tailSize);
    const qsizetype mark = tail.lastIndexOf("startxref");
    if (mark < 0 || !tail.mid(mark).trimmed().endsWith("%%EOF"))
        return false;
    const QList<QByteArray> words = tail.mid(mark).simplified().split(' ');
    bool number = false;
    const qint64 table = words.size() >= 2 ? words[1].toLongLong(&number) : -1;
    if (!number || table < 0 || table >= f.size() || !f.seek(table))
        return false;
    return f.read(4) == "xref";
}

// ---- the port -----------------------------------------------------------------------------------------

const TrpPrintPort& rpPrintPort(ctl::TLanguage language)
{
    static const TrpPrintPort russian(ctl::TLanguage::Russian);
    static const TrpPrintPort english(ctl::TLanguage::English);
    return language == ctl::TLanguage::English ? english : russian;
}

const TrpPrintPort& rpPrintPortOf(const TrpReport& report)
{
    return report.PrintPort ? *report.PrintPort : rpPrintPort(rpLanguage);
}

bool TrpPrintPort::AcceptFile(const QString& file) const
{
    const TPrintTexts& t = textsIn(language_);
    const QString path = absolute(file);
    if (const TFileProblem problem = fileProblem(path); problem != TFileProblem::None) {
        ctl::MessageBox(u(t.cannotSave).arg(path, problemText(t, problem, path)), u(t.errorCaption),
                        ctl::MB_OK | ctl::MB_ICONERROR, language_);
        return false;
    }
    if (!QFileInfo::exists(path))
        return true;
    return ctl::MessageBox(u(t.replace).arg(path), u(t.printCaption),
                           ctl::MB_YESNO | ctl::MB_ICONQUESTION | ctl::MB_DEFBUTTON2, language_) == ctl::IDYES;
}

void TrpPrintPort::PrintedToFile(const QString& file) const
{
    const TPrintTexts& t = textsIn(language_);
    ctl::MessageBox(u(t.saved).arg(absolute(file)), u(t.printCaption), ctl::MB_OK | ctl::MB_ICONINFORMATION,
                    language_);
}

void TrpPrintPort::FileNotWritten(const QString& file, TrpPrintFault fault, int systemError) const
{
    const TPrintTexts& t = textsIn(language_);
    const QString path = absolute(file);
    QString why = problemText(t, fileProblem(path), path);
    if (why.isEmpty())
        why = fault == TrpPrintFault::System && systemError != 0
                  ? t.systemError(systemError)
                  : u(t.faults[int(fault) < int(std::size(t.faults)) ? int(fault) : 0]);
    Dbg().Print("Print: the report was not saved to \"%s\": %s", qUtf8Printable(path), qUtf8Printable(why));
    ctl::MessageBox(u(t.notSaved).arg(path, why), u(t.errorCaption), ctl::MB_OK | ctl::MB_ICONERROR, language_);
}

void TrpPrintPort::PrinterRefused(const QString& printer, const QString& said, TrpPrintFault fault,
                                  const QString& title) const
{
    const TPrintTexts& t = textsIn(language_);
    const QString reason = fault == TrpPrintFault::NotWhole ? u(t.jobNotWhole) : said;
    Dbg().Print("Print: the printer \"%s\" did not take the job: %s", qUtf8Printable(printer),
                reason.isEmpty() ? "no reason given" : qUtf8Printable(reason));
    QString text;
    if (fault == TrpPrintFault::ServiceUnreached || fault == TrpPrintFault::ServiceSilent) {
        // Nothing was said: the box says so, in the user's words, not the system's last error.
        const QString report = title.isEmpty() ? u(t.report) : u(t.reportTitled).arg(title);
        text = u(t.notPrinted).arg(report, printer,
                                   u(fault == TrpPrintFault::ServiceUnreached ? t.serviceUnreached : t.serviceSilent));
    } else {
        text = u(t.printerRefused).arg(printer);
        if (!reason.isEmpty())
            text += u(t.serviceSaid).arg(reason);
    }
    ctl::MessageBox(text, u(t.errorCaption), ctl::MB_OK | ctl::MB_ICONERROR, language_);
}

void TrpPrintPort::JobTaken(const TrpPrintJob& job) const
{
    FollowPrintJob(job, [language = language_](const TrpPrintJob& j, const sys::TPrintJobWatch::TResult& end,
                                               std::chrono::milliseconds followedFor) {
        rpPrintPort(language).JobNotPrinted(j, end, followedFor);
    });
}

void TrpPrintPort::JobNotPrinted(const TrpPrintJob& job, const sys::TPrintJobWatch::TResult& end,
                                 std::chrono::milliseconds followedFor) const
{
    using sys::TPrintJobStatus;
    using sys::TPrintJobWatch;
    using sys::TPrintServiceFault;
    const TPrintTexts& t = textsIn(language_);
    const TPrintJobStatus& status = end.Status;
    const bool everAnswered = status.State != TPrintJobStatus::Unanswered;
    // Why the last question about the job found no answer, when it found none.
    QString unanswered;
    if (status.Fault == TPrintServiceFault::Unreached)
        unanswered = u(everAnswered ? t.serviceUnreached : t.jobUnknownUnreached);
    else if (status.Fault == TPrintServiceFault::Silent)
        unanswered = u(everAnswered ? t.serviceSilent : t.jobUnknownSilent);
    QString detail;
    switch (end.End) {
    case TPrintJobWatch::TimedOut: {
        if (!everAnswered && !unanswered.isEmpty()) {
            // The service never told of the job: nothing is known of a queue it waits in.
            detail = std::exchange(unanswered, QString());
            break;
        }
        const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(followedFor).count();
        detail = u(t.waiting).arg(s >= 60 && s % 60 == 0 ? u(t.minutes).arg(s / 60) : u(t.seconds).arg(s));
        break;
    }
    case TPrintJobWatch::Aborted: detail = u(t.aborted); break;
    case TPrintJobWatch::Cancelled: detail = u(t.cancelled); break;
    case TPrintJobWatch::Stopped: detail = u(t.stopped); break;
    case TPrintJobWatch::Completed:
    case TPrintJobWatch::Gone: return;
    }
    if (!unanswered.isEmpty())
        detail += QLatin1Char('\n') + unanswered;
    const QString report = job.Title.isEmpty() ? u(t.report) : u(t.reportTitled).arg(job.Title);
    QString text = u(t.notPrinted).arg(report, job.Printer, detail);
    // Only the service's own words: where it never answered there are none.
    if (everAnswered || status.Gone)
        if (const QString service = status.Said(); !service.isEmpty())
            text += u(t.serviceSaid).arg(service);
    ctl::MessageBox(text, u(t.errorCaption), ctl::MB_OK | ctl::MB_ICONERROR, language_);
}

void TrpPrintPort::TellServiceSilence() const
{
    if (!sys::TPrintServiceGate::TakeSilenceToTell())
        return;
    const TPrintTexts& t = textsIn(language_);
    Dbg().Print("Print: the print service does not answer; told that the report can be saved to a PDF file");
    ctl::MessageBox(u(t.serviceSilentNow), u(t.printCaption), ctl::MB_OK | ctl::MB_ICONWARNING, language_);
}

bool rpPassPrintServiceGate(const TrpPrintPort& port)
{
    const bool answers = sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None;
    port.TellServiceSilence();
    return answers;
}

// ---- the system's print dialog ------------------------------------------------------------------------

TrpSystemPrintDialog::TrpSystemPrintDialog(QPrinter* printer, const TrpPrintPort& port, QWidget* parent)
    : QPrintDialog(printer, parent), port_(port)
{
    // The toolkit's dialog asks about an existing file in a box of its own; the file is checked in done()
    // instead, so that the user is asked once, by the program's own boxes.
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    }
    // The whole path of the proposed file in view, not only its tail.
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("filename"))) {
        const int wanted = field->fontMetrics().horizontalAdvance(printer->outputFileName()) + 16;
        field->setMinimumWidth(std::min(wanted, 640));
    }
}

void TrpSystemPrintDialog::done(int result)
{
    if (result == QDialog::Accepted && !printer()->outputFileName().isEmpty() &&
        !port_.AcceptFile(printer()->outputFileName()))
        return;
    QPrintDialog::done(result);
}

void rpPreparePrintDialogPrinter(QPrinter& printer, const TrpReport& report)
{
    TrpPrinter& prn = Prn();
    const QString proposed = rpProposedPrintFile(report);
    // The toolkit names a file it proposes itself after the document.
    printer.setDocName(QFileInfo(proposed).completeBaseName());
    // Naming a printer asks the service about it.
    if (!prn.IsDefault() && prn.Printer && sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
        printer.setPrinterName(prn.Printers[prn.PrinterIndex]);
    else
        printer.setOutputFileName(proposed);
}

std::unique_ptr<QPrinter> rpNewPrintDialogPrinter(const TrpReport& report)
{
    const TrpPrintPort& port = rpPrintPortOf(report);
    rpPassPrintServiceGate(port);
    // The printer object asks the service for its default and its printers as it is made.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    rpPreparePrintDialogPrinter(*printer, report);
    // The dialog asks them again; a service that stopped answering meanwhile is told now, not waited for.
    rpPassPrintServiceGate(port);
    return printer;
}

void rpTakePrintDialogChoice(const QPrinter& printer)
{
    TrpPrinter& prn = Prn();
    const QString file = printer.outputFileName();
    int index = int(prn.Printers.indexOf(printer.printerName()));
    // A printer the service gained since the engine took its list (one plugged in meanwhile) is printed to,
    // not a file in its place.
    if (file.isEmpty() && index < 0 && !printer.printerName().isEmpty()) {
        prn.TakeInstalledPrinters();
        index = int(prn.Printers.indexOf(printer.printerName()));
    }
    // A file, or a printer the engine does not know, goes through the engine's own PDF output.
    if (!file.isEmpty() || index < 0 || index == prn.DefaultIndex) {
        if (prn.PrinterIndex != prn.DefaultIndex)
            prn.SetPrinterIndex(prn.DefaultIndex);
        prn.OutputFile = file.isEmpty() ? QString() : absolute(file);
    } else {
        if (index != prn.PrinterIndex)
            prn.SetPrinterIndex(index);
        prn.OutputFile.clear();
    }
}

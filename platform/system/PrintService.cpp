#include "platform/system/PrintService.h"

#include <QFile>

#include <cups/cups.h>

namespace sys {

bool SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason)
{
    // The server named by the environment now, not the one a first use in this process found.
    cupsSetServer(nullptr);
    // "name/instance": the queue is the name; an instance only keeps options of its own.
    const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray file = QFile::encodeName(pdfFile);
    const QByteArray name = title.toUtf8();
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("document-format", "application/pdf", 0, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(), name.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job > 0)
        return true;
    if (reason) {
        const char* said = cupsLastErrorString();
        *reason = said && *said ? QString::fromUtf8(said) : QString::fromUtf8(ippErrorString(cupsLastError()));
    }
    return false;
}

} // namespace sys

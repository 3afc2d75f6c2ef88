#include "platform/system/PrintService.h"

#include <QFile>

#include <cups/cups.h>

#include <memory>

namespace sys {

namespace {

QString lastServiceError()
{
    const char* said = cupsLastErrorString();
    return said && *said ? QString::fromUtf8(said) : QString::fromUtf8(ippErrorString(cupsLastError()));
}

// A request to the service of its own: a service that stops answering holds the caller no longer than this.
constexpr int kServiceTimeoutMs = 5000;

} // namespace

int SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason)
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
        return job;
    if (reason)
        *reason = lastServiceError();
    return 0;
}

QString TPrintJobStatus::StateName() const
{
    switch (State) {
    case Pending: return QStringLiteral("pending");
    case Held: return QStringLiteral("held");
    case Processing: return QStringLiteral("processing");
    case Stopped: return QStringLiteral("stopped");
    case Cancelled: return QStringLiteral("cancelled");
    case Aborted: return QStringLiteral("aborted");
    case Completed: return QStringLiteral("completed");
    default:
        if (Gone)
            return QStringLiteral("unknown to the print service");
        return Error.isEmpty() ? QStringLiteral("not asked yet") : QStringLiteral("not answered");
    }
}

QString TPrintJobStatus::Said() const
{
    if (State == Unanswered && !Gone)
        return Error;
    QStringList reasons = Reasons;
    reasons.removeAll(QStringLiteral("none"));
    const QString keywords = reasons.join(QStringLiteral(", "));
    if (Message.isEmpty())
        return keywords;
    return keywords.isEmpty() ? Message : Message + QStringLiteral(" (") + keywords + QLatin1Char(')');
}

TPrintJobStatus PrintJobStatus(int job)
{
    TPrintJobStatus status;
    cupsSetServer(nullptr);
    const std::unique_ptr<http_t, void (*)(http_t*)> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kServiceTimeoutMs, nullptr), httpClose);
    if (!http) {
        status.Error = lastServiceError();
        return status;
    }
    // No callback: a request the service does not answer in time fails.
    httpSetTimeout(http.get(), kServiceTimeoutMs / 1000.0, nullptr, nullptr);

    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(http.get(), request, "/"), ippDelete);
    const ipp_status_t answer = cupsLastError();
    if (answer == IPP_STATUS_ERROR_NOT_FOUND) {
        status.Gone = true;
        return status;
    }
    if (!response || answer >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        status.Error = lastServiceError();
        return status;
    }
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        status.State = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            status.Reasons << QString::fromUtf8(ippGetString(a, i, nullptr));
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_ZERO))
        status.Message = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
    if (status.State == TPrintJobStatus::Unanswered)
        status.Error = QStringLiteral("the print service did not give the job's state");
    return status;
}

} // namespace sys

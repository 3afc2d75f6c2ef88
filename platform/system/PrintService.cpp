#include "platform/system/PrintService.h"

#include <QFile>

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/socket.h>

namespace sys {

namespace {

std::atomic<int> g_timeoutMs{5000};

} // namespace

std::chrono::milliseconds PrintServiceTimeout()
{
    return std::chrono::milliseconds(g_timeoutMs.load());
}

void SetPrintServiceTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMs = int(timeout.count());
}

void TPrintServiceCall::BreakOff()
{
    std::lock_guard<std::mutex> lock(mutex_);
    brokenOff_ = true;
    // Shut, not closed: the descriptor stays the request's own until it lets go of it.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

bool TPrintServiceCall::BrokenOff() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return brokenOff_;
}

bool TPrintServiceCall::Attach(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (brokenOff_)
        return false;
    fd_ = fd;
    return true;
}

void TPrintServiceCall::Detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = -1;
}

namespace {

using Clock = std::chrono::steady_clock;

QString serviceName()
{
    return QString::fromUtf8(cupsServer());
}

// One connection to the service, each request on it given PrintServiceTimeout() of silence at most. The
// library's own wait is cut into short steps, so that a request broken off from another thread ends at once
// even where the library reconnects after its connection was shut.
class TServiceConnection {
public:
    explicit TServiceConnection(TPrintServiceCall* call) : call_(call)
    {
        // The server named by the environment now, not the one a first use in this process found.
        cupsSetServer(nullptr);
        if (call_ && call_->BrokenOff()) {
            fault_ = TPrintServiceFault::BrokenOff;
            return;
        }
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             int(PrintServiceTimeout().count()), nullptr);
        if (!http_) {
            fault_ = TPrintServiceFault::Unreached;
            return;
        }
        if (call_ && !call_->Attach(httpGetFd(http_))) {
            fault_ = TPrintServiceFault::BrokenOff;
            return;
        }
        httpSetTimeout(http_, 0.25, &TServiceConnection::keepWaiting, this);
    }
    ~TServiceConnection()
    {
        if (call_)
            call_->Detach();
        if (http_)
            httpClose(http_);
    }
    TServiceConnection(const TServiceConnection&) = delete;
    TServiceConnection& operator=(const TServiceConnection&) = delete;

    bool Open() const { return fault_ == TPrintServiceFault::None; }
    // Whether the last request ran out of time or was broken off (the library's last error is not its).
    bool Cut() const { return fault_ != TPrintServiceFault::None; }
    http_t* Http() const { return http_; }

    // Before each request: its time starts now.
    void Arm()
    {
        deadline_ = Clock::now() + PrintServiceTimeout();
        fault_ = TPrintServiceFault::None;
    }

    // Why the last request failed: the connection's own fault when it had one, else the service's answer.
    TPrintServiceFault Fault() const
    {
        if (fault_ != TPrintServiceFault::None)
            return fault_;
        return call_ && call_->BrokenOff() ? TPrintServiceFault::BrokenOff : TPrintServiceFault::Refused;
    }

    // In words for the log; the library's last error only where the service answered (elsewhere it holds a
    // stale system error).
    QString Reason() const
    {
        switch (Fault()) {
        case TPrintServiceFault::Unreached:
            return QStringLiteral("the print service at \"%1\" could not be reached").arg(serviceName());
        case TPrintServiceFault::Silent:
            return QStringLiteral("the print service at \"%1\" did not answer within %2 ms")
                .arg(serviceName())
                .arg(PrintServiceTimeout().count());
        case TPrintServiceFault::BrokenOff: return QStringLiteral("the request was broken off");
        default: break;
        }
        const char* said = cupsLastErrorString();
        const QString words =
            said && *said ? QString::fromUtf8(said) : QString::fromUtf8(ippErrorString(cupsLastError()));
        return words.isEmpty() ? QStringLiteral("the print service gave no reason") : words;
    }

private:
    static int keepWaiting(http_t*, void* data)
    {
        auto* self = static_cast<TServiceConnection*>(data);
        if (self->call_ && self->call_->BrokenOff()) {
            self->fault_ = TPrintServiceFault::BrokenOff;
            return 0;
        }
        if (Clock::now() >= self->deadline_) {
            self->fault_ = TPrintServiceFault::Silent;
            return 0;
        }
        return 1;
    }

    TPrintServiceCall* const call_;
    http_t* http_ = nullptr;
    TPrintServiceFault fault_ = TPrintServiceFault::None;
    Clock::time_point deadline_ = Clock::now() + PrintServiceTimeout();
};

} // namespace

int SubmitPrintJob(const QString& printer, const QString& pdfFile, const QString& title, QString* reason,
                   TPrintServiceFault* fault)
{
    auto fail = [&](TPrintServiceFault why, const QString& words) {
        if (fault)
            *fault = why;
        if (reason)
            *reason = words;
        return 0;
    };
    QFile file(pdfFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(TPrintServiceFault::Refused, file.errorString());
    TServiceConnection service(nullptr);
    if (!service.Open())
        return fail(service.Fault(), service.Reason());
    http_t* http = service.Http();

    // "name/instance": the queue is the name; an instance only keeps options of its own.
    const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    const QByteArray resource = "/printers/" + queue;
    const QByteArray name = title.toUtf8();
    // The requests are made here, on this connection: the library's own job calls look the queue up on a
    // connection of their own, with no time limit.
    auto newRequest = [&](ipp_op_t op) {
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    };
    ipp_t* create = newRequest(IPP_OP_CREATE_JOB);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.constData());
    service.Arm();
    int job = 0;
    {
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(http, create, resource.constData()), ippDelete);
        if (response && !service.Cut() && cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE)
            if (ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
                job = ippGetInteger(id, 0);
    }
    if (job <= 0)
        return fail(service.Fault(), service.Reason());

    ipp_t* send = newRequest(IPP_OP_SEND_DOCUMENT);
    ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, name.constData());
    ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
    ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
    service.Arm();
    const bool started = cupsSendRequest(http, send, resource.constData(), CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE;
    ippDelete(send);
    bool sent = started;
    if (started) {
        char buffer[64 * 1024];
        for (qint64 n; sent && (n = file.read(buffer, sizeof buffer)) != 0;) {
            service.Arm();
            sent = n > 0 && cupsWriteRequestData(http, buffer, size_t(n)) == HTTP_STATUS_CONTINUE;
        }
        // The document is ended in any case: a request left open would hold the connection.
        service.Arm();
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsGetResponse(http, resource.constData()), ippDelete);
        sent = sent && response && !service.Cut() && cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
    }
    if (sent)
        return job;
    const TPrintServiceFault why = service.Fault();
    const QString words = service.Reason();
    // A job the service took without its document would wait in the queue for ever; one it said nothing of
    // is not asked about again.
    if (why == TPrintServiceFault::Refused) {
        ipp_t* cancel = newRequest(IPP_OP_CANCEL_JOB);
        ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
        service.Arm();
        ippDelete(cupsDoRequest(http, cancel, resource.constData()));
    }
    return fail(why, words);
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

TPrintJobStatus PrintJobStatus(int job, TPrintServiceCall* call)
{
    TPrintJobStatus status;
    TServiceConnection service(call);
    if (!service.Open()) {
        status.Fault = service.Fault();
        status.Error = service.Reason();
        return status;
    }

    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    service.Arm();
    const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(service.Http(), request, "/"), ippDelete);
    const ipp_status_t answer = cupsLastError();
    if (!service.Cut() && answer == IPP_STATUS_ERROR_NOT_FOUND) {
        status.Gone = true;
        return status;
    }
    if (!response || answer >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        status.Fault = service.Fault();
        status.Error = service.Reason();
        return status;
    }
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        status.State = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            status.Reasons << QString::fromUtf8(ippGetString(a, i, nullptr));
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_ZERO))
        status.Message = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
    if (status.State == TPrintJobStatus::Unanswered) {
        status.Fault = TPrintServiceFault::Refused;
        status.Error = QStringLiteral("the print service did not give the job's state");
    }
    return status;
}

} // namespace sys

#include "platform/system/PrintService.h"

#include "platform/rtl/Log.h"
#include "platform/system/TerminationSignals.h"

#include <QFile>

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The calling thread's own connection of the print library, the one the toolkit's printer queries use: not in
// the library's headers, but among the symbols it exports (since 2.3).
extern "C" http_t* _cupsConnect(void);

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

namespace {

// The socket a descriptor stands for, by its inode (0: none): a number the library reused is another socket.
unsigned long socketOf(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

} // namespace

TPrintServiceCall::~TPrintServiceCall()
{
    Detach();
}

void TPrintServiceCall::BreakOff()
{
    std::lock_guard<std::mutex> lock(mutex_);
    brokenOff_ = true;
    // Our own duplicate: shutting it ends the request's socket, and no file another thread opened since.
    if (own_ >= 0)
        ::shutdown(own_, SHUT_RDWR);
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
    const unsigned long socket = socketOf(fd);
    if (own_ >= 0 && socket == socket_)
        return true;
    if (own_ >= 0)
        ::close(own_);
    own_ = socket ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    socket_ = own_ >= 0 ? socket : 0;
    return true;
}

void TPrintServiceCall::Detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (own_ >= 0)
        ::close(own_);
    own_ = -1;
    socket_ = 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// Where a thread's print library is pointed while the service does not answer: a place no socket can ever be
// (a path under a device), so that every query fails at once.
constexpr char kNowhere[] = "/dev/null/no-print-service";
// Whether this thread's library is pointed there.
thread_local bool t_nowhere = false;

struct TServer {
    QByteArray Name;
    int Port = 0;
};

// The service the environment names now, not the one a first use on this thread found; the thread's library
// stays pointed where it was.
TServer serverNamedNow()
{
    cupsSetServer(nullptr);
    TServer server{QByteArray(cupsServer()), ippPort()};
    if (t_nowhere)
        cupsSetServer(kNowhere);
    return server;
}

// One connection to the service, each request on it given PrintServiceTimeout() of silence at most. The
// library's own wait is cut into short steps, so that a request broken off from another thread, or met by a
// termination signal, ends at once even where the library reconnects after its connection was shut.
class TServiceConnection {
public:
    explicit TServiceConnection(TPrintServiceCall* call) : call_(call), server_(serverNamedNow())
    {
        if (call_ && call_->BrokenOff()) {
            fault_ = TPrintServiceFault::BrokenOff;
            return;
        }
        http_ = httpConnect2(server_.Name.constData(), server_.Port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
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
        const QString name = QString::fromUtf8(server_.Name);
        switch (Fault()) {
        case TPrintServiceFault::Unreached:
            return QStringLiteral("the print service at \"%1\" could not be reached").arg(name);
        case TPrintServiceFault::Silent:
            return QStringLiteral("the print service at \"%1\" did not answer within %2 ms")
                .arg(name)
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
    static int keepWaiting(http_t* http, void* data)
    {
        auto* self = static_cast<TServiceConnection*>(data);
        // The program is closing: nothing is waited for any more.
        if (TTerminationSignals::Received() != 0) {
            self->fault_ = TPrintServiceFault::BrokenOff;
            return 0;
        }
        // Taken again here, on the request's own thread: the library may have reconnected meanwhile.
        if (self->call_ && !self->call_->Attach(httpGetFd(http))) {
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
    const TServer server_;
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

TPrintServiceFault AskPrintService(QString* reason)
{
    TServiceConnection service(nullptr);
    auto fail = [&](TPrintServiceFault why) {
        if (reason)
            *reason = service.Reason();
        return why;
    };
    if (!service.Open())
        return fail(service.Fault());
    // The smallest question it has: which printer is its default. Any answer will do, "none" included.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"printer-name"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    service.Arm();
    const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(service.Http(), request, "/"), ippDelete);
    if (service.Cut())
        return fail(service.Fault());
    // No answer and no time run out: the connection went before a word (a service going down).
    return response ? TPrintServiceFault::None : fail(TPrintServiceFault::Unreached);
}

// ---- the gate ---------------------------------------------------------------------------------------

namespace {

// What the gate found, for the whole process; never destroyed, as the library's waits may ask it at exit.
struct TGateState {
    std::mutex Mutex;
    bool Known = false;
    QByteArray Server;
    TPrintServiceFault Fault = TPrintServiceFault::None;
    Clock::time_point At{};
    bool ToTell = false;
    std::chrono::milliseconds Memory{60000};
    int Probes = 0;
};

TGateState& gateState()
{
    static TGateState* const state = new TGateState;
    return *state;
}

// A service that answered is asked again after this; one that did not, after the gate's memory.
constexpr std::chrono::milliseconds kAnswerMemory{2000};
// How often the library's wait comes back to us while the service says nothing.
constexpr std::chrono::milliseconds kTick{250};

// Per thread: the service its library was let through to, and how long the library's waits there have gone
// without a word since.
thread_local QByteArray t_server;
thread_local Clock::duration t_silence{};
thread_local Clock::time_point t_lastWait{};

// Whether what the gate found for the service still holds (called with the state locked).
bool fresh(const TGateState& g, const QByteArray& server, Clock::time_point now)
{
    return g.Known && g.Server == server &&
           now - g.At < (g.Fault == TPrintServiceFault::None ? kAnswerMemory : g.Memory);
}

// Takes what was found of the service; a silence is logged, and kept to be told, once until it answers again.
void record(const QByteArray& server, TPrintServiceFault fault, const QString& why)
{
    if (fault == TPrintServiceFault::BrokenOff)
        return;
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    const bool wasSilent = g.Known && g.Server == server && g.Fault == TPrintServiceFault::Silent;
    if (fault == TPrintServiceFault::Silent && !wasSilent) {
        g.ToTell = true;
        rtl::Log(QStringLiteral("Print service: %1; its printers are left out and asked for again in %2 s")
                     .arg(why)
                     .arg(g.Memory.count() / 1000));
    } else if (fault != TPrintServiceFault::Silent) {
        if (wasSilent)
            rtl::Log(QStringLiteral("Print service: the print service at \"%1\" answers again").arg(QString::fromUtf8(server)));
        g.ToTell = false;
    }
    g.Known = true;
    g.Server = server;
    g.Fault = fault;
    g.At = Clock::now();
}

// The wait of this thread's library connection, a quarter second at a time.
int libraryWait(http_t*, void*)
{
    if (TTerminationSignals::Received() != 0)
        return 0;
    const Clock::time_point now = Clock::now();
    {
        TGateState& g = gateState();
        std::lock_guard<std::mutex> lock(g.Mutex);
        // Found not to answer meanwhile: nothing more is waited for.
        if (fresh(g, t_server, now) && g.Fault != TPrintServiceFault::None)
            return 0;
    }
    // One wait comes back every quarter second; a longer gap is the next request's wait.
    const Clock::duration step = now - t_lastWait;
    t_silence += t_lastWait != Clock::time_point{} && step < std::chrono::seconds(1) ? step : Clock::duration(kTick);
    t_lastWait = now;
    if (t_silence < PrintServiceTimeout())
        return 1;
    record(t_server, TPrintServiceFault::Silent,
           QStringLiteral("the print service at \"%1\" did not answer the toolkit's printer query within %2 ms")
               .arg(QString::fromUtf8(t_server))
               .arg(PrintServiceTimeout().count()));
    return 0;
}

// Points this thread's library at the service, or at no service at all.
void pointLibrary(bool nowhere)
{
    cupsSetServer(nowhere ? kNowhere : nullptr);
    t_nowhere = nowhere;
}

} // namespace

TPrintServiceFault TPrintServiceGate::Pass()
{
    if (TTerminationSignals::Received() != 0) {
        pointLibrary(true);
        return TPrintServiceFault::BrokenOff;
    }
    const QByteArray server = serverNamedNow().Name;
    TPrintServiceFault fault = TPrintServiceFault::None;
    bool known = false;
    {
        TGateState& g = gateState();
        std::lock_guard<std::mutex> lock(g.Mutex);
        if (fresh(g, server, Clock::now())) {
            fault = g.Fault;
            known = true;
        }
    }
    if (!known) {
        QString why;
        fault = AskPrintService(&why);
        {
            TGateState& g = gateState();
            std::lock_guard<std::mutex> lock(g.Mutex);
            ++g.Probes;
        }
        record(server, fault, why);
    }
    if (fault != TPrintServiceFault::None) {
        pointLibrary(true);
        return fault;
    }
    pointLibrary(false);
    t_server = server;
    t_silence = {};
    t_lastWait = {};
    if (http_t* http = _cupsConnect())
        httpSetTimeout(http, std::chrono::duration<double>(kTick).count(), &libraryWait, nullptr);
    return fault;
}

bool TPrintServiceGate::TakeSilenceToTell()
{
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    const bool tell = g.ToTell && g.Fault == TPrintServiceFault::Silent;
    g.ToTell = false;
    return tell;
}

void TPrintServiceGate::SetMemory(std::chrono::milliseconds memory)
{
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    g.Memory = memory;
    g.Known = false;
    g.ToTell = false;
}

int TPrintServiceGate::Probes()
{
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    return g.Probes;
}

} // namespace sys

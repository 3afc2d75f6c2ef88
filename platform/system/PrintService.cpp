#include "platform/system/PrintService.h"

#include "platform/rtl/Log.h"
#include "platform/system/PrintServiceWait.h"
#include "platform/system/TerminationSignals.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QPointer>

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

// How often the library's wait comes back to us while the service says nothing.
constexpr std::chrono::milliseconds kTick{250};

// Where a thread's print library is pointed while the service does not answer: a place no socket can ever be
// (a path under a device), so that every query fails at once.
constexpr char kNowhere[] = "/dev/null/no-print-service";
// Whether this thread's library is pointed there.
thread_local bool t_nowhere = false;
// The thread's own connection of the library, the one the toolkit's questions go through.
thread_local TPrintServiceWait t_library;

// Points this thread's library at a service (nullptr: the one the environment names); the library closes its
// connection as it does.
void pointLibraryAt(const char* server)
{
    t_library.Forget();
    cupsSetServer(server);
}

struct TServer {
    QByteArray Name;
    int Port = 0;
};

// The service the environment names now, not the one a first use on this thread found; the thread's library
// stays pointed where it was.
TServer serverNamedNow()
{
    pointLibraryAt(nullptr);
    TServer server{QByteArray(cupsServer()), ippPort()};
    if (t_nowhere)
        pointLibraryAt(kNowhere);
    return server;
}

// One connection to the service, each request on it given `limit` of silence at most (PrintServiceTimeout()
// unless told). The library's own wait is cut into short steps, so that a request broken off from another
// thread ends at once even where the library reconnects after its connection was shut; a termination signal
// ends it at once, on this thread, also where the library's wait returns to no one.
class TServiceConnection {
public:
    explicit TServiceConnection(TPrintServiceCall* call,
                                std::chrono::milliseconds limit = PrintServiceTimeout())
        : call_(call), limit_(limit), server_(serverNamedNow())
    {
        if (call_ && call_->BrokenOff()) {
            fault_ = TPrintServiceFault::BrokenOff;
            return;
        }
        http_ = httpConnect2(server_.Name.constData(), server_.Port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             int(limit_.count()), nullptr);
        if (!http_) {
            fault_ = TPrintServiceFault::Unreached;
            return;
        }
        if (call_ && !call_->Attach(httpGetFd(http_))) {
            fault_ = TPrintServiceFault::BrokenOff;
            return;
        }
        wait_.Watch(httpGetFd(http_));
        httpSetTimeout(http_, std::chrono::duration<double>(kTick).count(), &TServiceConnection::keepWaiting, this);
    }
    ~TServiceConnection()
    {
        if (call_)
            call_->Detach();
        wait_.Forget();
        if (http_)
            httpClose(http_);
    }
    TServiceConnection(const TServiceConnection&) = delete;
    TServiceConnection& operator=(const TServiceConnection&) = delete;

    bool Open() const { return fault_ == TPrintServiceFault::None; }
    // Whether the last request ran out of time or was broken off (the library's last error is not its); one a
    // termination signal answered in the service's place is broken off.
    bool Cut() const { return fault_ != TPrintServiceFault::None || wait_.Answered(); }
    http_t* Http() const { return http_; }

    // Before each request: its time starts now.
    void Arm()
    {
        deadline_ = Clock::now() + limit_;
        fault_ = TPrintServiceFault::None;
    }

    // Why the last request failed: the connection's own fault when it had one, else the service's answer.
    TPrintServiceFault Fault() const
    {
        if (fault_ != TPrintServiceFault::None)
            return fault_;
        return (call_ && call_->BrokenOff()) || wait_.Answered() ? TPrintServiceFault::BrokenOff
                                                                 : TPrintServiceFault::Refused;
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
                .arg(limit_.count());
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
        self->wait_.Watch(httpGetFd(http));
        // Ended at the last return within the limit, not the first past it.
        if (Clock::now() + kTick > self->deadline_) {
            self->fault_ = TPrintServiceFault::Silent;
            return 0;
        }
        return 1;
    }

    TPrintServiceCall* const call_;
    const std::chrono::milliseconds limit_;
    const TServer server_;
    http_t* http_ = nullptr;
    TPrintServiceWait wait_;
    TPrintServiceFault fault_ = TPrintServiceFault::None;
    Clock::time_point deadline_ = Clock::now() + limit_;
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

namespace {

// Whether the service answers within `limit`.
TPrintServiceFault askPrintService(QString* reason, std::chrono::milliseconds limit)
{
    TServiceConnection service(nullptr, limit);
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

} // namespace

TPrintServiceFault AskPrintService(QString* reason)
{
    return askPrintService(reason, PrintServiceTimeout());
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
    // A silence is going on, the one the operator is told of: from the first time the service was found not to
    // answer to its next answer, or, where it answered the gate and then held the toolkit's questions
    // (Stalled), to the first hold in which the toolkit's questions were answered. Its answers to the gate meanwhile
    // let the toolkit ask again, but are no end of it.
    bool Silence = false;
    bool Stalled = false;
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
// The library's first return to us in a request's wait: it first waits a second of its own for the service to
// take the request, with no return at all, then a tick.
constexpr std::chrono::milliseconds kFirstReturn{1000 + kTick.count()};

// Per thread: the service its library was let through to.
thread_local QByteArray t_server;

// What the print service has taken of the thread's current hold: everything the gate's checks and the library's
// waits took since the thread's event loop last waited for events, which may not pass the service's limit in
// all. On a thread without an event loop each pass of the gate starts a hold, and so does another service.
struct THold {
    QByteArray Server;
    Clock::duration Spent{};
    Clock::time_point LastReturn{}; // the library's last return to us in it
    bool LetThrough = false;        // the gate let the library ask the service in it
    bool Cut = false;               // and a wait of the library was ended by us (the limit, a signal)
    QPointer<QAbstractEventDispatcher> Loop;
};
thread_local THold t_hold;

void endHold()
{
    // The toolkit asked the service in this hold and had its answers: a stall before is over.
    if (t_hold.LetThrough && !t_hold.Cut && TTerminationSignals::Received() == 0) {
        TGateState& g = gateState();
        std::lock_guard<std::mutex> lock(g.Mutex);
        if (g.Silence && g.Stalled && g.Server == t_hold.Server && g.Fault == TPrintServiceFault::None) {
            g.Silence = g.Stalled = g.ToTell = false;
            rtl::Log(QStringLiteral("Print service: the print service at \"%1\" answers the toolkit again")
                         .arg(QString::fromUtf8(t_hold.Server)));
        }
    }
    t_hold.Spent = {};
    t_hold.LastReturn = {};
    t_hold.LetThrough = t_hold.Cut = false;
}

void openHold(const QByteArray& server)
{
    QAbstractEventDispatcher* const loop = QAbstractEventDispatcher::instance();
    if (!loop || t_hold.Server != server)
        endHold();
    t_hold.Server = server;
    if (!loop || t_hold.Loop == loop)
        return;
    t_hold.Loop = loop;
    // Emitted on the loop's own thread, whose hold it ends.
    QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, [] { endHold(); });
}

// Whether what the gate found for the service still holds (called with the state locked).
bool fresh(const TGateState& g, const QByteArray& server, Clock::time_point now)
{
    return g.Known && g.Server == server &&
           now - g.At < (g.Fault == TPrintServiceFault::None ? kAnswerMemory : g.Memory);
}

// Takes what was found of the service. A silence is logged and kept to be told once, until it is over; a service
// that held the toolkit after answering the gate (`stalled`) is logged each time it does.
void record(const QByteArray& server, TPrintServiceFault fault, const QString& why, bool stalled = false)
{
    if (fault == TPrintServiceFault::BrokenOff)
        return;
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    if (g.Known && g.Server != server)
        g.Silence = g.Stalled = g.ToTell = false;
    if (fault == TPrintServiceFault::Silent) {
        if (!g.Silence || stalled)
            rtl::Log(QStringLiteral("Print service: %1; its printers are left out and asked for again in %2 s")
                         .arg(why)
                         .arg(g.Memory.count() / 1000));
        if (!g.Silence)
            g.ToTell = true;
        g.Silence = true;
        g.Stalled = g.Stalled || stalled;
    } else if (g.Silence) {
        const QString name = QString::fromUtf8(server);
        if (g.Stalled) {
            rtl::Log(QStringLiteral("Print service: the print service at \"%1\" answers the program again; the "
                                    "toolkit may ask it").arg(name));
        } else {
            rtl::Log(QStringLiteral("Print service: the print service at \"%1\" answers again").arg(name));
            g.Silence = g.ToTell = false;
        }
    }
    g.Known = true;
    g.Server = server;
    g.Fault = fault;
    g.At = Clock::now();
}

// The wait of this thread's library connection: it comes back here each tick it hears nothing.
int libraryWait(http_t* http, void*)
{
    const int fd = httpGetFd(http);
    // It has read every answer of ours (or filled our socket with requests): more of the same.
    if (t_library.KeepAnswering(fd))
        return 1;
    t_library.Watch(fd);
    const Clock::time_point now = Clock::now();
    const Clock::duration step = t_hold.LastReturn == Clock::time_point{}
                                     ? Clock::duration(kFirstReturn)
                                     : std::min<Clock::duration>(now - t_hold.LastReturn, kFirstReturn);
    t_hold.Spent += step;
    t_hold.LastReturn = now;
    bool stop = TTerminationSignals::Received() != 0;
    if (!stop) {
        // Found not to answer meanwhile: nothing more is waited for.
        TGateState& g = gateState();
        std::lock_guard<std::mutex> lock(g.Mutex);
        stop = fresh(g, t_server, now) && g.Fault != TPrintServiceFault::None;
    }
    // Ended at the last return within the limit, not the first past it.
    if (!stop && t_hold.Spent + kTick < PrintServiceTimeout())
        return 1;
    t_hold.Cut = true;
    if (!stop) {
        record(t_server, TPrintServiceFault::Silent,
               QStringLiteral("the print service at \"%1\" answered the program and then kept the toolkit's "
                              "question waiting, %2 ms in all")
                   .arg(QString::fromUtf8(t_server))
                   .arg(std::chrono::duration_cast<std::chrono::milliseconds>(t_hold.Spent).count()),
               true);
    }
    // This request and whatever the library still asks in the toolkit's call are answered by us, at once.
    return t_library.AnswerInPlace(fd) ? 1 : 0;
}

// Points this thread's library at the service, or at no service at all.
void pointLibrary(bool nowhere)
{
    pointLibraryAt(nowhere ? kNowhere : nullptr);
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
    openHold(server);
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
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(PrintServiceTimeout() - t_hold.Spent);
        if (left.count() <= 0) {
            // This hold has waited on it its whole limit already.
            fault = TPrintServiceFault::Silent;
            t_hold.Cut = true;
            record(server, fault,
                   QStringLiteral("the print service at \"%1\" kept the program waiting %2 ms in all")
                       .arg(QString::fromUtf8(server))
                       .arg(PrintServiceTimeout().count()),
                   true);
        } else {
            QString why;
            const Clock::time_point asked = Clock::now();
            fault = askPrintService(&why, left);
            t_hold.Spent += Clock::now() - asked;
            {
                TGateState& g = gateState();
                std::lock_guard<std::mutex> lock(g.Mutex);
                ++g.Probes;
            }
            record(server, fault, why);
        }
    }
    if (fault != TPrintServiceFault::None) {
        pointLibrary(true);
        return fault;
    }
    pointLibrary(false);
    t_server = server;
    t_hold.LetThrough = true;
    if (http_t* http = _cupsConnect()) {
        httpSetTimeout(http, std::chrono::duration<double>(kTick).count(), &libraryWait, nullptr);
        t_library.Watch(httpGetFd(http));
    }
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
    {
        TGateState& g = gateState();
        std::lock_guard<std::mutex> lock(g.Mutex);
        g.Memory = memory;
        g.Known = false;
        g.ToTell = false;
        g.Silence = false;
        g.Stalled = false;
    }
    // Nor has the service taken anything of this thread's hold.
    t_hold.LetThrough = false;
    endHold();
}

int TPrintServiceGate::Probes()
{
    TGateState& g = gateState();
    std::lock_guard<std::mutex> lock(g.Mutex);
    return g.Probes;
}

} // namespace sys

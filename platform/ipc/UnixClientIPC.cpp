/*
 * Keeps one client's link to the capture server over a Unix socket. Connect checks the socket
 * folder and tries to link; if nothing answers, it starts the server detached and leaves
 * connected_ set, so later calls link lazily through ensureLinked. Each request sends one
 * fixed-size header, and awaitReply reads headers until a Reply arrives, passing Event headers to
 * deliver and skipping their payloads. Between requests a QSocketNotifier drives onReadable, which
 * reads whole notifications while data is pending. Any transfer failure closes the descriptor
 * through unlink, and the next request links again and resends the wanted subscriptions from
 * subs_.
 */
#include "platform/ipc/UnixClientIPC.h"

#include "platform/ipc/CaptureProtocol.h"
#include "platform/ipc/IpcLimits.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <poll.h>
#include <unistd.h>

namespace ipc {

namespace {

// A server started by the client ends by itself this many seconds after its last client left.
constexpr const char* kIdleExitSeconds = "5";

// The server outlives the journal's session; it tells its troubles on the journal's own error output.
sys::TChildProcess::Setup serverSetup()
{
    sys::TChildProcess::Setup setup;
    setup.output = sys::TChildProcess::Channel::Inherit;
    setup.errors = sys::TChildProcess::Channel::Inherit;
    setup.ownSession = true;
    return setup;
}

// Event codes from kReadFrame up to, but not including, kReadFormat are frame events; every other
// code, including those past kReadFormat, counts as status.
uint32_t classOf(uint16_t event)
{
    return event >= kReadFrame && event < kReadFormat ? kEventFrames : kEventStatus;
}

} // namespace

TUnixClientIPC::TUnixClientIPC(std::string socketPath) : socketPath_(std::move(socketPath)) {}

TUnixClientIPC::~TUnixClientIPC()
{
    unlink();
}

bool TUnixClientIPC::Connect(int clientId, const char* serverPath)
{
    clientId_ = clientId;
    serverPath_ = serverPath ? serverPath : "";
    refusal_ = {};
    // make is false here: a missing folder passes, since the server makes it when it listens; a
    // refused folder is kept in refusal_ together with the reason.
    if (std::string why; !SocketFolderIsPrivate(socketPath_, false, &why)) {
        refusal_ = {SocketFolder(socketPath_), why};
        connected_ = false;
        return false;
    }
    // Set before linking so that, when the server has to be started, ensureLinked keeps trying
    // link on later requests.
    connected_ = true;
    if (link())
        return true;
    // Nothing answers yet: start the server; the requests that follow reach it once it listens.
    const QFileInfo program(QString::fromLocal8Bit(serverPath_.c_str()));
    // Connect counts as successful once StartDetached reports success, though no link exists yet;
    // it fails when the path is empty, not an executable file, or the start fails.
    if (!serverPath_.empty() && program.isFile() && program.isExecutable() &&
        sys::StartDetached(program.absoluteFilePath(),
                           {QStringLiteral("--socket"), QString::fromLocal8Bit(socketPath_.c_str()),
                            QStringLiteral("--idle-exit"), QString::fromLatin1(kIdleExitSeconds)},
                           serverSetup()))
        return true;
    connected_ = false;
    return false;
}

bool TUnixClientIPC::ensureLinked()
{
    // An open descriptor counts as linked without being checked; otherwise a link is tried only
    // after a successful Connect and no Disconnect since.
    return fd_ >= 0 || (connected_ && link());
}

bool TUnixClientIPC::link()
{
    // Any earlier descriptor and notifier are dropped first, so link can be retried after a
    // failure.
    unlink();
    fd_ = ConnectUnix(socketPath_);
    if (fd_ < 0)
        return false;
    Header reply;
    // Hello carries the client id in a; a socket that accepts but never answers within timeoutMs_
    // is closed and not kept.
    if (!send(uint16_t(Op::Hello), 0, uint32_t(clientId_), 0) || !awaitReply(reply)) {
        unlink();
        return false;
    }
    // The notifier is made only after the handshake, so the Hello reply is read synchronously by
    // awaitReply rather than by onReadable.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    // The server holds no subscriptions for a fresh link, so those still wanted are sent again.
    sendSubscriptions();
    return true;
}

void TUnixClientIPC::unlink()
{
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TUnixClientIPC::send(uint16_t op, uint16_t code, uint32_t a, uint32_t b)
{
    Header h;
    h.op = op;
    h.code = code;
    h.a = a;
    h.b = b;
    // Every request fits in one header of kHeaderSize bytes; a failed or timed-out send drops the
    // link.
    uint8_t bytes[kHeaderSize];
    Encode(h, bytes);
    if (SendAll(fd_, bytes, kHeaderSize, timeoutMs_))
        return true;
    unlink();
    return false;
}

bool TUnixClientIPC::awaitReply(Header& reply)
{
    for (;;) {
        uint8_t bytes[kHeaderSize];
        if (!RecvAll(fd_, bytes, kHeaderSize, timeoutMs_))
            break;
        const Header h = Decode(bytes);
        // A wrong magic or a payload over kMaxPayload means the stream can no longer be followed.
        if (h.magic != kMagic || h.b > kMaxPayload)
            break;
        // Events may arrive ahead of the reply; they are delivered and their payload is skipped so
        // the next header lines up.
        if (h.op == uint16_t(Kind::Event)) {
            deliver(h.code);
            if (!drain(h.b))
                break;
            continue;
        }
        if (h.op != uint16_t(Kind::Reply))
            break;
        reply = h;
        return true;
    }
    // Out of step, silent or gone: the next request links again.
    unlink();
    return false;
}

bool TUnixClientIPC::drain(uint32_t n)
{
    char sink[4096];
    while (n > 0) {
        // Reads at most 4096 bytes at a time into scratch space; n = 10000 is read as 4096, 4096
        // and 1808.
        const uint32_t part = n < sizeof sink ? n : uint32_t(sizeof sink);
        if (!RecvAll(fd_, sink, part, timeoutMs_))
            return false;
        n -= part;
    }
    return true;
}

bool TUnixClientIPC::Read(void* buffer, uint32_t* count, uint16_t code)
{
    if (!buffer || !count || !ensureLinked())
        return false;
    // a carries the buffer size; the reply's b gives the length of the payload that follows its
    // header.
    if (!send(uint16_t(Op::Read), code, *count, 0))
        return false;
    Header reply;
    if (!awaitReply(reply))
        return false;
    if (reply.a != uint32_t(Status::Ok) || reply.b > *count) {
        // Refused, or more than the buffer holds (a server of another build): nothing is written.
        if (!drain(reply.b))
            unlink();
        return false;
    }
    // A short payload leaves the stream out of step, so the link is dropped.
    if (!RecvAll(fd_, buffer, reply.b, timeoutMs_)) {
        unlink();
        return false;
    }
    *count = reply.b;
    return true;
}

bool TUnixClientIPC::Ping()
{
    Header reply;
    // Any Reply counts, whatever status it carries; its payload is skipped so the stream stays
    // aligned.
    return ensureLinked() && send(uint16_t(Op::Ping), 0, 0, 0) && awaitReply(reply) && drain(reply.b);
}

bool TUnixClientIPC::Subscribe(QObject* window, int event)
{
    if (!window || (uint32_t(event) != kEventStatus && uint32_t(event) != kEventFrames))
        return false;
    for (const Subscription& s : subs_)
        if (s.window == window && s.eventClass == uint32_t(event))
            return true;
    // The subscription is recorded even without a link, so the next link sends it; the return
    // value says only whether it reached the server now.
    subs_.push_back({window, uint32_t(event)});
    return ensureLinked() && send(uint16_t(Op::Subscribe), 0, uint32_t(event), 0);
}

bool TUnixClientIPC::Unsubscribe(QObject* window, int event)
{
    // event 0 removes every class for the window; subscriptions whose window has been destroyed
    // are pruned at the same time.
    std::erase_if(subs_, [&](const Subscription& s) {
        return s.window.isNull() || (s.window == window && (event == 0 || s.eventClass == uint32_t(event)));
    });
    // The window's pending frame flags go for every event code, so deliver makes fresh ones if it
    // subscribes again.
    std::erase_if(outstanding_, [&](const auto& entry) { return entry.first.first == window; });
    // Without a link nothing is sent: the next link subscribes only what subs_ still holds.
    if (fd_ < 0)
        return true;
    // The server keeps one subscription per class and link: a class goes when no window wants it.
    for (uint32_t cls : {kEventStatus, kEventFrames}) {
        const bool wanted = std::any_of(subs_.begin(), subs_.end(), [&](const Subscription& s) { return s.eventClass == cls; });
        if (!wanted && !send(uint16_t(Op::Unsubscribe), 0, cls, 0))
            return false;
    }
    return true;
}

void TUnixClientIPC::sendSubscriptions()
{
    for (uint32_t cls : {kEventStatus, kEventFrames})
        if (std::any_of(subs_.begin(), subs_.end(), [&](const Subscription& s) { return s.eventClass == cls; }))
            if (!send(uint16_t(Op::Subscribe), 0, cls, 0))
                return;
}

bool TUnixClientIPC::SendCommand(int command, int argument)
{
    return ensureLinked() && send(uint16_t(Op::Command), 0, uint32_t(command), uint32_t(argument));
}

bool TUnixClientIPC::Disconnect()
{
    // Bye is best effort; its failure is ignored, and Disconnect always returns true.
    if (fd_ >= 0)
        send(uint16_t(Op::Bye), 0, 0, 0);
    unlink();
    connected_ = false;
    subs_.clear();
    outstanding_.clear();
    return true;
}

void TUnixClientIPC::onReadable()
{
    // Whole notifications only; a reply never comes unasked.
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        // A zero time-out stops the loop as soon as nothing more is pending, so the event loop is
        // never held.
        if (::poll(&p, 1, 0) <= 0)
            return;
        if (!(p.revents & POLLIN)) {
            unlink(); // hung up
            return;
        }
        uint8_t bytes[kHeaderSize];
        if (!RecvAll(fd_, bytes, kHeaderSize, timeoutMs_)) {
            unlink();
            return;
        }
        const Header h = Decode(bytes);
        // Payloads are never used here; an unasked Reply is read and discarded like an event's
        // payload.
        if (h.magic != kMagic || h.b > kMaxPayload || !drain(h.b)) {
            unlink();
            return;
        }
        if (h.op == uint16_t(Kind::Event))
            deliver(h.code);
    }
}

void TUnixClientIPC::deliver(uint16_t event)
{
    const uint32_t cls = classOf(event);
    // The low 16 bits of the client id go above the event code; client 3 and event 0x0012 give
    // 0x00030012.
    const uint32_t wParam = (uint32_t(uint16_t(clientId_)) << 16) | event;
    for (const Subscription& s : subs_) {
        if (s.eventClass != cls || s.window.isNull())
            continue;
        std::shared_ptr<bool> flag;
        // Frame events are coalesced per window and event code: the shared flag stays true until
        // the receiver clears it, and frames arriving meanwhile post nothing. Status events are
        // always posted, with no flag.
        if (cls == kEventFrames) {
            auto& slot = outstanding_[{s.window.data(), event}];
            if (!slot)
                slot = std::make_shared<bool>(false);
            if (*slot)
                continue; // the window has not taken the last one yet
            *slot = true;
            flag = slot;
        }
        // Qt takes ownership of the posted event.
        QCoreApplication::postEvent(s.window.data(), new TServerMessage(wParam, flag));
    }
}

} // namespace ipc

#include "tools/velt-capture/CaptureServer.h"

#include "platform/ipc/IpcLimits.h"
#include "platform/ipc/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <unordered_map>

using namespace ipc;

namespace {

using Clock = std::chrono::steady_clock;

// A client with this much unsent gets no further frame notices, and its further requests stay unread,
// until it reads.
constexpr size_t kBacklog = 64 * 1024;
// Requests read ahead of their handling, per client.
constexpr size_t kReadAhead = 64 * 1024;
// The longest the loop sleeps, so that Stop() and the idle time-out are seen.
constexpr int kTickMs = 100;
// With no descriptor left even to turn a client away, the listening socket rests this long.
constexpr auto kListenRest = std::chrono::seconds(1);
// Connections taken in one pass of the loop: a flood of them never holds the others up.
constexpr int kAcceptsPerPass = 64;
// Clients dropped for the bound on replies are said at most this often.
constexpr auto kDroppedSaidEvery = std::chrono::seconds(1);
// A client that has not said who it is this long after it came leaves first for a newcomer when the descriptors
// run out: a client's Hello comes at once.
constexpr auto kSayWhoWithin = std::chrono::seconds(1);
// The heap is trimmed at most this often while clients come and go.
constexpr auto kTrimEvery = std::chrono::seconds(1);

int openReserve()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TCaptureServer::TCaptureServer(std::vector<std::unique_ptr<TFrameSource>> devices, int listenFd, int idleExitMs)
    : listenFd_(listenFd), reserveFd_(openReserve()), idleExitMs_(idleExitMs), lastClient_(Clock::now())
{
    for (auto& d : devices)
        devices_.push_back({std::move(d), {}});
}

TCaptureServer::~TCaptureServer()
{
    for (auto& c : clients_)
        ::close(c->fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (reserveFd_ >= 0)
        ::close(reserveFd_);
}

int TCaptureServer::Run()
{
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.clear();
        const bool listening = Clock::now() >= listenPausedUntil_;
        fds.push_back({listening ? listenFd_ : -1, POLLIN, 0});
        const size_t polled = clients_.size();
        for (auto& c : clients_) {
            // Requests are taken while there is room for them and the replies before them have gone.
            const bool takes = c->in.size() < kReadAhead && c->Unsent() <= kBacklog;
            fds.push_back({c->fd, short((takes ? POLLIN : 0) | (c->Unsent() ? POLLOUT : 0)), 0});
        }
        int timeout = kTickMs;
        for (auto& d : devices_) {
            fds.push_back({d.source->PollFd(), POLLIN, 0}); // -1 is ignored by poll
            if (const int ms = d.source->MsUntilFrame(); ms >= 0)
                timeout = std::min(timeout, ms);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::perror("velt-capture: poll");
            return 1;
        }
        for (size_t i = 0; i < polled; ++i) {
            Client& c = *clients_[i];
            if (c.closing)
                continue; // dropped meanwhile to make room
            const short ev = fds[1 + i].revents;
            if (ev & (POLLHUP | POLLERR))
                c.closing = true; // gone: nothing more can be read or delivered
            else if (ev & POLLIN)
                receive(c);
            if (!c.closing && c.Unsent())
                flush(c);
            serve(c);
        }
        for (size_t n = 0; n < devices_.size(); ++n) {
            const pollfd& p = fds[1 + polled + n];
            const bool clocked = devices_[n].source->MsUntilFrame() == 0;
            const bool readable = p.fd >= 0 && (p.revents & POLLIN);
            if (clocked || readable)
                grab(n);
        }
        if (sweep()) {
            listenPausedUntil_ = {}; // a descriptor came free
            outOfDescriptors_ = false;
        }
        if (droppedUnsaid_ && Clock::now() - droppedSaid_ >= kDroppedSaidEvery) {
            std::fprintf(stderr, "velt-capture: %zu client(s) dropped: their unread replies passed the bound of %zu bytes\n",
                         droppedUnsaid_, kMaxQueuedReplyBytes);
            droppedUnsaid_ = 0;
            droppedSaid_ = Clock::now();
        }
        if (fds[0].revents & POLLIN) {
            accept();
            sweep(); // those that left for new ones: the next poll holds no more entries than descriptors
        }
        giveBackMemory();
        const auto t = Clock::now();
        if (!clients_.empty())
            lastClient_ = t;
        else if (idleExitMs_ > 0 && t - lastClient_ > std::chrono::milliseconds(idleExitMs_))
            return 0;
    }
    return 0;
}

bool TCaptureServer::sweep()
{
    const size_t before = clients_.size();
    std::erase_if(clients_, [this](const std::unique_ptr<Client>& c) {
        if (!c->closing)
            return false;
        queued_ -= c->Unsent();
        if (c->fd >= 0)
            ::close(c->fd);
        return true;
    });
    if (clients_.size() == before)
        return false;
    leftSinceTrim_ = true;
    return true;
}

void TCaptureServer::giveBackMemory()
{
    const auto now = Clock::now();
    if (!leftSinceTrim_ || now - trimmed_ < kTrimEvery)
        return;
    // free() hands back only the top of the heap, and the small blocks of clients that came later sit above the
    // replies freed for those that left: untrimmed, what a flood of clients took stays resident after it. (The
    // server keeps the allocator's defaults, not the journal's keep-freed-memory setting: the heap reuses a frame's
    // room for the next frame as it is.)
    ::malloc_trim(0);
    leftSinceTrim_ = false;
    trimmed_ = now;
}

void TCaptureServer::accept()
{
    for (int taken = 0; taken < kAcceptsPerPass; ++taken) {
        if (const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); fd >= 0) {
            if (PeerIsSameUser(fd))
                admit(fd);
            else
                ::close(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EMFILE && errno != ENFILE)
            return;
        if (!outOfDescriptors_)
            std::fprintf(stderr, "velt-capture: out of descriptors (%s): clients that have not said who they are, "
                                 "else clients that read nothing, else the newest of a process that holds more than "
                                 "the newcomer's, leave for new ones; without them new clients are turned away until "
                                 "one leaves\n",
                         std::strerror(errno));
        outOfDescriptors_ = true;
        // The descriptors run out whether a newcomer waits or not: it is taken on the reserve descriptor before
        // anyone leaves for it. Then it takes the place of a client that leaves, or it is closed at once, so that
        // its client hears and the listening socket does not stay readable, which would wake the loop without end.
        int late = -1;
        if (reserveFd_ >= 0) {
            ::close(reserveFd_);
            late = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }
        Client* leaving = nullptr;
        if (late >= 0 && PeerIsSameUser(late)) {
            leaving = spareClient();
            if (!leaving)
                leaving = crowdingClient(PeerProcess(late));
        }
        if (leaving)
            drop(*leaving, true);
        else if (late >= 0)
            ::close(late);
        reserveFd_ = openReserve();
        if (leaving)
            admit(late);
        if (reserveFd_ < 0) {
            // The whole system is out: the waiting clients wait, and the socket is looked at again later.
            listenPausedUntil_ = Clock::now() + kListenRest;
            reserveFd_ = openReserve();
            return;
        }
        if (late < 0)
            return;
    }
}

void TCaptureServer::admit(int fd)
{
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->peer = PeerProcess(fd);
    c->since = Clock::now();
    // What it said on connecting (a client's Hello comes at once) is taken now: a client that said who it is
    // is never one that leaves for the next newcomer for want of it.
    receive(*c);
    serve(*c);
    clients_.push_back(std::move(c));
}

TCaptureServer::Client* TCaptureServer::crowdingClient(int peer) const
{
    // What a client says of itself any program may say; the process that connected it the system records.
    std::unordered_map<int, size_t> held;
    for (const auto& c : clients_)
        if (!c->closing)
            ++held[c->peer];
    const auto mine = held.find(peer);
    const size_t own = mine == held.end() ? 0 : mine->second;
    int most = peer;
    size_t mostHeld = own;
    for (const auto& [p, n] : held)
        if (n > mostHeld) {
            most = p;
            mostHeld = n;
        }
    if (mostHeld < own + 2)
        return nullptr; // no process gives up its last for another, nor one for a newcomer that would then hold more
    // First come, first kept: the process's newest goes.
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it)
        if (!(*it)->closing && (*it)->peer == most)
            return it->get();
    return nullptr;
}

TCaptureServer::Client* TCaptureServer::spareClient() const
{
    const auto now = Clock::now();
    Client* silent = nullptr;
    Client* stalled = nullptr;
    for (const auto& c : clients_) {
        if (c->closing)
            continue;
        if (!c->hello) {
            // One that came a moment ago may have said it already, unread yet.
            if (now - c->since >= kSayWhoWithin && (!silent || c->since < silent->since))
                silent = c.get();
        } else if (c->Unsent() > kBacklog && (!stalled || c->moved < stalled->moved)) {
            stalled = c.get();
        }
    }
    return silent ? silent : stalled;
}

void TCaptureServer::drop(Client& c, bool close)
{
    queued_ -= c.Unsent();
    c.closing = true;
    std::vector<uint8_t>().swap(c.out);
    std::vector<uint8_t>().swap(c.in);
    c.sent = 0;
    c.held.clear();
    if (close && c.fd >= 0) {
        ::close(c.fd);
        c.fd = -1;
    }
}

bool TCaptureServer::makeRoom(Client& c, size_t bytes)
{
    // A client that reads sees its replies go out all the time; one that does not holds them longest.
    while (queued_ + bytes > kMaxQueuedReplyBytes) {
        Client* stalest = nullptr;
        for (const auto& o : clients_)
            if (!o->closing && o->Unsent() && (!stalest || o->moved < stalest->moved))
                stalest = o.get();
        if (!stalest)
            break; // nothing to take back: cannot happen while one reply is below the bound
        drop(*stalest, false);
        ++droppedUnsaid_;
        if (stalest == &c)
            return false;
    }
    return true;
}

void TCaptureServer::appendOut(Client& c, const uint8_t* data, size_t n)
{
    if (!c.Unsent())
        c.moved = Clock::now();
    c.out.insert(c.out.end(), data, data + n);
    queued_ += n;
}

void TCaptureServer::receive(Client& c)
{
    uint8_t buf[4096];
    while (c.in.size() < kReadAhead) {
        const ssize_t r = ::recv(c.fd, buf, std::min(sizeof buf, kReadAhead - c.in.size()), MSG_DONTWAIT);
        if (r > 0) {
            c.in.insert(c.in.end(), buf, buf + r);
            continue;
        }
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            c.closing = true;
        break;
    }
}

void TCaptureServer::serve(Client& c)
{
    size_t used = 0;
    while (!c.closing && c.in.size() - used >= kHeaderSize && c.Unsent() <= kBacklog) {
        handle(c, c.in.data() + used);
        used += kHeaderSize;
    }
    c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(used));
}

void TCaptureServer::handle(Client& c, const uint8_t* request)
{
    const Header h = Decode(request);
    if (h.magic != kMagic) {
        c.closing = true; // not one of ours
        return;
    }
    switch (Op(h.op)) {
    case Op::Hello:
        c.id = h.a;
        c.hello = true;
        reply(c, h.op, uint32_t(Status::Ok), nullptr, 0);
        break;
    case Op::Ping:
        reply(c, h.op, uint32_t(Status::Ok), nullptr, 0);
        break;
    case Op::Read: {
        const uint32_t room = h.a;
        const int n = h.code >= kReadFormat ? h.code - kReadFormat : h.code >= kReadFrame ? h.code - kReadFrame : -1;
        uint8_t small[kFormatSize] = {};
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (h.code == kReadStatus) {
            small[0] = 1; // ready once the devices are set up, which they are before the loop runs
            small[1] = uint8_t(std::min<size_t>(devices_.size(), 255));
            data = small;
            size = kStatusSize;
        } else if (n >= 0 && n < int(devices_.size()) && h.code >= kReadFormat) {
            devices_[size_t(n)].source->Format().Encode(small);
            data = small;
            size = kFormatSize;
        } else if (n >= 0 && n < int(devices_.size()) && !devices_[size_t(n)].frame.empty()) {
            c.device = uint32_t(n);
            data = devices_[size_t(n)].frame.data();
            size = uint32_t(devices_[size_t(n)].frame.size());
        }
        if (!data)
            reply(c, h.op, uint32_t(n < 0 && h.code != kReadStatus ? Status::BadRequest : Status::NoData), nullptr, 0);
        else if (size > room)
            reply(c, h.op, uint32_t(Status::TooLarge), nullptr, 0); // never more than the client can take
        else
            reply(c, h.op, uint32_t(Status::Ok), data, size);
        break;
    }
    case Op::Subscribe:
        c.status |= h.a == kEventStatus;
        c.frames |= h.a == kEventFrames;
        break;
    case Op::Unsubscribe:
        if (h.a == 0 || h.a == kEventStatus)
            c.status = false;
        if (h.a == 0 || h.a == kEventFrames)
            c.frames = false;
        break;
    case Op::Command:
        if (h.a == 1)
            options(c.device); // the argument is always 0: the device is the one the client watches
        break;
    case Op::Bye:
        c.closing = true;
        break;
    default:
        reply(c, h.op, uint32_t(Status::BadRequest), nullptr, 0);
        break;
    }
}

void TCaptureServer::reply(Client& c, uint16_t op, uint32_t status, const uint8_t* data, uint32_t n)
{
    if (c.closing)
        return;
    Header h;
    h.op = uint16_t(Kind::Reply);
    h.code = op;
    h.a = status;
    h.b = n;
    uint8_t head[kHeaderSize];
    Encode(h, head);
    if (!makeRoom(c, kHeaderSize + n))
        return;
    appendOut(c, head, kHeaderSize);
    if (n)
        appendOut(c, data, n);
    flush(c);
}

void TCaptureServer::flush(Client& c)
{
    while (c.sent < c.out.size()) {
        const ssize_t w = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            c.sent += size_t(w);
            queued_ -= size_t(w);
            c.moved = Clock::now();
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                c.closing = true;
            break;
        }
    }
    if (c.sent == c.out.size()) {
        // A frame's room goes back once it has gone: what is kept stays what waits.
        if (c.out.capacity() > kBacklog)
            std::vector<uint8_t>().swap(c.out);
        c.out.clear();
        c.sent = 0;
    }
    if (!c.held.empty() && c.Unsent() <= kBacklog) {
        const std::vector<uint16_t> held = std::move(c.held);
        c.held.clear();
        for (uint16_t event : held)
            queueNotice(c, event);
    }
}

void TCaptureServer::queueNotice(Client& c, uint16_t event)
{
    if (c.closing)
        return;
    if (c.Unsent() > kBacklog) {
        // Each notice says only that something changed: once is enough however often it did.
        if (std::find(c.held.begin(), c.held.end(), event) == c.held.end())
            c.held.push_back(event);
        return;
    }
    Header h;
    h.op = uint16_t(Kind::Event);
    h.code = event;
    uint8_t msg[kHeaderSize];
    Encode(h, msg);
    if (!makeRoom(c, kHeaderSize))
        return;
    appendOut(c, msg, kHeaderSize);
    flush(c);
}

void TCaptureServer::notify(uint16_t event, bool frames)
{
    for (auto& c : clients_) {
        if (c->closing || !(frames ? c->frames : c->status))
            continue;
        if (frames && c->Unsent() > kBacklog)
            continue; // the next frame's notice will do
        queueNotice(*c, event);
    }
}

void TCaptureServer::grab(size_t n)
{
    Device& d = devices_[n];
    if (!d.source->Grab(d.frame))
        return;
    notify(uint16_t(kReadFrame + n), true);
}

void TCaptureServer::options(uint32_t device)
{
    if (device >= devices_.size())
        return;
    Device& d = devices_[device];
    std::string error;
    if (!d.source->NextFormat(&error)) {
        std::fprintf(stderr, "velt-capture: %s\n", error.c_str());
        return;
    }
    // A frame of the old format is never handed out under the new one.
    d.frame.clear();
    const ipc::FrameFormat f = d.source->Format();
    std::fprintf(stderr, "velt-capture: %s: %ux%u, %u bytes per pixel\n", d.source->Name().c_str(), f.width, f.height,
                 f.bytesPerPixel);
    notify(uint16_t(kReadFormat + device), false);
}

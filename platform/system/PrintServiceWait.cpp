#include "platform/system/PrintServiceWait.h"

#include "platform/rtl/Log.h"
#include "platform/system/TerminationSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// One answer: the request was taken and the service is unavailable (its IPP status), on a connection kept open,
// so that the library sends its next request on it and not on a new one.
constexpr char kBody[] = "\x02\x00"         // IPP 2.0
                         "\x05\x02"         // server-error-service-unavailable
                         "\x00\x00\x00\x01" // request id
                         "\x01"             // operation attributes
                         "\x47\x00\x12" "attributes-charset" "\x00\x05" "utf-8"
                         "\x48\x00\x1b" "attributes-natural-language" "\x00\x02" "en"
                         "\x41\x00\x0e" "status-message" "\x00\x0e" "not waited for"
                         "\x03";
static_assert(sizeof kBody - 1 == 105);
constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 105\r\n\r\n";

// Answers put in at a time: many more than the requests left in a toolkit's call once its printer list failed
// (the library reads them all into its buffer and takes one a request); more are put in, should it read every
// one, at its next return to us.
constexpr int kAnswers = 128;
constexpr auto kBatch = [] {
    std::array<char, kAnswers * (sizeof kHead - 1 + sizeof kBody - 1)> batch{};
    size_t at = 0;
    for (int i = 0; i < kAnswers; ++i) {
        for (size_t j = 0; j + 1 < sizeof kHead; ++j)
            batch[at++] = kHead[j];
        for (size_t j = 0; j + 1 < sizeof kBody; ++j)
            batch[at++] = kBody[j];
    }
    return batch;
}();

// A connection by the socket it stands for: a number the library let go of may be another file's now.
struct TIdentity {
    unsigned long long Dev = 0;
    unsigned long long Ino = 0;
};

bool identify(int fd, TIdentity* identity)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    identity->Dev = st.st_dev;
    identity->Ino = st.st_ino;
    return true;
}

// The connections threads wait on. Read by the signal handler, so every field is a lock-free word. A slot, once
// its thread has claimed it, is changed only on that thread (by the handler too), which sets Fd to -1 before it
// changes the rest, so that a handler interrupting it meanwhile passes the slot by.
struct TSlot {
    std::atomic<pid_t> Thread{0};
    std::atomic<int> Fd{-1};
    std::atomic<unsigned long long> Dev{0};
    std::atomic<unsigned long long> Ino{0};
    std::atomic<int> Ours{-1}; // our end of the answering socket, once it is in place
};
static_assert(std::atomic<unsigned long long>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

constexpr int kSlots = 32;
TSlot waits[kSlots];

// Puts a socket of ours in place of fd, the answers waiting in it; our end, or -1 (fd untouched). Async-signal-safe.
int answerInPlaceOf(int fd, TIdentity* identity) noexcept
{
    const int flags = ::fcntl(fd, F_GETFL);
    int pair[2];
    if (flags < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // The library's end blocks or not as its connection did, and takes as many requests as it may before its
    // writes wait for us to read them; ours never blocks.
    const int most = 1 << 22;
    (void)::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &most, sizeof most);
    if (::fcntl(pair[0], F_SETFL, flags & O_NONBLOCK) != 0 || ::fcntl(pair[1], F_SETFL, O_NONBLOCK) != 0 ||
        ::send(pair[1], kBatch.data(), kBatch.size(), MSG_NOSIGNAL) != ssize_t(kBatch.size()) ||
        ::dup3(pair[0], fd, O_CLOEXEC) < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    ::close(pair[0]);
    identify(fd, identity);
    return pair[1];
}

// Answers every connection this thread waits on, at once (from a signal handler on this thread).
void answerOwnWaits() noexcept
{
    const int saved = errno;
    const pid_t self = ::gettid();
    for (TSlot& slot : waits) {
        if (slot.Thread.load() != self || slot.Ours.load() >= 0)
            continue;
        const int fd = slot.Fd.load();
        TIdentity now;
        if (fd < 0 || !identify(fd, &now) || now.Dev != slot.Dev.load() || now.Ino != slot.Ino.load())
            continue;
        TIdentity ours;
        const int end = answerInPlaceOf(fd, &ours);
        if (end < 0)
            continue;
        slot.Dev = ours.Dev;
        slot.Ino = ours.Ino;
        slot.Ours = end;
    }
    errno = saved;
}

// The signal by which a thread is told to answer its own waits: a descriptor another thread is using is never
// changed under it. Set once, before any wait is watched (0: none could be had).
std::atomic<int> wakeSignal{0};

extern "C" void onWake(int)
{
    answerOwnWaits();
}

// From the termination signal's handler, on whichever thread it came to: that thread's waits are answered, and
// every other thread that waits is told to answer its own.
void interruptWaits() noexcept
{
    const int saved = errno;
    answerOwnWaits();
    const pid_t self = ::gettid();
    for (const TSlot& slot : waits) {
        const pid_t owner = slot.Thread.load();
        if (owner != 0 && owner != self && slot.Fd.load() >= 0 && slot.Ours.load() < 0 && wakeSignal.load() != 0)
            ::tgkill(::getpid(), owner, wakeSignal.load());
    }
    errno = saved;
}

// Once, before any wait is watched: the termination signals answer the waits.
bool hearSignals()
{
    struct sigaction action {};
    action.sa_handler = onWake;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    const int wake = SIGRTMIN + 3;
    if (::sigaction(wake, &action, nullptr) == 0)
        wakeSignal = wake;
    else
        rtl::Log(QStringLiteral("Print service: no handler for the wake signal: %1; a termination signal that comes "
                                "to another thread than the one waiting ends the wait at its next return")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
    TTerminationSignals::AddInterruption(&interruptWaits);
    return true;
}

int claimSlot()
{
    static const bool hearing = hearSignals();
    (void)hearing;
    const pid_t self = ::gettid();
    for (int i = 0; i < kSlots; ++i) {
        pid_t none = 0;
        if (waits[i].Thread.compare_exchange_strong(none, self))
            return i;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        rtl::Log(QStringLiteral("Print service: no slot left to watch a wait in; a signal ends it at its next return"));
    return -1;
}

void closeOurs(TSlot& slot)
{
    if (const int ours = slot.Ours.exchange(-1); ours >= 0)
        ::close(ours);
}

} // namespace

TPrintServiceWait::~TPrintServiceWait()
{
    if (slot_ < 0)
        return;
    Forget();
    waits[slot_].Thread = 0;
}

void TPrintServiceWait::Watch(int fd)
{
    if (slot_ < 0 && fd >= 0)
        slot_ = claimSlot();
    if (slot_ < 0)
        return;
    TSlot& slot = waits[slot_];
    slot.Fd = -1;
    TIdentity now;
    if (!identify(fd, &now))
        return;
    const bool ours = slot.Ours.load() >= 0 && now.Dev == slot.Dev.load() && now.Ino == slot.Ino.load();
    if (!ours) {
        // The library has a connection of its own there again: our answering socket went with the old one.
        closeOurs(slot);
        slot.Dev = now.Dev;
        slot.Ino = now.Ino;
    }
    slot.Fd = fd;
}

bool TPrintServiceWait::AnswerInPlace(int fd)
{
    if (slot_ < 0)
        slot_ = claimSlot();
    if (slot_ < 0 || fd < 0)
        return false;
    TSlot& slot = waits[slot_];
    slot.Fd = -1;
    TIdentity ours;
    const int end = answerInPlaceOf(fd, &ours);
    if (end < 0) {
        Watch(fd);
        return false;
    }
    closeOurs(slot);
    slot.Dev = ours.Dev;
    slot.Ino = ours.Ino;
    slot.Ours = end;
    slot.Fd = fd;
    return true;
}

bool TPrintServiceWait::Answered() const
{
    return slot_ >= 0 && waits[slot_].Ours.load() >= 0;
}

bool TPrintServiceWait::KeepAnswering(int fd)
{
    if (slot_ < 0)
        return false;
    const TSlot& slot = waits[slot_];
    const int ours = slot.Ours.load();
    TIdentity now;
    if (ours < 0 || !identify(fd, &now) || now.Dev != slot.Dev.load() || now.Ino != slot.Ino.load())
        return false;
    char dropped[4096];
    while (::recv(ours, dropped, sizeof dropped, 0) > 0) {
    }
    // Answers again only once it has read every one before: an answer is never put in half.
    int unread = 0;
    if (::ioctl(ours, SIOCOUTQ, &unread) == 0 && unread == 0)
        (void)!::send(ours, kBatch.data(), kBatch.size(), MSG_NOSIGNAL);
    return true;
}

void TPrintServiceWait::Forget()
{
    if (slot_ < 0)
        return;
    waits[slot_].Fd = -1;
    closeOurs(waits[slot_]);
}

} // namespace sys

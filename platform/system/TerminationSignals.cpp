#include "platform/system/TerminationSignals.h"

#include "platform/rtl/Log.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = int(sizeof kSignals / sizeof kSignals[0]);

// What the handler may touch: plain descriptors and lock-free words. The pipe is never closed: a handler may be
// writing to it on another thread while the object that made it goes.
int pipeEnds[2] = {-1, -1};
std::atomic<int> received{0};
std::atomic<bool> interrupted{false}; // a SIGINT came since the object was made
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction previous[kCount];
std::atomic<bool> taken{false};
// What the handler does at once besides; a slot is written once, before the handler can read it.
constexpr int kInterruptions = 4;
std::atomic<void (*)() noexcept> interruptions[kInterruptions];
static_assert(std::atomic<void (*)() noexcept>::is_always_lock_free);

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (signal == SIGINT && interrupted.exchange(true)) {
        // Ctrl+C pressed again: the operator wants the process gone now. Its default action ends it as soon as
        // this handler returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        errno = saved;
        return;
    }
    for (const auto& interruption : interruptions)
        if (const auto call = interruption.load())
            call();
    // Every signal goes into the pipe, the first to be acted on and the others to be logged; a full pipe already
    // holds one to wake the loop.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void drain()
{
    char bytes[64];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int)> handler) : handler_(std::move(handler))
{
    if (taken.exchange(true)) {
        rtl::Log(QStringLiteral("TTerminationSignals: already installed by another object; this one hears nothing"));
        return;
    }
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        rtl::Log(QStringLiteral("TTerminationSignals: no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        pipeEnds[0] = pipeEnds[1] = -1;
        taken = false;
        return;
    }
    // What an earlier object left unread is no request to this one.
    drain();
    received = 0;
    interrupted = false;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPipe(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // One handler at a time on a thread: the second signal finds the first one's mark.
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    installed_ = true;
    for (int i = 0; i < kCount; ++i) {
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) {
            rtl::Log(QStringLiteral("TTerminationSignals: %1 not handled: %2")
                         .arg(Name(kSignals[i]), QString::fromLocal8Bit(std::strerror(errno))));
            installed_ = false;
        }
    }
    // Signals a terminal or a parent blocked are still to be heard.
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int s : kSignals)
        sigaddset(&unblock, s);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    if (!notifier_)
        return;
    // Once a request came, the rest of it may come after its close (a logout's other signal, a shutdown's
    // repeat): it must not end the process on its way out, by a signal, as if the close had been cut short.
    const bool requested = received.load() != 0;
    for (int i = 0; i < kCount; ++i) {
        if (requested && kSignals[i] != SIGINT) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(kSignals[i], &ignore, nullptr);
        } else {
            ::sigaction(kSignals[i], &previous[i], nullptr);
        }
    }
    delete notifier_;
    notifier_ = nullptr;
    received = 0;
    taken = false;
}

int TTerminationSignals::Received()
{
    return received.load();
}

void TTerminationSignals::AddInterruption(void (*interruption)() noexcept)
{
    for (auto& slot : interruptions) {
        void (*none)() noexcept = nullptr;
        if (slot.load() == interruption || slot.compare_exchange_strong(none, interruption))
            return;
    }
    rtl::Log(QStringLiteral("TTerminationSignals: no room for another interruption; a wait it was to end runs to its own end"));
}

QString TTerminationSignals::Name(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

void TTerminationSignals::readPipe()
{
    char bytes[16];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal = static_cast<unsigned char>(bytes[i]);
            // The first signal's own byte starts the close; every other is the same request again.
            if (!called_ && signal == received.load()) {
                called_ = true;
                if (handler_)
                    handler_(signal);
                continue;
            }
            rtl::Log(QStringLiteral("TTerminationSignals: %1 after %2: the same request to end, the close goes on")
                         .arg(Name(signal), Name(received.load())));
        }
    }
}

} // namespace sys

/*
 * Implements a serial port on a POSIX tty behind a Windows-style interface: ports named by number,
 * COMMTIMEOUTS read limits and wait results. Open takes the device exclusively, sets it raw and
 * non-blocking, and creates two eventfds, one for Abort and one for Close. Each I/O call brackets
 * its work with enter and leave, which count it in busy_ under lock_ and copy the descriptors.
 * This lets Close signal its event, wait for busy_ to reach zero and only then close the
 * descriptors. Reads and waits poll the line together with both events, so either event ends a
 * blocked call; a failed line sets lost_.
 */
#include "Devices/Serial/serialport.h"
#include "core/Debug.h"
#include "platform/system/SerialPorts.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at 0, so a deadline already passed gives poll a check that does not block instead of a
// negative, endless wait.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// The texts carry "+LE": the log appends the system's text of the error.
#define LOG_WAIT(line, text)                                                                                   \
    do {                                                                                                       \
        char prefix[kDbgLocationSize];                                                                         \
        DbgPrintWithPrefix(DbgFormatLocation(prefix, "serialport.cpp", "TSerialPort::WaitData", line), text); \
    } while (0)

// Only the listed rates are accepted: any other baud, 14400 for one, fails and SetParams reports
// EINVAL.
bool speedOf(uint32_t baud, speed_t& speed)
{
    static const struct { uint32_t baud; speed_t speed; } table[] = {
        {110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    for (const auto& e : table) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

// Reads the non-blocking eventfd until it returns nothing, which resets its counter so it stops
// signalling.
void drainEvent(int fd)
{
    uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

} // namespace

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort()
{
    Close();
}

QString TSerialPort::DeviceName(uint16_t portNumber)
{
    // Below 10 the plain name is used; from 10 up the name gets the device-namespace prefix, so 12
    // gives \\.\COM12.
    return portNumber < 10 ? QStringLiteral("COM%1").arg(portNumber) : QStringLiteral("\\\\.\\COM%1").arg(portNumber);
}

bool TSerialPort::Open(uint16_t portNumber)
{
    // An earlier open is closed first, before lock_ is taken, since Close takes that lock itself.
    Close();
    std::lock_guard<std::mutex> g(lock_);
    const QString device = sys::SerialPortDevice(portNumber);
    int fd = -1;
    if (!device.isEmpty())
        fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    else
        errno = ENOENT;
    bool ok = fd >= 0;
    // No sharing: a lock on the device that a second open cannot take, also across processes.
    if (ok && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        ok = false;
    termios tio{};
    if (ok && ::tcgetattr(fd, &tio) != 0)
        ok = false;
    bool exclusive = false;
    if (ok) {
        // Its success is remembered so that the failure path below lifts exclusive mode again
        // before closing.
        exclusive = ::ioctl(fd, TIOCEXCL) == 0;
        // The line is binary: no echo, no translation of line ends, no signal characters.
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // VMIN and VTIME of 0 make read return at once with whatever is there, which the poll
        // loops in DataIn rely on.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    int abortFd = -1, closeFd = -1;
    if (ok) {
        abortFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        closeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ok = abortFd >= 0 && closeFd >= 0;
    }
    if (!ok) {
        // errno is saved before the cleanup calls, which may change it, so the caller sees the
        // error of the step that failed.
        const int saved = errno;
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        if (fd >= 0) ::close(fd);
        if (abortFd >= 0) ::close(abortFd);
        if (closeFd >= 0) ::close(closeFd);
        Handle = -1;
        PortNumber = 0;
        errno = saved;
        return false;
    }
    Handle = fd;
    AbortEvent = abortFd;
    CloseEvent = closeFd;
    PortNumber = portNumber;
    // A freshly opened port starts with no error logged and the line not lost.
    errorLogged_ = false;
    lost_ = false;
    return true;
}

void TSerialPort::Close()
{
    std::unique_lock<std::mutex> g(lock_);
    // A second Close while one is running returns at once instead of closing the descriptors
    // twice.
    if (Handle < 0 || closing_)
        return;
    closing_ = true;
    const uint64_t one = 1;
    (void)!::write(CloseEvent, &one, sizeof one);
    // The wait releases lock_, so each busy call can reach leave, while enter refuses new calls as
    // long as closing_ is set.
    idle_.wait(g, [this] { return busy_ == 0; });
    // The lock against other openers stays on the line as long as anyone else keeps it open: lift it, or the
    // port would refuse to open again.
    ::ioctl(Handle, TIOCNXCL);
    ::close(Handle);
    ::close(AbortEvent);
    ::close(CloseEvent);
    // All three are marked closed before closing_ clears, so IsOpen and enter see the port as
    // gone.
    Handle = AbortEvent = CloseEvent = -1;
    closing_ = false;
}

bool TSerialPort::IsOpen() const
{
    std::lock_guard<std::mutex> g(lock_);
    return Handle >= 0 && !closing_;
}

uint16_t TSerialPort::GetPortNumber() const
{
    std::lock_guard<std::mutex> g(lock_);
    return PortNumber;
}

bool TSerialPort::enter(int& fd, int& abortFd, int& closeFd, COMMTIMEOUTS* timeouts)
{
    // Each successful enter must be matched by one leave, or busy_ never returns to zero and Close
    // waits forever.
    std::lock_guard<std::mutex> g(lock_);
    if (Handle < 0 || closing_)
        return false;
    ++busy_;
    fd = Handle;
    abortFd = AbortEvent;
    closeFd = CloseEvent;
    // The timeouts are copied under the lock, so a concurrent SetTimeouts cannot change them
    // partway through a read.
    if (timeouts)
        *timeouts = timeouts_;
    return true;
}

void TSerialPort::leave()
{
    std::lock_guard<std::mutex> g(lock_);
    --busy_;
    idle_.notify_all();
}

bool TSerialPort::Purge()
{
    int fd, a, c;
    if (!enter(fd, a, c)) {
        errno = EBADF;
        return false;
    }
    const bool ok = ::tcflush(fd, TCIOFLUSH) == 0;
    leave();
    return ok;
}

bool TSerialPort::SetParams(uint32_t baudRate, uint8_t parity, uint8_t stopBits)
{
    int fd, a, c;
    if (!enter(fd, a, c)) {
        errno = EBADF;
        return false;
    }
    bool ok = false;
    termios tio{};
    speed_t speed;
    // Parity or stop-bit codes above the highest known constant are refused along with unknown
    // rates.
    if (!speedOf(baudRate, speed) || parity > SPACEPARITY || stopBits > TWOSTOPBITS)
        errno = EINVAL;
    else if (::tcgetattr(fd, &tio) == 0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        // Size, parity, stop bits and hardware flow control are cleared before being set, so going
        // from even to no parity leaves no parity bit behind.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
        switch (parity) {
        case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: tio.c_cflag |= PARENB; break;
        // Mark and space use sticky parity (CMSPAR); PARODD added on top selects mark.
        case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
        if (stopBits != ONESTOPBIT)
            tio.c_cflag |= CSTOPB;
        ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
        // The error from tcsetattr is kept across the RTS ioctl, so SetUpLine's message names the
        // settings failure.
        const int saved = errno;
        // RTS off; a line without modem controls (a pseudo-terminal) refuses it, which does no harm.
        int rts = TIOCM_RTS;
        ::ioctl(fd, TIOCMBIC, &rts);
        errno = saved;
    }
    leave();
    return ok;
}

bool TSerialPort::SetTimeouts(uint32_t readInterval, uint32_t readTotalMultiplier, uint32_t readTotalConstant,
                              uint32_t writeTotalMultiplier, uint32_t writeTotalConstant)
{
    std::lock_guard<std::mutex> g(lock_);
    // The values are only stored here; the next DataIn copies them under the lock and applies
    // them.
    if (Handle < 0) {
        errno = EBADF;
        return false;
    }
    timeouts_ = {readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier, writeTotalConstant};
    return true;
}

bool TSerialPort::SetUpLine(uint32_t baudRate, QString* why)
{
    // The maximum interval with no totals makes DataIn return at once with whatever bytes are
    // waiting.
    return SetUpLine(baudRate, COMMTIMEOUTS{UINT32_MAX, 0, 0, 0, 0}, why);
}

bool TSerialPort::SetUpLine(uint32_t baudRate, const COMMTIMEOUTS& t, QString* why)
{
    // The first step that fails names the message: if SetParams fails with EINVAL, the text is the
    // step name, a colon and the system's text for EINVAL.
    const char* step = nullptr;
    if (!SetParams(baudRate, NOPARITY, ONESTOPBIT))
        step = "SetParams";
    else if (!SetTimeouts(t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                          t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant))
        step = "SetTimeouts";
    else if (!Purge())
        step = "Purge";
    if (step && why)
        *why = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
    return !step;
}

int TSerialPort::DataIn(void* buffer, int count)
{
    int fd, abortFd, closeFd;
    COMMTIMEOUTS t;
    if (count <= 0 || !enter(fd, abortFd, closeFd, &t))
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int got = 0;
    // MAXDWORD interval with no totals: return at once with what is there.
    const bool immediate = t.ReadIntervalTimeout == UINT32_MAX && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    const bool hasTotal = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    // The total limit is multiplier times count plus constant: multiplier 2, constant 50 and count
    // 100 give 250 ms from now.
    const auto deadline = Clock::now() + std::chrono::milliseconds(uint64_t(t.ReadTotalTimeoutMultiplier) * uint64_t(count) +
                                                                   t.ReadTotalTimeoutConstant);
    Clock::time_point lastByte{};
    bool failed = false;
    while (got < count) {
        const ssize_t n = ::read(fd, out + got, size_t(count - got));
        if (n > 0) {
            got += int(n);
            lastByte = Clock::now();
            // A short read took all the line held: asking again would only cost a call that finds nothing.
            if (immediate && got < count)
                break;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            failed = true;
            break;
        }
        if (immediate)
            break;
        int wait = -1;
        if (hasTotal)
            wait = msLeft(deadline);
        // The interval limit applies only once a byte has arrived; before that, only the total
        // deadline bounds the wait, or nothing does.
        if (got > 0 && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != UINT32_MAX) {
            const int interval = msLeft(lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout));
            wait = wait < 0 ? interval : std::min(wait, interval);
        }
        // A spent deadline or interval ends the read with what has arrived so far.
        if (wait == 0)
            break;
        // The abort event is only looked at, not taken: it still ends the next wait.
        pollfd p[3] = {{fd, POLLIN, 0}, {abortFd, POLLIN, 0}, {closeFd, POLLIN, 0}};
        const int r = ::poll(p, 3, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            failed = true;
            break;
        }
        // Either event ends the read; neither is drained here, so both still end the next wait.
        if (p[1].revents || p[2].revents)
            break;
        if (p[0].revents & (POLLERR | POLLNVAL)) {
            errno = EIO;
            failed = true;
            break;
        }
        // A hang-up while bytes are still readable is let through, so those bytes are read before
        // the failure is reported.
        if ((p[0].revents & POLLHUP) && !(p[0].revents & POLLIN)) {
            errno = EIO;
            failed = true;
            break;
        }
    }
    if (failed) {
        // The line is marked lost, but the bytes already read are still returned.
        lost_ = true;
        Dbg().Print("DataIn ReadFile +LE");
    }
    leave();
    return got;
}

int TSerialPort::DataOut(const void* buffer, int count)
{
    int fd, abortFd, closeFd;
    if (count <= 0 || !enter(fd, abortFd, closeFd))
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    int sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd, in + sent, size_t(count - sent));
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            lost_ = true;
            break;
        }
        pollfd p[2] = {{fd, POLLOUT, 0}, {closeFd, POLLIN, 0}};
        // Each blocked write waits up to one second; a timeout, a poll error or the close event
        // returns the count sent so far. The abort event does not end a write.
        if (::poll(p, 2, 1000) <= 0 || p[1].revents)
            break;
    }
    leave();
    return sent;
}

int TSerialPort::WaitData(uint32_t timeoutMs)
{
    return wait(timeoutMs, true);
}

int TSerialPort::wait(uint32_t timeoutMs, bool watchLine)
{
    int fd, abortFd, closeFd;
    if (!enter(fd, abortFd, closeFd))
        return WaitError;
    int result = WaitError;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A descriptor below 0 is passed over.
        pollfd p[3] = {{watchLine ? fd : -1, POLLIN, 0}, {abortFd, POLLIN, 0}, {closeFd, POLLIN, 0}};
        // The loop runs once, except after EINTR, when it polls again with the time left to the
        // same deadline.
        const int r = ::poll(p, 3, msLeft(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            if (!errorLogged_)
                LOG_WAIT(274, "WaitCommEvent +LE");
            errorLogged_ = true;
            result = WaitError;
        } else if (r == 0) {
            result = WaitTimeout;
        } else if (p[1].revents) {
            // The abort event is drained here, so one Abort ends one wait; the close event is left
            // set.
            drainEvent(abortFd);
            result = WaitAborted;
        } else if (p[2].revents) {
            result = WaitAborted;
        } else if ((p[0].revents & POLLIN) && !(p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            result = WaitDataArrived;
        } else {
            // The line hung up or failed (adapter unplugged, far end gone): one log line per run of failures.
            if (!errorLogged_) {
                errno = EIO;
                LOG_WAIT(297, "GetOverlappedResult :( +LE");
            }
            errorLogged_ = true;
            lost_ = true;
            result = WaitError;
        }
        break;
    }
    // Arriving data resets errorLogged_, so the next run of failures is logged again.
    if (result == WaitDataArrived)
        errorLogged_ = false;
    leave();
    return result;
}

// With the line left out of the poll, only the timeout or an event can end the wait; it returns
// true only when the full time has passed.
bool TSerialPort::Pause(uint32_t timeoutMs)
{
    // One call, and no lock to take back afterwards: a driver that paces its line pauses ten times a second.
    return wait(timeoutMs, false) == WaitTimeout;
}

void TSerialPort::Abort()
{
    std::lock_guard<std::mutex> g(lock_);
    // With no port open there is no event to signal, and the abort is ignored.
    if (AbortEvent < 0)
        return;
    const uint64_t one = 1;
    (void)!::write(AbortEvent, &one, sizeof one);
}

/*
 * Implements the Unix-socket primitives of the capture link on top of POSIX calls. folderProblem
 * judges folders with lstat, so a symbolic link is never followed, and ConnectUnix and ListenUnix
 * refuse a peer, folder or socket file that another user could control. Every socket is
 * non-blocking. SendAll and RecvAll loop over partial transfers and wait through waitFor against
 * one deadline set at the start, so timeoutMs bounds the whole transfer rather than each wait.
 */
#include "platform/ipc/UnixSocket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ipc {

namespace {

using Clock = std::chrono::steady_clock;

bool makeAddress(const std::string& path, sockaddr_un& addr, std::string* error)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path exactly sizeof sun_path long
    // is refused too; memcpy then copies that zero as well.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        if (error)
            *error = "socket path empty or too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void fail(std::string* error, const std::string& what)
{
    // errno is read here, so this must be called before anything else can change it.
    if (error)
        *error = what + ": " + std::strerror(errno);
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at zero so an expired deadline makes poll return at once; a negative time-out would
    // make poll wait without limit.
    return left < 0 ? 0 : int(left);
}

// Waits until fd is ready for events; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0)
            return false;
        // An interrupted poll is retried with whatever time is left before the same deadline.
        if (errno != EINTR)
            return false;
    }
}

std::string octal(mode_t mode)
{
    char text[8];
    // Only the permission and special bits are kept; a folder of mode 040775 prints as 0775.
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Why a folder cannot hold the socket, or empty when it can (a missing one with missing set to true).
std::string folderProblem(const std::string& dir, bool* missing = nullptr)
{
    struct stat st;
    // lstat sees a link itself rather than its target.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (missing)
            *missing = errno == ENOENT;
        return dir + ": " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode))
        return dir + ": a link, not a folder"; // whoever owns the link may point it elsewhere later
    if (!S_ISDIR(st.st_mode))
        return dir + ": not a folder";
    // The folder must belong to the process's real user id.
    if (st.st_uid != ::getuid())
        return dir + ": belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    // Group or world write permission would let another user create or replace the socket's name
    // in the folder.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return dir + ": other users may write in it (mode " + octal(st.st_mode) + ")";
    return {};
}

} // namespace

std::string DefaultSocketPath()
{
    if (const char* env = std::getenv("VELT_CAPTURE_SOCKET"); env && *env)
        return env;
    // The runtime folder is used only when folderProblem finds nothing wrong, which includes that
    // it exists.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && folderProblem(run).empty())
        return std::string(run) + "/velt-capture.sock";
    // Never a fixed name in a folder others write in (a shared temporary folder): another user could make it
    // first. The user's own home has no such name.
    std::string home;
    // Only an absolute HOME is taken; otherwise the password database is used, and failing both,
    // the root folder.
    if (const char* env = std::getenv("HOME"); env && *env == '/')
        home = env;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        home = pw->pw_dir;
    else
        home = "/";
    // HOME=/home/u/ gives /home/u/.velt-capture/velt-capture.sock; a home of / gives
    // /.velt-capture/velt-capture.sock with no doubled slash.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? std::string() : home) + "/.velt-capture/velt-capture.sock";
}

std::string SocketFolder(const std::string& socketPath)
{
    const size_t slash = socketPath.find_last_of('/');
    // a.sock gives ., /a.sock gives /, and /run/u/a.sock gives /run/u.
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : socketPath.substr(0, slash);
}

bool SocketFolderIsPrivate(const std::string& socketPath, bool make, std::string* error)
{
    const std::string dir = SocketFolder(socketPath);
    bool missing = false;
    std::string problem = folderProblem(dir, &missing);
    // Only a folder that does not exist passes without make; any other lstat failure is reported
    // as a problem.
    if (missing && !make)
        return true;
    if (missing) {
        // Made before anyone else can: an existing one, of whoever made it, is checked as any other.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            fail(error, "cannot make " + dir);
            return false;
        }
        problem = folderProblem(dir);
    }
    if (!problem.empty() && error)
        *error = problem;
    return problem.empty();
}

bool PeerIsSameUser(int fd)
{
    // SO_PEERCRED gives the credentials the kernel recorded for the peer; a failed query counts as
    // another user.
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

int PeerProcess(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failed query, or a pid of zero or less, gives -1.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0 ? int(cred.pid) : -1;
}

int ConnectUnix(const std::string& path, std::string* error)
{
    sockaddr_un addr;
    if (!makeAddress(path, addr, error))
        return -1;
    // Non-blocking: a server whose queue of connections is full (busy, stopped, out of descriptors) is
    // told at once (EAGAIN) instead of holding the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fail(error, "socket");
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        fail(error, "connect " + path);
        ::close(fd);
        return -1;
    }
    // The peer's user is checked before a single byte is sent.
    if (!PeerIsSameUser(fd)) {
        if (error)
            *error = path + ": the server runs as another user";
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListenUnix(const std::string& path, std::string* error)
{
    sockaddr_un addr;
    if (!makeAddress(path, addr, error))
        return -1;
    // The folder is made or checked first, so the checks on the socket file below happen in a
    // folder only this user can write in.
    if (!SocketFolderIsPrivate(path, true, error))
        return -1;
    // A file left by a server that died is replaced; a server that still answers keeps its socket.
    struct stat st;
    // lstat again, so a link placed at the socket path is refused as not a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            if (error)
                *error = path + ": exists and is not a socket";
            return -1;
        }
        if (st.st_uid != ::getuid()) {
            if (error)
                *error = path + ": belongs to another user (uid " + std::to_string(st.st_uid) + ")";
            return -1;
        }
        // A probe connect tells a live server from a stale file: only ECONNREFUSED, meaning
        // nothing listens, lets the file be removed; success, EAGAIN from a full queue, or any
        // other error keeps it.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int rc = probe < 0 ? -1 : ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // errno is saved before close can change it.
        const int err = errno;
        if (probe >= 0)
            ::close(probe);
        if (rc == 0 || err != ECONNREFUSED) {
            if (error)
                *error = path + ": in use";
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fail(error, "socket");
        return -1;
    }
    // A umask of 077 during bind gives the socket file owner-only access; the old mask is restored
    // right after.
    const mode_t old = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        fail(error, "listen " + path);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, size_t n, int timeoutMs)
{
    // One deadline covers the whole transfer: with timeoutMs 500, if the first half takes 300 ms,
    // the rest has 200 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; MSG_DONTWAIT
        // keeps the call from blocking even on a blocking descriptor.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            // A send of zero bytes or any other error ends the transfer with false; whatever was
            // already sent stays sent.
            return false;
        }
    }
    return true;
}

bool RecvAll(int fd, void* data, size_t n, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        // Takes whatever is available now, up to what is still missing; it waits only when nothing
        // has arrived yet.
        const ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
        if (r > 0) {
            p += r;
            n -= size_t(r);
        } else if (r == 0) {
            return false; // the peer closed
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Waits for no longer than what is left of the deadline; a hang-up wakes it and the
            // next recv reports the end.
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace ipc

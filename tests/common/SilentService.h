#pragma once
// A print service that takes every connection and never says a word: a Unix socket in a folder of its own,
// accepted from and read by a thread of its own, and named by CUPS_SERVER for as long as the object lives.
// It counts the connections it took and those their client has closed, so a test can tell a request
// blocked on it from one that ended, and the requests it was sent (their heads, answered or not). Made to
// answer the first few connections, it answers the first request on each of them (an empty success, at once or
// after a delay) and falls silent after: a service that stalls once it was found to answer.
#include "platform/system/PrintService.h"
#include "testutil.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testutil {

// The print service's time limit for the life of the object.
class PrintServiceTimeout {
public:
    explicit PrintServiceTimeout(std::chrono::milliseconds limit) : saved_(sys::PrintServiceTimeout())
    {
        sys::SetPrintServiceTimeout(limit);
    }
    ~PrintServiceTimeout() { sys::SetPrintServiceTimeout(saved_); }
    PrintServiceTimeout(const PrintServiceTimeout&) = delete;
    PrintServiceTimeout& operator=(const PrintServiceTimeout&) = delete;

private:
    std::chrono::milliseconds saved_;
};

// Lets the calling thread's event loop wait for events once, as the program's does between two commands: what
// the print service took of the thread's hold is over.
inline void BackToTheEventLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

class SilentService {
public:
    explicit SilentService(int answered = 0, std::chrono::milliseconds delay = {})
        : socket_(dir_.filePath("silent.sock")), saved_(qgetenv("CUPS_SERVER")), answered_(answered), delay_(delay)
    {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(at.sun_path, path.constData(), std::min(sizeof at.sun_path - 1, size_t(path.size())));
        listening_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     ::listen(listen_, 64) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
        if (listening_)
            thread_ = std::thread([this] { serve(); });
        qputenv("CUPS_SERVER", path);
    }
    ~SilentService()
    {
        if (thread_.joinable()) {
            const char byte = 0;
            (void)!::write(stop_[1], &byte, 1);
            thread_.join();
        }
        for (int fd : {listen_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
        saved_.isNull() ? qunsetenv("CUPS_SERVER") : qputenv("CUPS_SERVER", saved_);
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;

    bool Listening() const { return listening_; }
    QString Socket() const { return socket_; }
    // Connections taken so far, and those of them still open at the client's end.
    int Accepted() const { return accepted_; }
    int Open() const { return open_; }
    int Requests() const { return requests_; }

    // Runs one test of this program ("Suite.Name") in a child process that finds this service from its start,
    // with `folder` given to it in the variable the tests' main knows (PrintServer::ChildFolder() reads it) and
    // these variables besides: what it wrote, and its exit code.
    QString RunTest(const QString& test, const QString& folder, int* code, const QStringList& environment = {}) const
    {
        return runTestInChild(test, folder, QStringList{"CUPS_SERVER=" + socket_} + environment, code);
    }

private:
    // The answer to a request once it is whole (an empty success with the request's number); empty before.
    static QByteArray answer(const QByteArray& request)
    {
        const qsizetype head = request.indexOf("\r\n\r\n");
        if (head < 0)
            return {};
        const qsizetype at = request.toLower().indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : request.mid(at + 15, request.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        const QByteArray body = request.mid(head + 4);
        if (body.size() < length || body.size() < 8)
            return {};
        QByteArray ipp = QByteArray::fromHex("02000000") + body.mid(4, 4);
        ipp += QByteArray::fromHex("01") + QByteArray::fromHex("470012") + "attributes-charset" + QByteArray::fromHex("0005") +
               "utf-8" + QByteArray::fromHex("48001b") + "attributes-natural-language" + QByteArray::fromHex("0002") + "en" +
               QByteArray::fromHex("03");
        return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(ipp.size()) +
               "\r\n\r\n" + ipp;
    }

    void serve()
    {
        std::vector<int> peers;
        // What each connection to be answered has sent so far (null: one that is not answered).
        std::map<int, QByteArray> pending;
        // Per connection, the end of a request line not yet whole (its last bytes).
        std::map<int, QByteArray> tails;
        // Answers due later, by connection.
        std::map<int, std::pair<std::chrono::steady_clock::time_point, QByteArray>> due;
        for (;;) {
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            for (int fd : peers)
                fds.push_back({fd, POLLIN, 0});
            int wait = -1;
            for (const auto& [fd, answer] : due) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(answer.first - std::chrono::steady_clock::now());
                wait = std::max(0, wait < 0 ? int(left.count()) : std::min(wait, int(left.count())));
            }
            if (::poll(fds.data(), fds.size(), wait) < 0)
                continue;
            if (fds[0].revents)
                break;
            for (auto it = due.begin(); it != due.end();) {
                if (it->second.first > std::chrono::steady_clock::now()) {
                    ++it;
                    continue;
                }
                (void)!::write(it->first, it->second.second.constData(), size_t(it->second.second.size()));
                it = due.erase(it);
            }
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    peers.push_back(fd);
                    pending[fd] = accepted_ < answered_ ? QByteArray("") : QByteArray();
                    ++accepted_;
                    ++open_;
                }
            }
            // What the client sends is read and left unanswered (or, on a connection to answer, answered once
            // it is whole); its end of the connection is counted.
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    QByteArray& tail = tails[fds[i].fd];
                    const QByteArray seen = tail + QByteArray(buffer, n);
                    requests_ += int(seen.count(" HTTP/1.1\r\n"));
                    tail = seen.right(10);
                    QByteArray& request = pending[fds[i].fd];
                    if (request.isNull())
                        continue;
                    if (const QByteArray reply = answer(request.append(buffer, n)); !reply.isEmpty()) {
                        request = QByteArray();
                        if (delay_.count() > 0)
                            due[fds[i].fd] = {std::chrono::steady_clock::now() + delay_, reply};
                        else
                            (void)!::write(fds[i].fd, reply.constData(), size_t(reply.size()));
                    }
                    continue;
                }
                ::close(fds[i].fd);
                pending.erase(fds[i].fd);
                tails.erase(fds[i].fd);
                due.erase(fds[i].fd);
                peers.erase(std::find(peers.begin(), peers.end(), fds[i].fd));
                --open_;
            }
        }
        for (int fd : peers)
            ::close(fd);
    }

    QTemporaryDir dir_;
    QString socket_;
    QByteArray saved_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    bool listening_ = false;
    const int answered_;
    const std::chrono::milliseconds delay_;
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The services each place that asks the print service is tried against: silent from the start, or answering its
// first connections and then stalling. `accepted`: the connections it takes from one place, the check's and the
// toolkit's, after which it is remembered as silent and asked nothing more.
struct UnansweringService {
    const char* what;
    int answered;
    int accepted;
};
inline constexpr UnansweringService kUnansweringServices[] = {
    {"a silent service", 0, 1},
    {"one that answers the check and then stalls", 1, 2},
    {"one that answers the check and the toolkit's first request, then stalls", 2, 2},
};

} // namespace testutil

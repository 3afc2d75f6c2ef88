#pragma once
// A print service that takes every connection and never says a word: a Unix socket in a folder of its own,
// accepted from and read by a thread of its own, and named by CUPS_SERVER for as long as the object lives.
// It counts the connections it took and those their client has closed, so a test can tell a request
// blocked on it from one that ended. Made to answer the first few connections, it answers the first request
// on each of them (an empty success) and falls silent after: a service that stalls once it was found to answer.
#include "platform/system/PrintService.h"
#include "testutil.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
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

class SilentService {
public:
    explicit SilentService(int answered = 0)
        : socket_(dir_.filePath("silent.sock")), saved_(qgetenv("CUPS_SERVER")), answered_(answered)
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

    // Runs one test of this program ("Suite.Name") in a child process that finds this service from its start,
    // with `folder` given to it in the variable the tests' main knows (PrintServer::ChildFolder() reads it):
    // what it wrote, and its exit code.
    QString RunTest(const QString& test, const QString& folder, int* code) const
    {
        return runTestInChild(test, folder, {"CUPS_SERVER=" + socket_}, code);
    }

private:
    // Answers a request once it is whole: an empty success with the request's number.
    static bool answer(int fd, const QByteArray& request)
    {
        const qsizetype head = request.indexOf("\r\n\r\n");
        if (head < 0)
            return false;
        const qsizetype at = request.toLower().indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : request.mid(at + 15, request.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        const QByteArray body = request.mid(head + 4);
        if (body.size() < length || body.size() < 8)
            return false;
        QByteArray ipp = QByteArray::fromHex("02000000") + body.mid(4, 4);
        ipp += QByteArray::fromHex("01") + QByteArray::fromHex("470012") + "attributes-charset" + QByteArray::fromHex("0005") +
               "utf-8" + QByteArray::fromHex("48001b") + "attributes-natural-language" + QByteArray::fromHex("0002") + "en" +
               QByteArray::fromHex("03");
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                                 QByteArray::number(ipp.size()) + "\r\n\r\n" + ipp;
        return ::write(fd, reply.constData(), size_t(reply.size())) == reply.size();
    }

    void serve()
    {
        std::vector<int> peers;
        // What each connection to be answered has sent so far (null: one that is not answered).
        std::map<int, QByteArray> pending;
        for (;;) {
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            for (int fd : peers)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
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
                    QByteArray& request = pending[fds[i].fd];
                    if (!request.isNull() && answer(fds[i].fd, request.append(buffer, n)))
                        request = QByteArray();
                    continue;
                }
                ::close(fds[i].fd);
                pending.erase(fds[i].fd);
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
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::thread thread_;
};

} // namespace testutil

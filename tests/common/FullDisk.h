#pragma once
// A folder on a disk that fills up. As root, a small file system of its own (tmpfs) mounted on a temporary
// folder, filled by Fill() until it takes no more; for anyone else, a temporary folder where, after Fill(),
// no file grows past a few kilobytes (the process's file-size limit: writes fail as on a full disk). Kind()
// says which; the limit is lifted and the file system unmounted when the object goes.
#include "common/testutil.h"
#include "platform/system/ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace testutil {

class FullDisk {
public:
    enum TKind { SmallFileSystem, FileSizeLimit };

    // A small file system where it can be had; the file-size limit when asked for (or where it cannot).
    explicit FullDisk(int kilobytes = 256, TKind wanted = SmallFileSystem)
    {
        path_ = dir_.file(QStringLiteral("disk"));
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        mounted_ = wanted == SmallFileSystem && ::geteuid() == 0 &&
                   ::mount("velt-test", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~FullDisk()
    {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, savedSignal_);
        }
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    TKind Kind() const { return mounted_ ? SmallFileSystem : FileSizeLimit; }
    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // From now on nothing more fits: the file system is filled to its last block, or no file grows past
    // `leftBytes` bytes.
    void Fill(int leftBytes = 64)
    {
        if (mounted_) {
            const int fd = ::open(QFile::encodeName(file(QStringLiteral(".filler"))).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            const QByteArray block(512, 'x');
            while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
            }
            const QByteArray byte(1, 'x');
            while (fd >= 0 && ::write(fd, byte.constData(), 1) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        LimitFileSizes(leftBytes);
        limited_ = true;
    }

    // For the rest of this process no file grows past `leftBytes` bytes: a write beyond fails with EFBIG, as on
    // a full disk, instead of ending the process. For a child that runs the program on a disk its parent fills
    // (a limit reaches only the process that sets it).
    static void LimitFileSizes(int leftBytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = rlim_t(leftBytes);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }

    // A process that limits its file sizes may have its standard output and error in files (a parent that keeps
    // them in memory files, the tests' children among them): past the limit, every line to them would fail. Made
    // before the limit, this sends both through a pipe to a process outside the limit, which writes them on where
    // they went; when it goes, all that was written is through and they go there directly again.
    class StandardStreamsPastTheLimit {
    public:
        StandardStreamsPastTheLimit()
        {
            sys::TChildProcess::Setup setup;
            setup.inputPipe = true;
            setup.output = sys::TChildProcess::Channel::Inherit;
            setup.errors = sys::TChildProcess::Channel::Inherit;
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0 || !relay_.Start(QStringLiteral("cat"), {}, setup)) {
                ADD_FAILURE() << "no relay for the standard streams: " << relay_.ErrorText().toStdString();
                return;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            savedOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
            savedErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
            pump_ = std::thread([this, in = ends[0]] {
                char buffer[4096];
                for (;;) {
                    // A child this process started may hold the pipe open past the end: once this process no longer
                    // writes to it, two seconds of silence end the pump as its end does.
                    pollfd ready{in, POLLIN, 0};
                    const int polled = ::poll(&ready, 1, 2000);
                    if (polled < 0 && errno == EINTR)
                        continue;
                    if (polled == 0) {
                        if (ending_)
                            break;
                        continue;
                    }
                    const ssize_t n = ::read(in, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0 || !relay_.Write(QByteArray(buffer, int(n))))
                        break;
                }
                ::close(in);
            });
        }
        ~StandardStreamsPastTheLimit()
        {
            if (!pump_.joinable())
                return;
            std::fflush(stdout);
            std::fflush(stderr);
            // The pipe's last writers go: the pump reads to its end, and the relay writes out the rest.
            ::dup2(savedOut_, STDOUT_FILENO);
            ::dup2(savedErr_, STDERR_FILENO);
            ::close(savedOut_);
            ::close(savedErr_);
            ending_ = true;
            pump_.join();
            relay_.CloseInput();
            relay_.WaitForEnd(60000);
        }
        StandardStreamsPastTheLimit(const StandardStreamsPastTheLimit&) = delete;
        StandardStreamsPastTheLimit& operator=(const StandardStreamsPastTheLimit&) = delete;

    private:
        sys::TChildProcess relay_;
        std::thread pump_;
        std::atomic<bool> ending_{false};
        int savedOut_ = -1, savedErr_ = -1;
    };

    // Room again: the filler goes, or the limit is lifted.
    void Free()
    {
        if (mounted_)
            QFile::remove(file(QStringLiteral(".filler")));
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, savedSignal_);
            limited_ = false;
        }
    }

    // Files in the folder other than the filler, by name.
    QStringList Files() const
    {
        QStringList names = QDir(path_).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    TempDir dir_;
    QString path_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

// What this process writes to its standard error, through a pipe (which no file-size limit reaches, where gtest's
// capture writes a file), for the life of the object.
class PipedStandardError {
public:
    PipedStandardError()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe for standard error";
            return;
        }
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        reader_ = std::thread([this, in = ends[0]] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                const std::lock_guard<std::mutex> g(lock_);
                text_.append(buffer, n);
            }
            ::close(in);
        });
    }
    ~PipedStandardError() { End(); }
    PipedStandardError(const PipedStandardError&) = delete;
    PipedStandardError& operator=(const PipedStandardError&) = delete;

    // Standard error where it was; all written so far is read.
    void End()
    {
        if (!reader_.joinable())
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        reader_.join();
    }
    QByteArray Text() const
    {
        const std::lock_guard<std::mutex> g(lock_);
        return text_;
    }
    // The lines that begin with these words.
    QStringList Lines(const QString& start) const
    {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(Text()).split(QLatin1Char('\n')))
            if (line.startsWith(start))
                lines << line;
        return lines;
    }

private:
    mutable std::mutex lock_;
    QByteArray text_;
    std::thread reader_;
    int saved_ = -1;
};

} // namespace testutil

/*
 * Starts one program with posix_spawn and keeps what is needed to feed it, collect it and wait for
 * it. Standard input comes from /dev/null, a memory file holding the given bytes, or a socket the
 * parent writes to. Output and errors go to memory files, /dev/null, a named file or the parent's
 * own streams. After the spawn a pidfd reports the end: WaitForEnd polls it, TDetachedChild
 * watches it on an event loop, and reap collects the status once through waitpid. RunProgram
 * starts, waits and collects in one call; StartDetached hands the child to a self-deleting
 * watcher.
 */
#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sys {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Reset to -1, so closing twice does nothing.
    fd = -1;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file in memory that the child writes to as to any file: it never blocks on a reader.
int memoryFile(const QByteArray& contents = {})
{
    // MFD_CLOEXEC keeps the parent's copy out of other programs; the child's copy comes from dup2
    // onto 0, 1 or 2, which clears close-on-exec.
    const int fd = ::memfd_create("velt-child", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (qsizetype done = 0; done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

QByteArray readAll(int fd)
{
    QByteArray all;
    if (fd < 0)
        return all;
    char chunk[65536];
    for (off_t at = 0;;) {
        // pread keeps its own offset, so the file position the child advanced does not matter, and
        // each call returns the whole content.
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(chunk, qsizetype(n));
        at += n;
    }
}

std::vector<std::string> environmentWith(const QStringList& changes)
{
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    for (char** e = environ; e && *e; ++e) {
        const std::string item(*e);
        const std::string name = item.substr(0, item.find('='));
        if (vars.emplace(name, item).second)
            order.push_back(name);
    }
    for (const QString& change : changes) {
        const std::string item = change.toLocal8Bit().toStdString();
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        if (eq == std::string::npos) {
            vars.erase(name);
            continue;
        }
        if (vars.insert_or_assign(name, item).second)
            order.push_back(name);
    }
    std::vector<std::string> env;
    for (const std::string& name : order)
        if (auto it = vars.find(name); it != vars.end())
            env.push_back(it->second);
    return env;
}

} // namespace

TChildProcess::~TChildProcess()
{
    // A child still running when the object goes is killed and reaped.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    closeFd(pidfd_);
    closeFd(output_);
    closeFd(errors_);
    closeFd(input_);
}

bool TChildProcess::Start(const QString& program, const QStringList& arguments, const Setup& setup)
{
    // One object starts at most one child.
    if (pid_ > 0) {
        errorText_ = QStringLiteral("a child was already started");
        return false;
    }
    // words owns the bytes that argv points into, so it has to outlive the spawn.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(setup.environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Descriptors the child gets; closed here once it has them.
    int childInput = -1, childOutput = -1, childErrors = -1;
    int failure = 0;
    if (setup.inputPipe) {
        // A socket rather than a pipe: a write to a child that stopped reading fails instead of raising SIGPIPE.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            input_ = pair[0];
            childInput = pair[1];
            ::shutdown(input_, SHUT_RD);
        } else {
            failure = errno;
        }
    } else if (!setup.input.isEmpty() && (childInput = memoryFile(setup.input)) < 0) {
        failure = errno;
    }
    // output_ and childOutput are the same descriptor. The child gets a duplicate and the parent
    // keeps output_ open for Output(), so it is not closed after the spawn.
    if (!failure && setup.output == Channel::Capture && (childOutput = output_ = memoryFile()) < 0)
        failure = errno;
    // A named errors file takes precedence over the errors channel.
    if (!failure && setup.errorsFile.isEmpty() && setup.errors == Channel::Capture &&
        (childErrors = errors_ = memoryFile()) < 0)
        failure = errno;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childInput >= 0)
        posix_spawn_file_actions_adddup2(&actions, childInput, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (childOutput >= 0)
        posix_spawn_file_actions_adddup2(&actions, childOutput, 1);
    else if (setup.output == Channel::Discard)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray errorsFile = QFile::encodeName(setup.errorsFile);
    if (!errorsFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 2, errorsFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (childErrors >= 0)
        posix_spawn_file_actions_adddup2(&actions, childErrors, 2);
    else if (setup.errors == Channel::Discard)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else if (setup.errors == Channel::WithOutput)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A blocked signal mask and an ignored SIGPIPE would both pass through exec, so the child gets
    // an empty mask and SIGPIPE at its default.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (setup.ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    if (!failure)
        failure = program.contains(QLatin1Char('/'))
                      ? ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                      : ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the child's input end is closed now that the child has its own.
    if (childInput >= 0 && childInput != input_)
        ::close(childInput);
    if (failure) {
        errorText_ = reason(failure);
        closeFd(output_);
        closeFd(errors_);
        closeFd(input_);
        return false;
    }
    pid_ = pid;
    // The child's end is heard through a descriptor, also by an event loop.
    pidfd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        errorText_ = QStringLiteral("cannot watch the child: ") + reason(errno);
        Kill();
        reap(0);
        return false;
    }
    return true;
}

bool TChildProcess::reap(int options)
{
    // Once ended, waitpid is not called again and the result is true.
    if (pid_ <= 0 || ended_)
        return ended_;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, 0 means the child is still running.
    if (got == 0)
        return false;
    // A waitpid error other than EINTR also marks the child ended, with exited_ false. A child
    // ended by a signal gets code -1.
    ended_ = true;
    exited_ = got == pid_ && WIFEXITED(status);
    code_ = exited_ ? WEXITSTATUS(status) : -1;
    closeFd(pidfd_);
    return true;
}

bool TChildProcess::Running()
{
    // A child that has just ended is reaped by this check.
    return pid_ > 0 && !reap(WNOHANG);
}

bool TChildProcess::WaitForEnd(int ms)
{
    if (pid_ <= 0)
        return false;
    // With ms 0 the child is checked once. poll wakes when the pidfd becomes readable, and an
    // early wake only goes round the loop again until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!reap(WNOHANG)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{pidfd_, POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
    return true;
}

void TChildProcess::Terminate()
{
    if (Running())
        ::kill(pid_, SIGTERM);
}

void TChildProcess::Kill()
{
    if (Running())
        ::kill(pid_, SIGKILL);
}

QByteArray TChildProcess::Output() const
{
    return readAll(output_);
}

QByteArray TChildProcess::Errors() const
{
    return readAll(errors_);
}

bool TChildProcess::Write(const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL makes a child that closed its end show up as a failed send rather than a
        // SIGPIPE. Partial sends continue from where they stopped, and closed input gives false.
        const ssize_t n = input_ < 0 ? -1 : ::send(input_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void TChildProcess::CloseInput()
{
    // Closing the parent's end lets the child read end of input.
    closeFd(input_);
}

TRunResult RunProgram(const QString& program, const QStringList& arguments, const TChildProcess::Setup& setup, int ms)
{
    TRunResult run;
    TChildProcess child;
    run.started = child.Start(program, arguments, setup);
    run.errorText = child.ErrorText();
    if (!run.started)
        return run;
    run.ended = child.WaitForEnd(ms);
    // On timeout the child is killed and given up to a minute to be reaped. What it wrote before
    // then is still collected, and the exit code is -1.
    if (!run.ended) {
        child.Kill();
        child.WaitForEnd(60000);
    }
    run.exitCode = run.ended ? child.ExitCode() : -1;
    run.output = child.Output();
    run.errors = child.Errors();
    return run;
}

// Reaps a detached child on the event loop of the thread that started it and tells its end.
class TDetachedChild : public QObject {
public:
    // child_ is declared before notifier_, so it is already set when the notifier is built on its
    // pidfd.
    TDetachedChild(std::unique_ptr<TChildProcess> child, std::function<void(int)> ended)
        : child_(std::move(child)), ended_(std::move(ended)), notifier_(child_->pidfd_, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            // Disabled first so the end is handled once. reap(0) does not block, because the pidfd
            // reports a child that has ended. deleteLater takes effect only on the event loop, so
            // the callback still runs inside a live object.
            notifier_.setEnabled(false);
            child_->reap(0);
            const int code = child_->ExitCode();
            deleteLater();
            if (ended_)
                ended_(code);
        });
    }
    ~TDetachedChild() override
    {
        // Still running when its watcher goes (the application ends): left to run, not killed.
        if (!child_->ended_)
            child_->pid_ = -1;
    }

private:
    std::unique_ptr<TChildProcess> child_;
    std::function<void(int)> ended_;
    QSocketNotifier notifier_;
};

bool StartDetached(const QString& program, const QStringList& arguments, const TChildProcess::Setup& setup,
                   std::function<void(int exitCode)> ended, QString* errorText)
{
    TChildProcess::Setup detached = setup;
    // No one reads a detached child's pipe or captured output, so input comes from setup.input or
    // /dev/null and captured channels are discarded.
    detached.inputPipe = false;
    if (detached.output == TChildProcess::Channel::Capture)
        detached.output = TChildProcess::Channel::Discard;
    if (detached.errors == TChildProcess::Channel::Capture)
        detached.errors = TChildProcess::Channel::Discard;
    auto child = std::make_unique<TChildProcess>();
    if (!child->Start(program, arguments, detached)) {
        if (errorText)
            *errorText = child->ErrorText();
        return false;
    }
    auto* watch = new TDetachedChild(std::move(child), std::move(ended));
    QCoreApplication* app = QCoreApplication::instance();
    // Made on the application's thread, the watcher is deleted with the application. Otherwise it
    // has no parent and is served by the event loop of the thread that created it.
    if (app && app->thread() == QThread::currentThread())
        watch->setParent(app);
    return true;
}

} // namespace sys

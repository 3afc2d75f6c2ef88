#pragma once
// A print service of the test's own: a scheduler (cupsd) with its configuration, spool, logs and socket in a
// temporary folder, started as whoever runs the test (root or not), with two backends of its own: "failing:"
// says why and exits 1 (the printer failed the job), "printing:" takes the job and exits 0. Started() is false,
// with the reason, where no scheduler can start here. A program that is to find it is started with
// Environment() (CUPS_SERVER names the socket), as the tests' own process keeps the machine's service out.
#include "common/testutil.h"
#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testutil {

class PrintServer {
public:
    // What the failing backend says as it fails.
    static constexpr const char* kFailure = "the paper tray is jammed";

    PrintServer()
    {
        const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
        if (cupsd.isEmpty()) {
            why_ = "no cupsd on this machine (scripts/deps.sh installs cups)";
            return;
        }
        for (const char* sub : {"spool", "cache", "state", "log", "run", "bin/backend"})
            QDir(dir_.path()).mkpath(sub);
        // The scheduler's own helpers and filters, beside the backends of this service.
        const QString system = QStringLiteral("/usr/lib/cups");
        for (const char* sub : {"daemon", "filter"})
            QFile::link(system + '/' + sub, dir_.file(QStringLiteral("bin/") + sub));
        backend("failing", QStringLiteral("echo \"ERROR: %1\" >&2\nexit 1\n").arg(kFailure));
        backend("printing", "cat \"${6:--}\" > /dev/null\nexit 0\n");

        socket_ = dir_.file("run/cups.sock");
        writeFile(dir_.file("cupsd.conf"), ("Listen " + socket_ + "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            // Queues are added by whoever runs the test, root or not.
                                            "DefaultAuthType None\n<Policy default>\n  <Limit All>\n"
                                            "    Order deny,allow\n  </Limit>\n</Policy>\n")
                                               .toUtf8());
        writeFile(dir_.file("cups-files.conf"),
                  ("ServerRoot " + dir_.path() + "\nServerBin " + dir_.file("bin") + "\nRequestRoot " + dir_.file("spool") +
                   "\nCacheDir " + dir_.file("cache") + "\nStateDir " + dir_.file("state") + "\nTempDir " +
                   dir_.file("spool") + "\nErrorLog " + dir_.file("log/error_log") + "\nAccessLog " +
                   dir_.file("log/access_log") + "\nPageLog " + dir_.file("log/page_log") + "\nPrintcap " +
                   dir_.file("printcap") + "\nFileDevice Yes\n")
                      .toUtf8());
        const bool started = scheduler_.Start(cupsd, {"-f", "-c", dir_.file("cupsd.conf"), "-s", dir_.file("cups-files.conf")},
                                              merged());
        started_ = started && PumpUntil([&] { return !scheduler_.Running() || accepting(); }, 30000) && scheduler_.Running();
        if (!started_)
            why_ = "cupsd did not start here: " + scheduler_.ErrorText().toStdString() +
                   QString::fromLocal8Bit(scheduler_.Output()).toStdString() + readFile(ErrorLog()).toStdString();
    }
    ~PrintServer()
    {
        if (!scheduler_.Running())
            return;
        scheduler_.Terminate();
        if (!scheduler_.WaitForEnd(20000))
            scheduler_.Kill();
        scheduler_.WaitForEnd(5000);
    }
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    bool Started() const { return started_; }
    const std::string& Why() const { return why_; }
    QString Folder() const { return dir_.path(); }
    QString ErrorLog() const { return dir_.file("log/error_log"); }

    QString Socket() const { return socket_; }
    // The changes to this process's environment that point a child at this service.
    QStringList Environment() const { return {"CUPS_SERVER=" + socket_}; }

    // The print service's own programs live in sbin, which a user's PATH on Debian does not hold.
    static QString Tool(const QString& name)
    {
        const QString inSbin = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin"});
        return inSbin.isEmpty() ? QStandardPaths::findExecutable(name) : inSbin;
    }

    // Runs one of the service's tools (lpadmin, cupsreject, ...) on it: what it said, and its exit code.
    QString Run(const QString& program, const QStringList& args, int* code = nullptr) const
    {
        sys::TChildProcess::Setup setup = merged();
        setup.environment = Environment();
        const sys::TRunResult run = sys::RunProgram(Tool(program), args, setup, 30000);
        if (code)
            *code = run.exitCode;
        return run.errorText + QString::fromLocal8Bit(run.output);
    }

    // Runs one test of this program ("Suite.Name") in a child process that finds this service from its start,
    // with `folder` given to it (ChildFolder()): what it wrote, and its exit code (-1 when it did not end).
    QString RunTest(const QString& test, const QString& folder, int* code) const
    {
        return runTestInChild(test, folder, Environment(), code);
    }
    // In the child that RunTest started, its folder; empty in any other process.
    static QString ChildFolder() { return QString::fromLocal8Bit(qgetenv(kPrintChildFolder)); }

    // A queue that takes jobs, on a device ("printing:/", "failing:/", "file:///dev/null"), with options of
    // lpadmin's (-o printer-error-policy=abort-job ...); what lpadmin said when it failed.
    QString AddQueue(const QString& name, const QString& device, const QStringList& options = {}) const
    {
        int code = -1;
        const QString said = Run("lpadmin", QStringList{"-p", name, "-E", "-v", device} + options, &code);
        return code == 0 ? QString() : "lpadmin " + name + ": " + said;
    }

private:
    // Standard error in with standard output, as the reader of what a tool said wants it.
    static sys::TChildProcess::Setup merged()
    {
        sys::TChildProcess::Setup setup;
        setup.errors = sys::TChildProcess::Channel::WithOutput;
        return setup;
    }

    void backend(const char* name, const QString& body)
    {
        const QString file = dir_.file(QStringLiteral("bin/backend/") + name);
        // Without arguments a backend lists the devices it finds: none.
        writeFile(file, ("#!/bin/sh\n[ $# -eq 0 ] && exit 0\n" + body).toUtf8());
        // Owner only: as root the scheduler then runs it as root, with no other user's rights to the folder.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Whether the scheduler takes connections on its socket.
    bool accepting() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(at.sun_path, path.constData(), std::min(sizeof at.sun_path - 1, size_t(path.size())));
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    TempDir dir_;
    QString socket_;
    sys::TChildProcess scheduler_;
    bool started_ = false;
    std::string why_;
};

} // namespace testutil

// Printing to a real print service: a scheduler of its own (cupsd with its configuration, spool and socket in
// a temporary folder) with a queue that refuses jobs. The job is told to the operator as not taken, with the
// printer's name and what the service said, and logged. The print itself runs in a child process of this
// test, which finds the scheduler through CUPS_SERVER from its start, as the program would.
#include "test_build_support.h"

#include "common/testutil.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "report/rpPrepare.h"
#include "report/rpPrinter.h"
#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const kChild = "VELT_CUPS_CHILD";

QString runTool(const QString& program, const QStringList& args, const QStringList& env, int* code = nullptr)
{
    sys::TChildProcess::Setup setup;
    setup.environment = env;
    setup.errors = sys::TChildProcess::Channel::WithOutput;
    const sys::TRunResult run = sys::RunProgram(program, args, setup);
    if (code)
        *code = run.exitCode;
    return QString::fromLocal8Bit(run.output);
}

// Whether a scheduler takes connections on the socket.
bool accepting(const QString& socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket);
    std::memcpy(at.sun_path, path.constData(), std::min(sizeof at.sun_path - 1, size_t(path.size())));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The print as the program makes it, in the child: the queue is one of the printers, it is chosen, and the
// prepared pages are printed to it.
void printToTheRefusingQueue(const QString& folder)
{
    Dbg().SetBaseName(folder + "/velt");
    TrpPrinter& prn = Prn();
    const int office = int(prn.Printers.indexOf("Office"));
    ASSERT_GE(office, 0) << prn.Printers.join(", ").toStdString();
    prn.SetPrinterIndex(office);

    buildtest::ReportFixture f;
    f.AddRows(3);
    f.Band(btMasterData, 100, 20, "rpQ");
    f.Memo(40, 100, 400, 20, QString::fromUtf8("Запись [N]"));
    ASSERT_TRUE(f.Prepare());
    ctl::TScriptedMessageBoxPort boxes;
    EXPECT_FALSE(rpPrintPreparedReport(f.report.get(), "", 1));
    ASSERT_EQ(boxes.Count(), 1);
    const QString told = boxes.AskedSoFar()[0].text;
    std::cout << "told: " << QString(told).replace(QLatin1Char('\n'), QLatin1String(" / ")).toStdString() << std::endl;
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("Принтер «Office» не принял задание. Отчёт не напечатан.\n\nСистема печати: ")))
        << told.toStdString();
    EXPECT_TRUE(told.contains("not accepting jobs")) << told.toStdString();
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONERROR);
    const QString log = QString::fromUtf8(testutil::readFile(folder + "/velt.log"));
    EXPECT_TRUE(log.contains("Print: the printer \"Office\" did not take the job: ")) << log.toStdString();
}

TEST(CupsQueue, AJobTheQueueRefusesIsToldWithThePrintersNameAndLogged)
{
    if (const QByteArray child = qgetenv(kChild); !child.isEmpty())
        return printToTheRefusingQueue(QString::fromLocal8Bit(child));

    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty())
        GTEST_SKIP() << "no cupsd on this machine (scripts/deps.sh installs cups)";
    testutil::TempDir dir;
    for (const char* sub : {"spool", "cache", "state", "log", "run"})
        QDir(dir.path()).mkpath(sub);
    const QString socket = dir.file("run/cups.sock");
    testutil::writeFile(dir.file("cupsd.conf"), ("Listen " + socket + "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 // Queues are added by whoever runs the test, root or not.
                                                 "DefaultAuthType None\n<Policy default>\n  <Limit All>\n"
                                                 "    Order deny,allow\n  </Limit>\n</Policy>\n")
                                                    .toUtf8());
    testutil::writeFile(dir.file("cups-files.conf"),
                        ("ServerRoot " + dir.path() + "\nRequestRoot " + dir.file("spool") + "\nCacheDir " + dir.file("cache") +
                         "\nStateDir " + dir.file("state") + "\nTempDir " + dir.file("spool") + "\nErrorLog " +
                         dir.file("log/error_log") + "\nAccessLog " + dir.file("log/access_log") + "\nPageLog " +
                         dir.file("log/page_log") + "\nPrintcap " + dir.file("printcap") + "\nFileDevice Yes\n")
                            .toUtf8());
    sys::TChildProcess::Setup merged;
    merged.errors = sys::TChildProcess::Channel::WithOutput;
    sys::TChildProcess scheduler;
    const bool started = scheduler.Start(cupsd, {"-f", "-c", dir.file("cupsd.conf"), "-s", dir.file("cups-files.conf")}, merged);
    const bool listening = started && testutil::PumpUntil([&] {
        if (!scheduler.Running())
            return true;
        return accepting(socket);
    }, 30000) && scheduler.Running();
    if (!listening)
        GTEST_SKIP() << "cupsd did not start here: " << scheduler.ErrorText().toStdString()
                     << QString::fromLocal8Bit(scheduler.Output()).toStdString()
                     << testutil::readFile(dir.file("log/error_log")).toStdString();
    struct Stop {
        sys::TChildProcess& p;
        ~Stop()
        {
            p.Terminate();
            if (!p.WaitForEnd(20000))
                p.Kill();
            p.WaitForEnd(30000);
        }
    } stop{scheduler};

    QStringList env{"CUPS_SERVER=" + socket};
    int code = -1;
    const QString added = runTool("lpadmin", {"-p", "Office", "-E", "-v", "file:///dev/null"}, env, &code);
    ASSERT_EQ(code, 0) << added.toStdString();
    const QString refused = runTool("cupsreject", {"-r", "out of paper", "Office"}, env, &code);
    ASSERT_EQ(code, 0) << refused.toStdString();

    merged.environment = env << QString::fromLatin1(kChild) + '=' + dir.path();
    const sys::TRunResult child = sys::RunProgram(QCoreApplication::applicationFilePath(),
                                                  {"--gtest_filter=CupsQueue.AJobTheQueueRefusesIsToldWithThePrintersNameAndLogged"},
                                                  merged, 120000);
    ASSERT_TRUE(child.ended);
    const QString output = QString::fromUtf8(child.output);
    EXPECT_EQ(child.exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromUtf8("told: Принтер «Office» не принял задание."))) << output.toStdString();

    // The service's side of it.
    const QString log = QString::fromUtf8(testutil::readFile(dir.file("log/error_log")));
    EXPECT_TRUE(log.contains("server-error-not-accepting-jobs")) << log.toStdString();
    for (const QString& line : output.split('\n') + log.split('\n'))
        if (line.startsWith("told: ") || line.contains("not-accepting"))
            std::cout << line.toStdString() << std::endl;
}

} // namespace

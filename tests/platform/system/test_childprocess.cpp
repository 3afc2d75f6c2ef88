// Starting other programs: what they are given, what they say, how their end is heard, and children that
// outlive their caller.
#include "platform/system/ChildProcess.h"
#include "common/testutil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using sys::TChildProcess;

// One shell script runs three times, once per way of treating its error stream; it reads one input
// line, echoes it with three environment variables, writes "err" to the error stream and exits 7,
// so each case checks input, environment, exit code and where the errors went.
TEST(ChildProcess, ChannelsInputAndEnvironmentReachTheProgram)
{
    qputenv("VELT_CHILD_KEPT", "kept");
    // Set here so that a bare name in the setup's environment list can be seen to remove it: the
    // script prints "unset" for a missing variable.
    qputenv("VELT_CHILD_GONE", "gone");
    const QString script = QStringLiteral("read line; echo \"out:$line:$VELT_CHILD_KEPT:${VELT_CHILD_GONE-unset}:$VELT_CHILD_SET\"; "
                                          "echo err >&2; exit 7");
    struct Case {
        const char* name;
        TChildProcess::Channel errors;
        QByteArray output, errorsSeen;
    } cases[] = {
        {"apart", TChildProcess::Channel::Capture, "out:line 1:kept:unset:set\n", "err\n"},
        {"merged", TChildProcess::Channel::WithOutput, "out:line 1:kept:unset:set\nerr\n", ""},
        {"discarded", TChildProcess::Channel::Discard, "out:line 1:kept:unset:set\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChildProcess::Setup setup;
        setup.input = "line 1\nline 2\n";
        // VELT_CHILD_KEPT is not listed yet still reaches the child, so this list amends the
        // inherited environment rather than replacing it.
        setup.environment = {QStringLiteral("VELT_CHILD_GONE"), QStringLiteral("VELT_CHILD_SET=set")};
        setup.errors = c.errors;
        const sys::TRunResult run = sys::RunProgram(QStringLiteral("sh"), {QStringLiteral("-c"), script}, setup);
        ASSERT_TRUE(run.started) << run.errorText.toStdString();
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 7);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errorsSeen);
    }
    // Removed so that later tests do not inherit them.
    qunsetenv("VELT_CHILD_KEPT");
    qunsetenv("VELT_CHILD_GONE");

    // Errors into a file, read while the program still runs.
    testutil::TempDir dir;
    TChildProcess::Setup toFile;
    toFile.errorsFile = dir.file(QStringLiteral("said.txt"));
    // An input pipe keeps the child's input open, so its read waits until Write sends a line.
    toFile.inputPipe = true;
    TChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo ready >&2; read line; echo \"$line\"")},
                            toFile));
    // The file already holds "ready" while the child still waits on its read, so the error stream
    // goes straight to the file as it is written.
    EXPECT_TRUE(testutil::PumpUntil([&] { return testutil::readFile(toFile.errorsFile) == "ready\n"; }, 30000));
    EXPECT_TRUE(child.Running());
    ASSERT_TRUE(child.Write("go\n"));
    ASSERT_TRUE(child.WaitForEnd(30000));
    EXPECT_TRUE(child.Exited());
    EXPECT_EQ(child.Output(), "go\n");
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy)
{
    // One name looked up on the search path and one absolute path; both fail with the text for
    // ENOENT.
    for (const QString& program : {QStringLiteral("velt-no-such-program"), QStringLiteral("/nonexistent/velt")}) {
        const sys::TRunResult run = sys::RunProgram(program, {});
        EXPECT_FALSE(run.started);
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.errorText, QString::fromLocal8Bit(strerror(ENOENT))) << run.errorText.toStdString();
    }
}

// Output nobody reads while the program runs never stops it, however much there is.
TEST(ChildProcess, OutputNobodyReadsYetNeverHoldsTheProgram)
{
    TChildProcess child;
    // Three million bytes of output and two hundred thousand of errors are far more than a pipe
    // holds, so the program ends only if both streams are drained during the wait.
    ASSERT_TRUE(child.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c 3000000 /dev/zero; head -c 200000 /dev/zero >&2")}));
    ASSERT_TRUE(child.WaitForEnd(60000));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(child.Output().size(), 3000000);
    EXPECT_EQ(child.Errors().size(), 200000);
}

TEST(ChildProcess, AStoppedProgramEndsBySignalAndOneThatStoppedReadingRefusesInput)
{
    TChildProcess::Setup setup;
    setup.inputPipe = true;
    TChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("sleep"), {QStringLiteral("600")}, setup));
    // A zero wait returns at once, and false, since sleep is still running.
    EXPECT_FALSE(child.WaitForEnd(0));
    child.Terminate();
    ASSERT_TRUE(child.WaitForEnd(30000));
    // Ended by a signal rather than by exit, so there is no exit code and -1 is reported.
    EXPECT_FALSE(child.Exited());
    EXPECT_EQ(child.ExitCode(), -1);
    EXPECT_FALSE(child.Running());
    // Its input gone with it: told, and this process goes on (no SIGPIPE).
    EXPECT_FALSE(child.Write(QByteArray(1 << 20, 'x')));

    // A program left running when its owner goes is ended with it.
    pid_t pid = -1;
    {
        TChildProcess left;
        ASSERT_TRUE(left.Start(QStringLiteral("sleep"), {QStringLiteral("600")}));
        // The pid is kept past the object's life; kill with signal 0 only checks that a process
        // exists, and fails once it has ended and been reaped.
        pid = left.Pid();
    }
    EXPECT_NE(::kill(pid, 0), 0);
}

// A detached program is heard ending on the event loop, and one with a session of its own leads it.
TEST(ChildProcess, ADetachedProgramIsHeardEndingWithItsCode)
{
    testutil::TempDir dir;
    int code = -2;
    TChildProcess::Setup setup;
    setup.ownSession = true;
    QString why;
    // Field 6 of /proc/<pid>/stat is the session id; the script writes it and then its own pid,
    // and equal values mean it leads its own session.
    ASSERT_TRUE(sys::StartDetached(QStringLiteral("sh"),
                                   {QStringLiteral("-c"), QStringLiteral("cut -d' ' -f6 /proc/$$/stat > '%1'; echo $$ >> '%1'; exit 5")
                                                              .arg(dir.file(QStringLiteral("session")))},
                                   setup, [&code](int c) { code = c; }, &why))
        << why.toStdString();
    // The end callback runs only while the event loop is pumped.
    ASSERT_TRUE(testutil::PumpUntil([&] { return code != -2; }, 30000));
    EXPECT_EQ(code, 5);
    const QList<QByteArray> ids = testutil::readFile(dir.file(QStringLiteral("session"))).split('\n');
    ASSERT_GE(ids.size(), 2);
    EXPECT_EQ(ids[0], ids[1]) << "the program leads a session of its own";
    EXPECT_NE(::kill(pid_t(ids[1].toInt()), 0), 0) << "reaped, not left a zombie";

    // Empty setup and no callback; the reason for the failure comes back through why.
    EXPECT_FALSE(sys::StartDetached(QStringLiteral("velt-no-such-program"), {}, {}, {}, &why));
    EXPECT_FALSE(why.isEmpty());
}

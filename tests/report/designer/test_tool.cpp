// The program that opens the designer on a file: a file it cannot read is named with the reason, and a
// snapshot run ends with a failure status instead of waiting on a message box no one sees.
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "common/testutil.h"
#include "platform/system/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Outcome of one run of the tool: whether it ended, its exit status, and its standard error output
// decoded from the local encoding.
struct ToolRun {
    bool finished = false;
    int status = -1;
    QString errors;
};

// Runs the designer with --snapshot, the picture path and the report file, under the offscreen
// platform so no display is needed. The registry file is named after the picture (shot.png gives
// shot.png.ini), so each run gets its own. status is copied from exitCode even when the run did
// not end, so callers check finished first.
ToolRun snapshot(const QString& picture, const QString& file)
{
    sys::TChildProcess::Setup setup;
    setup.environment = {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VELT_REGISTRY_FILE=") + picture + QStringLiteral(".ini")};
    const sys::TRunResult p =
        sys::RunProgram(QStringLiteral(VELT_BINARY_DIR "/bin/velt-designer"), {QStringLiteral("--snapshot"), picture, file}, setup);
    ToolRun run;
    run.finished = p.ended;
    run.status = p.exitCode;
    run.errors = QString::fromLocal8Bit(p.errors);
    return run;
}

} // namespace

TEST(DesignerTool, FilesItCannotReadAreNamedWithTheReasonAndFailTheSnapshot)
{
    testutil::TempDir dir;
    TrpReport report;
    report.SaveToRP3File(dir.file("export.rp3"));
    // The explicit length of 15 keeps the whole literal in the file, including its two leading
    // control bytes.
    testutil::writeFile(dir.file("damaged.rpf"), QByteArray("\x17\x05 not a report", 15));
    testutil::writeFile(dir.file("empty.rpf"), QByteArray());
    report.SaveToFile(dir.file("whole.rpf"));
    // Only the first 12 bytes of a valid template, so reading runs out before the form is
    // complete.
    testutil::writeFile(dir.file("cut.rpf"), testutil::readFile(dir.file("whole.rpf")).left(12));
    // A directory that carries a template's extension, so the tool must tell it apart from a file
    // it can read.
    QDir(dir.path()).mkdir(QStringLiteral("folder.rpf"));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"damaged.rpf", "not a report form"},
        {"empty.rpf", "empty file"},
        {"cut.rpf", "file is cut short"},
        {"export.rp3", "is an XML report form (.rp3)"},
        {"folder.rpf", "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.file(QString::fromLatin1(c.file));
        // Every case writes to the same shot.png; because no failing run may create it, it never
        // exists before the next run.
        const ToolRun run = snapshot(dir.file("shot.png"), file);
        // ASSERT stops the loop at the first run that has not ended, since its status and output
        // would not be final.
        ASSERT_TRUE(run.finished) << "still running after a minute";
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains(file)) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.reason))) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(dir.file("shot.png")));
    }
}

TEST(DesignerTool, SnapshotOfAReadableFileIsWritten)
{
    testutil::TempDir dir;
    TrpReport report;
    report.SaveToFile(dir.file("good.rpf"));
    const ToolRun run = snapshot(dir.file("shot.png"), dir.file("good.rpf"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    // A QImage loaded from a missing or unreadable file is null, so this checks that a real
    // picture was written.
    EXPECT_FALSE(QImage(dir.file("shot.png")).isNull());
}

TEST(DesignerToolOnScreen, AFileItCannotReadIsToldInABoxAndTheToolEndsWithStatus1)
{
    if (qEnvironmentVariableIsEmpty("VELT_REAL_X"))
        GTEST_SKIP() << "needs a screen: ctest runs it as report_designer.UnderX11";
    testutil::TempDir dir;
    TrpReport report;
    report.SaveToFile(dir.file("whole.rpf"));
    // A template cut right after its header: no page, no end mark.
    const QByteArray whole = testutil::readFile(dir.file("whole.rpf"));
    // The header is 1 byte, then 4, then a 2-byte little-endian length read from offsets 5 and 6,
    // then that many bytes, then 1 more. With a stored length of 10 this keeps 1 + 4 + 2 + 10 + 1
    // = 18 bytes.
    const QByteArray header = whole.left(1 + 4 + 2 + (quint8(whole[5]) | quint8(whole[6]) << 8) + 1);
    const QString cut = dir.file("cut.rpf");
    testutil::writeFile(cut, header);

    sys::TChildProcess::Setup setup;
    setup.environment = {QStringLiteral("VELT_REGISTRY_FILE=") + dir.file("registry.ini")};
    sys::TChildProcess tool;
    // Started without --snapshot, so the tool shows its failure in a box and waits for an answer
    // there.
    ASSERT_TRUE(tool.Start(QStringLiteral(VELT_BINARY_DIR "/bin/velt-designer"), {cut}, setup)) << tool.ErrorText().toStdString();
    // The box the author meets, answered by the keyboard once it has the focus.
    const sys::TRunResult answer =
        sys::RunProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                                    QStringLiteral("^velt-designer$"), QStringLiteral("windowfocus"),
                                                    QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("Return")});
    // xdotool's search --sync waits until a window with exactly that name exists, and windowfocus
    // --sync waits for it to take focus before Return is sent. WaitForEnd then allows the tool up
    // to 60000 ms to end.
    const bool finished = tool.WaitForEnd(60000);
    // Both results are gathered before either is asserted, so a missing box and a tool that never
    // ends are both reported.
    ASSERT_TRUE(answer.ended) << "no box named velt-designer: " << answer.errors.toStdString();
    ASSERT_TRUE(finished) << "the tool went on after its box";
    EXPECT_TRUE(tool.Exited());
    EXPECT_EQ(tool.ExitCode(), 1);
    const QString errors = QString::fromLocal8Bit(tool.Errors());
    EXPECT_TRUE(errors.contains(cut + QStringLiteral("\": file is cut short."))) << errors.toStdString();
    // The failed open must not rewrite the template: its bytes still equal the header that was
    // written.
    EXPECT_EQ(testutil::readFile(cut), header) << "the file is left as it was";
}

/*
 * Checks three system helpers. An instance lock lets one holder per name and folder take it,
 * within one process or across processes, and frees it when its holder is killed, even though the
 * file stays. MoveFolder merges a folder into a target without overwriting anything, matches names
 * regardless of letter case, refuses impossible moves, and copies across file systems under
 * temporary names. SystemInfo gives the user name, a four-part version, the Documents folder from
 * the XDG settings, and opens a file by passing its path to xdg-open found on PATH. Each test that
 * changes an environment variable sets it back before it ends.
 */
#include "platform/system/InstanceLock.h"
#include "platform/system/MoveFolder.h"
#include "platform/system/SystemInfo.h"
#include "common/testutil.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using sys::TInstanceLock;
using testutil::TempDir;

namespace {

// A child process that takes the lock, tells the parent through a pipe, then waits to be killed.
pid_t holdLockInChild(const QString& name, const QString& folder)
{
    // The pipe makes the parent wait until the child has tried the lock, so the parent never
    // checks before the child holds it.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork(); // fork without exec: a second process that holds the lock
    if (pid == 0) {
        ::close(fds[0]);
        TInstanceLock lock(name, folder);
        // The child reports '0' when it cannot take the lock, and the parent then returns -1.
        const char ok = lock.Acquire() == TInstanceLock::Result::Acquired ? '1' : '0';
        (void)!::write(fds[1], &ok, 1);
        // The child never returns into the test framework; it holds the lock until it is killed.
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    // ok stays 0 if the read gets nothing, so a child that never reported counts as a failure too.
    char ok = 0;
    (void)!::read(fds[0], &ok, 1);
    ::close(fds[0]);
    return ok == '1' ? pid : -1;
}

} // namespace

TEST(InstanceLock, SecondHolderIsToldItAlreadyExistsAndReleaseFreesIt)
{
    TempDir dir;
    // The lock file is the name plus ".lock" inside the given folder.
    TInstanceLock first("VOVI_DEROVIVA_ZUD_UZER", dir.path());
    TInstanceLock second("VOVI_DEROVIVA_ZUD_UZER", dir.path());
    ASSERT_EQ(first.Acquire(), TInstanceLock::Result::Acquired);
    EXPECT_EQ(first.FilePath(), dir.file("VOVI_DEROVIVA_ZUD_UZER.lock"));
    // A second object in the same process is refused too, so the lock does not belong to the
    // process alone.
    EXPECT_EQ(second.Acquire(), TInstanceLock::Result::AlreadyExists);
    EXPECT_FALSE(second.Held());
    // A second instance releasing what it never held must not free the first's lock.
    second.Release();
    // Still refused, showing that the second's Release left the first's lock in place.
    TInstanceLock third("VOVI_DEROVIVA_ZUD_UZER", dir.path());
    EXPECT_EQ(third.Acquire(), TInstanceLock::Result::AlreadyExists);
    first.Release();
    // The same object that was refused may try again and succeeds once the lock is free.
    EXPECT_EQ(third.Acquire(), TInstanceLock::Result::Acquired);
    // Other names are independent.
    TInstanceLock other("OTHER", dir.path());
    EXPECT_EQ(other.Acquire(), TInstanceLock::Result::Acquired);
}

TEST(InstanceLock, HeldByAnotherProcessAndNeverStaleAfterItIsKilled)
{
    TempDir dir;
    const pid_t child = holdLockInChild("VOVI_DEROVIVA_ZUD_UZER", dir.path());
    ASSERT_GT(child, 0);
    TInstanceLock mine("VOVI_DEROVIVA_ZUD_UZER", dir.path());
    EXPECT_EQ(mine.Acquire(), TInstanceLock::Result::AlreadyExists);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The lock file is still there, but nobody holds it any more.
    EXPECT_TRUE(QFileInfo::exists(mine.FilePath()));
    // Whether the lock is taken depends on a living holder, not on whether the file exists.
    EXPECT_EQ(mine.Acquire(), TInstanceLock::Result::Acquired);
}

TEST(InstanceLock, DefaultFolderIsTheRuntimeFolderElseTempWithTheUid)
{
    TempDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // With XDG_RUNTIME_DIR set, the file goes straight into that folder.
    EXPECT_EQ(TInstanceLock("X").FilePath(), runtime.file("X.lock"));
    qunsetenv("XDG_RUNTIME_DIR");
    // Without it, the file goes into the temp folder with the user id in its name: for uid 1000,
    // "X-1000.lock".
    EXPECT_EQ(TInstanceLock("X").FilePath(), QDir(QDir::tempPath()).filePath(QStringLiteral("X-%1.lock").arg(::getuid())));
    // The variable is put back only if it was set before; otherwise it stays unset.
    if (!saved.isNull())
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(InstanceLock, UnusableFolderFails)
{
    TInstanceLock lock("X", "/nonexistent/folder");
    EXPECT_EQ(lock.Acquire(), TInstanceLock::Result::Failed);
    // A failed Acquire leaves a nonzero LastError.
    EXPECT_NE(lock.LastError(), 0);
}

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so any nested path can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    testutil::writeFile(path, bytes);
}

} // namespace

TEST(MoveFolder, MovesIntoTargetCreatingIt)
{
    TempDir dir;
    put(dir.file("app/DATABASE/Base.DBF"), "table");
    put(dir.file("app/DATABASE/sub/x.txt"), "x");
    // The source lands under the target as work/DATABASE, and the missing target folder is
    // created.
    ASSERT_TRUE(sys::MoveFolder(dir.file("app/DATABASE"), dir.file("work")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("app/DATABASE")));
    EXPECT_EQ(testutil::readFile(dir.file("work/DATABASE/Base.DBF")), "table");
    EXPECT_EQ(testutil::readFile(dir.file("work/DATABASE/sub/x.txt")), "x");
}

TEST(MoveFolder, MergesIntoExistingTargetButNeverOverwrites)
{
    TempDir dir;
    put(dir.file("app/PHOTOS/a.jpg"), "old-a");
    put(dir.file("app/PHOTOS/b.jpg"), "old-b");
    put(dir.file("work/PHOTOS/b.jpg"), "new-b");
    // The result is false when any file could not move, yet the files that could move still do.
    EXPECT_FALSE(sys::MoveFolder(dir.file("app/PHOTOS"), dir.file("work")));
    EXPECT_EQ(testutil::readFile(dir.file("work/PHOTOS/a.jpg")), "old-a");
    EXPECT_FALSE(QFileInfo::exists(dir.file("app/PHOTOS/a.jpg")));
    // The clash stays on both sides as it was.
    EXPECT_EQ(testutil::readFile(dir.file("work/PHOTOS/b.jpg")), "new-b");
    EXPECT_EQ(testutil::readFile(dir.file("app/PHOTOS/b.jpg")), "old-b");
}

TEST(MoveFolder, NamesDifferingOnlyInCaseAreTheSameEntry)
{
    // The work folder is read case-insensitively: a moved file must never sit beside one whose name
    // differs only in letter case, and a folder of such a name is merged into, not made twice.
    TempDir dir;
    put(dir.file("app/DATABASE/BASE.DBF"), "old table");
    put(dir.file("app/DATABASE/Sub/x.txt"), "x");
    put(dir.file("app/DATABASE/Sub/Y.TXT"), "old y");
    put(dir.file("work/database/Base.DBF"), "new table");
    put(dir.file("work/database/sub/y.txt"), "new y");
    EXPECT_FALSE(sys::MoveFolder(dir.file("app/DATABASE"), dir.file("work")));
    // The moved folder merges into the target's "database"; no second folder differing only in
    // case appears.
    EXPECT_FALSE(QFileInfo::exists(dir.file("work/DATABASE")));
    EXPECT_EQ(QDir(dir.file("work/database")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"Base.DBF", "sub"}));
    EXPECT_EQ(testutil::readFile(dir.file("work/database/Base.DBF")), "new table");
    EXPECT_EQ(testutil::readFile(dir.file("work/database/sub/x.txt")), "x");
    // x.txt joined the existing "sub", while Y.TXT clashed with y.txt and stayed behind.
    EXPECT_EQ(QDir(dir.file("work/database/sub")).entryList(QDir::Files), (QStringList{"x.txt", "y.txt"}));
    EXPECT_EQ(testutil::readFile(dir.file("work/database/sub/y.txt")), "new y");
    // What could not move stays where it was.
    EXPECT_EQ(testutil::readFile(dir.file("app/DATABASE/BASE.DBF")), "old table");
    EXPECT_EQ(testutil::readFile(dir.file("app/DATABASE/Sub/Y.TXT")), "old y");
    EXPECT_FALSE(QFileInfo::exists(dir.file("app/DATABASE/Sub/x.txt")));
}

TEST(MoveFolder, RefusesMissingSourceAndMoveIntoItself)
{
    TempDir dir;
    EXPECT_FALSE(sys::MoveFolder(dir.file("nothing"), dir.file("work")));
    put(dir.file("a/f"), "f");
    // Moving a folder into its own subfolder is refused, and the source is left untouched.
    EXPECT_FALSE(sys::MoveFolder(dir.file("a"), dir.file("a/inner")));
    EXPECT_EQ(testutil::readFile(dir.file("a/f")), "f");
    // A file in the target bearing the folder's name blocks the move as a whole.
    put(dir.file("work/a"), "a file where the folder should go");
    EXPECT_FALSE(sys::MoveFolder(dir.file("a"), dir.file("work")));
    EXPECT_EQ(testutil::readFile(dir.file("a/f")), "f");
}

TEST(MoveFolder, AcrossFileSystemsCopiesThenDeletes)
{
    struct stat a{}, b{};
    TempDir dir;
    // The test needs the temp folder and /dev/shm on different devices; otherwise the move would
    // be a rename, not a copy.
    if (::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    QTemporaryDir other("/dev/shm/velt-move-XXXXXX");
    ASSERT_TRUE(other.isValid());
    QByteArray big(300000, 'z');
    put(dir.file("app/DATABASE/Base.DBF"), big);
    put(dir.file("app/DATABASE/deep/Base.dbt"), "memo");
    put(other.filePath("DATABASE/keep.txt"), "keep");
    ::chmod(QFile::encodeName(dir.file("app/DATABASE/Base.DBF")).constData(), 0640);
    ASSERT_TRUE(sys::MoveFolder(dir.file("app/DATABASE"), other.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.file("app/DATABASE")));
    EXPECT_EQ(testutil::readFile(other.filePath("DATABASE/Base.DBF")), big);
    EXPECT_EQ(testutil::readFile(other.filePath("DATABASE/deep/Base.dbt")), "memo");
    EXPECT_EQ(testutil::readFile(other.filePath("DATABASE/keep.txt")), "keep");
    EXPECT_EQ(QFileInfo(other.filePath("DATABASE/Base.DBF")).permissions() & QFile::WriteGroup, QFileDevice::Permissions());
    // No temporary "part~" file may be left behind once the copy is done.
    EXPECT_FALSE(QDir(other.filePath("DATABASE")).entryList().join(",").contains("part~"));
}

TEST(MoveFolder, ACopyInProgressNeverTakesTheNameOfATargetFile)
{
    // Across file systems a file is copied under a temporary name first; a file of the target that
    // already bears that name is not the copy's to overwrite.
    struct stat a{}, b{};
    TempDir dir;
    if (::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    QTemporaryDir other("/dev/shm/velt-move-XXXXXX");
    ASSERT_TRUE(other.isValid());
    put(dir.file("app/DATABASE/Base.DBF"), "table");
    // A file already bearing the name the copy would use for its temporary file.
    put(other.filePath("DATABASE/Base.DBF.part~"), "keep me");
    ASSERT_TRUE(sys::MoveFolder(dir.file("app/DATABASE"), other.path()));
    EXPECT_EQ(testutil::readFile(other.filePath("DATABASE/Base.DBF")), "table");
    EXPECT_EQ(testutil::readFile(other.filePath("DATABASE/Base.DBF.part~")), "keep me");
    // Exactly these two files: the copy took a temporary name of its own and removed it.
    EXPECT_EQ(QDir(other.filePath("DATABASE")).entryList(QDir::Files), (QStringList{"Base.DBF", "Base.DBF.part~"}));
}

TEST(SystemInfo, UserVersionDocuments)
{
    EXPECT_FALSE(sys::UserName().isEmpty());
    const QString v = sys::AppVersion();
    EXPECT_NE(v, "No");
    // The version must be four numbers joined by dots and never the text "No".
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(v).hasMatch()) << v.toStdString();

    TempDir home;
    const QByteArray savedHome = qgetenv("HOME"), savedCfg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.file(".config").toLocal8Bit());
    ASSERT_TRUE(sys::DocumentsFolder().has_value());
    // With no user-dirs.dirs, the folder is Documents under HOME.
    EXPECT_EQ(*sys::DocumentsFolder(), home.file("Documents"));
    // $HOME in the setting is replaced by the home folder, and the non-ASCII name is read as
    // UTF-8.
    put(home.file(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Докум\"\n");
    EXPECT_EQ(*sys::DocumentsFolder(), home.file(QString::fromUtf8("Докум")));
    qputenv("HOME", savedHome);
    if (savedCfg.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", savedCfg);
}

TEST(SystemInfo, OpenWithProgramHandsThePathToXdgOpen)
{
    TempDir bin;
    const QString out = bin.file("opened.txt");
    // The fake xdg-open writes its first argument to out, so the test sees exactly what was
    // passed.
    put(bin.file("xdg-open"), QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(out).toUtf8());
    ::chmod(QFile::encodeName(bin.file("xdg-open")).constData(), 0755);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + savedPath);
    // A space and non-ASCII letters check that the path reaches the program as one argument,
    // unchanged.
    const QString file = QString::fromUtf8("/tmp/отчёт 1.xls");
    EXPECT_TRUE(sys::OpenWithProgram(file));
    qputenv("PATH", savedPath);
    // The script may still be running when the call returns, so the test waits up to 30 s for its
    // output.
    EXPECT_TRUE(testutil::PumpUntil([&] { return QFileInfo(out).size() > 0; }, 30000));
    EXPECT_EQ(QString::fromUtf8(testutil::readFile(out)), file);

    // With PATH naming a folder that does not exist, no xdg-open is found and the call must report
    // failure.
    qputenv("PATH", bin.file("empty").toLocal8Bit());
    EXPECT_FALSE(sys::OpenWithProgram(file));
    qputenv("PATH", savedPath);
}

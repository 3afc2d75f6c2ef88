// Files written whole or not at all: the new bytes take the file's place only once they are on the disk;
// a full disk or a missing folder is told, the old file stays whole, and no short or temporary file is left.
#include "platform/rtl/WholeFile.h"

#include "common/FullDisk.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

mode_t modeOf(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_mode & 07777;
}

TEST(WholeFile, TakesTheFilesPlaceOnlyOnceWritten)
{
    testutil::TempDir dir;
    const QString file = dir.file("report.rpf");

    QString error;
    ASSERT_TRUE(rtl::WriteWholeFile(file, "first", &error, 0600)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(file), "first");
    EXPECT_EQ(modeOf(file), mode_t(0600));

    // Streamed, and given up half-way: nothing changes.
    {
        rtl::TWholeFile w(file);
        ASSERT_TRUE(w.Open());
        EXPECT_TRUE(QFileInfo(w.TempPath()).absolutePath() == dir.path()) << "beside its place, for the rename";
        w.Device()->write("half of a");
        EXPECT_EQ(testutil::readFile(file), "first");
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{"report.rpf"});

    // Replaced: the file keeps its permissions.
    rtl::TWholeFile w(file);
    ASSERT_TRUE(w.Open());
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(w.Write(QByteArray(100, char('a' + i % 26))));
    EXPECT_EQ(testutil::readFile(file), "first");
    ASSERT_TRUE(w.Commit()) << w.Error().toStdString();
    EXPECT_EQ(testutil::readFile(file).size(), 100000);
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"report.rpf"});

    // Through a link: the link stays and leads to the new bytes.
    const QString link = dir.file("link.rpf");
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(rtl::WriteWholeFile(link, "through"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testutil::readFile(file), "through");

    // A folder that is not there.
    int code = 0;
    EXPECT_FALSE(rtl::WriteWholeFile(dir.file("gone/x.rpf"), "x", &error, 0666, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(error, QString::fromUtf8("Папка не существует."));
}

// On a full disk every way of writing fails with the reason, and leaves the old file as it was.
TEST(WholeFile, AFullDiskIsToldAndTheOldFileStaysWhole)
{
    testutil::FullDisk disk;
    const QString file = disk.file("journal.pdf");
    ASSERT_TRUE(rtl::WriteWholeFile(file, "old file"));
    disk.Fill();
    const QString full = disk.Kind() == testutil::FullDisk::SmallFileSystem ? QString::fromUtf8("На диске нет места.")
                                                                           : QString::fromUtf8("Файл слишком велик для этого диска.");
    const QByteArray big(64 * 1024, 'x');

    QString error;
    EXPECT_FALSE(rtl::WriteWholeFile(file, big, &error));
    EXPECT_EQ(error, full);

    // Streamed in small pieces that the device keeps before they reach the file: the commit tells.
    rtl::TWholeFile w(file);
    ASSERT_TRUE(w.Open());
    bool written = true;
    for (int i = 0; i < 64 && written; ++i)
        written = w.Write(QByteArray(1024, 'y'));
    EXPECT_FALSE(written && w.Commit());
    EXPECT_EQ(w.Error(), full);

    EXPECT_EQ(testutil::readFile(file), "old file");
    EXPECT_EQ(disk.Files(), QStringList{"journal.pdf"});
}

} // namespace

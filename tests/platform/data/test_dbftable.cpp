/*
 * Tests of the DBF table files: creating, appending, updating and reopening tables and their memo
 * files, the exact bytes on disk, code pages, and how the reader treats damaged files. Further
 * tests cover failures: a full disk, simulated with a file size limit, and failed writes and
 * syncs, set up through testutil globals that the code under test consults. They also check
 * locking between processes and what survives when a writing process is killed, either at random
 * or at each system call that can change files. The rest covers the index helpers that turn field
 * bytes into keys, 64-bit prefixes and orders, the numeric codec, and the parallel scan. The
 * failure globals and resource limits apply to the whole process, so each test sets them back
 * before checking results.
 */
#include "KillAtSyscall.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DbfCodec.h"
#include "platform/data/DbfCollation.h"
#include "platform/data/DbfHeader.h"
#include "platform/data/DbfParallelScan.h"
#include "platform/data/DbfTable.h"
#include "platform/data/LockedFile.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuard.h"
#include "common/FailingSync.h"
#include "common/FailingWrite.h"
#include "common/testutil.h"
#include "platform/system/ChildProcess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <csignal>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using dbf::Column;
using dbf::Table;

using testutil::g_failingSync;

namespace {

// Bytes with a NUL and with 0x1A end-of-file bytes in the middle, so a memo entry has to keep its
// whole length; the length is given explicitly because of the NUL.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x1A\x1A\x1F\x00\x41\x1A\x1A\xFF\xD9", 13);

std::vector<Column> journalColumns()
{
    // One byte for the deletion flag plus 11 + 23 + 19 + 10 + 1 gives records of 65 bytes; with
    // five descriptors the header is 32 * 6 + 1 = 193 bytes.
    return {{"ID", 'N', 11, 0}, {"OBSL_FAM", 'C', 23, 0}, {"IZM", 'N', 19, 6}, {"OBSL_PHOTO", 'M', 10, 0}, {"STAT", 'C', 1, 0}};
}

// Wraps a C string as bytes for comparing with slices of the file.
QByteArray u8(const char* s) { return QByteArray(s); }
} // namespace

TEST(DbfTable, CreateWriteReopenRoundTrip)
{
    testutil::TempDir dir;
    const QString path = dir.file("BASE.DBF");
    const QDate before = QDate::currentDate();
    // 70000 bytes need many 512-byte blocks, and a reader that stopped at an end-of-file byte
    // would lose them all.
    QByteArray big(70000, '\x1A');  // spans many blocks and is all end-of-file bytes
    {
        // The inner scope closes the table before it is opened again.
        auto t = Table::create(path, journalColumns());
        t->append({1, QString::fromUtf8("ИВАНОВ"), 0.123, kJpeg, "1"});
        // Values at the edge of a 10-digit column, together with nulls.
        t->append({-2147483647LL, QVariant(), 1234567.5, QVariant(), QVariant()});
        t->append({4294967295LL, QString::fromUtf8("Д'АРТАНЬЯН ёЁ"), 0.0, big, "0"});
        // Changes row 1's name and gives it a memo, which its append left empty.
        t->update(1, {{1, QString::fromUtf8("ПЕТРОВ")}, {3, kJpeg}});
    }
    // Opened by a name in different case.
    auto t = Table::open(dir.file("Base.dbf"));
    ASSERT_EQ(t->recordCount(), 3u);
    EXPECT_EQ(t->value(0, 0).toLongLong(), 1);
    EXPECT_EQ(t->value(0, 1).toString(), QString::fromUtf8("ИВАНОВ"));
    EXPECT_DOUBLE_EQ(t->value(0, 2).toDouble(), 0.123);
    EXPECT_EQ(t->value(0, 3).toByteArray(), kJpeg);
    EXPECT_EQ(t->value(1, 0).toLongLong(), -2147483647LL);
    EXPECT_EQ(t->value(1, 1).toString(), QString::fromUtf8("ПЕТРОВ"));
    EXPECT_EQ(t->value(1, 3).toByteArray(), kJpeg);
    EXPECT_TRUE(t->value(1, 4).isNull());  // blank is NULL
    EXPECT_EQ(t->value(2, 0).toLongLong(), 4294967295LL);
    EXPECT_EQ(t->value(2, 1).toString(), QString::fromUtf8("Д'АРТАНЬЯН ёЁ"));
    EXPECT_EQ(t->value(2, 3).toByteArray(), big);

    const QByteArray dbf = testutil::readFile(path);
    EXPECT_EQ(uchar(dbf[0]), 0x8B);
    // The date of the last change is today's (the year counted from 1900), whichever append wrote it last.
    const QDate changed(1900 + uchar(dbf[1]), uchar(dbf[2]), uchar(dbf[3]));
    EXPECT_TRUE(changed == before || changed == QDate::currentDate()) << changed.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(uchar(dbf[29]), 0x57);
    // 192 = 32 * 6: the byte after the header block and the five descriptors ends the header.
    EXPECT_EQ(dbf[32 * 6], '\x0D');
    // 193 for the header, three records of 65 bytes, and the end mark: 389 bytes.
    EXPECT_EQ(dbf.size(), 32 * 6 + 1 + 3 * (1 + 11 + 23 + 19 + 10 + 1) + 1);
    EXPECT_EQ(dbf.back(), '\x1A');
    // The first record starts right after the header at 193; its first byte is the deletion flag,
    // so fields start at offset 1.
    const QByteArray first = dbf.mid(193, 65);
    // Numbers are right-aligned within their 11 bytes.
    EXPECT_EQ(first.mid(1, 11), u8("          1"));
    EXPECT_EQ(first.mid(12, 6), QByteArray("\xC8\xC2\xC0\xCD\xCE\xC2"));  // cp1251
    // IZM starts at 1 + 11 + 23 = 35, with six decimals written out.
    EXPECT_EQ(first.mid(35, 19), u8("           0.123000"));
    const QByteArray dbt = testutil::readFile(t->memoPath());
    // Block 0 of the memo file is its header, so the first entry starts at 512; its 8-byte head
    // ends with the length, which counts the head: 13 + 8.
    EXPECT_EQ(dbt.mid(512, 8), QByteArray("\xFF\xFF\x08\x00\x15\x00\x00\x00", 8));  // 13 bytes + 8
}

// A table closes without a caller left to tell: the last flush of its file, when it fails, is in the log with
// the file's name and the system's reason.
TEST(DbfTable, AFailedFinalFlushIsLoggedWithTheFileAndTheReason)
{
    testutil::TempDir dir;
    const QString path = dir.file("BASE.DBF");
    auto t = Table::create(path, journalColumns());
    t->append({1, QString::fromUtf8("ИВАНОВ"), 0.5, QVariant(), "1"});
    // The descriptor the table has open for its file, so that the failure hits only this file.
    const int fd = testutil::DescriptorOf(path);
    ASSERT_GE(fd, 0);
    testutil::PlatformLog log;
    // Set only while the table is destroyed, then back to -1 so later syncs work again.
    g_failingSync = fd;
    t.reset();
    g_failingSync = -1;
    const QStringList said = log.With(path);
    // Exactly one log line names the file.
    ASSERT_EQ(said.size(), 1) << log.Lines().join('\n').toStdString();
    // The line carries the system's text for EIO.
    EXPECT_TRUE(said[0].contains(QString::fromLocal8Bit(std::strerror(EIO)))) << said[0].toStdString();
}

TEST(DbfTable, RejectsValuesThatDoNotFitAndWritesNothing)
{
    testutil::TempDir dir;
    auto t = Table::create(dir.file("T.DBF"), {{"N", 'N', 11, 0}, {"F", 'N', 6, 2}});
    // 12 digits do not fit in 11 bytes; 12345.00 needs 8 bytes and the column has 6; "abc" is no
    // number. None of the three appends writes anything.
    EXPECT_THROW(t->append({123456789012LL, 1.0}), EDatabaseError);
    EXPECT_THROW(t->append({1, 12345.0}), EDatabaseError);
    EXPECT_THROW(t->append({"abc", 1.0}), EDatabaseError);
    EXPECT_EQ(t->recordCount(), 0u);
    // Blanks around a number are dropped, and a comma is taken as the decimal separator.
    t->append({"  42 ", "0,5"});  // texts given for numbers: either separator
    EXPECT_EQ(t->value(0, 0).toLongLong(), 42);
    EXPECT_DOUBLE_EQ(t->value(0, 1).toDouble(), 0.5);
}

TEST(DbfTable, TextsTheCodePageCannotHoldAreRefusedNotStoredAsQuestionMarks)
{
    testutil::TempDir dir;
    auto t = Table::create(dir.file("T.DBF"), {{"FAM", 'C', 23, 0}, {"NOTE", 'M', 10, 0}});
    t->append({QString::fromUtf8("ИВАНОВ"), QString::fromUtf8("ёЁ№«»—")});  // every one has a cp1251 byte
    // Taken before the refused writes, to prove at 803 that the file is byte for byte unchanged.
    const QByteArray before = testutil::readFile(dir.file("T.DBF"));
    const QString unmappable[] = {QString::fromUtf8("ЖУМАБЕКҰЛЫ"), QString::fromUtf8("José"), QString::fromUtf8("中")};
    for (const QString& text : unmappable) {
        SCOPED_TRACE(text.toStdString());
        try {
            t->append({text, QVariant()});
            ADD_FAILURE() << "stored";
        } catch (const EDatabaseError& e) {
            // The error names the column whose text could not be stored.
            EXPECT_TRUE(e.Message().contains("FAM")) << e.what();
        }
        // Updates are refused too, both for the text column and for the memo column.
        EXPECT_THROW(t->update(0, {{0, text}}), EDatabaseError);
        EXPECT_THROW(t->update(0, {{1, text}}), EDatabaseError);
    }
    EXPECT_EQ(t->recordCount(), 1u);
    EXPECT_EQ(testutil::readFile(dir.file("T.DBF")), before);
    EXPECT_EQ(t->value(0, 0).toString(), QString::fromUtf8("ИВАНОВ"));
    EXPECT_EQ(rtl::fromCp1251(t->value(0, 1).toByteArray()), QString::fromUtf8("ёЁ№«»—"));
}

TEST(DbfTable, NumbersNeverFollowTheProcessLocale)
{
    testutil::TempDir dir;
    {
        // Switches the process locale to one with a decimal comma for this scope; the test is
        // skipped when none exists.
        const testutil::CommaLocale comma;
        if (!comma.ok())
            GTEST_SKIP() << "no locale with a decimal comma can be had here";
        auto t = Table::create(dir.file("T.DBF"), {{"F", 'N', 19, 6}});
        t->append({0.123});
        t->append({"2.5"});
        EXPECT_DOUBLE_EQ(t->value(0, 0).toDouble(), 0.123);
        EXPECT_DOUBLE_EQ(t->value(1, 0).toDouble(), 2.5);
    }
    // Read after the scope ends: the numbers were written with a dot.
    EXPECT_FALSE(testutil::readFile(dir.file("T.DBF")).contains("0,123"));
    EXPECT_TRUE(testutil::readFile(dir.file("T.DBF")).contains("0.123000"));
    EXPECT_TRUE(testutil::readFile(dir.file("T.DBF")).contains("2.500000"));
}

TEST(DbfTable, ReadsCp866TablesByTheirLanguageDriver)
{
    testutil::TempDir dir;
    // The header is built by hand so the table carries a different language driver from the one
    // the writer uses.
    dbf::Header h;
    h.columns = {{"NAME", 'C', 8, 0}};
    h.layout();
    h.languageDriver = 0x65;
    h.recordCount = 1;
    QByteArray bytes = h.build();
    // One record: a blank deletion flag, the 8 field bytes padded with blanks, then the end mark.
    bytes += ' ' + QByteArray("\x88\x82\x80\x8D\x8E\x82  ") + '\x1A';  // "ИВАНОВ" in cp866
    testutil::writeFile(dir.file("OLD.DBF"), bytes);
    auto t = Table::open(dir.file("old.dbf"));
    // The code page follows from the language driver byte set at 832.
    EXPECT_EQ(t->codePage(), rtl::CodePage::Cp866);
    EXPECT_EQ(t->value(0, 0).toString(), QString::fromUtf8("ИВАНОВ"));
    t->append({QString::fromUtf8("ПЕТРОВ")});  // written back in the table's own code page
    EXPECT_TRUE(testutil::readFile(dir.file("OLD.DBF")).contains(QByteArray("\x8F\x85\x92\x90\x8E\x82")));
}

TEST(DbfTable, FindsTableAndMemoWhateverTheirCase)
{
    testutil::TempDir dir;
    Table::create(dir.file("BASE.DBF"), journalColumns())->append({1, "A", 1.0, kJpeg, "0"});
    // The memo file's name now differs in case from the one the table expects.
    ASSERT_TRUE(QFile::rename(dir.file("BASE.DBT"), dir.file("Base.dbt")));
    EXPECT_EQ(rtl::resolveCaseInsensitive(dir.file("base.DbF")), dir.file("BASE.DBF"));
    EXPECT_TRUE(rtl::existsCaseInsensitive(dir.file("oldbase.dbf")) == false);
    // A path whose directory does not exist comes back as given.
    EXPECT_EQ(rtl::resolveCaseInsensitive(dir.file("NEW/X.DBF")), dir.file("NEW/X.DBF"));
    auto t = Table::open(dir.file("Base.DBF"));
    EXPECT_EQ(t->value(0, 3).toByteArray(), kJpeg);
    // A file differing only in case already exists, so create is refused.
    EXPECT_THROW(Table::create(dir.file("base.dbf"), journalColumns()), EDatabaseError);
}

TEST(DbfTable, DamagedFilesAreRefusedUntouchedOrOpenedWithTheirWholeRecords)
{
    testutil::TempDir dir;
    {
        auto t = Table::create(dir.file("GOOD.DBF"), journalColumns());
        for (int i = 1; i <= 3; ++i)
            t->append({i, "A", 1.0, i == 3 ? QVariant(kJpeg) : QVariant(), "0"});
    }
    const QByteArray good = testutil::readFile(dir.file("GOOD.DBF"));
    const QByteArray goodMemo = testutil::readFile(dir.file("GOOD.DBT"));
    // Header and record sizes of journalColumns, as worked out there.
    const int header = 32 * 6 + 1, record = 65;
    ASSERT_EQ(good.size(), header + 3 * record + 1);

    // A copy of the good file with bytes overwritten at the given offset.
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Little-endian encoding, as the header stores its counts and lengths.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (8 * i));
        return b;
    };
    // missing counts records the header counts but the file lacks; cut counts the bytes dropped on
    // open after the counted records.
    struct Case {
        const char* what;
        QByteArray dbf;
        QByteArray dbt;
        int expectRecords;  // -1: opening is refused
        const char* errorPart;
        quint32 missing = 0;
        int cut = 0;
    };
    QByteArray badVersion = good;
    badVersion[0] = char(0x42);
    QByteArray noFields = good;
    // Offset 32 is the first descriptor; a header end byte there leaves no fields.
    noFields[32] = 0x0D;
    // A copy of the third record, used below as bytes after the end mark.
    const QByteArray fourth = good.mid(header + 2 * record, record);
    // Offset 4 is the record count, 8 the header length and 10 the record length; descriptor k
    // starts at 32 * k. A count of 50 over three whole records opens with 3 and 47 missing; 20
    // bytes of a third record open with 2 and 1 missing. For the uncounted cases, cut covers every
    // byte after the two counted records: 65 + 1 for the third record and its end mark, or the 20
    // torn bytes.
    const Case cases[] = {
        {"empty file", QByteArray(), goodMemo, -1, "truncated"},
        {"header cut at 10 bytes", good.left(10), goodMemo, -1, "truncated"},
        {"header cut inside descriptors", good.left(100), goodMemo, -1, "truncated"},
        {"unknown version", badVersion, goodMemo, -1, "version"},
        {"no fields", noFields, goodMemo, -1, "no fields"},
        // The header disagrees with itself.
        {"record length 0xFFFF", patched(10, le16(0xFFFF)), goodMemo, -1, "records of 65 bytes"},
        {"record length one short", patched(10, le16(record - 1)), goodMemo, -1, "records of 65 bytes"},
        {"header length short of its descriptors", patched(8, le16(32 * 3 + 1)), goodMemo, -1, "run past"},
        {"header length far past its descriptors", patched(8, le16(header + 300)), goodMemo, -1, "truncated"},
        {"control byte in a field name", patched(32 + 2, "\x01"), goodMemo, -1, "name of field 1"},
        {"unknown field type", patched(32 * 2 + 11, "?"), goodMemo, -1, "descriptor 2"},
        {"number wider than its decimals allow", patched(32 * 3 + 17, "\x13"), goodMemo, -1, "descriptor 3"},
        // The header disagrees with the file.
        {"count zeroed", patched(4, le32(0)), goodMemo, -1, "more bytes after them"},
        {"count of a table too large to exist", patched(4, le32(0xFFFFFFFFu)), goodMemo, -1, "more than a table can hold"},
        // Cut inside the records: the whole ones, and how many are missing.
        {"count beyond the end", patched(4, le32(50)), goodMemo, 3, nullptr, 47},
        {"torn last record", good.left(header + 2 * record + 20), goodMemo, 2, nullptr, 1},
        // An insert a kill stopped between its record and its count: cut off.
        {"uncounted whole record", patched(4, le32(2)), goodMemo, 2, nullptr, 0, record + 1},
        {"uncounted torn record", patched(4, le32(2)).left(header + 2 * record + 20), goodMemo, 2, nullptr, 0, 20},
        // What lies after the end mark is not the table's.
        {"bytes after the end mark", good + fourth, goodMemo, 3, nullptr},
        {"memo file missing", good, QByteArray("-"), -1, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir d;
        testutil::writeFile(d.file("T.DBF"), c.dbf);
        // "-" means the memo file is not written at all.
        if (c.dbt != "-")
            testutil::writeFile(d.file("T.DBT"), c.dbt);
        if (c.expectRecords < 0) {
            try {
                Table::open(d.file("T.DBF"));
                ADD_FAILURE() << "opened";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.errorPart))) << e.what();
                // The error names the table file or the memo file.
                EXPECT_TRUE(e.Message().contains(d.file("T.DBF")) || e.Message().contains("T.DBT")) << e.what();
            }
            // Refusing a table must not write to it.
            EXPECT_EQ(testutil::readFile(d.file("T.DBF")), c.dbf) << "a refused table was written";
            continue;
        }
        auto t = Table::open(d.file("T.DBF"));
        EXPECT_EQ(t->recordCount(), quint32(c.expectRecords));
        EXPECT_EQ(t->missingOnOpen(), c.missing);
        EXPECT_EQ(t->cutOnOpen(), c.cut);
        if (c.cut) {
            // Whatever was cut, the file is left with two records and a new end mark.
            EXPECT_EQ(testutil::readFile(d.file("T.DBF")), patched(4, le32(2)).left(header + 2 * record) + "\x1A");
        }
        for (quint32 r = 0; r < t->recordCount(); ++r)
            EXPECT_EQ(t->value(r, 0).toLongLong(), r + 1);
        // Appending after a torn tail overwrites it and counts right.
        t->append({9, "B", 2.0, QVariant(), "1"});
        EXPECT_EQ(t->value(quint32(c.expectRecords), 0).toLongLong(), 9);
        EXPECT_EQ(t->recordCount(), quint32(c.expectRecords + 1));
    }

    // A memo pointer past the memo file's end, or to an entry whose length runs past it: the row is
    // readable, its memo value empty, and the damage logged.
    {
        QStringList warnings;
        // Warnings are collected for the checks below, and the previous handler is put back at
        // 981.
        const auto previous = dbf::SetWarningHandler([&](const QString& w) { warnings << w; });
        testutil::TempDir d;
        testutil::writeFile(d.file("T.DBF"), good);
        // The memo is cut 8 bytes into block 1, so the third record's entry runs past the end.
        testutil::writeFile(d.file("T.DBT"), goodMemo.left(520));
        auto t = Table::open(d.file("T.DBF"));
        EXPECT_EQ(t->value(2, 0).toLongLong(), 3);
        EXPECT_TRUE(t->value(2, 3).isNull());
        QByteArray farPointer = good;
        // The memo field sits at 1 + 11 + 23 + 19 = 54 in the record; block 9999 lies past the
        // file's end.
        farPointer.replace(header + 2 * record + 54, 10, "      9999");
        t.reset();
        testutil::writeFile(d.file("T.DBF"), farPointer);
        testutil::writeFile(d.file("T.DBT"), goodMemo);
        t = Table::open(d.file("T.DBF"));
        EXPECT_TRUE(t->value(2, 3).isNull());
        // A length of a hundred megabytes in a small file is found out before anything is made that long.
        QByteArray longEntry = goodMemo;
        // Bytes 516 to 519 are the length field of the entry in block 1, set here to the value the
        // warning at 985 reports.
        longEntry.replace(516, 4, QByteArray("\x00\x00\x40\x06", 4));
        t.reset();
        testutil::writeFile(d.file("T.DBF"), good);
        testutil::writeFile(d.file("T.DBT"), longEntry);
        t = Table::open(d.file("T.DBF"));
        EXPECT_TRUE(t->value(2, 3).isNull());
        dbf::SetWarningHandler(previous);
        ASSERT_EQ(warnings.size(), 3);
        EXPECT_TRUE(warnings[0].contains("runs past the end")) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[1].contains("past the end")) << warnings[1].toStdString();
        EXPECT_TRUE(warnings[2].contains("length 104857600 runs past the end")) << warnings[2].toStdString();
        // Reading a damaged memo does not write to it.
        EXPECT_EQ(testutil::readFile(d.file("T.DBT")), longEntry);
    }
    // Garbage in a numeric field reads as NULL, never as a made-up number.
    {
        testutil::TempDir d;
        QByteArray garbage = good;
        // The ID field of the first record, right after its deletion flag.
        garbage.replace(header + 1, 11, "*******1x2*");
        testutil::writeFile(d.file("T.DBF"), garbage);
        testutil::writeFile(d.file("T.DBT"), goodMemo);
        EXPECT_TRUE(Table::open(d.file("T.DBF"))->value(0, 0).isNull());
    }
}

TEST(DbfTable, WriterRefusesFieldsItsReaderWouldNotTakeBack)
{
    // Each column is refused alongside a valid ID: a text with decimals, widths just past what
    // 1013 accepts (254 for text, 20 for numbers), too many decimals for the width, memo, logical
    // and date widths other than 10, 1 and 8, an 11-letter name, and an unknown type.
    const Column refused[] = {
        {"T", 'C', 10, 2},  // the decimals byte of a text field is the high byte of its width
        {"T", 'C', 255, 0}, {"N", 'N', 21, 0}, {"N", 'N', 5, 4}, {"M", 'M', 19, 0}, {"L", 'L', 2, 0}, {"D", 'D', 10, 0},
        {"LONGERNAME1", 'N', 5, 0}, {"X", 'Q', 5, 0},
    };
    for (const Column& c : refused) {
        SCOPED_TRACE(QStringLiteral("%1 %2(%3,%4)").arg(c.name).arg(c.type).arg(c.length).arg(c.decimals).toStdString());
        testutil::TempDir d;
        EXPECT_THROW(Table::create(d.file("T.DBF"), {{"ID", 'N', 5, 0}, c}), EDatabaseError);
        // A refused create leaves no file behind, hidden ones included.
        EXPECT_TRUE(QDir(d.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    testutil::TempDir d;
    // The widest or only allowed width of each kind, which must open again.
    auto t = Table::create(d.file("T.DBF"), {{"T", 'C', 254, 0}, {"N", 'N', 20, 15}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}});
    t->append({"x", 0.5, true, "20240102"});
    t.reset();
    EXPECT_EQ(Table::open(d.file("T.DBF"))->value(0, 1).toDouble(), 0.5);
}

TEST(DbfTable, DBaseIIIMemoValuesEndAtTheFirstDoubleEndMark)
{
    // dBASE III entries carry no length: they end at 0x1A 0x1A, wherever it falls among the 4096-byte reads.
    const QByteArray a4094(4094, 'a'), a4095(4095, 'a'), a4096(4096, 'a');
    // Around the 4096-byte reads: one short of a read, exactly one read, a lone 0x1A that does not
    // end the value, and a value spanning more than two reads.
    const QByteArray values[] = {"short", a4094, a4095, a4096, a4095 + "\x1A" + "b", QByteArray(9000, 'c')};
    const int n = int(std::size(values));
    testutil::TempDir dir;
    {
        auto t = Table::create(dir.file("T.DBF"), {{"ID", 'N', 5, 0}, {"M", 'M', 10, 0}});
        for (int i = 1; i <= n; ++i)
            t->append({i, QVariant()});
    }
    QByteArray dbf = testutil::readFile(dir.file("T.DBF"));
    // The version byte is rewritten so the reader treats the memos as dBASE III entries, without a
    // length.
    dbf[0] = char(0x83);
    // Block 0 is the memo header.
    QByteArray dbt(512, '\0');
    for (int i = 0; i < n; ++i) {
        // The entry's block number is where it will start: the memo's current size / 512,
        // right-aligned in 10 bytes.
        const QByteArray block = QByteArray::number(dbt.size() / 512).rightJustified(10, ' ');
        // Two descriptors give a 97-byte header; records are 1 + 5 + 10 = 16 bytes, and the memo
        // field starts 6 bytes in.
        dbf.replace(32 * 3 + 1 + i * 16 + 6, 10, block);
        // The bytes after the double end mark must not be read as part of the value.
        QByteArray entry = values[i] + "\x1A\x1A" + "zz";
        // Each entry is padded with NULs to whole 512-byte blocks.
        entry.resize(((entry.size() + 511) / 512) * 512, '\0');
        dbt += entry;
    }
    testutil::writeFile(dir.file("T.DBF"), dbf);
    testutil::writeFile(dir.file("T.DBT"), dbt);
    auto t = Table::open(dir.file("T.DBF"));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(t->value(quint32(i), 1).toByteArray(), values[i]) << i;
}

TEST(DbfTable, DamagedMemoHeaderNeverPlacesNewEntriesOverOldOnesOrFarAway)
{
    testutil::TempDir dir;
    {
        auto t = Table::create(dir.file("T.DBF"), journalColumns());
        t->append({1, "A", 1.0, kJpeg, "0"});
    }
    QByteArray dbt = testutil::readFile(dir.file("T.DBT"));
    const qint64 sizeBefore = dbt.size();
    // The next-free-block number of the memo header as damage may leave it: 0 would reuse the header,
    // a huge one would wrap or make a file of terabytes.
    for (const char* next : {"\x00\x00\x00\x00", "\xFF\xFF\xFF\xFF", "\x00\x00\x00\x40"}) {
        SCOPED_TRACE(testing::PrintToString(QByteArray(next, 4).toHex().toStdString()));
        testutil::TempDir d;
        testutil::writeFile(d.file("T.DBF"), testutil::readFile(dir.file("T.DBF")));
        // Overwrites the first four bytes in place: the header's next-free-block number.
        testutil::writeFile(d.file("T.DBT"), dbt.replace(0, 4, QByteArray(next, 4)));
        // Each photo needs several blocks, so a wrongly placed entry would overlap others or land
        // far off.
        const QByteArray photo(1500, '\x5A');
        {
            auto t = Table::open(d.file("T.DBF"));
            t->append({2, "B", 2.0, photo, "0"});
            t->append({3, "C", 3.0, photo, "0"});
            t->update(0, {{1, "AA"}});
        }
        auto t = Table::open(d.file("T.DBF"));
        // The old entry must survive the new ones.
        EXPECT_EQ(t->value(0, 3).toByteArray(), kJpeg);
        EXPECT_EQ(t->value(1, 3).toByteArray(), photo);
        EXPECT_EQ(t->value(2, 3).toByteArray(), photo);
        // Two 1500-byte entries need 6 blocks, so growth of 8 blocks or more means entries were
        // placed wrongly.
        EXPECT_LT(QFileInfo(d.file("T.DBT")).size(), sizeBefore + 8 * 512);
    }
}

TEST(DbfTable, ACreateThatFailsLeavesNothingThatBlocksTheNextOne)
{
    // A full disk, played by a file size limit: at 300 bytes the memo file's first block does not fit, at
    // 600 it does but the table's header does not.
    std::vector<Column> columns = journalColumns();
    // 25 descriptors make the header 32 * 26 + 1 = 833 bytes, more than either limit.
    for (int i = 0; i < 20; ++i)
        columns.push_back({QStringLiteral("X%1").arg(i), 'N', 5, 0});
    for (rlim_t limit : {rlim_t(300), rlim_t(600)}) {
        SCOPED_TRACE(limit);
        testutil::TempDir dir;
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        tight.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        EXPECT_THROW(Table::create(dir.file("BASE.DBF"), columns), EDatabaseError);
        // Set back before the checks, so the second create and later tests can write freely.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);

        // Neither file of the failed create may remain.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
        auto t = Table::create(dir.file("BASE.DBF"), columns);
        t->append({1, "A", 1.0, kJpeg, "0"});
        EXPECT_EQ(t->value(0, 3).toByteArray(), kJpeg);
    }
}

// An append whose write fails takes back all it wrote: a record a full disk cut short, or one whose count could not
// be written. The table ends at its counted records with its end mark and count, the memo file as it was (no entry
// that nothing points at), the error says which write failed, and the next append that fits is whole.
TEST(DbfTable, AFailedAppendTakesBackItsRecordAndItsMemoEntries)
{
    const struct {
        const char* name;
        bool countFails; // else a file-size limit the table is at cuts the record short
        const char* told;
    } cases[] = {{"a record cut short by a full disk", false, "cannot write"},
                 {"a record count that cannot be written", true, "The record count of"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const QString path = dir.file("BASE.DBF"), memoPath = dir.file("BASE.DBT");
        auto t = Table::create(path, journalColumns());
        // Fifty rows without memos, then one with, so the memo file holds a single entry.
        for (int i = 1; i <= 50; ++i)
            t->append({i, QStringLiteral("N%1").arg(i), i / 1000.0, QVariant(), "0"});
        t->append({51, "P", 0.051, kJpeg, "0"});
        const QByteArray table = testutil::readFile(path), memo = testutil::readFile(memoPath);

        QString error;
        {
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
            if (c.countFails) {
                // One write is set to fail; g_failingWrites is zeroed at 1147, since these globals
                // apply to the whole process.
                testutil::g_failingWriteAt = 1;
                testutil::g_failingWriteLength = 7;
                testutil::g_failingWrites = 1;
            } else {
                rlimit tight = saved;
                // Ten bytes of room: less than one 65-byte record.
                tight.rlim_cur = rlim_t(table.size() + 10);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
            }
            try {
                t->append({52, "Q", 0.052, QByteArray(300, 'x'), "0"});
                ADD_FAILURE() << "the append did not fail";
            } catch (const EDatabaseError& e) {
                error = e.Message();
            }
            testutil::g_failingWrites = 0;
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, oldHandler);
        }
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.told))) << error.toStdString();
        EXPECT_EQ(t->recordCount(), 51u);
        // Both files must be byte for byte as they were before the failed append.
        EXPECT_EQ(testutil::readFile(path), table) << "the record taken back, the end mark and count as they were";
        EXPECT_EQ(testutil::readFile(memoPath), memo) << "memo blocks left that no record points at";

        t->append({52, "R", 0.052, kJpeg, "0"});
        t.reset();
        auto again = Table::open(path);
        ASSERT_EQ(again->recordCount(), 52u);
        EXPECT_EQ(again->value(50, 3).toByteArray(), kJpeg);
        EXPECT_EQ(again->value(51, 1).toString(), QStringLiteral("R"));
        EXPECT_EQ(again->value(51, 3).toByteArray(), kJpeg);
        // The new entry takes one 512-byte block (13 + 8 bytes) where the taken-back one was
        // written.
        EXPECT_EQ(QFileInfo(memoPath).size(), memo.size() + 512) << "the next entry where the taken-back one was";
    }
}

TEST(DbfTable, SecondProcessIsRefusedWithAClearError)
{
    testutil::TempDir dir;
    auto t = Table::create(dir.file("T.DBF"), {{"A", 'N', 5, 0}});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child tries to open the file while the parent holds it, and reports back one letter: 'r'
    // if refused with the expected message, 'x' for another error, 'o' if opened.
    const pid_t child = fork(); // fork without exec: a second process that opens the table
    if (child == 0) {
        char verdict = 'o';
        try {
            dbf::LockedFile second(dir.file("T.DBF"), dbf::LockedFile::Mode::OpenExisting);
        } catch (const EDatabaseError& e) {
            verdict = e.Message().contains("in use by another program") ? 'r' : 'x';
        }
        (void)!write(fds[1], &verdict, 1);
        _exit(0);
    }
    close(fds[1]);
    char verdict = 0;
    ASSERT_EQ(read(fds[0], &verdict, 1), 1);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(verdict, 'r');
    // With the table closed, a second open succeeds.
    t.reset();
    EXPECT_NO_THROW(dbf::LockedFile(dir.file("T.DBF"), dbf::LockedFile::Mode::OpenExisting));
}

TEST(DbfTable, KilledWriterLeavesEveryReturnedInsert)
{
    testutil::TempDir dir;
    const QString path = dir.file("BASE.DBF");
    // Created and closed at once, so the child opens an existing table.
    Table::create(path, journalColumns()).reset();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork(); // fork without exec: the writer that is killed
    if (child == 0) {
        close(fds[0]);
        auto t = Table::open(path);
        // The child appends without end and reports each number through the pipe only after its
        // append has returned.
        for (qint32 i = 1;; ++i) {
            t->append({i, QStringLiteral("N%1").arg(i), i / 1000.0, i % 7 == 0 ? QVariant(kJpeg) : QVariant(), "0"});
            if (write(fds[1], &i, sizeof i) != sizeof i)
                _exit(1);
        }
    }
    close(fds[1]);
    qint32 returned = 0, n = 0;
    // Waits until 300 appends have returned, then kills the child in the middle of its work.
    while (returned < 300 && read(fds[0], &n, sizeof n) == sizeof n)
        returned = n;
    kill(child, SIGKILL);
    while (read(fds[0], &n, sizeof n) == sizeof n)
        returned = n;  // statements that returned before the kill landed
    close(fds[0]);
    waitpid(child, nullptr, 0);

    auto t = Table::open(path);
    // Every append that returned must be on disk, and any extra record must be whole and in order,
    // with every seventh carrying its photo.
    ASSERT_GE(t->recordCount(), quint32(returned));
    for (quint32 r = 0; r < t->recordCount(); ++r) {
        ASSERT_EQ(t->value(r, 0).toLongLong(), r + 1);
        ASSERT_EQ(t->value(r, 1).toString(), QStringLiteral("N%1").arg(r + 1));
        if ((r + 1) % 7 == 0) {
            ASSERT_EQ(t->value(r, 3).toByteArray(), kJpeg);
        }
    }
}

TEST(DbfTable, AnInsertKilledAtAnyInstantLeavesWhatOutsideReadersCountAlike)
{
    // One insert with a photo, killed at every system call in turn; the next open must agree with dbfread,
    // which reads records up to the end mark whatever the header counts.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? "/dev/shm/velt-kill-XXXXXX" : QDir::tempPath() + "/velt-kill-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("BASE.DBF");
    {
        auto t = Table::create(path, journalColumns());
        t->append({1, "A", 0.1, kJpeg, "0"});
    }
    // The one-record state each kill starts from.
    const QByteArray table = testutil::readFile(path), memo = testutil::readFile(dir.filePath("BASE.DBT"));
    QStringList counts, states;
    bool finished = false;
    // Each pass kills the child at the next file-changing system call, until a pass lets the
    // insert finish.
    for (int stop = 1; stop < 500 && !finished; ++stop) {
        SCOPED_TRACE(stop);
        testutil::writeFile(path, table);
        testutil::writeFile(dir.filePath("BASE.DBT"), memo);
        const killat::Outcome outcome = killat::run(stop, [&] { Table::open(path)->append({2, "B", 0.2, kJpeg, "0"}); });
        ASSERT_NE(outcome, killat::Outcome::Failed);
        finished = outcome == killat::Outcome::Finished;
        quint32 ours = 0;
        {
            auto t = Table::open(path);
            ours = t->recordCount();
            // A killed insert counts as either absent or whole, and the first record's photo is
            // untouched.
            ASSERT_TRUE(ours == 1 || ours == 2);
            EXPECT_EQ(t->value(0, 3).toByteArray(), kJpeg);
            if (ours == 2) {
                EXPECT_EQ(t->value(1, 3).toByteArray(), kJpeg);
            }
        }
        counts << QString::number(ours);
        // Each state after a kill is kept so that dbfread can count it afterwards.
        const QString state = dir.filePath(QStringLiteral("S%1.DBF").arg(stop));
        QFile::copy(path, state);
        states << state;
    }
    // dbfread counts the records of each saved state, in the same order as the list built above.
    const sys::TRunResult python = sys::RunProgram("/usr/bin/python3", QStringList{"-c", "import sys, dbfread\nfor p in sys.argv[1:]: print(len(list(dbfread.DBF(p, encoding='cp1251', ignore_missing_memofile=True, raw=True))))"} + states);
    ASSERT_TRUE(python.ended);
    EXPECT_EQ(QString::fromLatin1(python.output).split('\n', Qt::SkipEmptyParts), counts) << python.errors.constData();
    EXPECT_TRUE(finished);
    // Some kills come before the insert counts and some after.
    EXPECT_TRUE(counts.contains("1") && counts.contains("2"));
}

// The 64-bit prefixes an index compares first never order two keys against their own order: texts with
// letters of both cases, letters the code page lacks, blanks and prefixes of each other; numbers of both signs.
TEST(KeyPrefix, NeverContradictsTheKeysOrder)
{
    // Letters of both cases, digits, blanks and punctuation, and letters that cp1251 lacks.
    const QString letters = QString::fromUtf8("aAzZ09 .-ёЁеЕжЖяЯ№\u4e2d\u00e9");
    const dbf::Column text{"T", 'C', 12, 0, 1};
    const dbf::Column number{"N", 'N', 11, 0, 1};
    quint32 seed = 7;
    // Fixed-seed generator yielding 15 bits per call.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<QVariant> values;
    for (int i = 0; i < 300; ++i) {
        QString t;
        // Texts of 0 to 10 letters, so some are prefixes of others.
        for (int n = int(next() % 11); n > 0; --n)
            t += letters[int(next() % letters.size())];
        values.push_back(t);
    }
    for (qlonglong n : {-2147483647LL, -300LL, -256LL, -1LL, 0LL, 1LL, 255LL, 256LL, 257LL, 65536LL, 2147483647LL})
        values.push_back(n);
    int compared = 0;
    for (const auto& a : values)
        for (const auto& b : values) {
            // Only texts are compared with texts and numbers with numbers.
            const bool numeric = a.typeId() == QMetaType::LongLong;
            if (numeric != (b.typeId() == QMetaType::LongLong))
                continue;
            const dbf::Column& c = numeric ? number : text;
            QByteArray ka, kb;
            ASSERT_TRUE(dbf::valueKey(c, a, rtl::CodePage::Cp1251, &ka));
            ASSERT_TRUE(dbf::valueKey(c, b, rtl::CodePage::Cp1251, &kb));
            const quint64 pa = dbf::keyPrefix(c, reinterpret_cast<const uchar*>(ka.constData()), int(ka.size()), rtl::CodePage::Cp1251);
            const quint64 pb = dbf::keyPrefix(c, reinterpret_cast<const uchar*>(kb.constData()), int(kb.size()), rtl::CodePage::Cp1251);
            // A lower prefix must mean a lower key; equal prefixes prove nothing and are not
            // checked.
            if (pa < pb) {
                ASSERT_LT(ka.toStdString(), kb.toStdString()) << a.toString().toStdString() << " / " << b.toString().toStdString();
                ++compared;
            }
        }
    // More than 10000 of the pairs must be decided by prefix alone.
    EXPECT_GT(compared, 10000);  // most pairs are told apart by their prefixes
}

// The order a first read takes from field bytes without making their keys is the keys' order: prefixes
// equal to the keys' prefixes, and ties settled as the keys settle them. Numbers in every shape a writer may
// leave (blank, signed, padded with blanks or NULs, with decimals); texts of both code pages sharing their
// first letters, in both cases, of lengths around the prefix's eight letters.
TEST(FieldOrder, OrdersFieldsAsTheirKeysDo)
{
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // For each field: the prefix read from its bytes must equal the prefix of the key made from
    // them, and where two fields' prefixes tie, compareTies must give the same sign as comparing
    // their keys.
    auto check = [&](const dbf::Column& c, rtl::CodePage cp, const std::vector<QByteArray>& fields) {
        const dbf::FieldOrder order(c, cp);
        std::vector<std::string> keys;
        for (const QByteArray& f : fields) {
            // keyRoom is the most bytes a key can take; the buffer is then cut to the length
            // fieldKey returns.
            std::string key(std::size_t(dbf::keyRoom(c)), '\0');
            key.resize(std::size_t(dbf::fieldKey(c, f.constData(), cp, reinterpret_cast<uchar*>(key.data()))));
            ASSERT_EQ(order.prefix(f.constData()), dbf::keyPrefix(c, reinterpret_cast<const uchar*>(key.data()), int(key.size()), cp))
                << f.toHex().constData();
            keys.push_back(key);
        }
        for (std::size_t a = 0; a < fields.size(); ++a)
            for (std::size_t b = 0; b < fields.size(); ++b)
                if (order.prefix(fields[a].constData()) == order.prefix(fields[b].constData())) {
                    ASSERT_EQ(sign(order.compareTies(fields[a].constData(), fields[b].constData())), sign(keys[a].compare(keys[b])))
                        << fields[a].toHex().constData() << " / " << fields[b].toHex().constData();
                }
    };
    const dbf::Column whole{"N", 'N', 11, 0, 0}, decimals{"F", 'N', 11, 3, 0};
    std::vector<QByteArray> numbers;
    // Each text is taken as exactly 11 bytes, so the one with NULs keeps them.
    for (const char* f : {"           ", "          0", "         17", "         17", "        +17", "        -17", "  000000017",
                          "17         ", "17\0\0\0\0\0\0\0\0\0", "-2147483647", " 2147483647", "99999999999", "      1.5  ", "     -0.001"})
        numbers.push_back(QByteArray(f, 11));
    check(whole, rtl::CodePage::Cp1251, numbers);
    check(decimals, rtl::CodePage::Cp1251, numbers);

    quint32 seed = 5;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const QString letters = QString::fromUtf8("aAеЕёЁжЖ .9");
    for (const rtl::CodePage cp : {rtl::CodePage::Cp1251, rtl::CodePage::Cp866})
        for (const char type : {'C', 'D'}) {
            const dbf::Column text{"T", type, 12, 0, 0};
            std::vector<QByteArray> fields;
            for (int i = 0; i < 200; ++i) {
                QString t = i % 2 ? QStringLiteral(" ") : QString();
                // The shared first eight letters make many prefixes tie, so compareTies is tried
                // often.
                t += QString::fromUtf8("2010.01.");  // eight letters alike, as a month's dates are
                for (int n = int(next() % 5); n > 0; --n)
                    t += letters[int(next() % letters.size())];
                // Padded with blanks or with NULs.
                QByteArray f = rtl::encode(cp, t).leftJustified(12, i % 3 ? ' ' : '\0');
                fields.push_back(f.left(12));
            }
            check(text, cp, fields);
        }
}

// Field bytes as every writer leaves them, read into the values a caller gets: the shapes a numeric field
// takes most often are read without the general number reader, and must read exactly as it reads them.
TEST(DbfCodec, FieldBytesReadIntoTheirValues)
{
    using rtl::CodePage;
    struct Case {
        Column column;
        QByteArray bytes;
        QVariant want;  // invalid: NULL
        CodePage cp = CodePage::Cp1251;
    };
    auto ll = [](qlonglong n) { return QVariant(n); };
    const QString ivanov = QString::fromUtf8("ИВАНОВ");
    // Notes on the cases: trailing blanks and NULs go, leading ones stay; an all-blank or all-NUL
    // text is null; a whole number reads as an integer and "5.0" too; a comma is a decimal
    // separator; -0.000000 keeps its sign; a memo field reads as its block number.
    const Case cases[] = {
        {{"T", 'C', 8}, "ABC     ", "ABC"},
        {{"T", 'C', 9}, QByteArray("  AB  \0\0\0", 9), "  AB"},  // leading blanks are the text's own
        {{"T", 'C', 23}, QByteArray(23, ' '), {}},
        {{"T", 'C', 9}, QByteArray(9, '\0'), {}},
        {{"T", 'C', 23}, QByteArray("\xC8\xC2\xC0\xCD\xCE\xC2") + QByteArray(17, ' '), ivanov},
        {{"T", 'C', 8}, "\x88\x82\x80\x8D\x8E\x82  ", ivanov, CodePage::Cp866},
        {{"T", 'C', 3}, "\x98\xB9\xFF", QString(QChar(0x98)) + QChar(0x2116) + QChar(0x44F)},
        {{"T", 'C', 17}, "ABCDEFGH IJKLMNO ", "ABCDEFGH IJKLMNO"},  // a blank inside a word-sized step
        {{"N", 'N', 11}, "         42", ll(42)},
        {{"N", 'N', 11}, "        -42", ll(-42)},
        {{"N", 'N', 11}, "        +42", ll(42)},
        {{"N", 'N', 11}, "  -0       ", ll(0)},
        {{"N", 'N', 11}, QByteArray("\0\0\0\0\0\0\0\0 42", 11), ll(42)},
        {{"N", 'N', 11}, "        5.0", ll(5)},
        {{"N", 'N', 11}, "        5.5", 5.5},
        {{"N", 'N', 11}, "***********", {}},
        {{"N", 'N', 11}, "      1 2  ", {}},
        {{"N", 'N', 11}, "         --", {}},
        {{"N", 'N', 20}, " 9223372036854775807", ll(9223372036854775807LL)},
        {{"N", 'N', 20}, "   12345678901234567", ll(12345678901234567LL)},
        {{"N", 'N', 19, 6}, "           0.123000", 0.123},
        {{"N", 'N', 19, 6}, "          -0.000000", -0.0},
        {{"N", 'N', 19, 6}, "        1234,500000", 1234.5},
        {{"N", 'N', 19, 6}, "                 12", 12.0},
        {{"N", 'N', 19, 6}, "                12.", 12.0},
        {{"N", 'N', 19, 6}, "                 .5", 0.5},
        {{"N", 'N', 19, 6}, "              1.5e3", 1500.0},
        {{"N", 'N', 19, 6}, "              1.2.3", {}},
        {{"N", 'N', 19, 6}, "                  .", {}},
        {{"N", 'N', 19, 6}, QByteArray(19, ' '), {}},
        {{"N", 'N', 20, 15}, "0.123456789012345678", 0.123456789012345678},
        {{"F", 'F', 20, 10}, "        0.1234567890", 0.123456789},
        {{"L", 'L', 1}, "T", "T"},
        {{"L", 'L', 1}, "?", {}},
        {{"L", 'L', 1}, " ", {}},
        {{"D", 'D', 8}, "20240131", "20240131"},
        {{"M", 'M', 10}, "        12", ll(12)},
        {{"M", 'M', 10}, "          ", {}},
        {{"M", 'M', 10}, "       abc", {}},
    };
    for (const Case& c : cases) {
        // Each case's bytes must fill exactly its column width.
        ASSERT_EQ(c.bytes.size(), c.column.length) << c.bytes.constData();
        const QVariant got = dbf::decodeField(c.column, c.bytes.constData(), c.cp);
        SCOPED_TRACE(c.bytes.constData());
        EXPECT_EQ(got.isValid(), c.want.isValid());
        // The type is checked as well, so 5 and 5.0 are told apart.
        EXPECT_EQ(got.typeId(), c.want.typeId());
        EXPECT_EQ(got, c.want);
        if (c.want.typeId() == QMetaType::Double) {
            // signbit is checked because -0.0 equals 0.0.
            EXPECT_EQ(std::signbit(got.toDouble()), std::signbit(c.want.toDouble()));
        }
    }
}

// Every number of up to 17 digits and up to 15 decimals reads as the correctly rounded double the
// standard reader makes of the same text.
TEST(DbfCodec, DecimalNumbersReadCorrectlyRounded)
{
    quint64 seed = 12345;
    // A 64-bit linear congruential generator; the upper bits taken by >> 33 are the better mixed
    // ones.
    auto next = [&seed]() { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(next() >> 33) % 17;
        // 0 to 15 decimals, never more than the digits.
        const int decimals = std::min(digits, int(next() >> 33) % 16);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += char('0' + (next() >> 33) % 10);
        if (decimals > 0)
            text.insert(text.size() - std::size_t(decimals), 1, '.');
        if ((next() >> 33) % 2)
            text.insert(0, 1, '-');
        // At least one decimal in the column, so the value reads as a double even with no point in
        // the text.
        const Column column{"N", 'N', 20, std::max(decimals, 1)};
        QByteArray bytes(20, ' ');
        // Right-aligned in a 20-byte field of blanks.
        std::copy(text.begin(), text.end(), bytes.end() - qsizetype(text.size()));
        double want = 0;
        // from_chars gives the correctly rounded double for comparison.
        std::from_chars(text.data(), text.data() + text.size(), want);
        const QVariant got = dbf::decodeField(column, bytes.constData(), rtl::CodePage::Cp1251);
        ASSERT_EQ(got.typeId(), QMetaType::Double) << text;
        ASSERT_EQ(got.toDouble(), want) << text;
        // A zero with a minus sign must keep it.
        ASSERT_EQ(std::signbit(got.toDouble()), std::signbit(want)) << text;
    }
}

// The prefix an index build reads straight off a text field's bytes is the prefix of the field's key: every
// byte of both code pages, blanks and NULs around the text, fields trimmed at both ends or at the end only.
TEST(KeyPrefix, OfATextFieldsBytesIsThePrefixOfItsKey)
{
    quint32 seed = 11;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (const rtl::CodePage cp : {rtl::CodePage::Cp1251, rtl::CodePage::Cp866}) {
        const dbf::ByteCollation& collation = dbf::byteCollation(cp);
        // The collation must report exact ranks before the prefixes are compared.
        ASSERT_TRUE(collation.exactRanks);
        for (const char type : {'C', 'D'}) {
            const dbf::Column c{"T", type, 12, 0, 0};
            for (int i = 0; i < 3000; ++i) {
                char field[12];
                for (char& b : field) {
                    const quint32 roll = next() % 8;
                    // One byte in eight is a blank, one a NUL, the rest any byte value.
                    b = roll == 0 ? ' ' : roll == 1 ? '\0' : char(next() % 256);
                }
                // Room for the longest key of a 12-byte field.
                uchar key[1 + 2 * 12];
                const int n = dbf::fieldKey(c, field, cp, key);
                int begin = 0;
                // trimText gives the end and sets begin; the prefix of the trimmed bytes must
                // equal the key's prefix.
                const int end = dbf::trimText(c, field, &begin);
                ASSERT_EQ(dbf::textPrefix(collation, field + begin, end - begin), dbf::keyPrefix(c, key, n, cp))
                    << QByteArray(field, 12).toHex().constData() << " " << type;
            }
        }
    }
}

// A read on many threads runs on no more threads than the processors this process may run on, whatever the
// machine has: held to one it runs on the caller alone. Every item runs once, and an item's error reaches the
// caller once all have ended.
TEST(ParallelScan, RunsOnNoMoreThreadsThanTheProcessorsItMayRunOn)
{
    cpu_set_t whole;
    ASSERT_EQ(::sched_getaffinity(0, sizeof whole, &whole), 0);
    // The process's CPU affinity is put back when the test ends, whichever way it ends.
    const rtl::TScopeGuard restore([&] { ::sched_setaffinity(0, sizeof whole, &whole); });
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &whole))
            cpus.push_back(c);
    // One processor, two, and all that are allowed; a count greater than the machine allows is
    // skipped.
    for (const std::size_t allowed : {std::size_t(1), std::size_t(2), cpus.size()}) {
        if (allowed > cpus.size())
            continue;
        SCOPED_TRACE(allowed);
        cpu_set_t held;
        CPU_ZERO(&held);
        for (std::size_t i = 0; i < allowed; ++i)
            CPU_SET(cpus[i], &held);
        ASSERT_EQ(::sched_setaffinity(0, sizeof held, &held), 0);
        // The count follows the affinity, not the number of processors the machine has.
        EXPECT_EQ(dbf::processorsToRunOn(), int(allowed));
        // At most four ranges per processor allowed.
        EXPECT_LE(dbf::scanRanges(1u << 20, 0, 1000).size(), 4 * allowed);
        std::vector<std::atomic<int>> runs(64);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        dbf::runParallel(runs.size(), [&](std::size_t i) {
            ++runs[i];
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // long enough for helpers to join in
            std::lock_guard<std::mutex> guard(mutex);
            threads.insert(std::this_thread::get_id());
        });
        // Every item ran exactly once.
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; }));
        EXPECT_LE(threads.size(), allowed);
        // With one processor, only the calling thread runs items.
        if (allowed == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
    std::atomic<int> ran{0};
    EXPECT_THROW(dbf::runParallel(50, [&](std::size_t i) {
        ++ran;
        if (i == 17)
            throw EDatabaseError(QStringLiteral("item 17"));
    }),
                 EDatabaseError);
    // All 50 items run before item 17's error reaches the caller.
    EXPECT_EQ(ran, 50);
}

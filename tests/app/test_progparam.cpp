/*
 * Checks the operator store's file round trip and its operator rules against byte-exact files
 * built by the local helpers. header, rec and file lay out what the store reads and writes: 12
 * fixed bytes and a little-endian length, then 33-byte records, then an 8-byte trailer. Each test
 * writes or reads such bytes in a temporary folder. A scripted message-box port, made before the
 * store, counts the dialogs the store raises and supplies the user's answers. Results are 0 on
 * success and -1 to -4 for the failures each test names.
 */
#include "printers.h"
#include "app/ProgParam.h"
#include "common/FullDisk.h"
#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace ctl;
using testutil::TempDir;

namespace {

using rtl::u;

// Builds the 16-byte header: fromHex skips the spaces and gives 12 fixed bytes, then the length
// follows as four little-endian bytes, so 74 becomes 4a 00 00 00.
QByteArray header(uint32_t length)
{
    QByteArray h = QByteArray::fromHex("0102030410 11 ffffffffffff");
    for (int i = 0; i < 4; ++i)
        h.append(char((length >> (8 * i)) & 0xFF));
    return h;
}

// Makes one 33-byte record: the name starts at byte 0 and the password at byte 16, both
// zero-padded, and byte 32 holds the deleted flag. Callers here pass at most 16 bytes per field,
// so neither field runs into the next.
QByteArray rec(const QByteArray& name, const QByteArray& pass, char deleted = 0)
{
    QByteArray r(33, '\0');
    r.replace(0, name.size(), name);
    r.replace(16, pass.size(), pass);
    r[32] = deleted;
    return r;
}

const QByteArray kTrailer = QByteArray::fromHex("0a0000000b000000");

QByteArray file(const QList<QByteArray>& recs, const QByteArray& trailer = kTrailer)
{
    QByteArray body;
    for (const QByteArray& r : recs)
        body += r;
    // The length counts the records plus the 8-byte trailer but not the header: no records gives
    // 8, and two records give 2 * 33 + 8 = 74.
    return header(uint32_t(body.size() + 8)) + body + trailer;
}

} // namespace

TEST(ProgParam, SavesTheExactLayout)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    // A fresh store writes only the header and the trailer, 24 bytes in all.
    ASSERT_EQ(store.SaveToFile(dir.file("VELT.dat")), 0);
    EXPECT_EQ(testutil::readFile(dir.file("VELT.dat")),
              QByteArray::fromHex("01020304 10 11 ffffffffffff 08000000 0a000000 0b000000"));

    ASSERT_EQ(store.AddOper(u("ИВАНОВ"), "123"), 0);
    ASSERT_EQ(store.AddOper(u("ПЕТРОВ П.П."), u("пароль")), 0);
    ASSERT_EQ(store.SaveToFile(dir.file("VELT.dat")), 0);
    const QByteArray expected = file({rec("\xC8\xC2\xC0\xCD\xCE\xC2", "123"),
                                      rec("\xCF\xC5\xD2\xD0\xCE\xC2 \xCF.\xCF.", "\xEF\xE0\xF0\xEE\xEB\xFC")});
    // 16 header bytes, then 66 record bytes, then 8 trailer bytes.
    EXPECT_EQ(expected.size(), 24 + 2 * 33);
    EXPECT_EQ(testutil::readFile(dir.file("VELT.dat")), expected);
    // Passwords are plain text: the file is the owner's alone, and no temporary file is left behind.
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("VELT.dat")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"VELT.dat"});
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ProgParam, LoadKeepsRecordsAndSaveGivesTheSameBytes)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    // Garbage after the terminators, a deleted record and odd trailer values: all kept or ignored as stored.
    const QByteArray r1 = QByteArray("A\0junkjunkjunk!!", 16) + QByteArray("pw\0xxxxxxxxxxxxx", 16) + QByteArray(1, '\0');
    const QByteArray r2 = rec("GONE", "x", 1);
    const QByteArray r3 = rec("B", "pb");
    testutil::writeFile(dir.file("in.dat"), file({r1, r2, r3}, QByteArray::fromHex("6300000063000000")));
    TProgParam store;
    ASSERT_EQ(store.LoadFromFile(dir.file("in.dat")), 0);
    // The count includes the deleted record, but GetOperList and CheckOper both leave it out.
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(store.GetOperList(), (QStringList{"A", "B"}));
    EXPECT_EQ(store.CheckOper("A", "pw"), 0);
    EXPECT_EQ(store.CheckOper("GONE", "x"), -1);
    ASSERT_EQ(store.SaveToFile(dir.file("out.dat")), 0);
    // The object's own trailer values are written, not the file's.
    EXPECT_EQ(testutil::readFile(dir.file("out.dat")), file({r1, r2, r3}));
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ProgParam, LoadFailures)
{
    struct Case {
        const char* what;
        QByteArray bytes; // empty: no file
        const char* message;
    };
    const QByteArray one = rec("X", "1");
    // "trailer missing" declares 41 = 33 + 8 bytes but ends after the record. "header cut short"
    // holds only 4 of the 16 header bytes. Each failing load leaves the store empty and shows
    // exactly one error box.
    const Case cases[] = {
        {"missing file", {}, "Не найден файл параметров!"},
        {"trailer missing", header(41) + one, "Ошибка во время чтения файла параметров!"},
        {"length far beyond the file", header(0xFFFFFFF0u) + one + kTrailer, "Ошибка во время чтения файла параметров!"},
        {"header cut short", QByteArray::fromHex("01020304"), "Ошибка во время чтения файла параметров!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TScriptedMessageBoxPort boxes;
        if (!c.bytes.isEmpty())
            testutil::writeFile(dir.file("VELT.dat"), c.bytes);
        TProgParam store;
        EXPECT_EQ(store.LoadFromFile(dir.file("VELT.dat")), -1);
        EXPECT_EQ(store.Count(), 0);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.AskedSoFar()[0].text, u(c.message));
        EXPECT_EQ(boxes.AskedSoFar()[0].caption, u("Ошибка!"));
        EXPECT_EQ(boxes.AskedSoFar()[0].icon(), MB_ICONERROR);
    }
    // A file with no records, 24 bytes long, loads without any message.
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    testutil::writeFile(dir.file("empty.dat"), file({}));
    TProgParam store;
    EXPECT_EQ(store.LoadFromFile(dir.file("empty.dat")), 0);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ProgParam, AFileThatCannotBeLoadedIsNeverOverwritten)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    // The declared length runs past the end of any file here, so the load fails. The save that
    // follows must then refuse, instead of replacing the file with an empty store.
    const QByteArray damaged = header(0x7FFFFFFF) + rec("X", "1") + kTrailer;
    testutil::writeFile(dir.file("VELT.dat"), damaged);
    TProgParam store;
    EXPECT_EQ(store.LoadFromFile(dir.file("VELT.dat")), -1);
    EXPECT_EQ(store.SaveToFile(dir.file("VELT.dat")), -1);
    EXPECT_EQ(testutil::readFile(dir.file("VELT.dat")), damaged);
    EXPECT_EQ(boxes.Count(), 1); // the load's message only

    // Something that exists under the name but cannot be opened as a file.
    QDir().mkpath(dir.file("dir.dat"));
    TProgParam other;
    EXPECT_EQ(other.LoadFromFile(dir.file("dir.dat")), -1);
    EXPECT_EQ(boxes.AskedSoFar().back().text, QString::fromUtf8("Ошибка при попытке открытия файла параметров!"));
    // A failed open also blocks the save, so the folder stays in place.
    EXPECT_EQ(other.SaveToFile(dir.file("dir.dat")), -1);
    EXPECT_TRUE(QFileInfo(dir.file("dir.dat")).isDir());

    // A missing file is created, empty, as before.
    TProgParam fresh;
    // A missing file is the one failed load that the store still saves over; it writes the 24-byte
    // empty layout.
    EXPECT_EQ(fresh.LoadFromFile(dir.file("new.dat")), -1);
    EXPECT_EQ(fresh.SaveToFile(dir.file("new.dat")), 0);
    EXPECT_EQ(testutil::readFile(dir.file("new.dat")).size(), 24);
}

// A save that fails is told with the file and the system's reason, and leaves the old file whole.
TEST(ProgParam, SaveFailureKeepsTheOldFileAndSaysWhy)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    const QString missing = dir.file("no/such/folder/VELT.dat");
    // For a missing folder, the message shows the path and the reason, and LastError joins the
    // same two with ": ".
    EXPECT_EQ(store.SaveToFile(missing), -1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text,
              u("Ошибка при попытке открытия файла параметров!\n") + missing + u("\n\nПапка не существует."));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, u("Ошибка!"));
    EXPECT_EQ(store.LastError(), missing + u(": Папка не существует."));
    // The target is a folder: the temporary file is written but cannot take its place.
    QDir().mkpath(dir.file("VELT.dat/keep"));
    // The save writes a temporary file first and then moves it into place. Putting it over a
    // folder fails with EISDIR, and listing hidden files as well shows the temporary file was
    // removed.
    EXPECT_EQ(store.SaveToFile(dir.file("VELT.dat")), -1);
    EXPECT_EQ(boxes.AskedSoFar().back().text, u("Ошибка во время записи файла параметров!\n") + dir.file("VELT.dat") +
                                                   u("\n\n") + QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(QFileInfo(dir.file("VELT.dat/keep")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // A full disk: the old file stays whole, no temporary file is left.
    testutil::FullDisk disk;
    const QString path = disk.file("VELT.dat");
    ASSERT_EQ(store.AddOper(u("ИВАНОВ"), "123"), 0);
    ASSERT_EQ(store.SaveToFile(path), 0);
    const QByteArray before = testutil::readFile(path);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(store.AddOper(u("ОПЕРАТОР%1").arg(i), "1"), 0);
    // After Fill, the new save is 40 * 33 = 1320 bytes larger than the file already on the disk.
    disk.Fill(int(before.size()));
    EXPECT_EQ(store.SaveToFile(path), -1);
    // The expected reason depends on which kind of limit the fixture produced.
    const QString reason = disk.Kind() == testutil::FullDisk::SmallFileSystem ? u("На диске нет места.")
                                                                              : u("Файл слишком велик для этого диска.");
    EXPECT_EQ(boxes.AskedSoFar().back().text, u("Ошибка во время записи файла параметров!\n") + path + u("\n\n") + reason);
    EXPECT_EQ(store.LastError(), path + u(": ") + reason);
    EXPECT_EQ(testutil::readFile(path), before);
    EXPECT_EQ(disk.Files(), QStringList{"VELT.dat"});
}

TEST(ProgParam, AddCheckAndDelete)
{
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    EXPECT_EQ(store.AddOper(u("ИВАНОВ"), "123"), 0);
    EXPECT_EQ(store.AddOper(u("ПЕТРОВ"), "555"), 0);
    EXPECT_EQ(store.AddOper(u("СИДОРОВ"), "7"), 0);
    // A duplicate name is refused with -1 and one error box, and the store is left unchanged.
    EXPECT_EQ(store.AddOper(u("ИВАНОВ"), "999"), -1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, u("Оператор с таким именем уже существует!"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, u("Ошибка!"));
    EXPECT_EQ(store.AddOper(u("Иванов"), "1"), 0); // letter case makes another name
    EXPECT_EQ(store.Count(), 4);

    EXPECT_EQ(store.CheckOper(u("ИВАНОВ"), "123"), 0);
    // -2 means a wrong password, and -1 means no such name. Names compare case-sensitively, so the
    // lower-case name counts as unknown.
    EXPECT_EQ(store.CheckOper(u("ИВАНОВ"), "124"), -2);
    EXPECT_EQ(store.CheckOper(u("ИВАНОВ"), ""), -2);
    EXPECT_EQ(store.CheckOper(u("иванов"), "123"), -1);
    EXPECT_EQ(store.CheckOper(u("НЕКТО"), "123"), -1);

    boxes.Clear();
    // DelOper checks the name and then the password before it asks anything, so these two failures
    // raise no dialog.
    EXPECT_EQ(store.DelOper(u("НЕКТО"), "1"), -1);
    EXPECT_EQ(store.DelOper(u("ПЕТРОВ"), "556"), -2);
    EXPECT_EQ(boxes.Count(), 0);
    boxes.Answer(IDNO);
    // Declining the question returns -3 and removes nothing.
    EXPECT_EQ(store.DelOper(u("ПЕТРОВ"), "555"), -3);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, u("Вы уверены что хотите удалить оператора?"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, u("Внимание"));
    EXPECT_EQ(boxes.AskedSoFar()[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(store.Count(), 4);
    boxes.Answer(IDYES);
    EXPECT_EQ(store.DelOper(u("ПЕТРОВ"), "555"), 0);
    // The remaining operators keep the order in which they were added.
    EXPECT_EQ(store.GetOperList(), (QStringList{u("ИВАНОВ"), u("СИДОРОВ"), u("Иванов")}));
    EXPECT_EQ(store.Count(), 3);
}

TEST(ProgParam, DeletedRecordStillHoldsItsName)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    testutil::writeFile(dir.file("VELT.dat"), file({rec("OLD", "1", 1)}));
    TProgParam store;
    ASSERT_EQ(store.LoadFromFile(dir.file("VELT.dat")), 0);
    // A deleted record still blocks its name; the name becomes free again only after Compact drops
    // the record.
    EXPECT_EQ(store.AddOper("OLD", "2"), -1);
    EXPECT_TRUE(store.GetOperList().isEmpty());
    store.Compact();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.AddOper("OLD", "2"), 0);
}

TEST(ProgParam, TextsThatDoNotFitAreRefused)
{
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    // 15 characters plus the terminator fill the 16-byte field exactly.
    EXPECT_EQ(store.AddOper(u("АБВГДЕЁЖЗИЙКЛМН"), u("ОПРСТУФХЦЧШЩЪЫЬ")), 0); // 15 each: fits
    EXPECT_EQ(store.CheckOper(u("АБВГДЕЁЖЗИЙКЛМН"), u("ОПРСТУФХЦЧШЩЪЫЬ")), 0);
    const TOperatorRec& r = store.Record(0);
    EXPECT_EQ(r.Name[15], '\0');
    EXPECT_EQ(r.Password[15], '\0');
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(store.AddOper(u("АБВГДЕЁЖЗИЙКЛМНО"), "1"), -4);     // 16
    EXPECT_EQ(store.AddOper(u("Ω"), "1"), -4);                    // no cp1251 byte
    EXPECT_EQ(store.AddOper("X", u("0123456789abcdef")), -4);     // 16
    // This text has only ten characters, under the limit, so the refusal must come from a
    // character the encoding cannot hold.
    EXPECT_EQ(store.AddOper("Y", u("пароль€ok✓")), -4);
    EXPECT_EQ(store.Count(), 1);
    ASSERT_EQ(boxes.Count(), 4);
    for (const auto& a : boxes.AskedSoFar()) {
        EXPECT_EQ(a.caption, u("Ошибка!"));
        EXPECT_EQ(a.icon(), MB_ICONERROR);
    }
    // A typed text with no cp1251 byte never matches a stored '?'.
    EXPECT_EQ(store.AddOper("?", "?"), 0);
    // A stored '?' does not match typed text that contains a character the encoding cannot hold.
    EXPECT_EQ(store.CheckOper(u("Ω"), "?"), -1);
    EXPECT_EQ(store.CheckOper("?", u("Ω")), -2);
}

TEST(ProgParam, FieldsWithoutTerminatorAreReadWithinTheirBytes)
{
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    // 16 non-zero name bytes run straight into the password field.
    const QByteArray r = QByteArray("ABCDEFGHIJKLMNOP", 16) + QByteArray("QRSTUVWXYZ012345", 16) + QByteArray(1, '\0');
    testutil::writeFile(dir.file("VELT.dat"), file({r}));
    TProgParam store;
    ASSERT_EQ(store.LoadFromFile(dir.file("VELT.dat")), 0);
    // Without a terminator, the name takes all 16 bytes and stops at the password field.
    EXPECT_EQ(store.GetOperList(), QStringList{"ABCDEFGHIJKLMNOP"});
    EXPECT_EQ(store.CheckOper("ABCDEFGHIJKLMNOP", "QRSTUVWXYZ012345"), 0);
    // A 17-character password matches nothing, because the stored field holds at most 16 bytes.
    EXPECT_EQ(store.CheckOper("ABCDEFGHIJKLMNOP", "QRSTUVWXYZ0123456"), -2);
}

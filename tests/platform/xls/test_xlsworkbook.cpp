// The workbook layer: a template opened, its first sheet's cells set, saved, and read back by libfreexl.
#include "common/FullDisk.h"
#include "common/testutil.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/FreexlReader.h"
#include "platform/xls/XlsApplication.h"
#include "platform/xls/XlsWorkbook.h"
#include "tools/xls-pattern/WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>
#include <gtest/gtest.h>

using xls::XlsWorkbook;
using xlsbuild::WorkbookBuilder;
using xlstest::ReadWithFreexl;

namespace {

// A temporary folder with a two-sheet template written by WorkbookBuilder. The fields title,
// column and framed keep the format indices that AddXf returned, so later checks can compare
// CellFormat against them after a save and a reload.
struct Template {
    testutil::TempDir dir;
    // This depends on member order: dir is declared before path, so it exists when dir.file runs.
    QString path = dir.file("pattern.xls");
    int title = 0, column = 0, framed = 0;

    // Two sheets; the first with a formatted title, a number, a formatted empty cell and a formatted column.
    Template()
    {
        WorkbookBuilder b;
        // The bold font made here is used only by the title format; column and framed get font 0
        // and differ only in alignment.
        title = b.AddXf(b.AddFont(QStringLiteral("Arial"), 240, true));
        column = b.AddXf(0, WorkbookBuilder::Left);
        framed = b.AddXf(0, WorkbookBuilder::Centre);
        const int first = b.AddSheet(QStringLiteral("Отчёт"));
        const int second = b.AddSheet(QStringLiteral("Справка"));
        // Only column 1 (first and last both 1) is 20 * 256 = 5120 wide and carries the column
        // format. A cell made there later without a format of its own should take it, as the check
        // on cell (4, 1) expects.
        b.Column(first, 1, 1, 20 * 256, column);
        b.Text(first, 0, 0, QStringLiteral("Шаблон"), title);
        b.Number(first, 1, 1, 42, column);
        // A blank record holds a format and no value, so the cell reads as empty but is still
        // formatted.
        b.Blank(first, 2, 2, framed);
        b.Text(second, 0, 0, QStringLiteral("не трогать"));
        b.Number(second, 3, 2, 2.5);
        EXPECT_TRUE(b.Write(path));
    }
};

} // namespace

TEST(XlsWorkbook, FilledTemplateReadsBackCellByCellAndKeepsFormats)
{
    Template t;
    XlsWorkbook book;
    QString error;
    // On failure, Load puts its reason into error, which the assertion prints.
    ASSERT_TRUE(book.Load(t.path, &error)) << error.toStdString();
    ASSERT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.SheetName(0), QStringLiteral("Отчёт"));
    EXPECT_EQ(book.Value(0, 0).toString(), QStringLiteral("Шаблон"));

    EXPECT_TRUE(book.SetText(0, 0, QStringLiteral("Заголовок")));       // over a text: its format stays
    EXPECT_TRUE(book.SetText(2, 2, QStringLiteral("в рамке")));         // over a formatted blank
    EXPECT_TRUE(book.SetNumber(4, 1, 17));                               // new, in the formatted column
    EXPECT_TRUE(book.SetText(40, 0, QStringLiteral("Latin text")));      // a later row block
    EXPECT_TRUE(book.SetNumber(1, 1, -0.125));                           // over a number
    EXPECT_TRUE(book.SetText(5, 0, QStringLiteral("Заголовок")));       // a repeated text shares its entry
    EXPECT_TRUE(book.SetText(300, 20, QStringLiteral("угол")));
    const QString out = t.dir.file("ConsReport.xls");
    // This saves to a new file, so the template itself stays as written.
    ASSERT_TRUE(book.Save(out, &error)) << error.toStdString();

    const auto read = ReadWithFreexl(out);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.sheets, (QStringList{QStringLiteral("Отчёт"), QStringLiteral("Справка")}));
    // These are the cells libfreexl reads from sheet 0. Numbers come back as doubles, hence 17.0,
    // and (1, 1) holds -0.125 where 42 was.
    const std::map<std::pair<int, int>, QVariant> expected = {
        {{0, 0}, QStringLiteral("Заголовок")}, {{1, 1}, -0.125},         {{2, 2}, QStringLiteral("в рамке")},
        {{4, 1}, 17.0},                         {{5, 0}, QStringLiteral("Заголовок")},
        {{40, 0}, QStringLiteral("Latin text")}, {{300, 20}, QStringLiteral("угол")}};
    EXPECT_EQ(read.cells, expected);
    // The second sheet is read on its own: the edits to sheet 0 must leave its two cells exactly
    // as the builder wrote them.
    const auto second = ReadWithFreexl(out, 1);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.cells, (std::map<std::pair<int, int>, QVariant>{{{0, 0}, QStringLiteral("не трогать")}, {{3, 2}, 2.5}}));

    XlsWorkbook again;
    ASSERT_TRUE(again.Load(out, &error)) << error.toStdString();
    // The title format survives a text written over a text, framed survives text over a blank, and
    // (4, 1) takes the column's format. Row 40 has no column format, so it gets kDefaultXf.
    EXPECT_EQ(again.CellFormat(0, 0), t.title);
    EXPECT_EQ(again.CellFormat(2, 2), t.framed);
    EXPECT_EQ(again.CellFormat(4, 1), t.column);
    EXPECT_EQ(again.CellFormat(40, 0), XlsWorkbook::kDefaultXf);
    EXPECT_EQ(again.Value(4, 1).toDouble(), 17.0);
}

TEST(XlsWorkbook, StringTableAcrossManyRecords)
{
    // Enough texts to split the string table over continuation records, in the middle of texts of both
    // character widths.
    Template t;
    XlsWorkbook book;
    ASSERT_TRUE(book.Load(t.path));
    QStringList texts;
    // Every third text, where i % 3 == 0 (i = 0, 3, 6 …), is Latin; the others are Cyrillic. The
    // two widths alternate all through the table.
    for (int i = 0; i < 3000; ++i)
        texts << (i % 3 ? QStringLiteral("Запись номер %1 журнала измерений").arg(i) : QStringLiteral("plain %1").arg(i));
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(book.SetText(10 + i, 3, texts[i]));
    const QString out = t.dir.file("many.xls");
    ASSERT_TRUE(book.Save(out));
    const auto read = ReadWithFreexl(out);
    ASSERT_TRUE(read.ok);
    XlsWorkbook again;
    ASSERT_TRUE(again.Load(out));
    for (int i = 0; i < texts.size(); ++i) {
        // Both readers are checked row by row, and ASSERT stops at the first row that differs.
        ASSERT_EQ(read.at(10 + i, 3).toString(), texts[i]) << "row " << 10 + i;
        ASSERT_EQ(again.Value(10 + i, 3).toString(), texts[i]) << "row " << 10 + i;
    }
    // The template's own title, written by the builder, must still read back after the new strings
    // join the table.
    EXPECT_EQ(read.at(0, 0).toString(), QStringLiteral("Шаблон"));

    // Texts longer than a record; libfreexl misreads these, so only our reader checks them.
    const QStringList longTexts = {QString(10000, QChar(0x0416)), QString(20000, QLatin1Char('x'))};
    ASSERT_TRUE(book.SetText(5000, 0, longTexts[0]));
    ASSERT_TRUE(book.SetText(5001, 0, longTexts[1]));
    // This saves over the same file, and the same object is loaded again. The checks assume Load
    // replaces what `again` held before.
    ASSERT_TRUE(book.Save(out));
    ASSERT_TRUE(again.Load(out));
    EXPECT_EQ(again.Value(5000, 0).toString(), longTexts[0]);
    EXPECT_EQ(again.Value(5001, 0).toString(), longTexts[1]);
    // The last of the 3000 earlier texts (row 10 + 2999) must survive the second save alongside
    // the long ones.
    EXPECT_EQ(again.Value(3009, 3).toString(), texts[2999]);
}

TEST(XlsWorkbook, EmptyTextEmptiesTheCellButKeepsItsFormat)
{
    Template t;
    XlsWorkbook book;
    ASSERT_TRUE(book.Load(t.path));
    EXPECT_TRUE(book.SetText(0, 0, QString()));
    EXPECT_TRUE(book.SetText(7, 7, QString()));  // nothing there: nothing made
    EXPECT_FALSE(book.Value(0, 0).isValid());
    EXPECT_EQ(book.CellFormat(0, 0), t.title);
    // -1 means no cell exists at all, so the empty text at (7, 7) made nothing.
    EXPECT_EQ(book.CellFormat(7, 7), -1);
    const QString out = t.dir.file("empty.xls");
    ASSERT_TRUE(book.Save(out));
    const auto read = ReadWithFreexl(out);
    ASSERT_TRUE(read.ok);
    EXPECT_FALSE(read.at(0, 0).isValid());
}

TEST(XlsWorkbook, UnreadableTemplatesAreRefusedWithAReason)
{
    // There are six refusals: a missing file, 3000 bytes of 'z', a compound file with no Workbook
    // stream, a BOF with another version, and two cut streams.
    testutil::TempDir dir;
    const QString garbage = dir.file("garbage.xls");
    testutil::writeFile(garbage, QByteArray(3000, 'z'));
    std::string why;
    const QString noWorkbook = dir.file("noworkbook.xls");
    ASSERT_TRUE(xls::WriteCompoundFile(noWorkbook.toStdString(), {{"Other", {1, 2, 3}}}, why));

    WorkbookBuilder b;
    b.AddSheet(QStringLiteral("S"));
    xls::Bytes stream = b.Stream();
    const QString older = dir.file("older.xls");
    xls::Bytes old = stream;
    // Offset 4 is the field just past the first record's 4-byte header.
    xls::set16(old, 4, 0x0500);  // BOF of an older format
    ASSERT_TRUE(xls::WriteCompoundFile(older.toStdString(), {{"Workbook", old}}, why));
    const QString cut = dir.file("cut.xls");
    // Three bytes short leaves the final record broken; four short drops that record whole, which
    // the file name calls the sheet's end.
    ASSERT_TRUE(xls::WriteCompoundFile(cut.toStdString(), {{"Workbook", xls::Bytes(stream.begin(), stream.end() - 3)}}, why));
    const QString noSheetEnd = dir.file("nosheetend.xls");
    ASSERT_TRUE(xls::WriteCompoundFile(noSheetEnd.toStdString(), {{"Workbook", xls::Bytes(stream.begin(), stream.end() - 4)}}, why));

    for (const QString& path : {dir.file("missing.xls"), garbage, noWorkbook, older, cut, noSheetEnd}) {
        XlsWorkbook book;
        QString error;
        EXPECT_FALSE(book.Load(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        // After a failed Load, SetText and Save fail as well, and no out.xls is ever made.
        EXPECT_FALSE(book.SetText(0, 0, QStringLiteral("x")));
        EXPECT_FALSE(book.Save(dir.file("out.xls")));
    }
    EXPECT_FALSE(QFile::exists(dir.file("out.xls")));
}

TEST(XlsWorkbook, PlacesOutsideTheSheetAndFailedSavesLeaveNothing)
{
    Template t;
    XlsWorkbook book;
    ASSERT_TRUE(book.Load(t.path));
    EXPECT_FALSE(book.SetText(-1, 0, QStringLiteral("x")));
    // kMaxRows and kMaxCols are the first indices out of range, so valid places run from 0 to one
    // less than each.
    EXPECT_FALSE(book.SetNumber(xls::kMaxRows, 0, 1));
    EXPECT_FALSE(book.SetNumber(0, xls::kMaxCols, 1));
    QString error;
    EXPECT_FALSE(book.Save(t.dir.file("no/such/folder/out.xls"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed save leaves no file behind, temporary or partial: the folder holds only the
    // template.
    EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pattern.xls")});

    // A full disk: told, and the workbook saved before stays whole.
    testutil::FullDisk disk;
    const QString out = disk.file(QStringLiteral("out.xls"));
    // The first save on the roomy disk succeeds; its bytes are kept to compare against later.
    ASSERT_TRUE(book.Save(out, &error)) << error.toStdString();
    const QByteArray saved = testutil::readFile(out);
    // The 200-character text makes the next save larger than the last one.
    ASSERT_TRUE(book.SetText(1, 1, QString(200, QLatin1Char('x'))));
    disk.Fill();
    EXPECT_FALSE(book.Save(out, &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed save leaves the earlier file byte for byte, and no other file beside it.
    EXPECT_EQ(testutil::readFile(out), saved);
    EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("out.xls")});
}

TEST(XlsApplication, FirstAndActiveWorkbooks)
{
    Template t;
    xls::XlsApplication app;
    // Workbooks are numbered from 1, and with none open every lookup gives null.
    EXPECT_EQ(app.Workbook(1), nullptr);
    EXPECT_EQ(app.ActiveWorkbook(), nullptr);
    EXPECT_FALSE(app.Open(t.dir.file("missing.xls")));
    EXPECT_EQ(app.Count(), 0);
    ASSERT_TRUE(app.Open(t.path));
    // The same template opened twice gives two workbooks; the last one opened becomes the active
    // one.
    ASSERT_TRUE(app.Open(t.path));
    EXPECT_EQ(app.ActiveWorkbook(), app.Workbook(2));
    xls::XlsWorkbook* second = app.Workbook(2);
    EXPECT_TRUE(app.Close(1));
    // Closing workbook 1 moves the second into place 1, so only one remains and Close(2) fails.
    EXPECT_EQ(app.Workbook(1), second);
    EXPECT_FALSE(app.Close(2));
}

namespace {

// This reads the compound file at path and parses the records of the stream named Workbook only. A
// read failure is reported through EXPECT, and the result is then empty.
std::vector<xls::Record> savedRecords(const QString& path)
{
    std::vector<xls::CompoundStream> streams;
    std::vector<xls::Record> records;
    std::string why;
    EXPECT_TRUE(xls::ReadCompoundFile(path.toStdString(), streams, why)) << why;
    for (const auto& s : streams)
        if (s.path == "Workbook") {
            EXPECT_TRUE(xls::ReadRecords(s.data, records));
        }
    return records;
}

} // namespace

TEST(XlsWorkbook, OtherSheetsMoveWithTheirRowIndex)
{
    // A second sheet with a row index (absolute stream offsets): when the string table grows, the sheet
    // moves and its offsets must move with it.
    testutil::TempDir dir;
    WorkbookBuilder b;
    b.AddSheet(QStringLiteral("Первый"));
    const int second = b.AddSheet(QStringLiteral("Второй"));
    b.Number(second, 0, 0, 1);
    std::vector<xls::Record> records;
    ASSERT_TRUE(xls::ReadRecords(b.Stream(), records));
    // The first BOF opens the workbook globals and each sheet has one after it. With two sheets,
    // the last BOF is the second sheet's.
    size_t secondBof = 0;
    for (const auto& r : records)
        if (r.type == xls::rt::BOF)
            secondBof = r.offset;  // the last BOF
    xls::Bytes index(16, 0);
    // The 32-bit offset lands at byte 16 of the record body, where the read-back below looks for
    // it. It points 1000 bytes past the second sheet's BOF.
    xls::put32(index, uint32_t(secondBof + 1000));  // a cell block 1000 bytes into the sheet
    xls::Bytes stream;
    // The records are copied as they are, with the INDEX record put in right after the second
    // sheet's BOF.
    for (const auto& r : records) {
        xls::WriteRecord(stream, r.type, r.data);
        if (r.type == xls::rt::BOF && r.offset == secondBof)
            xls::WriteRecord(stream, xls::rt::INDEX, index);
    }
    std::string why;
    const QString path = dir.file("indexed.xls");
    ASSERT_TRUE(xls::WriteCompoundFile(path.toStdString(), {{"Workbook", stream}}, why));

    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.Load(path, &error)) << error.toStdString();
    // Two hundred new texts in the first sheet grow the string table, which pushes the second
    // sheet further into the stream.
    for (int i = 0; i < 200; ++i)
        book.SetText(i, 0, QStringLiteral("строка %1").arg(i));
    const QString out = dir.file("out.xls");
    ASSERT_TRUE(book.Save(out));

    size_t newBof = 0;
    uint32_t pointer = 0, indexed = 0;
    int bofs = 0;
    // pointer is overwritten on each BOUNDSHEET, so it ends as the second sheet's. The third BOF
    // is that sheet's, and its INDEX comes after it.
    for (const auto& r : savedRecords(out)) {
        if (r.type == xls::rt::BOUNDSHEET)
            pointer = xls::get32(r.data, 0);
        if (r.type == xls::rt::BOF && ++bofs == 3)
            newBof = r.offset;
        if (r.type == xls::rt::INDEX && bofs == 3)
            indexed = xls::get32(r.data, 16);
    }
    EXPECT_EQ(pointer, newBof);
    EXPECT_GT(newBof, secondBof);
    // The index moved by as much as the sheet did, so it still points 1000 bytes past the new BOF.
    EXPECT_EQ(indexed, newBof + 1000);
    const auto read = ReadWithFreexl(out, 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.at(0, 0), QVariant(1.0));
}

// A stream whose directory entry claims more than the whole file holds (2 GB in a file of a few kilobytes) is
// never made to that size: the template is refused with a reason.
TEST(XlsWorkbook, AStreamLargerThanItsFileIsRefusedBeforeItIsRead)
{
    testutil::TempDir dir;
    const QString path = dir.file("claims.xls");
    std::string why;
    // This makes a real 5000-byte stream, so its size can be found in the directory and changed.
    ASSERT_TRUE(xls::WriteCompoundFile(path.toStdString(), {{"Workbook", xls::Bytes(5000, 7)}}, why));
    QByteArray file = testutil::readFile(path);
    // The stream's directory entry: its name in UTF-16, its size 120 bytes into the 128-byte entry.
    const QByteArray name = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    const qsizetype entry = file.indexOf(name);
    ASSERT_GE(entry, 0);
    // A directory entry is 128 bytes and starts on a 128-byte boundary in the file; the name is
    // its first field.
    ASSERT_EQ(entry % 128, 0);
    ASSERT_EQ(qFromLittleEndian<quint32>(file.constData() + entry + 120), 5000u);
    qToLittleEndian<quint32>(0x7FFFFFF0u, file.data() + entry + 120);
    testutil::writeFile(path, file);
    // Refused, or read without the stream that cannot be there: never a stream made to the size claimed.
    std::vector<xls::CompoundStream> streams;
    // Either outcome is allowed, as long as no stream comes back bigger than the whole file.
    if (xls::ReadCompoundFile(path.toStdString(), streams, why)) {
        for (const xls::CompoundStream& stream : streams)
            EXPECT_LE(stream.data.size(), size_t(file.size())) << stream.path;
    }
    XlsWorkbook book;
    QString error;
    EXPECT_FALSE(book.Load(path, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(XlsWorkbook, SpoiltWorkbookStreamsAreRefusedOrReadNeverCrash)
{
    // Every byte of a small template's stream in turn set to values that break lengths, types, counts,
    // offsets and places.
    WorkbookBuilder b;
    const int s = b.AddSheet(QStringLiteral("S"));
    b.Text(s, 0, 0, QStringLiteral("текст"));
    b.Number(s, 1, 1, 2);
    b.Blank(s, 2, 2, 15);
    const xls::Bytes good = b.Stream();
    // Many small files: in memory where the machine has a memory file system.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/velt-xls-XXXXXX") : QString());
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("spoilt.xls"));
    std::string why;
    int refused = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        // Each byte gets two variants: 0xFF, and its value plus one, which wraps 0xFF to 0x00 in
        // uint8_t. Where the byte is 0xFE, both variants are the same.
        for (uint8_t value : {uint8_t(0xFF), uint8_t(good[at] + 1)}) {
            xls::Bytes spoilt = good;
            spoilt[at] = value;
            ASSERT_TRUE(xls::WriteCompoundFile(path.toStdString(), {{"Workbook", spoilt}}, why));
            XlsWorkbook book;
            // A refusal counts and skips the rest. A workbook that loads is then written, read and
            // partly saved, and none of that may crash.
            if (!book.Load(path)) {
                ++refused;
                continue;
            }
            book.SetText(0, 0, QStringLiteral("x"));
            book.SetNumber(3, 3, 1);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    (void)book.Value(r, c);
            // Only every fifth byte's workbook is saved, to keep the run short.
            if (at % 5 == 0)
                book.Save(dir.filePath(QStringLiteral("resaved.xls")));
        }
    }
    // At least one spoilt stream must be refused, or the loader would be checking nothing.
    EXPECT_GT(refused, 0);
}

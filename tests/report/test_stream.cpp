/*
 * Tests the report stream. It covers the primitive writers and readers of strings, memos and frame
 * widths; a sample report saved and loaded byte for byte; texts the file's code page cannot hold;
 * and damaged, cut or foreign streams, which are told by reason and leave the target report
 * untouched. It also covers oldest-version and add-in records, templates, forms and table blobs,
 * and the current report kept across loading, saving and designing. Most tests build
 * buildSampleReport and go through saveToBytes and loadFromBytes, while bytesOf and reader wrap a
 * QByteArray in a QBuffer for the primitives. Some tests set the global CurReport and rpDesigner.
 */
#include "reportfixture.h"
#include "common/testutil.h"

#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "platform/graphics/Bitmap.h"
#include "report/rpBandView.h"
#include "report/rpLineView.h"
#include "report/rpMemoView.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpReport.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"
#include "report/rpSubReportView.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

using namespace rptest;

namespace {

// Runs a writer against a buffer over a fresh array and returns what it wrote. QBuffer writes
// straight into out, so out holds the bytes once write returns.
QByteArray bytesOf(const std::function<void(QIODevice&)>& write)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    write(b);
    return out;
}

// Returns a heap buffer opened for reading over bytes. The caller owns it, and bytes must outlive
// it; the tests hold it in a unique_ptr.
QBuffer* reader(QByteArray& bytes)
{
    auto* b = new QBuffer(&bytes);
    b->open(QIODevice::ReadOnly);
    return b;
}

} // namespace

TEST(StreamPrimitives, StringsAndMemos)
{
    // An empty memo is not zero bytes: it still writes three zeros.
    EXPECT_EQ(bytesOf([](QIODevice& s) { rpWriteMemo(s, {}); }), QByteArray("\0\0\0", 3));
    // The expected bytes are exact, so any change to the memo layout or to the code page used
    // fails here.
    EXPECT_EQ(bytesOf([](QIODevice& s) { rpWriteMemo(s, {QStringLiteral("ab"), QString::fromUtf8("в")}); }),
              QByteArray("\x02\x00\x02\x00" "ab\x0D\x01\x00\xE2\x00", 11));
    // The string is framed by a length word and a closing zero, and the length counts code page
    // bytes: two letters give 2.
    EXPECT_EQ(bytesOf([](QIODevice& s) { rpWriteString(s, QString::fromUtf8("Да")); }), QByteArray("\x02\x00\xC4\xE0\x00", 5));

    // The reader follows the bytes after the lines, not the count.
    QByteArray memo("\x05\x00\x01\x00x\x00", 6);
    std::unique_ptr<QBuffer> r(reader(memo));
    QStringList lines{QStringLiteral("old")};
    // lines holds "old" before the read, which shows that reading replaces the list rather than
    // appending to it.
    rpReadMemo(*r, lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("x")});

    // The older memo form separates lines with carriage returns and ends with a zero. A carriage
    // return just before the zero adds no empty line. Each call reads one memo and leaves the
    // buffer after its zero, so the second call reads "three".
    QByteArray old("one\rtwo\r\0three\0", 16);
    r.reset(reader(old));
    rpReadMemo22(*r, lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    rpReadMemo22(*r, lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("three")});

    // The length word promises 3 bytes but only 2 follow, so reading throws ErpStreamError instead
    // of returning a short string.
    QByteArray cut("\x03\x00" "ab", 4);
    r.reset(reader(cut));
    EXPECT_THROW(rpReadString(*r), ErpStreamError);
}

TEST(StreamPrimitives, ShortStringOver255BytesKeepsItsFirst255)
{
    // 300 single-byte characters are more than a one-byte length can count. The writer stores the
    // length byte and 255 characters, 256 bytes in all, and the reader gets the first 255 back.
    const QString longName(300, QLatin1Char('n'));
    const QByteArray b = bytesOf([&](QIODevice& s) { rpWriteShortString(s, longName); });
    ASSERT_EQ(b.size(), 256);
    EXPECT_EQ(quint8(b[0]), 255);
    QByteArray copy = b;
    std::unique_ptr<QBuffer> r(reader(copy));
    EXPECT_EQ(rpReadShortString(*r), longName.left(255));
}

TEST(StreamPrimitives, FrameWidthStoredSoThatItReadsBack)
{
    struct {
        double width;
        qint32 stored;
    } cases[] = {{1, 1}, {10, 10}, {0, 0}, {2.5, 2500}, {0.25, 250}, {12, 12000}, {1.25, 1250}};
    for (const auto& c : cases) {
        EXPECT_EQ(rpFrameWidthToStream(c.width), c.stored) << c.width;
        // The tolerance allows for rounding to thousandths.
        EXPECT_NEAR(rpFrameWidthFromStream(c.stored), c.width, 0.0006) << c.width;
    }
    // What older files hold keeps its meaning: 12 stored reads as 0.012 points.
    EXPECT_DOUBLE_EQ(rpFrameWidthFromStream(12), 0.012);
    EXPECT_DOUBLE_EQ(rpFrameWidthFromStream(1500), 1.5);
}

TEST(TemplateStream, ReportBuiltInCodeRoundTripsByteForByte)
{
    TrpReport original;
    buildSampleReport(original);
    const QByteArray first = saveToBytes(original);
    // The first byte is the version, 23 for what is written now; the damage test shows that 24 is
    // refused.
    EXPECT_EQ(quint8(first[0]), 23);

    TrpReport loaded;
    ASSERT_TRUE(loadFromBytes(loaded, first));
    // Saving what was loaded gives the same bytes, so loading keeps every field that saving
    // writes.
    EXPECT_EQ(saveToBytes(loaded), first);

    ASSERT_EQ(loaded.Pages->Count(), 2);
    for (int p = 0; p < 2; ++p) {
        TrpPage* a = original.Pages->Pages(p);
        TrpPage* b = loaded.Pages->Pages(p);
        ASSERT_EQ(a->Count(), b->Count()) << "page " << p;
        EXPECT_EQ(a->pgOr, b->pgOr);
        EXPECT_EQ(a->pgMargins, b->pgMargins);
        EXPECT_EQ(a->ColCount, b->ColCount);
        EXPECT_EQ(a->PrintToPrevPage, b->PrintToPrevPage);
        for (int i = 0; i < a->Count(); ++i) {
            TrpView* va = a->Objects[i];
            TrpView* vb = b->Objects[i];
            EXPECT_EQ(va->ClassName(), vb->ClassName());
            EXPECT_EQ(va->Name, vb->Name);
            EXPECT_EQ(va->Memo, vb->Memo);
            EXPECT_EQ(va->Script, vb->Script);
            EXPECT_EQ(va->Visible, vb->Visible);
            EXPECT_DOUBLE_EQ(va->FrameWidth, vb->FrameWidth);
            EXPECT_NE(va->ID, vb->ID); // IDs are given anew
        }
    }
    auto* memo = dynamic_cast<TrpMemoView*>(loaded.FindObject(QStringLiteral("memo1")));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Font.Name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(memo->Font.Size(), 12);
    EXPECT_EQ(memo->Font.Style(), gfx::fsBold | gfx::fsItalic);
    // Charset 204 comes back in the current version; the oldest form ignores its charset word.
    EXPECT_EQ(memo->Font.Charset(), 204);
    EXPECT_EQ(memo->HighlightStr, QStringLiteral("[IZM] > 0,3"));
    EXPECT_EQ(memo->Format, 0x0101022C);
    auto* line = loaded.FindObject(QStringLiteral("Line1"));
    ASSERT_TRUE(line);
    // A width of 12 comes back whole because it was stored as 12000.
    EXPECT_DOUBLE_EQ(line->FrameWidth, 12.0);

    // Pictures keep the bytes they came from.
    auto* bmp = dynamic_cast<TrpPictureView*>(loaded.FindObject(QStringLiteral("Picture1")));
    auto* jpg = dynamic_cast<TrpPictureView*>(loaded.FindObject(QStringLiteral("Picture2")));
    auto* empty = dynamic_cast<TrpPictureView*>(loaded.FindObject(QStringLiteral("Picture3")));
    ASSERT_TRUE(bmp && jpg && empty);
    // StoredBytes equals the source bytes, so the JPEG is kept as it came; the bitmap also
    // decodes, 3 pixels wide.
    EXPECT_EQ(bmp->StoredBytes(), sampleBmp());
    EXPECT_EQ(jpg->StoredBytes(), sampleJpeg());
    EXPECT_EQ(bmp->Picture.Width(), 3);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(dynamic_cast<TrpSubReportView*>(loaded.FindObject(QStringLiteral("SubReport1")))->SubPage, 1);
    EXPECT_EQ(dynamic_cast<TrpBandView*>(loaded.FindObject(QStringLiteral("Band1")))->GetBandType(), btMasterData);

    // Values keep their order, names, fields and data sets, and the variables compare equal as a
    // whole.
    ASSERT_EQ(loaded.Values.Count(), 5);
    EXPECT_EQ(loaded.Values.Name(3), QStringLiteral("Script var"));
    EXPECT_EQ(loaded.Values.GetValue(2)->Field, QStringLiteral("[A] + 1"));
    EXPECT_EQ(loaded.Values.GetValue(1)->DataSet, QStringLiteral("ADOQuery1"));
    EXPECT_EQ(loaded.Variables, original.Variables);
    EXPECT_TRUE(loaded.TwoPass);
}

// A report file keeps its texts in code page 1251: a text that would not come back as the author wrote it (a
// character the code page lacks, a memo line too long for its field) is refused with its words, and the file
// already there stays whole, as a form and as a template.
TEST(TemplateStream, ATextTheFileCannotKeepIsRefusedAndTheOldFileStays)
{
    // Each case starts from a good file on disk. Both SaveToFile and SaveTemplate must then throw
    // ErpError naming the problem and the file, and leave the earlier bytes in place.
    testutil::TempDir dir;
    const struct {
        const char* name;
        QString text;
        const char* told;
    } cases[] = {
        {"a character", QString::fromUtf8("IZM \u2264 0,3 мг/л"), "cannot keep the character \"\u2264\" of the text \"IZM \u2264 0,3"},
        {"beyond the BMP", QString::fromUtf8("Итог \U0001F600"), "cannot keep the character \"\U0001F600\""},
        {"too long", QString(70000, QLatin1Char('x')), "is longer than the 65535 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrpReport report;
        buildSampleReport(report);
        // Every case reuses the same file, so it is rewritten from the good sample first, and
        // before holds that case's starting bytes.
        const QString file = dir.file("kept.rpf");
        report.SaveToFile(file);
        const QByteArray before = testutil::readFile(file);
        ASSERT_FALSE(before.isEmpty());
        auto* memo = dynamic_cast<TrpMemoView*>(report.FindObject(QStringLiteral("memo1")));
        ASSERT_TRUE(memo);
        memo->Memo = QStringList{c.text};
        const std::function<void()> writers[] = {
            [&] { report.SaveToFile(file); },
            [&] { report.SaveTemplate(file, {}, nullptr); },
        };
        for (const auto& write : writers) {
            try {
                write();
                // This is reached only if write returned without throwing.
                ADD_FAILURE() << "saved";
            } catch (const ErpError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.told))) << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
            }
            // The check follows each writer, so a refused save must neither truncate the file nor
            // write part of it.
            EXPECT_EQ(testutil::readFile(file), before) << "the old file stays whole";
        }
    }
    // What the code page keeps is saved as before.
    TrpReport report;
    buildSampleReport(report);
    // Ё, №, the dash and the guillemets are all kept by the code page, so this save succeeds.
    dynamic_cast<TrpMemoView*>(report.FindObject(QStringLiteral("memo1")))->Memo = QStringList{QString::fromUtf8("Ёж № 5 — «ок»")};
    EXPECT_NO_THROW(report.SaveToFile(dir.file("fine.rpf")));
}

TEST(TemplateStream, WhatIsWrongWithAStreamIsToldAndTheReportKeepsWhatItHeld)
{
    TrpReport report;
    buildSampleReport(report);
    const QByteArray good = saveToBytes(report);
    // The first object record follows the header and the two page records.
    const int header = 1 + 4 + 2 + int(Prn().Printers[Prn().PrinterIndex].toUtf8().size()) + 1;
    // Each page record is 42 bytes, so with that 23-byte header the first object starts at 23 + 84
    // = 107.
    const int firstObject = header + 2 * 42;
    // Returns a copy of the good stream with one byte replaced, for the damage cases.
    auto with = [&good](int at, char byte) {
        QByteArray b = good;
        b[at] = byte;
        return b;
    };
    // Bodies without their end mark: the report with no values or variables ends in eight bytes (the mark,
    // a count of 0, an empty memo), cut off here after all its objects and after its first one.
    auto bare = [](bool firstObjectOnly) {
        TrpReport r;
        buildSampleReport(r);
        r.Values.Clear();
        r.Variables.clear();
        for (int p = 0; firstObjectOnly && p < r.Pages->Count(); ++p) {
            TrpViewList& objects = r.Pages->Pages(p)->Objects;
            // Keeps one object on page 0 and none on the later pages.
            while (objects.size() > (p == 0 ? 1 : 0))
                objects.removeAt(objects.size() - 1);
        }
        const QByteArray bytes = saveToBytes(r);
        return bytes.left(bytes.size() - 8);
    };
    const QByteArray allObjects = bare(false), oneObject = bare(true);
    // The one-object body must be a prefix of the full one, so both cuts fall on object boundaries
    // of the same stream.
    ASSERT_TRUE(allObjects.startsWith(oneObject));
    // It must also reach past the first object's start, so that the cut falls after an object and
    // not inside the header or the page records.
    ASSERT_GT(oneObject.size(), firstObject);
    QByteArray templateFile;
    {
        testutil::TempDir dir;
        // The template is written in a temporary folder that goes away when the block ends, after
        // its bytes have been read. Read as a report form, it must be refused as not a form.
        report.SaveTemplate(dir.file(QStringLiteral("t.rpt")), {QStringLiteral("A template")}, nullptr);
        templateFile = testutil::readFile(dir.file(QStringLiteral("t.rpt")));
    }
    const struct {
        const char* what;
        QByteArray bytes;
        ErpLoadError::TReason reason;
    } cases[] = {
        {"empty", QByteArray(), ErpLoadError::lrEmpty},
        {"cut right after its header: no page, no end mark", good.left(header), ErpLoadError::lrCutShort},
        {"cut inside the header", good.left(3), ErpLoadError::lrCutShort},
        {"cut inside an object", good.left(firstObject + 20), ErpLoadError::lrCutShort},
        {"cut inside the values", good.left(good.size() - 3), ErpLoadError::lrCutShort},
        {"cut right after its last object: no end mark", allObjects, ErpLoadError::lrCutShort},
        {"cut right after its first object", oneObject, ErpLoadError::lrCutShort},
        {"a newer version", with(0, char(24)), ErpLoadError::lrUnsupportedVersion},
        {"text", QByteArray("This is not a report at all.\n"), ErpLoadError::lrNotReportForm},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ErpLoadError::lrNotReportForm},
        {"a template file", templateFile, ErpLoadError::lrNotReportForm},
        {"an unknown record tag", with(firstObject, char(0x20)), ErpLoadError::lrDamaged},
        {"an object kind not listed", with(firstObject, char(7)), ErpLoadError::lrDamaged},
        {"an object on a missing page", with(firstObject + 1, char(9)), ErpLoadError::lrDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrpReport target;
        buildSampleReport(target);
        // The sample has TwoPass on, so turning it off here makes any partial load of a header
        // visible in the bytes compared afterwards.
        target.TwoPass = false;
        const QByteArray before = saveToBytes(target);
        ErpLoadError::TReason reason{};
        EXPECT_FALSE(loadFromBytes(target, c.bytes, &reason));
        EXPECT_EQ(reason, c.reason);
        // A failed load must not replace pages, values or settings before the whole stream has
        // been read.
        EXPECT_EQ(saveToBytes(target), before) << "the report is as it was";
    }
    // The reason is said in words, with the file when there is one.
    testutil::TempDir dir;
    // Only the header is written, the same cut as an earlier case, but now through a file so that
    // the error carries the file's name.
    testutil::writeFile(dir.file(QStringLiteral("cut.rpf")), good.left(header));
    TrpReport target;
    try {
        target.LoadFromFile(dir.file(QStringLiteral("cut.rpf")));
        ADD_FAILURE() << "a file cut short was read";
    } catch (const ErpLoadError& e) {
        EXPECT_EQ(e.FileName, dir.file(QStringLiteral("cut.rpf")));
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open \"%1\": file is cut short.").arg(dir.file(QStringLiteral("cut.rpf"))));
    }
    // FileName keeps the value a new report has, rather than taking the name of the file that
    // could not be read.
    EXPECT_EQ(target.FileName, rpLoadStr(55209)) << "a file not read is not the report's";
    // The message carries the version found, given as text, together with the range that is read.
    EXPECT_EQ(ErpLoadError(ErpLoadError::lrUnsupportedVersion, QStringLiteral("24")).Message(),
              QStringLiteral("Cannot read the report: unsupported version 24 (versions 21 to 23 are read)."));
}

TEST(TemplateStream, BoundsFarBeyondAnyPaperAreDamage)
{
    // Such numbers come only from damage; left in, they overflow the layout's arithmetic.
    const std::function<void(TrpReport&)> damage[] = {
        [](TrpReport& r) { r.Pages->Pages(0)->Objects[1]->x = 0x7F000000; },
        [](TrpReport& r) { r.Pages->Pages(0)->Objects[0]->dy = 1694498836; },
        [](TrpReport& r) { r.Pages->Pages(0)->Objects[1]->y = -2147483647 - 1; },
        [](TrpReport& r) { r.Pages->Pages(0)->Objects[1]->FrameWidth = -2147483640; },
        [](TrpReport& r) { r.Pages->Pages(1)->pgMargins.Bottom = -2147483628; },
        [](TrpReport& r) { r.Pages->Pages(1)->ColGap = 0x7FFFFFF0; },
        // The page record's paper and columns.
        [](TrpReport& r) { r.Pages->Pages(0)->ColCount = 2000000000; },
        [](TrpReport& r) { r.Pages->Pages(0)->ColCount = -1; },
        [](TrpReport& r) { r.Pages->Pages(0)->pgSize = -7; },
        [](TrpReport& r) { r.Pages->Pages(0)->pgSize = 70000; },
        [](TrpReport& r) { r.Pages->Pages(0)->pgSize = 256; r.Pages->Pages(0)->pgWidth = 0x7FFFFFFF; },
        [](TrpReport& r) { r.Pages->Pages(0)->pgSize = 256; r.Pages->Pages(0)->pgHeight = 0; },
        [](TrpReport& r) { r.Pages->Pages(1)->pgHeight = -2970; },
        [](TrpReport& r) { r.Pages->Pages(1)->pgOr = 9; },
    };
    for (const auto& d : damage) {
        TrpReport report;
        buildSampleReport(report);
        // The damage is made in memory and saved as it is, so the reader alone must refuse it, as
        // lrDamaged.
        d(report);
        const QByteArray bytes = saveToBytes(report);
        TrpReport target;
        ErpLoadError::TReason reason{};
        EXPECT_FALSE(loadFromBytes(target, bytes, &reason));
        EXPECT_EQ(reason, ErpLoadError::lrDamaged);
    }
}

TEST(TemplateStream, EveryTruncationAndManyMutationsLoadWithoutCrashing)
{
    TrpReport report;
    buildSampleReport(report);
    const QByteArray good = saveToBytes(report);
    // Every prefix shorter than the whole stream is tried. A prefix that ends on a record boundary
    // may load, so only failed loads are checked.
    for (int n = 0; n < good.size(); ++n) {
        // Read whole up to a record's end, else told as cut short.
        TrpReport target;
        ErpLoadError::TReason reason{};
        if (!loadFromBytes(target, good.left(n), &reason)) {
            EXPECT_EQ(reason, n == 0 ? ErpLoadError::lrEmpty : ErpLoadError::lrCutShort) << n;
            // A failed load leaves the fresh target with no pages.
            EXPECT_EQ(target.Pages->Count(), 0) << n;
        }
    }
    // Deterministic mutations: flipped bytes, spliced lengths, cut tails.
    quint32 seed = 12345;
    // A 32-bit linear congruential step that wraps by unsigned overflow, so the same seed gives
    // the same mutations on every run.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    // VELT_FUZZ_ROUNDS asks for a longer run by hand (under the sanitizers, say).
    const int rounds = qEnvironmentVariableIsSet("VELT_FUZZ_ROUNDS") ? qEnvironmentVariableIntValue("VELT_FUZZ_ROUNDS") : 3000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = good;
        // Each round makes one to four edits.
        const int edits = 1 + int(next() % 4);
        // Editing stops once the stream is down to two bytes.
        for (int e = 0; e < edits && bytes.size() > 2; ++e) {
            // Positions start at 1, so the version byte is never edited. For a size of 100, next()
            // % 99 + 1 gives 1 to 99.
            const int pos = 1 + int(next() % quint32(bytes.size() - 1));
            switch (next() % 3) {
            // Takes a byte from the middle of the random value rather than its low bits.
            case 0: bytes[pos] = char(next() >> 8); break;
            case 1: bytes[pos] = char(0xFF); break;
            default: bytes.truncate(pos); break;
            }
        }
        TrpReport target;
        // The results are ignored: the round passes if loading, and saving whatever was loaded,
        // finish without crashing or throwing.
        loadFromBytes(target, bytes);
        saveToBytes(target);
    }
}

TEST(TemplateStream, OldestFormWithoutVersionByte)
{
    ctl::TScriptedMessageBoxPort boxes;
    QByteArray s;
    QBuffer b(&s);
    b.open(QIODevice::WriteOnly);
    rpWriteWord(b, 0);               // PrintToDefault (its low byte 0 is below 21)
    rpWriteWord(b, 0);               // TwoPass
    rpWriteByte(b, 0);               // printer name, old form
    rpWriteByte(b, 0xFF);
    rpWriteInt(b, 9);
    rpWriteInt(b, 2100);
    rpWriteInt(b, 2970);
    rpWriteRect(b, gfx::Rect(0, 0, 0, 0));
    rpWriteByte(b, 0);
    rpWriteBytes(b, QByteArray(6, 'x')); // skipped by versions 21 and 22
    rpWriteBool(b, false);
    rpWriteBool(b, true);
    rpWriteInt(b, 1);
    rpWriteInt(b, 0);
    rpWriteByte(b, 0);  // memo
    rpWriteByte(b, 0);  // page 0
    for (int v : {10, 20, 100, 30})
        rpWriteInt(b, v);
    rpWriteWord(b, 1);  // Flags without word wrap
    rpWriteWord(b, 0);
    rpWriteInt(b, 1);
    rpWriteInt(b, 0);
    rpWriteWord(b, 0);
    rpWriteInt(b, gfx::clNone);
    rpWriteInt(b, 0);
    rpWriteBytes(b, QByteArray("fmt\0", 4));
    // The memo's lines in the older form, separated by a carriage return and ended by a zero.
    rpWriteBytes(b, QByteArray("one\rtwo\0", 8));
    rpWriteBytes(b, QByteArray("Arial\0", 6));
    rpWriteInt(b, 10);
    rpWriteWord(b, 2);
    rpWriteInt(b, 0);
    rpWriteInt(b, 0);
    rpWriteWord(b, 204); // ignored in old streams
    rpWriteWord(b, 2);
    rpWriteInt(b, 0);
    rpWriteInt(b, gfx::clWhite);
    rpWriteBytes(b, QByteArray("\0", 1));
    b.close();

    // It ends after its last object, as the older forms may: the values and variables held stay.
    TrpReport report;
    const int kept = report.Values.AddValue();
    report.Values.SetName(kept, QStringLiteral("Kept"));
    report.SetVars({QStringLiteral("Cat"), QStringLiteral(" v")});
    ASSERT_TRUE(loadFromBytes(report, s));
    EXPECT_EQ(report.Values.Count(), 1);
    EXPECT_EQ(report.Variables.size(), 2);
    // The load leaves the version it settled on in the global rpVersion: 21, because the first
    // byte is 0.
    EXPECT_EQ(rpVersion, 21);
    ASSERT_EQ(report.Pages->Count(), 1);
    ASSERT_EQ(report.Pages->Pages(0)->Count(), 1);
    auto* memo = dynamic_cast<TrpMemoView*>(report.Pages->Pages(0)->Objects[0]);
    ASSERT_TRUE(memo);
    // No name was written for the object, so the loader gave it Memo1.
    EXPECT_EQ(memo->Name, QStringLiteral("Memo1"));
    EXPECT_EQ(memo->Memo, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(memo->FormatStr, QStringLiteral("fmt"));
    // The flags word held 1, without word wrap, yet the memo wraps: the version-21 reader turns
    // word wrap on.
    EXPECT_EQ(memo->Flags & mfWordWrap, mfWordWrap);
    // The memo gets rpCharset rather than the 204 that was written.
    EXPECT_EQ(memo->Font.Charset(), rpCharset);
    // The style word 2 reads as bold.
    EXPECT_EQ(memo->Font.Style(), gfx::fsBold);
}

TEST(TemplateStream, FramedMemoReadsAsMemoAndUnknownAddInFails)
{
    TrpReport report;
    CurReport = &report;
    report.Pages->Add();
    auto* memo = new TrpMemoView;
    memo->Name = QStringLiteral("M");
    report.Pages->Pages(0)->Objects.append(std::unique_ptr<TrpView>(memo));
    QByteArray bytes = saveToBytes(report);
    // Rewrite the object header as an add-in of the old framed-memo class with 8 trailing bytes.
    const int at = bytes.indexOf(QByteArray("\x00\x00\x01\x00M\x00", 6));
    ASSERT_GT(at, 0);
    const QByteArray className("\x11\x00TrpFramedMemoView\x00", 20);
    // Swaps the first byte of the match for 10 and the length-prefixed class name, keeping the
    // rest. 10 is the kind that rpCreateObject below takes with a class name.
    QByteArray framed = bytes.left(at) + QByteArray(1, char(10)) + className + bytes.mid(at + 1);
    // The 8 extra bytes go in just before the last 0xFE byte, after the object's own data.
    const int valuesTag = framed.lastIndexOf(char(0xFE));
    framed.insert(valuesTag, QByteArray(8, 'z'));
    TrpReport target;
    // The framed memo loads as a plain memo, with its 8 trailing bytes read and dropped.
    ASSERT_TRUE(loadFromBytes(target, framed));
    ASSERT_EQ(target.Pages->Pages(0)->Count(), 1);
    EXPECT_EQ(target.Pages->Pages(0)->Objects[0]->Typ, gtMemo);

    // An add-in whose class is unknown makes the whole load fail as damaged.
    QByteArray unknown = bytes.left(at) + QByteArray(1, char(10)) + QByteArray("\x04\x00TFoo\x00", 7) + bytes.mid(at + 1);
    TrpReport other;
    ErpLoadError::TReason reason{};
    EXPECT_FALSE(loadFromBytes(other, unknown, &reason));
    EXPECT_EQ(reason, ErpLoadError::lrDamaged);
    try {
        // Outside a load, an unknown class throws ErpError, and kind 7 with no name gives null
        // instead.
        rpCreateObject(10, QStringLiteral("TFoo"));
        FAIL();
    } catch (const ErpError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Не найден класс TFoo"));
    }
    EXPECT_EQ(rpCreateObject(7, QString()), nullptr);
}

TEST(TemplateStream, TemplateFileFormPropertyAndTableBlob)
{
    testutil::TempDir dir;
    TrpReport report;
    buildSampleReport(report);
    gfx::TBitmap icon(4, 3);
    const QString file = dir.file(QStringLiteral("t.rpt"));
    // The template keeps description lines and an icon alongside the report.
    report.SaveTemplate(file, {QStringLiteral("Journal"), QString::fromUtf8("Акт")}, &icon);

    TrpReport target;
    QStringList desc;
    gfx::TBitmap bmp;
    // With the last argument false only the description and the icon are read, and the pages stay
    // empty. With true the report is read as well and saves the same as the original.
    ASSERT_NO_THROW(target.LoadTemplate(file, desc, &bmp, false));
    EXPECT_EQ(desc, (QStringList{QStringLiteral("Journal"), QString::fromUtf8("Акт")}));
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(target.Pages->Count(), 0);
    ASSERT_NO_THROW(target.LoadTemplate(file, desc, &bmp, true));
    EXPECT_EQ(target.Pages->Count(), 2);
    EXPECT_EQ(saveToBytes(target), saveToBytes(report));

    // Without StoreInDFM the form is only four bytes, starting with the version byte 23.
    EXPECT_EQ(report.ReportForm(), QByteArray("\x17\x00\x00\x00", 4));
    // With StoreInDFM the form carries the whole report, which SetReportForm reads back on a
    // report that is also set to StoreInDFM.
    report.StoreInDFM = true;
    const QByteArray form = report.ReportForm();
    TrpReport fromForm;
    fromForm.StoreInDFM = true;
    fromForm.SetReportForm(form);
    EXPECT_EQ(saveToBytes(fromForm), saveToBytes(report));

    TMemDataSet table;
    table.AddFieldDef(QStringLiteral("DOCN"), ftInteger);
    table.AddFieldDef(QStringLiteral("BODY"), ftBlob);
    table.Open();
    table.AppendRecord({1, QByteArray("x")});
    // The second save under 2 adds no row: the table holds the earlier row of 1 and a single row
    // for 2.
    report.SaveToDB(&table, 2);
    report.SaveToDB(&table, 2);
    EXPECT_EQ(table.RecordCount(), 2);
    TrpReport fromDb;
    // There is no row for 3, so the call gives false and nothing is loaded.
    EXPECT_FALSE(fromDb.LoadFromDB(&table, 3));
    EXPECT_EQ(fromDb.Pages->Count(), 0);
    ASSERT_TRUE(fromDb.LoadFromDB(&table, 2));
    EXPECT_EQ(saveToBytes(fromDb), saveToBytes(report));

    // A missing file throws rather than returning false.
    EXPECT_THROW(target.LoadFromFile(dir.file(QStringLiteral("missing.rpf"))), ErpError);
    const QString rpf = dir.file(QStringLiteral("r.rpf"));
    report.SaveToFile(rpf);
    ASSERT_NO_THROW(target.LoadFromFile(rpf));
    // A load from a file sets FileName to that file.
    EXPECT_EQ(target.FileName, rpf);
}

// Loading, saving and designing work on the report as the current one, and put back the one that was current
// when they end, also when they fail.
TEST(TemplateStream, LoadSaveAndDesignLeaveTheCurrentReportAsTheyFoundIt)
{
    testutil::TempDir dir;
    TrpReport report;
    buildSampleReport(report);
    const QByteArray whole = saveToBytes(report);
    const QString rpf = dir.file(QStringLiteral("r.rpf")), rpt = dir.file(QStringLiteral("r.rpt")),
                  rpp = dir.file(QStringLiteral("r.rpp"));
    report.SaveTemplate(rpt, {QStringLiteral("Journal")}, nullptr);
    report.SavePreparedReport(rpp);
    const QString cutRpf = dir.file(QStringLiteral("cut.rpf")), cutRpt = dir.file(QStringLiteral("cut.rpt")),
                  cutRpp = dir.file(QStringLiteral("cut.rpp"));
    // Cut copies of each kind of file, and bytes that are not prepared pages, for the failing
    // cases.
    testutil::writeFile(cutRpf, whole.left(40));
    testutil::writeFile(cutRpt, testutil::readFile(rpt).left(60));
    testutil::writeFile(cutRpp, QByteArray("not prepared pages"));

    // A designer that looks at the current report while it is shown, and may fail.
    struct Designer : TrpReportDesigner {
        void RegisterObject(const QImage&, const QString&, int) override {}
        void RegisterTool(const QString&, const QImage&, const std::function<void()>&) override {}
        void ShowModal() override
        {
            shown = CurReport;
            if (fail)
                throw ErpError(QStringLiteral("the designer failed"));
        }
        TrpReport* shown = nullptr;
        bool fail = false;
    } designer;
    // The designer already registered is kept and put back at the end, so later tests get it.
    TrpReportDesigner* const registered = rpDesigner;
    rpRegisterDesigner(&designer);

    struct Case {
        const char* what;
        std::function<void()> run;
        bool throws;
    };
    QStringList desc;
    const Case cases[] = {
        {"save to a stream", [&] { saveToBytes(report); }, false},
        {"load from a stream", [&] { ASSERT_TRUE(loadFromBytes(report, whole)); }, false},
        {"load a cut stream", [&] { EXPECT_FALSE(loadFromBytes(report, whole.left(40))); }, false},
        {"save to a file", [&] { report.SaveToFile(rpf); }, false},
        {"save into no folder", [&] { report.SaveToFile(dir.file(QStringLiteral("none/r.rpf"))); }, true},
        {"load from a file", [&] { report.LoadFromFile(rpf); }, false},
        {"load a cut file", [&] { report.LoadFromFile(cutRpf); }, true},
        {"save a template", [&] { report.SaveTemplate(rpt, {QStringLiteral("Journal")}, nullptr); }, false},
        {"load a template", [&] { report.LoadTemplate(rpt, desc, nullptr, true); }, false},
        {"load a cut template", [&] { report.LoadTemplate(cutRpt, desc, nullptr, true); }, true},
        {"load prepared pages", [&] { report.LoadPreparedReport(rpp); }, false},
        {"load other bytes as prepared pages", [&] { report.LoadPreparedReport(cutRpp); }, true},
        {"design", [&] { report.DesignReport(); }, false},
        {"design and fail", [&] {
             designer.fail = true;
             report.DesignReport();
         }, true},
    };
    TrpReport before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs once with another report current and once with none, so both a pointer
        // and null must come back.
        for (TrpReport* current : {&before, static_cast<TrpReport*>(nullptr)}) {
            CurReport = current;
            // Reset on every run, because the failing design case sets it.
            designer.fail = false;
            if (c.throws)
                EXPECT_THROW(c.run(), std::exception);
            else
                EXPECT_NO_THROW(c.run());
            // This is checked after a throw as well: the current report is put back on the failure
            // path too.
            EXPECT_EQ(CurReport, current);
        }
    }
    EXPECT_EQ(designer.shown, &report); // the designer showed the report it designs
    rpRegisterDesigner(registered);
}

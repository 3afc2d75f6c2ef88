/*
 * Checks how prepared pages are stored and used. A fixture records two pages into TrpEMFPages
 * streams, and the tests do several things with them: save them to bytes and load them into a
 * second report, turn a page's stream into objects and back, draw pages on a canvas, read an older
 * file layout, go through a file on disk, and feed in cut and altered files. The save and load
 * helpers wrap a QByteArray in a QBuffer, so every round trip stays in memory. The fixture points
 * the global CurReport at its own report, and tests that load into another report switch it there
 * first.
 */
#include "reportfixture.h"

#include "platform/graphics/Canvas.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpReport.h"
#include "report/rpStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPicture>
#include <gtest/gtest.h>

using namespace rptest;

namespace {

// Writes the pages into a fresh array; the buffer is opened write-only, so the array holds exactly
// what SaveToStream wrote.
QByteArray save(TrpEMFPages& pages)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    pages.SaveToStream(b);
    return out;
}

// Takes the bytes by value because QBuffer needs a writable array; this leaves the caller's copy
// as it was.
void load(TrpEMFPages& pages, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    pages.LoadFromStream(b);
}

class Prepared : public ::testing::Test {
protected:
    Prepared()
    {
        // Makes this report the current one and gives it the one design page that prepared pages
        // are added from.
        CurReport = &report;
        design = report.Pages->Add();
    }
    ~Prepared() override
    {
        // Puts the globals back so the next test starts in design mode with no current report.
        CurReport = nullptr;
        DocMode = dmDesigning;
    }

    // Two prepared pages; the first holds a memo whose value expands to a date.
    void build()
    {
        // Answers only the name Date, so the memo's "[Date]" prints as a fixed date that the round
        // trip can compare.
        report.OnGetValue = [](const QString& name, QVariant& v) {
            if (name == QLatin1String("Date"))
                v = QStringLiteral("05.03.2024");
        };
        int begun = 0;
        // Counts page starts: each Add of a prepared page fires it once, so two adds must give 2.
        report.OnBeginPage = [&begun](int) { ++begun; };
        report.EMFPages->Add(design);
        report.EMFPages->Add(design);
        EXPECT_EQ(begun, 2);
        TrpMemoView memo;
        memo.SetBounds(40, 50, 200, 20);
        memo.Memo = {QStringLiteral("[Date]")};
        // In printing mode, Print writes the memo into the page stream given; once loaded back,
        // the object reports smDesigning, as the round-trip test checks.
        memo.StreamMode = smPrinting;
        memo.Print(*report.EMFPages->Pages(0).Stream);
        // The same memo is reused for page 1 with new text, and with bounds far down the page that
        // the drawing test keeps out of view.
        memo.Memo = {QStringLiteral("second page")};
        memo.SetBounds(600, 900, 100, 20);
        memo.Print(*report.EMFPages->Pages(1).Stream);
    }

    TrpReport report;
    TrpPage* design;
};

} // namespace

TEST_F(Prepared, FileRoundTripsAndPagesBecomeObjects)
{
    build();
    const QByteArray first = save(*report.EMFPages);
    EXPECT_EQ(quint8(first[0]), 0); // not compressed
    TrpReport other;
    CurReport = &other;
    load(*other.EMFPages, first);
    ASSERT_EQ(other.EMFPages->Count(), 2);
    // Saving what was loaded must give the same bytes, so nothing is lost or reordered on the way.
    EXPECT_EQ(save(*other.EMFPages), first);
    // Each page record starts with the position of the next one.
    QByteArray copy = first;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    // Walks the header: one byte, a string, then the page count 2.
    rpReadByte(b);
    rpReadString(b);
    EXPECT_EQ(rpReadInt(b), 2);
    const qint32 end = rpReadInt(b);
    // Jumps to where the first record says the next one begins; that record's own end is the
    // file's size, so page 2 is the last.
    b.seek(end);
    const qint32 end2 = rpReadInt(b);
    EXPECT_EQ(end2, first.size());

    other.EMFPages->ObjectsToPage(0);
    TrpPage* page = other.EMFPages->Pages(0).Page.get();
    ASSERT_EQ(page->Count(), 1);
    // The memo holds the text as it was printed, not "[Date]".
    EXPECT_EQ(page->Objects[0]->Memo, QStringList{QStringLiteral("05.03.2024")});
    EXPECT_EQ(page->Objects[0]->StreamMode, smDesigning);
    EXPECT_EQ(other.EMFPages->Pages(0).PrnInfo.Pgw, 752);

    // An edited page is written back.
    page->Objects[0]->Memo = {QStringLiteral("edited")};
    // Writes the edited objects into the page stream. Dropping Page next forces ObjectsToPage to
    // read that stream again, so the edit can only come from what was written.
    other.EMFPages->PageToObjects(0);
    other.EMFPages->Pages(0).Page.reset();
    other.EMFPages->ObjectsToPage(0);
    EXPECT_EQ(other.EMFPages->Pages(0).Page->Objects[0]->Memo, QStringList{QStringLiteral("edited")});
    EXPECT_EQ(other.EMFPages->Pages(0).Stream->data().at(0), char(23));
}

TEST_F(Prepared, DrawingMakesObjectsOnceAndSkipsThoseOutOfView)
{
    build();
    QImage img(400, 600, QImage::Format_RGB32);
    img.fill(Qt::white);
    gfx::TCanvas canvas(&img);
    const gfx::TRect whole(0, 0, 376, 536); // half size
    report.EMFPages->Draw(0, &canvas, whole);
    // Drawing the same page twice makes its objects only once: ObjectsMade stays 1.
    report.EMFPages->Draw(0, &canvas, whole);
    EXPECT_EQ(report.EMFPages->ObjectsMade, 1);
    canvas.Release();
    bool inked = false;
    // At half size the memo at (40,50), 200 wide, lands at (20,25) and is 100 wide, so this box
    // must hold some dark text pixel.
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 120; ++x)
            inked |= qGray(img.pixel(x, y)) < 128;
    EXPECT_TRUE(inked);

    // The second page's only object lies far below the visible part: it is not drawn, only made.
    img.fill(Qt::white);
    gfx::TCanvas clipped(&img);
    clipped.SetClipRect(gfx::Rect(0, 0, 400, 100));
    // Full-size rect, but the clip keeps only the top 100 pixels, while the memo sits at y=900.
    report.EMFPages->Draw(1, &clipped, gfx::TRect(1, 0, 753, 1071));
    clipped.Release();
    EXPECT_EQ(report.EMFPages->ObjectsMade, 2);
    // Never placed on the device: a recording of the drawing holds no more than one of no drawing.
    auto recorded = [&](bool draw) {
        QPicture picture;
        picture.setBoundingRect(QRect(0, 0, 400, 600));
        gfx::TCanvas c(&picture);
        c.SetClipRect(gfx::Rect(0, 0, 400, 100));
        if (draw)
            report.EMFPages->Draw(1, &c, gfx::TRect(1, 0, 753, 1071));
        c.Release();
        return picture.size();
    };
    EXPECT_EQ(recorded(true), recorded(false));
    // An invisible page that is drawn gives up its objects: Page is empty afterwards.
    report.EMFPages->Pages(1).Visible = false;
    report.EMFPages->Draw(1, &clipped, gfx::TRect(0, 0, 752, 1071));
    EXPECT_FALSE(report.EMFPages->Pages(1).Page);
}

TEST_F(Prepared, OlderFormWithAVectorPicturePerPage)
{
    QByteArray file;
    QBuffer b(&file);
    b.open(QIODevice::WriteOnly);
    // Writes by hand a file in the older layout: one page whose record carries raw metafile bytes
    // after a fixed header.
    rpWriteBytes(b, QByteArray("\x03prn\0", 5));
    rpWriteInt(b, 1);
    const QByteArray metafile("EMF-BYTES");
    rpWriteInt(b, 5 + 4 + 16 + int(metafile.size()));
    rpWriteWord(b, 9);
    rpWriteInt(b, 2100);
    rpWriteInt(b, 2970);
    rpWriteByte(b, 0);
    rpWriteByte(b, 1);
    rpWriteBytes(b, metafile);
    b.close();
    load(*report.EMFPages, file);
    ASSERT_EQ(report.EMFPages->Count(), 1);
    report.EMFPages->ObjectsToPage(0);
    TrpPage* page = report.EMFPages->Pages(0).Page.get();
    ASSERT_EQ(page->Count(), 1);
    auto* picture = dynamic_cast<TrpPictureView*>(page->Objects[0]);
    ASSERT_TRUE(picture);
    // The loaded page becomes a single picture view holding the metafile bytes unchanged, as wide
    // as the page (752).
    EXPECT_EQ(picture->StoredKind(), TrpPictureView::pkMetafile);
    EXPECT_EQ(picture->StoredBytes(), metafile);
    EXPECT_EQ(picture->dx, 752);
}

TEST_F(Prepared, ReportSavesAndLoadsItsPreparedFile)
{
    build();
    const QString name = QDir::temp().filePath(QStringLiteral("velt_prepared_test.rpp"));
    report.SavePreparedReport(name);
    TrpReport other;
    other.LoadPreparedReport(name);
    // A report loaded from a prepared file is marked not Rebuildable.
    EXPECT_FALSE(other.Rebuildable);
    EXPECT_EQ(other.EMFPages->Count(), 2);
    QFile::remove(name);
    // A damaged file is told, and the pages held stay.
    QByteArray bad = save(*report.EMFPages);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first 20 bytes are kept, so the reader runs out mid-file.
    f.write(bad.left(20));
    f.close();
    try {
        other.LoadPreparedReport(name);
        ADD_FAILURE() << "a prepared file cut short was read";
    } catch (const ErpLoadError& e) {
        EXPECT_EQ(e.Reason, ErpLoadError::lrCutShort);
        EXPECT_EQ(e.FileName, name);
    }
    // The failed load leaves in place the two pages loaded before.
    EXPECT_EQ(other.EMFPages->Count(), 2);
    QFile::remove(name);
}

TEST_F(Prepared, DamagedFilesLoadAndDrawWithoutCrashing)
{
    build();
    const QByteArray good = save(*report.EMFPages);
    QImage image(300, 400, QImage::Format_RGB32);
    gfx::TCanvas canvas(&image);
    // Loads into a report of its own and swallows any std::exception. It then still makes objects
    // for and draws every page it got, and saves again; a crash anywhere on the way fails the
    // whole test binary.
    auto tryLoad = [&](const QByteArray& bytes) {
        TrpReport other;
        CurReport = &other;
        try {
            load(*other.EMFPages, bytes);
        } catch (const std::exception&) {
        }
        for (int i = 0; i < other.EMFPages->Count(); ++i) {
            other.EMFPages->ObjectsToPage(i);
            other.EMFPages->Draw(i, &canvas, gfx::TRect(0, 0, 300, 400));
        }
        save(*other.EMFPages);
        CurReport = &report;
    };
    // Every prefix of the good file, from empty up to one byte short.
    for (int n = 0; n < good.size(); ++n)
        tryLoad(good.left(n));
    quint32 seed = 777;
    // A fixed-seed linear congruential generator: every run makes the same edits, so a failing
    // round repeats.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    // VELT_FUZZ_ROUNDS sets the number of rounds; without it there are 2000.
    const int rounds = qEnvironmentVariableIsSet("VELT_FUZZ_ROUNDS") ? qEnvironmentVariableIntValue("VELT_FUZZ_ROUNDS") : 2000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = good;
        // Each round overwrites 1 to 4 bytes of a fresh copy, each with a random byte, 0xFF or
        // 0x7F.
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits && bytes.size() > 2; ++e) {
            const int pos = int(next() % quint32(bytes.size()));
            switch (next() % 3) {
            case 0: bytes[pos] = char(next() >> 8); break;
            case 1: bytes[pos] = char(0xFF); break;
            default: bytes[pos] = char(0x7F); break;
            }
        }
        tryLoad(bytes);
    }
}

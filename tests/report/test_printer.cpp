/*
 * Checks the printer wrapper with no installed printer: the built-in paper table and its names,
 * the page sizes that SetPrinterInfo passes to FillPrnInfo and to TrpPage, and a prepared page
 * drawn through the PDF writer and read back as text by pdftotext. The tests share the global
 * Prn() and CurReport, so the last test sets CurReport and DocMode back when it ends.
 */
#include "reportfixture.h"

#include "platform/graphics/Canvas.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "platform/system/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace rptest;

TEST(PrinterWrapper, PaperTableOfTheDefaultPrinter)
{
    const QList<TrpPaper>& table = rpPaperTable();
    // The table has 67 entries, and an entry's index is not its paper code: entry 8 has code 9 and
    // measures 2100 x 2970 tenths of a millimetre, and entry 47 has code 50.
    ASSERT_EQ(table.size(), 67);
    EXPECT_EQ(table[8].Code, 9);
    EXPECT_EQ(table[8].Width, 2100);
    EXPECT_EQ(table[8].Height, 2970);
    EXPECT_EQ(table[47].Code, 50);
    EXPECT_EQ(table.last().Code, 256);
    // rpPaperName takes the table index, not the paper code, so 8 names the entry whose code is 9.
    EXPECT_EQ(rpPaperName(8), QStringLiteral("A4 210 x 297 mm"));
    EXPECT_EQ(rpPaperName(19), QStringLiteral("#10 Envelope, 4 1/8  x 9 1/2\""));
    EXPECT_EQ(rpPaperName(47), QStringLiteral("Letter Extra 9/275 x 12\""));
    EXPECT_EQ(rpPaperName(66), QStringLiteral("Custom"));
    // Inch papers in tenths of a millimetre.
    EXPECT_EQ(table[0].Width, 2159);
    EXPECT_EQ(table[0].Height, 2794);
}

TEST(PrinterWrapper, DefaultPrinterGeometry)
{
    TrpPrinter prn; // no installed printer given
    ASSERT_EQ(prn.Printers, QStringList{QStringLiteral("Default printer")});
    EXPECT_TRUE(prn.IsDefault());
    // Paper code 9 with width, height and orientation 0. The numbers below are the page size, the
    // offsets and the printable size, and they add up: 18 + 716 + 18 = 752 and 18 + 1035 + 18 =
    // 1071.
    prn.SetPrinterInfo(9, 0, 0, 0);
    TrpPrnInfo info;
    prn.FillPrnInfo(info);
    EXPECT_EQ(info.Pgw, 752);
    EXPECT_EQ(info.Pgh, 1071);
    EXPECT_EQ(info.Ofx, 18);
    EXPECT_EQ(info.Ofy, 18);
    EXPECT_EQ(info.Pw, 716);
    EXPECT_EQ(info.Ph, 1035);

    // ApplyCount counts how often settings reach the printer. A second call with paper 9 and
    // orientation 0 but another width and height leaves the count alone, so width and height do
    // not matter for a paper from the table.
    const int applied = prn.ApplyCount;
    prn.SetPrinterInfo(9, 1, 2, 0); // the same paper: nothing is applied
    EXPECT_EQ(prn.ApplyCount, applied);
    // Orientation 1 swaps the stored sizes, so 2100 x 2970 becomes 2970 x 2100, and the page size
    // from FillPrnInfo follows as 1064 x 758.
    prn.SetPrinterInfo(9, 0, 0, 1);
    EXPECT_EQ(prn.PaperWidth, 2970);
    EXPECT_EQ(prn.PaperHeight, 2100);
    prn.FillPrnInfo(info);
    EXPECT_EQ(info.Pgw, 1064);
    EXPECT_EQ(info.Pgh, 758);

    // Code 256, the last entry, takes width and height as given, and IsEqual compares them: a
    // width of 1001 against 1000 is not equal.
    prn.SetPrinterInfo(256, 1000, 500, 0);
    EXPECT_EQ(prn.PaperWidth, 1000);
    EXPECT_TRUE(prn.IsEqual(256, 1000, 500, 0));
    EXPECT_FALSE(prn.IsEqual(256, 1001, 500, 0));
    // A fresh wrapper counts as equal to paper 9 whatever width and height are passed.
    EXPECT_TRUE(TrpPrinter().IsEqual(9, 5, 5, 0));

    // GetArrayPos maps a paper code back to its table index.
    EXPECT_EQ(prn.GetArrayPos(9), 8);
    EXPECT_EQ(prn.GetArrayPos(49), 66); // not offered: the last entry
}

TEST(PrinterWrapper, PagesFitToThePrinterAndMargins)
{
    // A page made for paper 9 takes its sizes from the printer, and its default margins are the
    // printer offsets: 18 on the left, and 18 + 716 on the right.
    TrpPage page(9, 0, 0, 0);
    EXPECT_EQ(page.pgWidth, 2100);
    EXPECT_EQ(page.LeftMargin(), 18);
    EXPECT_EQ(page.RightMargin(), 18 + 716);
    // Once margins are set, right and bottom are measured in from the page's 752 x 1071, for
    // example 752 - 30 = 722.
    page.pgMargins = gfx::Rect(36, 40, 30, 20);
    EXPECT_EQ(page.LeftMargin(), 36);
    EXPECT_EQ(page.TopMargin(), 40);
    EXPECT_EQ(page.RightMargin(), 752 - 30);
    EXPECT_EQ(page.BottomMargin(), 1071 - 20);
    // Without margins the whole page counts, from 0 to 1071.
    page.UseMargins = false;
    EXPECT_EQ(page.LeftMargin(), 0);
    EXPECT_EQ(page.BottomMargin(), 1071);
}

TEST(PrinterWrapper, PreparedPageToPdfReadBackByAnOutsideReader)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The test is skipped, not failed, where the outside reader is not installed.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    TrpReport report;
    // The report lives on the stack, so CurReport is cleared at the end; otherwise it would point
    // at a destroyed local.
    CurReport = &report;
    TrpPage* design = report.Pages->Add();
    report.EMFPages->Add(design);
    TrpMemoView memo;
    memo.SetBounds(40, 40, 300, 30);
    memo.Memo = {QString::fromUtf8("Акт освидетельствования 0,25 мг/л")};
    // In printing mode the memo writes itself into page 0's stream, and EMFPages->Draw later
    // paints that stream onto the canvas.
    memo.StreamMode = smPrinting;
    memo.Print(*report.EMFPages->Pages(0).Stream);

    const QString pdf = QDir::temp().filePath(QStringLiteral("velt_report_print_test.pdf"));
    auto printer = Prn().NewPdfWriter(pdf);
    QPainter painter;
    ASSERT_TRUE(painter.begin(printer.get()));
    gfx::TCanvas canvas(&painter);
    // The drawing rectangle is the paint area in device pixels at the writer's resolution.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    report.EMFPages->Draw(0, &canvas, gfx::TRect(0, 0, page.width(), page.height()));
    painter.end();

    const sys::TRunResult run = sys::RunProgram(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(run.ended);
    const QString text = QString::fromUtf8(run.output);
    // The Cyrillic words and the decimal comma must come back from the PDF as text.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Акт освидетельствования 0,25 мг/л"))) << text.toStdString();
    QFile::remove(pdf);
    CurReport = nullptr;
    DocMode = dmDesigning;
}

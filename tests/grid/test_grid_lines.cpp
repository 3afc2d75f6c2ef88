// The grid's lines by area, as painted: frozen columns lined as data unless they are drawn 3-D, footers
// lined as a fixed area under dghFooter3D or a button-face footer colour, with the data lines stopping
// above them.
#include "GridFixture.h"
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

enum Probe {
    FrozenRightLine,    // right of the first data column, in a data row
    FrozenRowLine,      // under the first data row, across the first data column
    FooterColumnLine,   // between the first two data columns, in the footer row
    FooterSeparator,    // the line above the footer row
    FillerColumnLine,   // between the first two data columns, in the row above the footer separator
};

QColor probe(JournalGrid& j, const QImage& img, Probe p)
{
    const int last = j.grid.RowCount() - 1;
    auto cell = [&](int dataCol, int row) { return j.grid.CellRect(j.grid.DataToRawColumn(dataCol), row); };
    switch (p) {
    case FrozenRightLine: return img.pixelColor(cell(0, 2).right() + 1, cell(0, 2).center().y());
    case FrozenRowLine: return img.pixelColor(cell(0, 1).center().x(), cell(0, 1).bottom() + 1);
    case FooterColumnLine: return img.pixelColor(cell(0, last).right() + 1, cell(0, last).center().y());
    case FooterSeparator: return img.pixelColor(cell(1, last - 1).center().x(), cell(1, last - 1).bottom() + 1);
    case FillerColumnLine: return img.pixelColor(cell(0, last - 1).right() + 1, cell(0, last - 1).bottom() - 1);
    }
    return {};
}

} // namespace

TEST(GridLines, FrozenColumnsAndFootersAreLinedByTheirArea)
{
    const QColor fixedLine = gfx::ToQColor(gfx::clBlack), dataLine = gfx::ToQColor(gfx::clSilver);
    struct Case {
        const char* what;
        int frozen;
        int footers;
        TDBGridExOptions extra;
        gfx::TColor footerColor;
        std::vector<std::pair<Probe, QColor>> want;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, gfx::clWindow, {{FrozenRightLine, dataLine}, {FrozenRowLine, dataLine}}},
        {"frozen, flat", 1, 0, 0, gfx::clWindow, {{FrozenRightLine, dataLine}, {FrozenRowLine, dataLine}}},
        {"frozen, 3-D", 1, 0, bit(dghFrozen3D), gfx::clWindow, {{FrozenRightLine, fixedLine}, {FrozenRowLine, fixedLine}}},
        {"footer, plain", 0, 1, 0, gfx::clWindow,
         {{FooterColumnLine, dataLine}, {FooterSeparator, dataLine}, {FillerColumnLine, dataLine}}},
        {"footer, 3-D", 0, 1, bit(dghFooter3D), gfx::clWindow,
         {{FooterColumnLine, fixedLine}, {FooterSeparator, fixedLine}, {FillerColumnLine, dataLine}}},
        {"footer, button face", 0, 1, 0, gfx::clBtnFace,
         {{FooterColumnLine, fixedLine}, {FooterSeparator, fixedLine}, {FillerColumnLine, dataLine}}},
        {"frozen and a 3-D footer", 1, 1, bit(dghFooter3D), gfx::clWindow,
         {{FrozenRightLine, dataLine}, {FooterColumnLine, fixedLine}, {FooterSeparator, fixedLine},
          {FillerColumnLine, dataLine}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalGrid j(4);
        j.grid.SetOptionsEx(j.grid.OptionsEx() | c.extra);
        j.grid.SetFrozenCols(c.frozen);
        j.grid.SetFooterRowCount(c.footers);
        j.grid.SetFooterColor(c.footerColor);
        j.show();
        j.ds->Last();  // the current row out of the probes' way
        const QImage img = j.image();
        for (const auto& [p, colour] : c.want)
            EXPECT_EQ(probe(j, img, p), colour) << "probe " << p;
    }
}

// Reading right to left, the grid is laid out mirrored (the indicator at the right, lines and cells at
// mirrored places, the pointer read mirrored), while edges keep their light at the top left and texts
// read unmirrored, aligned from the right.
TEST(GridLines, RightToLeftReadingMirrorsTheLayoutNotTheTextsOrEdges)
{
    JournalGrid ltr(4), rtl(4);
    rtl.grid.setLayoutDirection(Qt::RightToLeft);
    ltr.show();
    rtl.show();
    const QImage a = ltr.image(), b = rtl.image();
    ASSERT_EQ(a.size(), b.size());
    const int w = ltr.vp()->width();
    auto mx = [w](int x) { return w - 1 - x; };
    // Lines at mirrored places, in their colours.
    const QRect c0 = ltr.grid.CellRect(ltr.grid.DataToRawColumn(0), 2);
    const QRect ind = ltr.grid.CellRect(0, 2);
    for (const QPoint p : {QPoint(c0.right() + 1, c0.center().y()), QPoint(ind.right() + 1, ind.center().y()),
                           QPoint(c0.center().x(), c0.bottom() + 1)})
        EXPECT_EQ(b.pixelColor(mx(p.x()), p.y()), a.pixelColor(p)) << p.x() << "," << p.y();
    // A title's raised edge: light at the top left on the screen in both.
    const QRect t = ltr.grid.CellRect(ltr.grid.DataToRawColumn(1), 0);
    const QRect tm(mx(t.right()), t.top(), t.width(), t.height());
    EXPECT_EQ(b.pixelColor(tm.left(), tm.center().y()), gfx::ToQColor(gfx::clBtnHighlight));
    EXPECT_EQ(b.pixelColor(tm.right(), tm.center().y()), a.pixelColor(t.right(), t.center().y()));
    // A left-aligned text starts at the cell's right and reads as it does left to right.
    const QRect name = ltr.grid.CellRect(ltr.grid.DataToRawColumn(1), 2);
    auto inkColumns = [](const QImage& img, const QRect& r) {
        std::vector<int> xs;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(img.pixel(x, y)) < 100) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    const std::vector<int> ink = inkColumns(a, name);
    const QRect nameM(mx(name.right()), name.top(), name.width(), name.height());
    const std::vector<int> inkM = inkColumns(b, nameM);
    ASSERT_FALSE(ink.empty());
    ASSERT_EQ(inkM.size(), ink.size());
    EXPECT_LE(nameM.right() - inkM.back(), 4) << "aligned from the right";
    EXPECT_GT(inkM.front() - nameM.left(), 4);
    const int shift = inkM.front() - ink.front();
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = ink.front(); x <= ink.back(); ++x)
            ASSERT_EQ(qGray(b.pixel(x + shift, y)) < 100, qGray(a.pixel(x, y)) < 100) << "unmirrored glyphs";
    // The pointer is read mirrored: a click on the screen's place of the fourth row chooses it.
    const QPoint row3 = rtl.cell(3, 1);
    click(rtl.vp(), QPoint(mx(row3.x()), row3.y()));
    EXPECT_EQ(rtl.ds->RecNo(), 4);
}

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

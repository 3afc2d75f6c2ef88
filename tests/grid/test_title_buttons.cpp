// Title buttons as painted: the application's say on a bound title's font, background and sort marker,
// with the pressed state it is painted in, and the sort numbers of several sorted columns in titles
// wide and tight.
#include "GridFixture.h"
#include "grid/GridGlyphs.h"
#include "grid/GridSettings.h"
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace gridtest;
using gfx::ToQColor;

namespace {

const QColor markerGrey(128, 128, 128);

// Columns (left to right) of a rectangle of the image holding a pixel of the colour.
std::vector<int> columnsWith(const QImage& img, const QRect& r, const std::function<bool(QColor)>& is)
{
    std::vector<int> xs;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (is(img.pixelColor(x, y))) {
                xs.push_back(x);
                break;
            }
    return xs;
}

bool dark(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

} // namespace

TEST(TitleButtons, GetBtnParamsPaintsBoundTitlesInTheColoursAndMarkerItGives)
{
    JournalGrid j;
    j.grid.Columns()[1]->Title().SetTitleButton(true);
    std::map<int, int> asked;  // column index -> calls
    std::vector<bool> downs;
    j.grid.OnGetBtnParams = [&](TCustomDBGridEx* sender, TColumnEx* column, gfx::TFont& font, gfx::TColor& background,
                                TSortMarkerEx& marker, bool isDown) {
        EXPECT_EQ(sender, &j.grid);
        ++asked[column->Index()];
        if (column->Index() == 1) {
            background = gfx::clYellow;
            downs.push_back(isDown);
        }
        if (column->Index() == 2) {
            marker = smDownEx;
            font.SetColor(gfx::clRed);
        }
    };
    j.show();
    QImage img = j.image();
    const QRect t1 = j.grid.CellRect(j.grid.DataToRawColumn(1), 0);
    const QRect t2 = j.grid.CellRect(j.grid.DataToRawColumn(2), 0);
    EXPECT_EQ(img.pixelColor(t1.left() + 3, t1.bottom() - 2), ToQColor(gfx::clYellow));
    EXPECT_EQ(img.pixelColor(t2.left() + 3, t2.bottom() - 2), ToQColor(gfx::clBtnFace));
    // The marker the handler gave stands in the 16 pixels at the right, the caption ink is red.
    const int glyphW = gridglyphs::SortGlyphs()[0].width();
    const std::vector<int> grey = columnsWith(img, t2.adjusted(2, 2, -2, -2), [](QColor c) { return c == markerGrey; });
    ASSERT_FALSE(grey.empty());
    EXPECT_GE(grey.front(), t2.right() + 1 - 16);
    EXPECT_LE(grey.back(), t2.right() + 1 - 16 + (16 - glyphW) / 2 + glyphW);
    EXPECT_FALSE(columnsWith(img, t2, [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }).empty());
    EXPECT_EQ(j.grid.Columns()[2]->Title().SortMarker(), smNoneEx) << "the column's own marker stays";
    // Only titles bound to a field are asked (the last column has none).
    EXPECT_GT(asked[1], 0);
    EXPECT_EQ(asked.count(5), 0u);

    // Held down, the title is painted pressed and the handler is told so.
    mouse(j.vp(), QEvent::MouseButtonPress, t1.center());
    QApplication::processEvents();
    downs.clear();
    img = j.image();
    ASSERT_FALSE(downs.empty());
    EXPECT_TRUE(downs.back());
    EXPECT_EQ(img.pixelColor(t1.center().x(), t1.top()), ToQColor(gfx::cl3DDkShadow)) << "a sunken edge";
    mouse(j.vp(), QEvent::MouseButtonRelease, t1.center());
    QApplication::processEvents();
    downs.clear();
    img = j.image();
    ASSERT_FALSE(downs.empty());
    EXPECT_FALSE(downs.back());
}

TEST(TitleButtons, SortNumbersStandBesideTheMarkerUnlessTheTitleIsTooTight)
{
    const gfx::TFont& numberFont = DBGridExSettings().SortMarkerFont;
    struct Case { int width; bool numberShown; };
    for (const Case c : {Case{150, true}, Case{30, false}}) {
        SCOPED_TRACE(c.width);
        JournalGrid j;
        j.grid.SetOptionsEx(j.grid.OptionsEx() | bit(dghMultiSortMarking));
        j.grid.Columns()[1]->Title().SetSortMarker(smDownEx);
        j.grid.Columns()[2]->Title().SetSortMarker(smUpEx);
        j.grid.Columns()[2]->SetWidth(c.width);
        j.grid.Columns()[2]->Title().SetCaption("W");
        ASSERT_EQ(j.grid.Columns()[2]->Title().SortIndex(), 2);
        j.show();
        const QImage img = j.image();
        const QRect t = j.grid.CellRect(j.grid.DataToRawColumn(2), 0);
        const int numberW = QFontMetrics(numberFont.ToQFont()).horizontalAdvance("2");
        const std::vector<int> grey = columnsWith(img, t.adjusted(2, 2, -2, -2), [](QColor k) { return k == markerGrey; });
        ASSERT_FALSE(grey.empty());
        const int right = t.right();  // the title keeps a pixel of its raised edge
        // Where the number would stand: right of the marker, up to 6 pixels short of the title's right.
        const QRect numberBox(grey.back() + 1, t.top() + 2, right - 2 - (grey.back() + 1), t.height() - 4);
        const bool ink = !columnsWith(img, numberBox, dark).empty();
        EXPECT_EQ(ink, c.numberShown);
        if (c.numberShown) {
            EXPECT_EQ(grey.front(), right - 16 - numberW + 1) << "room for the marker and the number";
        } else {
            // The marker moves right by 14 less the number's width.
            EXPECT_EQ(grey.front(), right - 16 - numberW + 1 + 14 - numberW);
            EXPECT_LE(grey.back(), right - 1);
        }
    }
}

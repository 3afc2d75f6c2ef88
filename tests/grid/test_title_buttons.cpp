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

// A multi-level title shows the sort marker of each leaf in the leaf's band: the column's own and one the
// application gives through OnGetBtnParams.
TEST(TitleButtons, MultiLevelTitlesDrawTheLeavesSortMarkers)
{
    JournalGrid j;
    j.grid.SetUseMultiTitle(true);
    j.grid.Columns()[1]->Title().SetCaption(QString::fromUtf8("Освидетельствуемый|Ф.И.О."));
    j.grid.Columns()[2]->Title().SetCaption(QString::fromUtf8("Освидетельствуемый|мг/л"));
    j.grid.Columns()[1]->Title().SetSortMarker(smDownEx);
    j.grid.OnGetBtnParams = [](TCustomDBGridEx*, TColumnEx* column, gfx::TFont&, gfx::TColor&, TSortMarkerEx& marker,
                               bool) {
        if (column->Index() == 2)
            marker = smUpEx;
    };
    j.show();
    const QImage img = j.image();
    const int glyphW = gridglyphs::SortGlyphs()[0].width();
    for (const int dc : {1, 2}) {
        SCOPED_TRACE(dc);
        const QRect t = j.grid.CellRect(j.grid.DataToRawColumn(dc), 0);
        const int bandTop = t.bottom() + 1 - j.grid.TitleLeaf(dc)->Height;
        const std::vector<int> grey =
            columnsWith(img, QRect(t.left() + 2, bandTop, t.width() - 4, t.bottom() - bandTop), [](QColor c) { return c == markerGrey; });
        ASSERT_FALSE(grey.empty());
        EXPECT_GE(grey.front(), t.right() + 1 - 16);
        EXPECT_LE(grey.back(), t.right() + 1 - 16 + (16 - glyphW) / 2 + glyphW);
    }
    const QRect other = j.grid.CellRect(j.grid.DataToRawColumn(3), 0);
    EXPECT_TRUE(columnsWith(img, other.adjusted(2, 2, -2, -2), [](QColor c) { return c == markerGrey; }).empty())
        << "no marker, none drawn";
}

// Held down, a multi-level title's leaf sinks and its caption with it, by the pressed offset of titles that are not
// single-line: right by the offset (left, reading right to left), and down by half of it, the caption staying centred
// in a text rectangle whose top went down by the offset. Released, the caption comes back.
TEST(TitleButtons, APressedMultiLevelTitleCaptionSinksWithTheTitle)
{
    constexpr int kPressedOffset = 2;  // of titles that are not single-line
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        JournalGrid j;
        j.grid.setLayoutDirection(direction);
        j.grid.SetUseMultiTitle(true);
        j.grid.Columns()[1]->Title().SetCaption(QString::fromUtf8("Освидетельствуемый|Ф.И.О."));
        j.grid.Columns()[2]->Title().SetCaption(QString::fromUtf8("Освидетельствуемый|мг/л"));
        j.grid.Columns()[1]->Title().SetTitleButton(true);
        j.show();
        // The leaf's band as drawn; inside its one-pixel edge and a pixel more, only the caption is dark.
        const QRect t = j.grid.CellRect(j.grid.DataToRawColumn(1), 0);
        const int bandTop = t.bottom() + 1 - j.grid.TitleLeaf(1)->Height;
        const int left = direction == Qt::LeftToRight ? t.left() : j.vp()->width() - t.left() - t.width();
        const QRect band(left, bandTop, t.width(), t.bottom() + 1 - bandTop);
        const QRect inside = band.adjusted(2, 2, -2, -2);
        const auto caption = [&](const QImage& img) {
            QRect ink;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (dark(img.pixelColor(x, y)))
                        ink |= QRect(x, y, 1, 1);
            return ink;
        };
        const QRect up = caption(j.image());
        ASSERT_FALSE(up.isEmpty());
        ASSERT_TRUE(QRect(inside.left() + kPressedOffset, inside.top() + kPressedOffset, inside.width() - 2 * kPressedOffset,
                          inside.height() - 2 * kPressedOffset).contains(up)) << "room to sink within the band";

        Pointer pointer(j.vp());
        pointer.press(band.center());
        ASSERT_TRUE(testutil::PumpUntil([&] { return caption(j.image()) != up; }, 30000)) << "the caption did not move";
        const int across = direction == Qt::LeftToRight ? kPressedOffset : -kPressedOffset;
        EXPECT_EQ(caption(j.image()), up.translated(across, kPressedOffset / 2));
        EXPECT_EQ(j.image().pixelColor(band.center().x(), band.top()), ToQColor(gfx::cl3DDkShadow)) << "a sunken edge";
        pointer.release(band.center());
        EXPECT_TRUE(testutil::PumpUntil([&] { return caption(j.image()) == up; }, 30000)) << "the caption stayed down";
    }
}

// Reading right to left the sort marker, its number and a vertical caption take the mirrored place and read as
// they do left to right.
TEST(TitleButtons, RightToLeftSortNumbersAndVerticalTitlesReadAsText)
{
    auto make = [](JournalGrid& j, Qt::LayoutDirection direction) {
        j.grid.setLayoutDirection(direction);
        j.grid.SetOptionsEx(j.grid.OptionsEx() | bit(dghMultiSortMarking));
        j.grid.Columns()[1]->Title().SetSortMarker(smDownEx);
        j.grid.Columns()[2]->Title().SetSortMarker(smUpEx);
        j.grid.Columns()[4]->Title().SetOrientation(tohVertical);
        j.grid.Columns()[4]->Title().SetCaption(QString::fromUtf8("Выдох"));
        j.grid.SetTitleLines(4);
        j.show();
    };
    JournalGrid ltr, rtl;
    make(ltr, Qt::LeftToRight);
    make(rtl, Qt::RightToLeft);
    const QImage a = ltr.image(), b = rtl.image();
    ASSERT_EQ(a.size(), b.size());
    const int w = ltr.vp()->width();
    // The dark ink of a rectangle of a, found again in b at the mirrored place of the rectangle, unmirrored.
    auto readsTheSame = [&](const QRect& r) {
        const std::vector<int> ink = columnsWith(a, r, dark);
        const QRect m(w - r.left() - r.width(), r.top(), r.width(), r.height());
        const std::vector<int> inkM = columnsWith(b, m, dark);
        ASSERT_FALSE(ink.empty());
        ASSERT_EQ(inkM.size(), ink.size());
        const int shift = inkM.front() - ink.front();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = ink.front(); x <= ink.back(); ++x)
                ASSERT_EQ(dark(b.pixelColor(x + shift, y)), dark(a.pixelColor(x, y))) << x << "," << y;
    };
    // The sort number: right of the marker left to right.
    const QRect t2 = ltr.grid.CellRect(ltr.grid.DataToRawColumn(2), 0);
    const std::vector<int> grey = columnsWith(a, t2.adjusted(2, 2, -2, -2), [](QColor c) { return c == markerGrey; });
    ASSERT_FALSE(grey.empty());
    {
        SCOPED_TRACE("the sort number");
        readsTheSame(QRect(grey.back() + 1, t2.top() + 2, t2.right() - 2 - grey.back(), t2.height() - 4));
    }
    {
        SCOPED_TRACE("the vertical caption");
        const QRect t4 = ltr.grid.CellRect(ltr.grid.DataToRawColumn(4), 0);
        readsTheSame(t4.adjusted(2, 2, -2, -2));
    }
    // The marker itself stands at the mirrored place, at the cell's left on the screen.
    const std::vector<int> greyM =
        columnsWith(b, QRect(w - t2.right() - 1 + 2, t2.top() + 2, t2.width() - 4, t2.height() - 4), [](QColor c) { return c == markerGrey; });
    ASSERT_FALSE(greyM.empty());
    const int left = w - t2.right() - 1;
    const int numberW = QFontMetrics(DBGridExSettings().SortMarkerFont.ToQFont()).horizontalAdvance("2");
    EXPECT_LT(greyM.back(), left + 16 + numberW + 2) << "in the room kept at the cell's left";
}

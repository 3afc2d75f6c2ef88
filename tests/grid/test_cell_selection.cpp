// Rectangles of cells and whole columns, in a grid that selects cells (no row select, multi-select).
#include "GridFixture.h"
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

struct CellGrid : JournalGrid {
    // Ten journal rows with row select turned off, so clicks and arrows pick single cells; the
    // grid is shown and focused before any test step.
    CellGrid() : JournalGrid(10)
    {
        grid.SetOptions(grid.Options() & ~bit(dgRowSelect));
        show();
    }
    bool selected(int dataRow, int dataCol)
    {
        // The bookmark of a window row: move there and back.
        TDataSet* view = grid.DataLink()->DataSet();
        const QByteArray here = view->GetBookmark();
        // dataRow counts from the window's top and ActiveRecord is the current record's place in
        // it, so moving by the difference reaches that row: current at 2, asking row 4 moves by 2.
        view->MoveBy(dataRow - grid.DataLink()->ActiveRecord());
        const QByteArray row = view->GetBookmark();
        view->GotoBookmark(here);
        return grid.Selection().DataCellSelected(dataCol, row);
    }
};

// Keeps the order the selection holds, so tests check the order as well as the set.
std::vector<int> selectedColumns(TDBGridEx& g)
{
    std::vector<int> out;
    for (int i = 0; i < g.Selection().Columns().Count(); ++i)
        out.push_back(g.Selection().Columns().Items(i)->Index());
    return out;
}

} // namespace

TEST(CellSelection, ShiftClickSpansARectangle)
{
    CellGrid j;
    click(j.vp(), j.cell(1, 1));
    // A click only moves the current cell.
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstNon) << "one cell is no selection";
    // From (1,1) to (3,2): rows 1 to 3 by columns 1 to 2, six cells.
    click(j.vp(), j.cell(3, 2), Qt::ShiftModifier);
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRectangle);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(j.selected(r, c), r >= 1 && r <= 3 && c >= 1 && c <= 2) << r << "," << c;
    // Painted highlighted (the grid has the focus).
    const QImage img = j.image();
    // 1 + 2 is data row 2 under the single title row, a row inside the rectangle.
    const QRect inside = j.grid.CellRect(j.grid.DataToRawColumn(1), 1 + 2);
    // The pixel just inside the cell's left edge, clear of the text, shows the highlight colour.
    EXPECT_EQ(img.pixelColor(inside.left() + 1, inside.center().y()), gfx::ToQColor(gfx::clHighlight));
    // Marking a record switches to records and drops the rectangle; a plain click clears.
    j.grid.SelectedRows().SetCurrentRowSelected(true);
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRecordBookmarks);
    EXPECT_FALSE(j.selected(1, 1));
    click(j.vp(), j.cell(5, 1));
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstNon);
}

TEST(CellSelection, ShiftArrowsGrowTheRectangle)
{
    CellGrid j;
    click(j.vp(), j.cell(2, 1));
    key(&j.grid, Qt::Key_Down, Qt::ShiftModifier);
    // From (2,1), Shift+Down then Shift+Right moves the far corner to (3,2): a 2 by 2 rectangle,
    // with row 4 left out.
    key(&j.grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRectangle);
    EXPECT_TRUE(j.selected(2, 1));
    EXPECT_TRUE(j.selected(3, 2));
    EXPECT_FALSE(j.selected(4, 2));
}

TEST(CellSelection, ColumnsBySelectShiftStayInColumnOrder)
{
    CellGrid j;
    TDBGridExSelectionCols& cols = j.grid.Selection().Columns();
    TDBGridColumnsEx& c = j.grid.Columns();
    // Select with false starts afresh at column 2, and each SelectShift spans from that anchor: to
    // 5 gives 2..5, back to 3 gives 2..3, to 0 gives 0..2.
    cols.Select(c[2], false);
    cols.SelectShift(c[5]);
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{2, 3, 4, 5}));
    cols.SelectShift(c[3]);
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{2, 3}));
    cols.SelectShift(c[0]);
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{0, 1, 2}));
    cols.InvertSelect(c[4]);
    // InvertSelect toggles one column: 4 is added and 1 removed from {0,1,2}.
    cols.InvertSelect(c[1]);
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{0, 2, 4}));
    // A selected column covers every row, so row 3 counts in column 4 but not in column 1.
    EXPECT_TRUE(j.selected(3, 4));
    EXPECT_FALSE(j.selected(3, 1));
    j.grid.Columns().Delete(4);
    // Column 4 drops out of the selection; 0 and 2 lie before it and keep their indexes.
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{0, 2}));
}

TEST(CellSelection, TitleStripClicksSelectColumns)
{
    CellGrid j;
    // With the indicator at raw column 0, raw columns 2 and 4 are the titles of columns 1 and 3.
    const QRect t1 = j.grid.CellRect(2, 0), t3 = j.grid.CellRect(4, 0);
    // 3 pixels above a title's bottom edge lies the strip that selects columns.
    const int stripY = t1.top() + t1.height() - 3;
    click(j.vp(), {t1.center().x(), stripY});
    EXPECT_EQ(selectedColumns(j.grid), std::vector<int>{1});
    click(j.vp(), {t3.center().x(), stripY}, Qt::ShiftModifier);
    EXPECT_EQ(selectedColumns(j.grid), (std::vector<int>{1, 2, 3}));
    // Selected titles turn dark.
    const QImage img = j.image();
    EXPECT_EQ(img.pixelColor(t3.left() + 2, t3.top() + 3), QColor(64, 64, 64));
    // The upper part of a title still moves columns, not selects them.
    click(j.vp(), {t1.center().x(), t1.top() + 2});
    // The column selection made above is left as it was.
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstColumns);
}

namespace {
// Collects the regions the viewport paints.
struct PaintSpy : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Returning false lets the viewport still paint; the spy only adds up regions.
        return false;
    }
};

QByteArray bookmarkOfRow(TDBGridEx& g, int dataRow)
{
    TDataSet* ds = g.DataLink()->DataSet();
    const QByteArray here = ds->GetBookmark();
    ds->MoveBy(dataRow - g.DataLink()->ActiveRecord());
    const QByteArray row = ds->GetBookmark();
    ds->GotoBookmark(here);
    return row;
}
} // namespace

TEST(CellSelection, BoxRectCoversTheCellsOfTheWindowRows)
{
    // Forty rows, more than the window shows, so the first record can be scrolled out.
    JournalGrid j(40);
    j.grid.SetOptions(j.grid.Options() & ~bit(dgRowSelect));
    j.show();
    TDBGridExSelectionRect& rect = j.grid.Selection().Rect();
    const QByteArray r1 = bookmarkOfRow(j.grid, 1), r3 = bookmarkOfRow(j.grid, 3);
    const int t = j.grid.TitleOffset();
    const QRect expected = j.grid.BoxRect(j.grid.DataToRawColumn(1), t + 1, j.grid.DataToRawColumn(2), t + 3);
    EXPECT_EQ(rect.BoxRect(1, r1, 2, r3), expected);
    // The box is the same whichever corner comes first.
    EXPECT_EQ(rect.BoxRect(2, r3, 1, r1), expected) << "corners in any order";
    // A top corner above the window starts at its first row.
    j.ds->First();
    const QByteArray first = j.ds->GetBookmark();
    // Moving VisibleDataRowCount + 1 records past the first pushes the first record out of the
    // window.
    for (int i = 0; i < j.grid.VisibleDataRowCount() + 1; ++i)
        j.ds->Next();
    QApplication::processEvents();
    const QByteArray shownTop = bookmarkOfRow(j.grid, 0), shownSecond = bookmarkOfRow(j.grid, 1);
    ASSERT_NE(first, shownTop) << "the first record scrolled out of the window";
    // A corner above the window is clipped to window row 0, so with the other corner on row 1 the
    // box spans title offset rows t to t + 1.
    EXPECT_EQ(rect.BoxRect(0, first, 0, shownSecond),
              j.grid.BoxRect(j.grid.DataToRawColumn(0), t, j.grid.DataToRawColumn(0), t + 1));
}

TEST(CellSelection, MovingOneCornerRepaintsOnlyTheStripThatChanged)
{
    CellGrid j;
    TDBGridExSelectionRect& rect = j.grid.Selection().Rect();
    const QByteArray r1 = bookmarkOfRow(j.grid, 1), r3 = bookmarkOfRow(j.grid, 3);
    // false starts a rectangle at (1, row 1); true extends it to (2, row 3).
    rect.Select(1, r1, false);
    rect.Select(2, r3, true);
    ASSERT_EQ(j.grid.Selection().SelectionType(), gstRectangle);
    // Pending paints are flushed before the spy goes on, so it sees only what the corner move
    // causes.
    QApplication::processEvents();
    PaintSpy spy;
    j.vp()->installEventFilter(&spy);
    rect.Select(3, r3, true);  // the corner one column to the right
    QElapsedTimer t;
    t.start();
    // Waits up to 5 seconds for the first paint after the move.
    while (spy.painted.isEmpty() && t.elapsed() < 5000)
        QApplication::processEvents();
    j.vp()->removeEventFilter(&spy);
    const int top = j.grid.TitleOffset();
    // The column newly taken into the rectangle: column 3, rows 1 to 3.
    const QRect strip = j.grid.BoxRect(j.grid.DataToRawColumn(3), top + 1, j.grid.DataToRawColumn(3), top + 3);
    const int lw = j.grid.GridLineWidth();
    EXPECT_TRUE(spy.painted.boundingRect().contains(strip)) << "the new column of the rectangle";
    // One grid line of allowance on each side.
    EXPECT_LE(spy.painted.boundingRect().width(), strip.width() + 2 * lw) << "not the grid";
    EXPECT_LE(spy.painted.boundingRect().height(), strip.height() + 2 * lw);
    // Cell (2,1) is selected both before and after the move.
    EXPECT_FALSE(spy.painted.contains(j.cell(2, 1))) << "cells selected before and after are not repainted";
    // Drawn selected after the repaint.
    const QImage img = j.image();
    const QRect cell = j.grid.CellRect(j.grid.DataToRawColumn(3), top + 2);
    EXPECT_EQ(img.pixelColor(cell.left() + 1, cell.center().y()), gfx::ToQColor(gfx::clHighlight));
}

// Drag scrolling with the pointer: a selection dragged out of the data area runs on by the scroll timer, whatever
// the pointer did inside before. On a real X server the pointer is moved through the server.
#include "GridFixture.h"

using namespace gridtest;

namespace {

// Below the last row and past the right edge of the columns, in the viewport's coordinates.
int belowTheRows(TDBGridEx& g) { return g.CellRect(1, g.RowCount() - 1).bottom() + 1 + 30; }
int pastTheRightEdge(TDBGridEx& g) { return g.viewport()->width() + 30; }

} // namespace

// A rest inside the rows lets the timer's tick there stop it; leaving them afterwards must start it again.
TEST(DragScrolling, LeavingTheRowsScrollsAlsoAfterARestInside)
{
    for (const bool rest : {true, false}) {
        SCOPED_TRACE(rest ? "after a rest inside" : "straight out");
        JournalGrid j(200, {360, 260});
        j.grid.HorzScrollBar().SetTracking(true);
        j.show();
        ASSERT_EQ(j.grid.LeftCol(), 1);
        // Places taken before anything scrolls: a scrolled-out column has no cell to aim at.
        const QPoint first = j.cell(0, 0), second = j.cell(1, 0);
        Pointer pointer(j.vp());
        pointer.press(first);
        if (rest) {
            pointer.moveTo(second);
            ASSERT_TRUE(testutil::PumpUntil([&] { return j.grid.ScrollTimerInterval() == -1; }))
                << "a tick inside the rows stops the timer";
        }
        pointer.moveTo({second.x(), belowTheRows(j.grid)});
        EXPECT_TRUE(testutil::PumpUntil([&] { return j.ds->RecNo() >= 40; }, 30000)) << "at record " << j.ds->RecNo();
        pointer.moveTo({pastTheRightEdge(j.grid), second.y()});
        EXPECT_TRUE(testutil::PumpUntil([&] { return j.grid.LeftCol() >= 3; }, 30000)) << "left column " << j.grid.LeftCol();
        pointer.release({pastTheRightEdge(j.grid), second.y()});
        EXPECT_EQ(j.grid.ScrollTimerInterval(), -1) << "the release stops it";
        EXPECT_EQ(j.grid.Selection().SelectionType(), gstRecordBookmarks);
        EXPECT_GE(j.grid.SelectedRows().Count(), 40) << "the rows passed are marked";
    }
}

// Cells: a rectangle dragged below the rows after a rest inside grows with the records that come.
TEST(DragScrolling, ARectangleDraggedOutAfterARestGrowsWithTheRecords)
{
    JournalGrid j(200, {360, 260});
    j.grid.SetOptions(j.grid.Options() & ~bit(dgRowSelect));
    j.show();
    const QPoint first = j.cell(0, 1), second = j.cell(1, 1);
    Pointer pointer(j.vp());
    pointer.press(first);
    pointer.moveTo(second);
    // Nothing starts the timer while the pointer stays inside.
    EXPECT_EQ(j.grid.ScrollTimerInterval(), -1);
    pointer.moveTo({second.x(), belowTheRows(j.grid)});
    EXPECT_TRUE(testutil::PumpUntil([&] { return j.ds->RecNo() >= 40; }, 30000)) << "at record " << j.ds->RecNo();
    pointer.release({second.x(), belowTheRows(j.grid)});
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRectangle);
    EXPECT_EQ(j.grid.ScrollTimerInterval(), -1);
}

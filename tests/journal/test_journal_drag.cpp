// Marking the journal's rows by dragging, as the operator does, past the rows shown: the grid runs on through
// the records, also after the pointer rested on a row first. On a real X server the pointer goes through the server.
#include "JournalFixture.h"
#include "grid/GridFixture.h"

using jtest::Journal;

TEST(JournalDrag, RowsDraggedPastTheWindowAfterARestAreMarked)
{
    Journal j;
    for (int i = 0; i < 80; ++i) {
        const auto m = jtest::Measurement(2010, 8, 1 + i / 60, 12, i % 60, 0, 55, 0.01 * (i % 9), 0, uint32_t(i + 1));
        j.ctrl->NewMeasure(&m, 0);
    }
    j.ctrl->ShowAll();
    ASSERT_EQ(j.query->RecordCount(), 80);
    gridtest::showActive(j.window.get());
    j.query->First();
    TDBGridEx& g = *j.grid;
    QApplication::processEvents();
    const auto at = [&](int row) { return g.CellRect(g.DataToRawColumn(1), g.TitleOffset() + row).center(); };
    const QPoint first = at(0), second = at(1);
    const int below = g.CellRect(1, g.RowCount() - 1).bottom() + 1 + 30;
    gridtest::Pointer pointer(g.viewport());
    pointer.press(first);
    pointer.moveTo(second);
    ASSERT_TRUE(testutil::PumpUntil([&] { return g.ScrollTimerInterval() == -1; })) << "a tick on the row stops the timer";
    pointer.moveTo({second.x(), below});
    EXPECT_TRUE(testutil::PumpUntil([&] { return j.query->RecNo() == 80; }, 30000)) << "at record " << j.query->RecNo();
    // Back over the titles, above the rows, the marking runs up again.
    pointer.moveTo({second.x(), 1});
    EXPECT_TRUE(testutil::PumpUntil([&] { return j.query->RecNo() <= 10; }, 30000)) << "at record " << j.query->RecNo();
    pointer.release({second.x(), 1});
    EXPECT_EQ(g.ScrollTimerInterval(), -1);
    EXPECT_EQ(g.SelectedRows().Count(), j.query->RecNo()) << "marked from the first row to the current one";
}

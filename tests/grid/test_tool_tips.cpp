// Cell tool tips: a title or data cell whose text does not fit shows the whole text over the cell at once,
// in the cell's font; a fitting text shows none; a title's own hint is shown as it is.
#include "GridFixture.h"
#include "grid/ToolTipsWindow.h"
#include <QCursor>
#include <QWindow>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {
struct Tipped : JournalGrid {
    Tipped()
    {
        for (int i = 0; i < grid.Columns().Count(); ++i) {
            grid.Columns()[i]->SetToolTips(true);
            grid.Columns()[i]->Title().SetToolTips(true);
        }
        show();
    }
    bool hint(QPoint p, TCustomDBGridEx::THintInfo& info)
    {
        info = {};
        info.CursorPos = p;
        return grid.CMHintShow(info);
    }
    QPoint title(int dataCol) const { return grid.CellRect(grid.DataToRawColumn(dataCol), 0).center(); }
    // A data cell where it is drawn in the viewport: mirrored when the grid reads right to left.
    QRect shown(int dataRow, int dataCol) const
    {
        const QRect r = grid.CellRect(grid.DataToRawColumn(dataCol), grid.TitleOffset() + dataRow);
        if (grid.layoutDirection() == Qt::LeftToRight)
            return r;
        return QRect(grid.viewport()->width() - r.left() - r.width(), r.top(), r.width(), r.height());
    }
};
} // namespace

TEST(ToolTips, OnlyTextsThatDoNotFitShowTheirWholeText)
{
    Tipped t;
    TCustomDBGridEx::THintInfo info;
    EXPECT_FALSE(t.hint(t.cell(1, 1), info)) << "\"Петров Пётр\" fits 150 pixels";
    EXPECT_EQ(t.grid.CMHintsShowPause(t.cell(1, 1), 500), 0) << "a tool-tip cell shows at once";
    t.grid.Columns()[1]->SetWidth(40);
    ASSERT_TRUE(t.hint(t.cell(1, 1), info));
    EXPECT_EQ(info.HintStr, QString::fromUtf8("Петров Пётр"));
    const QRect cell = t.grid.CellRect(t.grid.DataToRawColumn(1), t.grid.TitleOffset() + 1);
    EXPECT_EQ(info.CursorRect, cell);
    EXPECT_EQ(info.HintPos, t.vp()->mapToGlobal(cell.topLeft())) << "left-aligned: over the cell's corner";
    ASSERT_NE(info.HintData, nullptr);
    EXPECT_EQ(info.HintData->Name(), t.grid.Columns()[1]->Font().Name());

    // A right-aligned number starts left of its narrow cell, where its whole text begins.
    t.grid.Columns()[4]->SetWidth(6);
    ASSERT_TRUE(t.hint(t.cell(1, 4), info));
    EXPECT_EQ(info.HintStr, "2");
    EXPECT_LT(info.HintPos.x(), t.vp()->mapToGlobal(t.grid.CellRect(t.grid.DataToRawColumn(4), 2).topLeft()).x() + 6);

    // Titles: a narrow caption, a title's own hint, and columns without tool tips.
    EXPECT_FALSE(t.hint(t.title(0), info));
    t.grid.Columns()[2]->SetWidth(30);
    ASSERT_TRUE(t.hint(t.title(2), info));
    EXPECT_EQ(info.HintStr, QString::fromUtf8("измерение (мг/л)"));
    t.grid.Columns()[0]->Title().SetHint(QStringLiteral("when measured"));
    ASSERT_TRUE(t.hint(t.title(0), info));
    EXPECT_EQ(info.HintStr, "when measured");
    EXPECT_EQ(t.grid.CMHintsShowPause(t.title(0), 500), 500) << "a title hint waits the usual pause";
    t.grid.Columns()[1]->SetToolTips(false);
    EXPECT_FALSE(t.hint(t.cell(1, 1), info));
    EXPECT_FALSE(t.hint(t.grid.CellRect(0, 2).center(), info)) << "the indicator";
}

TEST(ToolTips, KeyListCellsAlwaysShowTheirPickText)
{
    Tipped t;
    TColumnEx* c = t.grid.Columns()[4];
    const QStringList keys = {QStringLiteral("1"), QStringLiteral("2")};
    const QStringList picks = {QStringLiteral("first"), QStringLiteral("second")};
    c->SetKeyList(&keys);
    c->SetPickList(&picks);
    TCustomDBGridEx::THintInfo info;
    ASSERT_TRUE(t.hint(t.cell(1, 4), info));
    EXPECT_EQ(info.HintStr, "second");
    EXPECT_FALSE(t.hint(t.cell(2, 4), info)) << "a key outside the list has no text";
}

namespace {
// Counts the events of a kind that an object gets.
struct Count : QObject {
    QEvent::Type type;
    int count = 0;
    Count(QObject* o, QEvent::Type t) : type(t) { o->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == type;
        return false;
    }
};
} // namespace

// The pointer as the X server moves it on a real one, in both reading directions: the tip opens over its clipped
// cell, under the pointer, and stays while the pointer rests or stirs on that cell; it goes when the pointer reaches
// another cell (also one under the tip's overhang) or leaves the grid. Ctrl held shows none.
TEST(ToolTips, TheTipStaysWhileThePointerRestsOnItsCellAndGoesWhenThePointerLeavesIt)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        Tipped t;
        t.grid.setLayoutDirection(direction);
        t.grid.Columns()[1]->SetWidth(40);
        QApplication::processEvents();
        Pointer pointer(t.vp());
        const QRect cell = t.shown(0, 1);
        pointer.moveTo(cell.center());
        const Count leaves(t.vp(), QEvent::Leave);
        ASSERT_TRUE(testutil::PumpUntil([&] { return t.grid.ToolTipWindow(); }, 30000)) << "no tip";
        TToolTipsWindow* tip = t.grid.ToolTipWindow();
        EXPECT_EQ(tip->Hint(), QString::fromUtf8("Иванов Иван Иванович"));
        EXPECT_GT(tip->width(), cell.width());
        const QRect over = tip->geometry();
        EXPECT_TRUE(over.contains(t.vp()->mapToGlobal(cell.center()))) << "over its cell, under the pointer";
        ASSERT_TRUE(testutil::PumpUntil([&] { return tip->windowHandle() && tip->windowHandle()->isExposed(); }, 30000))
            << "the tip window is not on the screen";

        // A hand resting on the mouse stirs it by a pixel or two; each move comes after whatever the tip's opening
        // made the server send.
        const Count hides(tip, QEvent::Hide);
        for (const QPoint stir : {QPoint(2, 0), QPoint(0, 2), QPoint(-2, 0), QPoint(0, -2)})
            pointer.moveTo(cell.center() + stir);
        EXPECT_EQ(hides.count, 0) << "the tip went while the pointer rested on its cell";
        EXPECT_EQ(leaves.count, 0) << "the tip took the pointer from the grid";
        EXPECT_EQ(t.grid.ToolTipWindow(), tip);

        // The next column under the tip's overhang holds a text that fits: the tip goes.
        const QPoint next(direction == Qt::LeftToRight ? cell.right() + 8 : cell.left() - 8, cell.center().y());
        ASSERT_TRUE(over.contains(t.vp()->mapToGlobal(next))) << "the tip must reach over the next column";
        pointer.moveTo(next);
        EXPECT_TRUE(testutil::PumpUntil([&] { return !t.grid.ToolTipWindow(); }, 30000)) << "the tip outlived its cell";

        pointer.hold(Qt::ControlModifier);
        pointer.moveTo(t.shown(1, 1).center());
        EXPECT_EQ(t.grid.ToolTipWindow(), nullptr) << "Ctrl held";
        pointer.hold({});

        // Another clipped cell has its own tip, which goes when the pointer leaves the grid.
        pointer.moveTo(t.shown(2, 1).center());
        ASSERT_TRUE(testutil::PumpUntil([&] { return t.grid.ToolTipWindow(); }, 30000));
        EXPECT_EQ(t.grid.ToolTipWindow()->Hint(), QString::fromUtf8("Сидорова Анна"));
        pointer.leave();
        EXPECT_TRUE(testutil::PumpUntil([&] { return !t.grid.ToolTipWindow(); }, 30000)) << "the tip outlived the grid";
    }
}

// A window system that gives the tip the pointer in spite of its empty input shape: the grid's Leave keeps the tip
// while the pointer is on the tip's cell, and what the pointer does over the tip reaches the grid under it. Such a
// system's events are sent here around the real pointer, which no server at hand would give the tip.
TEST(ToolTips, ATipGivenThePointerAnywayHandsItToTheGrid)
{
    Tipped t;
    t.grid.Columns()[1]->SetWidth(40);
    QApplication::processEvents();
    const auto global = [&](QPoint p) { return t.vp()->mapToGlobal(p); };
    const QRect cell = t.shown(0, 1);
    QCursor::setPos(global(cell.center()));
    ASSERT_TRUE(testutil::PumpUntil([&] { return t.grid.ToolTipWindow(); }, 30000)) << "no tip";
    TToolTipsWindow* tip = t.grid.ToolTipWindow();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t.vp(), &leave);
    EXPECT_EQ(t.grid.ToolTipWindow(), tip) << "the pointer only passed into the tip";

    const auto overTip = [&](QEvent::Type type, QPoint p, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(tip->mapFromGlobal(global(p))), QPointF(global(p)), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, {});
        QApplication::sendEvent(tip, &e);
    };
    const QPoint next(cell.right() + 8, cell.center().y());
    ASSERT_TRUE(tip->geometry().contains(global(next)));
    overTip(QEvent::MouseMove, next, Qt::NoButton);
    EXPECT_EQ(t.grid.ToolTipWindow(), nullptr) << "the pointer left the cell over the tip";

    // A click on the tip is a click on the row under it.
    const QPoint third = t.shown(2, 1).center();
    QCursor::setPos(global(third));
    ASSERT_TRUE(testutil::PumpUntil([&] { return t.grid.ToolTipWindow(); }, 30000));
    overTip(QEvent::MouseButtonPress, third, Qt::LeftButton);
    overTip(QEvent::MouseButtonRelease, third, Qt::LeftButton);
    EXPECT_EQ(t.ds->RecNo(), 3);
    EXPECT_EQ(t.grid.ToolTipWindow(), nullptr);
}

// Reading right to left the cells lie mirrored in the viewport: the pointer names the cell drawn under it, and
// the tip stands over that cell.
TEST(ToolTips, RightToLeftTheTipIsOfTheCellUnderThePointer)
{
    Tipped t;
    t.grid.setLayoutDirection(Qt::RightToLeft);
    t.grid.Columns()[1]->SetWidth(40);
    QApplication::processEvents();
    const QRect cell = t.grid.CellRect(t.grid.DataToRawColumn(1), t.grid.TitleOffset() + 1);
    const QRect shown = t.shown(1, 1);
    TCustomDBGridEx::THintInfo info;
    ASSERT_TRUE(t.hint(shown.center(), info));
    EXPECT_EQ(info.HintStr, QString::fromUtf8("Петров Пётр"));
    EXPECT_EQ(info.CursorRect, shown);
    EXPECT_GE(info.HintPos.x(), t.vp()->mapToGlobal(shown.topLeft()).x() - 200) << "near the cell, not at its unmirrored place";
    EXPECT_LE(info.HintPos.x(), t.vp()->mapToGlobal(shown.topRight()).x());
    // Where the cell would stand left to right, the pointer is over another column: no tip of this one.
    if (t.hint(cell.center(), info)) {
        EXPECT_NE(info.HintStr, QString::fromUtf8("Петров Пётр"));
    }
    EXPECT_EQ(t.grid.CMHintsShowPause(shown.center(), 500), 0);
}

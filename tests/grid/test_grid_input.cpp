// Rows selected and multi-selected by keys and mouse in the journal's grid (row select, multi-select),
// the delete confirmation, clicks reported to the application, column sizing by mouse.
#include "GridFixture.h"
#include "platform/controls/InplaceEdit.h"
#include "platform/controls/MessageBox.h"
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// The exhalation numbers (1-based record numbers here) of the marked rows, in SelectedRows order.
std::vector<int> marked(JournalGrid& j)
{
    // Reads each mark by jumping to its bookmark and taking NUM_VIDOH. The current bookmark is
    // saved first and returned to at the end, so RecNo checks made after a call still see the
    // position the grid left.
    std::vector<int> out;
    const QByteArray here = j.ds->GetBookmark();
    for (int i = 0; i < j.grid.SelectedRows().Count(); ++i) {
        j.ds->GotoBookmark(j.grid.SelectedRows().Items(i));
        out.push_back(j.ds->FieldByName("NUM_VIDOH")->AsInteger());
    }
    j.ds->GotoBookmark(here);
    return out;
}

// The confirmations asked, in order.
std::vector<QString> asked(const ctl::TScriptedMessageBoxPort& boxes)
{
    // Keeps only the text of each question, in the order the port recorded them, so a test can
    // compare whole sequences or check the last one.
    std::vector<QString> texts;
    for (const auto& a : boxes.AskedSoFar())
        texts.push_back(a.text);
    return texts;
}

} // namespace

TEST(GridInput, ShiftArrowsExtendFromTheAnchorAndShrinkBack)
{
    JournalGrid j(10);
    j.show();
    // From the first record, MoveBy(2) lands on record 3, which becomes the anchor. Three
    // Shift+Down then mark 3 through 6 and leave the cursor on 6; the Shift+Up that follows
    // unmarks 6 and puts the cursor on 5.
    j.ds->MoveBy(2);
    for (int i = 0; i < 3; ++i)
        key(&j.grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(marked(j), (std::vector<int>{3, 4, 5, 6}));
    key(&j.grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(marked(j), (std::vector<int>{3, 4, 5})) << "moving back toward the anchor unmarks";
    EXPECT_EQ(j.ds->RecNo(), 5);
    // A plain arrow clears the marks.
    key(&j.grid, Qt::Key_Down);
    EXPECT_TRUE(marked(j).empty());
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstNon);
    // Shift+Down on the last record marks it and stops there.
    j.ds->Last();
    key(&j.grid, Qt::Key_Down, Qt::ShiftModifier);
    // Only record 10 is marked, because the Shift+Down before this replaced the earlier range
    // rather than adding to it.
    EXPECT_EQ(marked(j), (std::vector<int>{10}));
    EXPECT_EQ(j.ds->RecNo(), 10);
    // Shift+Home marks every record up to the first.
    key(&j.grid, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(int(marked(j).size()), 10);
    EXPECT_EQ(j.ds->RecNo(), 1);
}

TEST(GridInput, CtrlClickTogglesPlainClickSelectsOneAndOrderIsTheDataOrder)
{
    JournalGrid j(10);
    std::vector<QString> clicked;
    j.grid.OnCellClick = [&](TColumnEx* c) { clicked.push_back(c->FieldName()); };
    j.show();
    // The first argument of cell counts data rows from 0 at the top of the window, so rows 6, 1
    // and 4 are records 7, 2 and 5. The OnCellClick log names the clicked columns 1, 2 and 0 as
    // FIO, IZM and DATA_IZM.
    click(j.vp(), j.cell(6, 1), Qt::ControlModifier);
    click(j.vp(), j.cell(1, 2), Qt::ControlModifier);
    click(j.vp(), j.cell(4, 0), Qt::ControlModifier);
    EXPECT_EQ(marked(j), (std::vector<int>{2, 5, 7})) << "bookmark order, not click order";
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRecordBookmarks);
    EXPECT_EQ(clicked, (std::vector<QString>{"FIO", "IZM", "DATA_IZM"}));
    EXPECT_EQ(j.ds->RecNo(), 5);
    // A second Ctrl+click on record 7 takes its mark away and leaves the other two.
    click(j.vp(), j.cell(6, 1), Qt::ControlModifier);
    EXPECT_EQ(marked(j), (std::vector<int>{2, 5}));
    // The journal walks the marks by bookmark.
    j.ds->GotoBookmark(j.grid.SelectedRows().GetItem(1));
    // Index 1 is the second mark in bookmark order, which is record 5.
    EXPECT_EQ(j.ds->FieldByName("NUM_VIDOH")->AsInteger(), 5);
    // A plain click clears the others and marks the clicked row.
    click(j.vp(), j.cell(3, 1));
    EXPECT_EQ(marked(j), (std::vector<int>{4}));
    EXPECT_EQ(j.ds->RecNo(), 4);
    // Shift+click marks from the current row to the clicked one.
    click(j.vp(), j.cell(6, 1), Qt::ShiftModifier);
    EXPECT_EQ(marked(j), (std::vector<int>{4, 5, 6, 7}));
}

TEST(GridInput, DraggingOverRowsMarksThem)
{
    JournalGrid j(10);
    j.show();
    // Pressing on window row 1 (record 2) and moving to rows 2 to 4 marks records 2 to 5, both
    // ends included.
    mouse(j.vp(), QEvent::MouseButtonPress, j.cell(1, 1));
    for (int row = 2; row <= 4; ++row)
        mouse(j.vp(), QEvent::MouseMove, j.cell(row, 1));
    mouse(j.vp(), QEvent::MouseButtonRelease, j.cell(4, 1));
    EXPECT_EQ(marked(j), (std::vector<int>{2, 3, 4, 5}));
    // The pointer may wander into the empty area right of the last column: the rows still follow it.
    const int right = j.vp()->width() - 3;
    // An X of -1 from MouseCoord means the point lies past every column. The assertion makes sure
    // the second drag really travels through that empty area; if it did not, the drag would only
    // repeat the first case.
    ASSERT_EQ(j.grid.MouseCoord(right, j.cell(6, 1).y()).X, -1) << "the columns must leave room on the right";
    mouse(j.vp(), QEvent::MouseButtonPress, j.cell(6, 1));
    for (int row = 7; row <= 8; ++row)
        mouse(j.vp(), QEvent::MouseMove, QPoint(right, j.cell(row, 1).y()));
    mouse(j.vp(), QEvent::MouseButtonRelease, QPoint(right, j.cell(8, 1).y()));
    EXPECT_EQ(marked(j), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(j.ds->RecNo(), 9);
}

TEST(GridInput, PagesAndEndsMoveByRecords)
{
    JournalGrid j(100);
    j.show();
    // The page is the number of data rows the window shows. PageDown from record 1 moves by one
    // whole page, so with a page of 12 it lands on record 13.
    const int page = j.grid.VisibleDataRowCount();
    key(&j.grid, Qt::Key_PageDown);
    EXPECT_EQ(j.ds->RecNo(), 1 + page);
    key(&j.grid, Qt::Key_End);
    EXPECT_EQ(j.ds->RecNo(), 100);
    // After End, the grid's cursor row must be the title rows plus the data link's active buffer
    // record, so the highlight sits on record 100.
    EXPECT_EQ(j.grid.Row(), j.grid.TitleOffset() + j.grid.DataLink()->ActiveRecord());
    key(&j.grid, Qt::Key_Up, Qt::ControlModifier);
    // With record 100 at the bottom of the window, Ctrl+Up goes to the top visible row. With a
    // page of 12 that is record 100 - 12 + 1 = 89.
    EXPECT_EQ(j.ds->RecNo(), 100 - page + 1) << "first visible record";
    key(&j.grid, Qt::Key_Home);
    EXPECT_EQ(j.ds->RecNo(), 1);
    // The wheel moves one record.
    QWheelEvent wheel(QPointF(10, 40), j.vp()->mapToGlobal(QPointF(10, 40)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(j.vp(), &wheel);
    EXPECT_EQ(j.ds->RecNo(), 2);
}

TEST(GridInput, CtrlDeleteAsksAndDeletesTheMarkedOrTheCurrentRecord)
{
    JournalGrid j(10);
    ctl::TScriptedMessageBoxPort boxes; // OK unless told otherwise
    j.show();
    // Window rows 2 and 5 mark records 3 and 6. These are the two records missing from the list
    // checked below.
    click(j.vp(), j.cell(2, 1), Qt::ControlModifier);
    click(j.vp(), j.cell(5, 1), Qt::ControlModifier);
    boxes.Answer(ctl::IDCANCEL);
    key(&j.grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(asked(boxes).size(), 1u);
    EXPECT_EQ(asked(boxes)[0], "Delete all selected records?");
    EXPECT_EQ(boxes.AskedSoFar()[0].buttons(), ctl::MB_OKCANCEL);
    EXPECT_EQ(j.ds->RecordCount(), 10) << "Cancel deletes nothing";
    // The one scripted answer is used up, so this press gets the port's default OK and both marked
    // records go.
    key(&j.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(j.ds->RecordCount(), 8);
    EXPECT_EQ(j.grid.SelectedRows().Count(), 0);
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstNon);
    j.ds->First();
    std::vector<int> left;
    while (!j.ds->Eof()) {
        left.push_back(j.ds->FieldByName("NUM_VIDOH")->AsInteger());
        j.ds->Next();
    }
    EXPECT_EQ(left, (std::vector<int>{1, 2, 4, 5, 7, 8, 9, 10}));
    // With nothing marked it asks about the current record.
    j.ds->First();
    key(&j.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked(boxes).back(), "Delete record?");
    EXPECT_EQ(j.ds->RecordCount(), 7);
    // Deleting record 1 leaves the cursor on the record that followed it.
    EXPECT_EQ(j.ds->FieldByName("NUM_VIDOH")->AsInteger(), 2);
    // Without dgConfirmDelete nothing is asked.
    j.grid.SetOptions(j.grid.Options() & ~bit(dgConfirmDelete));
    key(&j.grid, Qt::Key_Delete, Qt::ControlModifier);
    // The count stays at three, the two earlier questions plus "Delete record?", which shows that
    // the fourth delete went through without asking.
    EXPECT_EQ(asked(boxes).size(), 3u);
    EXPECT_EQ(j.ds->RecordCount(), 6);
}

// Marks made by the user across more than a window, deleted by Ctrl+Delete: the grid then shows a full window
// of what is left, in order, around the data set's current record, the cursor on that record, and no row
// highlighted as marked.
TEST(GridInput, AfterDeletingTheMarkedRowsTheGridShowsWhatIsLeft)
{
    const struct {
        const char* name;
        std::function<void(JournalGrid&)> mark;
    } cases[] = {
        {"a range over two pages, two rows unmarked",
         [](JournalGrid& j) {
             // The range starts at record 1 and grows by two pages with Shift+PageDown. The two
             // Ctrl+clicks then toggle off whatever records sit at window rows 2 and 4 once the
             // window has scrolled.
             click(j.vp(), j.cell(1, 1));
             key(j.vp(), Qt::Key_PageDown, Qt::ShiftModifier);
             key(j.vp(), Qt::Key_PageDown, Qt::ShiftModifier);
             click(j.vp(), j.cell(2, 1), Qt::ControlModifier);
             click(j.vp(), j.cell(4, 1), Qt::ControlModifier);
         }},
        {"the last records",
         [](JournalGrid& j) {
             // End then five Shift+Up marks the last six records, 35 to 40.
             key(j.vp(), Qt::Key_End);
             for (int i = 0; i < 5; ++i)
                 key(j.vp(), Qt::Key_Up, Qt::ShiftModifier);
         }},
        {"every record",
         [](JournalGrid& j) {
             // Home and then Shift+End mark all forty records, so nothing is left. That case stops
             // after checking that no cell is painted.
             key(j.vp(), Qt::Key_Home);
             key(j.vp(), Qt::Key_End, Qt::ShiftModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalGrid j(40);
        ctl::TScriptedMessageBoxPort boxes; // OK
        // Each painted NUM_VIDOH cell records its top edge, its number and whether it was drawn
        // with gdSelected. Sorting by top then gives the order of rows on screen.
        struct Painted {
            int top, number;
            bool highlighted;
        };
        std::vector<Painted> painted;
        j.grid.OnDrawColumnCell = [&](TCustomDBGridEx*, const gfx::TRect& rect, int, TColumnEx* column,
                                      TGridDrawState state) {
            if (column->FieldName() == QLatin1String("NUM_VIDOH"))
                painted.push_back({rect.Top, column->Field()->AsInteger(), bool(state & gdSelected)});
        };
        j.show();
        c.mark(j);
        // The marks are read before the delete because the delete clears them. The list left is
        // built in ascending order, which is the data order here.
        const std::vector<int> gone = marked(j);
        ASSERT_GT(gone.size(), 1u);
        std::vector<int> left;
        for (int n = 1; n <= 40; ++n)
            if (std::find(gone.begin(), gone.end(), n) == gone.end())
                left.push_back(n);
        key(j.vp(), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(asked(boxes), std::vector<QString>{"Delete all selected records?"});
        ASSERT_EQ(j.ds->RecordCount(), int(left.size()));
        EXPECT_EQ(j.grid.SelectedRows().Count(), 0);
        EXPECT_EQ(j.grid.Selection().SelectionType(), gstNon);

        // Only the repaint forced by image after the delete is kept, so cells painted before the
        // delete cannot pass for the result.
        painted.clear();
        j.image();
        std::sort(painted.begin(), painted.end(), [](const Painted& a, const Painted& b) { return a.top < b.top; });
        std::vector<int> shown;
        for (const Painted& p : painted)
            shown.push_back(p.number);
        // A full window, or every remaining record if fewer than a window's worth remain.
        EXPECT_EQ(int(shown.size()), std::min<int>(j.grid.VisibleDataRowCount(), int(left.size())));
        if (left.empty())
            continue;
        const int current = j.ds->FieldByName("NUM_VIDOH")->AsInteger();
        // Deleted from the last mark to the first, the cursor stays after the first mark's place.
        const auto after = std::upper_bound(left.begin(), left.end(), gone.front());
        EXPECT_EQ(current, after == left.end() ? left.back() : *after);
        // The first record shown must be one that remains. The shown rows must then match the same
        // number of consecutive entries of left from that point.
        const auto first = std::find(left.begin(), left.end(), shown.empty() ? -1 : shown.front());
        ASSERT_NE(first, left.end());
        EXPECT_EQ(shown, std::vector<int>(first, first + std::ptrdiff_t(shown.size()))) << "consecutive records";
        const auto at = std::find(shown.begin(), shown.end(), current);
        ASSERT_NE(at, shown.end()) << "the current record is shown";
        // The cursor row, counted from the first data row, must be where the current record is
        // drawn.
        EXPECT_EQ(j.grid.Row() - j.grid.TitleOffset(), int(at - shown.begin())) << "the cursor's row";
        // Only the current record's row may carry gdSelected; any other highlighted row would be a
        // mark that survived the delete.
        for (const Painted& p : painted)
            EXPECT_EQ(p.highlighted, p.number == current) << p.number;
    }
}

TEST(GridInput, TitleBorderDragSizesTheColumn)
{
    JournalGrid j(5);
    int changes = 0;
    j.grid.show();
    QApplication::processEvents();
    // Grid column 2 is Columns()[1], because the indicator takes grid column 0. The expected 175
    // assumes that column starts at 150 pixels wide.
    const QRect title = j.grid.CellRect(2, 0);
    const int border = title.left() + title.width();  // the line right of the column
    mouse(j.vp(), QEvent::MouseButtonPress, {border, title.center().y()});
    mouse(j.vp(), QEvent::MouseMove, {border + 25, title.center().y()});
    mouse(j.vp(), QEvent::MouseButtonRelease, {border + 25, title.center().y()});
    EXPECT_EQ(j.grid.Columns()[1]->Width(), 150 + 25);
    // After a drag the width counts as set on the column itself (cvWidth), not as a default.
    EXPECT_TRUE(j.grid.Columns()[1]->AssignedValues() & bit(cvWidth));
    (void)changes;
    // Dragging a title onto another moves the column.
    const QPoint from = j.grid.CellRect(1, 0).center(), to = j.grid.CellRect(3, 0).center();
    // The title of grid column 1 is dragged onto grid column 3. That column ends at index 2 and
    // FIO moves to index 0.
    mouse(j.vp(), QEvent::MouseButtonPress, from);
    mouse(j.vp(), QEvent::MouseMove, to);
    mouse(j.vp(), QEvent::MouseButtonRelease, to);
    EXPECT_EQ(j.grid.Columns()[2]->FieldName(), "DATA_IZM");
    EXPECT_EQ(j.grid.Columns()[0]->FieldName(), "FIO");
}

TEST(GridInput, OptionsOfAFreshGridAndOfRowSelect)
{
    TDBGridEx g;
    EXPECT_EQ(g.Options(), 0x0CFDu);
    EXPECT_EQ(g.OptionsEx(), 0x61u);
    EXPECT_EQ(g.VTitleMargin(), 10);
    EXPECT_EQ(g.AllowedSelections(), 0x1Eu);
    EXPECT_EQ(g.EditActions(), 0u);
    // Turning on dgRowSelect drops dgEditing and dgAlwaysShowEditor even when they are asked for
    // in the same call. It also sets the inner grid's goRowSelect.
    g.SetOptions(g.Options() | bit(dgRowSelect) | bit(dgAlwaysShowEditor));
    EXPECT_FALSE(has(g.Options(), dgEditing));
    EXPECT_FALSE(has(g.Options(), dgAlwaysShowEditor));
    EXPECT_TRUE(g.HasOption(goRowSelect));
    // With rows being multi-selected, bookmarks are a selection type the grid accepts, and a
    // rectangle is not.
    g.SetOptions(g.Options() | bit(dgMultiSelect));
    EXPECT_TRUE(g.CanSelectType(gstRecordBookmarks));
    EXPECT_FALSE(g.CanSelectType(gstRectangle)) << "refused while rows are selected";
}

TEST(GridInput, TextTypedIntoACellIsPosted)
{
    JournalGrid j(3);
    // dgRowSelect is left out, so the cursor moves by cell and the in-place editor can open.
    j.grid.SetOptions(bit(dgTitles) | bit(dgIndicator) | bit(dgColLines) | bit(dgRowLines) | bit(dgTabs) | bit(dgEditing));
    j.grid.SetAllowedOperations(bit(alopUpdateEx));
    j.show();
    // Right moves the cursor from the first column to FIO, the field checked below. F2 then opens
    // the editor on that cell.
    key(j.vp(), Qt::Key_Right);
    key(j.vp(), Qt::Key_F2);
    ASSERT_TRUE(j.grid.InplaceEditor());
    QLineEdit* editor = j.grid.InplaceEditor();
    ASSERT_TRUE(editor->isVisible());
    key(editor, Qt::Key_End);
    key(editor, Qt::Key_X, {}, "x");
    EXPECT_EQ(j.ds->State(), dsEdit) << "typing puts the record into editing";
    EXPECT_NO_THROW(key(editor, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(j.ds->FieldByName("FIO")->AsString(), QString::fromUtf8("Иванов Иван Ивановичx"));
    // Leaving the row and coming back ends any edit. The data set is back in dsBrowse and the
    // appended x has stayed.
    key(j.vp(), Qt::Key_Down);
    key(j.vp(), Qt::Key_Up);
    EXPECT_EQ(j.ds->State(), dsBrowse);
    EXPECT_EQ(j.ds->FieldByName("FIO")->AsString(), QString::fromUtf8("Иванов Иван Ивановичx"));
    // A read-only grid refuses the typing instead of failing on the post.
    j.grid.SetReadOnly(true);
    key(j.vp(), Qt::Key_F2);
    key(editor, Qt::Key_Y, {}, "y");
    EXPECT_EQ(j.ds->State(), dsBrowse);
    EXPECT_NO_THROW(key(editor, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(j.ds->FieldByName("FIO")->AsString(), QString::fromUtf8("Иванов Иван Ивановичx"));
}

TEST(GridInput, KeysAndClicksOnAGridWithNothingToShowBreakNothing)
{
    // An empty journal, a closed one, and one whose columns are all hidden, in row and in cell mode.
    struct Case { const char* name; int rows; bool close; bool hideColumns; bool rowSelect; };
    // Each situation is run in row mode and in cell mode. In cell mode dgRowSelect is removed and
    // geaSelectAllEx is allowed, so Ctrl+A takes the cell path.
    const Case cases[] = {{"empty", 0, false, false, true},   {"empty cells", 0, false, false, false},
                          {"closed", 5, true, false, true},   {"closed cells", 5, true, false, false},
                          {"hidden", 5, false, true, true},   {"hidden cells", 5, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalGrid j(c.rows);
        if (!c.rowSelect) {
            j.grid.SetOptions(j.grid.Options() & ~bit(dgRowSelect));
            j.grid.SetEditActions(bit(geaSelectAllEx));
        }
        for (int i = 0; c.hideColumns && i < j.grid.Columns().Count(); ++i)
            j.grid.Columns()[i]->SetVisible(false);
        if (c.close)
            j.ds->Close();
        ctl::TScriptedMessageBoxPort boxes;
        // Only one Ctrl+Delete is pressed, so at most one question can be asked. Cancel keeps the
        // five hidden-column records for the count check.
        boxes.Answer(ctl::IDCANCEL);
        j.show();
        for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home,
                      Qt::Key_Left, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Escape})
            for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)})
                key(j.vp(), k, m);
        key(j.vp(), Qt::Key_A, Qt::ControlModifier);
        key(j.vp(), Qt::Key_Delete, Qt::ControlModifier);
        // The points cover the title and indicator corner, the data rows, and a point far past the
        // data.
        for (QPoint p : {QPoint(5, 5), QPoint(5, 40), QPoint(60, 40), QPoint(60, 5), QPoint(300, 200)}) {
            click(j.vp(), p);
            click(j.vp(), p, Qt::ShiftModifier);
            click(j.vp(), p, Qt::ControlModifier);
        }
        j.image();
        EXPECT_EQ(j.grid.SelectedRows().Count(), 0);
        EXPECT_EQ(asked(boxes).empty(), c.rows == 0 || c.close) << "asked only when there is a record";
        // -1 stands for a closed data set, whose RecordCount is not read.
        EXPECT_EQ(j.ds->Active() ? j.ds->RecordCount() : -1, c.close ? -1 : c.rows);
    }
}

TEST(GridInput, ShiftArrowsAfterTheMarkedRowsWereDeletedStartAnewFromTheCurrentRow)
{
    // Record identities that run against the row order, as in a journal sorted by the time of measurement
    // where older measurements were downloaded later.
    struct ReversedIds : TMemDataSet {
        // Row 0 gets the largest identity, so identities fall as the rows go down.
        quint64 RowId(int row) const override { return 1000000 - TMemDataSet::RowId(row); }
    };
    ReversedIds ds;
    ds.AddFieldDef("NUM_VIDOH", ftInteger);
    ds.Open();
    for (int i = 1; i <= 10; ++i)
        ds.AppendRecord({i});
    ds.First();
    TDataSource source(&ds);
    TDBGridEx grid;
    grid.resize(300, 300);
    grid.SetOptions(bit(dgTitles) | bit(dgIndicator) | bit(dgColLines) | bit(dgRowLines) | bit(dgRowSelect)
                    | bit(dgConfirmDelete) | bit(dgMultiSelect));
    grid.SetDataSource(&source);
    ctl::TScriptedMessageBoxPort boxes; // OK to any confirmation
    grid.show();
    grid.setFocus();
    QApplication::processEvents();
    QWidget* vp = grid.viewport();
    // Down goes to record 2, and two Shift+Down mark records 2, 3 and 4. The delete then leaves 1
    // and 5 to 10.
    key(vp, Qt::Key_Down);
    key(vp, Qt::Key_Down, Qt::ShiftModifier);
    key(vp, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(grid.SelectedRows().Count(), 3);
    key(vp, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(ds.RecordCount(), 7);
    // The current record is read after the delete. The new range must start from it and not from
    // the anchor set before the delete; if it is 5, the marks expected are 5, 6 and 7.
    const int here = ds.FieldByName("NUM_VIDOH")->AsInteger();
    key(vp, Qt::Key_Down, Qt::ShiftModifier);
    key(vp, Qt::Key_Down, Qt::ShiftModifier);
    std::vector<int> marks;
    for (int i = 0; i < grid.SelectedRows().Count(); ++i) {
        ds.GotoBookmark(grid.SelectedRows().Items(i));
        marks.push_back(ds.FieldByName("NUM_VIDOH")->AsInteger());
    }
    EXPECT_EQ(marks, (std::vector<int>{here, here + 1, here + 2}));
}

TEST(GridInput, AFrozenColumnIsSizedFromAWiderBorderZoneAndFromTheClientEdgeThatCutsIt)
{
    JournalGrid j(5);
    j.grid.SetFrozenCols(1);
    j.grid.show();
    QApplication::processEvents();
    // Grid column 1 is the frozen Columns()[0], the indicator being grid column 0.
    const QRect title = j.grid.CellRect(1, 0);
    const int border = title.left() + title.width(), y = title.center().y();
    // Seven pixels centred on a one-pixel line: three either side of it.
    EXPECT_TRUE(j.grid.FrozenSizing(border - 3, y));
    EXPECT_TRUE(j.grid.FrozenSizing(border + 3, y));
    EXPECT_FALSE(j.grid.FrozenSizing(border - 4, y));
    EXPECT_FALSE(j.grid.FrozenSizing(border + 4, y));
    EXPECT_FALSE(j.grid.FrozenSizing(border, j.grid.CellRect(1, 1).center().y())) << "only over the titles";
    const int before = j.grid.Columns()[0]->Width();
    mouse(j.vp(), QEvent::MouseButtonPress, {border - 3, y});
    // The press is 3 pixels left of the line and the release is 17 right of it. The width grows by
    // the pointer's travel, 20, not by the release's distance from the line.
    mouse(j.vp(), QEvent::MouseMove, {border + 17, y});
    mouse(j.vp(), QEvent::MouseButtonRelease, {border + 17, y});
    EXPECT_EQ(j.grid.Columns()[0]->Width(), before + 20);

    // Wider than the window, the column is caught at the window's right edge.
    j.grid.Columns()[0]->SetWidth(j.vp()->width() + 100);
    QApplication::processEvents();
    EXPECT_TRUE(j.grid.FrozenSizing(j.vp()->width() - 2, y));
    EXPECT_FALSE(j.grid.FrozenSizing(j.vp()->width() - 40, y));
}

// The data grid's in-place editor as a user drives it: typing and posting, pick lists opened, searched,
// sized and placed, keyed picks storing their keys, the editor's button with its auto-repeat, and a value
// the field refuses.
#include "GridFixture.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/PopupListbox.h"
#include "grid/ToolCtrlsEx.h"
#include "platform/controls/MessageBox.h"
#include <gtest/gtest.h>

using namespace gridtest;

namespace {
const QStringList Instruments{"VELT-A", "VELT-B", "VELT-C"};

// An editing grid (cells, not rows) with the instrument column offering picks.
struct Editing : JournalGrid {
    explicit Editing(int rows = 3, QSize size = {660, 260}) : JournalGrid(rows, size)
    {
        grid.SetOptions(bit(dgTitles) | bit(dgIndicator) | bit(dgColLines) | bit(dgRowLines) | bit(dgTabs)
                        | bit(dgEditing));
        grid.SetAllowedOperations(bit(alopUpdateEx));
        col("PRIBOR")->SetPickList(&Instruments);
        // The popup list reads its time from this fixture's `now`, so the tests make time pass by
        // adding to `now` rather than by waiting; the search test below relies on this for its
        // 1999 and 2001 ms gaps.
        TPopupListbox::Clock = [this] { return now; };
    }
    // Both the clock and the screen area are static. The clock lambda captures `this`, so it has
    // to be replaced before the fixture dies, and the screen area is cleared so that a placement
    // test does not carry into the next test.
    ~Editing()
    {
        TPopupListbox::Clock = [] { return qint64(0); };
        TDBGridInplaceEdit::ScreenAreaForTests = {};
    }
    QString field(const char* f) { return ds->FieldByName(f)->AsString(); }
    // Only the differences between readings matter to the list's search, so the start value is
    // arbitrary.
    qint64 now = 100000;
};
} // namespace

TEST(InplaceEditor, PickListOpensAsHighAsItsItemsUpToDropDownRows)
{
    // picks, drop-down rows, rows shown, scroll bar
    struct Case { int picks; unsigned dropDownRows; int shown; bool scrolls; };
    // With three picks under seven drop-down rows the list is three rows high and has no scroll
    // bar. Ten picks are capped at seven rows, and the scroll bar is then always on. One pick
    // gives a single row.
    for (const Case c : {Case{3, 7, 3, false}, Case{10, 7, 7, true}, Case{1, 7, 1, false}}) {
        // Each case builds a fresh fixture, so neither the column's drop-down rows nor the static
        // clock carries over from the previous case.
        Editing g;
        QStringList picks;
        for (int i = 0; i < c.picks; ++i)
            picks << QStringLiteral("VELT-%1").arg(QChar('A' + i));
        // SetPickList keeps a pointer to the list, and `picks` lives until the end of this
        // iteration, which outlasts every use here.
        g.col("PRIBOR")->SetPickList(&picks);
        g.col("PRIBOR")->SetDropDownRows(c.dropDownRows);
        TDBGridInplaceEdit* e = g.edit("PRIBOR");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->EditStyle(), TDBGridInplaceEdit::esPickList);
        ASSERT_TRUE(e->StyleButton() && e->StyleButton()->isVisible()) << "a drop-down button at the right";
        // Alt+Down opens the list from the editor. The test below uses Ctrl+Return as a second way
        // to open it.
        key(e, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(e->ListVisible());
        TPopupListbox* list = e->PickList();
        EXPECT_EQ(list->count(), c.picks);
        // With rows of 18 px and a frame of 4, ten picks under seven rows give 7 * 18 + 4 = 130,
        // and three picks give 3 * 18 + 4 = 58.
        EXPECT_EQ(list->height(), c.shown * list->sizeHintForRow(0) + list->FrameHeight()) << c.picks;
        EXPECT_EQ(list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrolls);
        // The list may be wider than the editor but never narrower.
        EXPECT_GE(list->width(), e->width());
        EXPECT_EQ(list->currentItem()->text(), "VELT-A") << "the cell's own text is selected";
    }
}

TEST(InplaceEditor, KeysChooseFromTheListAndThePostedValueReachesTheTable)
{
    Editing g;
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    // The list opens on VELT-A, and each Down moves its current item and rewrites the editor's
    // text, so two Downs reach VELT-C.
    key(e, Qt::Key_Down, Qt::AltModifier);
    key(e, Qt::Key_Down);
    key(e, Qt::Key_Down);
    EXPECT_EQ(e->text(), "VELT-C") << "the editor follows the list";
    // Escape restores what the cell had before the list opened.
    key(e, Qt::Key_Escape);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->text(), "VELT-A");
    key(e, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(e->ListVisible());
    key(e, Qt::Key_Down);
    // This Return carries no text, and the open list takes it to accept its current item. The
    // Return that follows carries "\r", which ends the edit and writes the field.
    key(e, Qt::Key_Return);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->text(), "VELT-B");
    key(e, Qt::Key_Return, {}, "\r");
    EXPECT_EQ(g.field("PRIBOR"), "VELT-B");
    // Stepping off the record and back posts it. The dsBrowse state then confirms that the post
    // happened, and the field still holds the chosen pick.
    key(g.vp(), Qt::Key_Down);
    key(g.vp(), Qt::Key_Up);
    EXPECT_EQ(g.ds->State(), dsBrowse);
    EXPECT_EQ(g.field("PRIBOR"), "VELT-B");
    // A mouse release over an item takes it.
    key(g.vp(), Qt::Key_F2);
    e->DropDown();
    TPopupListbox* list = e->PickList();
    const QPoint third = list->visualItemRect(list->item(2)).center();
    // Moving the pointer alone, with no button held, already makes the item under it current.
    Pointer(list->viewport()).moveTo(third);
    EXPECT_EQ(list->currentRow(), 2) << "the item under the pointer is selected";
    // The press and the release both land on the third item; the release is what closes the list
    // and takes the item.
    mouse(list->viewport(), QEvent::MouseButtonPress, third);
    mouse(list->viewport(), QEvent::MouseButtonRelease, third);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->text(), "VELT-C");
}

TEST(InplaceEditor, TypingCompletesAPickOrGoesOnAsFreeText)
{
    Editing g;
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    // Selecting everything first lets the typed letter replace the whole cell instead of being
    // inserted into it.
    e->selectAll();
    // Completion ignores case: "v" matches the first pick that begins with V, and only the letters
    // added by completion stay selected, so the next typed letter overwrites them.
    key(e, Qt::Key_V, {}, "v");
    EXPECT_EQ(e->text(), "VELT-A");
    EXPECT_EQ(e->selectedText(), "ELT-A") << "the completed remainder is selected";
    // Key_unknown with a text types one character with no key code. After "velt-c" the completion
    // has moved to VELT-C.
    for (const char* ch : {"e", "l", "t", "-", "c"})
        key(e, Qt::Key_unknown, {}, ch);
    EXPECT_EQ(e->text(), "VELT-C");
    // End collapses the selection, so the "x" is appended to the text instead of replacing a
    // completed remainder.
    key(e, Qt::Key_End);
    key(e, Qt::Key_X, {}, "x");
    EXPECT_EQ(e->text(), "VELT-Cx") << "no pick begins so: a plain pick list takes free text";
    key(e, Qt::Key_Return, {}, "\r");
    EXPECT_EQ(g.field("PRIBOR"), "VELT-Cx");
}

TEST(InplaceEditor, KeyedPicksShowTextsStoreKeysAndHideUnkeyedPicks)
{
    Editing g;
    // Keys pair with picks by position: "1" with the first pick and "2" with the second. The third
    // pick has no key.
    const QStringList picks{"первый", "второй", "третий"}, keys{"1", "2"};
    TColumnEx* c = g.col("NUM_VIDOH");
    c->SetPickList(&picks);
    c->SetKeyList(&keys);
    TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
    ASSERT_TRUE(e);
    // NUM_VIDOH holds 1 on this record, so the editor shows the pick paired with key 1.
    EXPECT_EQ(e->text(), QString::fromUtf8("первый")) << "the key 1 shows its pick";
    e->DropDown();
    EXPECT_EQ(e->PickList()->count(), 2) << "the pick without a key is not offered";
    // Down moves from the first pick to the second. The plain Return accepts it, and the Return
    // with "\r" posts it, so the field receives key 2 rather than the text.
    key(e, Qt::Key_Down);
    key(e, Qt::Key_Return);
    key(e, Qt::Key_Return, {}, "\r");
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 2) << "the key, not the text, reaches the table";
    // Typing what no pick begins with is dropped in a keyed list.
    key(g.vp(), Qt::Key_F2);
    e->selectAll();
    key(e, Qt::Key_Z, {}, "z");
    // The editor still shows the pick for key 2, which shows that the posted key survived the
    // rejected keystroke.
    EXPECT_EQ(e->text(), QString::fromUtf8("второй"));
}

TEST(InplaceEditor, ListSearchRestartsAfterTwoSecondsAndResizingIsKept)
{
    Editing g;
    // The picks form a V group and an A/B group, so a restarted search shows as a jump from one
    // group to the other.
    const QStringList picks{"VELT-A", "VELT-B", "Alpha", "Beta", "Bravo"};
    g.col("PRIBOR")->SetPickList(&picks);
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    e->DropDown();
    TPopupListbox* list = e->PickList();
    // time after the previous key (ms), character, search text, item selected
    struct Step { int after; const char* ch; const char* search; const char* selected; };
    // Trace: "b" finds Beta. 500 ms later "r" extends the search to "br" and finds Bravo. After
    // 2001 ms the search restarts with "v" and finds VELT-A. After 1999 ms "e" extends it to "ve",
    // so the limit lies between 1999 and 2001 ms since the previous key. After 3000 ms the search
    // restarts with "a" and finds Alpha.
    const Step steps[] = {{0, "b", "b", "Beta"},      {500, "r", "br", "Bravo"},
                          {2001, "v", "v", "VELT-A"}, {1999, "e", "ve", "VELT-A"},
                          {100, "l", "vel", "VELT-A"}, {3000, "a", "a", "Alpha"}};
    for (const Step& s : steps) {
        // The clock is advanced before each key, so `after` is measured from the previous
        // keystroke.
        g.now += s.after;
        key(list, Qt::Key_unknown, {}, s.ch);
        EXPECT_EQ(list->SearchText(), s.search) << s.ch;
        EXPECT_EQ(list->currentItem()->text(), s.selected) << s.ch;
    }
    // The search holds one letter here, so a single Backspace empties it.
    key(list, Qt::Key_Backspace);
    EXPECT_EQ(list->SearchText(), "");
    // The user sizes the open list; accepting keeps its rows and width for the column.
    const int rowH = list->sizeHintForRow(0);
    // The list is made exactly two rows high plus its frame, and 40 px wider than it opened.
    list->resize(list->width() + 40, 2 * rowH + list->FrameHeight());
    // CloseUp(true) accepts the list, and accepting stores the list's current row count and width
    // on the column. CloseUp(false), used elsewhere, closes the list without storing them.
    e->CloseUp(true);
    EXPECT_EQ(g.col("PRIBOR")->DropDownRows(), 2u);
    EXPECT_EQ(g.col("PRIBOR")->DropDownWidth(), list->width());
}

// The grip in the open list's corner, shown while the column lets the user size its list: dragging it
// sizes the list, and accepting keeps the rows and width for the column.
TEST(InplaceEditor, TheGripSizesTheOpenList)
{
    Editing g;
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    e->DropDown();
    TPopupListbox* list = e->PickList();
    // The grip stays hidden until the column allows sizing. The list is closed without accepting
    // before sizing is switched on, so that the next drop-down shows the grip.
    EXPECT_FALSE(list->SizeGrip()->isVisible());
    e->CloseUp(false);
    g.col("PRIBOR")->SetDropDownSizing(true);
    e->DropDown();
    TSizeGripEx* grip = list->SizeGrip();
    ASSERT_TRUE(grip->isVisible());
    // The grip's bottom-right corner matches that of the list's contents rectangle.
    EXPECT_EQ(grip->geometry().bottomRight(), list->contentsRect().bottomRight());
    const int rowH = list->sizeHintForRow(0), width = list->width();
    // Each event carries both a local and a global position. Press and move hold the left button,
    // while the release reports no buttons held.
    auto drag = [&](QEvent::Type t, QPoint global) {
        QMouseEvent m(t, QPointF(grip->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(grip, &m);
    };
    // The drag starts two pixels inside the grip's bottom-right corner.
    const QPoint start = grip->mapToGlobal(QPoint(grip->width() - 2, grip->height() - 2));
    drag(QEvent::MouseButtonPress, start);
    // The drag moves 30 px right and two row heights down, so the list grows from three rows to
    // five and becomes 30 px wider.
    drag(QEvent::MouseMove, start + QPoint(30, 2 * rowH));
    drag(QEvent::MouseButtonRelease, start + QPoint(30, 2 * rowH));
    EXPECT_EQ(list->width(), width + 30);
    EXPECT_EQ(grip->geometry().bottomRight(), list->contentsRect().bottomRight()) << "the grip follows its corner";
    e->CloseUp(true);
    EXPECT_EQ(g.col("PRIBOR")->DropDownRows(), 5u) << "three picks and two more rows";
    EXPECT_EQ(g.col("PRIBOR")->DropDownWidth(), width + 30);
}

TEST(InplaceEditor, ListOpensAboveTheEditorWhenTheScreenEndsBelowIt)
{
    Editing g;
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    const QPoint top = e->mapToGlobal(QPoint(0, 0));
    // room below for less than the list, room above for all of it
    TDBGridInplaceEdit::ScreenAreaForTests = QRect(top.x() - 300, top.y() - 400, 1000, 400 + e->height() + 10);
    e->DropDown();
    EXPECT_EQ(e->PickList()->geometry().bottom() + 1, top.y());
    e->CloseUp(false);
    // A screen area 2000 px high leaves room below the editor, so the list goes back under it.
    TDBGridInplaceEdit::ScreenAreaForTests = QRect(top.x() - 300, top.y() - 400, 1000, 2000);
    e->DropDown();
    EXPECT_EQ(e->PickList()->geometry().top(), top.y() + e->height());
}

TEST(InplaceEditor, UpDownButtonStepsWithAutoRepeat)
{
    Editing g;
    TColumnEx* c = g.col("NUM_VIDOH");
    // NUM_VIDOH holds 1 on this record, as the first press stepping it to 2 shows.
    c->SetButtonStyle(cbsUpDown);
    TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->EditStyle(), TDBGridInplaceEdit::esUpDown);
    TEditButtonControlEx* b = e->StyleButton();
    ASSERT_TRUE(b && b->isVisible());
    EXPECT_EQ(b->x() + b->width(), e->width()) << "at the editor's right edge";
    EXPECT_EQ(b->height(), e->height());
    // These points lie 2 px inside the top and bottom edges, which puts one in each half of the
    // button.
    const QPoint upper(b->width() / 2, 2), lower(b->width() / 2, b->height() - 2);
    // The press steps the value up at once and starts the repeat timer with a 400 ms first delay.
    mouse(b, QEvent::MouseButtonPress, upper);
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 2) << "stepped at once";
    EXPECT_EQ(b->RepeatTimer().interval(), 400);
    EXPECT_TRUE(b->RepeatTimer().isActive());
    // Each tick steps the value once: 2 becomes 3 and then 4. After the first tick the timer
    // interval drops to 100 ms.
    b->TimerTick();  // the clock reaches the first repeat
    EXPECT_EQ(b->RepeatTimer().interval(), 100);
    b->TimerTick();
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 4);
    EXPECT_EQ(e->text(), "4");
    mouse(b, QEvent::MouseButtonRelease, upper);
    EXPECT_FALSE(b->RepeatTimer().isActive());
    // A press and release on the lower half steps the value down once, from 4 to 3.
    mouse(b, QEvent::MouseButtonPress, lower);
    mouse(b, QEvent::MouseButtonRelease, lower);
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 3);
    // Offscreen look: two halves, the lower one pressed while held.
    mouse(b, QEvent::MouseButtonPress, lower);
    const QImage held = b->grab().toImage();
    mouse(b, QEvent::MouseButtonRelease, lower);
    const QImage up = b->grab().toImage();
    EXPECT_EQ(held.copy(0, 0, b->width(), b->height() / 2), up.copy(0, 0, b->width(), b->height() / 2));
    // The lower half is copied from height - height / 2. With a height of 21, the upper copy
    // covers rows 0 to 9 and the lower copy rows 11 to 20, so the middle row is compared in
    // neither.
    EXPECT_NE(held.copy(0, b->height() - b->height() / 2, b->width(), b->height() / 2),
              up.copy(0, b->height() - b->height() / 2, b->width(), b->height() / 2));
}

TEST(InplaceEditor, EllipsisButtonClicksReachTheGridAndTheColumn)
{
    Editing g;
    g.col("FIO")->SetButtonStyle(cbsEllipsis);
    int gridClicks = 0, columnClicks = 0;
    // A single click is expected to reach both the grid's handler and the column's handler, one
    // call each.
    g.grid.OnEditButtonClick = [&](TCustomDBGridEx*) { ++gridClicks; };
    g.col("FIO")->OnEditButtonClick = [&](TColumnEx*, bool&) { ++columnClicks; };
    TDBGridInplaceEdit* e = g.edit("FIO");
    ASSERT_TRUE(e);
    TEditButtonControlEx* b = e->StyleButton();
    // The image is grabbed before the click, so the button is drawn in its released state.
    const QImage plain = b->grab().toImage();
    click(b, b->rect().center());
    EXPECT_EQ(gridClicks, 1);
    EXPECT_EQ(columnClicks, 1);
    // The dots are drawn in the button's text colour.
    bool dots = false;
    // The scan takes the row at half height and looks for any pixel in the button-text colour.
    for (int x = 0; x < plain.width(); ++x)
        dots = dots || plain.pixelColor(x, plain.height() / 2) == b->palette().color(QPalette::ButtonText);
    EXPECT_TRUE(dots);
}

TEST(InplaceEditor, AValueTheFieldRefusesIsReportedAndTheOldValueKept)
{
    Editing g;
    ctl::TScriptedMessageBoxPort port;
    TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
    ASSERT_TRUE(e);
    e->selectAll();
    // "ab" cannot become the integer field's value. The Return must not throw; it raises exactly
    // one message, leaves the typed text in the editor, and leaves the field at 1.
    key(e, Qt::Key_A, {}, "a");
    key(e, Qt::Key_B, {}, "b");
    EXPECT_NO_THROW(key(e, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(port.Count(), 1) << "the field's error is shown";
    EXPECT_EQ(e->text(), "ab") << "the typed text stays to be mended";
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 1);
    // Cancelling the record leaves the field at 1 as well.
    g.ds->Cancel();
    EXPECT_EQ(g.ds->FieldByName("NUM_VIDOH")->AsInteger(), 1);
}

// A flat editor's buttons show their edges while the pointer is over them: entering one makes them active, leaving
// them (onto the cell's text) does not. The pointer moves through the X server on a real one.
TEST(InplaceEditor, TheButtonsAreActiveWhileThePointerIsOverThem)
{
    Editing g;
    // A flat grid draws the buttons' edges only while the pointer is over them.
    g.grid.SetFlat(true);
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    TEditButtonControlEx* b = e->StyleButton();
    ASSERT_TRUE(b && b->isVisible());
    EXPECT_FALSE(b->Active());
    testutil::HoverTo(b, b->rect().center());
    // On a real X server the pointer moves asynchronously, so the check keeps processing events
    // until Active changes or the bound given as the second argument runs out.
    EXPECT_TRUE(testutil::PumpUntil([b] { return b->Active(); }, 30000)) << "the pointer is over the button";
    // A point 4 px in from the editor's left edge lies over the text, away from the buttons at the
    // right.
    testutil::HoverTo(e, QPoint(4, e->height() / 2));
    EXPECT_TRUE(testutil::PumpUntil([b] { return !b->Active(); }, 30000)) << "the pointer left the buttons";
}

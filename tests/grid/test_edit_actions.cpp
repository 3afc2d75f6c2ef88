// The grid in a window with an Edit menu: the standard edit actions enabled and run as the grid allows,
// the grid's own keys of those actions ahead of the window's shortcuts, and small behaviours a user
// meets around them (frozen columns, footer colours, sideways drag, the wheel, the active control).
#include "GridFixture.h"
#include "common/testutil.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/PopupListbox.h"
#include "platform/controls/StdActions.h"
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// A main window holding the journal grid and an Edit menu of the five standard actions, with an entry
// field beside the grid.
struct EditWindow {
    // Holds the central widget with the entry field and the grid, and a menu bar with the Edit
    // menu; the menu's actions are its children and go with it.
    QMainWindow window;
    // Points into owned for every use, so tests write w.j->grid whether or not the fixture is
    // owned here.
    JournalGrid* j = nullptr;
    QLineEdit* entry = nullptr;
    QMenu* edit = nullptr;
    TEditCut* cut = nullptr;
    TEditCopy* copy = nullptr;
    TEditPaste* paste = nullptr;
    TEditSelectAll* selectAll = nullptr;
    TEditDelete* del = nullptr;
    // Declared last, so it is destroyed before window; by then the destructor body has taken the
    // grid out of central, so window's destruction of its children never reaches the grid.
    std::unique_ptr<JournalGrid> owned;

    EditWindow()
    {
        owned = std::make_unique<JournalGrid>(8);
        j = owned.get();
        // With the confirmation off, the Delete key in the menu test removes a record without a
        // dialog to answer.
        j->grid.SetOptions(j->grid.Options() & ~bit(dgConfirmDelete));
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        entry = new QLineEdit;
        layout->addWidget(entry);
        // Reparents the fixture's own grid into this window; the destructor undoes this before the
        // fixture is destroyed.
        j->grid.setParent(central);
        layout->addWidget(&j->grid);
        window.setCentralWidget(central);
        edit = window.menuBar()->addMenu("Edit");
        cut = new TEditCut(edit);
        copy = new TEditCopy(edit);
        paste = new TEditPaste(edit);
        selectAll = new TEditSelectAll(edit);
        del = new TEditDelete(edit);
        edit->addActions({cut, copy, paste, selectAll, del});
        // The five actions' enabled states are worked out when the menu shows, which is why
        // enabled() opens the menu before reading them.
        TEditAction::UpdateOnShow(edit);
        window.resize(700, 360);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The grid must hold the focus at the start, because the actions serve whatever widget has
        // it.
        j->grid.setFocus();
        EXPECT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == &j->grid; }));
    }
    ~EditWindow()
    {
        j->grid.setParent(nullptr);  // the grid belongs to its fixture
    }
    // The enabled state of the five after the menu opened.
    std::vector<bool> enabled()
    {
        // The states are read only once the popup is visible, after the menu has updated them.
        edit->popup(window.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(testutil::PumpUntil([&] { return edit->isVisible(); }));
        std::vector<bool> v{cut->isEnabled(), copy->isEnabled(), paste->isEnabled(), selectAll->isEnabled(),
                            del->isEnabled()};
        edit->hide();
        // Hiding the menu alone does not return the focus, and the next key in a test must reach
        // the same widget as before.
        backToTheWindow();
        return v;
    }
    // A closed menu gives the activation back to its window (offscreen, the test does it).
    void backToTheWindow()
    {
        // The widget is taken before activating, so the wait checks that the focus comes back to
        // exactly it.
        QWidget* had = window.focusWidget();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == had; }));
    }
    void clickItem(QAction* a)
    {
        edit->popup(window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(testutil::PumpUntil([&] { return edit->isVisible(); }));
        // The click goes to the centre of the item's rectangle inside the menu, as a user's would.
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(a).center());
        backToTheWindow();
    }
};

// Every action the grid can serve; the tests set either this or 0.
constexpr TDBGridExEditActions allEditActions =
    bit(geaCutEx) | bit(geaCopyEx) | bit(geaPasteEx) | bit(geaDeleteEx) | bit(geaSelectAllEx);

} // namespace

TEST(EditActions, TheMenuIsEnabledByTheGridsChecksForTheActionsItServes)
{
    // The clipboard is not empty, so paste can be enabled; in "all, nothing selected" it is
    // enabled while cut and copy are not.
    QApplication::clipboard()->setText("x");
    struct Case {
        const char* what;
        TDBGridExEditActions actions;
        bool selectEverything;
        bool readOnly;
        std::vector<bool> want;  // cut, copy, paste, select all, delete
    };
    // For example "all, read-only" with everything selected: copy and select all stay enabled,
    // while cut, paste and delete, which would change the records, are disabled.
    const Case cases[] = {
        {"none served", 0, false, false, {false, false, false, false, false}},
        {"all, nothing selected", allEditActions, false, false, {false, false, true, true, true}},
        {"all, everything selected", allEditActions, true, false, {true, true, true, true, true}},
        {"all, read-only", allEditActions, true, true, {false, true, false, true, false}},
        {"copy alone", bit(geaCopyEx), true, false, {false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window per case, so no case's actions, read-only state or selection carries into
        // the next.
        EditWindow w;
        w.j->grid.SetEditActions(c.actions);
        w.j->grid.SetReadOnly(c.readOnly);
        if (c.selectEverything)
            w.j->grid.Selection().SelectAll();
        EXPECT_EQ(w.enabled(), c.want);
    }
}

TEST(EditActions, TheGridsKeysComeBeforeTheWindowsShortcutsOnlyForTheActionsItServes)
{
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served);
        EditWindow w;
        // A window shortcut of its own on Ctrl+C.
        int windowCopies = 0;
        QAction* own = w.edit->addAction("Copy the window");
        own->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        QObject::connect(own, &QAction::triggered, [&] { ++windowCopies; });
        // The Copy action's shortcut is cleared so that own alone holds Ctrl+C among the window's
        // shortcuts.
        w.copy->setShortcut({});
        w.j->grid.SetEditActions(served ? allEditActions : 0);
        QApplication::clipboard()->clear();
        // Ctrl+A comes first so that, when served, there is a whole selection for Ctrl+C to copy.
        QTest::keyClick(&w.j->grid, Qt::Key_A, Qt::ControlModifier);  // selects everything when served
        QTest::keyClick(&w.j->grid, Qt::Key_C, Qt::ControlModifier);
        // Lets any queued shortcut or action run before the clipboard is read.
        QApplication::processEvents();
        const QString copied = QApplication::clipboard()->text();
        // Served, the grid takes Ctrl+C itself: the window's action never fires and the clipboard
        // holds record text; not served, the key falls to the window's action, which counts but
        // writes nothing.
        if (served) {
            EXPECT_EQ(w.j->grid.Selection().SelectionType(), gstAll);
            EXPECT_EQ(windowCopies, 0);
            EXPECT_TRUE(copied.contains(QString::fromUtf8("Сидорова Анна"))) << copied.toStdString();
        } else {
            EXPECT_EQ(windowCopies, 1) << "left to the window";
            EXPECT_TRUE(copied.isEmpty());
        }
    }
}

TEST(EditActions, MenuItemsAndTheirShortcutsRunTheGridsOperations)
{
    EditWindow w;
    w.j->grid.SetEditActions(allEditActions);
    QApplication::clipboard()->clear();
    // Select all from the menu, then copy from the menu.
    w.clickItem(w.selectAll);
    EXPECT_EQ(w.j->grid.Selection().SelectionType(), gstAll);
    w.clickItem(w.copy);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QString::fromUtf8("Иванов Иван Иванович")));
    // Delete (the plain Delete key is the action's, not the grid's): one selected record goes.
    w.j->grid.Selection().Clear();
    w.j->ds->First();
    // A Ctrl-click marks a single row, giving a bookmark selection of one record.
    click(w.j->vp(), w.j->cell(2, 1), Qt::ControlModifier);  // marks one row
    ASSERT_EQ(w.j->grid.Selection().SelectionType(), gstRecordBookmarks);
    const int before = w.j->ds->RecordCount();
    QTest::keyClick(&w.j->grid, Qt::Key_Delete);
    EXPECT_EQ(w.j->ds->RecordCount(), before - 1);
    // Focus elsewhere: the actions are not the grid's, and the grid's records stay.
    w.entry->setFocus();
    ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == w.entry; }));
    // With the entry focused, no action is enabled, even though the grid keeps a selection.
    EXPECT_EQ(w.enabled(), (std::vector<bool>{false, false, false, false, false}));
}

TEST(GridSmallBehaviours, SetColFocusesAFrozenColumnInTheCurrentRow)
{
    JournalGrid j;
    // Without row select, and with editing on, SetCol moves the focused cell from column to
    // column.
    j.grid.SetOptions((j.grid.Options() & ~bit(dgRowSelect)) | bit(dgEditing));
    j.grid.SetFrozenCols(1);
    j.show();
    struct Case { int col; int want; };
    // Column 1 is the frozen one: the cases go into it, out to column 3 and back, and the row must
    // stay each time.
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{1, 1}}) {
        SCOPED_TRACE(c.col);
        const int row = j.grid.Row();
        j.grid.SetCol(c.col);
        EXPECT_EQ(j.grid.Col(), c.want);
        EXPECT_EQ(j.grid.Row(), row);
    }
}

TEST(GridSmallBehaviours, TheFooterTakesTheGridsColourAndFontUntilGivenItsOwn)
{
    JournalGrid j;
    j.grid.SetFooterRowCount(1);
    j.grid.Columns()[1]->Footer().SetValueType(fvtStaticText);
    j.grid.Columns()[1]->Footer().SetValue("итого");
    // The grid's colour and font are set before the footer has any of its own, so the footer
    // reports the grid's.
    j.grid.SetColor(gfx::clInfoBk);
    j.grid.Font().SetSize(13);
    EXPECT_EQ(j.grid.FooterColor(), gfx::clInfoBk);
    EXPECT_EQ(j.grid.FooterFont().Size(), 13);
    j.show();
    // The last row is the footer row; the pixel read is just inside the cell's lower-left corner.
    const QRect foot = j.grid.CellRect(j.grid.DataToRawColumn(3), j.grid.RowCount() - 1);
    EXPECT_EQ(j.image().pixelColor(foot.left() + 2, foot.bottom() - 2), gfx::ToQColor(gfx::clInfoBk));
    // Set on their own, they stay.
    j.grid.SetFooterColor(gfx::clAqua);
    j.grid.FooterFont().SetSize(10);
    j.grid.SetColor(gfx::clWindow);
    j.grid.Font().SetSize(8);
    EXPECT_EQ(j.grid.FooterColor(), gfx::clAqua);
    EXPECT_EQ(j.grid.FooterFont().Size(), 10);
    // Lets the repaint happen before the image is grabbed.
    QApplication::processEvents();
    EXPECT_EQ(j.image().pixelColor(foot.left() + 2, foot.bottom() - 2), gfx::ToQColor(gfx::clAqua));
}

TEST(GridSmallBehaviours, ARowSelectionDraggedPastTheRightEdgeScrollsTheColumns)
{
    JournalGrid j(8, {360, 260});
    j.grid.HorzScrollBar().SetTracking(true);
    j.show();
    ASSERT_EQ(j.grid.LeftCol(), 1);
    mouse(j.vp(), QEvent::MouseButtonPress, j.cell(0, 0));
    const QPoint outside(j.vp()->width() + 30, j.cell(1, 0).y());
    // The move carries LeftButton as held and NoButton as the cause, so it is a drag, 30 pixels
    // past the viewport's right edge; no release comes until the columns have scrolled past the
    // second.
    QMouseEvent move(QEvent::MouseMove, QPointF(outside), j.vp()->mapToGlobal(QPointF(outside)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(j.vp(), &move);
    EXPECT_TRUE(testutil::PumpUntil([&] { return j.grid.LeftCol() > 2; }, 10000));
    EXPECT_EQ(j.grid.Selection().SelectionType(), gstRecordBookmarks);
    // The release ends the drag and so the scrolling.
    mouse(j.vp(), QEvent::MouseButtonRelease, outside);
}

TEST(GridSmallBehaviours, TheWheelGoesToTheEditorsOpenListBeforeTheRecords)
{
    JournalGrid j;
    QStringList names;
    // Thirty names give the open list rows below its current one for the wheel to move to.
    for (int i = 0; i < 30; ++i)
        names << QStringLiteral("Name %1").arg(i);
    j.grid.SetOptions((j.grid.Options() & ~bit(dgRowSelect)) | bit(dgEditing));
    j.grid.Columns()[1]->SetPickList(&names);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j.grid));
    QTest::keyClick(&j.grid, Qt::Key_Right);
    QTest::keyClick(&j.grid, Qt::Key_F2);
    auto* e = dynamic_cast<TDBGridInplaceEdit*>(j.grid.InplaceEditor());
    ASSERT_TRUE(e);
    ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == e; }));
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(testutil::PumpUntil([&] { return e->ListVisible() && e->PickList()->isVisible(); }));
    const int record = j.ds->RecNo();
    const int current = e->PickList()->currentRow();
    auto wheel = [&](int delta) {
        const QPoint at = j.cell(3, 1);
        // A delta of -120 is one wheel notch towards the user, which scrolls down by one step.
        QWheelEvent w(QPointF(at), j.vp()->mapToGlobal(QPointF(at)), {}, QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(j.vp(), &w);
        QApplication::processEvents();
    };
    // With the list open, the notch moves the list's current row by one and leaves the record
    // where it is.
    wheel(-120);
    EXPECT_EQ(j.ds->RecNo(), record) << "the record stays";
    EXPECT_EQ(e->PickList()->currentRow(), current + 1) << "the list moved";
    // Closed, the wheel moves the record again.
    QTest::keyClick(e, Qt::Key_Escape);
    ASSERT_TRUE(testutil::PumpUntil([&] { return !e->ListVisible(); }));
    wheel(-120);
    // The same notch, with the list closed, moves to the next record.
    EXPECT_EQ(j.ds->RecNo(), record + 1);
}

TEST(GridSmallBehaviours, TheActiveControlIsTheWindowsFocusWidgetAlsoWhileAnotherWindowIsActive)
{
    EditWindow w;
    // The grid got the focus in the constructor and so is the window's focus widget.
    EXPECT_TRUE(w.j->grid.IsActiveControl());
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Another window is active, so the grid has no keyboard focus, yet it stays the active
    // control.
    EXPECT_FALSE(w.j->grid.hasFocus());
    EXPECT_TRUE(w.j->grid.IsActiveControl()) << "still the focus widget of its window";
    other.hide();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // Moving the focus to the entry inside the same window is what ends the grid being the active
    // control.
    w.entry->setFocus();
    ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == w.entry; }));
    EXPECT_FALSE(w.j->grid.IsActiveControl());
}

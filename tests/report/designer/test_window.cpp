// The designer window: its instances, captions, menus with the buttons' glyphs, and its tool windows.
#include "designerfixture.h"
#include "designerdialogs.h"

#include "report/designer/rpDock.h"
#include "report/rpCtrls.h"

#include <QAction>
#include <QMenu>
#include <QSet>

using namespace destest;

namespace {

// A solid 16 by 16 image, so the tool registered below has a glyph whose icon is not null.
QImage toolGlyph()
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(Qt::darkBlue);
    return g;
}

class WindowTest : public DesignerTest {};

} // namespace

TEST_F(WindowTest, OnlyTheFirstDesignerMayAddPagesAndNamesItsFile)
{
    form->FirstInstance = true; // whichever designer of this test program came first
    form->SetCurDocName(QStringLiteral("/tmp/REPORTS/Report.rpf"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Designer - Report.rpf"));
    // A designer made while another exists is not the first: its page button PgB1 and item N30 are
    // disabled, and SetCurDocName leaves its title without the file name.
    TrpDesignerForm second;
    EXPECT_FALSE(second.FirstInstance);
    EXPECT_FALSE(second.PgB1->isEnabled());
    EXPECT_FALSE(second.N30->isEnabled());
    second.SetCurDocName(QStringLiteral("/tmp/REPORTS/Report.rpf"));
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Designer"));
    // Points the global CurReport back at the fixture's report, whatever the second designer set
    // while it was being made.
    CurReport = report.get();
}

TEST_F(WindowTest, MenuItemsShowTheirButtonsGlyphs)
{
    EXPECT_FALSE(form->N46->icon().isNull());
    // MenuItemInfo finds the record that ties a menu item to the button whose glyph it shows; here
    // N46 is tied to UndoB and N41 to PgB1.
    ASSERT_TRUE(form->MenuItemInfo(form->N46));
    EXPECT_EQ(form->MenuItemInfo(form->N46)->Btn, form->UndoB);
    ASSERT_TRUE(form->MenuItemInfo(form->N41));
    EXPECT_EQ(form->MenuItemInfo(form->N41)->Btn, form->PgB1);
    EXPECT_TRUE(form->N27->icon().isNull()) << "Delete has no button";
    ASSERT_TRUE(form->MenuItemInfo(form->N27)) << "every item of the main menus has its record";
    EXPECT_EQ(form->MenuItemInfo(form->N27)->Btn, nullptr);
    // A tool registered while a designer is registered becomes the last item of MastMenu with the
    // tool's glyph, and the item stays after the designer is unregistered with nullptr.
    rpRegisterDesigner(form.get());
    rpRegisterTool({QStringLiteral("Later tool"), toolGlyph(), [] {}});
    rpRegisterDesigner(nullptr);
    EXPECT_FALSE(form->MastMenu->actions().last()->icon().isNull());
}

TEST_F(WindowTest, PopUpItemsOfAnEarlierOpeningLeaveNoRecordBehind)
{
    // With a memo selected, the pop-up gains the text view's own items, so more than seven are
    // expected.
    Select({Memo(10, 10, 20, 20)});
    form->Popup1Popup();
    const QList<QAction*> first = form->Popup1->actions();
    ASSERT_GT(first.size(), 7) << "the text view adds its items";
    // Opening the pop-up again rebuilds its items, and the records made for the first set must go
    // with them.
    form->Popup1Popup();
    QSet<const QAction*> live;
    // Gathers every action of the main menus and pop-ups, with one level of sub-menus, as the
    // items alive now.
    for (QMenu* menu : {form->FileMenu, form->EditMenu, form->MastMenu, form->HelpMenu, form->Popup1, form->Popup2})
        for (QAction* a : menu->actions()) {
            live.insert(a);
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    live.insert(sub);
        }
    // A record whose action is not in this set would point at an item deleted by the rebuild.
    for (const TrpMenuItemInfo& info : form->MenuItems)
        EXPECT_TRUE(live.contains(info.MenuItem)) << "a record outlived its item";
    for (QAction* a : form->Popup1->actions())
        EXPECT_TRUE(form->MenuItemInfo(a)) << a->text().toStdString();
    ASSERT_TRUE(form->MenuItemInfo(form->N2));
    EXPECT_EQ(form->MenuItemInfo(form->N2)->Btn, form->CutB);
    EXPECT_FALSE(form->N2->icon().isNull());
}

TEST_F(WindowTest, UndoCommandsFollowTheHistory)
{
    TrpView* m = Memo(10, 10, 20, 20);
    EXPECT_FALSE(form->UndoB->isEnabled());
    Select({m});
    // BeforeChange and AfterChange bracket an edit, so the move from x 10 to 50 becomes one step
    // of the history.
    form->BeforeChange();
    m->x = 50;
    form->AfterChange();
    EXPECT_TRUE(form->UndoB->isEnabled());
    EXPECT_TRUE(form->N46->isEnabled());
    EXPECT_TRUE(form->Modified);
    // The menu item runs the same undo as UndoB, putting x back to 10 and enabling redo.
    form->N46->trigger();
    EXPECT_EQ(objects()[0]->x, 10);
    EXPECT_TRUE(form->RedoB->isEnabled());
    form->RedoB->OnClick();
    EXPECT_EQ(objects()[0]->x, 50);
    // Showing the designer again starts a clean history.
    form->FormShow();
    EXPECT_FALSE(form->RedoB->isEnabled());
    EXPECT_FALSE(form->UndoB->isEnabled());
    EXPECT_FALSE(form->Modified);
}

TEST_F(WindowTest, ToolWindowsAreTheDesignersOwnAndAboveNoOtherProgram)
{
    form->show();
    // FloatTo takes Panel5 out of its dock into a window of its own at (100, 100).
    form->Panel5->FloatTo(100, 100);
    QWidget* window = form->Panel5->GetFloatWindow();
    ASSERT_NE(window, nullptr);
    // A tool window of the designer is kept above it by the window manager, and under other programs'
    // windows: never top-most.
    for (QWidget* w : {window, form->InspectorWindow()}) {
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_EQ(w->parentWidget(), form.get());
        EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    }
    // The tool bars' places survive hiding and showing the designer.
    form->FormHide();
    // Docked while the designer is hidden: FormShow is expected to bring back the place the bar
    // had when FormHide ran, so it floats again.
    form->Panel5->DockTo(form->rpDock4, 0, 0);
    form->FormShow();
    EXPECT_TRUE(form->Panel5->IsFloat);
    form->hide();
}

TEST_F(WindowTest, TheDesignerOpensMaximisedWithItsCloseButtonWhole)
{
    bool maximised = false;
    {
        // The script answers the modal dialog ShowModal opens: it records whether it was maximised
        // and rejects it so ShowModal returns, and the block ends the script before the check.
        DialogScript script;
        script.Then([&maximised](QDialog& d) {
            maximised = d.windowState() & Qt::WindowMaximized;
            d.reject();
        });
        form->ShowModal();
    }
    EXPECT_TRUE(maximised);
    // "Close" beside its glyph, inside the button and the button inside its bar.
    const QFontMetrics fm(form->ExitB->font());
    // Two pixels, the 16-pixel glyph, the spacing and the caption's width: with Spacing 4 and a
    // caption 40 pixels wide, ExitB must be at least 62 pixels wide.
    EXPECT_GE(form->ExitB->width(), 2 + 16 + form->ExitB->Spacing() + fm.horizontalAdvance(form->ExitB->Caption()));
    // The button's right edge keeps at least two pixels inside Panel2.
    EXPECT_LE(form->ExitB->geometry().right(), form->Panel2->width() - 2);
}

TEST_F(WindowTest, AToolBarHiddenAndShownAgainReturnsToItsPlace)
{
    form->show();
    // The text bar is the middle of three rows: hidden, the rows close up; shown, it takes its row again.
    const auto places = [this] {
        QList<QRect> r;
        for (TrpToolBar* bar : {form->Panel1, form->Panel2, form->Panel3, form->Panel4, form->Panel5})
            r.append(bar->geometry());
        return r;
    };
    const QList<QRect> before = places();
    const int height = form->rpDock1->height();
    // Each item of the N37 sub-menu is picked twice: once to hide its bar, once to show it again.
    for (const auto& [item, bar] : {std::pair{form->Pan3, form->Panel3}, std::pair{form->Pan4, form->Panel4}}) {
        SCOPED_TRACE(item->objectName().toStdString());
        PickMenu(form->EditMenu, {form->N37->menuAction(), item});
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(bar->isVisible());
        PickMenu(form->EditMenu, {form->N37->menuAction(), item});
        EXPECT_TRUE(bar->isVisible());
        // Showing the bar again puts all five bars back in their first rectangles and leaves
        // rpDock1's height as it was.
        EXPECT_EQ(places(), before);
        EXPECT_EQ(form->rpDock1->height(), height);
    }
    // Two rows down: with a RowSize of 26, Panel1 is at y 52.
    EXPECT_EQ(form->Panel1->y(), 2 * form->rpDock1->RowSize) << "the rectangle bar below it again";
    form->hide();
}

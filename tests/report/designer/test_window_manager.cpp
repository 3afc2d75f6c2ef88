// The designer under a window manager (openbox), driven by the real pointer and keyboard: its tool windows are
// moved by their title bars as any window is, and stay the same windows while they move; its menus are reached
// from the keyboard.
#include "designerfixture.h"

#include "common/dialogscript.h"
#include "common/testutil.h"
#include "report/designer/rpDock.h"
#include "report/designer/rpInspForm.h"
#include "platform/system/ChildProcess.h"
#include "platform/controls/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <cstdio>

using namespace destest;

namespace {

class WindowManagerTest : public DesignerTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs a window manager: ctest runs it as report_designer.UnderWindowManager";
        // A session as the engine starts one: the window on the screen, then the session begun.
        form->FormHide();
        form->resize(1000, 720);
        form->move(100, 100);
        form->show();
        Show();
        // The inspector shown after the designer must not take the keys from it.
        const bool active = testutil::PumpUntil([this] { return form->isActiveWindow(); }, 30000);
        const QWidget* other = QApplication::activeWindow();
        ASSERT_TRUE(active) << "the active window is " << (other ? other->windowTitle().toStdString() : "none");
    }
    void TearDown() override
    {
        if (form)
            form->hide();
    }

    static void Pointer(const QStringList& arguments) { ASSERT_TRUE(testutil::XdoTool(arguments)); }
    static void MoveTo(QPoint at)
    {
        Pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        ASSERT_TRUE(testutil::PumpUntil([at] { return QCursor::pos() == at; }, 30000));
    }

    // Presses at `grip`, moves right in four steps of 50 pixels, releases; the window is on its way with
    // the pointer (or, for a window that moves itself, once released). The distance it went.
    QPoint Drag(QWidget* window, QPoint grip)
    {
        const QPoint start = window->frameGeometry().topLeft();
        MoveTo(grip);
        Pointer({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 4; ++step)
            MoveTo(grip + QPoint(50 * step, 0));
        Pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        testutil::PumpUntil([window, start] { return window->frameGeometry().topLeft() == start + QPoint(200, 0); }, 30000);
        return window->frameGeometry().topLeft() - start;
    }

    static std::string Where(QWidget* w)
    {
        const QRect f = w->frameGeometry(), g = w->geometry();
        return QStringLiteral("frame %1,%2 %3x%4 client %5,%6 visible %7 exposed %8")
            .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).arg(g.x()).arg(g.y())
            .arg(w->isVisible()).arg(w->windowHandle() && w->windowHandle()->isExposed())
            .toStdString();
    }
    static bool Framed(QWidget* w)
    {
        return w->windowHandle() && w->windowHandle()->isExposed() && w->frameGeometry().top() < w->geometry().top();
    }
};

} // namespace

TEST_F(WindowManagerTest, TheInspectorAndAFloatingToolBarAreDraggedByTheirCaptions)
{
    auto* inspector = static_cast<TrpInspForm*>(form->InspectorWindow());
    inspector->move(300, 300);
    inspector->show();
    ASSERT_TRUE(testutil::PumpUntil([inspector] {
        return inspector->windowHandle() && inspector->windowHandle()->isExposed() && inspector->pos() == QPoint(300, 300);
    }, 30000)) << "the inspector is not where it was put: " << Where(inspector);
    const WId inspectorId = inspector->winId();
    // Its caption, left of the middle (the close box is at the right).
    const QRect caption = inspector->CaptionRect();
    const QPoint moved = Drag(inspector, inspector->mapToGlobal(caption.center() - QPoint(caption.width() / 4, 0)));
    EXPECT_EQ(moved, QPoint(200, 0));
    EXPECT_EQ(inspector->winId(), inspectorId) << "the same window, never made again";
    std::printf("inspector moved by (%d, %d) under %s\n", moved.x(), moved.y(), qgetenv("VELT_WINDOW_MANAGER").constData());

    // A floating tool bar draws its own caption and moves itself.
    const QPoint floatAt = form->pos() + QPoint(400, 300);
    form->Panel5->FloatTo(floatAt.x(), floatAt.y());
    TrpFloatWindow* window = form->Panel5->GetFloatWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testutil::PumpUntil([window, floatAt] {
        return window->windowHandle() && window->windowHandle()->isExposed() && window->pos() == floatAt;
    }, 30000));
    const WId windowId = window->winId();
    const QPoint barCaption = window->mapToGlobal(window->CaptionRect().center() - QPoint(window->CaptionRect().width() / 4, 0));
    const QPoint floated = Drag(window, barCaption);
    EXPECT_EQ(floated, QPoint(200, 0));
    EXPECT_EQ(window->winId(), windowId);
    EXPECT_TRUE(form->Panel5->IsFloat) << "dragged over the page, it stays afloat";
    std::printf("floating tool bar moved by (%d, %d)\n", floated.x(), floated.y());
}

namespace {

// The windows the manager manages, bottom to top.
QList<WId> Stacking()
{
    sys::TChildProcess xprop;
    if (!xprop.Start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}) ||
        !testutil::PumpUntil([&xprop] { return !xprop.Running(); }, 30000))
        return {};
    QList<WId> ids;
    const QString said = QString::fromLatin1(xprop.Output());
    for (const QString& word : said.mid(said.indexOf(QLatin1Char('#')) + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(word.trimmed().toULongLong(nullptr, 16));
    return ids;
}

} // namespace

TEST_F(WindowManagerTest, ToolWindowsStandAboveTheDesignerWhileItIsActiveAndUnderOtherPrograms)
{
    QWidget* inspector = form->InspectorWindow();
    inspector->move(form->x() + 300, form->y() + 300);
    inspector->show();
    form->Panel5->FloatTo(form->x() + 500, form->y() + 300);
    TrpFloatWindow* floating = form->Panel5->GetFloatWindow();
    ASSERT_NE(floating, nullptr);
    const WId designer = form->winId(), tools[] = {inspector->winId(), floating->winId()};
    // Above the designer: the manager lists each tool window after it.
    const auto above = [](WId a, WId b) {
        const QList<WId> ids = Stacking();
        return ids.contains(a) && ids.contains(b) && ids.indexOf(a) > ids.indexOf(b);
    };
    for (WId tool : tools)
        EXPECT_TRUE(testutil::PumpUntil([&] { return above(tool, designer); }, 30000)) << "a tool window under the designer";

    // Another program's window, over the place of the tool windows: it comes on top of them.
    const QList<WId> ours = Stacking();
    sys::TChildProcess other;
    ASSERT_TRUE(other.Start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"),
                                                      QStringLiteral("700x400+%1+%2").arg(form->x() + 250).arg(form->y() + 250)}));
    WId logo = 0;
    ASSERT_TRUE(testutil::PumpUntil([&] {
        for (WId id : Stacking())
            if (!ours.contains(id))
                logo = id;
        return logo != 0;
    }, 30000)) << "xlogo did not come up";
    for (WId tool : tools)
        EXPECT_TRUE(testutil::PumpUntil([&] { return above(logo, tool); }, 30000)) << "a tool window above another program";

    // The designer clicked, active again: the tool windows come up with it, above the other program.
    const QPoint status = form->StatusBar1->mapToGlobal(form->StatusBar1->rect().center());
    MoveTo(status);
    Pointer({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(testutil::PumpUntil([this] { return form->isActiveWindow(); }, 30000));
    for (WId tool : tools) {
        EXPECT_TRUE(testutil::PumpUntil([&] { return above(tool, logo) && above(tool, designer); }, 30000));
    }
    EXPECT_TRUE(above(designer, logo));
    other.Kill();
    other.WaitForEnd(30000);
}

TEST_F(WindowManagerTest, F10OrALoneAltOpensTheMenusAndTheArrowsWalkThemNotTheSelection)
{
    TrpView* left = Memo(100, 100, 80, 20, "left");
    TrpView* right = Memo(300, 100, 80, 20, "right");
    form->RedrawPage();
    Select({left});
    const QMenuBar& bar = *form->MainMenu1;
    const auto atRest = [&] {
        return !QApplication::activePopupWidget() && !bar.hasFocus() && form->isActiveWindow();
    };

    // Through the menus and out again: the arrows walked them, and the selection stayed where it was.
    for (const char* keys : {"F10 Down Right Down Left Escape Escape", "Alt_L Down Down Escape F10"}) {
        SCOPED_TRACE(keys);
        testutil::TypeKeys(keys);
        ASSERT_TRUE(testutil::PumpUntil(atRest, 30000));
        EXPECT_TRUE(left->Selected);
        EXPECT_FALSE(right->Selected);
        EXPECT_EQ(QPoint(left->x, left->y), QPoint(100, 100));
    }
    // The keyboard is back on the page: Right selects the next view to the right.
    testutil::TypeKeys("Right");
    EXPECT_TRUE(testutil::PumpUntil([&] { return right->Selected && !left->Selected; }, 30000));

    // An item of a menu other than the first, run by Return.
    testutil::TypeKeys("F10 Right Down");
    ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::activePopupWidget() == form->EditMenu; }, 30000));
    for (int step = 0; step < 20 && testutil::KeyboardOn(bar) != form->N28; ++step) {
        QAction* was = testutil::KeyboardOn(bar);
        testutil::TypeKeys("Down");
        ASSERT_TRUE(testutil::PumpUntil([&] { return testutil::KeyboardOn(bar) != was; }, 30000));
    }
    ASSERT_EQ(testutil::KeyboardOn(bar), form->N28) << "\"Select all\" is never reached";
    testutil::TypeKeys("Return");
    EXPECT_TRUE(testutil::PumpUntil([&] { return left->Selected && right->Selected && atRest(); }, 30000));
}

TEST_F(WindowManagerTest, TheInspectorsCaptionRollsItUpAndDownByADoubleClick)
{
    auto* inspector = static_cast<TrpInspForm*>(form->InspectorWindow());
    inspector->move(form->x() + 300, form->y() + 300);
    inspector->show();
    ASSERT_TRUE(testutil::PumpUntil([inspector] { return inspector->windowHandle() && inspector->windowHandle()->isExposed(); }, 30000));
    const QRect shown = inspector->geometry();
    const QRect caption = inspector->CaptionRect();
    const QPoint on = inspector->mapToGlobal(caption.center() - QPoint(caption.width() / 4, 0));
    MoveTo(on);
    Pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(testutil::PumpUntil([inspector] { return inspector->Panel1->isHidden(); }, 30000)) << Where(inspector);
    EXPECT_TRUE(testutil::PumpUntil([&] { return inspector->geometry().height() == caption.bottom() + 2; }, 30000))
        << "rolled up to its caption: " << Where(inspector);
    EXPECT_EQ(inspector->pos(), shown.topLeft()) << "in its place, not maximised";
    EXPECT_LT(inspector->width(), shown.width());
    // Its caption is still where it was: the same double click brings it down again.
    Pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(testutil::PumpUntil([&] { return !inspector->Panel1->isHidden() && inspector->geometry() == shown; }, 30000))
        << Where(inspector);
}

TEST_F(WindowManagerTest, ADragWhoseReleaseABoxTookEndsAndTheObjectStaysWhereItWasLeft)
{
    // Alt+F4 during a drag asks about the changes in a box of the toolkit's own, on the screen.
    ctl::TQtMessageBoxPort realBoxes;
    ctl::TMessageBoxPort* previous = ctl::SetMessageBoxPort(&realBoxes);
    TrpView* m = Memo(100, 100, 80, 20, "dragged");
    form->FileModified = true;
    form->RedrawPage();
    const QPoint grip = surface->mapToGlobal(QPoint(140, 110));
    MoveTo(grip);
    Pointer({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 3; ++step)
        MoveTo(grip + QPoint(16 * step, 0));
    ASSERT_TRUE(surface->Pressed) << "the drag is on";
    // The box comes up on the screen, modal, and is answered Cancel.
    testutil::DialogScript script;
    bool asked = false;
    script.Then([&asked](QDialog& box) {
        asked = box.isVisible() && box.isActiveWindow();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    testutil::TypeKeys("alt+F4");
    ASSERT_TRUE(testutil::PumpUntil([&] { return asked && !QApplication::activeModalWidget() && form->isActiveWindow(); }, 30000))
        << "no box asked";
    EXPECT_TRUE(form->isVisible()) << "Cancel keeps the designer";
    Pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
    // The pointer goes on without a button: nothing follows it.
    MoveTo(grip + QPoint(120, 60));
    MoveTo(grip + QPoint(160, 90));
    EXPECT_TRUE(testutil::PumpUntil([this] { return !surface->Pressed; }, 30000)) << "the drag goes on with no button held";
    const QRect left(m->x, m->y, m->dx, m->dy);
    MoveTo(grip + QPoint(200, 120));
    EXPECT_EQ(QRect(m->x, m->y, m->dx, m->dy), left) << "the object follows the pointer";
    EXPECT_LT(m->x, 100 + 120) << "left where the drag was, not where the pointer went after";
    ctl::SetMessageBoxPort(previous);
}

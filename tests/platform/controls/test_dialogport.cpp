#include "platform/controls/DialogPort.h"
#include "common/dialogscript.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPoint>
#include <QRegion>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Answers every dialog with its result and every file question with its result as the name.
class Answering : public ctl::TScopedDialogPort {
public:
    explicit Answering(int result) : result_(result) {}
    int Exec(QDialog&) override { return result_; }
    bool AskFile(ctl::TFileQuestion& question, QWidget*) override
    {
        question.FileName = QString::number(result_);
        question.FilterIndex = 2;
        return true;
    }
    void Popup(QMenu&, const QPoint&) override { ++popups; }
    int popups = 0;

private:
    int result_;
};

} // namespace

// A port is in force for its scope only, however the scope ends, and the one it replaced answers again.
TEST(DialogPort, AScopedPortAnswersForItsScopeAndPutsBackTheOneItReplaced)
{
    QDialog dialog;
    QMenu menu;
    Answering outer(5);
    {
        Answering inner(7);
        EXPECT_EQ(ctl::ExecDialog(dialog), 7);
        ctl::TFileQuestion question;
        question.Filters = QStringList{"A (*.a)", "B (*.b)"};
        EXPECT_TRUE(ctl::AskFile(question, nullptr));
        EXPECT_EQ(question.FileName, "7");
        EXPECT_EQ(question.FilterIndex, 2);
        ctl::PopupMenu(menu, QPoint());
        EXPECT_EQ(inner.popups, 1);
    }
    EXPECT_EQ(ctl::ExecDialog(dialog), 5);
    try {
        Answering failing(9);
        throw std::runtime_error("a failed check leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ctl::ExecDialog(dialog), 5);
    ctl::PopupMenu(menu, QPoint());
    EXPECT_EQ(outer.popups, 1);
}

// On a real X server without a window manager, where the server answers a dialog's going at once: by the time
// ExecDialog returns, the part of the window beneath that the dialog covered has been drawn again (the X server
// has seen it), so a caller that works a while after its dialog repaints the window in one pass afterwards
// rather than having that part follow in passes of its own.
TEST(DialogPortOnScreen, ThePartOfTheWindowADialogCoveredIsDrawnAgainBeforeItsCallerGoesOn)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server";
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The window's repaints as the X server sees them, from a connection of our own.
    xcb_connection_t* mine = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(mine));
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(mine, &xcb_damage_id);
    ASSERT_TRUE(damage && damage->present);
    std::free(xcb_damage_query_version_reply(mine, xcb_damage_query_version(mine, 1, 1), nullptr));
    const xcb_damage_damage_t watch = xcb_generate_id(mine);
    xcb_damage_create(mine, watch, xcb_window_t(window.winId()), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // What both connections asked has been done, and what the window's first paints reported is read.
    const auto roundTrips = [&] {
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        std::free(xcb_get_input_focus_reply(mine, xcb_get_input_focus(mine), nullptr));
    };
    const auto drawn = [&] {
        QRegion region;
        while (xcb_generic_event_t* e = xcb_poll_for_event(mine)) {
            if ((e->response_type & 0x7f) == damage->first_event + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                region += QRect(d->area.x, d->area.y, d->area.width, d->area.height);
            }
            std::free(e);
        }
        return region;
    };
    QTest::qWait(0);
    roundTrips();
    drawn();

    testutil::OnScreenDialogs port;
    QDialog dialog(&window);
    dialog.setGeometry(200, 150, 200, 150);
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, &dialog, [&] {
        if (dialog.windowHandle() && dialog.windowHandle()->isExposed())
            dialog.accept();
    });
    shown.start(10);
    EXPECT_EQ(ctl::ExecDialog(dialog), QDialog::Accepted);
    // No event loop has run since: only what ExecDialog did itself is on the screen.
    roundTrips();
    const QRect covered(100, 50, 200, 150); // the dialog's place, in the window's coordinates
    EXPECT_TRUE(drawn().contains(covered));
    xcb_disconnect(mine);
}

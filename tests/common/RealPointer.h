#pragma once
// The pointer as a user moves it: on a real X server through the server itself (xdotool), so that the toolkit
// meets what a user's hand gives it (crossing events, windows opened under the pointer, keys held meanwhile);
// offscreen as the events the window system would send to the widget. Points are in the widget's coordinates;
// each step returns once the toolkit has had its event.
#include "common/testutil.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace testutil {

class Pointer {
public:
    explicit Pointer(QWidget* w) : w_(w) {}
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    // The left button.
    void press(QPoint p) { step(QEvent::MouseButtonPress, p, {QStringLiteral("mousedown"), QStringLiteral("1")}); }
    void release(QPoint p) { step(QEvent::MouseButtonRelease, p, {QStringLiteral("mouseup"), QStringLiteral("1")}); }
    void moveTo(QPoint p) { step(QEvent::MouseMove, p, {}); }
    // Holds these keys down (Ctrl and Shift) for the steps that follow, until hold() is called with others.
    void hold(Qt::KeyboardModifiers keys)
    {
        if (RealX()) {
            const QStringList up = keyNames(keys_ & ~keys), down = keyNames(keys & ~keys_);
            if (!up.isEmpty())
                XdoTool(QStringList{QStringLiteral("keyup")} + up);
            if (!down.isEmpty())
                XdoTool(QStringList{QStringLiteral("keydown")} + down);
        }
        keys_ = keys;
    }
    ~Pointer() { hold({}); }
    // Off the widget's window to a free place of the screen beside it; the pointer must be on the widget. Returns
    // once the widget has had its Leave.
    void leave()
    {
        if (!RealX()) {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w_, &e);
            return;
        }
        QWidget* window = w_->window();
        const QRect frame = window->frameGeometry().translated(ServerPos(window, {}) - window->mapToGlobal(QPoint())),
                    screen = w_->screen()->geometry();
        const int x = frame.right() + 20 <= screen.right() ? frame.right() + 20 : frame.left() - 20;
        const QPoint off(x, frame.center().y());
        Seen seen(QEvent::Leave, off, w_);
        qApp->installEventFilter(&seen);
        serverMove(off);
        EXPECT_TRUE(PumpUntil([&] { return seen.seen; }, 30000)) << "the widget had no Leave";
        qApp->removeEventFilter(&seen);
    }

private:
    // Sees the toolkit's event of that kind reach the widget (or a widget in it, for the pointer's events) at that
    // place of the screen: a window in front of the widget there gets the event instead.
    struct Seen : QObject {
        QEvent::Type type;
        QPoint at;
        QWidget* of;
        bool seen = false;
        Seen(QEvent::Type t, QPoint p, QWidget* o) : type(t), at(p), of(o) {}
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() != type || !watched->isWidgetType())
                return false;
            auto* w = static_cast<QWidget*>(watched);
            if (type == QEvent::Leave)
                seen = seen || w == of;
            else if ((w == of || of->isAncestorOf(w)) && static_cast<QMouseEvent*>(e)->globalPosition().toPoint() == at)
                seen = true;
            return false;
        }
    };
    static QStringList keyNames(Qt::KeyboardModifiers keys)
    {
        QStringList names;
        if (keys & Qt::ControlModifier)
            names << QStringLiteral("ctrl");
        if (keys & Qt::ShiftModifier)
            names << QStringLiteral("shift");
        return names;
    }
    void step(QEvent::Type type, QPoint p, const QStringList& button)
    {
        if (!RealX()) {
            held_ = type == QEvent::MouseButtonPress || (held_ && type == QEvent::MouseMove);
            const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, QPointF(p), w_->mapToGlobal(QPointF(p)), changed, held_ ? Qt::LeftButton : Qt::NoButton,
                          keys_);
            QApplication::sendEvent(w_, &e);
            return;
        }
        // The window may still be on its way to the screen, or a window manager may move it yet: the pointer goes
        // where the server has the widget once its window is shown, and a move goes again should the server move the
        // window before the toolkit has had the event.
        EXPECT_TRUE(PumpUntil([this] {
            const QWindow* h = w_->window()->windowHandle();
            return h && h->isExposed();
        }, 30000)) << "the widget's window is not on the screen";
        Seen seen(type, {}, w_);
        qApp->installEventFilter(&seen);
        QElapsedTimer waited;
        waited.start();
        do {
            const QPoint global = ServerPos(w_, p);
            seen.at = global;
            // xdotool's --sync waits for the pointer to move: a move to where the pointer already is goes a pixel
            // aside first, so that the toolkit still has its event there.
            if (type == QEvent::MouseMove && QCursor::pos() == global)
                serverMove(global + QPoint(1, 0));
            if (QCursor::pos() != global)
                serverMove(global);
            if (!button.isEmpty())
                XdoTool(button);
            PumpUntil([&] { return seen.seen || (button.isEmpty() && ServerPos(w_, p) != global); },
                      int(std::max<qint64>(0, 30000 - waited.elapsed())));
        } while (!seen.seen && button.isEmpty() && waited.elapsed() < 30000);
        EXPECT_TRUE(seen.seen) << "no event " << type << " at " << p.x() << "," << p.y();
        qApp->removeEventFilter(&seen);
    }

    static void serverMove(QPoint global)
    {
        XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                 QString::number(global.y())});
    }

    QWidget* w_;
    bool held_ = false;
    Qt::KeyboardModifiers keys_;
};

// The pointer moved onto a point of the widget with no button held: on a real X server through the server, returning
// once the widget has had the move; offscreen through the offscreen platform's own pointer, which sends the move with
// the enter and leave a window system sends (a pop-up open takes them, as it does on a desktop).
inline void HoverTo(QWidget* w, QPoint p)
{
    if (RealX())
        Pointer(w).moveTo(p);
    else
        QTest::mouseMove(w, p);
}

} // namespace testutil

// A widget repainted as the main loop repaints it after a change: asked to update, then the events run until
// its paint has been made (into the window's kept backing store), as the program's own repaint goes.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace benchfx {

// Counts the paints of a widget for as long as it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// Runs the main loop until the counted widget has painted once more (at most a few seconds); false when it
// did not.
inline bool WaitForPaint(PaintCounter& paints, int before)
{
    for (int i = 0; i < 1000 && paints.count == before; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return paints.count > before;
}

// The widget asked to repaint, and the main loop run until it has.
inline bool Repaint(QWidget* w, PaintCounter& paints)
{
    const int before = paints.count;
    w->update();
    return WaitForPaint(paints, before);
}

} // namespace benchfx

/*
 * Puts a control inside a rim widget that paints a highlight ring around it while the keyboard
 * focus is in the control or one of its children, and makes chosen buttons react to Return and
 * Enter through an event filter. The rim follows the application's focus changes and repaints only
 * when the control is involved. Each button's filter is parented to that button, so it lives
 * exactly as long as the button.
 */
#include "platform/controls/KeyboardFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

namespace ctl {

namespace {

constexpr int kRimWidth = 2;

class TFocusRim : public QWidget {
public:
    // The control is moved into the rim's layout; margins of kRimWidth on every side leave a
    // two-pixel band around it for the ring to fill.
    TFocusRim(QWidget* control, QWidget* parent) : QWidget(parent), control_(control)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kRimWidth, kRimWidth, kRimWidth, kRimWidth);
        layout->addWidget(control);
        // Repaints only when the focus leaves or enters the control or a child of it; the rim is
        // the context object, so the connection ends with the rim.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (holds(old) || holds(now))
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!holds(QApplication::focusWidget()))
            return;
        // The ring only: what the control leaves unpainted inside must not take the colour.
        QPainter painter(this);
        // Clips to the outer rectangle minus the inner one: a 100x30 rim paints only its two-pixel
        // border, and the inner 96x26 stays as the control paints it.
        painter.setClipRegion(QRegion(rect()) - QRegion(rect().adjusted(kRimWidth, kRimWidth, -kRimWidth, -kRimWidth)));
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }

private:
    bool holds(const QWidget* focus) const
    {
        return control_ && focus && (focus == control_ || control_->isAncestorOf(focus));
    }
    // A QPointer turns null once the control is destroyed, so holds then answers false and the rim
    // paints nothing.
    QPointer<QWidget> control_;
};

class TReturnPresses : public QObject {
public:
    explicit TReturnPresses(QAbstractButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == button_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Only a bare Return or Enter counts; keypad Enter carries KeypadModifier, which is
            // masked off, while Ctrl+Return passes on untouched.
            if (enter && !(key->modifiers() & ~Qt::KeypadModifier)) {
                if (button_->isEnabled())
                    button_->click();
                // Consumed even when the button is disabled, so the key goes no further than the
                // button it was pressed on.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* button_;
};

} // namespace

QWidget* FocusRim(QWidget* control, QWidget* parent)
{
    return new TFocusRim(control, parent);
}

void PressOnReturn(std::initializer_list<QAbstractButton*> buttons)
{
    for (QAbstractButton* b : buttons)
        b->installEventFilter(new TReturnPresses(b));
}

} // namespace ctl

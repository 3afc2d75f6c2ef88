#include "platform/controls/KeyboardMenuBar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace ctl {

namespace {

// The bar's navigation is entered by a lone Alt only: the bar watches its window for an Alt press that nothing
// else takes and acts on its release. F10 is turned into that same press and release, to the same receiver,
// so that both keys take one road and the bar keeps its own state (the control to give the keyboard back to,
// a second press leaving).
class TMenuBarF10 : public QObject {
public:
    explicit TMenuBarF10(QMenuBar* bar) : QObject(bar), bar_(bar)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now == bar_ && old && old != bar_ && old->window() == bar_->window())
                keyboardWasOn_ = old;
        });
    }
    ~TMenuBarF10() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::MenuBarFocusReason)
            QMetaObject::invokeMethod(this, [this] { giveBackStaleFocus(); }, Qt::QueuedConnection);
        if (watched == bar_->window()) {
            if (event->type() == QEvent::WindowDeactivate && !QGuiApplication::focusWindow()) {
                deactivatedToNothing_ = true;
                keyboardModeAtLoss_ = bar_->hasFocus() && bar_->activeAction() && !QApplication::activePopupWidget();
            } else if (event->type() == QEvent::WindowActivate) {
                deactivatedToNothing_ = false;
            }
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (event->spontaneous())
            takeBackStaleDeactivation(static_cast<QWidget*>(watched));
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* receiver = static_cast<QWidget*>(watched);
        if (!ours(receiver) || !bar_->isVisible() || !bar_->isEnabled())
            return false;
        if (key->isAutoRepeat())
            return true;
        if (qobject_cast<QMenu*>(receiver)) {
            // Alt closes the menu it is pressed in; F10 closes them all, down to the bar, which then leaves.
            for (QWidget* open = receiver; open && qobject_cast<QMenu*>(open) && ours(open);) {
                alt(open);
                QWidget* next = QApplication::activePopupWidget();
                if (next == open)
                    break;
                open = next;
            }
        } else {
            alt(receiver);
        }
        return true;
    }

private:
    static void alt(QWidget* receiver)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(receiver, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &release);
    }

    // The bar gives the keyboard back when its navigation ends while it has it. An item that opens a dialog from
    // the bar ends it while the dialog's window, not the bar's, is active: the window, active again, would put
    // the keyboard on the bar with nothing chosen, where no key does anything.
    void giveBackStaleFocus()
    {
        if (!bar_->hasFocus() || bar_->activeAction() || QApplication::activePopupWidget())
            return;
        QWidget* back = keyboardWasOn_;
        if (back && back->window() == bar_->window() && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
        else
            bar_->window()->setFocus(Qt::OtherFocusReason);
    }

    // After a dialog of ours closes, the platform may still let the application go inactive late, although the
    // window server kept the keyboard on this window: its keys still come here, but with no active window no
    // control has the keyboard and the bar's navigation ends. A key from the window server proves the window has
    // it: take the activation back before the key is handled, and the navigation the late loss ended with it.
    void takeBackStaleDeactivation(QWidget* receiver)
    {
        if (!deactivatedToNothing_ || QGuiApplication::focusWindow() || QApplication::activeWindow() ||
            QApplication::activeModalWidget() || receiver->window() != bar_->window() || !bar_->window()->isVisible())
            return;
        deactivatedToNothing_ = false;
        QApplication::setActiveWindow(bar_->window());
        if (keyboardModeAtLoss_ && !bar_->hasFocus() && bar_->isVisible() && bar_->isEnabled())
            alt(bar_);
    }

    // A control of the bar's window, or a menu of the bar (its submenus included).
    bool ours(const QWidget* receiver) const
    {
        if (receiver->window() == bar_->window())
            return true;
        for (const QWidget* w = receiver; qobject_cast<const QMenu*>(w); w = w->parentWidget())
            if (w->parentWidget() == bar_)
                return true;
        return false;
    }

    QMenuBar* bar_;
    QPointer<QWidget> keyboardWasOn_;
    bool deactivatedToNothing_ = false; // the window lost the activation to no window of ours
    bool keyboardModeAtLoss_ = false;
};

// The platform's style draws a bar's item as chosen only while its menu is open: an operator walking the bar
// with the arrows would not see which item Return runs.
class TKeyboardMenuBarStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && widget && widget->hasFocus()) {
            QStyleOptionMenuItem chosen(*item);
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// One for every bar; the application owns it, since a widget's style must outlive the widget's own children.
QStyle* keyboardMenuBarStyle()
{
    static QPointer<TKeyboardMenuBarStyle> style;
    if (!style) {
        style = new TKeyboardMenuBarStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void KeyboardMenuBar(QMenuBar* bar)
{
    bar->setStyle(keyboardMenuBarStyle());
    new TMenuBarF10(bar);
}

} // namespace ctl

#include "platform/controls/DialogPort.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QFileDialog>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace ctl {

namespace {

TQtDialogPort g_qtPort;
TDialogPort* g_port = &g_qtPort;

#if QT_CONFIG(xcb)
// Qt's own connection to the X server; null on another window system.
xcb_connection_t* xConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
}

// The window that has the X server's keyboard. A round trip: what the server answered to every request so far
// has arrived as well.
xcb_window_t keyboardWindow(xcb_connection_t* c)
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return w;
}

bool windowManagerRuns(xcb_connection_t* c)
{
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* check = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = check && xcb_get_property_value_length(check) == 4;
    std::free(check);
    std::free(atom);
    return runs;
}
#endif

// Gives the keyboard back to the window (when given), and takes in the window system's answers to the dialog's
// going before the caller goes on: the part of the windows beneath that it uncovered is drawn again and the
// keyboard is back. A caller that then works a while (a filter read through a large journal) would otherwise
// find them waiting behind its own repaint, and the window would be drawn in several passes after the wait
// rather than one. The operator's keys typed ahead are left for what the caller shows next.
//
// A window manager gives the keyboard back by itself once the dialog has gone; asked again as well, it focuses
// the window a second time, in its own time, and the window is deactivated and activated anew (and repainted
// each time) while the caller works. So it is asked only when it has not done so within a moment.
// Draws again, at once, what the dialog covered of the program's windows (its place on the screen). The server's
// own word that the part is uncovered comes through the toolkit's reader thread, which a loaded machine may not
// have run yet when the caller goes on: the caller's work would then keep that part blank until after it.
void drawUncovered(const QRect& place, const QWidget* dialog)
{
    if (place.isEmpty())
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == dialog || !w->isVisible() || w->isMinimized() || !w->windowHandle() || !w->windowHandle()->isExposed())
            continue;
        const QRect inside = QRect(w->mapFromGlobal(place.topLeft()), place.size()) & w->rect();
        if (!inside.isEmpty())
            w->repaint(inside);
    }
}

void giveBack(const QPointer<QWidget>& window, const QRect& uncovered, const QWidget* dialog)
{
#if QT_CONFIG(xcb)
    constexpr int kWindowManagerMs = 30;
    if (xcb_connection_t* c = xConnection()) {
        if (window && windowManagerRuns(c)) {
            const auto target = xcb_window_t(window->winId());
            QElapsedTimer waited;
            waited.start();
            // The events taken in meanwhile may close the window.
            while (window && keyboardWindow(c) != target) {
                if (waited.elapsed() >= kWindowManagerMs) {
                    window->activateWindow();
                    break;
                }
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                QThread::msleep(1);
            }
        } else if (window) {
            window->activateWindow();
        }
        // A round trip: the server has taken the dialog off the screen before the part it covered is drawn.
        keyboardWindow(c);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        drawUncovered(uncovered, dialog);
        // The server's answers reach Qt through a thread of its own: the window's activation may still be on
        // its way. It is given the same moment.
        const QWindow* awaited = window ? window->windowHandle() : nullptr;
        if (awaited && QGuiApplication::focusWindow() != awaited) {
            QEventLoop wait;
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
            QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &wait, [&](QWindow* w) {
                if (w == awaited)
                    wait.quit();
            });
            bound.start(kWindowManagerMs);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return;
    }
#endif
    if (window)
        window->activateWindow();
}

// Runs a modal question; the window it was asked from gets the keyboard back when it ends. A window manager
// may leave no window active once a dialog has gone (openbox, when the dialog went before it had settled), and
// an operator at the keyboard alone would then have no way back in. Qt may also take the window it was asked
// from for the active one before the window system has given it the keyboard (its own guess when a modal
// window goes): the window is asked for again then, unless the window system has given it the keyboard. Only a
// window that another one took the keyboard from in the meantime is left alone.
template <class Run>
auto givingBack(const QWidget* dialog, Run run)
{
    const QPointer<QWidget> from = QApplication::activeWindow();
    const QPointer<const QWidget> asked = dialog;
    const auto result = run();
    const QWidget* active = QApplication::activeWindow();
    const bool back = from && from != dialog && from->isVisible() &&
                      (!active || active == from || active == dialog || !active->isVisible());
    // Where the dialog stood, its frame included; a dialog gone with its question covered nothing that is known.
    const QRect place = asked ? asked->frameGeometry() : QRect();
    giveBack(back ? from : QPointer<QWidget>(), place, asked.data());
    return result;
}

// The windows a modal one blocks, as the toolkit tells them, and the activation of one of them passed on.
class TModalGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::WindowBlocked:
            if (!blocked_.contains(w))
                blocked_.insert(w, connect(w, &QObject::destroyed, this, [this, w] { blocked_.remove(w); }));
            break;
        case QEvent::WindowUnblocked:
            if (blocked_.contains(w))
                disconnect(blocked_.take(w));
            break;
        case QEvent::WindowActivate:
            if (w->isWindow() && blocked_.contains(w))
                passOn();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Once the activation has settled: the modal window above every other, when it is free itself.
    void passOn()
    {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* active = QApplication::activeWindow();
            if (!modal || !modal->isVisible() || blocked_.contains(modal) || !active || !blocked_.contains(active))
                return;
            modal->raise();
            modal->activateWindow();
        });
    }

    QHash<QObject*, QMetaObject::Connection> blocked_;
    bool pending_ = false;
};

} // namespace

void GuardModalWindows()
{
    static TModalGuard* guard = nullptr;
    if (guard || !qApp)
        return;
    guard = new TModalGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
}

int ExecDialog(QDialog& dialog)
{
    GuardModalWindows();
    return givingBack(&dialog, [&] { return g_port->Exec(dialog); });
}

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

bool AskFile(TFileQuestion& question, QWidget* parent)
{
    // The file dialog is the port's own: any window of the question's that is no longer shown counts as it.
    return givingBack(nullptr, [&] { return g_port->AskFile(question, parent); });
}

void PopupMenu(QMenu& menu, const QPoint& at)
{
    g_port->Popup(menu, at);
}

int TQtDialogPort::Exec(QDialog& dialog)
{
    return dialog.exec();
}

bool TQtDialogPort::AskFile(TFileQuestion& question, QWidget* parent)
{
    QFileDialog dialog(parent, question.Caption);
    dialog.setAcceptMode(question.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(question.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The descriptions carry their patterns in brackets, which is what the dialog filters by.
    dialog.setNameFilters(question.Filters);
    if (question.FilterIndex >= 1 && question.FilterIndex <= question.Filters.size())
        dialog.selectNameFilter(question.Filters[question.FilterIndex - 1]);
    if (!question.FileName.isEmpty())
        dialog.selectFile(question.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    question.FileName = dialog.selectedFiles().first();
    question.FilterIndex = std::max(1, int(question.Filters.indexOf(dialog.selectedNameFilter())) + 1);
    return true;
}

void TQtDialogPort::Popup(QMenu& menu, const QPoint& at)
{
    menu.popup(at);
}

TScopedDialogPort::TScopedDialogPort() : previous_(g_port)
{
    g_port = this;
}

TScopedDialogPort::~TScopedDialogPort()
{
    g_port = previous_;
}

} // namespace ctl

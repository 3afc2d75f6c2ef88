#include "platform/controls/DialogPort.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QMainWindow>
#include <QFileDialog>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace ctl {

namespace {

TQtDialogPort g_qtPort;
TDialogPort* g_port = &g_qtPort;

// The window system's answers to a dialog's going, taken in before the caller goes on: the part of the windows
// beneath that it uncovered is drawn again and the keyboard is back. A caller that then works a while (a filter
// read through a large journal) would otherwise find them waiting behind its own repaint, and the window would
// be drawn in three passes after the wait rather than one. The operator's keys typed ahead are left for what the
// caller shows next.
void takeInWindowSystemAnswers()
{
#if QT_CONFIG(xcb)
    // A round trip: what the server answered to the requests so far has arrived.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
    if (!c)
        return;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
#endif
}

// Runs a modal question; the window it was asked from gets the keyboard back when it ends. A window manager
// may leave no window active once a dialog has gone (openbox, when the dialog went before it had settled), and
// an operator at the keyboard alone would then have no way back in. Qt may also take the window it was asked
// from for the active one before the window system has given it the keyboard (its own guess when a modal
// window goes): the window is asked for again then, which costs nothing when it already has it. Only a window
// that another one took the keyboard from in the meantime is left alone.
template <class Run>
auto givingBack(const QWidget* dialog, Run run)
{
    const QPointer<QWidget> from = QApplication::activeWindow();
    const auto result = run();
    const QWidget* active = QApplication::activeWindow();
    if (from && from != dialog && from->isVisible() &&
        (!active || active == from || active == dialog || !active->isVisible()))
        from->activateWindow();
    takeInWindowSystemAnswers();
    return result;
}

} // namespace

int ExecDialog(QDialog& dialog)
{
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

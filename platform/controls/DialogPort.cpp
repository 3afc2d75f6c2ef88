#include "platform/controls/DialogPort.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QFileDialog>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QHash>
#include <QTimer>

namespace ctl {

namespace {

TQtDialogPort g_qtPort;
TDialogPort* g_port = &g_qtPort;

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

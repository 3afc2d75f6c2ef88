/*
 * Turns the platform's box flags into a list of results in button order, with labels and a default
 * button, and sends every box through one port held in an atomic pointer. MessageBox runs the port
 * on the main thread through Synchronize. The Qt port builds a modal QMessageBox and maps the
 * clicked button back to its result. The test port takes steps one by one from a deque under a
 * mutex, records each box before its step runs, and writes the step's answer into that record
 * afterwards.
 */
#include "platform/controls/MessageBox.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/Synchronize.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace ctl {

namespace {

TQtMessageBoxPort g_qtPort;
// Atomic, so a test that swaps the port and a worker that shows a box each read a whole pointer;
// it starts on, and falls back to, g_qtPort.
std::atomic<TMessageBoxPort*> g_port{&g_qtPort};

} // namespace

// An unknown result gives an empty caption; the English labels carry accelerators except OK and
// Cancel, the Russian ones carry none.
QString ButtonText(int result, TLanguage language)
{
    if (language == TLanguage::English) {
        switch (result) {
        case IDOK: return QStringLiteral("OK");
        case IDCANCEL: return QStringLiteral("Cancel");
        case IDABORT: return QStringLiteral("&Abort");
        case IDRETRY: return QStringLiteral("&Retry");
        case IDIGNORE: return QStringLiteral("&Ignore");
        case IDYES: return QStringLiteral("&Yes");
        case IDNO: return QStringLiteral("&No");
        case IDALL: return QStringLiteral("&All");
        }
        return {};
    }
    switch (result) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QString::fromUtf8("Отмена");
    case IDABORT: return QString::fromUtf8("Прервать");
    case IDRETRY: return QString::fromUtf8("Повторить");
    case IDIGNORE: return QString::fromUtf8("Пропустить");
    case IDYES: return QString::fromUtf8("Да");
    case IDNO: return QString::fromUtf8("Нет");
    case IDALL: return QString::fromUtf8("Все");
    }
    return {};
}

namespace {

QMessageBox::ButtonRole buttonRole(int result)
{
    switch (result) {
    case IDOK: return QMessageBox::AcceptRole;
    case IDYES: return QMessageBox::YesRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL:
    case IDABORT: return QMessageBox::RejectRole;
    // Retry, Ignore and All take no standard role, so they are action buttons.
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

std::vector<int> ButtonResults(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_YESNOALL: return {IDYES, IDNO, IDALL};
    // Types with no case of their own (0x06, 0x08 to 0x0F) give a lone OK.
    default: return {IDOK};
    }
}

int DefaultResult(unsigned flags)
{
    const std::vector<int> results = ButtonResults(flags);
    // Bits 8 to 11 give the button's index: MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, index 1,
    // IDNO; MB_YESNO | MB_DEFBUTTON3 gives index 2, past the two results, so IDYES.
    const size_t index = (flags & MB_DEFMASK) >> 8;
    return index < results.size() ? results[index] : results.front();
}

int MessageBox(const QString& text, const QString& caption, unsigned flags, TLanguage language)
{
    int result = DefaultResult(flags);
    // On the main thread the lambda runs at once; a worker waits until the main thread has run it,
    // so result is written before it is read. An exception from the port is thrown again here.
    Synchronize([&] { result = g_port.load()->ShowIn(language, text, caption, flags); });
    return result;
}

TMessageBoxPort* SetMessageBoxPort(TMessageBoxPort* port)
{
    // Null installs g_qtPort, so g_port never holds null.
    return g_port.exchange(port ? port : &g_qtPort);
}

int TQtMessageBoxPort::Show(const QString& text, const QString& caption, unsigned flags)
{
    return ShowIn(TLanguage::Russian, text, caption, flags);
}

int TQtMessageBoxPort::ShowIn(TLanguage language, const QString& text, const QString& caption, unsigned flags)
{
    // Owned by the window the user is in (a modal one first, such as an act being filled in), so that it
    // stands above that window whatever window is open, and not behind it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // The main window becomes the owner only while it is visible; otherwise the box has no owner.
    if (!owner && MainWindow() && MainWindow()->isVisible())
        owner = MainWindow();
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const std::vector<int> results = ButtonResults(flags);
    std::vector<QAbstractButton*> buttons;
    for (int r : results)
        buttons.push_back(box.addButton(ButtonText(r, language), buttonRole(r)));
    const int def = DefaultResult(flags);
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] == def)
            box.setDefaultButton(static_cast<QPushButton*>(buttons[i]));
    }
    // Closing the window answers as the platform does: Cancel when there is one, else the only button.
    int escape = -1;
    for (size_t i = 0; i < results.size(); ++i) {
        // Cancel, or the only button of an OK-only box; Yes/No and Abort/Retry/Ignore get no
        // escape button and escape stays -1.
        if (results[i] == IDCANCEL || (results.size() == 1))
            escape = int(i);
    }
    if (escape >= 0)
        box.setEscapeButton(buttons[size_t(escape)]);
    ExecDialog(box);
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < results.size(); ++i) {
        if (buttons[i] == clicked)
            return results[i];
    }
    // Reached when no button was clicked: the escape button's result, else IDCANCEL, even for
    // MB_YESNO, whose buttons do not include it.
    return escape >= 0 ? results[size_t(escape)] : IDCANCEL;
}

TScriptedMessageBoxPort::TScriptedMessageBoxPort() : previous_(SetMessageBoxPort(this)) {}

TScriptedMessageBoxPort::~TScriptedMessageBoxPort()
{
    SetMessageBoxPort(previous_ == &g_qtPort ? nullptr : previous_);
}

void TScriptedMessageBoxPort::Answer(int result)
{
    // A step that ignores the box and gives a fixed answer.
    Then([result](const Asked&) { return result; });
}

void TScriptedMessageBoxPort::Then(Step step)
{
    std::lock_guard<std::mutex> g(lock_);
    script_.push_back(std::move(step));
}

std::vector<TScriptedMessageBoxPort::Asked> TScriptedMessageBoxPort::AskedSoFar() const
{
    std::lock_guard<std::mutex> g(lock_);
    return asked_;
}

QStringList TScriptedMessageBoxPort::Texts() const
{
    QStringList texts;
    for (const Asked& a : AskedSoFar())
        texts << a.text;
    return texts;
}

QStringList TScriptedMessageBoxPort::Captions() const
{
    QStringList captions;
    for (const Asked& a : AskedSoFar())
        captions << a.caption;
    return captions;
}

int TScriptedMessageBoxPort::Count() const
{
    std::lock_guard<std::mutex> g(lock_);
    return int(asked_.size());
}

void TScriptedMessageBoxPort::Clear()
{
    std::lock_guard<std::mutex> g(lock_);
    asked_.clear();
    script_.clear();
}

int TScriptedMessageBoxPort::Show(const QString& text, const QString& caption, unsigned flags)
{
    return ShowIn(TLanguage::Russian, text, caption, flags);
}

int TScriptedMessageBoxPort::ShowIn(TLanguage language, const QString& text, const QString& caption, unsigned flags)
{
    // Starts with the default result, which is the answer when the script is used up or empty.
    const Asked box{text, caption, flags, DefaultResult(flags), language};
    Step step;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!script_.empty()) {
            step = std::move(script_.front());
            script_.pop_front();
        }
        asked_.push_back(box);
        // The index is kept because the step runs unlocked and further boxes may be appended
        // meanwhile.
        index = asked_.size() - 1;
    }
    if (!step)
        return box.result;
    // Unlocked: a step that runs the event loop may meet further boxes.
    const int result = step(box);
    std::lock_guard<std::mutex> g(lock_);
    // Clear during the step may have emptied the record; the answer is then returned but not
    // stored.
    if (index < asked_.size())
        asked_[index].result = result;
    return result;
}

} // namespace ctl

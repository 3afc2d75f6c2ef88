#include "app/Program.h"

#include "core/Debug.h"
#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>

#include <exception>

int RunProgram(const QString& appDir, TfmMainOptions options)
{
    // Heard from the first moment: a signal before the window exists waits in the pipe for the first event loop.
    TfmMain* window = nullptr;
    const sys::TTerminationSignals endings([&window](int signal) {
        if (window)
            window->EndBySignal(signal);
        else
            QCoreApplication::exit(0); // the box telling why the window could not be made
    });
    try {
        TfmMain form(appDir, std::move(options));
        window = &form;
        // A signal that came during start-up must not leave a loop running that nothing ends.
        if (form.FormCreate() && !form.EndingSignal())
            QCoreApplication::exec();
        form.FormDestroy();
        if (form.EndingSignal())
            Dbg().Print("Программа закрыта по сигналу %s",
                        sys::TTerminationSignals::Name(form.EndingSignal()).toUtf8().constData());
        window = nullptr;
    } catch (const std::exception& e) {
        window = nullptr;
        ShowException(e);
    }
    return 0;
}

#include "app/Program.h"

#include "app/UnwatchedClose.h"
#include "Devices/Manager.h"
#include "core/Debug.h"
#include "core/KeptMeasurements.h"
#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>

#include <exception>

int RunProgram(const QString& appDir, TfmMainOptions options)
{
    TfmMain* window = nullptr;
    // Once the session ends the program, nobody is there to answer a box.
    TUnwatchedBoxes unwatched;
    // Heard from the first moment: a signal before the window exists waits in the pipe for the first event loop.
    const sys::TTerminationSignals endings([&](int signal) {
        unwatched.Install();
        if (window)
            window->EndBySignal(signal);
        else
            QCoreApplication::exit(0); // the box telling why the window could not be made
    });
    // The display gone: the close runs at once, where the toolkit tells it, since the toolkit ends the process
    // right after.
    const TDisplayLossWatch display([&](const QString& warning) {
        unwatched.Install();
        DbgPrintOrStandardError("Потеряно соединение с дисплеем (%s) - программа закрывается без вопроса оператору",
                                warning.toUtf8().constData());
        if (window) {
            window->EndEveryLoop();
            window->FormDestroy();
        }
        DbgPrintOrStandardError("Программа закрыта: потеряно соединение с дисплеем");
        // The process ends right after, without the rest of its teardown.
        TKeptMeasurements::WriteOutAll();
    }, [] {
        const int left = TManager::WriteOutQueued("программа закрыта по потере соединения с дисплеем");
        if (left > 0)
            DbgPrintOrStandardError("Измерений не передано в журнал при закрытии: %i (каждое из них - строкой "
                                    "\"измерение не записано в журнал\" в протоколе программы или, если протокол её "
                                    "не принял, в стандартном потоке ошибок)",
                                    left);
        // What the owners kept in memory, since they never get to go.
        TKeptMeasurements::WriteOutAll();
    });
    try {
        TfmMain form(appDir, std::move(options));
        window = &form;
        // A signal that came during start-up must not leave a loop running that nothing ends.
        if (form.FormCreate() && !form.EndingSignal())
            QCoreApplication::exec();
        form.FormDestroy();
        if (form.EndingSignal())
            DbgPrintOrStandardError("Программа закрыта по сигналу %s",
                                    sys::TTerminationSignals::Name(form.EndingSignal()).toUtf8().constData());
        window = nullptr;
    } catch (const std::exception& e) {
        window = nullptr;
        ShowException(e);
    }
    return 0;
}

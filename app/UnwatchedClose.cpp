#include "app/UnwatchedClose.h"

#include "core/Debug.h"
#include "platform/controls/Synchronize.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// The watch in force, for the toolkit's message handler, which takes no object.
TDisplayLossWatch* g_watch = nullptr;
QtMessageHandler g_previous = nullptr;

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The toolkit's own words first, where they went before.
    if (g_previous)
        g_previous(type, context, text);
    // Only the main thread's event processing ends the process on it.
    if (g_watch && ctl::IsMainThread() && TDisplayLossWatch::TellsDisplayLoss(text))
        g_watch->DisplayLost(text);
}

} // namespace

TUnwatchedBoxes::~TUnwatchedBoxes()
{
    if (installed_)
        ctl::SetMessageBoxPort(previous_);
}

void TUnwatchedBoxes::Install()
{
    if (installed_)
        return;
    installed_ = true;
    previous_ = ctl::SetMessageBoxPort(this);
}

QString TUnwatchedBoxes::LineStart()
{
    return QStringLiteral("Сообщение не показано (программа закрывается без оператора): ");
}

int TUnwatchedBoxes::ClosingAnswer(unsigned flags)
{
    const std::vector<int> results = ctl::ButtonResults(flags);
    for (int answer : {ctl::IDCANCEL, ctl::IDNO, ctl::IDABORT})
        if (std::find(results.begin(), results.end(), answer) != results.end())
            return answer;
    return results.front();
}

int TUnwatchedBoxes::Show(const QString& text, const QString& caption, unsigned flags)
{
    const int answer = ClosingAnswer(flags);
    QString words = text;
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    DbgLineOrStandardError((LineStart() + caption + QStringLiteral(": ") + words + QStringLiteral(" [ответ: ") +
                            ctl::ButtonText(answer, ctl::TLanguage::Russian) + QStringLiteral("]"))
                               .toStdString());
    return answer;
}

TDisplayLossWatch::TDisplayLossWatch(std::function<void(const QString&)> closing, std::function<void()> lastResort,
                                     std::chrono::milliseconds limit)
    : closing_(std::move(closing)), lastResort_(std::move(lastResort)), limit_(limit)
{
    g_watch = this;
    g_previous = qInstallMessageHandler(onToolkitMessage);
}

TDisplayLossWatch::~TDisplayLossWatch()
{
    qInstallMessageHandler(g_previous);
    g_watch = nullptr;
    g_previous = nullptr;
}

bool TDisplayLossWatch::TellsDisplayLoss(const QString& warning)
{
    // The toolkit's X11 platform, from its event processing or from the X library's I/O error handler.
    return warning.startsWith(QLatin1String("The X11 connection broke"));
}

void TDisplayLossWatch::DisplayLost(const QString& warning)
{
    // Once: the close below may meet the toolkit's warning again, and must not start over inside itself.
    static bool closing = false;
    if (!closing) {
        closing = true;
        // The close runs nested in whatever the main thread was doing: a box an instrument's thread waits for
        // never returns to it, and that thread then never ends. The process ends all the same.
        std::thread([limit = limit_, lastResort = lastResort_] {
            std::this_thread::sleep_for(limit);
            DbgLineOrStandardError("Закрытие после потери соединения с дисплеем не завершилось в срок - процесс завершается");
            if (lastResort)
                lastResort();
            ::_exit(1);
        }).detach();
        if (closing_)
            closing_(warning);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The toolkit's status, without its exit: the application's and the libraries' teardown would reach
    // for the display that is gone.
    ::_exit(1);
}

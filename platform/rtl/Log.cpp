#include "platform/rtl/Log.h"

#include <cstdio>
#include <mutex>

namespace rtl {
namespace {

std::mutex handlerMutex;

LogHandler& handler()
{
    static LogHandler* h = new LogHandler; // never destroyed: threads may log while the program ends
    return *h;
}

} // namespace

LogHandler SetLogHandler(LogHandler h)
{
    std::lock_guard<std::mutex> guard(handlerMutex);
    std::swap(handler(), h);
    return h;
}

void Log(const QString& text)
{
    LogHandler h;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        h = handler();
    }
    // Called outside the lock: a handler that logs on its own way never waits for itself.
    if (h)
        h(text);
    else
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QString ExceptionText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Only its kind can be told: the caller logs this text.
        return QStringLiteral("unknown exception");
    }
}

} // namespace rtl

#pragma once
// Lines the platform layers write to the program's log: errors they handle where they arise and that no
// caller could be told of (a table's failed final sync when it closes, a window update that raised on its way
// to the main thread, an undo that failed while an earlier error left its scope). The program's log points
// the one handler at itself; without a handler the lines go to the standard error.
#include <QString>

#include <exception>
#include <functional>

namespace rtl {

using LogHandler = std::function<void(const QString&)>;
// Sets the handler and returns the one it replaces. The handler may be called from any thread.
LogHandler SetLogHandler(LogHandler handler);
void Log(const QString& text);

// The text of an exception for a log line: its what(), or "unknown exception" for one that is no
// std::exception.
QString ExceptionText(const std::exception_ptr& error);

} // namespace rtl

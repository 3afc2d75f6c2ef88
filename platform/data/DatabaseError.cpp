/*
 * Keeps the message both as a QString and as the runtime_error text, and sends warnings to the
 * platform log.
 */
#include "platform/data/DatabaseError.h"

#include "platform/rtl/Log.h"

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

namespace dbf {

WarningHandler SetWarningHandler(WarningHandler h)
{
    return rtl::SetLogHandler(std::move(h));
}

void Warn(const QString& text)
{
    rtl::Log(text);
}

} // namespace dbf

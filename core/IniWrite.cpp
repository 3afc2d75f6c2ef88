/*
 * Wraps each rtl::TIniFile write, so a failed one is logged with its section, key and the file's
 * LastError text. The write's own result is passed back unchanged; the three functions differ only
 * in the type of value they hand on.
 */
#include "core/IniWrite.h"

#include "core/Debug.h"

namespace {

bool checked(const rtl::TIniFile& ini, bool written, const QString& section, const QString& ident)
{
    // Only a failure is logged; a successful write leaves the log untouched.
    if (!written)
        Dbg().Print("[%s] %s not written: %s", section.toUtf8().constData(), ident.toUtf8().constData(),
                    ini.LastError().toUtf8().constData());
    return written;
}

} // namespace

bool IniWriteString(rtl::TIniFile& ini, const QString& section, const QString& ident, const QString& value)
{
    return checked(ini, ini.WriteString(section, ident, value), section, ident);
}

bool IniWriteInteger(rtl::TIniFile& ini, const QString& section, const QString& ident, int value)
{
    return checked(ini, ini.WriteInteger(section, ident, value), section, ident);
}

bool IniWriteBool(rtl::TIniFile& ini, const QString& section, const QString& ident, bool value)
{
    return checked(ini, ini.WriteBool(section, ident, value), section, ident);
}

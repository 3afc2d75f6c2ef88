#pragma once
// The program's writes of its settings files (VELT.ini): each result is checked, and a value that could not
// be written is logged with its section and key and the file's own error (its name and the system's reason).
// The write's result is returned for callers that do more with it.
#include "platform/rtl/IniFile.h"

bool IniWriteString(rtl::TIniFile& ini, const QString& section, const QString& ident, const QString& value);
bool IniWriteInteger(rtl::TIniFile& ini, const QString& section, const QString& ident, int value);
bool IniWriteBool(rtl::TIniFile& ini, const QString& section, const QString& ident, bool value);

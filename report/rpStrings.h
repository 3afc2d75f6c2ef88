#pragma once
// The numbered texts of the report engine and its designer (53000..55347): captions, labels, band names,
// paper names and format names, all in one table.
#include "platform/controls/MessageBox.h"

#include <QString>

// The text of number id; empty for a number the table does not hold (55193 is empty on purpose).
QString rpLoadStr(int id);

// The language of the table, which the engine's and the designer's windows speak.
constexpr ctl::TLanguage rpLanguage = ctl::TLanguage::English;

// The help file of the engine's and the designer's windows.
inline const char* const rpHelpFile = "RPuser.hlp";

#pragma once
// Short spellings for the program's own texts: the sources hold them as UTF-8 literals, and the log's
// printf-style lines take them back as UTF-8 bytes. The files' code pages are CodePage.h's.
#include <QByteArray>
#include <QString>

namespace rtl {

inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }
inline QByteArray b(const QString& text) { return text.toUtf8(); }

} // namespace rtl

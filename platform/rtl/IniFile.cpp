/*
 * Reads and rewrites a profile-style settings file kept in memory as a list of lines, each tagged
 * as a section header, a key or anything else, with its trimmed name decoded from cp1251. Lookups
 * scan that list in file order. Readers go through read(), which loads and parses under the
 * process-wide lock and hands back a copy. Writers take the lock themselves; edit() then loads,
 * applies a change and passes the result to store() only when the change reports an alteration.
 * Each line keeps its raw bytes, so lines no write touches and the detected line-end style come
 * back out unchanged. lastError_ is set by fail and cleared by succeed, both reached from writers
 * holding the lock.
 */
#include "platform/rtl/IniFile.h"

#include "platform/rtl/WholeFile.h"

#include "platform/rtl/CodePage.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rtl {

namespace {

// A function-local static, so the single mutex exists by first use whatever the order of static
// initialisation, and every TIniFile in the process locks the same one.
std::mutex& iniLock()
{
    static std::mutex lock;
    return lock;
}

QString systemError(int err)
{
    char buf[256];
    // The text is taken from the returned pointer, because the GNU form of strerror_r may return
    // its own string and leave buf untouched.
    return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& s)
{
    // Example: "  a b \t" gives "a b"; a string of blanks alone gives an empty result once b
    // reaches e.
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Other covers blank lines, comments and lines with no '='; lookups skip them.
enum class Kind { Other, Section, Key };

struct Line {
    QByteArray raw; // without its line end
    Kind kind = Kind::Other;
    QString name;   // section or key name, trimmed
};

Line classify(const QByteArray& raw)
{
    Line line{raw, Kind::Other, {}};
    const QByteArray t = trimBlanks(raw);
    if (t.startsWith('[')) {
        // With no ']' the name runs to the end of the line, so "[Main" still opens section "Main".
        qsizetype close = t.indexOf(']');
        if (close < 0)
            close = t.size();
        line.kind = Kind::Section;
        line.name = fromCp1251(trimBlanks(t.mid(1, close - 1)));
    } else if (!t.isEmpty() && t[0] != ';') {
        const qsizetype eq = t.indexOf('=');
        if (eq >= 0) {
            line.kind = Kind::Key;
            line.name = fromCp1251(trimBlanks(t.left(eq)));
        }
    }
    return line;
}

bool sameName(const QString& a, const QString& b)
{
    // Names are compared as decoded text, so Cyrillic letters read from cp1251 fold case too.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value as a reader sees it: blanks cut, then one pair of matching quotes.
QString valueOf(const Line& line)
{
    // Everything after the first '=' is the value, so "k = b=c" reads "b=c". Example: k = "x"
    // trims to "x" in quotes and then to x; a mismatched "x' and a lone quote stay as they are.
    QByteArray v = trimBlanks(line.raw.mid(line.raw.indexOf('=') + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v[v.size() - 1] == v[0])
        v = v.mid(1, v.size() - 2);
    return fromCp1251(v);
}

// The bytes that make a reader see this value. Blanks at its edges are written as they stand, as the profile
// format has always kept them (a list such as " 3; 5; 7; " reads back as the same list); the reader drops
// them. A value goes inside quotes only where the reader would take away more than those blanks: quotes of its
// own at both ends, or blanks alone, which would read as no value at all.
QByteArray storedValue(const QByteArray& value)
{
    // Traced: " 3; 5; " returns unchanged; "  " trims to nothing and becomes "\"  \""; "'x'"
    // becomes "\"'x'\"", which valueOf strips back to 'x'. An empty value stays empty, because
    // "k=" already reads as empty.
    const QByteArray seen = trimBlanks(value);
    if (value.isEmpty())
        return value;
    const bool quotedAlready = seen.size() >= 2 && (seen[0] == '"' || seen[0] == '\'') && seen[seen.size() - 1] == seen[0];
    if (seen.isEmpty() || quotedAlready)
        return '"' + value + '"';
    return value;
}

bool hasLineBreak(const QString& s)
{
    // Names and values with a line break are refused, since they would split into extra lines of
    // the file.
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

std::string toStd(const QString& s)
{
    // Trimmed first, so " 12 " parses as 12.
    return s.trimmed().toStdString();
}

// Decimal or hexadecimal ("0x", "$") integer with an optional sign; false on anything else or overflow.
bool parseInteger(const QString& text, int& out)
{
    // Traces: "-0x10" gives 16 in base 16, negated to -16; "0x" alone stops at the length check;
    // "--1" fails because from_chars takes no sign; from_chars also takes no "0x", so "0x0x1"
    // fails.
    const std::string s = toStd(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int base = 10;
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '$') {
        base = 16;
        i += 1;
    }
    if (i >= s.size())
        return false;
    uint64_t magnitude = 0;
    const char* end = s.data() + s.size();
    const auto res = std::from_chars(s.data() + i, end, magnitude, base);
    if (res.ec != std::errc() || res.ptr != end)
        return false;
    if (base == 16) {
        // Hexadecimal covers the whole 32-bit pattern: 0xFFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        const auto bits = uint32_t(magnitude);
        // Negation is done on the unsigned 32-bit pattern, so "-$1" gives 0xFFFFFFFF and then -1.
        out = int(negative ? uint32_t(0u - bits) : bits);
        return true;
    }
    // The negative limit is one larger, so "-2147483648" is accepted; the negation goes through
    // int64_t so that value does not overflow on its way to int.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return false;
    out = negative ? int(-int64_t(magnitude)) : int(magnitude);
    return true;
}

bool parseFloat(const QString& text, double& out)
{
    std::string s = toStd(text);
    // from_chars takes no leading '+', so one is removed here; "++1" still fails the next check.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    // The first character must be a digit, '-' or '.', so ".5" and "1e3" pass while "inf" is
    // refused; "-inf" passes here but isfinite turns it away below. from_chars ignores the locale,
    // so the separator is always '.'.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '.'))
        return false;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

struct TIniFile::Document {
    // Every line of the file in order, blank and comment lines included.
    std::vector<Line> lines;
    // CR LF for a file that has no line break yet; parse replaces it from the file.
    QByteArray eol = "\r\n";

    void parse(const QByteArray& data)
    {
        lines.clear();
        const qsizetype firstBreak = data.indexOf('\n');
        // Only the first line break decides: "a\r\nb\n" is written back with CR LF throughout.
        if (firstBreak >= 0)
            eol = firstBreak > 0 && data[firstBreak - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
        qsizetype start = 0;
        // A '\n' at the very end yields no extra empty line, because start then equals the size. A
        // final line without '\n' is kept, and an empty file gives no lines.
        while (start < data.size()) {
            qsizetype end = data.indexOf('\n', start);
            const bool last = end < 0;
            if (last)
                end = data.size();
            QByteArray raw = data.mid(start, end - start);
            if (!last && raw.endsWith('\r'))
                raw.chop(1);
            lines.push_back(classify(raw));
            start = end + 1;
        }
    }

    QByteArray bytes() const
    {
        QByteArray out;
        // Each line, the last included, is followed by eol, so a rewritten file always ends with a
        // line end.
        for (const Line& l : lines)
            out += l.raw + eol;
        return out;
    }

    // from lets callers continue the search below a header they have already handled.
    int findSection(const QString& name, int from = 0) const
    {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i].kind == Kind::Section && sameName(lines[i].name, name))
                return i;
        return -1;
    }

    // One past the last line of the section whose header is at index header.
    int sectionEnd(int header) const
    {
        int i = header + 1;
        while (i < int(lines.size()) && lines[i].kind != Kind::Section)
            ++i;
        return i;
    }

    int findKey(int header, const QString& key) const
    {
        // A section that was not found (-1) has no keys. Only the section at header is searched,
        // so the same key under a later section of that name is not seen.
        if (header < 0)
            return -1;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i)
            if (lines[i].kind == Kind::Key && sameName(lines[i].name, key))
                return i;
        return -1;
    }

    const Line* key(const QString& section, const QString& ident) const
    {
        // Trimmed here to match names that classify stored trimmed, so " Main " finds [Main].
        const int k = findKey(findSection(section.trimmed()), ident.trimmed());
        return k < 0 ? nullptr : &lines[k];
    }

    // Only the first section of the name is listed. A key that repeats in any letter case appears
    // once, spelled as it first occurs.
    QStringList keys(const QString& section) const
    {
        QStringList out;
        const int header = findSection(section.trimmed());
        if (header < 0)
            return out;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i)
            if (lines[i].kind == Kind::Key && !out.contains(lines[i].name, Qt::CaseInsensitive))
                out << lines[i].name;
        return out;
    }
};

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::LastError() const
{
    // Writers set lastError_ while holding this lock, so it is read under it too.
    std::lock_guard<std::mutex> guard(iniLock());
    return lastError_;
}

// The file to use: the name as given, or a file of the same name in another letter case when only that exists
// (settings copied over from Windows), or the target of a symbolic link so that the link survives a rewrite.
QString TIniFile::path() const
{
    // canonicalFilePath resolves every link on the way to the real file. When only another letter
    // case exists, the first case-insensitive match in the folder listing is used; with no match
    // the given name is returned, so a write creates it there.
    const QFileInfo info(fileName_);
    if (info.exists())
        return info.isSymLink() ? info.canonicalFilePath() : fileName_;
    const QDir dir = info.absoluteDir();
    if (dir.exists()) {
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& entry : entries)
            if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
    }
    return fileName_;
}

bool TIniFile::load(Document& doc, QString* error) const
{
    doc.lines.clear();
    const QString file = path();
    // Opened with POSIX calls so that errno tells a missing file from one that cannot be read. A
    // missing file loads as empty and a later write creates it; any other error returns false, so
    // edit never overwrites a file it could not read.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true; // no file yet: empty
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(file, systemError(errno));
        return false;
    }
    QByteArray data;
    char buf[65536];
    for (;;) {
        // EINTR is retried; data is appended until read returns 0.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = QStringLiteral("Cannot read %1: %2").arg(file, systemError(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    doc.parse(data);
    return true;
}

bool TIniFile::fail(const QString& error)
{
    // fail and succeed are the only places that change lastError_, so after each write LastError
    // describes that write.
    lastError_ = error;
    return false;
}

bool TIniFile::succeed()
{
    lastError_.clear();
    return true;
}

bool TIniFile::store(const Document& doc)
{
    const QString file = path();
    // A new file is its owner's only (settings name the operators); a replaced one keeps its mode.
    int err = 0;
    // err receives the errno of the failing step, and it is worded here with strerror text.
    if (!WriteWholeFile(file, doc.bytes(), nullptr, 0600, &err))
        return fail(QStringLiteral("Cannot write %1: %2").arg(file, systemError(err)));
    return succeed();
}

TIniFile::Document TIniFile::read() const
{
    // The lock covers only the load; callers search the returned copy unlocked. Each Read call
    // reads the whole file again.
    std::lock_guard<std::mutex> guard(iniLock());
    Document doc;
    load(doc, nullptr); // a file that cannot be read reads as empty
    return doc;
}

bool TIniFile::edit(const std::function<bool(Document&)>& change)
{
    Document doc;
    QString error;
    if (!load(doc, &error))
        return fail(error);
    // A change that alters nothing writes nothing and still counts as success, clearing
    // lastError_.
    if (!change(doc))
        return succeed();
    return store(doc);
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const Document doc = read();
    const Line* line = doc.key(section, ident);
    // A missing section or key gives def; a key that is present with an empty value gives an empty
    // string.
    return line ? valueOf(*line) : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    int value = def;
    // The empty default makes a missing key fail to parse, so it gives def; value changes only on
    // success, so "12abc" gives def too.
    return parseInteger(ReadString(section, ident, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    // "yes" or "true" does not parse and gives def; "0x0" is false and "-1" is true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    double value = def;
    // "1,5" does not parse and gives def.
    return parseFloat(ReadString(section, ident, QString()), value) ? value : def;
}

bool TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    std::lock_guard<std::mutex> guard(iniLock());
    const QString sec = section.trimmed(), key = ident.trimmed();
    // A ']' would end the name early when read back. For keys, '=' would split the name, and a
    // leading ';' or '[' would make the line read as a comment or a header.
    if (sec.isEmpty() || hasLineBreak(sec) || sec.contains(QLatin1Char(']')))
        return fail(QStringLiteral("Cannot write %1: bad section name \"%2\"").arg(fileName_, section));
    if (key.isEmpty() || hasLineBreak(key) || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';'))
        || key.startsWith(QLatin1Char('[')))
        return fail(QStringLiteral("Cannot write %1: bad key name \"%2\"").arg(fileName_, ident));
    if (hasLineBreak(value))
        return fail(QStringLiteral("Cannot write %1: the value of %2 holds a line break").arg(fileName_, key));
    // lost adds up over all three conversions, so one unencodable character in any of them stops
    // the whole write before the file is touched.
    int lost = 0;
    const QByteArray secBytes = toCp1251(sec, &lost);
    const QByteArray keyBytes = toCp1251(key, &lost);
    const QByteArray valueBytes = storedValue(toCp1251(value, &lost));
    if (lost)
        return fail(QStringLiteral("Cannot write %1: [%2] %3 holds characters that cp1251 has no byte for")
                        .arg(fileName_, sec, key));

    return edit([&](Document& doc) {
        // The change is reported only when the bytes differ, so writing a value that is already
        // stored in the same form leaves the file alone.
        const QByteArray before = doc.bytes();
        const int header = doc.findSection(sec);
        const int k = doc.findKey(header, key);
        if (k >= 0) {
            const QByteArray& raw = doc.lines[k].raw;
            // The line is rebuilt from the key as the file spells it, '=' and the new value;
            // blanks around '=' are dropped, so "  Size = 3" becomes "Size=5".
            doc.lines[k] = classify(trimBlanks(raw.left(raw.indexOf('='))) + '=' + valueBytes);
        } else if (header >= 0) {
            // After the section's last non-blank line, so blank lines before the next section stay there.
            int at = doc.sectionEnd(header);
            // Example: [A], a=1, blank line, [B]: sectionEnd is 3 and the blank line at 2 moves at
            // to 2. Comment lines are not blank and stay above the new key.
            while (at > header + 1 && trimBlanks(doc.lines[at - 1].raw).isEmpty())
                --at;
            doc.lines.insert(doc.lines.begin() + at, classify(keyBytes + '=' + valueBytes));
        } else {
            // A missing section is appended at the end of the file with its trimmed name.
            doc.lines.push_back(classify('[' + secBytes + ']'));
            doc.lines.push_back(classify(keyBytes + '=' + valueBytes));
        }
        return doc.bytes() != before;
    });
}

bool TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    return WriteString(section, ident, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars gives the shortest text that reads back to the same double, always with '.': 0.1
    // gives "0.1" and 1e21 gives "1e+21", which parseFloat accepts. 64 bytes hold any such form.
    return WriteString(section, ident, QString::fromLatin1(buf, res.ptr - buf));
}

bool TIniFile::SectionExists(const QString& section) const
{
    QStringList idents;
    ReadSection(section, idents);
    return !idents.isEmpty();
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    // A key that is present with an empty value counts as existing.
    return read().key(section, ident) != nullptr;
}

void TIniFile::ReadSection(const QString& section, QStringList& idents) const
{
    idents = read().keys(section);
}

void TIniFile::ReadSections(QStringList& sections) const
{
    // Every header in file order, one entry per name in any letter case. Unlike SectionExists, a
    // section with no keys is listed.
    sections.clear();
    const Document doc = read();
    for (const Line& l : doc.lines)
        if (l.kind == Kind::Section && !sections.contains(l.name, Qt::CaseInsensitive))
            sections << l.name;
}

void TIniFile::ReadSectionValues(const QString& section, QStringList& nameEqualsValue) const
{
    nameEqualsValue.clear();
    const Document doc = read();
    for (const QString& name : doc.keys(section))
        nameEqualsValue << name + QLatin1Char('=') + valueOf(*doc.key(section, name));
}

bool TIniFile::EraseSection(const QString& section)
{
    std::lock_guard<std::mutex> guard(iniLock());
    return edit([&](Document& doc) {
        bool changed = false;
        // Each pass erases one whole section, including its comments and blank lines. The next
        // search starts at header, which now holds the line that followed, so every section of
        // that name goes. Lines above the first header stay.
        for (int header = doc.findSection(section.trimmed()); header >= 0;
             header = doc.findSection(section.trimmed(), header)) {
            doc.lines.erase(doc.lines.begin() + header, doc.lines.begin() + doc.sectionEnd(header));
            changed = true;
        }
        return changed;
    });
}

bool TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    std::lock_guard<std::mutex> guard(iniLock());
    return edit([&](Document& doc) {
        bool changed = false;
        for (int header = doc.findSection(section.trimmed()); header >= 0;
             header = doc.findSection(section.trimmed(), header + 1)) {
            // findKey is called again after each erase because the indexes have shifted; every
            // line of the key goes from each section of the name, while the header stays, so the
            // search for the next section starts at header + 1.
            for (int k = doc.findKey(header, ident.trimmed()); k >= 0; k = doc.findKey(header, ident.trimmed())) {
                doc.lines.erase(doc.lines.begin() + k);
                changed = true;
            }
        }
        return changed;
    });
}

} // namespace rtl

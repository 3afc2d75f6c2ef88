/*
 * Implements the process-wide log. VPrint formats a line, escapes it through printable, asks
 * admitLocked whether the per-thread limits let it through, rotates the file once size_ reaches
 * kLogRotateBytes, opens the file on demand through openLocked, and appends the line with one
 * writeLocked call. Every member whose name ends in Locked expects lock_ to be held already; the
 * public methods take it. The Sources functions supply the time and the ids, so tests can fix
 * them. errno is saved on entry and restored on leaving, so logging leaves the caller's error code
 * as it was.
 */
#include "core/Debug.h"
#include "platform/rtl/Log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for a path, less the longest suffix ("000.log").
constexpr std::size_t kMaxBaseName = PATH_MAX - 8;

// steadyMs and mainThread stay empty here; the TDebug(Sources) constructor fills them with its
// defaults.
TDebug::Sources realSources()
{
    return {
        [] { return rtl::LocalSystemTime(); },
        [] { return static_cast<unsigned long>(::getpid()); },
        [] { return static_cast<unsigned long>(::gettid()); },
        {},
        {},
    };
}

std::int64_t steadyNow()
{
    // The steady clock's epoch is unspecified, so only differences between two values mean
    // anything, and they do not jump when the wall clock is set.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Control characters (line breaks and tabs excepted) and bytes that do not form UTF-8 as \xNN.
std::string printable(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    auto hex = [&out](unsigned char c) {
        static const char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    // Walks characters, not bytes. A well-formed multibyte sequence is copied whole and i jumps
    // past it. Any other byte of 0x80 or more is escaped alone, and the walk resumes at the next
    // byte. Example: "a\x01" gives "a\\x01", and a lone 0xC3 at the very end announces 2 bytes,
    // but i + 2 exceeds the size, so it becomes \xc3.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                hex(c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // The length a lead byte announces, and whether its continuation bytes are there.
        const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool whole = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; whole && k < n; ++k)
            whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (whole && n == 3 && c == 0xE0 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            whole = false;  // overlong
        // F0 with a second byte below 0x90 is overlong; F4 with one above 0x8F lies past U+10FFFF.
        if (whole && n == 4 && ((c == 0xF0 && static_cast<unsigned char>(s[i + 1]) < 0x90) || (c == 0xF4 && static_cast<unsigned char>(s[i + 1]) > 0x8F)))
            whole = false;
        if (!whole) {
            hex(c);
            ++i;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

std::string vformat(const char* fmt, va_list args)
{
    char small[512];
    va_list copy;
    va_copy(copy, args);
    // vsnprintf returns the length the whole text needs, so n tells whether the stack buffer
    // sufficed. A va_list can be walked only once, so each pass gets its own copy and args stays
    // untouched.
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // n equal to sizeof small means the terminating zero did not fit, so that case takes the
    // second pass.
    if (std::size_t(n) < sizeof small)
        return std::string(small, std::size_t(n));
    // One extra byte for the zero vsnprintf writes, cut off again by the resize: a 600-character
    // text needs 601 bytes here, then 600.
    std::string out(std::size_t(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(out.data(), out.size(), fmt, copy);
    va_end(copy);
    out.resize(std::size_t(n));
    return out;
}

std::string format(const char* fmt, ...) VELT_PRINTF(1, 2);
std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

// The file is kept as text with CR LF line ends.
std::string withCrLf(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 8);
    // Each LF is preceded by a CR, so "a\nb" becomes "a\r\nb".
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

// Delegates, so the default constructor gets the same filling of empty sources.
TDebug::TDebug() : TDebug(realSources()) {}

TDebug::TDebug(Sources sources) : sources_(std::move(sources))
{
    // Filled here so that admitLocked can call both without testing them.
    if (!sources_.steadyMs)
        sources_.steadyMs = steadyNow;
    if (!sources_.mainThread)
        sources_.mainThread = [] { return ::gettid() == ::getpid(); };
    // Only BaseName is set; no file opens before the first line or OpenFile.
    setDefaultBaseNameLocked();
}

TDebug::~TDebug()
{
    // Taken so that a thread still writing finishes its line before the descriptor closes.
    std::lock_guard<std::mutex> guard(lock_);
    closeLocked();
}

void TDebug::closeLocked()
{
    if (File >= 0)
        ::close(File);
    // -1 means no file; VPrint and OpenFile open one when they see it. PathBuf is kept, so
    // FileName still names the file.
    File = -1;
}

void TDebug::setDefaultBaseNameLocked()
{
    char exe[PATH_MAX];
    // readlink does not add a terminating zero, so the returned length is used. When it fails, the
    // bare name "velt" puts the log in the current folder.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, std::size_t(n)) : std::string("velt");
    // Cut the extension of the file name only: a dot in a folder name is not one.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // "/opt/velt.bin" becomes "/opt/velt"; "/opt/a.b/velt" keeps its dot (it lies before the
    // slash); "/opt/.hidden" keeps it too (dot right after the slash).
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        path.resize(dot);
    // Keeps BaseName plus "000.log" within PATH_MAX.
    if (path.size() > kMaxBaseName)
        path.resize(kMaxBaseName);
    BaseName = path;
}

void TDebug::SetDefaultBaseName()
{
    std::lock_guard<std::mutex> guard(lock_);
    closeLocked();
    setDefaultBaseNameLocked();
}

void TDebug::SetBaseName(const QString& path)
{
    // encodeName gives the local 8-bit file-name encoding that open() expects; FileName reverses
    // it with decodeName.
    SetBaseName(QFile::encodeName(path).constData());
}

void TDebug::SetBaseName(const char* path)
{
    std::lock_guard<std::mutex> guard(lock_);
    closeLocked();
    if (path && std::strlen(path) <= kMaxBaseName)
        BaseName = path;
    else
        setDefaultBaseNameLocked();
}

QString TDebug::FileName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return QFile::decodeName(QByteArray::fromStdString(PathBuf));
}

bool TDebug::openLocked(const rtl::SystemTime& now)
{
    // The name goes into PathBuf before the attempt, so FileName reports the last name tried, even
    // when it failed. O_APPEND puts each write at the end.
    auto tryOpen = [this](const std::string& name) {
        PathBuf = name;
        do
            File = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        while (File < 0 && errno == EINTR);
        return File >= 0;
    };
    bool opened = tryOpen(BaseName + ".log");
    // Other names help only against a file that is in the way, not against a folder that cannot be written.
    const std::size_t slash = BaseName.rfind('/');
    // "logs/velt" gives "logs"; "/velt" has its slash at 0, and max with 1 keeps "/"; a bare name
    // means the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : BaseName.substr(0, std::max<std::size_t>(slash, 1));
    // Nor against a full disk, which refuses every name alike.
    const bool folderRefuses = !opened && (errno == ENOENT || errno == ENOTDIR || errno == EROFS || errno == ENOSPC ||
                                           errno == EDQUOT || ::access(folder.c_str(), W_OK) != 0);
    // At most 1000 more names, "000.log" to "999.log".
    for (int i = 0; !opened && !folderRefuses && i <= 999; ++i)
        opened = tryOpen(format("%s%03d.log", BaseName.c_str(), i));
    if (opened) {
        struct stat st {};
        // The file is appended to, so size_ starts from its existing length; a failed fstat counts
        // as 0.
        size_ = ::fstat(File, &st) == 0 ? st.st_size : 0;
        // The header counts toward size_ through writeLocked.
        writeLocked(format("\n-===( %04d.%02d.%02d )=======================-\n\n", now.wYear, now.wMonth, now.wDay));
    }
    return opened;
}

void TDebug::rotateLocked(const rtl::SystemTime& now)
{
    // Rotation follows the name actually open, which may be a numbered fallback. The name is
    // copied, since openLocked overwrites PathBuf.
    const std::string current = PathBuf;
    closeLocked();
    // Shifts from the oldest down. With 4 kept: .3 to .4 (replacing the old .4), .2 to .3, .1 to
    // .2, then the current file to .1.
    for (int k = kLogFilesKept; k > 1; --k)
        ::rename(format("%s.%d", current.c_str(), k - 1).c_str(), format("%s.%d", current.c_str(), k).c_str());
    ::rename(current.c_str(), (current + ".1").c_str());
    // BaseName + ".log" is tried first again, and the current name is now free.
    openLocked(now);
}

bool TDebug::admitLocked(const char* fmt, const std::string& text, unsigned long* left)
{
    *left = 0;
    // The main thread's lines pass with left 0 and touch none of the counters.
    if (sources_.mainThread())
        return true;
    const std::int64_t now = sources_.steadyMs();
    // Pruning runs at most once per window. An entry is kept while left is above zero, so its
    // count of left-out lines still reaches the next line written.
    if (now - lastPrune_ >= kLogRepeatWindowMs) {
        lastPrune_ = now;
        auto stale = [now](const auto& e) { return e.second.left == 0 && now - e.second.windowStart >= kLogRepeatWindowMs; };
        std::erase_if(sites_, stale);
        std::erase_if(texts_, stale);
    }
    const long thread = static_cast<long>(::gettid());
    const bool passThrough = std::strcmp(fmt, "%s") == 0;
    // Keys hold the address of fmt, so call sites are told apart by the address of their format
    // string.
    Site& site = passThrough ? texts_[{thread, text}] : sites_[{thread, fmt}];
    unsigned long& fresh = newLines_[thread];
    // A repeat counts as one only while the thread has logged nothing new since: a state that comes
    // back after another ("lost", "back", "lost") is news each time.
    const bool repeat = text == site.lastText && site.newAtLast == fresh;
    // Example at one site: "lost" at 0 s is written (written 1, fresh 0 to 1, newAtLast 1); "lost"
    // at 5 s is a repeat, so left becomes 1 and false is returned; "back" at 6 s is written (fresh
    // 2); "lost" at 7 s differs from lastText, so it is written and reports 1 left out. At 60 s or
    // later the window restarts, and even a repeat passes once.
    if (site.written == 0 || now - site.windowStart >= kLogRepeatWindowMs) {
        site.windowStart = now;
        site.written = 0;
    } else if (repeat || site.written >= kLogLinesPerWindow) {
        ++site.left;
        return false;
    }
    ++site.written;
    if (text != site.lastText)
        ++fresh;
    site.lastText = text;
    site.newAtLast = fresh;
    *left = site.left;
    site.left = 0;
    return true;
}

bool TDebug::OpenFile()
{
    const int savedErrno = errno;
    std::lock_guard<std::mutex> guard(lock_);
    // Short-circuits: an open file is not reopened and gets no second day header.
    const bool open = File >= 0 || openLocked(sources_.localTime());
    errno = savedErrno;
    return open;
}

bool TDebug::writeLocked(std::string text)
{
    // Converted first, so size_ counts the added CR bytes.
    text = withCrLf(text);
    // The file's end before the line: where a partial line is cut back to.
    const off_t start = ::lseek(File, 0, SEEK_END);
    std::size_t done = 0;
    // write() may take only part of the text; the loop goes on from where it stopped.
    while (done < text.size()) {
        const ssize_t n = ::write(File, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk loses the line, never the program; the part written goes, so that no torn line
            // stands in the file and the next one begins where this one would have.
            if (done > 0 && start >= 0 && ::ftruncate(File, start) != 0)
                size_ += static_cast<std::int64_t>(done);
            return false;
        }
        done += std::size_t(n);
    }
    size_ += static_cast<std::int64_t>(text.size());
    return true;
}

bool TDebug::VPrint(const char* prefix, const char* fmt, va_list args)
{
    // The caller's error code, before anything here can change it; given back on leaving.
    const int savedErrno = errno;
    if (!fmt)
        fmt = "";
    std::lock_guard<std::mutex> guard(lock_);

    std::string errorText;
    // "+LE" anywhere in the format asks for the text of the caller's errno.
    const bool withError = std::strstr(fmt, "+LE") != nullptr;
    if (withError) {
        char buf[512];
        // The GNU form of strerror_r returns a pointer to the text, which need not be buf.
        errorText = strerror_r(savedErrno, buf, sizeof buf);
        while (!errorText.empty() && (errorText.back() == '\n' || errorText.back() == '\r'))
            errorText.pop_back();
    }

    // Escaped before admission, so the limits compare the text exactly as it would be written.
    std::string text = printable(vformat(fmt, args));
    unsigned long left = 0;
    if (!admitLocked(fmt, text, &left)) {
        errno = savedErrno;
        return false;
    }
    const rtl::SystemTime now = sources_.localTime();
    // Rotation happens only on an open file. A closed one is reopened below, so after a failed
    // open each new line tries again.
    if (File >= 0 && size_ >= kLogRotateBytes)
        rotateLocked(now);
    if (File < 0)
        openLocked(now);
    bool written = false;
    if (File >= 0) {
        // Ids as lower-case hex, padded to three digits: 5 gives "005" and 0x1a2b gives "1a2b".
        std::string line = format("%02d:%02d:%02d.%03d %03lx\\%03lx  ", now.wHour, now.wMinute, now.wSecond,
                                  now.wMilliseconds, sources_.processId(), sources_.threadId());
        line += prefix ? prefix : "";
        line += text;
        if (withError && !errorText.empty())
            line += " { " + errorText + " }";
        if (left > 0)
            line += format(" [%lu more like this not logged]", left);
        line += '\n';
        written = writeLocked(std::move(line));
    }
    errno = savedErrno;
    return written;
}

bool TDebug::Print(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool written = VPrint("", fmt, args);
    va_end(args);
    return written;
}

bool TDebug::PrintDebug(const char* fmt, ...)
{
    // Returns before va_start, so nothing is formatted at level 0.
    if (Level < 1)
        return false;
    va_list args;
    va_start(args, fmt);
    const bool written = VPrint("", fmt, args);
    va_end(args);
    return written;
}

namespace {
// What the platform layers log (rtl::Log) goes to this log too.
[[maybe_unused]] const bool platformLinesHere = (rtl::SetLogHandler([](const QString& text) { Dbg().Print("%s", text.toUtf8().constData()); }), true);
} // namespace

// A function-local static is built once, even when several threads make the first call together.
TDebug& Dbg()
{
    // Never destroyed: objects of other units may still log while the process ends.
    static TDebug* const instance = new TDebug();
    return *instance;
}

void DbgPrintWithPrefix(const char* prefix, const char* fmt, ...)
{
    const int savedErrno = errno;
    TDebug& log = Dbg();
    errno = savedErrno; // the first call builds the object, which may touch errno
    va_list args;
    va_start(args, fmt);
    // The written/left-out result is dropped here.
    log.VPrint(prefix, fmt, args);
    va_end(args);
}

bool DbgToStandardError(const std::string& line)
{
    const std::string whole = line + '\n';
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // n of 0 or a non-EINTR error gives up; the part already written stays on standard error.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool DbgLineOrStandardError(const std::string& line)
{
    // Standard error is used whenever Print gives false, so a line the limits left out goes there
    // as well.
    return Dbg().Print("%s", line.c_str()) || DbgToStandardError("VELT: " + line);
}

bool DbgPrintOrStandardError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string line = vformat(fmt, args);
    va_end(args);
    return DbgLineOrStandardError(line);
}

char* DbgFormatLocation(char* buf, const char* file, const char* func, int line)
{
    // %.31s and %.60s cap the names. With at most 11 characters for the int, the parentheses,
    // blanks and zero, the text needs at most 31 + 2 + 11 + 2 + 60 + 1 + 1 = 108 of the 112 bytes.
    std::snprintf(buf, kDbgLocationSize, "%.31s (%d) %.60s ", file ? file : "", line, func ? func : "");
    return buf;
}

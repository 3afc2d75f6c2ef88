/*
 * Reads and writes the little-endian binary fields of report files on any QIODevice, with direct
 * paths for in-memory records. TrpRecordSink and TrpRecordSource each make themselves the thread's
 * latest record or source, and they form a stack through previous_ and before_. writeRaw and
 * readRaw compare the device with those pointers and, on a match, copy bytes without going through
 * QIODevice. Texts are kept in cp1251, and a conversion that drops characters or cuts length
 * reports the first loss to the innermost TrpTextLoss on the thread. The V readers pick the
 * zero-terminated layout below version 23.
 */
#include "report/rpStream.h"

#include "platform/rtl/CodePage.h"
#include "report/rpGlobals.h"
#include "report/rpLimits.h"

#include <QtEndian>

#include <algorithm>

namespace {
// The record made last on this thread: writes to it skip the device (any other goes through writeData).
thread_local TrpRecordSink* latestRecord = nullptr;
// The source read last on this thread: reads from it skip the device.
thread_local TrpRecordSource* latestSource = nullptr;
} // namespace

// Starts with a 1024-byte buffer and is opened Unbuffered. The previous latest record is saved so
// it can be restored.
TrpRecordSink::TrpRecordSink() : bytes_(std::make_unique<char[]>(1024)), capacity_(1024), previous_(latestRecord)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    latestRecord = this;
}

TrpRecordSink::~TrpRecordSink()
{
    // Records live one inside another's time (a build's inside another build's): the one before is latest again.
    if (latestRecord == this)
        latestRecord = previous_;
}

// Doubles the capacity, or uses needed if that is larger. For example, 1024 with needed 3000 gives
// 3000, and with needed 1500 gives 2048. Only the size_ bytes in use are copied.
void TrpRecordSink::grow(qint64 needed)
{
    const qint64 capacity = std::max(2 * capacity_, needed);
    auto grown = std::make_unique<char[]>(size_t(capacity));
    std::memcpy(grown.get(), bytes_.get(), size_t(size_));
    bytes_ = std::move(grown);
    capacity_ = capacity;
}

// Reads from its own byte array, with at_ as its read position.
TrpRecordSource::TrpRecordSource(const QByteArray& bytes) : bytes_(bytes), before_(latestSource)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    latestSource = this;
}

// Restores the earlier source only if this one is still the latest, as the sink does.
TrpRecordSource::~TrpRecordSource()
{
    if (latestSource == this)
        latestSource = before_;
}

// An out-of-range position is refused and leaves the position unchanged; the end itself is
// allowed. at_ is kept in step with QIODevice's own position.
bool TrpRecordSource::seek(qint64 to)
{
    if (to < 0 || to > bytes_.size())
        return false;
    at_ = to;
    return QIODevice::seek(to);
}

qint64 TrpRecordSource::readData(char* data, qint64 n)
{
    // Reads stop at the end of the bytes, so asking for 10 with 4 left gives 4.
    const qint64 taken = std::min(n, bytes_.size() - at_);
    std::memcpy(data, bytes_.constData() + at_, size_t(taken));
    at_ += taken;
    return taken;
}

namespace {

void writeRaw(QIODevice& s, const char* data, qint64 n)
{
    // Bytes for the latest record go straight into its buffer. Any other device must accept all n
    // bytes, or ErpStreamError is thrown.
    if (&s == latestRecord) {
        latestRecord->Append(data, n);
        return;
    }
    if (s.write(data, n) != n)
        throw ErpStreamError("Stream write error");
}

// A text of n cp1251 bytes: straight from a record read from memory, else read and then decoded.
QString readCp1251(QIODevice& s, qint64 n)
{
    // For the latest source, Pass gives the n bytes in place and they are decoded from there. A
    // null result is treated as a stream cut short.
    if (n >= 0 && &s == latestSource) {
        const char* bytes = latestSource->Pass(n);
        if (!bytes)
            throw ErpStreamCutShort();
        return rtl::decode(rtl::CodePage::Cp1251, bytes, n);
    }
    // Other devices, and a negative n, go through rpReadBytes and its length checks.
    return rtl::fromCp1251(rpReadBytes(s, n));
}

void readRaw(QIODevice& s, char* data, qint64 n)
{
    // A short read on either path throws ErpStreamCutShort, so callers never receive part of a
    // value.
    if (n < 0)
        throw ErpStreamError("Negative length");
    if (&s == latestSource) {
        if (!latestSource->Take(data, n))
            throw ErpStreamCutShort();
        return;
    }
    if (s.read(data, n) != n)
        throw ErpStreamCutShort();
}

} // namespace

void rpWriteByte(QIODevice& s, quint8 v)
{
    writeRaw(s, reinterpret_cast<const char*>(&v), 1);
}

void rpWriteWord(QIODevice& s, quint16 v)
{
    uchar b[2];
    qToLittleEndian(v, b);
    writeRaw(s, reinterpret_cast<const char*>(b), 2);
}

void rpWriteInt(QIODevice& s, qint32 v)
{
    uchar b[4];
    qToLittleEndian(v, b);
    writeRaw(s, reinterpret_cast<const char*>(b), 4);
}

void rpWriteRect(QIODevice& s, const gfx::TRect& r)
{
    rpWriteInt(s, r.Left);
    rpWriteInt(s, r.Top);
    rpWriteInt(s, r.Right);
    rpWriteInt(s, r.Bottom);
}

void rpWriteBool(QIODevice& s, bool v)
{
    // True is written as the word 0xFFFF and false as 0. rpReadBool takes any non-zero word as
    // true.
    rpWriteWord(s, v ? 0xFFFF : 0);
}

void rpWriteBytes(QIODevice& s, const QByteArray& bytes)
{
    writeRaw(s, bytes.constData(), bytes.size());
}

quint8 rpReadByte(QIODevice& s)
{
    char c;
    readRaw(s, &c, 1);
    return quint8(c);
}

quint16 rpReadWord(QIODevice& s)
{
    uchar b[2];
    readRaw(s, reinterpret_cast<char*>(b), 2);
    return qFromLittleEndian<quint16>(b);
}

qint32 rpReadInt(QIODevice& s)
{
    uchar b[4];
    readRaw(s, reinterpret_cast<char*>(b), 4);
    return qFromLittleEndian<qint32>(b);
}

gfx::TRect rpReadRect(QIODevice& s)
{
    gfx::TRect r;
    r.Left = rpReadInt(s);
    r.Top = rpReadInt(s);
    r.Right = rpReadInt(s);
    r.Bottom = rpReadInt(s);
    return r;
}

bool rpReadBool(QIODevice& s)
{
    return rpReadWord(s) != 0;
}

QByteArray rpReadBytes(QIODevice& s, qint64 n)
{
    // Never trust a length beyond what the stream holds.
    if (n < 0)
        throw ErpStreamError("Negative length");
    // bytesAvailable bounds n, so a bad length throws before the buffer is allocated.
    if (n > s.bytesAvailable())
        throw ErpStreamCutShort();
    QByteArray b(n, Qt::Uninitialized);
    readRaw(s, b.data(), n);
    return b;
}

void rpSkip(QIODevice& s, qint64 n)
{
    // Skips by reading and discarding, so a skip gets the same length checks.
    rpReadBytes(s, n);
}

namespace {

// The innermost TrpTextLoss on this thread. Each constructor pushes itself, and each destructor
// pops back to the one before.
thread_local TrpTextLoss* t_loss = nullptr;

// The bytes of `text` cut to `limit`; what they lost noted.
void keepWithin(QByteArray& bytes, const QString& text, int unmappable, int limit)
{
    // limit goes to Note only when the text was cut; there, 0 means nothing was cut.
    const bool cut = bytes.size() > limit;
    if (unmappable > 0 || cut)
        TrpTextLoss::Note(text, unmappable, cut ? limit : 0);
    if (cut)
        bytes.truncate(limit);
}

} // namespace

QByteArray rpCp1251(const QString& text, int limit)
{
    int unmappable = 0;
    // unmappable counts the characters that cp1251 lacks.
    QByteArray b = rtl::toCp1251(text, &unmappable);
    keepWithin(b, text, unmappable, limit);
    return b;
}

TrpTextLoss::TrpTextLoss() : previous_(t_loss)
{
    t_loss = this;
}

TrpTextLoss::~TrpTextLoss()
{
    t_loss = previous_;
}

void TrpTextLoss::Note(const QString& text, int unmappable, int limit)
{
    TrpTextLoss* loss = t_loss;
    if (!loss)
        return;
    // Only the first loss while this TrpTextLoss is innermost is kept in detail; later losses are
    // only counted.
    if (loss->count_++ == 0) {
        loss->text_ = text;
        loss->unmappable_ = unmappable;
        loss->limit_ = limit;
    }
}

QString TrpTextLoss::Describe() const
{
    if (count_ == 0)
        return {};
    // A long text is shown by its first 60 characters followed by "...".
    const QString shown = text_.size() > 60 ? text_.left(60) + QStringLiteral("...") : text_;
    if (unmappable_ > 0) {
        // The first character the code page lacks, whole (a surrogate pair is one character).
        for (qsizetype i = 0; i < text_.size(); ++i) {
            // A high surrogate followed by another unit is tested as one piece of two. Each piece
            // is converted alone to find the first one that loses characters.
            const qsizetype n = text_.at(i).isHighSurrogate() && i + 1 < text_.size() ? 2 : 1;
            int lost = 0;
            rtl::toCp1251(text_.mid(i, n), &lost);
            if (lost > 0)
                return QStringLiteral("a report file cannot keep the character \"") + text_.mid(i, n) +
                       QStringLiteral("\" of the text \"") + shown + QStringLiteral("\"");
            // Steps past the low surrogate of a pair just tested.
            i += n - 1;
        }
    }
    // Reached for cut texts, and also when no single character is found to be unmappable.
    return QStringLiteral("the text \"") + shown + QStringLiteral("\" is longer than the ") +
           QString::number(limit_) + QStringLiteral(" bytes a report file keeps of it");
}

void rpWriteString(QIODevice& s, const QString& text)
{
    // Every text object of a page writes its font's name: the bytes of the last text serve again.
    thread_local QString lastText;
    thread_local QByteArray lastBytes;
    thread_local int lastUnmappable = 0;
    // A repeat of the last text reuses its bytes and unmappable count. The loss is still noted on
    // every call through keepWithin.
    if (text.size() != lastText.size() || text != lastText) {
        lastBytes = rtl::toCp1251(text, &lastUnmappable);
        lastText = text;
    }
    QByteArray b = lastBytes;
    keepWithin(b, text, lastUnmappable, 0xFFFF);
    // Layout: a 16-bit length, the bytes cut to 0xFFFF, then a 0 byte.
    rpWriteWord(s, quint16(b.size()));
    rpWriteBytes(s, b);
    rpWriteByte(s, 0);
}

QString rpReadString(QIODevice& s)
{
    const quint16 n = rpReadWord(s);
    const QByteArray b = rpReadBytes(s, n);
    // The trailing 0 byte is read but not checked.
    rpReadByte(s);
    // Every text object of a page holds its font's name: the text of the last bytes serves again.
    thread_local QByteArray lastBytes;
    thread_local QString lastText;
    // Empty texts bypass the cache, so lastBytes keeps the last non-empty one.
    if (b.isEmpty())
        return rtl::fromCp1251(b);
    if (b != lastBytes) {
        lastText = rtl::fromCp1251(b);
        lastBytes = b;
    }
    return lastText;
}

void rpWriteMemo(QIODevice& s, const QStringList& lines)
{
    // Layout: a line count capped at 0xFFFF, then for each line a 16-bit length, its cp1251 bytes,
    // and 13 between lines or 0 after the last. An empty list is a count of 0 followed by one 0
    // byte.
    rpWriteWord(s, quint16(qMin<qsizetype>(lines.size(), 0xFFFF)));
    if (lines.isEmpty()) {
        rpWriteByte(s, 0);
        return;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray b = rpCp1251(lines[i], 0xFFFF);
        rpWriteWord(s, quint16(b.size()));
        rpWriteBytes(s, b);
        // For example, the lines "a" and "b" give count 2, then length 1, 'a', 13, then length 1,
        // 'b', 0.
        rpWriteByte(s, i + 1 < lines.size() ? 13 : 0);
    }
}

void rpReadMemo(QIODevice& s, QStringList& lines)
{
    lines.clear();
    // A zero count is followed by nothing but the 0 byte.
    if (rpReadWord(s) == 0) {
        rpReadByte(s);
        return;
    }
    // The count is not trusted: lines go on until the byte after one is 0.
    for (;;) {
        const quint16 n = rpReadWord(s);
        lines.append(readCp1251(s, n));
        if (rpReadByte(s) == 0)
            break;
    }
}

// The older string layout: bytes up to a 0 terminator, with no length.
QString rpReadString22(QIODevice& s)
{
    QByteArray b;
    for (quint8 c; (c = rpReadByte(s)) != 0;)
        b.append(char(c));
    return rtl::fromCp1251(b);
}

// Older memos: lines separated by byte 13 and ended by 0. An empty last line is dropped, so 'a',
// 13, 0 reads as the single line "a".
void rpReadMemo22(QIODevice& s, QStringList& lines)
{
    lines.clear();
    QByteArray line;
    for (;;) {
        const quint8 c = rpReadByte(s);
        if (c == 13) {
            lines.append(rtl::fromCp1251(line));
            line.clear();
        } else if (c == 0) {
            if (!line.isEmpty())
                lines.append(rtl::fromCp1251(line));
            return;
        } else {
            line.append(char(c));
        }
    }
}

void rpWriteShortString(QIODevice& s, const QString& text)
{
    // A single length byte, so the text is cut to rplimits::ShortString bytes with the loss noted.
    // No terminator follows.
    const QByteArray b = rpCp1251(text, rplimits::ShortString);
    rpWriteByte(s, quint8(b.size()));
    rpWriteBytes(s, b);
}

QString rpReadShortString(QIODevice& s)
{
    const quint8 n = rpReadByte(s);
    return rtl::fromCp1251(rpReadBytes(s, n));
}

QString rpReadStringV(QIODevice& s)
{
    // rpVersion selects the layout: the zero-terminated form below 23, the length-prefixed form
    // from 23 on.
    return rpVersion < 23 ? rpReadString22(s) : rpReadString(s);
}

void rpReadMemoV(QIODevice& s, QStringList& lines)
{
    if (rpVersion < 23)
        rpReadMemo22(s, lines);
    else
        rpReadMemo(s, lines);
}

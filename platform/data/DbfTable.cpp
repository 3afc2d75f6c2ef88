#include "platform/data/DbfTable.h"

#include "platform/data/DataLimits.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DbfCodec.h"
#include "platform/data/DbfCollation.h"
#include "platform/data/DbtFile.h"
#include "platform/data/LockedFile.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/Log.h"
#include "platform/rtl/SameText.h"
#include "platform/rtl/ScopeGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace dbf {
namespace {

// One object per open file in the process: a second open would be refused by the file lock. A table is
// also destroyed under this lock, so an open never meets a file whose last user is still closing it.
std::recursive_mutex registryMutex;

void destroy(Table* table)
{
    std::lock_guard<std::recursive_mutex> guard(registryMutex);
    delete table;
}
QHash<QString, std::weak_ptr<Table>>& registry()
{
    static QHash<QString, std::weak_ptr<Table>> tables;
    tables.removeIf([](const auto& entry) { return entry.value().expired(); });
    return tables;
}

// Keyed by the file itself (device and inode), not its name: after a rename, a new file under the old
// name is another table, and the renamed one is still the open object.
QString registryKey(const QString& path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return QFileInfo(path).absoluteFilePath();
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

// Today's local date, for the header's date of the last change. Working it out looks at the zone's file every
// time: that is done once a day (and again when the clock is set back), not for every record appended.
QDate today()
{
    static std::mutex lock;
    static QDate day;
    static qint64 fromMs = 0, untilMs = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> guard(lock);
    if (now < fromMs || now >= untilMs) {
        day = QDate::currentDate();
        fromMs = now;
        untilMs = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return day;
}

QString memoPathFor(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QString suffix = info.suffix();
    const bool lower = !suffix.isEmpty() && suffix == suffix.toLower();
    return info.dir().filePath(info.completeBaseName() + (lower ? QStringLiteral(".dbt") : QStringLiteral(".DBT")));
}

} // namespace

rtl::CodePage codePageOfDriver(quint8 driver)
{
    return driver == 0x26 || driver == 0x65 ? rtl::CodePage::Cp866 : rtl::CodePage::Cp1251;
}

Table::Table(const QString& path, std::unique_ptr<LockedFile> file)
    : path_(path), file_(std::move(file))
{
}

Table::~Table()
{
    joinPending();
    // What is not on the disk now may be lost: said in the log, as no caller is left to be told.
    try {
        sync();
    } catch (...) {
        rtl::Log(QStringLiteral("Table %1 closed without its last writes on the disk: %2").arg(path_, rtl::ExceptionText(std::current_exception())));
    }
}

void Table::startCache()
{
    cache_ = std::make_unique<RecordCache>(*file_, header_.headerLength, header_.recordLength);
}

namespace {

// A buffer of n entries with room for the records filed next. Its pages stay small: a fault on a large page
// asked for may first have the system compact memory, tens of milliseconds now and then, where small pages
// cost a microsecond or two each.
template <class V>
V indexBuffer(std::size_t n)
{
    V v;
    v.reserve(ColumnIndex::roomFor(n));
    v.resize(n);
    return v;
}

} // namespace

void Table::scanOnEveryProcessorUnlocked(const std::vector<int>& columns, std::vector<std::unique_ptr<ColumnIndex>>* made) const
{
    // Each range files its live records of each column straight into the index's buffers, from the place
    // of its first record on; the ranges' deleted records leave gaps, closed once all have ended. The
    // ranges' marks are put together in file order.
    const ReadOnEveryProcessor reading(*this);
    const auto ranges = scanRanges(count_, 0, scans_.perThread);
    const bool gather = !deletedKnown_;
    const std::size_t nc = columns.size();
    struct Run {
        std::vector<char> first, last;  // the fields of the range's first and last live records
        quint64 firstPrefix = 0, lastPrefix = 0;
    };
    struct Part {
        std::vector<quint64> words;  // from the word of the range's first record
        std::vector<Run> runs;       // one a column
        quint32 live = 0;
    };
    std::vector<Part> parts(ranges.size());
    std::vector<IndexRecords> records(nc);
    std::vector<IndexPrefixes> prefixes(nc);
    for (std::size_t i = 0; i < nc; ++i) {
        records[i] = indexBuffer<IndexRecords>(count_);
        prefixes[i] = indexBuffer<IndexPrefixes>(count_);
    }
    std::vector<std::atomic<bool>> outOfOrder(nc);  // a column whose keys were met out of file order
    std::atomic<std::size_t> unordered{0};
    const RecordLayout l = layout();
    runParallel(ranges.size(), [&](std::size_t k) {
        const auto [from, to] = ranges[k];
        Part& p = parts[k];
        p.runs.resize(nc);
        if (from >= to)
            return;  // an empty table
        const quint32 base = from >> 6;
        if (gather)
            p.words.assign(((to - 1) >> 6) - base + 1, 0);
        std::vector<FieldOrder> orders;
        std::vector<const Column*> cols;
        for (std::size_t i = 0; i < nc; ++i) {
            const Column& c = header_.columns[std::size_t(columns[i])];
            cols.push_back(&c);
            orders.emplace_back(c, codePage_);
            p.runs[i].first.resize(std::size_t(c.length));
            p.runs[i].last.resize(std::size_t(c.length));
        }
        forEachInRange(*file_, l, from, to, [&](quint32 r, const char* bytes) {
            if (bytes[0] == '*') {
                if (gather)
                    p.words[(r >> 6) - base] |= quint64(1) << (r & 63);
                return;
            }
            if (unordered.load(std::memory_order_relaxed) == nc)
                return;
            const std::size_t at = std::size_t(from) + p.live;
            for (std::size_t i = 0; i < nc; ++i) {
                if (outOfOrder[i].load(std::memory_order_relaxed))
                    continue;
                const char* field = bytes + cols[i]->offset;
                Run& run = p.runs[i];
                const quint64 prefix = orders[i].prefix(field);
                if (p.live == 0) {
                    std::memcpy(run.first.data(), field, run.first.size());
                    run.firstPrefix = prefix;
                } else if (prefix < run.lastPrefix || (prefix == run.lastPrefix && orders[i].compareTies(field, run.last.data()) < 0)) {
                    if (!outOfOrder[i].exchange(true))
                        ++unordered;  // this column's index is made otherwise
                    continue;
                }
                std::memcpy(run.last.data(), field, run.last.size());
                run.lastPrefix = prefix;
                records[i][at] = r;
                prefixes[i][at] = prefix;
            }
            ++p.live;
        });
    });
    if (gather) {
        std::vector<quint64> deleted;
        deleted.reserve(markRoom());
        deleted.assign((count_ + 63) / 64, 0);
        for (std::size_t k = 0; k < ranges.size(); ++k)
            for (std::size_t w = 0; w < parts[k].words.size(); ++w)
                deleted[(ranges[k].first >> 6) + w] |= parts[k].words[w];
        deleted_ = std::move(deleted);
        deletedKnown_ = true;
    }
    if (nc == 0)
        return;
    // In order within each range: in order as a whole when each range begins where the one before ended.
    made->clear();
    for (std::size_t i = 0; i < nc; ++i) {
        const FieldOrder order(header_.columns[std::size_t(columns[i])], codePage_);
        const Run* before = nullptr;
        bool inOrder = !outOfOrder[i].load();
        for (const Part& p : parts) {
            if (!inOrder || p.live == 0)
                continue;
            const Run& run = p.runs[i];
            if (before && (run.firstPrefix < before->lastPrefix ||
                           (run.firstPrefix == before->lastPrefix && order.compareTies(run.first.data(), before->last.data()) < 0)))
                inOrder = false;
            before = &run;
        }
        if (!inOrder) {
            made->push_back(nullptr);
            continue;
        }
        std::size_t n = 0;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const std::size_t from = ranges[k].first, live = parts[k].live;
            if (n != from) {
                std::memmove(records[i].data() + n, records[i].data() + from, live * sizeof(quint32));
                std::memmove(prefixes[i].data() + n, prefixes[i].data() + from, live * sizeof(quint64));
            }
            n += live;
        }
        records[i].resize(n);
        prefixes[i].resize(n);
        auto index = newIndex(columns[i], false);
        index->adopt(std::move(records[i]), std::move(prefixes[i]));
        made->push_back(std::move(index));
    }
}

std::shared_ptr<Table> Table::open(const QString& requested)
{
    const QString path = rtl::resolveCaseInsensitive(requested);
    std::lock_guard<std::recursive_mutex> guard(registryMutex);
    if (!QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("The table file %1 does not exist").arg(requested));
    const QString key = registryKey(path);
    if (auto existing = registry().value(key).lock())
        return existing;
    std::shared_ptr<Table> table(new Table(path, std::make_unique<LockedFile>(path, LockedFile::Mode::OpenExisting)), destroy);
    table->load();
    registry().insert(key, table);
    return table;
}

namespace {

// The names a new table and its memo are written under until both are whole: a kill at any instant
// leaves either these (removed by the next create) or complete files under the real names.
QString creatingName(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".creating"));
}

void unlinkIfThere(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// Moves a finished file to its name; never over an existing file (another writer's table) unless allowed.
void moveIntoPlace(const QString& from, const QString& to, bool replace)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    int r = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), replace ? 0 : RENAME_NOREPLACE);
    if (r != 0 && !replace && errno == EINVAL) {
        // A file system without the flag: a link fails on an existing name just the same.
        r = ::link(f.constData(), t.constData());
        if (r == 0)
            ::unlink(f.constData());
    }
    if (r != 0)
        throw EDatabaseError(QStringLiteral("Cannot move the new file %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

std::shared_ptr<Table> Table::create(const QString& requested, const std::vector<Column>& columns)
{
    const QString path = rtl::resolveCaseInsensitive(requested);
    Header h;
    h.columns = columns;
    h.layout();
    h.version = h.hasMemo() ? 0x8B : 0x03;
    h.languageDriver = 0x57;
    h.lastUpdate = today();
    std::lock_guard<std::recursive_mutex> guard(registryMutex);
    if (QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("The table %1 already exists").arg(path));
    const QString memoPath = rtl::resolveCaseInsensitive(memoPathFor(path));
    // A memo file with no entries and no table is what a create killed between its two moves leaves:
    // it is replaced. One with entries holds someone's values and stays.
    if (h.hasMemo() && QFileInfo::exists(memoPath) && !DbtFile::holdsNothing(memoPath))
        throw EDatabaseError(QStringLiteral("The memo file %1 of a new table already exists").arg(memoPath));
    const QString tablePart = creatingName(path), memoPart = creatingName(memoPath);
    unlinkIfThere(tablePart);
    unlinkIfThere(memoPart);
    std::unique_ptr<DbtFile> memo;
    std::unique_ptr<LockedFile> file;
    bool placed = false;
    {
        // Half-made files would only be in the way of a retry.
        rtl::TScopeGuard failed([&] {
            file.reset();
            memo.reset();
            if (!placed) {
                unlinkIfThere(tablePart);
                unlinkIfThere(memoPart);
            }
        });
        if (h.hasMemo())
            memo = DbtFile::create(memoPart, QFileInfo(path).completeBaseName());
        file = std::make_unique<LockedFile>(tablePart, LockedFile::Mode::CreateNew);
        QByteArray bytes = h.build();
        bytes.append('\x1A');
        file->writeAt(0, bytes.constData(), bytes.size());
        file->sync();
        if (memo) {
            moveIntoPlace(memoPart, memoPath, true);
            memo->movedTo(memoPath);
        }
        moveIntoPlace(tablePart, path, false);
        placed = true;
        file->movedTo(path);
        syncFolder(QFileInfo(path).absolutePath());
        failed.Dismiss();
    }
    std::shared_ptr<Table> table(new Table(path, std::move(file)), destroy);
    table->header_ = h;
    table->memo_ = std::move(memo);
    table->codePage_ = codePageOfDriver(h.languageDriver);
    table->startCache();
    registry().insert(registryKey(path), table);
    return table;
}

void Table::load()
{
    QByteArray head(kHeaderPrefix, '\0');
    head.resize(file_->readAt(0, head.data(), kHeaderPrefix));
    if (head.size() == kHeaderPrefix) {
        const quint16 length = static_cast<quint16>(uchar(head[8]) | uchar(head[9]) << 8);
        if (length > kHeaderPrefix) {
            head.resize(length);
            head.resize(file_->readAt(0, head.data(), length));
        }
    }
    header_ = Header::parse(head, path_);
    codePage_ = codePageOfDriver(header_.languageDriver);
    today(); // worked out while the table opens, not in its first append
    const qint64 size = file_->size();
    const qint64 recordLength = header_.recordLength;
    const qint64 counted = qint64(header_.headerLength) + qint64(header_.recordCount) * recordLength;
    if (counted > kMaxTableBytes)
        throw EDamagedTable(QStringLiteral("%1 is not a readable dBASE table: it counts %2 records of %3 bytes, more than a table can hold")
                                .arg(path_)
                                .arg(header_.recordCount)
                                .arg(recordLength));
    const qint64 whole = (size - header_.headerLength) / recordLength;
    count_ = header_.recordCount;
    if (whole < static_cast<qint64>(count_)) {
        // The file was cut inside its records: the whole ones are kept, the caller tells how many are not.
        missingOnOpen_ = count_ - static_cast<quint32>(std::max<qint64>(whole, 0));
        count_ = static_cast<quint32>(std::max<qint64>(whole, 0));
        Warn(QStringLiteral("%1 counts %2 records but holds %3 whole ones: %4 missing").arg(path_).arg(header_.recordCount).arg(count_).arg(missingOnOpen_));
    } else if (size > counted) {
        char mark = 0;
        file_->readAt(counted, &mark, 1);
        const qint64 after = size - counted;
        // What follows the end mark is not part of the table. Without the mark, up to one record (and its
        // mark) is the insert a kill stopped before it was counted; more means the count is damaged.
        if (mark != '\x1A') {
            if (after > recordLength + 1)
                throw EDamagedTable(QStringLiteral("%1 is not a readable dBASE table: it counts %2 records but holds %3 more bytes after them")
                                        .arg(path_)
                                        .arg(header_.recordCount)
                                        .arg(after));
            if (file_->writable()) {
                file_->truncate(counted);
                file_->writeAt(counted, "\x1A", 1);
                file_->sync();
                cutOnOpen_ = after;
                Warn(QStringLiteral("%1: %2 bytes of an uncounted record after its %3 records were cut off").arg(path_).arg(after).arg(count_));
            }
        }
    }
    startCache();
    if (header_.hasMemo()) {
        const QString memoPath = rtl::resolveCaseInsensitive(memoPathFor(path_));
        if (!QFileInfo::exists(memoPath))
            throw EDatabaseError(QStringLiteral("The memo file %1 of the table %2 is missing").arg(memoPath, path_));
        memo_ = std::make_unique<DbtFile>(memoPath, header_.dBaseIIIMemo());
    }
}

bool Table::writable() const
{
    return file_->writable();
}

bool Table::isAt(const QString& path) const
{
    return file_->isAt(path);
}

QString Table::memoPath() const
{
    return memo_ ? memo_->path() : QString();
}

int Table::columnIndex(const QString& name) const
{
    for (std::size_t i = 0; i < header_.columns.size(); ++i)
        if (rtl::SameText(header_.columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

quint32 Table::recordCount() const
{
    auto guard = lock();
    return count_;
}

bool Table::isDeleted(quint32 record) const
{
    auto guard = lock();
    checkRecord(record);
    return isDeletedUnlocked(record);
}

void Table::checkRecord(quint32 record) const
{
    if (record >= count_)
        throw EDatabaseError(QStringLiteral("Record %1 does not exist in %2").arg(record + 1).arg(path_));
}

QVariant Table::value(quint32 record, int column) const
{
    auto guard = lock();
    return valueUnlocked(record, column);
}

void Table::copyRecord(quint32 record, char* out, quint64* writesThen) const
{
    auto guard = lock();
    checkRecord(record);
    std::memcpy(out, recordUnlocked(record), static_cast<std::size_t>(header_.recordLength));
    *writesThen = writes_.load(std::memory_order_relaxed);
}

QVariant Table::valueUnlocked(quint32 record, int column) const
{
    checkRecord(record);
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    if (!c.isMemo())
        return decodeField(c, recordUnlocked(record) + c.offset, codePage_);
    const QVariant v = decodeField(c, recordUnlocked(record) + c.offset, codePage_);
    if (v.isNull() || v.toLongLong() == 0)
        return {};
    if (!memo_)
        throw EDatabaseError(QStringLiteral("The table %1 has no memo file").arg(path_));
    QByteArray bytes = memo_->read(v.toLongLong());
    if (bytes.isEmpty())
        return {};
    return bytes;
}

void Table::encodeInto(char* record, int column, const QVariant& value, std::vector<std::pair<int, QByteArray>>& memos) const
{
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    if (!c.isMemo()) {
        encodeField(c, value, record + c.offset, codePage_);
        return;
    }
    std::memset(record + c.offset, ' ', c.length);
    if (value.isNull())
        return;
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : encodeText(c, value.toString(), codePage_);
    if (!bytes.isEmpty())
        memos.emplace_back(column, bytes);
}

void Table::writeMemos(char* record, const std::vector<std::pair<int, QByteArray>>& memos)
{
    if (memos.empty())
        return;
    if (!memo_)
        throw EDatabaseError(QStringLiteral("The table %1 has no memo file").arg(path_));
    for (const auto& [column, bytes] : memos) {
        const qint64 block = memo_->append(bytes);
        encodeField(header_.columns[static_cast<std::size_t>(column)], QVariant::fromValue<qlonglong>(block), record + header_.columns[static_cast<std::size_t>(column)].offset, codePage_);
    }
}

quint32 Table::append(const std::vector<QVariant>& values)
{
    auto guard = lock();
    if (!file_->writable())
        throw EDatabaseError(QStringLiteral("The table file %1 is read-only").arg(path_));
    QByteArray record(header_.recordLength, ' ');
    std::vector<std::pair<int, QByteArray>> memos;
    for (std::size_t i = 0; i < header_.columns.size(); ++i)
        encodeInto(record.data(), static_cast<int>(i), i < values.size() ? values[i] : QVariant(), memos);
    // Memo values, then the record bytes (and the end-of-file mark), then the count: a crash between leaves the
    // old count. A write that fails takes back what the ones before it wrote.
    const std::optional<DbtFile::End> memoEnd = memoFileEnd();
    const qint64 end = header_.headerLength + qint64(count_) * header_.recordLength;
    try {
        writeMemos(record.data(), memos);
        const QByteArray bytes = record + '\x1A';
        file_->writeAt(end, bytes.constData(), bytes.size());
        const QByteArray counts = Header::countBytes(today(), count_ + 1);
        try {
            file_->writeAt(1, counts.constData(), counts.size());
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(QStringLiteral("The record count of %1 is not written, the record is taken back: %2")
                                     .arg(path_, e.Message()));
        }
    } catch (const EDatabaseError&) {
        cutBack(end, memoEnd);
        throw;
    }
    writes_.fetch_add(1, std::memory_order_release);
    cache_->written(count_, 0, record.constData(), record.size());
    if (deletedKnown_ && count_ / 64 >= deleted_.size())
        deleted_.push_back(0);
    for (auto& [column, index] : indexes_)
        index->insert(keyOf(record.constData(), column), count_);
    return count_++;
}

void Table::cutBack(qint64 end, const std::optional<DbtFile::End>& memoEnd)
{
    // Cut short (a full disk), the record would stand after the counted ones, where a reader that goes by the end
    // mark takes it for a row: the file ends at the counted records again, with its mark, and the count (which a
    // write that failed half-way may have touched) is the old one. The memo values it wrote would point nowhere.
    const auto tell = [&](const char* what, const EDatabaseError& e) {
        rtl::Log(QStringLiteral("%1: %2 not put back after a failed write: %3").arg(path_, QString::fromUtf8(what), e.Message()));
    };
    try {
        file_->truncate(end);
        file_->writeAt(end, "\x1A", 1);
    } catch (const EDatabaseError& e) {
        tell("the end mark after the counted records", e);
    }
    try {
        const QByteArray counts = Header::countBytes(today(), count_);
        file_->writeAt(1, counts.constData(), counts.size());
    } catch (const EDatabaseError& e) {
        tell("the record count", e);
    }
    memosBack(memoEnd);
}

std::optional<DbtFile::End> Table::memoFileEnd() const
{
    return memo_ ? std::optional<DbtFile::End>(memo_->end()) : std::nullopt;
}

void Table::memosBack(const std::optional<DbtFile::End>& memoEnd)
{
    if (!memo_ || !memoEnd)
        return;
    try {
        memo_->cutBack(*memoEnd);
    } catch (const EDatabaseError& e) {
        rtl::Log(QStringLiteral("%1: the end of the memo file not put back after a failed write: %2").arg(path_, e.Message()));
    }
}

void Table::update(quint32 record, const std::vector<std::pair<int, QVariant>>& changes)
{
    auto guard = lock();
    checkRecord(record);
    if (!file_->writable())
        throw EDatabaseError(QStringLiteral("The table file %1 is read-only").arg(path_));
    QByteArray bytes(recordUnlocked(record), header_.recordLength);
    for (auto& [column, pending] : pending_)
        if (record < pending->count)
            pending->touched.push_back(record);
    std::vector<std::pair<int, QByteArray>> memos;
    for (const auto& [column, value] : changes)
        encodeInto(bytes.data(), column, value, memos);
    const std::optional<DbtFile::End> memoEnd = memoFileEnd();
    // A failed write takes back the memo values it wrote: the record still points at its old ones.
    rtl::TScopeGuard memosTakenBack([&] { memosBack(memoEnd); });
    writeMemos(bytes.data(), memos);
    // The indexes read keys from the records: they let go of the old keys before the new bytes come.
    for (auto& [column, index] : indexes_)
        index->erase(keyOf(recordUnlocked(record), column), record);
    // Written or not, the record's keys go back from the bytes it then holds.
    const rtl::TScopeGuard reindexed([&] { reindex(record); });
    file_->writeAt(header_.headerLength + qint64(record) * header_.recordLength, bytes.constData(), bytes.size());
    memosTakenBack.Dismiss();
    writes_.fetch_add(1, std::memory_order_release);
    cache_->written(record, 0, bytes.constData(), bytes.size());
}

void Table::reindex(quint32 record)
{
    for (auto& [column, index] : indexes_)
        index->insert(keyOf(recordUnlocked(record), column), record);
}

void Table::remove(quint32 record)
{
    auto guard = lock();
    checkRecord(record);
    if (isDeletedUnlocked(record))
        return;
    // The indexes keep the record: whoever walks them skips deleted ones.
    file_->writeAt(header_.headerLength + qint64(record) * header_.recordLength, "*", 1);
    writes_.fetch_add(1, std::memory_order_release);
    cache_->written(record, 0, "*", 1);
    if (deletedKnown_)
        deleted_[record >> 6] |= quint64(1) << (record & 63);
}

std::string Table::keyOf(const char* record, int column) const
{
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    std::string key(static_cast<std::size_t>(keyRoom(c)), '\0');
    key.resize(static_cast<std::size_t>(fieldKey(c, record + c.offset, codePage_, reinterpret_cast<uchar*>(key.data()))));
    return key;
}

std::string Table::keyUnlocked(quint32 record, int column) const
{
    return keyOf(recordUnlocked(record), column);
}

std::unique_ptr<ColumnIndex> Table::newIndex(int column, bool collecting) const
{
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    auto index = std::make_unique<ColumnIndex>([this](quint32 record) { return recordUnlocked(record); },
                                               [this, &c](const char* record, uchar* out) { return fieldKey(c, record + c.offset, codePage_, out); },
                                               [this, &c](const uchar* key, int n) { return keyPrefix(c, key, n, codePage_); }, keyRoom(c));
    if (collecting)
        index->reserve(count_);
    return index;
}

void Table::indexAlongside(int column)
{
    auto guard = lock();
    header_.columns.at(static_cast<std::size_t>(column));
    if (std::find(alongside_.begin(), alongside_.end(), column) == alongside_.end())
        alongside_.push_back(column);
}

const ColumnIndex& Table::indexUnlocked(int column) const
{
    if (auto it = indexes_.find(column); it != indexes_.end())
        return *it->second;
    if (pending_.count(column)) {
        takeInPending(column);
        return *indexes_.at(column);
    }
    // Once a whole scan has gathered the deletion marks, a text column's index is made from the file on
    // every processor at once, not in one more scan of this thread.
    const Column& col = header_.columns.at(static_cast<std::size_t>(column));
    if (deletedKnown_ && canBuildTextIndex(col, codePage_)) {
        const ReadOnEveryProcessor reading(*this);
        TextIndexOrder order = buildTextIndex(*file_, layout(), deleted_, col, codePage_, scanRanges(count_, 0, scans_.perThread));
        auto index = newIndex(column, false);
        index->adopt(std::move(order.records), std::move(order.prefixes));
        return *(indexes_[column] = std::move(index));
    }
    std::vector<int> wanted{column};
    for (int other : alongside_)
        if (!indexes_.count(other) && std::find(wanted.begin(), wanted.end(), other) == wanted.end())
            wanted.push_back(other);
    // A large table's indexes are first made on every processor, which holds while their keys come in file
    // order (a journal's dates and identifiers); else one scan sorts them.
    if (count_ >= scans_.aside) {
        std::vector<std::unique_ptr<ColumnIndex>> made;
        scanOnEveryProcessorUnlocked(wanted, &made);
        // A column whose keys are out of file order (records filed with older dates, as a download of an
        // instrument's memory files them) is made now that the read has gathered the deletion marks: a text
        // column's index on every processor from its prefixes, another's by one scan.
        std::vector<int> rest;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (made[i])
                indexes_[wanted[i]] = std::move(made[i]);
            else if (canBuildTextIndex(header_.columns.at(static_cast<std::size_t>(wanted[i])), codePage_))
                indexUnlocked(wanted[i]);
            else
                rest.push_back(wanted[i]);
        }
        if (rest.empty())
            return *indexes_.at(column);
        wanted = std::move(rest);
    }
    std::map<int, std::unique_ptr<ColumnIndex>> built;
    for (int c : wanted)
        built[c] = newIndex(c, true);
    forEachLiveUnlocked([&](quint32 r, const char* bytes) {
        for (auto& [c, index] : built)
            index->collect(r, bytes);
    });
    for (auto& [c, index] : built) {
        index->seal();
        indexes_[c] = std::move(index);
    }
    return *indexes_.at(column);
}

const ColumnIndex* Table::readyIndexUnlocked(int column) const
{
    if (auto it = indexes_.find(column); it != indexes_.end())
        return it->second.get();
    if (auto it = pending_.find(column); it != pending_.end())
        return it->second->done.load(std::memory_order_acquire) ? &indexUnlocked(column) : nullptr;
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    if (!deletedKnown_ || !canBuildTextIndex(c, codePage_) || count_ < scans_.aside)
        return &indexUnlocked(column);
    return nullptr;
}

std::vector<quint32> Table::liveMatchingIndexingUnlocked(const TextIndexTest& test, int column) const
{
    const Column& c = header_.columns.at(static_cast<std::size_t>(column));
    if (!deletedKnown_)
        scanOnEveryProcessorUnlocked({}, nullptr);  // the read below takes the live records from the marks
    std::shared_ptr<TextIndexRead> read;
    {
        const ReadOnEveryProcessor reading(*this);
        read = std::make_shared<TextIndexRead>(
            readTextIndex(*file_, layout(), deleted_, c, codePage_, scanRanges(count_, 0, scans_.perThread), test));
    }
    std::vector<quint32> out = std::move(read->matching);
    if (indexes_.count(column) || pending_.count(column))
        return out;
    auto pending = std::make_unique<Pending>();
    Pending* p = pending.get();
    p->count = count_;
    try {
        p->thread = std::thread([p, read, atBlock = scans_.atBuildBlock, reads = &readsOnEveryProcessor_] {
            try {
                // On this thread alone: the processors are the filter's, which goes on to read its view, and
                // those of the next filter's read of the file while one runs.
                p->order = read->place({&p->stop, atBlock, reads}, 1);
            } catch (const TextIndexStopped&) {
                // The table closes: nothing of the index is kept, and nothing went wrong.
            } catch (...) {
                p->error = std::current_exception();  // raised again when the index is asked for
            }
            p->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return out;  // no thread to be had: it is built when it is next asked for
    }
    pending_[column] = std::move(pending);
    return out;
}

void Table::takeInPending(int column) const
{
    auto node = pending_.extract(column);
    Pending& p = *node.mapped();
    p.thread.join();
    if (p.error)
        std::rethrow_exception(p.error);
    auto index = newIndex(column, false);
    index->adopt(std::move(p.order.records), std::move(p.order.prefixes));
    std::sort(p.touched.begin(), p.touched.end());
    p.touched.erase(std::unique(p.touched.begin(), p.touched.end()), p.touched.end());
    index->eraseRecords(p.touched);
    for (quint32 r : p.touched)
        index->insert(keyOf(recordUnlocked(r), column), r);
    for (quint32 r = p.count; r < count_; ++r)
        index->insert(keyOf(recordUnlocked(r), column), r);
    indexes_[column] = std::move(index);
}

void Table::joinPending()
{
    // Only a closing table lets its indexes go unfinished: nothing of them was written anywhere.
    for (auto& [column, p] : pending_)
        p->stop = true;
    for (auto& [column, p] : pending_) {
        p->thread.join();
        // No one is left to ask for the index: a making that failed is said here or nowhere.
        if (p->error)
            rtl::Log(QStringLiteral("Table %1: the index of %2 made aside failed: %3")
                         .arg(path_, header_.columns.at(std::size_t(column)).name, rtl::ExceptionText(p->error)));
    }
    pending_.clear();
}

void Table::sync()
{
    auto guard = lock();
    file_->sync();
    if (memo_)
        memo_->sync();
}

} // namespace dbf

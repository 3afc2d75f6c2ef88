#include "platform/data/DbfTextIndex.h"

#include "platform/data/DbfCollation.h"
#include "platform/data/DbfIndex.h"
#include "platform/data/DbfCodec.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace dbf {
namespace {

constexpr int kFirstTableBits = 10;
constexpr quint16 kDeleted = 0xFFFF;
constexpr std::size_t kMostGroups = 0xFFFE;
constexpr quint32 kLongHead = 1u << 31;

// A making told to stop looks at its flag every this many steps: records placed or keys compared.
constexpr unsigned kStopBlock = 1u << 14;

class Stopper {
public:
    explicit Stopper(const TextIndexStop& stop) : stop_(stop.flag ? &stop : nullptr) {}
    bool active() const { return stop_ != nullptr; }
    void step()
    {
        if (stop_ && (++steps_ & (kStopBlock - 1)) == 0)
            check();
    }
    void check() const
    {
        if (!stop_)
            return;
        if (stop_->atBlock)
            stop_->atBlock(*stop_->flag);
        while (stop_->waitWhile && stop_->waitWhile->load(std::memory_order_relaxed) > 0 && !stop_->flag->load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop_->flag->load(std::memory_order_relaxed))
            throw TextIndexStopped{};
    }
    // A comparison that counts as a step; the plain one when nothing can stop the making.
    template <class It, class Less>
    void sort(It first, It last, Less less)
    {
        if (active())
            std::sort(first, last, [&](const auto& a, const auto& b) { step(); return less(a, b); });
        else
            std::sort(first, last, less);
    }
    template <class It>
    void merge(It first, It middle, It last)
    {
        if (active())
            std::inplace_merge(first, middle, last, [&](const auto& a, const auto& b) { step(); return a < b; });
        else
            std::inplace_merge(first, middle, last);
    }

private:
    const TextIndexStop* stop_;
    unsigned steps_ = 0;
};

// A key its prefix does not hold: the field's trimmed bytes after the eighth.
struct LongKey {
    quint32 record;
    quint32 length;
    std::size_t offset;  // in the part's tails
};

// The records one thread reads and what it finds in them.
struct Part {
    quint32 from = 0, to = 0;
    // While grouping: the group of each record of the range (kDeleted for a deleted one), the groups'
    // prefixes and sizes, whether any key of a group goes on past its prefix, and a hash table of the
    // prefixes (group + 1, 0 when free).
    bool grouping = true;
    std::vector<quint16> groups;
    std::vector<quint64> groupPrefix;
    std::vector<quint32> groupSize;
    std::vector<uchar> groupLong;
    std::vector<quint32> table;
    int tableBits = kFirstTableBits;
    // Once not grouping: the live records and their prefixes.
    std::vector<quint32> records;
    std::vector<quint64> prefixes;
    std::vector<LongKey> longs;
    std::vector<char> tails;
    // While grouping a 'C' column of eight bytes or more: the groups of the fields' first eight bytes as they
    // lie and whether anything but blanks follows them (a field's prefix is a function of the two, so it is
    // worked out once a kind of field, not once a record), each with its prefix's group; a hash table of
    // them (entry + 1, 0 when free).
    bool heads = false;
    std::vector<quint64> headBytes;
    std::vector<quint32> headGroup;  // the prefix's group; kLongHead set when something follows
    std::vector<quint32> headTable;
    int headBits = kFirstTableBits;
    // Where each group's next record goes in the index.
    std::vector<quint32> next;
    // The live records the read's test passed.
    std::vector<quint32> found;
};

std::size_t slotOf(quint64 prefix, int bits)
{
    return static_cast<std::size_t>((prefix * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void rehash(Part& p, int bits)
{
    p.tableBits = bits;
    p.table.assign(std::size_t(1) << bits, 0);
    const std::size_t mask = p.table.size() - 1;
    for (quint32 g = 0; g < p.groupPrefix.size(); ++g) {
        std::size_t s = slotOf(p.groupPrefix[g], bits);
        while (p.table[s])
            s = (s + 1) & mask;
        p.table[s] = g + 1;
    }
}

// The group of a prefix, made when new; the caller counts the record.
quint16 groupOf(Part& p, quint64 prefix, bool isLong)
{
    const std::size_t mask = p.table.size() - 1;
    std::size_t s = slotOf(prefix, p.tableBits);
    for (; p.table[s]; s = (s + 1) & mask) {
        const quint32 g = p.table[s] - 1;
        if (p.groupPrefix[g] == prefix) {
            p.groupLong[g] |= isLong;
            return static_cast<quint16>(g);
        }
    }
    const auto g = static_cast<quint32>(p.groupPrefix.size());
    p.groupPrefix.push_back(prefix);
    p.groupSize.push_back(0);
    p.groupLong.push_back(isLong);
    p.table[s] = g + 1;
    if (p.groupPrefix.size() * 2 > p.table.size())
        rehash(p, p.tableBits + 1);
    return static_cast<quint16>(g);
}

// The prefix's group of a field by its first eight bytes (head) and whether more than blanks follows them;
// -1 when there are too many kinds of field to gain from.
int headGroup(Part& p, quint64 head, bool isLong, const char* field, const ByteCollation& collation)
{
    const quint32 tag = isLong ? kLongHead : 0;
    const std::size_t mask = p.headTable.size() - 1;
    std::size_t s = slotOf(head + tag, p.headBits);
    for (; p.headTable[s]; s = (s + 1) & mask) {
        const quint32 e = p.headTable[s] - 1;
        if (p.headBytes[e] == head && (p.headGroup[e] & kLongHead) == tag)
            return static_cast<int>(p.headGroup[e] & ~kLongHead);
    }
    if (p.headBytes.size() >= 4 * kMostGroups)
        return -1;
    // The head holds the whole text when nothing follows it; else every one of its bytes counts.
    const int n = isLong ? 8 : int(trimBlankEnd(field, field + 8) - field);
    const quint16 g = groupOf(p, textPrefix(collation, field, n), isLong);
    p.headBytes.push_back(head);
    p.headGroup.push_back(g | tag);
    p.headTable[s] = quint32(p.headBytes.size());
    if (p.headBytes.size() * 2 > p.headTable.size()) {
        p.headBits += 1;
        p.headTable.assign(std::size_t(1) << p.headBits, 0);
        const std::size_t m = p.headTable.size() - 1;
        for (quint32 i = 0; i < p.headBytes.size(); ++i) {
            std::size_t t = slotOf(p.headBytes[i] + (p.headGroup[i] & kLongHead), p.headBits);
            while (p.headTable[t])
                t = (t + 1) & m;
            p.headTable[t] = i + 1;
        }
    }
    return g;
}

void stopHeads(Part& p)
{
    p.heads = false;
    std::vector<quint64>().swap(p.headBytes);
    std::vector<quint32>().swap(p.headGroup);
    std::vector<quint32>().swap(p.headTable);
}

void stopGrouping(Part& p)
{
    if (!p.grouping)
        return;
    p.grouping = false;
    p.records.reserve(p.to - p.from);
    p.prefixes.reserve(p.to - p.from);
    for (std::size_t i = 0; i < p.groups.size(); ++i)
        if (p.groups[i] != kDeleted) {
            p.records.push_back(p.from + quint32(i));
            p.prefixes.push_back(p.groupPrefix[p.groups[i]]);
        }
    stopHeads(p);
    std::vector<quint16>().swap(p.groups);
    std::vector<quint32>().swap(p.groupSize);
    std::vector<quint32>().swap(p.table);
    std::vector<quint64>().swap(p.groupPrefix);
    std::vector<uchar>().swap(p.groupLong);
}

void scan(Part& p, const LockedFile& file, const RecordLayout& layout, const std::vector<quint64>& deleted, const Column& c,
          const ByteCollation& collation, const std::function<bool(const char*)>& test, quint64 lowPrefix, quint64 highPrefix)
{
    p.groups.reserve(p.to - p.from);
    p.table.assign(std::size_t(1) << p.tableBits, 0);
    p.heads = c.type == 'C' && c.length >= 8;  // no leading blanks are trimmed, the head is whole
    if (p.heads)
        p.headTable.assign(std::size_t(1) << p.headBits, 0);
    // With more distinct prefixes than this, ordering them costs about what sorting the records does.
    const std::size_t mostGroups = std::min<std::size_t>(kMostGroups, std::max<std::size_t>(64, (p.to - p.from) / 8));
    readRange(file, layout, p.from, p.to, [&](const char* records, quint32 first, quint32 n) {
        for (quint32 i = 0; i < n; ++i) {
            const char* record = records + std::size_t(i) * std::size_t(layout.recordLength);
            prefetchField(records, i, n, layout.recordLength, c);
            if ((deleted[(first + i) >> 6] >> ((first + i) & 63)) & 1) {
                if (p.grouping)
                    p.groups.push_back(kDeleted);
                continue;
            }
            const char* field = record + c.offset;
            int begin = 0, end = 0;
            bool isLong = false;
            quint64 prefix = 0;
            int g = -1;
            if (p.heads) {
                quint64 head;
                std::memcpy(&head, field, 8);
                isLong = trimBlankEnd(field + 8, field + c.length) != field + 8;
                g = headGroup(p, head, isLong, field, collation);
                if (g < 0)
                    stopHeads(p);
                else if (isLong)
                    end = int(trimBlankEnd(field, field + c.length) - field);
            }
            if (g < 0) {
                end = trimText(c, field, &begin);
                isLong = end - begin > 8;
                prefix = textPrefix(collation, field + begin, end - begin);
                if (p.grouping)
                    g = groupOf(p, prefix, isLong);
            } else {
                prefix = p.groupPrefix[std::size_t(g)];
            }
            if (p.grouping) {
                ++p.groupSize[std::size_t(g)];
                p.groups.push_back(static_cast<quint16>(g));
            } else {
                p.records.push_back(first + i);
                p.prefixes.push_back(prefix);
            }
            if (p.grouping && p.groupPrefix.size() > mostGroups)
                stopGrouping(p);
            if (test && prefix >= lowPrefix && prefix <= highPrefix && test(record))
                p.found.push_back(first + i);
            if (isLong) {
                p.longs.push_back({first + i, quint32(end - begin - 8), p.tails.size()});
                p.tails.insert(p.tails.end(), field + begin + 8, field + end);
            }
        }
    });
}

// Orders the records of a run of equal prefixes (ascending, as placed) by their keys: keys the prefix
// holds whole are one key, below every longer one; the longer ones by the weights of their tails.
class Ties {
public:
    Ties(const std::vector<Part>& parts, const ByteCollation& collation) : collation_(collation)
    {
        std::size_t n = 0;
        for (const Part& p : parts)
            n += p.longs.size();
        longs_.reserve(n);
        for (const Part& p : parts)
            for (const LongKey& k : p.longs)
                longs_.push_back({k.record, k.length, p.tails.data() + k.offset});
    }
    bool any() const { return !longs_.empty(); }
    bool isLong(quint32 record) const { return find(record) != longs_.end(); }

    void settle(quint32* records, std::size_t n, Stopper& stopper) const
    {
        std::vector<Tail> tails;
        tails.reserve(n);
        std::size_t whole = 0;
        // The records come in file order, as the long keys do: one walk finds them all (a column of long
        // keys, dates, has every record among them).
        const bool ascending = std::is_sorted(records, records + n);
        auto it = longs_.begin();
        for (std::size_t i = 0; i < n; ++i) {
            it = seek(records[i], ascending ? it : longs_.begin());
            if (it == longs_.end() || it->record != records[i])
                records[whole++] = records[i];
            else
                tails.push_back(*it);
        }
        auto less = [this](const Tail& a, const Tail& b) {
            const quint32 common = std::min(a.length, b.length);
            for (quint32 i = 0; i < common; ++i) {
                const quint16 x = collation_.weight[uchar(a.bytes[i])], y = collation_.weight[uchar(b.bytes[i])];
                if (x != y)
                    return x < y;
            }
            return a.length != b.length ? a.length < b.length : a.record < b.record;
        };
        // A column kept in file order (dates) needs no sorting.
        if (!std::is_sorted(tails.begin(), tails.end(), less))
            stopper.sort(tails.begin(), tails.end(), less);
        for (const Tail& t : tails)
            records[whole++] = t.record;
    }

private:
    struct Tail {
        quint32 record;
        quint32 length;
        const char* bytes;
    };
    // The first long key at or after from whose record is not below the record given: a few steps, else a
    // search of the rest.
    std::vector<Tail>::const_iterator seek(quint32 record, std::vector<Tail>::const_iterator from) const
    {
        for (int step = 0; step < 8; ++step, ++from)
            if (from == longs_.end() || from->record >= record)
                return from;
        return std::lower_bound(from, longs_.end(), record, [](const Tail& t, quint32 r) { return t.record < r; });
    }
    std::vector<Tail>::const_iterator find(quint32 record) const
    {
        const auto it = std::lower_bound(longs_.begin(), longs_.end(), record, [](const Tail& t, quint32 r) { return t.record < r; });
        return it != longs_.end() && it->record == record ? it : longs_.end();
    }
    const ByteCollation& collation_;
    std::vector<Tail> longs_;  // by record
};

void placeByGroups(std::vector<Part>& parts, TextIndexOrder& out, const Ties& ties, const TextIndexStop& stop, int threads)
{
    std::vector<quint64> distinct;
    for (const Part& p : parts)
        distinct.insert(distinct.end(), p.groupPrefix.begin(), p.groupPrefix.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<quint32> start(distinct.size() + 1, 0);
    std::vector<uchar> anyLong(distinct.size(), 0);
    for (Part& p : parts) {
        p.next.resize(p.groupPrefix.size());
        for (std::size_t g = 0; g < p.groupPrefix.size(); ++g) {
            const auto rank = static_cast<quint32>(std::lower_bound(distinct.begin(), distinct.end(), p.groupPrefix[g]) - distinct.begin());
            p.next[g] = rank;
            start[rank + 1] += p.groupSize[g];
            anyLong[rank] |= p.groupLong[g];
        }
    }
    for (std::size_t rank = 0; rank < distinct.size(); ++rank)
        start[rank + 1] += start[rank];
    // Each prefix's records part by part, so in file order.
    std::vector<quint32> cursor(start.begin(), start.end() - 1);
    for (Part& p : parts)
        for (std::size_t g = 0; g < p.next.size(); ++g) {
            const quint32 rank = p.next[g];
            p.next[g] = cursor[rank];
            cursor[rank] += p.groupSize[g];
        }
    Stopper(stop).check();
    runParallel(parts.size(), [&](std::size_t k) {
        Stopper stopper(stop);
        Part& p = parts[k];
        for (std::size_t i = 0; i < p.groups.size(); ++i) {
            stopper.step();
            if (p.groups[i] != kDeleted)
                out.records[p.next[p.groups[i]]++] = p.from + quint32(i);
        }
    }, threads);
    Stopper stopper(stop);
    for (std::size_t rank = 0; rank < distinct.size(); ++rank) {
        stopper.step();
        std::fill(out.prefixes.begin() + start[rank], out.prefixes.begin() + start[rank + 1], distinct[rank]);
        if (anyLong[rank] && start[rank + 1] - start[rank] > 1)
            ties.settle(out.records.data() + start[rank], start[rank + 1] - start[rank], stopper);
    }
}

void placeBySorting(std::vector<Part>& parts, TextIndexOrder& out, const Ties& ties, const TextIndexStop& stop, int threads)
{
    // Each part sorts its own records in its place of the whole; the sorted parts are merged.
    std::vector<std::size_t> bounds{0};
    for (Part& p : parts) {
        stopGrouping(p);
        bounds.push_back(bounds.back() + p.records.size());
    }
    std::vector<std::pair<quint64, quint32>> all(bounds.back());
    runParallel(parts.size(), [&](std::size_t k) {
        Stopper stopper(stop);
        const Part& p = parts[k];
        for (std::size_t i = 0; i < p.records.size(); ++i)
            all[bounds[k] + i] = {p.prefixes[i], p.records[i]};
        stopper.check();
        stopper.sort(all.begin() + std::ptrdiff_t(bounds[k]), all.begin() + std::ptrdiff_t(bounds[k + 1]), std::less<>());
    }, threads);
    Stopper stopper(stop);
    for (std::size_t width = 1; width < parts.size(); width *= 2)
        for (std::size_t i = 0; i + width < parts.size(); i += 2 * width)
            stopper.merge(all.begin() + std::ptrdiff_t(bounds[i]), all.begin() + std::ptrdiff_t(bounds[i + width]),
                          all.begin() + std::ptrdiff_t(bounds[std::min(i + 2 * width, parts.size())]));
    stopper.check();
    for (std::size_t i = 0; i < all.size(); ++i) {
        out.prefixes[i] = all[i].first;
        out.records[i] = all[i].second;
    }
    if (!ties.any())
        return;
    for (std::size_t from = 0; from < all.size();) {
        std::size_t to = from + 1;
        bool anyLong = ties.isLong(all[from].second);
        for (; to < all.size() && all[to].first == all[from].first; ++to)
            anyLong = anyLong || ties.isLong(all[to].second);
        stopper.step();
        if (anyLong && to - from > 1)
            ties.settle(out.records.data() + from, to - from, stopper);
        from = to;
    }
}

} // namespace

bool canBuildTextIndex(const Column& column, rtl::CodePage codePage)
{
    return !column.isNumeric() && byteCollation(codePage).exactRanks;
}

struct TextIndexRead::Parts {
    std::vector<Part> parts;
    const ByteCollation* collation = nullptr;
};

TextIndexRead::TextIndexRead() = default;
TextIndexRead::~TextIndexRead() = default;
TextIndexRead::TextIndexRead(TextIndexRead&&) noexcept = default;
TextIndexRead& TextIndexRead::operator=(TextIndexRead&&) noexcept = default;

TextIndexRead readTextIndex(const LockedFile& file, const RecordLayout& layout, const std::vector<quint64>& deleted,
                            const Column& column, rtl::CodePage codePage, const std::vector<std::pair<quint32, quint32>>& ranges,
                            const TextIndexTest& test)
{
    TextIndexRead read;
    read.parts_ = std::make_unique<TextIndexRead::Parts>();
    read.parts_->collation = &byteCollation(codePage);
    std::vector<Part>& parts = read.parts_->parts;
    parts.resize(ranges.size());
    std::vector<std::function<bool(const char*)>> tests(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::tie(parts[i].from, parts[i].to) = ranges[i];
        if (test.make)
            tests[i] = test.make();
    }
    runParallel(parts.size(), [&](std::size_t k) { scan(parts[k], file, layout, deleted, column, *read.parts_->collation, tests[k], test.lowPrefix, test.highPrefix); });
    for (Part& p : parts) {
        read.matching.insert(read.matching.end(), p.found.begin(), p.found.end());
        std::vector<quint32>().swap(p.found);
    }
    return read;
}

TextIndexOrder TextIndexRead::place(const TextIndexStop& stop, int threads)
{
    Stopper(stop).check();
    std::vector<Part>& parts = parts_->parts;
    TextIndexOrder out;
    std::size_t n = 0;
    for (const Part& p : parts)
        n += p.grouping ? p.groups.size() - std::size_t(std::count(p.groups.begin(), p.groups.end(), kDeleted)) : p.records.size();
    out.records.reserve(ColumnIndex::roomFor(n));
    out.records.resize(n);
    out.prefixes.reserve(ColumnIndex::roomFor(n));
    out.prefixes.resize(n);
    Stopper(stop).check();
    const Ties ties(parts, *parts_->collation);
    if (std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.grouping; }))
        placeByGroups(parts, out, ties, stop, threads);
    else
        placeBySorting(parts, out, ties, stop, threads);
    return out;
}

TextIndexOrder buildTextIndex(const LockedFile& file, const RecordLayout& layout, const std::vector<quint64>& deleted,
                              const Column& column, rtl::CodePage codePage, const std::vector<std::pair<quint32, quint32>>& ranges)
{
    return readTextIndex(file, layout, deleted, column, codePage, ranges).place();
}

} // namespace dbf

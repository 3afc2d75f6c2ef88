#pragma once
// Reading a table's records straight from its file on several threads at once, each a range of records
// through a small window of its own, past the table's cache (which is not thread-safe). The file holds
// every write at once, so what is read is the table as it stands.
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <vector>

namespace dbf {

class LockedFile;

struct RecordLayout {
    qint64 headerLength = 0;
    int recordLength = 0;
    quint32 count = 0;
};

// Records [0, count) split into ranges of at least minPerRange records, for runParallel: a few ranges a
// thread (maxThreads threads, 0: one a processor this process may run on), so that a thread the system holds
// back, its processor shared with other programs, delays the whole by a range at most, not by its share.
std::vector<std::pair<quint32, quint32>> scanRanges(quint32 count, int maxThreads = 0, quint32 minPerRange = 1u << 16);

// The processors this process may run on (its affinity, not the machine's count).
int processorsToRunOn();

// Runs work(i) for every i below n on up to threads threads (0: one a processor this process may run on),
// this one among them, each taking the next i as it ends one; raises the first error once all have ended.
void runParallel(std::size_t n, const std::function<void(std::size_t)>& work, int threads = 0);

// Raises the error of a read of n records from first that the file's end cut short.
[[noreturn]] void recordsCutShort(const LockedFile& file, quint32 first, quint32 n);

// Reads the records [from, to) in file order, a window of them at a time, and hands each window over:
// the bytes of its n records, the first of them record first.
void readRange(const LockedFile& file, const RecordLayout& layout, quint32 from, quint32 to,
               const std::function<void(const char* records, quint32 first, quint32 n)>& window);

// Asks the processor for a field of the record kFetchAhead records after record i of the n in records, when
// there is one: a scan that reads a field or two of each record otherwise waits on memory at every record.
constexpr quint32 kFetchAhead = 16;
template <class Field>
inline void prefetchField(const char* records, quint32 i, quint32 n, int recordLength, const Field& field)
{
    if (i + kFetchAhead < n) {
        const char* ahead = records + std::size_t(i + kFetchAhead) * std::size_t(recordLength) + field.offset;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + field.length - 1);
    }
}

// The first bytes of a record: its deletion mark and the fields that follow it at once.
struct RecordHead {
    int offset = 0;
    int length = 64;
};

// Calls f(record, bytes) for the records [from, to) in file order, the head of the records ahead fetched
// early (f reads their deletion marks).
template <class F>
void forEachInRange(const LockedFile& file, const RecordLayout& layout, quint32 from, quint32 to, F&& f)
{
    const RecordHead head{0, std::min(layout.recordLength, RecordHead().length)};
    readRange(file, layout, from, to, [&](const char* records, quint32 first, quint32 n) {
        for (quint32 i = 0; i < n; ++i) {
            prefetchField(records, i, n, layout.recordLength, head);
            f(first + i, records + std::size_t(i) * std::size_t(layout.recordLength));
        }
    });
}

} // namespace dbf

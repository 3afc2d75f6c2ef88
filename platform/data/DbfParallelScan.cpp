#include "platform/data/DbfParallelScan.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/LockedFile.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace dbf {
namespace {

// The records of a window are copied out of the system's cache into a buffer small enough to stay in the
// processor's cache while they are read. Mapping the file read them in place, but on a virtual machine whose
// host shadows its page tables every first touch of a page of a mapping traps into the host: where the
// system's cache holds the file in small pages (a journal just copied often is), a million records cost ten
// times their copy.
constexpr qint64 kWindowBytes = 128 << 10;

// The windows of ended scans, kept for the next: each page of a fresh buffer costs a trip into the system
// on its first touch, and a scan starts a thread a range.
class WindowPool {
public:
    std::unique_ptr<char[]> take()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<char[]> window = std::move(free_.back());
                free_.pop_back();
                return window;
            }
        }
        return std::make_unique_for_overwrite<char[]>(kWindowBytes);
    }
    void give(std::unique_ptr<char[]> window)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (free_.size() < kKept)
            free_.push_back(std::move(window));
    }

private:
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> free_;
};

WindowPool& windowPool()
{
    static WindowPool* pool = new WindowPool;  // never destroyed: a scan may end on a thread after exit's destructors
    return *pool;
}

// The processors this process may run on: held to two (taskset), more threads would only take turns.
int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

std::vector<std::pair<quint32, quint32>> scanRanges(quint32 count, int maxThreads, quint32 minPerThread)
{
    static const int machine = processors();
    const quint32 wanted = std::max<quint32>(1, count / std::max<quint32>(1, minPerThread));
    const quint32 n = std::min<quint32>(wanted, quint32(maxThreads > 0 ? maxThreads : machine));
    std::vector<std::pair<quint32, quint32>> ranges(n);
    for (quint32 i = 0; i < n; ++i)
        ranges[i] = {quint32(quint64(count) * i / n), quint32(quint64(count) * (i + 1) / n)};
    return ranges;
}

void runParallel(std::size_t n, const std::function<void(std::size_t)>& work)
{
    std::vector<std::exception_ptr> errors(n);
    auto run = [&](std::size_t i) {
        try {
            work(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < n; ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i);  // no thread to be had: this one does it
        }
    }
    if (n > 0)
        run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

void recordsCutShort(const LockedFile& file, quint32 first, quint32 n)
{
    throw EDatabaseError(QStringLiteral("Cannot read records %1 to %2 of %3: the file ends before them")
                             .arg(first + 1)
                             .arg(first + n)
                             .arg(file.path()));
}

void readRange(const LockedFile& file, const RecordLayout& layout, quint32 from, quint32 to,
               const std::function<void(const char* records, quint32 first, quint32 n)>& window)
{
    if (from >= to)
        return;
    const quint32 perWindow = std::max<quint32>(1, quint32(kWindowBytes / layout.recordLength));
    const bool pooled = qint64(perWindow) * layout.recordLength <= kWindowBytes;
    std::unique_ptr<char[]> buffer = pooled ? windowPool().take()
                                            : std::make_unique_for_overwrite<char[]>(std::size_t(layout.recordLength));
    for (quint32 first = from; first < to; first += perWindow) {
        const quint32 n = std::min(perWindow, to - first);
        const qint64 bytes = qint64(n) * layout.recordLength;
        if (file.readAt(layout.headerLength + qint64(first) * layout.recordLength, buffer.get(), bytes) != bytes)
            recordsCutShort(file, first, n);
        window(buffer.get(), first, n);
    }
    if (pooled)
        windowPool().give(std::move(buffer));
}

} // namespace dbf

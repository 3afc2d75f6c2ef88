#include "platform/data/DbfParallelScan.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/LockedFile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace dbf {
namespace {

// The records of a window are copied out of the system's cache into a buffer small enough to stay in the
// processor's cache while they are read, large enough that the calls into the system (a trip into the host
// each here) stay few. Mapping the file read them in place, but on a virtual machine whose
// host shadows its page tables every first touch of a page of a mapping traps into the host: where the
// system's cache holds the file in small pages (a journal just copied often is), a million records cost ten
// times their copy.
constexpr qint64 kWindowBytes = 512 << 10;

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

} // namespace

int processorsToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::vector<std::pair<quint32, quint32>> scanRanges(quint32 count, int maxThreads, quint32 minPerRange)
{
    constexpr quint32 kRangesAThread = 4;
    const quint32 threads = quint32(maxThreads > 0 ? maxThreads : processorsToRunOn());
    const quint32 wanted = std::max<quint32>(1, count / std::max<quint32>(1, minPerRange));
    const quint32 n = threads == 1 ? 1 : std::min<quint32>(wanted, threads * kRangesAThread);
    std::vector<std::pair<quint32, quint32>> ranges(n);
    for (quint32 i = 0; i < n; ++i)
        ranges[i] = {quint32(quint64(count) * i / n), quint32(quint64(count) * (i + 1) / n)};
    return ranges;
}

namespace {

// The work of one runParallel: each thread that takes part runs items until none is left.
struct Batch {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t n = 0;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors;
    std::mutex mutex;
    std::condition_variable ended;
    int helping = 0;      // helpers running it now
    bool closed = false;  // the caller has run out of items: helpers that come later do nothing

    void run()
    {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
            try {
                (*work)(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    }
};

// Threads kept for the scans, made as they are first wanted: starting a thread cost a millisecond and more
// here (its stack and its heap are fresh pages, each a trip into the host on its first touch), and a scan of
// a large table wants one a processor each time. Never destroyed: the threads wait for work until the
// process ends.
class Helpers {
public:
    // Asks up to n threads to help with the batch; returns how many were asked.
    std::size_t ask(const std::shared_ptr<Batch>& batch, std::size_t n)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        while (threads_ < n) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break;  // no thread to be had: those there are take the work
            }
            ++threads_;
        }
        n = std::min(n, threads_);
        for (std::size_t i = 0; i < n; ++i)
            queue_.push_back(batch);
        wake_.notify_all();
        return n;
    }

private:
    void serve()
    {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            {
                std::lock_guard<std::mutex> guard(batch->mutex);
                if (batch->closed)
                    continue;
                ++batch->helping;
            }
            batch->run();
            std::lock_guard<std::mutex> guard(batch->mutex);
            if (--batch->helping == 0)
                batch->ended.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    std::size_t threads_ = 0;
};

Helpers& helpers()
{
    static Helpers* kept = new Helpers;
    return *kept;
}

} // namespace

void runParallel(std::size_t n, const std::function<void(std::size_t)>& work, int threads)
{
    auto batch = std::make_shared<Batch>();
    batch->work = &work;
    batch->n = n;
    batch->errors.resize(n);
    const std::size_t wanted = std::min(n, std::size_t(threads > 0 ? threads : processorsToRunOn()));
    if (wanted > 1)
        helpers().ask(batch, wanted - 1);
    batch->run();
    {
        // Helpers still running an item are waited for; those not yet started never will.
        std::unique_lock<std::mutex> lock(batch->mutex);
        batch->closed = true;
        batch->ended.wait(lock, [&] { return batch->helping == 0; });
    }
    for (const std::exception_ptr& e : batch->errors)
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

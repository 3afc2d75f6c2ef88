/*
 * Holds measurements the log refused and keeps trying to place them. Take logs a line or queues
 * it, startRetries wakes the timer on the store's thread, Retry drains the queue front first
 * through place, and WriteToStandardError empties it. lock_ guards the queue, nextId_ and filer_;
 * g_storesLock guards the set of live stores that WriteOutAll walks. The filer and the log are
 * called with lock_ released.
 */
#include "core/KeptMeasurements.h"

#include "core/Debug.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <set>

namespace {

// Every store that exists, for the last resort of a cut-off close.
std::mutex g_storesLock;
// A function-local static, so the set exists before any store built during static initialisation
// registers.
std::set<TKeptMeasurements*>& stores()
{
    static std::set<TKeptMeasurements*> all;
    return all;
}

} // namespace

TKeptMeasurements::TKeptMeasurements(std::chrono::milliseconds retry)
{
    timer_.setInterval(retry);
    // The timer is the connection's context, so the connection ends with the timer.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Retry(); });
    const std::lock_guard<std::mutex> g(g_storesLock);
    stores().insert(this);
}

TKeptMeasurements::~TKeptMeasurements()
{
    {
        const std::lock_guard<std::mutex> g(g_storesLock);
        // Unregistered before the final write-out, and under g_storesLock, so WriteOutAll cannot
        // reach a store that is being destroyed.
        stores().erase(this);
    }
    WriteToStandardError();
}

const char* TKeptMeasurements::StandardErrorPrefix()
{
    return "VELT: не записано ни в журнал, ни в протокол программы: ";
}

bool TKeptMeasurements::LogOrStandardError(const std::string& line)
{
    return Dbg().Print("%s", line.c_str()) || DbgToStandardError(StandardErrorPrefix() + line);
}

void TKeptMeasurements::SetFiler(Filer filer)
{
    const std::lock_guard<std::mutex> g(lock_);
    filer_ = std::move(filer);
}

bool TKeptMeasurements::Take(const TVELTMeasurement& m, const std::string& line)
{
    if (Dbg().Print("%s", line.c_str()))
        return true;
    {
        const std::lock_guard<std::mutex> g(lock_);
        // The id is unique within the store, so Retry can tell whether the front is still the
        // entry it placed.
        kept_.push_back({nextId_++, m, line});
    }
    startRetries();
    return false;
}

bool TKeptMeasurements::Empty() const
{
    const std::lock_guard<std::mutex> g(lock_);
    return kept_.empty();
}

int TKeptMeasurements::Count() const
{
    const std::lock_guard<std::mutex> g(lock_);
    return int(kept_.size());
}

void TKeptMeasurements::startRetries()
{
    // The timer belongs to the thread that made the store: from another thread it is started there.
    QMetaObject::invokeMethod(&timer_, [this] {
        if (!timer_.isActive())
            timer_.start();
    });
}

bool TKeptMeasurements::place(const Kept& k)
{
    Filer filer;
    {
        const std::lock_guard<std::mutex> g(lock_);
        // Copied under the lock and called outside it, so a filer that logs or takes its time does
        // not hold up Take.
        filer = filer_;
    }
    if (!filer)
        return Dbg().Print("%s", k.line.c_str());
    try {
        filer(k.m);
        return true;
    } catch (const std::exception& e) {
        // A filer that throws falls back to the log, with its reason appended to the line.
        return Dbg().Print("%s; %s", k.line.c_str(), e.what());
    } catch (...) {
        return Dbg().Print("%s; unknown error", k.line.c_str());
    }
}

int TKeptMeasurements::Retry()
{
    const int before = Count();
    int placed = 0;
    for (;;) {
        Kept front{};
        {
            const std::lock_guard<std::mutex> g(lock_);
            if (kept_.empty())
                break;
            front = kept_.front();
        }
        // Placed without the lock: the filing takes its time, and a cut-off close may write the store out meanwhile
        // (then this one is both placed and on standard error, never neither).
        if (!place(front))
            break;
        ++placed;
        const std::lock_guard<std::mutex> g(lock_);
        // Popped only when the front is still the entry placed; WriteToStandardError may have
        // swapped the queue out meanwhile.
        if (!kept_.empty() && kept_.front().id == front.id)
            kept_.pop_front();
    }
    if (Empty())
        timer_.stop();
    if (placed > 0)
        Dbg().Print("Измерений, хранившихся в памяти, записано в журнал или в протокол: %d из %d", placed, before);
    return placed;
}

int TKeptMeasurements::WriteToStandardError()
{
    std::deque<Kept> rest;
    {
        const std::lock_guard<std::mutex> g(lock_);
        // Swapped out under the lock and written after it, so Take is not held up by slow writes
        // to standard error.
        rest.swap(kept_);
    }
    for (const Kept& k : rest)
        DbgToStandardError(StandardErrorPrefix() + k.line);
    return int(rest.size());
}

int TKeptMeasurements::WriteOutAll()
{
    // Held for the whole walk, so a store's destructor waits before it unregisters.
    const std::lock_guard<std::mutex> g(g_storesLock);
    int written = 0;
    for (TKeptMeasurements* store : stores())
        written += store->WriteToStandardError();
    return written;
}

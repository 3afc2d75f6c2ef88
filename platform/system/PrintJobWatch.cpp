#include "platform/system/PrintJobWatch.h"

namespace sys {

namespace {

// How often the service is asked: a job that fails is told within about this, and a watch costs the
// service one small request in this time.
constexpr std::chrono::milliseconds kAskEvery{1000};

} // namespace

TPrintJobWatch::TPrintJobWatch(int job, std::chrono::milliseconds limit, std::function<void(const TResult&)> ended)
    : shared_(std::make_shared<TShared>())
{
    shared_->job = job;
    shared_->ended = std::move(ended);
    thread_ = std::thread([shared = shared_, limit] { follow(shared, limit); });
}

TPrintJobWatch::~TPrintJobWatch()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    shared_->call.BreakOff();
    // An end being handed on now is through before the watch is gone; any later one finds it stopped.
    { std::lock_guard<std::mutex> handing(shared_->handing); }
    // Not joined: a request the service holds ends on its own, and holds no one.
    thread_.detach();
}

TPrintJobStatus TPrintJobWatch::LastStatus() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->last;
}

std::optional<TPrintJobWatch::TEnd> TPrintJobWatch::EndOf(const TPrintJobStatus& status)
{
    if (status.Gone)
        return Gone;
    switch (status.State) {
    case TPrintJobStatus::Completed: return Completed;
    case TPrintJobStatus::Aborted: return Aborted;
    case TPrintJobStatus::Cancelled: return Cancelled;
    case TPrintJobStatus::Stopped: return Stopped;
    case TPrintJobStatus::Pending:
    case TPrintJobStatus::Held:
        // Back in the queue because its printer stopped, or held for another try after the printer failed:
        // it prints, if ever, when someone sees to the printer.
        if (status.Reasons.contains(QStringLiteral("printer-stopped")) ||
            status.Reasons.contains(QStringLiteral("resources-are-not-ready")))
            return Stopped;
        return std::nullopt;
    default: return std::nullopt;
    }
}

void TPrintJobWatch::follow(const std::shared_ptr<TShared>& shared, std::chrono::milliseconds limit)
{
    TShared& s = *shared;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const TPrintJobStatus status = PrintJobStatus(s.job, &s.call);
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.stop)
            return;
        // A service that does not answer for a moment keeps what it said before.
        if (status.State != TPrintJobStatus::Unanswered || status.Gone || s.last.State == TPrintJobStatus::Unanswered) {
            s.last = status;
        } else {
            s.last.Fault = status.Fault;
            s.last.Error = status.Error;
        }
        std::optional<TEnd> end = EndOf(status);
        if (!end && std::chrono::steady_clock::now() >= deadline)
            end = TimedOut;
        if (end) {
            const TResult result{*end, s.last};
            lock.unlock();
            const std::lock_guard<std::mutex> handing(s.handing);
            {
                const std::lock_guard<std::mutex> again(s.mutex);
                if (s.stop)
                    return;
            }
            s.ended(result);
            return;
        }
        if (s.wake.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kAskEvery), [&s] { return s.stop; }))
            return;
    }
}

} // namespace sys

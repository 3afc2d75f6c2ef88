#include "platform/system/PrintJobWatch.h"

namespace sys {

namespace {

// How often the service is asked: a job that fails is told within about this, and a watch costs the
// service one small request in this time.
constexpr std::chrono::milliseconds kAskEvery{1000};

} // namespace

TPrintJobWatch::TPrintJobWatch(int job, std::chrono::milliseconds limit, std::function<void(const TResult&)> ended)
    : job_(job), ended_(std::move(ended))
{
    thread_ = std::thread([this, limit] { follow(limit); });
}

TPrintJobWatch::~TPrintJobWatch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

TPrintJobStatus TPrintJobWatch::LastStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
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

void TPrintJobWatch::follow(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const TPrintJobStatus status = PrintJobStatus(job_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_)
            return;
        // A service that does not answer for a moment keeps what it said before.
        if (status.State != TPrintJobStatus::Unanswered || status.Gone || last_.State == TPrintJobStatus::Unanswered)
            last_ = status;
        else
            last_.Error = status.Error;
        std::optional<TEnd> end = EndOf(status);
        if (!end && std::chrono::steady_clock::now() >= deadline)
            end = TimedOut;
        if (end) {
            const TResult result{*end, last_};
            lock.unlock();
            ended_(result);
            return;
        }
        if (wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kAskEvery), [this] { return stop_; }))
            return;
    }
}

} // namespace sys

#pragma once
// A job the print service took, followed to its end there: printed (completed), aborted, cancelled, or
// stopped (its printer stopped, or the job put back to wait after its printer failed), or still not ended
// when the watch's time is up. The service is asked from a thread of the watch's own, so that nothing waits
// for it; the end is handed to `ended` on that thread, once. A watch destroyed before the end stops at once:
// once its destructor has returned, nothing more is handed on.
#include "platform/system/PrintService.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace sys {

class TPrintJobWatch {
public:
    enum TEnd { Completed, Aborted, Cancelled, Stopped, Gone, TimedOut };
    struct TResult {
        TEnd End;
        TPrintJobStatus Status; // what the service said last
    };

    TPrintJobWatch(int job, std::chrono::milliseconds limit, std::function<void(const TResult&)> ended);
    ~TPrintJobWatch();
    TPrintJobWatch(const TPrintJobWatch&) = delete;
    TPrintJobWatch& operator=(const TPrintJobWatch&) = delete;

    // What the service said last (nothing yet: Unanswered).
    TPrintJobStatus LastStatus() const;

    // The end a status means; none while the job may yet print.
    static std::optional<TEnd> EndOf(const TPrintJobStatus& status);

private:
    void follow(std::chrono::milliseconds limit);

    const int job_;
    const std::function<void(const TResult&)> ended_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    TPrintJobStatus last_;
    std::thread thread_;
};

} // namespace sys

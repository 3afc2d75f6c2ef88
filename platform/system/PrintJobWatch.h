#pragma once
// A job the print service took, followed to its end there: printed (completed), aborted, cancelled, or
// stopped (its printer stopped, or the job put back to wait after its printer failed), or still not ended
// when the watch's time is up. The service is asked from a thread of the watch's own, so that nothing waits
// for it; the end is handed to `ended` on that thread, once (it must be quick, and must not destroy the
// watch). A watch destroyed before the end stops at once, also while its thread waits on the service (that
// request is broken off, and the thread lets go of it on its own): once its destructor has returned,
// nothing more is handed on.
#include "platform/system/PrintService.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
    // What the watch shares with its thread, which may outlive it by the rest of a request.
    struct TShared {
        int job;
        std::function<void(const TResult&)> ended;
        mutable std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        TPrintJobStatus last;
        std::mutex handing; // held while the end is handed on
        TPrintServiceCall call;
    };
    static void follow(const std::shared_ptr<TShared>& shared, std::chrono::milliseconds limit);

    std::shared_ptr<TShared> shared_;
    std::thread thread_;
};

} // namespace sys

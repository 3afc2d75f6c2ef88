#include "report/rpPrintJobs.h"

#include "core/Debug.h"
#include "platform/controls/Synchronize.h"

#include <QCoreApplication>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

using sys::TPrintJobWatch;

qint64 seconds(std::chrono::milliseconds limit)
{
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
}

QString said(const sys::TPrintJobStatus& status)
{
    const QString text = status.Said();
    return text.isEmpty() ? QStringLiteral("nothing") : text;
}

// The jobs followed, on the main thread only; a watch's end reaches it through the main thread's queue, by
// the job's number, so that an end of a job already let go finds nothing.
class TPrintJobFollower {
public:
    ~TPrintJobFollower() { LetGo(); }

    void Follow(const TrpPrintJob& job, TrpJobNotPrinted notPrinted)
    {
        auto ended = [id = job.Id](const TPrintJobWatch::TResult& r) { ctl::Queue([id, r] { follower().ended(id, r); }); };
        jobs_.push_back({job, Limit, std::move(notPrinted), std::make_unique<TPrintJobWatch>(job.Id, Limit, ended)});
    }

    void LetGo()
    {
        // An end not told yet stays untold: boxes have no place in the program's teardown.
        for (const TUntold& n : std::exchange(untold_, {}))
            Dbg().Print("Print: job %i \"%s\" on \"%s\" %s; not told, as the program closes", n.job.Id,
                        qUtf8Printable(n.job.Title), qUtf8Printable(n.job.Printer), qUtf8Printable(endName(n.result)));
        for (const TFollowed& f : std::exchange(jobs_, {})) {
            const sys::TPrintJobStatus last = f.watch->LastStatus();
            Dbg().Print("Print: job %i \"%s\" on \"%s\" %s as the program closes; no longer followed (the print service "
                        "said: %s)",
                        f.job.Id, qUtf8Printable(f.job.Title), qUtf8Printable(f.job.Printer),
                        qUtf8Printable(last.StateName()), qUtf8Printable(said(last)));
        }
    }

    int Count() const { return int(jobs_.size()); }

    std::chrono::milliseconds Limit = std::chrono::minutes(5);

    static TPrintJobFollower& follower()
    {
        static TPrintJobFollower it;
        return it;
    }

private:
    struct TFollowed {
        TrpPrintJob job;
        std::chrono::milliseconds limit;
        TrpJobNotPrinted notPrinted;
        std::unique_ptr<TPrintJobWatch> watch;
    };

    // A job that did not print, to be told.
    struct TUntold {
        TrpPrintJob job;
        TPrintJobWatch::TResult result;
        std::chrono::milliseconds limit;
        TrpJobNotPrinted notPrinted;
    };

    void ended(int id, const TPrintJobWatch::TResult& result);
    void tellLater(TUntold notice);
    void tell();
    static QString endName(const TPrintJobWatch::TResult& result);

    std::vector<TFollowed> jobs_;
    std::deque<TUntold> untold_; // oldest first
    bool posted_ = false;        // a tell() is on its way through the event loop
    bool telling_ = false;
};

void TPrintJobFollower::ended(int id, const TPrintJobWatch::TResult& result)
{
    const auto at = std::find_if(jobs_.begin(), jobs_.end(), [id](const TFollowed& f) { return f.job.Id == id; });
    if (at == jobs_.end())
        return;
    const TrpPrintJob job = at->job;
    const std::chrono::milliseconds limit = at->limit;
    const TrpJobNotPrinted notPrinted = std::move(at->notPrinted);
    jobs_.erase(at);

    const QByteArray title = job.Title.toUtf8();
    const QByteArray printer = job.Printer.toUtf8();
    const QByteArray words = said(result.Status).toUtf8();
    const QByteArray state = result.Status.StateName().toUtf8();
    switch (result.End) {
    case TPrintJobWatch::Completed:
        Dbg().Print("Print: job %i \"%s\" on \"%s\" printed", job.Id, title.constData(), printer.constData());
        return;
    case TPrintJobWatch::Gone:
        // A service that keeps no finished jobs forgets each as it ends, printed or not.
        Dbg().Print("Print: job %i \"%s\" on \"%s\" is no longer known to the print service; whether it printed is "
                    "not known", job.Id, title.constData(), printer.constData());
        return;
    case TPrintJobWatch::TimedOut:
        Dbg().Print("Print: job %i \"%s\" on \"%s\" still %s after %lld s; no longer followed (the print service said: %s)",
                    job.Id, title.constData(), printer.constData(), state.constData(), static_cast<long long>(seconds(limit)),
                    words.constData());
        break;
    case TPrintJobWatch::Aborted:
    case TPrintJobWatch::Cancelled:
    case TPrintJobWatch::Stopped:
        Dbg().Print("Print: job %i \"%s\" on \"%s\" not printed: %s (the print service said: %s)", job.Id,
                    title.constData(), printer.constData(), state.constData(), words.constData());
        break;
    }
    if (notPrinted)
        tellLater({job, result, limit, notPrinted});
}

// An end arrives through the main thread's queue, which also runs inside waits that promise to re-enter
// nothing (the manager's stop at shut-down): it is told from the event loop, once such a wait has returned.
void TPrintJobFollower::tellLater(TUntold notice)
{
    untold_.push_back(std::move(notice));
    // While a box is open, its loop tells this one after it.
    if (posted_ || telling_)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        posted_ = true;
        QMetaObject::invokeMethod(app, [] { follower().tell(); }, Qt::QueuedConnection);
    }
}

void TPrintJobFollower::tell()
{
    posted_ = false;
    if (telling_)
        return;
    telling_ = true;
    while (!untold_.empty()) {
        TUntold n = std::move(untold_.front());
        untold_.pop_front();
        n.notPrinted(n.job, n.result, n.limit);
    }
    telling_ = false;
}

QString TPrintJobFollower::endName(const TPrintJobWatch::TResult& result)
{
    switch (result.End) {
    case TPrintJobWatch::TimedOut: return QStringLiteral("still ") + result.Status.StateName();
    default: return QStringLiteral("not printed: ") + result.Status.StateName();
    }
}

} // namespace

void FollowPrintJob(const TrpPrintJob& job, TrpJobNotPrinted notPrinted)
{
    TPrintJobFollower::follower().Follow(job, std::move(notPrinted));
}

int PrintJobsFollowed()
{
    return TPrintJobFollower::follower().Count();
}

void LetGoOfPrintJobs()
{
    TPrintJobFollower::follower().LetGo();
}

void SetPrintJobLimit(std::chrono::milliseconds limit)
{
    TPrintJobFollower::follower().Limit = limit;
}

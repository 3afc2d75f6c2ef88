// What the print service says of a job it does not know, or says nothing at all: a service that is not
// there, and one that takes the connection and never answers. No request waits on it past its time limit,
// a watch over it ends when its time is up with the reason, and one let go of returns at once, its request
// on the service broken off, and hands nothing on.
#include "platform/rtl/ScopeGuard.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "common/PrintServer.h"
#include "common/SilentService.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using sys::TPrintJobStatus;
using sys::TPrintJobWatch;
using sys::TPrintServiceFault;
using namespace std::chrono_literals;

namespace {

// A one-page PDF to hand to the service.
QString onePagePdf(const testutil::TempDir& dir)
{
    const QString file = dir.file("page.pdf");
    testutil::writeFile(file, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                              "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                              "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    return file;
}

} // namespace

TEST(PrintJobStatus, AJobTheServiceDoesNotKnowAndAServiceThatIsNotThereOrSilent)
{
    // The tests' own process names a service that is not there.
    const TPrintJobStatus unreached = sys::PrintJobStatus(1);
    EXPECT_EQ(unreached.State, TPrintJobStatus::Unanswered);
    EXPECT_FALSE(unreached.Gone);
    EXPECT_EQ(unreached.Fault, TPrintServiceFault::Unreached);
    EXPECT_TRUE(unreached.Error.contains("could not be reached")) << unreached.Error.toStdString();
    EXPECT_EQ(unreached.Said(), unreached.Error);
    EXPECT_FALSE(TPrintJobWatch::EndOf(unreached).has_value());

    {
        const testutil::PrintServiceTimeout limit(300ms);
        testutil::SilentService silent;
        ASSERT_TRUE(silent.Listening());
        const TPrintJobStatus none = sys::PrintJobStatus(1);
        EXPECT_GE(silent.Accepted(), 1);
        EXPECT_EQ(none.State, TPrintJobStatus::Unanswered);
        EXPECT_EQ(none.Fault, TPrintServiceFault::Silent);
        EXPECT_TRUE(none.Error.contains("did not answer")) << none.Error.toStdString();
        EXPECT_FALSE(TPrintJobWatch::EndOf(none).has_value());
    }

    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    const QByteArray none = qgetenv("CUPS_SERVER");
    const rtl::TScopeGuard restore([&] { qputenv("CUPS_SERVER", none); });
    qputenv("CUPS_SERVER", QFile::encodeName(server.Socket()));
    const TPrintJobStatus unknown = sys::PrintJobStatus(4711);
    EXPECT_TRUE(unknown.Gone) << unknown.Error.toStdString();
    EXPECT_EQ(unknown.Fault, TPrintServiceFault::None);
    EXPECT_EQ(TPrintJobWatch::EndOf(unknown), TPrintJobWatch::Gone);
}

// A job handed to a service that is not there, or that takes the connection and then says nothing: no job,
// with why, once the service's time limit is up rather than whenever the system gives up on it.
TEST(SubmitPrintJob, AServiceNotThereOrSilentTakesNoJobAndSaysWhy)
{
    testutil::TempDir dir;
    const QString pdf = onePagePdf(dir);
    QString reason;
    TPrintServiceFault fault = TPrintServiceFault::None;
    EXPECT_EQ(sys::SubmitPrintJob("Office", pdf, "Journal", &reason, &fault), 0);
    EXPECT_EQ(fault, TPrintServiceFault::Unreached);
    EXPECT_TRUE(reason.contains("could not be reached")) << reason.toStdString();

    // The limit is far below the minutes the system itself would wait; the bound tells the two apart.
    const testutil::PrintServiceTimeout limit(500ms);
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    std::future<int> submitted = std::async(std::launch::async, [&] { return sys::SubmitPrintJob("Office", pdf, "Journal", &reason, &fault); });
    ASSERT_EQ(submitted.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(submitted.get(), 0);
    EXPECT_GE(silent.Accepted(), 1);
    EXPECT_EQ(fault, TPrintServiceFault::Silent);
    EXPECT_TRUE(reason.contains("did not answer")) << reason.toStdString();
    EXPECT_FALSE(reason.contains("Success"));
}

TEST(PrintJobWatch, AServiceThatDoesNotAnswerEndsTheWatchWhenItsTimeIsUp)
{
    struct Case {
        const char* what;
        bool silent;
        TPrintServiceFault fault;
    };
    const testutil::PrintServiceTimeout limit(300ms);
    for (const Case& c : {Case{"not there", false, TPrintServiceFault::Unreached}, Case{"silent", true, TPrintServiceFault::Silent}}) {
        std::optional<testutil::SilentService> silent;
        if (c.silent)
            silent.emplace();
        std::promise<TPrintJobWatch::TResult> end;
        std::future<TPrintJobWatch::TResult> ended = end.get_future();
        TPrintJobWatch watch(7, 1s, [&](const TPrintJobWatch::TResult& r) { end.set_value(r); });
        ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << c.what;
        const TPrintJobWatch::TResult result = ended.get();
        EXPECT_EQ(result.End, TPrintJobWatch::TimedOut) << c.what;
        EXPECT_EQ(result.Status.State, TPrintJobStatus::Unanswered) << c.what;
        EXPECT_EQ(result.Status.Fault, c.fault) << c.what;
        EXPECT_FALSE(result.Status.Error.isEmpty()) << c.what;
    }
}

// Let go of while its request sits on a silent service: the watch returns long before the request's own
// limit, the request is broken off (its connection closed), and nothing is handed on.
TEST(PrintJobWatch, LetGoOfWhileTheServiceHoldsItsRequestItReturnsAtOnceAndSaysNothing)
{
    const testutil::PrintServiceTimeout limit(120s);
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    std::atomic<int> handedOn{0};
    auto watch = std::make_unique<TPrintJobWatch>(7, 5min, [&](const TPrintJobWatch::TResult&) { ++handedOn; });
    ASSERT_TRUE(testutil::PumpUntil([&] { return silent.Accepted() >= 1; }, 60000));

    const auto before = std::chrono::steady_clock::now();
    watch.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(testutil::kPromptMs));

    // Its thread lets go of the connection well before the service's limit, and says nothing.
    EXPECT_TRUE(testutil::PumpUntil([&] { return silent.Open() == 0; }, testutil::kPromptMs));
    EXPECT_EQ(handedOn.load(), 0);
}

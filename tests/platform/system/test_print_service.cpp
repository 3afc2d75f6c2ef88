// What the print service says of a job it does not know, or says nothing at all: a service that is not
// there, and one that takes the connection and never answers. No request waits on it past its time limit,
// a watch over it ends when its time is up with the reason, and one let go of returns at once, its request
// on the service broken off, and hands nothing on.
#include "platform/rtl/ScopeGuard.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "platform/system/TerminationSignals.h"
#include "common/PrintServer.h"
#include "common/SilentService.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <future>
#include <pthread.h>
#include <iostream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// A call broken off after the library let go of its connection and the number went to another file: the
// call shuts its own duplicate of the old connection, never the other file.
TEST(PrintServiceCall, BreakingOffNeverShutsANumberTheLibraryLetGoOf)
{
    int library[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, library), 0);
    sys::TPrintServiceCall call;
    ASSERT_TRUE(call.Attach(library[0]));
    const int number = library[0];
    ::close(library[0]);
    int other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    ASSERT_EQ(other[0], number) << "the number went elsewhere; the case needs it reused";

    call.BreakOff();
    EXPECT_EQ(::write(other[0], "x", 1), 1) << "the other file was shut";
    char byte = 0;
    EXPECT_EQ(::read(other[1], &byte, 1), 1);
    // The old connection itself was shut: its peer reads its end.
    EXPECT_EQ(::read(library[1], &byte, 1), 0);
    EXPECT_FALSE(call.Attach(other[0]));
    for (int fd : {library[1], other[0], other[1]})
        ::close(fd);
}

namespace {

// Asks the print library for its printers on this thread, as the toolkit's printer list does; how long it took.
std::chrono::milliseconds libraryQuery(int* printers = nullptr)
{
    const auto before = std::chrono::steady_clock::now();
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests(&dests);
    cupsFreeDests(n, dests);
    if (printers)
        *printers = n;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
}

} // namespace

// The gate over the three ways a service meets it: one not there lets nothing through and holds no one; a
// silent one is found within its limit, told once, asked no more for a while, and the library's own queries
// of the thread are answered at once meanwhile; one that answers lets the library ask it.
TEST(PrintServiceGate, NotThereSilentAndAnswering)
{
    using sys::TPrintServiceGate;
    const testutil::PrintServiceTimeout limit(1s);
    TPrintServiceGate::SetMemory(std::chrono::minutes(1));
    EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Unreached);
    EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
    EXPECT_LT(libraryQuery(), 30s);
    {
        testutil::SilentService silent;
        ASSERT_TRUE(silent.Listening());
        const int probes = TPrintServiceGate::Probes();
        EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Silent);
        EXPECT_EQ(silent.Accepted(), 1);
        EXPECT_TRUE(TPrintServiceGate::TakeSilenceToTell());
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
        // Remembered: not asked again, and the library's queries meet no service at all.
        EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Silent);
        EXPECT_EQ(TPrintServiceGate::Probes(), probes + 1);
        EXPECT_LT(libraryQuery(), 30s);
        EXPECT_EQ(silent.Accepted(), 1);
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
        // Asked again once the memory is up.
        TPrintServiceGate::SetMemory(std::chrono::minutes(1));
        EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Silent);
        EXPECT_EQ(silent.Accepted(), 2);
    }

    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    const QString added = server.AddQueue("Office", "file:///dev/null");
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    const QByteArray none = qgetenv("CUPS_SERVER");
    const rtl::TScopeGuard restore([&] { qputenv("CUPS_SERVER", none); });
    qputenv("CUPS_SERVER", QFile::encodeName(server.Socket()));
    EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::None);
    int printers = 0;
    libraryQuery(&printers);
    EXPECT_EQ(printers, 1);
}

// The toolkit's call on a thread the gate let through: its printer list, its default printer and a printer's
// papers, each a question of the print library's own (as a printer object asks them as it is made; the papers'
// calls are the ones the toolkit still makes, deprecated in the library).
void toolkitCall()
{
    libraryQuery();
    if (cups_dest_t* defaultPrinter = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr))
        cupsFreeDests(1, defaultPrinter);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ppdClose(ppdOpenFile(cupsGetPPD("Office")));
#pragma GCC diagnostic pop
    libraryQuery();
}

// A service that answers the gate's check and then stalls the library, on its first request or its second: the
// library's wait gives up within the limit (not the library's minute), the service is taken as silent and told
// once, and whatever the library still asks on the thread reaches the service no more, in the same call and
// after it, until the gate lets it through again.
TEST(PrintServiceGate, AServiceThatStallsAfterAnsweringHoldsTheLibraryNoLongerThanItsLimit)
{
    using sys::TPrintServiceGate;
    for (int answered : {1, 2}) {
        SCOPED_TRACE(answered == 1 ? "stalls on the library's first request" : "answers the library once, then stalls");
        const testutil::PrintServiceTimeout limit(1s);
        TPrintServiceGate::SetMemory(std::chrono::minutes(1));
        testutil::SilentService stalling(answered);
        ASSERT_TRUE(stalling.Listening());
        ASSERT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::None);
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
        const auto before = std::chrono::steady_clock::now();
        libraryQuery();
        const int accepted = stalling.Accepted(), requests = stalling.Requests();
        toolkitCall();
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        std::cout << "the toolkit's call on the stalled service: " << held.count() << " ms" << std::endl;
        EXPECT_LT(held, 30s);
        EXPECT_EQ(accepted, 2) << "the check's connection and the library's";
        EXPECT_EQ(stalling.Accepted(), accepted);
        EXPECT_EQ(stalling.Requests(), requests);
        EXPECT_TRUE(TPrintServiceGate::TakeSilenceToTell());
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
        EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Silent);
        toolkitCall();
        EXPECT_EQ(stalling.Accepted(), accepted);
        EXPECT_EQ(stalling.Requests(), requests);
    }
}

// What the gate's own check waited counts in the same hold: a service that answers the check late and then stalls
// holds the thread its limit in all, not the check's wait and a whole limit more.
TEST(PrintServiceGate, TheChecksWaitAndTheLibrarysShareOneLimit)
{
    using sys::TPrintServiceGate;
    const testutil::PrintServiceTimeout limit(7s);
    TPrintServiceGate::SetMemory(std::chrono::minutes(1));
    testutil::SilentService late(1, 6s);
    ASSERT_TRUE(late.Listening());
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::None);
    toolkitCall();
    const auto held = std::chrono::steady_clock::now() - before;
    std::cout << "held in all: " << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms"
              << std::endl;
    // The check and a whole limit after it would be 13 s at least.
    EXPECT_LT(held, 7s + std::chrono::milliseconds(testutil::kPromptMs));
    EXPECT_TRUE(TPrintServiceGate::TakeSilenceToTell());
}

// A service that keeps stalling, answering each new check and then holding the library again, is told once: its
// next answer to the check does not end the silence told of. Each round is a command of its own (the event loop
// waits between), made once the gate's memory let it ask the service again.
TEST(PrintServiceGate, AServiceThatKeepsStallingIsToldOnce)
{
    using sys::TPrintServiceGate;
    const testutil::PrintServiceTimeout limit(1s);
    TPrintServiceGate::SetMemory(300ms);
    // Answered: the first check, the library's first request, the second check; then nothing.
    testutil::SilentService stalling(3);
    ASSERT_TRUE(stalling.Listening());
    ASSERT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::None);
    toolkitCall();
    EXPECT_TRUE(TPrintServiceGate::TakeSilenceToTell());
    const TPrintServiceFault expected[] = {TPrintServiceFault::None, TPrintServiceFault::Silent};
    for (const TPrintServiceFault found : expected) {
        testutil::BackToTheEventLoop();
        const int probes = TPrintServiceGate::Probes();
        TPrintServiceFault fault = TPrintServiceFault::Silent;
        ASSERT_TRUE(testutil::WaitUnserved(
            [&] {
                fault = TPrintServiceGate::Pass();
                return TPrintServiceGate::Probes() > probes;
            },
            30000));
        EXPECT_EQ(fault, found);
        if (fault == TPrintServiceFault::None)
            toolkitCall();
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell()) << "told again";
    }
    EXPECT_EQ(stalling.Accepted(), 5);
}

// A termination signal ends at once every wait on the print service, whatever the limit: the gate's own check of
// a silent service, and the library's wait on a service that answered the check and then stalled, on its first
// request or its second (the library's first second in a request's wait included, which returns to no one), also
// when the signal comes to another thread than the waiting one. Nothing more reaches the service after it, and
// the gate stays shut.
TEST(PrintServiceGate, ASignalEndsTheWaitAtOnce)
{
    using sys::TPrintServiceGate;
    const struct {
        const char* what;
        int answered;
        int requests; // the request the signal meets, counted from the check's
        int accepted;
        bool elsewhere; // the signal comes to the sending thread, not to the process
    } cases[] = {
        {"the gate's check of a silent service", 0, 1, 1, false},
        {"the library's first request on a stalled service", 1, 2, 2, false},
        {"the library's second request, the first answered", 2, 3, 2, false},
        {"the gate's check, the signal on another thread", 0, 1, 1, true},
        {"the library's first request, the signal on another thread", 1, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testutil::PrintServiceTimeout limit(120s);
        TPrintServiceGate::SetMemory(std::chrono::minutes(1));
        testutil::SilentService service(c.answered);
        ASSERT_TRUE(service.Listening());
        std::atomic<int> heard{0};
        sys::TTerminationSignals endings([&](int signal) { heard = signal; });
        ASSERT_TRUE(endings.Installed());
        std::atomic<std::chrono::steady_clock::rep> sent{0};
        std::thread sender([&] {
            testutil::WaitUnserved([&] { return service.Requests() >= c.requests; }, 60000);
            sent = std::chrono::steady_clock::now().time_since_epoch().count();
            if (c.elsewhere)
                ::pthread_kill(::pthread_self(), SIGTERM);
            else
                ::kill(::getpid(), SIGTERM);
        });
        const TPrintServiceFault passed = TPrintServiceGate::Pass();
        if (passed == TPrintServiceFault::None) {
            // A call of many questions, each of which would meet the stalled service again.
            for (int i = 0; i < 5; ++i)
                toolkitCall();
        }
        const auto returned = std::chrono::steady_clock::now();
        sender.join();
        const auto took = returned - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(sent.load()));
        std::cout << c.what << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                  << " ms from the signal" << std::endl;
        EXPECT_EQ(passed, c.answered == 0 ? TPrintServiceFault::BrokenOff : TPrintServiceFault::None);
        EXPECT_LT(took, std::chrono::milliseconds(testutil::kPromptMs));
        EXPECT_EQ(service.Requests(), c.requests);
        EXPECT_EQ(service.Accepted(), c.accepted);
        EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
        // The gate stays shut while the program closes.
        EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::BrokenOff);
        toolkitCall();
        EXPECT_EQ(service.Accepted(), c.accepted);
        ASSERT_TRUE(testutil::PumpUntil([&] { return heard.load() != 0; }, 10000));
        EXPECT_EQ(heard.load(), SIGTERM);
    }
}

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
#include <future>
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

// A service that answered the gate and then stalls: the library's own query on the thread gives up within
// the limit (not the library's minute), the service is then taken as silent and told, and the next query
// meets no service at all.
TEST(PrintServiceGate, AServiceThatStallsAfterAnsweringHoldsTheLibraryNoLongerThanItsLimit)
{
    using sys::TPrintServiceGate;
    const testutil::PrintServiceTimeout limit(1s);
    TPrintServiceGate::SetMemory(std::chrono::minutes(1));
    testutil::SilentService stalling(1);
    ASSERT_TRUE(stalling.Listening());
    ASSERT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::None);
    EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
    const std::chrono::milliseconds first = libraryQuery();
    std::cout << "the library's first query on the stalled service: " << first.count() << " ms" << std::endl;
    EXPECT_LT(first, 30s);
    EXPECT_GE(stalling.Accepted(), 2);
    EXPECT_TRUE(TPrintServiceGate::TakeSilenceToTell());
    EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::Silent);
    const int accepted = stalling.Accepted();
    EXPECT_LT(libraryQuery(), 30s);
    EXPECT_EQ(stalling.Accepted(), accepted);
}

// A termination signal while the gate waits on a silent service ends the wait at once, whatever its limit.
TEST(PrintServiceGate, ASignalEndsTheWaitAtOnce)
{
    using sys::TPrintServiceGate;
    const testutil::PrintServiceTimeout limit(120s);
    TPrintServiceGate::SetMemory(std::chrono::minutes(1));
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    std::atomic<int> heard{0};
    sys::TTerminationSignals endings([&](int signal) { heard = signal; });
    ASSERT_TRUE(endings.Installed());
    std::thread sender([&] {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (silent.Accepted() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        ::kill(::getpid(), SIGTERM);
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::BrokenOff);
    const auto took = std::chrono::steady_clock::now() - before;
    sender.join();
    EXPECT_LT(took, 30s);
    EXPECT_FALSE(TPrintServiceGate::TakeSilenceToTell());
    // The gate stays shut while the program closes.
    EXPECT_EQ(TPrintServiceGate::Pass(), TPrintServiceFault::BrokenOff);
    ASSERT_TRUE(testutil::PumpUntil([&] { return heard.load() != 0; }, 10000));
    EXPECT_EQ(heard.load(), SIGTERM);
}

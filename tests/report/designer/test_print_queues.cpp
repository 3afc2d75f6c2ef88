// The designer's report options offer the print service's queues as they are when the dialog opens: a queue
// added while the designer runs is there without a restart.
#include "designerfixture.h"
#include "designerdialogs.h"

#include "common/PrintServer.h"
#include "common/SilentService.h"
#include "platform/controls/MessageBox.h"
#include "report/designer/rpDocOptForm.h"
#include "report/rpCtrls.h"
#include "report/rpPreviewForm.h"
#include "report/rpPrintForm.h"
#include "report/rpPrinter.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <iostream>

using namespace destest;

namespace {

// The printers the report options dialog offers, opened from the File menu.
QStringList Offered(TrpDesignerForm& form)
{
    QStringList offered;
    OnModalOf<TrpDocOptForm>([&offered](TrpDocOptForm* d) {
        for (int i = 0; i < d->ComB1->count(); ++i)
            offered << d->ComB1->itemText(i);
        d->reject();
    });
    form.N8->trigger();
    return offered;
}

class PrintQueueDesignerTest : public DesignerTest {};

} // namespace

TEST_F(PrintQueueDesignerTest, TheReportOptionsOfferAQueueAddedWhileTheDesignerRuns)
{
    if (testutil::PrintServer::ChildFolder().isEmpty()) {
        // The parent: a service of the test's own with one queue; the child runs the designer on it.
        testutil::PrintServer server;
        if (!server.Started())
            GTEST_SKIP() << server.Why();
        const QString added = server.AddQueue("First", "file:///dev/null");
        ASSERT_TRUE(added.isEmpty()) << added.toStdString();
        testutil::TempDir work;
        int code = -1;
        const QString output = server.RunTest("PrintQueueDesignerTest.TheReportOptionsOfferAQueueAddedWhileTheDesignerRuns",
                                              work.path(), &code);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    EXPECT_TRUE(Offered(*form).contains("First"));
    EXPECT_FALSE(Offered(*form).contains("Second"));
    // A queue the service gains meanwhile, as its administrator adds one.
    sys::TChildProcess::Setup setup;
    setup.errors = sys::TChildProcess::Channel::WithOutput;
    const sys::TRunResult run = sys::RunProgram(testutil::PrintServer::Tool("lpadmin"),
                                                {"-p", "Second", "-E", "-v", "file:///dev/null"}, setup, 30000);
    ASSERT_EQ(run.exitCode, 0) << run.errorText.toStdString() << run.output.toStdString();
    const QStringList offered = Offered(*form);
    EXPECT_TRUE(offered.contains("First"));
    EXPECT_TRUE(offered.contains("Second")) << offered.join(", ").toStdString();
}

namespace {

// Runs the current test again in a child that finds a print service of the test's own with the queues
// "First" (its default) and "Second"; false where no service can start here.
void runWithTwoQueues()
{
    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    for (const char* queue : {"First", "Second"}) {
        const QString added = server.AddQueue(queue, "file:///dev/null");
        ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    }
    int code = -1;
    const QString made = server.Run("lpadmin", {"-d", "First"}, &code);
    ASSERT_EQ(code, 0) << made.toStdString();
    testutil::TempDir work;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString output =
        server.RunTest(QString::fromLatin1(test->test_suite_name()) + '.' + test->name(), work.path(), &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

// The author chooses "Default printer" in the report options and presses OK; opened again, the options show it
// and Cancel changes nothing; the preview's print dialog then proposes it, and the print goes to a PDF file.
TEST_F(PrintQueueDesignerTest, TheDefaultPrinterChosenStaysAcrossOpeningsAndCancel)
{
    if (testutil::PrintServer::ChildFolder().isEmpty())
        return runWithTwoQueues();
    TrpPrinter& prn = Prn();
    ASSERT_EQ(prn.Printers.value(prn.PrinterIndex), "First") << "the service's default is chosen first";
    const QString defaultPrinter = prn.Printers.value(prn.DefaultIndex);
    QString shown;
    OnModalOf<TrpDocOptForm>([&](TrpDocOptForm* d) {
        d->ComB1->setFocus();
        QTest::keyClick(d->ComB1, Qt::Key_End);
        shown = d->ComB1->currentText();
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    form->N8->trigger();
    EXPECT_EQ(shown, defaultPrinter);
    EXPECT_TRUE(prn.IsDefault());
    OnModalOf<TrpDocOptForm>([&](TrpDocOptForm* d) {
        shown = d->ComB1->currentText();
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    });
    form->N8->trigger();
    EXPECT_EQ(shown, defaultPrinter);
    EXPECT_TRUE(prn.IsDefault());

    Memo(40, 40, 300, 20, QStringLiteral("Printed"));
    testutil::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    ctl::TScriptedMessageBoxPort boxes;
    QString proposed;
    OnModalOf<TrpPreviewForm>([&](TrpPreviewForm* p) {
        OnModalOf<TrpPrintForm>([&](TrpPrintForm* print) {
            proposed = print->CB1->currentText();
            QTest::mouseClick(print->OkButton, Qt::LeftButton);
        });
        testutil::ClickOn(p->PrintBtn);
        p->reject();
    });
    form->Preview();
    EXPECT_EQ(proposed, defaultPrinter);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("The report was saved to")) << boxes.Texts()[0].toStdString();
}

// A print service that takes connections and never answers, or answers the program's check and then stalls the
// toolkit's printer list (on its first request or its second): the report options open within its limit with the
// printers as they were, tell once that no printer can be used and a PDF file can, and choose nothing; once so
// found, the service is asked nothing more.
TEST_F(PrintQueueDesignerTest, ASilentPrintServiceLeavesTheReportOptionsAsTheyWereAndIsToldOnce)
{
    for (const auto& service : testutil::kUnansweringServices) {
        SCOPED_TRACE(service.what);
        const testutil::PrintServiceTimeout limit(std::chrono::seconds(1));
        sys::TPrintServiceGate::SetMemory(std::chrono::minutes(1));
        testutil::SilentService silent(service.answered);
        ASSERT_TRUE(silent.Listening());
        ctl::TScriptedMessageBoxPort boxes;
        const QStringList before = Prn().Printers;
        const int chosen = Prn().PrinterIndex;
        for (int opening = 0; opening < 2; ++opening) {
            // Each opening a command of its own.
            testutil::BackToTheEventLoop();
            QElapsedTimer held;
            held.start();
            EXPECT_EQ(Offered(*form), before) << "opening " << opening;
            EXPECT_LT(held.elapsed(), 30000) << "opening " << opening;
        }
        EXPECT_EQ(Prn().PrinterIndex, chosen);
        EXPECT_EQ(silent.Accepted(), service.accepted);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Texts()[0], "The print service does not answer; no printer can be used now.\n"
                                    "The report can still be saved to a PDF file.");
        EXPECT_EQ(boxes.AskedSoFar()[0].language, ctl::TLanguage::English);
    }
}

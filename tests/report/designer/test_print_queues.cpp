// The designer's report options offer the print service's queues as they are when the dialog opens: a queue
// added while the designer runs is there without a restart.
#include "designerfixture.h"
#include "designerdialogs.h"

#include "common/PrintServer.h"
#include "report/designer/rpDocOptForm.h"

#include <QComboBox>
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

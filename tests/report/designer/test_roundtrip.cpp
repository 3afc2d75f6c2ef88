// A template made in the designer and saved builds the same report as the one made in code.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpCtrls.h"
#include "report/rpPage.h"
#include "report/rpParser.h"
#include "designerdialogs.h"
#include "test_build_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using buildtest::ReportFixture;
using destest::ChooseBandType;
using destest::DialogScript;

namespace {

// Both reports get the same five data rows, texted "Иванов 1" to "Иванов 5", so their prepared
// pages can be compared text for text.
void addRows(ReportFixture& f)
{
    f.AddRows(5, {}, {}, [](int n) { return QString::fromUtf8("Иванов %1").arg(n); });
}

// The pointer moves to the start point before the press and to the end point before the release,
// so a press and a release each land where the pointer already is.
void drag(TrpDesignerPage* s, int x0, int y0, int x1, int y1)
{
    s->MMove(Qt::NoModifier, x0, y0);
    s->MDown(Qt::LeftButton, Qt::NoModifier, x0, y0);
    s->MMove(Qt::NoModifier, x1, y1);
    s->MUp(Qt::LeftButton, Qt::NoModifier, x1, y1);
}

} // namespace

TEST(DesignerRoundTrip, SavedTemplateBuildsLikeTheReportMadeInCode)
{
    QTemporaryDir dir;
    qputenv("VELT_REGISTRY_FILE", dir.filePath("registry.ini").toLocal8Bit());
    rpTheParser();

    QStringList expected;
    {
        ReportFixture f;
        f.Band(btPageHeader, 40, 30);
        f.Memo(40, 40, 300, 20, QString::fromUtf8("Журнал"));
        f.Band(btMasterData, 100, 20, "rpQ", 0);
        f.Memo(40, 100, 60, 20, "[N]");
        f.Memo(120, 100, 300, 20, "[Q.TXT]");
        addRows(f);
        ASSERT_TRUE(f.Prepare());
        expected = f.TextList(0);
    }
    // One page-header text plus two texts for each of the five rows gives 11.
    ASSERT_EQ(expected.size(), 11);

    const QString file = dir.filePath("made.rpf");
    {
        ReportFixture f;
        auto form = std::make_unique<TrpDesignerForm>();
        f.report->FileName = file;
        CurReport = f.report.get();
        form->FormShow();
        form->EditAfterInsert = false;
        form->GridAlign = false;
        TrpDesignerPage* s = form->PageSurface;
        DialogScript script;
        // The scripted band-type choices answer the two band insertions below in order: page
        // header first, then master data.
        ChooseBandType(script, btPageHeader);
        ChooseBandType(script, btMasterData);
        auto memo = [&](int x, int y, int w, int h, const QString& text) {
            form->ObjectButtonDown(form->OB2, false);
            drag(s, x, y, x + w, y + h);
            // What the text editor would store.
            form->Page->Objects.last()->Memo = QStringList{text};
        };
        // Each band is dragged to the code-made band's top and height: 40 to 70 is 30 high, and
        // 100 to 120 is 20 high.
        form->ObjectButtonDown(form->OB3, false);
        drag(s, 0, 40, 100, 70);
        memo(40, 40, 300, 20, QString::fromUtf8("Журнал"));
        form->ObjectButtonDown(form->OB3, false);
        drag(s, 0, 100, 100, 120);
        // What the band editor would store: the data source and no options.
        TrpView* data = form->Page->Objects[1];
        data->FormatStr = "rpQ";
        data->Flags = 0;
        // These memos are added in the opposite order to the code-made report's, yet the same
        // texts are expected.
        memo(120, 100, 300, 20, "[Q.TXT]");
        memo(40, 100, 60, 20, "[N]");
        form->Save();
        EXPECT_TRUE(form->DialogAccepted);
        EXPECT_FALSE(form->FileModified);
        form->FormHide();
    }

    // A fresh fixture loads only the saved file; its rows must be added again before it is
    // prepared.
    ReportFixture g;
    ASSERT_NO_THROW(g.report->LoadFromFile(file));
    addRows(g);
    ASSERT_TRUE(g.Prepare());
    EXPECT_EQ(g.TextList(0), expected);
}

// A designer open while a report is built: a build made from a designer's command gives the designer back
// its page, report and design mode, and a designer painting its page from inside a build's event paints it
// as designed without disturbing the build.
#include "designerfixture.h"

#include "../test_build_support.h"
#include "platform/rtl/FormatSettings.h"
#include "report/rpPageFormation.h"
#include "report/rpPrepare.h"

using destest::DesignerTest;

namespace {

class DesignerDuringBuild : public DesignerTest {
protected:
    DesignerDuringBuild()
    {
        rtl::setFormatSettings(rtl::TFormatSettings::russian());
        Band(btMasterData, 100, 40);
        Memo(40, 110, 200, 20, "[N]");
        form->RedrawPage();
        designed = surface->Snapshot();

        built.AddRows(60);
        built.Band(btMasterData, 100, 20, "rpQ", 0);
        built.Memo(40, 100, 300, 20, "[N] [DESIGNER]");
        built.Band(btPageFooter, 200, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
        built.Memo(40, 200, 300, 20, "[PAGE#]");
        built.report->TwoPass = true;
        built.report->ShowProgress = true;
    }

    // Every text of every prepared page with its place.
    QStringList builtTexts() const
    {
        QStringList out;
        for (int p = 0; p < built.PageCount(); ++p)
            for (const buildtest::PageText& t : built.Texts(p))
                out << QStringLiteral("%1:%2,%3:%4").arg(p).arg(t.x).arg(t.y).arg(t.text);
        return out;
    }

    QImage designed;
    buildtest::ReportFixture built;
};

} // namespace

TEST_F(DesignerDuringBuild, EachKeepsItsOwnPageReportAndMode)
{
    built.report->OnGetValue = [](const QString& name, QVariant& value) {
        if (name == QLatin1String("DESIGNER"))
            value = QStringLiteral("d");
    };
    ASSERT_TRUE(built.Prepare());
    const QStringList alone = builtTexts();
    ASSERT_GT(built.PageCount(), 1);

    // The designer's own state, as a command of the designer starts a build.
    CurReport = report.get();
    ::CurPage = page;
    DocMode = dmDesigning;
    int painted = 0;
    QImage duringBuild;
    built.report->OnGetValue = [&](const QString& name, QVariant& value) {
        if (name != QLatin1String("DESIGNER"))
            return;
        EXPECT_EQ(DocMode, dmPrinting);
        if (painted++ == 30) {
            form->RedrawPage(); // the designer paints its page from inside the build
            duringBuild = surface->Snapshot();
        }
        EXPECT_EQ(DocMode, dmPrinting); // the build's mode is its own again
        value = QStringLiteral("d");
    };
    ASSERT_TRUE(built.Prepare());
    EXPECT_EQ(builtTexts(), alone);
    ASSERT_FALSE(duringBuild.isNull());
    EXPECT_EQ(duringBuild, designed); // painted as designed, not as printed
    EXPECT_EQ(CurReport, report.get());
    EXPECT_EQ(::CurPage, page);
    EXPECT_EQ(DocMode, dmDesigning);
    EXPECT_EQ(TrpBuild::Current(), nullptr);

    // A view made in the designer after the build is named in the designer's report.
    TrpMemoView* next = Memo(300, 300, 50, 20);
    EXPECT_EQ(next->Name, QStringLiteral("Memo2"));
}

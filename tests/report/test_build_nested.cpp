// Two builds, one made inside the other's event, each with its own state: the inner report is prepared
// from a value the outer one asks for, in the outer build's progress window, and neither disturbs the
// other's pages, page numbers, totals, value look-ups or outcome.
#include "test_build_support.h"

#include "platform/rtl/FormatSettings.h"
#include "report/rpPageFormation.h"
#include "report/rpPrepare.h"

#include <gtest/gtest.h>

using buildtest::ReportFixture;

namespace {

// Every text of every prepared page with its place: "page:x,y:text".
QStringList allTexts(const ReportFixture& f)
{
    QStringList out;
    for (int p = 0; p < f.PageCount(); ++p)
        for (const buildtest::PageText& t : f.Texts(p))
            out << QStringLiteral("%1:%2,%3:%4").arg(p).arg(t.x).arg(t.y).arg(t.text);
    return out;
}

// A journal-like list over rows 1..rows: title, page header, one line a record, page footer with the page
// number and the total, built in two passes in the progress window.
void layOut(ReportFixture& f, int rows, int rowHeight, const QString& rowText)
{
    f.AddRows(rows, {}, {}, [](int n) { return QStringLiteral("row %1").arg(n); });
    f.Band(btReportTitle, 0, 40);
    f.Memo(40, 0, 300, 20, QStringLiteral("Title"));
    f.Band(btPageHeader, 60, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
    f.Memo(40, 60, 300, 20, QStringLiteral("Header"));
    f.Band(btMasterData, 100, rowHeight, "rpQ", 0);
    f.Memo(40, 100, 300, rowHeight, rowText);
    f.Band(btPageFooter, 200, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
    f.Memo(40, 200, 300, 20, QStringLiteral("[PAGE#]/[TOTALPAGES] [LINE#]"));
    f.report->TwoPass = true;
    f.report->ShowProgress = true;
}

} // namespace

TEST(NestedBuilds, AReportPreparedFromAValueOfAnotherLeavesBothAsTheyAreAlone)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    ReportFixture inner;
    layOut(inner, 90, 30, QStringLiteral("[N] [Q.TXT]"));
    ASSERT_TRUE(inner.Prepare());
    const QStringList innerAlone = allTexts(inner);
    const int innerPages = inner.PageCount();
    ASSERT_GT(innerPages, 2);

    ReportFixture outer;
    layOut(outer, 120, 20, QStringLiteral("[N] [Q.TXT] [INNER]"));
    int asked = 0;
    outer.report->OnGetValue = [&](const QString& name, QVariant& value) {
        if (name == QLatin1String("INNER"))
            value = innerPages;
    };
    ASSERT_TRUE(outer.Prepare());
    const QStringList outerAlone = allTexts(outer);
    ASSERT_GT(outer.PageCount(), 2);

    // Now every value INNER of the outer report prepares the inner one afresh, from inside the outer build
    // (in its progress window, between its page numbers and its running record count).
    bool innerFailed = false;
    outer.report->OnGetValue = [&](const QString& name, QVariant& value) {
        if (name != QLatin1String("INNER"))
            return;
        ++asked;
        innerFailed |= !inner.Prepare();
        value = inner.PageCount();
    };
    TrpReport* const before = CurReport;
    const TrpBuildResult built = outer.Prepare();
    ASSERT_TRUE(built) << built.ErrorText.toStdString();
    EXPECT_FALSE(innerFailed);
    EXPECT_GE(asked, 120); // every record asked
    const QStringList outerNested = allTexts(outer);
    for (int i = 0; i < std::max(outerNested.size(), outerAlone.size()); ++i)
        ASSERT_EQ(outerNested.value(i), outerAlone.value(i)) << i;
    EXPECT_EQ(allTexts(inner), innerAlone);
    EXPECT_EQ(TrpBuild::Current(), nullptr);
    EXPECT_EQ(CurReport, before); // what ran before the outer build has its names back
    EXPECT_EQ(DocMode, dmDesigning);
    EXPECT_FALSE(DisableDrawing);
    EXPECT_FALSE(rpProgressForm().isVisible());

    // A report asked to prepare itself again from inside its own build is refused, says why, and its build
    // goes on.
    QStringList refusals;
    outer.report->Name = QStringLiteral("Outer");
    outer.report->OnGetValue = [&](const QString& name, QVariant& value) {
        if (name == QLatin1String("INNER")) {
            const TrpBuildResult again = outer.Prepare();
            EXPECT_EQ(again.End, TrpBuildResult::brRefused);
            refusals << again.ErrorText;
            value = innerPages;
        }
    };
    ASSERT_TRUE(outer.Prepare());
    ASSERT_FALSE(refusals.isEmpty());
    EXPECT_EQ(refusals[0], QStringLiteral("The report \"Outer\" is being built already: it is not built again from inside "
                                          "that build."));
    EXPECT_EQ(allTexts(outer), outerAlone);
}

// A build whose value look-up fails tells its error when it ends; one made inside another's event and
// failing leaves the outer build's outcome its own.
TEST(NestedBuilds, AnInnerBuildsErrorIsItsOwn)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    ReportFixture inner;
    inner.AddRows(2);
    inner.Band(btMasterData, 100, 20, "rpQ", 0);
    inner.Memo(0, 100, 100, 20, "[ 'x' * 2 ]");
    ReportFixture outer;
    outer.AddRows(3);
    outer.Band(btMasterData, 100, 20, "rpQ", 0);
    outer.Memo(0, 100, 100, 20, "[N] [INNER]");
    TrpBuildResult innerBuilt;
    outer.report->OnGetValue = [&](const QString& name, QVariant& value) {
        if (name == QLatin1String("INNER")) {
            innerBuilt = inner.Prepare();
            value = QStringLiteral("i");
        }
    };
    const TrpBuildResult outerBuilt = outer.Prepare();
    ASSERT_TRUE(outerBuilt) << outerBuilt.ErrorText.toStdString();
    EXPECT_EQ(innerBuilt.End, TrpBuildResult::brFailed);
    EXPECT_TRUE(innerBuilt.ErrorText.startsWith("An error occured during calculating\r[ 'x' * 2 ]"))
        << innerBuilt.ErrorText.toStdString();
    EXPECT_TRUE(outerBuilt.ErrorText.isEmpty());
    EXPECT_EQ(outer.TextList(0), (QStringList{"1 i", "2 i", "3 i"}));
}

// Building reports from a data set: band order, page and column breaks, groups, master and detail,
// stretching and breaking bands, two-pass totals, the handlers asked, scripts and build errors.
#include "test_build_support.h"

#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"
#include "report/rpBand.h"
#include "report/rpDataset.h"
#include "report/rpEMFPages.h"
#include "report/rpInterpretator.h"
#include "report/rpPage.h"
#include "report/rpPageFormation.h"
#include "report/rpPictureView.h"
#include "report/rpPrepare.h"
#include "report/rpPrintOutput.h"
#include "reportfixture.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using buildtest::ReportFixture;

namespace {

// Each test gets a fresh ReportFixture f; bottom and top give the lowest and highest y at which
// bands lie on its page.
class BuildTest : public ::testing::Test {
protected:
    // Russian format settings are in force for each test's build.
    void SetUp() override { rtl::setFormatSettings(rtl::TFormatSettings::russian()); }
    ReportFixture f;

    // Where bands end on a page with a page footer of the given height.
    int bottom(int footer) const { return f.page->PrnInfo.Ofy + f.page->PrnInfo.Ph - footer; }
    int top() const { return f.page->PrnInfo.Ofy; }
};

TEST_F(BuildTest, JournalLikeListBreaksPagesAndCountsThemInTwoPasses)
{
    // A hundred rows whose TXT is a surname with its row number.
    f.AddRows(100, {}, {}, [](int n) { return QString::fromUtf8("Иванов %1").arg(n); });
    f.Band(btReportTitle, 0, 40);
    f.Memo(40, 0, 300, 20, QString::fromUtf8("Журнал"));
    f.Band(btPageHeader, 60, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
    f.Memo(40, 60, 300, 20, "Header");
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(40, 100, 60, 20, "[N]");
    f.Memo(120, 100, 300, 20, "[Q.TXT]");
    f.Band(btPageFooter, 200, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
    f.Memo(40, 200, 300, 20, "[PAGE#]/[TOTALPAGES]");
    f.report->TwoPass = true;

    ASSERT_TRUE(f.Prepare());
    const int limit = bottom(20);
    // Rows that fit under the title (40) and header (20), and rows under the header alone on later
    // pages. With top 40 and limit 1100: firstRows = (1100 - 100) / 20 = 50, otherRows = (1100 -
    // 60) / 20 = 52, and the pages are 1 + (100 - 50 + 51) / 52 = 2, a rounded-up division.
    const int firstRows = (limit - (top() + 40 + 20)) / 20;
    const int otherRows = (limit - (top() + 20)) / 20;
    const int expectedPages = 1 + (100 - firstRows + otherRows - 1) / otherRows;
    ASSERT_EQ(f.PageCount(), expectedPages);

    int next = 1;
    for (int p = 0; p < f.PageCount(); ++p) {
        SCOPED_TRACE(p);
        const QStringList texts = f.TextList(p);
        int k = 0;
        if (p == 0) {
            EXPECT_EQ(texts[k++], QString::fromUtf8("Журнал"));
        }
        EXPECT_EQ(texts[k++], "Header");
        // Later pages hold a full page of rows or whatever is left: with next at 51, min(52, 50) =
        // 50.
        const int rows = p == 0 ? firstRows : std::min(otherRows, 101 - next);
        for (int r = 0; r < rows; ++r, ++next) {
            EXPECT_EQ(texts[k++], QString::number(next));
            EXPECT_EQ(texts[k++], QString::fromUtf8("Иванов %1").arg(next));
        }
        // The total is right on every page because TwoPass lets the first pass count the pages.
        EXPECT_EQ(texts[k++], QStringLiteral("%1/%2").arg(p + 1).arg(expectedPages));
        EXPECT_EQ(k, texts.size());
    }
    EXPECT_EQ(next, 101);
    // Rows lie one under another from the header down, the footer at the bottom limit.
    const auto first = f.Texts(0);
    // The title at the top, the first row at 60 under title and header, the footer at the bottom
    // limit.
    EXPECT_EQ(first[0].y, top());
    EXPECT_EQ(first[2].y, top() + 60);
    EXPECT_EQ(first.back().y, limit);
}

TEST_F(BuildTest, SinglePassKnowsNoTotalAndWritesEveryPageOnce)
{
    f.AddRows(3);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(40, 100, 300, 20, "[N] of [TOTALPAGES]");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 1);
    // Without a second pass TOTALPAGES is 0.
    EXPECT_EQ(f.TextList(0), (QStringList{"1 of 0", "2 of 0", "3 of 0"}));
}

TEST_F(BuildTest, PageFooterFlagsChooseItsPages)
{
    const struct {
        quint16 flags;
        QList<int> pages; // 1-based pages that carry the footer
    } cases[] = {{0, {2}}, {bfPrintOnFirstPage, {1, 2}}, {bfPrintOnLastPage, {2, 3}},
                 {bfPrintOnFirstPage | bfPrintOnLastPage, {1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ReportFixture r;
        // Rows of 20 that fit above a 20-pixel footer; 2 * perPage + 1 of them fill two pages and
        // leave one row for a third. With no flag the footer shows only on the middle page, and
        // each flag adds its end page.
        const int perPage = (r.page->PrnInfo.Ofy + r.page->PrnInfo.Ph - 20 - r.page->PrnInfo.Ofy) / 20;
        r.AddRows(2 * perPage + 1);
        r.Band(btMasterData, 100, 20, "rpQ", 0);
        r.Memo(40, 100, 60, 20, "[N]");
        r.Band(btPageFooter, 300, 20, {}, c.flags);
        r.Memo(40, 300, 100, 20, "F[PAGE#]");
        ASSERT_TRUE(r.Prepare());
        ASSERT_EQ(r.PageCount(), 3);
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(r.TextList(p - 1).contains(QStringLiteral("F%1").arg(p)), c.pages.contains(p)) << p;
    }
}

TEST_F(BuildTest, GroupsPrintFootersInnermostFirstThenHeadersOutermostFirst)
{
    const char* outer[] = {"A", "A", "A", "B", "B"};
    const char* inner[] = {"x", "x", "y", "y", "y"};
    // GRP comes from outer and TXT from inner for each row; as the expected sums show, VAL follows
    // N, so the first inner group sums 1 + 2 = 3 and outer group A sums 1 + 2 + 3 = 6.
    f.AddRows(5, [&](int n) { return QString(outer[n - 1]); }, {}, [&](int n) { return QString(inner[n - 1]); });
    f.Band(btGroupHeader, 60, 20, "[GRP]");
    f.Memo(0, 60, 100, 20, "G [GRP]");
    f.Band(btGroupHeader, 100, 20, "[TXT]");
    f.Memo(0, 100, 100, 20, "g [TXT]");
    f.Band(btMasterData, 140, 20, "rpQ", 0);
    f.Memo(0, 140, 100, 20, "[N]");
    f.Band(btGroupFooter, 180, 20);
    f.Memo(0, 180, 100, 20, "s [SUM([VAL])]");
    f.Band(btGroupFooter, 220, 20);
    f.Memo(0, 220, 100, 20, "S [SUM([VAL])]");
    ASSERT_TRUE(f.Prepare());
    // When only TXT changes, x to y, the inner footer and header print; when GRP changes, A to B,
    // the inner footer comes before the outer one, then the outer header before the inner.
    EXPECT_EQ(f.TextList(0), (QStringList{"G A", "g x", "1", "2", "s 3", "g y", "3", "s 3", "S 6", "G B", "g y",
                                          "4", "5", "s 9", "S 9"}));
}

TEST_F(BuildTest, DetailLevelDropsMastersWithoutDetailUnlessAsked)
{
    f.AddRows(3);
    TrpUserDataset detail;
    detail.SetName("rpD");
    // Master n has n - 1 detail records.
    detail.OnCheckEOF = [this](TrpDataset* d, bool& eof) { eof = d->RecNo >= f.table.FieldByName("N")->Value().toInt() - 1; };
    f.owner->Add("rpD", &detail);
    f.Band(btMasterHeader, 40, 20);
    f.Memo(0, 40, 100, 20, "MH");
    TrpBandView* master = f.Band(btMasterData, 80, 20, "rpQ", 0);
    f.Memo(0, 80, 100, 20, "M[N]");
    f.Band(btDetailData, 120, 20, "rpD", 0);
    f.Memo(0, 120, 100, 20, "d[LINE#]");
    f.Band(btMasterFooter, 160, 20);
    f.Memo(0, 160, 100, 20, "MF");
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), (QStringList{"MH", "M2", "d1", "M3", "d1", "d2", "MF"}));

    // bfPrintIfDetailEmpty brings master 1 back, without any detail line.
    master->Flags = bfPrintIfDetailEmpty;
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), (QStringList{"MH", "M1", "M2", "d1", "M3", "d1", "d2", "MF"}));
}

TEST_F(BuildTest, EmptyMasterPrintsNeitherHeaderNorFooter)
{
    f.Band(btReportTitle, 0, 20);
    f.Memo(0, 0, 100, 20, "T");
    f.Band(btMasterHeader, 40, 20);
    f.Memo(0, 40, 100, 20, "MH");
    f.Band(btMasterData, 80, 20, "rpQ", 0);
    f.Memo(0, 80, 100, 20, "[N]");
    f.Band(btMasterFooter, 120, 20);
    f.Memo(0, 120, 100, 20, "MF");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 1);
    // With no records the master header and footer are left out along with the data, and only the
    // title prints.
    EXPECT_EQ(f.TextList(0), QStringList{"T"});
}

TEST_F(BuildTest, ColumnsFillLeftThenRightFromTheColumnTop)
{
    f.page->ColCount = 2;
    f.page->ColGap = 18;
    // Rows that fit under the 20-pixel header; perColumn + 2 rows put record perColumn + 1 at the
    // top of the second column.
    const int perColumn = (bottom(0) - (top() + 20)) / 20;
    f.AddRows(perColumn + 2);
    f.Band(btPageHeader, 20, 20, {}, bfPrintOnFirstPage);
    f.Memo(40, 20, 100, 20, "H");
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(40, 100, 60, 20, "[N]");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 1);
    const auto texts = f.Texts(0);
    // Half the printable width, in whole pixels.
    const int colWidth = (f.page->RightMargin() - f.page->LeftMargin()) / 2;
    int second = -1;
    for (const auto& t : texts)
        if (t.text == QString::number(perColumn + 1))
            second = &t - &texts[0];
    ASSERT_GE(second, 0);
    // The memo's left of 40 moved one column width and the 18-pixel gap to the right, at the same
    // y as the first row under the header.
    EXPECT_EQ(texts[size_t(second)].x, 40 + colWidth + 18);
    EXPECT_EQ(texts[size_t(second)].y, top() + 20);
}

TEST_F(BuildTest, HandlersAreAskedForVariablesAndBeforeEveryObject)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 200, 20, "[Operator]: [N]");
    QStringList asked;
    // OnGetValue is asked for each name of each record: "Operator" and "N" twice for two records.
    // Only "Operator" is given a value here, and N still prints its record number.
    f.report->OnGetValue = [&](const QString& name, QVariant& value) {
        asked << name;
        if (name == "Operator")
            value = QString::fromUtf8("Петров");
    };
    int entered = 0;
    // OnEnterRect sees the memo's text before its expressions are expanded.
    f.report->OnEnterRect = [&](QStringList& memo, TrpView* view) {
        ++entered;
        EXPECT_EQ(view->Typ, gtMemo);
        EXPECT_EQ(memo.value(0), "[Operator]: [N]");
    };
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), (QStringList{QString::fromUtf8("Петров: 1"), QString::fromUtf8("Петров: 2")}));
    EXPECT_EQ(entered, 2);
    EXPECT_EQ(asked.count("Operator"), 2);
    EXPECT_EQ(asked.count("N"), 2);
}

// A text's expressions are found once, not for each record: a text changed while the report is built is expanded
// as it stands then, from that record on, and a value with line breaks still makes lines of its own; alike
// whether the band is measured first (stretched) or printed straight away.
TEST(BuildTexts, TextsChangedDuringTheBuildAreExpandedAsTheyStand)
{
    // Once printed straight away and once measured first as a stretched band.
    for (const quint16 flags : {quint16(0), quint16(bfStretched)}) {
        ReportFixture f;
        f.AddRows(4, {}, {}, [](int n) { return n == 2 ? QString("a\r\nb") : QString("t%1").arg(n); });
        f.Band(btMasterData, 100, 60, "rpQ", flags);
        f.Memo(0, 100, 300, 60, "<[N]> [TXT]");
        // From record 3 on the memo's text is the replaced one, record 4 included; record 2's
        // "\r\n" comes out as one "\n".
        f.report->OnBeginBand = [&](TrpBand* band) {
            if (band->Typ == btMasterData && f.table.FieldByName("N")->Value().toInt() == 3)
                band->Objects[0]->Memo = QStringList{"third [N]", "[TXT]!", "", "plain"};
        };
        ASSERT_TRUE(f.Prepare());
        EXPECT_EQ(f.TextList(0), (QStringList{"<1> t1", "<2> a\nb", "third 3\nt3!\n\nplain", "third 4\nt4!\n\nplain"}))
            << "flags " << flags;
    }
}

TEST_F(BuildTest, StretchedBandsGrowButNeverShrink)
{
    // Record 2's text has five lines, the others one.
    f.AddRows(3, {}, {}, [](int n) { return n == 2 ? QString("a\nb\nc\nd\ne") : QString("one"); });
    f.Band(btMasterData, 100, 30, "rpQ", bfStretched);
    f.Memo(0, 100, 200, 30, "[TXT]");
    ASSERT_TRUE(f.Prepare());
    const auto t = f.Texts(0);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].y - t[0].y, 30);     // a one-line record keeps the design height
    EXPECT_GT(t[2].y - t[1].y, 30);     // five lines stretch the band
    EXPECT_EQ(t[1].text, "a\nb\nc\nd\ne");
}

TEST_F(BuildTest, BreakableBandContinuesOverPagesInParts)
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // One row carrying 150 lines; the 300-pixel title pushes the band's start down the first page.
    f.AddRows(1, {}, {}, [&](int) { return lines.join('\n'); });
    f.Band(btReportTitle, 0, 300);
    f.Memo(0, 0, 100, 20, "T");
    f.Band(btMasterData, 400, 20, "rpQ", bfStretched | bfAllowSplit);
    f.Memo(0, 400, 300, 20, "[LONG]");
    f.Band(btReportSummary, 500, 20);
    f.Memo(0, 500, 100, 20, "END");
    ASSERT_TRUE(f.Prepare());
    ASSERT_GE(f.PageCount(), 2);
    QStringList all;
    // Parts on several pages are split into lines so they join back into one list.
    for (int p = 0; p < f.PageCount(); ++p)
        for (const QString& t : f.TextList(p))
            all << t.split('\n');
    all.removeAll("T");
    ASSERT_EQ(all.last(), "END");
    all.removeLast();
    EXPECT_EQ(all, lines); // every line once, in order
    // The first part starts right under the title.
    EXPECT_EQ(f.Texts(0)[1].y, top() + 300);
}

TEST_F(BuildTest, ObjectTallerThanAPageEndsAfterFinitelyManyPages)
{
    f.AddRows(2);
    // A 3000-pixel band and picture, taller than a page; even with bfAllowSplit each record takes
    // one page.
    f.Band(btMasterData, 100, 3000, "rpQ", bfAllowSplit);
    auto* picture = new TrpPictureView;
    picture->SetBounds(0, 100, 100, 3000);
    f.page->Objects.append(std::unique_ptr<TrpView>(picture));
    f.Memo(200, 100, 100, 20, "[N]");
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.PageCount(), 2); // each record's picture is drawn whole at the top of its page

    // A band taller than a fresh page that may not break is drawn once, not moved on for ever.
    ReportFixture r;
    r.AddRows(2);
    // Without bfAllowSplit, each record's 3000-pixel band is placed once, on a page of its own.
    r.Band(btMasterData, 100, 3000, "rpQ", 0);
    r.Memo(0, 100, 100, 20, "[N]");
    ASSERT_TRUE(r.Prepare());
    EXPECT_EQ(r.PageCount(), 2);
    EXPECT_EQ(r.TextList(0), QStringList{"1"});
    EXPECT_EQ(r.TextList(1), QStringList{"2"});
}

TEST_F(BuildTest, InvisibleDataBandStillCountsInFooterTotals)
{
    f.AddRows(4);
    TrpBandView* data = f.Band(btMasterData, 100, 20, "rpQ", 0);
    // The data band does not print, but SUM over its name still adds every record: 1 + 2 + 3 + 4 =
    // 10.
    data->Visible = false;
    f.Memo(0, 100, 100, 20, "[N]");
    f.Band(btMasterFooter, 200, 20);
    f.Memo(0, 200, 200, 20, QStringLiteral("total [SUM([VAL], %1, 1)]").arg(data->Name));
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), QStringList{"total 10"});
}

TEST_F(BuildTest, ScriptNewPageTakesEffectWhenTheBandIsOutput)
{
    f.AddRows(4);
    TrpBandView* data = f.Band(btMasterData, 100, 20, "rpQ", 0);
    // The band's script asks for a new page at record 3, so records 1 and 2 fill page 1 and record
    // 3 starts page 2; the memo hides itself at record 4, so page 2 shows only "3".
    data->Script = QStringList{"if [N] = 3 then NewPage"};
    TrpMemoView* m = f.Memo(0, 100, 100, 20, "[N]");
    m->Script = QStringList{"if [N] = 4 then Visible := 0 else Visible := 1"};
    const TrpBuildResult built = f.Prepare();
    ASSERT_TRUE(built);
    ASSERT_EQ(f.PageCount(), 2);
    EXPECT_EQ(f.TextList(0), (QStringList{"1", "2"}));
    EXPECT_EQ(f.TextList(1), QStringList{"3"});
    EXPECT_TRUE(built.ScriptErrors.isEmpty());
}

TEST_F(BuildTest, AScriptThatDoesNotCompileIsListedOnceInTheResultAndItsViewPrintsWithoutIt)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    TrpMemoView* m = f.Memo(0, 100, 100, 20, "[N]");
    // Were its first line run, the view would print nothing.
    m->Script = QStringList{"Visible := 0;", "if a b := 1"};
    // The second pass runs the scripts again, and the fault must not be listed a second time.
    for (const bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two passes" : "one pass");
        f.report->TwoPass = twoPass;
        const TrpBuildResult built = f.Prepare();
        ASSERT_TRUE(built) << built.ErrorText.toStdString();
        EXPECT_EQ(f.TextList(0), (QStringList{"1", "2"}));
        ASSERT_EQ(built.ScriptErrors.size(), 1) << "each script told once, whatever the passes";
        const TrpScriptFault& fault = built.ScriptErrors[0];
        EXPECT_EQ(fault.View, m->Name);
        EXPECT_EQ(fault.Line, 2);
        EXPECT_EQ(fault.Column, 5);
        EXPECT_EQ(fault.Wanted, TrpScriptFault::swThen);
        EXPECT_EQ(rpScriptFaultText(fault), QString::fromUtf8("Строка 2/5: Здесь требуется \"then\""));
    }
}

TEST_F(BuildTest, MemoFieldTextIsReadInTheTableCodePage)
{
    // A memo holds cp1251 bytes, as a dBASE memo file gives them.
    const QString text = QString::fromUtf8("Освидетельствование\r\nпройдено");
    f.table.Append();
    f.table.FieldByName("N")->SetValue(1);
    f.table.FieldByName("LONG")->SetAsString(text);
    f.table.Post();
    f.table.Append();
    f.table.FieldByName("N")->SetValue(2);
    f.table.Post();
    f.table.First();
    // The memo field holds the text's cp1251 bytes, which the build must decode.
    ASSERT_EQ(f.table.FieldByName("LONG")->AsBytes(), rtl::toCp1251(text));
    f.Band(btMasterData, 100, 40, "rpQ", 0);
    f.Memo(0, 100, 200, 40, "[LONG]");                            // the object shows the memo itself
    f.Memo(200, 100, 200, 40, QString::fromUtf8("Итог: [LONG]")); // the memo inside a text
    f.Memo(400, 100, 200, 40, "[Q.LONG]");
    ASSERT_TRUE(f.Prepare());
    const QString lines = QString::fromUtf8("Освидетельствование\nпройдено");
    // A null memo: a bound object shows nothing, inside a text it prints one blank.
    EXPECT_EQ(f.TextList(0), (QStringList{lines, QString::fromUtf8("Итог: ") + lines, lines, "", QString::fromUtf8("Итог:  "), ""}));
}

TEST_F(BuildTest, RecordTextWithAQuotePassesThroughTextFunctions)
{
    f.AddRows(1, {}, {}, [](int) { return QString::fromUtf8("д'Артаньян"); });
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 300, 20, "[UPPERCASE([TXT])] [LOWERCASE([Q.TXT])]");
    // Within a quoted literal two quotes stand for one: 'o''neil' becomes O'neil, and the quote in
    // each format string prints as a single "'".
    f.Memo(0, 120, 300, 20, R"([NAMECASE('o''neil')] [FORMATFLOAT('0"''"', 2)] [FORMATDATETIME('dd"''"mm', 45356)])");
    const TrpBuildResult built = f.Prepare();
    ASSERT_TRUE(built) << built.ErrorText.toStdString();
    // TXT's quote passes through UPPERCASE and LOWERCASE unchanged.
    EXPECT_EQ(f.TextList(0), (QStringList{QString::fromUtf8("Д'АРТАНЬЯН д'артаньян"), "O'neil 2' 05'03"}));
}

TEST_F(BuildTest, UnclosedDoubleQuoteInANameFailsTheBuildInsteadOfRecursing)
{
    // The name reads on to the end of the text and comes back one blank longer each time it is
    // worked out as an expression: a chain of names that never repeats exactly.
    f.AddRows(1);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 300, 20, "[Q.\"TXT]");
    EXPECT_EQ(f.Prepare().End, TrpBuildResult::brFailed);
}

TEST_F(BuildTest, MutatedTemplatesBuildAndDrawWithoutCrashing)
{
    // A template that loads despite damage still builds and draws: no crash, no endless page or
    // recursion. VELT_FUZZ_ROUNDS asks for a longer run by hand (under the sanitizers, say).
    ctl::TScriptedMessageBoxPort boxes;
    // One intact template, saved once, is the source of every mutation.
    QByteArray good;
    {
        ReportFixture r;
        r.Band(btReportTitle, 0, 40);
        r.Memo(40, 0, 300, 20, "Title [TOTALPAGES]");
        r.Band(btPageHeader, 50, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
        r.Memo(40, 50, 300, 20, "PH [PAGE#]");
        r.Band(btGroupHeader, 80, 20, "[GRP]");
        r.Memo(0, 80, 100, 20, "GH [GRP]");
        r.Band(btMasterData, 110, 20, "rpQ", bfStretched | bfAllowSplit);
        r.Memo(0, 110, 100, 20, "[N] [LINE#] [TXT]");
        r.Band(btGroupFooter, 140, 20);
        r.Memo(0, 140, 300, 20, "GF [SUM([VAL])]");
        r.Band(btPageFooter, 200, 20, {}, bfPrintOnFirstPage | bfPrintOnLastPage);
        r.Memo(0, 200, 300, 20, "PF [PAGE#]/[TOTALPAGES]");
        r.report->TwoPass = true;
        QBuffer b(&good);
        b.open(QIODevice::WriteOnly);
        r.report->SaveToStream(b);
    }
    // A fixed seed makes every run mutate the same bytes in the same order.
    quint32 seed = 99;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    // 150 rounds unless VELT_FUZZ_ROUNDS gives another count.
    const int rounds = qEnvironmentVariableIsSet("VELT_FUZZ_ROUNDS") ? qEnvironmentVariableIntValue("VELT_FUZZ_ROUNDS") : 150;
    QImage image(200, 300, QImage::Format_RGB32);
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = good;
        // One to three bytes are changed per round.
        const int edits = 1 + int(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // Positions run from 1 to size - 1, so the first byte is never changed.
            const int pos = 1 + int(next() % quint32(bytes.size() - 1));
            const char values[] = {char(next() >> 8), char(0xFF), char(0x80), 0, '"'};
            // Each change writes a random byte, 0xFF, 0x80, a zero or a double quote.
            bytes[pos] = values[next() % 5];
        }
        ReportFixture r;
        // Thirty rows whose group changes every seven and whose every fifth text has three lines,
        // so groups, stretching and splitting all run.
        r.AddRows(30, [](int n) { return QString("G%1").arg(n / 7); }, {},
                  [](int n) { return n % 5 ? QString("x") : QString("a\nb\nc"); });
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        try {
            r.report->LoadFromStream(b);
        } catch (const ErpLoadError&) {
            // A template the loader rejects is skipped.
            continue;
        }
        int pages = 0;
        // Counts the progress calls and cancels past 400, so a mutation that makes pages without
        // end still stops.
        r.report->OnProgress = [&](int) {
            if (++pages > 400)
                r.report->Cancelled = true;
        };
        rpPrepareReport(r.report.get());
        gfx::TCanvas canvas(&image);
        // At most the first three pages are drawn, onto the 200 by 300 image.
        for (int i = 0; i < std::min(3, r.report->EMFPages->Count()); ++i)
            r.report->EMFPages->Draw(i, &canvas, gfx::TRect(0, 0, 200, 300));
    }
}

TEST_F(BuildTest, BuildErrorFailsThePreparationWithItsText)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    // A text multiplied by a number cannot be calculated, so the build fails.
    f.Memo(0, 100, 100, 20, "[ 'x' * 2 ]");
    const TrpBuildResult built = f.Prepare();
    EXPECT_FALSE(built);
    EXPECT_EQ(built.End, TrpBuildResult::brFailed);
    // The error names the expression, the report and the band, the parts separated by "\r".
    EXPECT_EQ(built.ErrorText, QStringLiteral("An error occured during calculating\r[ 'x' * 2 ]\rReport: TestReport\r"
                                              "Band: Master data"));

    // Told through the report's print port, in its language; the caller hears the failure too.
    const struct {
        ctl::TLanguage language;
        QString text, caption;
    } ports[] = {
        {ctl::TLanguage::English, built.ErrorText, "Error"},
        {ctl::TLanguage::Russian, QString::fromUtf8("Не удалось построить отчёт.\r\r") + built.ErrorText,
         QString::fromUtf8("Ошибка!")},
    };
    for (const auto& port : ports) {
        // rpPrintPort picks the port of a language; the Russian one puts a line and a blank line
        // before the same text and has its own caption.
        f.report->PrintPort = &rpPrintPort(port.language);
        // Records the boxes asked for instead of showing them, for as long as it lives.
        ctl::TScriptedMessageBoxPort boxes;
        const TrpBuildResult shown = rpShowReport(f.report.get());
        EXPECT_EQ(shown.End, TrpBuildResult::brFailed);
        EXPECT_EQ(shown.ErrorText, built.ErrorText);
        EXPECT_EQ(boxes.Texts(), QStringList{port.text});
        EXPECT_EQ(boxes.Captions(), QStringList{port.caption});
        // A failed show leaves no pages.
        EXPECT_EQ(f.PageCount(), 0);
    }
}

TEST_F(BuildTest, DataSetThatCannotOpenFailsTheBuildWithWhatItSaidAndLeavesNothingBehind)
{
    f.AddRows(2);
    // A report data set with neither a data set nor a source, which cannot open.
    TrpDBDataSet unbound;
    unbound.SetName("rpNone");
    f.owner->Add("rpNone", &unbound);
    TrpBandView* band = f.Band(btMasterData, 100, 20, "rpNone", 0);
    f.Memo(0, 100, 100, 20, "[N]");
    f.report->ShowProgress = true;
    const TrpBuildResult built = f.Prepare();
    EXPECT_EQ(built.End, TrpBuildResult::brFailed);
    EXPECT_EQ(built.ErrorText, "Unable to open dataset rpNone");
    EXPECT_EQ(TrpBuild::Current(), nullptr); // the build and its runtime bands and objects are gone
    // Only the designed band and memo remain on the page, and DisableDrawing is clear again.
    EXPECT_EQ(f.page->Objects.size(), 2);
    EXPECT_FALSE(DisableDrawing);

    // Pointing the band at rpQ shows the failure left the engine able to build.
    band->FormatStr = "rpQ";
    ASSERT_TRUE(f.Prepare()); // the engine builds again
    EXPECT_EQ(f.TextList(0), (QStringList{"1", "2"}));
}

// A report data set lets go of the data set or data source it points at when that is destroyed, before a
// build or in the middle of one; the build then fails with its reason.
TEST_F(BuildTest, DestroyedDataSetOrSourceIsLetGoAndTheBuildSaysWhy)
{
    enum Gone { SetBefore, SourceBefore, SetDuringBuild, SourcesSetDuringBuild };
    for (Gone gone : {SetBefore, SourceBefore, SetDuringBuild, SourcesSetDuringBuild}) {
        SCOPED_TRACE(int(gone));
        auto rows = std::make_unique<TMemDataSet>();
        rows->AddFieldDef("N", ftInteger, 0);
        rows->Open();
        for (int n = 1; n <= 3; ++n)
            rows->AppendRecord({n});
        auto source = std::make_unique<TDataSource>(rows.get());
        auto reportSet = std::make_unique<TrpDBDataSet>();
        reportSet->SetName("rpGone");
        // Bound through the data source in two cases and straight to the rows in the others.
        if (gone == SourceBefore || gone == SourcesSetDuringBuild)
            reportSet->SetDataSource(source.get());
        else
            reportSet->SetDataSet(rows.get());
        f.owner->Add("rpGone", reportSet.get());
        // Emptied each round so the page holds only this round's band and memo.
        f.page->Objects.clear();
        f.Band(btMasterData, 100, 20, "rpGone", 0);
        f.Memo(0, 100, 100, 20, "[N]");
        ASSERT_TRUE(f.Prepare());
        EXPECT_EQ(f.TextList(0), (QStringList{"1", "2", "3"}));

        switch (gone) {
        case SetBefore: rows.reset(); break;
        case SourceBefore: source.reset(); break;
        case SetDuringBuild:
        case SourcesSetDuringBuild:
            // The rows are destroyed as the first band ends; in the source case the source stays
            // but the set behind it goes.
            f.report->OnEndBand = [&rows](TrpBand*) { rows.reset(); };
            break;
        }
        if (gone == SetBefore) {
            EXPECT_EQ(reportSet->DataSet(), nullptr);
        }
        if (gone == SourceBefore) {
            EXPECT_EQ(reportSet->DataSource(), nullptr);
        }
        const TrpBuildResult built = f.Prepare();
        EXPECT_EQ(built.End, TrpBuildResult::brFailed);
        EXPECT_EQ(built.ErrorText, "Unable to open dataset rpGone");
        f.report->OnEndBand = nullptr;
        // Removed from the owner before reportSet is destroyed at the end of the round.
        f.owner->Remove("rpGone");
        // Whichever goes first, the other hears nothing more of it.
        reportSet.reset();
    }
}

TEST_F(BuildTest, ProgressWindowRunsTheBuildAndProgressHandlerReplacesIt)
{
    f.AddRows(3);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "[N]");
    f.report->ShowProgress = true;
    f.report->TwoPass = true;
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), (QStringList{"1", "2", "3"}));
    // The progress window is hidden again once the build ends.
    EXPECT_FALSE(rpProgressForm().isVisible());

    QList<int> progress;
    // With OnProgress set, the build reports its progress to the handler.
    f.report->OnProgress = [&](int n) { progress << n; };
    ASSERT_TRUE(f.Prepare());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(f.PageCount(), 1);
}

TEST_F(BuildTest, CancelStopsTheBuildAndReportsIt)
{
    f.AddRows(50);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "[N]");
    // Cancelled is set as the band for record 5 begins, so fewer than 50 records print.
    f.report->OnBeginBand = [&](TrpBand*) {
        if (f.table.FieldByName("N")->Value().toInt() == 5)
            f.report->Cancelled = true;
    };
    EXPECT_EQ(f.Prepare().End, TrpBuildResult::brCancelled);
    EXPECT_FALSE(f.report->Cancelled); // cleared again when the build ends
    EXPECT_LT(f.TextList(0).size(), 50);
}

TEST_F(BuildTest, ScriptThatNeverEndsIsStoppedByTheProgressWindowsCancel)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    // The second line loops for ever unless the build is cancelled.
    f.Memo(0, 100, 100, 20, "[N]")->Script = QStringList{"a := 0;", "while 1 = 1 do a := a + 1"};
    f.report->ShowProgress = true;
    // The user presses Cancel once the window shows; should the press not stop the script, the test ends the
    // build itself after a generous wait and fails.
    bool clicked = false, forced = false;
    QTimer user;
    user.setInterval(20);
    // Every 20 ms, once the progress window and its button show, clicks Button1 a single time;
    // both timers fire while Prepare runs.
    QObject::connect(&user, &QTimer::timeout, [&] {
        TrpProgressForm& form = rpProgressForm();
        if (!clicked && form.isVisible() && form.Button1->isVisible()) {
            clicked = true;
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        }
    });
    QTimer bound;
    bound.setSingleShot(true);
    // After 60 seconds sets Cancelled itself and marks forced, so a Cancel that does not work
    // fails the test instead of hanging it.
    QObject::connect(&bound, &QTimer::timeout, [&] {
        forced = true;
        f.report->Cancelled = true;
    });
    user.start();
    bound.start(60000);
    const TrpBuildResult built = f.Prepare();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(forced);
    EXPECT_EQ(built.End, TrpBuildResult::brCancelled);
    EXPECT_FALSE(rpProgressForm().isVisible());
    EXPECT_FALSE(f.report->Cancelled);
}

TEST_F(BuildTest, MultipleReportRepeatsOncePerRecord)
{
    f.AddRows(3);
    TrpUserDataset three;
    // A user data set that ends after three records; rtMultiple repeats the whole report for each
    // record, so three pages with one title each.
    three.RangeEnd = reCount;
    three.RangeEndCount = 3;
    f.report->Dataset = &three;
    f.report->ReportType = rtMultiple;
    f.Band(btReportTitle, 0, 20);
    f.Memo(0, 0, 100, 20, "T");
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.PageCount(), 3);
}

} // namespace

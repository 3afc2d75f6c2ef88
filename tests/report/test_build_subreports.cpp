// Building with subreports and cross columns, and headers shown again on new pages.
#include "test_build_support.h"

#include "platform/rtl/FormatSettings.h"
#include "report/rpEMFPages.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpSubReportView.h"
#include "report/rpPictureView.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

using buildtest::PageText;
using buildtest::ReportFixture;

namespace {

class BuildMoreTest : public ::testing::Test {
protected:
    // Format settings are process-wide, so the Russian ones are set before every test; the fixture
    // f is already built by then, because SetUp runs after the test object is constructed.
    void SetUp() override { rtl::setFormatSettings(rtl::TFormatSettings::russian()); }
    ReportFixture f;
};

// The outer page runs a master band over two rows of rpQ, and a subreport view sits inside it. The
// view points at a second page whose own master band gives three records, so every outer row must
// carry the whole inner page with it.
TEST_F(BuildMoreTest, SubreportPrintsItsPageInsideTheBand)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "M[N]");
    auto* sub = new TrpSubReportView;
    sub->SetBounds(200, 100, 300, 20);
    // SubPage indexes report->Pages: index 0 is the fixture's page, and index 1 is the page added
    // just below.
    sub->SubPage = 1;
    f.page->Objects.append(std::unique_ptr<TrpView>(sub));

    TrpPage* inner = f.report->Pages->Add();
    auto* band = new TrpBandView;
    band->SetBandType(btMasterData);
    band->SetBounds(0, 50, 700, 20);
    // A bare number as the band source gives that many records, the same way rpBandDataSource("5")
    // gives five in the component tests.
    band->FormatStr = "3";
    inner->Objects.append(std::unique_ptr<TrpView>(band));
    auto* memo = new TrpMemoView;
    memo->SetBounds(10, 50, 100, 20);
    memo->Memo = QStringList{"s[LINE#]"};
    inner->Objects.append(std::unique_ptr<TrpView>(memo));

    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 1); // the subreport's page is not formed on its own
    const auto texts = f.Texts(0);
    QStringList order;
    for (const PageText& t : texts)
        order << t.text;
    // Each of the two master rows prints M[N] and then the three inner rows. LINE# restarts at 1
    // for every pass of the subreport, so s1..s3 appear twice.
    EXPECT_EQ(order, (QStringList{"M1", "s1", "s2", "s3", "M2", "s1", "s2", "s3"}));
    // The subreport's rows start at the subreport's place, shifted by its left edge.
    EXPECT_EQ(texts[1].y, texts[0].y);
    // The inner memo's x of 10 is shifted by the subreport view's left edge of 200, giving 210.
    EXPECT_EQ(texts[1].x, 10 + 200);
    // The inner band is 20 high, so consecutive inner rows are 20 apart.
    EXPECT_EQ(texts[2].y, texts[1].y + 20);
    // The next master record comes under the subreport's last row.
    EXPECT_EQ(texts[4].y, texts[3].y + 20);
}

// The cross band's source "20" gives twenty columns, and each master row repeats the "x" cell once
// per column. With two rows that makes 2 × 20 = 40 cells, which must be counted across all pages
// because the columns that do not fit continue on the next page.
TEST_F(BuildMoreTest, CrossColumnsRepeatCellsAndContinueOnTheNextPage)
{
    f.AddRows(2);
    TrpBandView* cross = f.Band(btCrossData, 0, 0, "20");
    // This overrides the full-width 0..700 bounds that Band gives, turning the cross band into a
    // vertical strip 50 wide at x 300.
    cross->SetBounds(300, 0, 50, 500);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "M[N]");
    f.Memo(300, 100, 50, 20, "x");
    ASSERT_TRUE(f.Prepare());
    ASSERT_GE(f.PageCount(), 2);
    int cells = 0;
    QList<int> firstRowX;
    for (int p = 0; p < f.PageCount(); ++p)
        for (const PageText& t : f.Texts(p))
            if (t.text == "x") {
                ++cells;
                // Only cells on the same y as the first sorted text of page 0 are kept, which
                // means the cells of the first master row.
                if (p == 0 && t.y == f.Texts(0)[0].y)
                    firstRowX << t.x;
            }
    EXPECT_EQ(cells, 2 * 20);
    ASSERT_GE(firstRowX.size(), 2);
    // Columns step by the cross band's width, so the first two cells of the row sit at 300 and 300
    // + 50.
    EXPECT_EQ(firstRowX[0], 300);
    EXPECT_EQ(firstRowX[1], 350);
    // Every cell kept on page 0 must end within the right margin, with its x + 50 no greater than
    // RightMargin.
    for (int x : firstRowX)
        EXPECT_LE(x + 50, f.page->RightMargin());
}

TEST_F(BuildMoreTest, HeadersMarkedForAllPagesComeAgainOnANewPage)
{
    // The rows of height 20 that fit under a 20-high header. For example, a Ph of 1000 gives (1000
    // - 20) / 20 = 49, so 54 rows are needed to run onto a second page.
    const int perPage = (f.page->PrnInfo.Ph - 20) / 20;
    f.AddRows(perPage + 5);
    // bfReprintOnNewPage is passed in place of Band's default flags of 48.
    f.Band(btMasterHeader, 40, 20, {}, bfReprintOnNewPage);
    f.Memo(0, 40, 100, 20, "head");
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "[N]");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 2);
    EXPECT_EQ(f.TextList(0).first(), "head");
    EXPECT_EQ(f.TextList(1).first(), "head");
    // The header must head the second page and must appear there only once, not twice.
    EXPECT_EQ(f.TextList(1).count("head"), 1);
}

TEST_F(BuildMoreTest, GroupStartingANewPage)
{
    // Rows 1 and 2 get GRP "A" and rows 3 and 4 get "B", so the group expression [GRP] changes
    // once, between rows 2 and 3.
    f.AddRows(4, [](int n) { return n <= 2 ? QString("A") : QString("B"); });
    f.Band(btGroupHeader, 60, 20, "[GRP]", bfStartNewPage);
    f.Memo(0, 60, 100, 20, "G[GRP]");
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, "[N]");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 2);
    // The first group starts on page 0 itself with no empty page before it, and only the change to
    // "B" opens page 1.
    EXPECT_EQ(f.TextList(0), (QStringList{"GA", "1", "2"}));
    EXPECT_EQ(f.TextList(1), (QStringList{"GB", "3", "4"}));
}

} // namespace

namespace {

// Two master bands with their headers and footers share one page. Each footer must close its own
// band's records before the next header begins. The data sources "2" and "3" give two and three
// records.
TEST_F(BuildMoreTest, EachMasterBandKeepsItsOwnHeaderAndFooter)
{
    f.Band(btMasterHeader, 20, 20);
    f.Memo(0, 20, 100, 20, "HA");
    f.Band(btMasterData, 60, 20, "2", 0);
    f.Memo(0, 60, 100, 20, "a[LINE#]");
    f.Band(btMasterFooter, 100, 20);
    f.Memo(0, 100, 100, 20, "FA");
    f.Band(btMasterHeader, 140, 20);
    f.Memo(0, 140, 100, 20, "HB");
    f.Band(btMasterData, 180, 20, "3", 0);
    f.Memo(0, 180, 100, 20, "b[LINE#]");
    f.Band(btMasterFooter, 220, 20);
    f.Memo(0, 220, 100, 20, "FB");
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.TextList(0), (QStringList{"HA", "a1", "a2", "FA", "HB", "b1", "b2", "b3", "FB"}));
}

TEST_F(BuildMoreTest, NoColumnCountMeansOneColumn)
{
    f.page->ColCount = 0;
    // The test expects page 0 to hold exactly perPage rows, so row perPage + 1 is the first text
    // on page 1.
    const int perPage = f.page->PrnInfo.Ph / 20;
    f.AddRows(perPage + 1);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(40, 100, 100, 20, "[N]");
    ASSERT_TRUE(f.Prepare());
    ASSERT_EQ(f.PageCount(), 2);
    // With ColCount 0 there is a single column, so the row on the new page keeps the memo's own x
    // of 40 with no column offset.
    EXPECT_EQ(f.Texts(1)[0].x, 40);
    EXPECT_EQ(f.Texts(1)[0].text, QString::number(perPage + 1));
}

// The OnEnterRect handler runs for the views during the build. Each picture view that reaches it
// gets a 4×4 blue bitmap, so the two master rows should leave two filled pictures on page 0.
TEST_F(BuildMoreTest, EnterRectHandlerPutsPicturesIntoPictureObjects)
{
    f.AddRows(2);
    f.Band(btMasterData, 100, 60, "rpQ", 0);
    auto* picture = new TrpPictureView;
    picture->SetBounds(0, 100, 50, 50);
    f.page->Objects.append(std::unique_ptr<TrpView>(picture));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The lambda captures image by reference, and image stays alive until the end of the test,
    // well after Prepare.
    f.report->OnEnterRect = [&](QStringList&, TrpView* view) {
        if (view->Typ == gtPicture)
            static_cast<TrpPictureView*>(view)->Picture.SetGraphic(std::make_unique<gfx::TBitmap>(image));
    };
    ASSERT_TRUE(f.Prepare());
    TrpEMFPages& pages = *f.report->EMFPages;
    // The prepared page's objects are loaded first, as Texts does, before they are walked.
    pages.ObjectsToPage(0);
    int pictures = 0;
    for (TrpView* v : pages.Pages(0).Page->Objects)
        if (auto* p = dynamic_cast<TrpPictureView*>(v)) {
            ++pictures;
            EXPECT_FALSE(p->IsEmpty());
        }
    EXPECT_EQ(pictures, 2);
}

} // namespace

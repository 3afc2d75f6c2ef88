// The preview control: pages taken from the report while shown, navigation, zoom modes and layout,
// scrolling picking the current page, and painting offscreen.
#include "test_build_support.h"

#include "common/dialogscript.h"
#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/system/ChildProcess.h"
#include "report/rpGlobals.h"
#include "report/rpPreviewForm.h"
#include "report/rpPrintForm.h"
#include "report/rpPrinter.h"
#include "report/rpEMFPages.h"
#include "report/rpPage.h"
#include "report/rpPrepare.h"
#include "report/rpPreview.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using buildtest::ReportFixture;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the static last zoom and mode, which carry over from one preview to the next.
        // Then it builds four pages, one record per page, because the band starts a new page.
        rtl::setFormatSettings(rtl::TFormatSettings::russian());
        TrpPageView::LastZoom = 1.0;
        TrpPageView::LastZoomMode = 0;
        f.AddRows(pages);
        f.Band(btMasterData, 100, 20, "rpQ", bfStartNewPage);
        f.Memo(40, 100, 400, 20, "Page [N]");
        ASSERT_TRUE(f.Prepare());
        // The host window lays the preview out at a known size, and the report is told which
        // control to show its pages in.
        window.resize(700, 500);
        auto* layout = new QVBoxLayout(&window);
        preview = new TrpPreview(&window);
        layout->addWidget(preview);
        f.report->Preview = preview;
        window.show();
        // Lets the layout give the control its size before any test reads widths.
        QApplication::processEvents();
    }

    TrpPageView* view() const { return preview->View(); }
    // Page sizes in the prepared page's own units; the layout tests scale them by the zoom.
    int pageWidth() const { return f.page->PrnInfo.Pgw; }
    int pageHeight() const { return f.page->PrnInfo.Pgh; }

    const int pages = 4;
    ReportFixture f;
    QWidget window;
    TrpPreview* preview = nullptr;
};

TEST_F(PreviewTest, ShowingMovesThePagesIntoTheControlUntilGivenBack)
{
    // rpShowPreparedReport hands the pages to the control named by Preview rather than opening a
    // window.
    rpShowPreparedReport(f.report.get());
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(f.report->EMFPages->Count(), 0); // the report holds none while connected
    EXPECT_EQ(preview->Page(), 1);
    EXPECT_EQ(view()->PageLabel->text(), QStringLiteral("Page 1/4"));
    // Disconnect gives all the pages back to the report and leaves the control empty.
    preview->Disconnect();
    EXPECT_EQ(f.report->EMFPages->Count(), pages);
    EXPECT_EQ(preview->AllPages(), 0);

    // A report without pages shows nothing.
    ReportFixture empty;
    // A control of its own, because the fixture's control is connected to a different report.
    TrpPreview other;
    empty.report->Preview = &other;
    rpShowPreparedReport(empty.report.get());
    EXPECT_EQ(other.AllPages(), 0);
}

TEST_F(PreviewTest, NavigationStaysWithinThePages)
{
    preview->Connect(f.report.get());
    // Pages count from 1: 0 and pages + 1 are ignored, and the current page stays 3.
    preview->SetPage(3);
    EXPECT_EQ(preview->Page(), 3);
    preview->SetPage(0);
    EXPECT_EQ(preview->Page(), 3);
    preview->SetPage(pages + 1);
    EXPECT_EQ(preview->Page(), 3);
    preview->Last();
    EXPECT_EQ(preview->Page(), pages);
    preview->Next();
    EXPECT_EQ(preview->Page(), pages);
    preview->First();
    EXPECT_EQ(preview->Page(), 1);
    // Paging down moves to the next page and updates the label.
    view()->PgDownClick();
    EXPECT_EQ(preview->Page(), 2);
    EXPECT_EQ(view()->PageLabel->text(), QStringLiteral("Page 2/4"));
    // The view scrolled to the page: its top lies 10 pixels below the view's top.
    EXPECT_EQ(view()->VScrollBar->value(), view()->PageRect(1).Top - 10);
}

TEST_F(PreviewTest, ConnectingAgainKeepsThePagesUntilTheReportIsPreparedAgain)
{
    preview->Connect(f.report.get());
    // A second Connect to the same report, which by now holds no pages, must not empty the
    // control.
    preview->Connect(f.report.get());
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(f.report->EMFPages->Count(), 0);
    // Pages prepared since take the place of those shown.
    ASSERT_TRUE(f.report->PrepareReport());
    preview->Connect(f.report.get());
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(f.report->EMFPages->Count(), 0);
    preview->Disconnect();
    EXPECT_EQ(f.report->EMFPages->Count(), pages);
}

TEST_F(PreviewTest, ScrollingPicksTheCurrentPage)
{
    preview->Connect(f.report.get());
    preview->SetZoom(50);
    const gfx::TRect third = view()->PageRect(2);
    // Scrolling to 5 pixels above the third page's top makes page 3 current; the view's offset is
    // the negated scroll value.
    view()->VScrollBar->setValue(third.Top - 5);
    EXPECT_EQ(preview->Page(), 3);
    EXPECT_EQ(view()->OffsetY, -(third.Top - 5));
}

TEST_F(PreviewTest, LayoutFollowsZoomAndMode)
{
    preview->Connect(f.report.get());
    // PBox is the drawing area the pages are laid out in, inside the scroll bars.
    const int W = view()->PBox->width();
    const int H = view()->PBox->height();

    preview->SetZoom(25);
    const int w25 = int(std::nearbyint(pageWidth() * 0.25));
    // Counts how many 25% pages fit in a row with 10-pixel gaps before, between and after them.
    // The test needs at least two, so that page 2 stands beside page 1.
    int perRow = 0;
    for (int x = 10; perRow < pages && x + w25 + 10 <= W; x += w25 + 10)
        ++perRow;
    ASSERT_GE(perRow, 2);
    EXPECT_EQ(view()->PageRect(1).Left, 10 + w25 + 10);
    EXPECT_EQ(view()->PageRect(1).Top, 10);

    // Page width fits one page with 10 pixels on each side: zoom = (W - 20) / width.
    preview->PageWidth();
    EXPECT_DOUBLE_EQ(view()->ZoomFactor, double(W - 20) / pageWidth());
    // Whole page fits the height the same way, with one page per row.
    preview->OnePage();
    EXPECT_DOUBLE_EQ(view()->ZoomFactor, double(H - 20) / pageHeight());
    EXPECT_EQ(view()->PageRect(1).Top, view()->PageRect(0).Bottom + 10); // one per row
    // Two pages share the width with three 10-pixel gaps and sit side by side.
    preview->TwoPages();
    EXPECT_DOUBLE_EQ(view()->ZoomFactor, double(W - 30) / (2.0 * pageWidth()));
    EXPECT_EQ(view()->PageRect(1).Top, view()->PageRect(0).Top);

    // One narrow page per row is centred; a wide one gives a horizontal range.
    preview->SetZoom(40);
    const int w40 = int(std::nearbyint(pageWidth() * 0.4));
    // Checked only when two 40% pages do not fit in a row; then the single page is centred.
    if (2 * w40 + 30 > W) {
        EXPECT_EQ(view()->PageRect(0).Left, (W - w40) / 2);
    }
    preview->SetZoom(200);
    // At 200% the page plus its two 10-pixel margins overflows W by exactly the scroll range.
    const int w200 = int(std::nearbyint(pageWidth() * 2.0));
    EXPECT_EQ(view()->HScrollBar->maximum(), w200 + 20 - W);
    EXPECT_TRUE(view()->HScrollBar->isEnabled());
}

TEST_F(PreviewTest, ZoomChosenInOnePreviewStartsTheNext)
{
    preview->Connect(f.report.get());
    // N3Click with 50 sets the zoom; a new control starts from it through TrpPageView::LastZoom.
    view()->N3Click(50);
    EXPECT_DOUBLE_EQ(preview->Zoom(), 50);
    preview->Disconnect();

    TrpPreview second(&window);
    second.resize(600, 400);
    second.Connect(f.report.get());
    EXPECT_DOUBLE_EQ(second.Zoom(), 50);
    // N3Click(2) is stored as LastZoomMode 2.
    second.View()->N3Click(2);
    EXPECT_EQ(TrpPageView::LastZoomMode, 2);
    second.Disconnect();
}

TEST_F(PreviewTest, PaintsPagesWhiteOnGrey)
{
    preview->Connect(f.report.get());
    preview->SetZoom(50);
    QApplication::processEvents();
    // Grabs the drawing area after events are processed, so the paint at 50% has happened.
    const QImage image = view()->PBox->grab().toImage();
    const gfx::TRect r = view()->PageRect(0);
    // Inside the frame the page is white, and the area around the pages is mid-grey (128).
    EXPECT_EQ(image.pixelColor(r.Left + 2, r.Top + 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(r.Left, r.Top), QColor(Qt::black)); // the frame
    EXPECT_EQ(image.pixelColor(2, 2), QColor(128, 128, 128));
    // The record's text is drawn inside the page.
    bool dark = false;
    // Scans inside the page, 5 pixels in from each edge, for any dark pixel of the record's text.
    for (int y = r.Top + 5; y < r.Bottom - 5 && !dark; ++y)
        for (int x = r.Left + 5; x < r.Right - 5 && !dark; ++x)
            dark = image.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(dark);
    EXPECT_TRUE(view()->PageVisible(0));
}

TEST_F(PreviewTest, WheelOnTheHostWindowScrollsThreeLinesAStep)
{
    preview->Connect(f.report.get());
    preview->SetZoom(100);
    EXPECT_EQ(view()->WheelFactor, 3);
    const int step = view()->VScrollBar->singleStep();
    // One wheel notch is a delta of -120, downwards. It is sent to the host window, not the view,
    // and must still scroll the view by WheelFactor single steps.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &down);
    EXPECT_EQ(view()->VScrollBar->value(), 3 * step);
}

TEST_F(PreviewTest, ShowReportBuildsAndShowsInTheControl)
{
    // rpShowReport prepares the report and shows it in its Preview control; the label shows the
    // four pages.
    rpShowReport(f.report.get());
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(view()->PageLabel->text(), QStringLiteral("Page 1/4"));
}

TEST_F(PreviewTest, ReportGoingFirstTakesItsPagesOutOfThePreview)
{
    f.report->ShowPreparedReport();
    ASSERT_EQ(preview->AllPages(), pages);
    // Destroying the report while its pages are shown empties the control and clears the view's
    // report.
    f.report.reset();
    EXPECT_EQ(preview->AllPages(), 0);
    EXPECT_EQ(view()->Report, nullptr);
    // Painting and printing with no report must do nothing rather than crash.
    view()->PBox->repaint();
    preview->Print(); // no report: nothing to print

    // A view showing a report that does not name it forgets the report as well; so does the view the
    // pages left when the report was shown in another.
    ReportFixture other;
    other.AddRows(2);
    other.Band(btMasterData, 100, 20, "rpQ", bfStartNewPage);
    other.Memo(40, 100, 400, 20, "Page [N]");
    ASSERT_TRUE(other.Prepare());
    TrpPreview first(&window), second(&window);
    first.Connect(other.report.get());
    // Connecting the second control takes the pages from the first, which is left with no pages.
    second.Connect(other.report.get());
    EXPECT_EQ(first.AllPages(), 0);
    EXPECT_EQ(second.AllPages(), 2);
    // Destroying that report clears both views, including the first one, whose pages had already
    // left.
    other.report.reset();
    EXPECT_EQ(second.AllPages(), 0);
    EXPECT_EQ(first.View()->Report, nullptr);
    EXPECT_EQ(second.View()->Report, nullptr);
}

TEST_F(PreviewTest, PreviewGoingFirstGivesThePagesBack)
{
    auto* shortLived = new TrpPreview(&window);
    f.report->Preview = shortLived;
    f.report->ShowPreparedReport();
    EXPECT_EQ(f.report->EMFPages->Count(), 0);
    // Deleting the control clears the report's Preview and returns the pages to it.
    delete shortLived;
    EXPECT_EQ(f.report->Preview, nullptr);
    EXPECT_EQ(f.report->EMFPages->Count(), pages);
}

// A designer registered with the engine that records which prepared page it was asked to edit.
class EditingDesigner : public TrpReportDesigner {
public:
    // Registers itself as the engine's designer on construction and puts back the previous one on
    // destruction, so it can be nested.
    EditingDesigner() : previous_(rpDesigner) { rpRegisterDesigner(this); }
    ~EditingDesigner() override { rpRegisterDesigner(previous_); }
    void RegisterObject(const QImage&, const QString&, int) override {}
    void RegisterTool(const QString&, const QImage&, const std::function<void()>&) override {}
    void ShowModal() override {}
    // Records each page number it is asked for and returns false.
    bool DesignPreparedPage(int pageNo) override
    {
        edited << pageNo;
        return false;
    }
    QList<int> edited;

private:
    TrpReportDesigner* previous_;
};

// The control's save, load, print, find and edit are the preview window's: each works on the report's
// own pages and gives them back to the view.
TEST_F(PreviewTest, ToolBarActionsOfTheControlWorkOnTheConnectedReport)
{
    QTemporaryDir dir;
    testutil::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    ctl::TScriptedMessageBoxPort boxes;
    testutil::DialogScript dialogs;
    f.report->ShowPreparedReport();
    ASSERT_EQ(preview->AllPages(), pages);

    // A .txt name is saved as .rpp. The pages go back to the view, and the report still holds
    // none.
    preview->SaveToFile(dir.filePath("copy.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("copy.rpp")));
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(f.report->EMFPages->Count(), 0);

    ReportFixture two;
    two.AddRows(2);
    two.Band(btMasterData, 100, 20, "rpQ", bfStartNewPage);
    two.Memo(40, 100, 400, 20, "Other [N]");
    ASSERT_TRUE(two.Prepare());
    two.report->SavePreparedReport(dir.filePath("two.rpp"));
    // Loading a prepared file replaces the shown pages without touching the connected report's own
    // pages.
    preview->LoadFromFile(dir.filePath("two.rpp"));
    EXPECT_EQ(preview->AllPages(), 2);
    EXPECT_EQ(view()->PageLabel->text(), QStringLiteral("Page 1/2"));
    EXPECT_EQ(f.report->EMFPages->Count(), 0);
    // Loading the saved copy brings back the four pages for the find and print steps.
    preview->LoadFromFile(dir.filePath("copy.rpp"));
    ASSERT_EQ(preview->AllPages(), pages);

    // The find dialog is scripted with lower-case text, so reaching page 3 shows the search
    // ignored case.
    dialogs.Then<TrpPreviewSearchForm>([](TrpPreviewSearchForm* d) {
        testutil::Type(d->Edit1, "page 3");
        d->done(1);
    });
    preview->Find();
    EXPECT_EQ(preview->Page(), 3);

    const QString printed = home.documents() + "/Untitled.pdf";
    // Prints the current page, 3, to the default printer's PDF in the temporary documents folder;
    // the extracted text is only that page's.
    dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) {
        testutil::ClickOn(p->RB2); // the current page
        testutil::ClickOn(p->OkButton);
    });
    preview->Print();
    EXPECT_EQ(QString::fromUtf8(sys::RunProgram("pdftotext", {printed, "-"}).output).simplified(), "Page 3");
    EXPECT_EQ(preview->AllPages(), pages);
    EXPECT_EQ(f.report->EMFPages->Count(), 0);

    // Editing needs a designer and a report that lets its prepared pages be edited.
    EditingDesigner designer;
    f.report->ModifyPrepared = false;
    // Each change of ModifyPrepared is followed by a fresh connect before Edit is tried.
    preview->Disconnect();
    f.report->ShowPreparedReport();
    preview->SetPage(2);
    preview->Edit();
    EXPECT_TRUE(designer.edited.isEmpty());
    f.report->ModifyPrepared = true;
    preview->Disconnect();
    f.report->ShowPreparedReport();
    preview->SetPage(2);
    preview->Edit();
    // Only with ModifyPrepared on is the designer asked, and for the current page, 2.
    EXPECT_EQ(designer.edited, QList<int>{2});
    EXPECT_EQ(preview->AllPages(), pages);
}

// A right click on the pages opens the host window's own menu when it has one, else the engine's, whose
// page-edit items show with a designer and work only where the report lets its pages be edited.
TEST_F(PreviewTest, RightClickOpensTheHostsMenuOrTheEnginesWithItsEditItems)
{
    f.report->ShowPreparedReport();
    testutil::DialogScript dialogs;
    // Right clicks land in the middle of the drawing area.
    const QPoint at = view()->PBox->rect().center();
    QStringList shown;
    // Records the visible, non-separator items of each menu shown, marking disabled ones with
    // "(off)".
    auto record = [&shown](QMenu& menu) {
        QStringList items;
        for (QAction* a : menu.actions())
            if (a->isVisible() && !a->isSeparator())
                items << a->text() + (a->isEnabled() ? "" : " (off)");
        shown << items.join(", ");
    };

    auto* hostAction = new QAction("Host item", &window);
    window.addAction(hostAction);
    // Under the actions context-menu policy, the host window's own actions make up the menu.
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    dialogs.Menu(record);
    QTest::mouseClick(view()->PBox, Qt::RightButton, {}, at);
    EXPECT_EQ(shown, QStringList{"Host item"});

    // The default policy lets the engine's menu show; it has zoom items only until a designer is
    // registered.
    window.setContextMenuPolicy(Qt::DefaultContextMenu);
    const QString zoom = "200%, 150%, 100%, 75%, 50%, 25%, 10%, &Page width, &Whole page, &Two pages";
    const QString edit = ", Edit page, Add page, Delete page";
    shown.clear();
    dialogs.Menu(record);
    QTest::mouseClick(view()->PBox, Qt::RightButton, {}, at);
    EXPECT_EQ(shown, QStringList{zoom}); // no designer: no edit items

    EditingDesigner designer;
    f.report->ModifyPrepared = false; // as in the journal's windows
    preview->Disconnect();
    f.report->ShowPreparedReport();
    dialogs.Menu(record);
    QTest::mouseClick(view()->PBox, Qt::RightButton, {}, at);
    f.report->ModifyPrepared = true;
    preview->Disconnect();
    f.report->ShowPreparedReport();
    // With ModifyPrepared on, the edit items are enabled; triggering Edit page asks the designer
    // for page 1, the current one.
    dialogs.Menu([&](QMenu& menu) {
        record(menu);
        view()->EditPageItem->trigger();
    });
    QTest::mouseClick(view()->PBox, Qt::RightButton, {}, at);
    // Three menus: one with no designer, one with a designer and fixed pages (edit items shown but
    // off), then one with editable pages.
    EXPECT_EQ(shown, (QStringList{zoom, zoom + ", Edit page (off), Add page (off), Delete page (off)", zoom + edit}));
    EXPECT_EQ(designer.edited, QList<int>{1});
}

TEST_F(PreviewTest, ScrollBarStyleShowsTheBarsAsked)
{
    preview->SetScrollBars(ssVertical);
    // isVisibleTo tests each bar against the control itself, so only the scroll bar style decides.
    EXPECT_FALSE(view()->HScrollBar->isVisibleTo(preview));
    EXPECT_TRUE(view()->VScrollBar->isVisibleTo(preview));
    preview->SetScrollBars(ssNone);
    EXPECT_FALSE(view()->VScrollBar->isVisibleTo(preview));
    preview->SetScrollBars(ssBoth);
    EXPECT_TRUE(view()->HScrollBar->isVisibleTo(preview));
}

} // namespace

// The grid's scroll bar settings, external scroll bars standing in for the grid's own, and the
// library-wide settings.
#include "GridFixture.h"
#include "grid/GridError.h"
#include "grid/GridSettings.h"
#include "grid/TextWriters.h"
#include <QDir>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace gridtest;

// Switching the bar off moves it to never-shown mode even though the 100 records overflow the
// window. Switching it back on restores automatic mode, not an always-shown one, so the bar
// returns only because the records still overflow.
TEST(ScrollBars, VisibleHidesTheRecordBarAndBringsAutomaticShowingBack)
{
    JournalGrid j(100);
    j.show();
    // With 100 records the rows do not fit, so automatic mode shows the bar once the grid is up.
    EXPECT_TRUE(j.grid.verticalScrollBar()->isVisible());
    j.grid.VertScrollBar().SetVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(j.grid.verticalScrollBar()->isVisible()) << "hidden although the records overflow";
    EXPECT_EQ(j.grid.VertScrollBar().VisibleMode(), sbNeverShowEx);
    j.grid.VertScrollBar().SetVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(j.grid.VertScrollBar().VisibleMode(), sbAutoShowEx);
    EXPECT_TRUE(j.grid.verticalScrollBar()->isVisible());
}

TEST(ScrollBars, WheelOverTheRecordBarMovesByRecords)
{
    JournalGrid j(100);
    j.show();
    QScrollBar* bar = j.grid.verticalScrollBar();
    // Sends a wheel event straight to the bar at its centre, then processes events so the grid's
    // reaction has happened before anything is checked. A delta of -120 is one notch downward.
    auto wheel = [bar](int delta) {
        const QPoint p(bar->width() / 2, bar->height() / 2);
        QWheelEvent w(QPointF(p), QPointF(bar->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &w);
        QApplication::processEvents();
    };
    // As over the rows: one record per step, and the thumb shows the record, never a position of its own.
    wheel(-120);
    // One notch down from record 1 lands on record 2, and the bar's value is that record number,
    // not a pixel offset.
    EXPECT_EQ(j.ds->RecNo(), 2);
    EXPECT_EQ(bar->value(), 2);
    wheel(-120);
    // A notch down then a notch up cancel out, so the record and thumb are back at 2.
    wheel(120);
    EXPECT_EQ(j.ds->RecNo(), 2);
    EXPECT_EQ(bar->value(), 2);
}

TEST(ScrollBars, ExternalBarScrollsLikeTheOwnOneUntilDetached)
{
    // The second grid exists only so the already-attached bar can be offered to it below.
    JournalGrid j(100), other(10);
    QWidget form;  // the bar lives on a form of its own, not as a window
    QScrollBar ext(Qt::Vertical, &form);
    // The object name is what the error message at the attach conflict quotes.
    ext.setObjectName("sbRecords");
    j.show();
    j.grid.VertScrollBar().SetExtScrollBar(&ext);
    QApplication::processEvents();
    EXPECT_FALSE(j.grid.verticalScrollBar()->isVisible()) << "the external bar stands in";
    // The maximum equals the 100 records, as on the grid's own record bar.
    EXPECT_EQ(ext.maximum(), 100);
    ext.triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page step from record 1 moves by one window of data rows, so the record becomes 1 +
    // VisibleDataRowCount.
    EXPECT_EQ(j.ds->RecNo(), 1 + j.grid.VisibleDataRowCount());
    EXPECT_EQ(ext.value(), j.ds->RecNo());
    // Hiding the record bar now hides the external bar, because it is the one standing in.
    j.grid.VertScrollBar().SetVisible(false);
    EXPECT_TRUE(ext.isHidden());
    EXPECT_FALSE(j.grid.VertScrollBar().IsScrollBarVisible());
    // Made visible again so the attach conflict below is tested with j still holding the bar.
    j.grid.VertScrollBar().SetVisible(true);
    try {
        other.grid.VertScrollBar().SetExtScrollBar(&ext);
        FAIL() << "one bar serves one grid";
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.Message(), "Possible sbRecords already attached to the other control.");
    }
    // After detaching with nullptr, the bar no longer moves j's records, and the other grid may
    // take it without an exception.
    j.grid.VertScrollBar().SetExtScrollBar(nullptr);
    const int recNo = j.ds->RecNo();
    ext.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(j.ds->RecNo(), recNo);
    EXPECT_NO_THROW(other.grid.VertScrollBar().SetExtScrollBar(&ext));
}

TEST(ScrollBars, ExternalHorizontalBarRunsOverTheColumns)
{
    JournalGrid j(5, {300, 200});
    QWidget form;
    QScrollBar ext(Qt::Horizontal, &form);
    j.show();
    j.grid.HorzScrollBar().SetExtScrollBar(&ext);
    // The external bar takes over the grid's horizontal range and starts at the left edge.
    EXPECT_EQ(ext.maximum(), 127);
    EXPECT_EQ(ext.value(), 0);
    ext.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One single step scrolls by one column, past the fixed ones.
    EXPECT_EQ(j.grid.LeftCol(), j.grid.FixedCols() + 1);
    EXPECT_GT(ext.value(), 0);
}

TEST(ScrollBars, LibrarySettings)
{
    const TDBGridExUnitSettings& s = DBGridExSettings();
    EXPECT_EQ(s.SortMarkerFont.Name(), "Arial");
    EXPECT_LT(s.SortMarkerFont.Height(), 0);
    EXPECT_EQ(s.ColSelectionAreaHeight, 7);
    EXPECT_EQ(s.DBGridExInplaceSearchKey, QKeyCombination(Qt::ControlModifier, Qt::Key_F));
    EXPECT_EQ(s.DBGridExInplaceSearchPriorKey, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return));
    EXPECT_EQ(s.DBGridExInplaceSearchTimeOut, 1500);
    EXPECT_EQ(s.DBGridExInplaceSearchColor, gfx::clYellow);
    EXPECT_EQ(s.DBGridExInplaceSearchTextColor, gfx::clBlack);
    EXPECT_EQ(s.CheckBoxWidth, 13);
}

TEST(ScrollBars, VerticalTitleTextReadsUpward)
{
    QImage img(40, 120, QImage::Format_RGB32);
    gfx::TCanvas canvas(&img);
    canvas.Brush().SetColor(gfx::clWhite);
    canvas.Font().SetColor(gfx::clBlack);
    const gfx::TRect r(0, 0, 40, 120);
    WriteTextVerticalEx(canvas, r, true, 2, 4, QStringLiteral("Номер"), taCenter, tlBottom, false);
    canvas.Release();
    // Ink lies in a tall narrow band near the bottom, about the text's width high.
    int top = 120, bottom = -1, left = 40, right = -1;
    // Finds the bounding box of every pixel darker than mid-lightness, which is the drawn text.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 40; ++x)
            if (img.pixelColor(x, y).lightness() < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Fails outright if nothing dark was drawn, since the extents would be meaningless.
    ASSERT_GE(bottom, 0);
    EXPECT_GT(bottom - top, right - left) << "taller than wide";
    // Bottom alignment puts the text's last ink at least 4 pixels above the rect's bottom edge and
    // below row 80, in its lower third.
    EXPECT_LE(bottom, 120 - 4);
    EXPECT_GT(bottom, 80);
}

TEST(ScrollBars, PictureWithVerticalTitleAndSortNumbers)
{
    JournalGrid j(6, {660, 260});
    j.grid.SetTitleHeight(60);
    j.grid.Columns()[4]->Title().SetOrientation(tohVertical);
    // With multi-sort marking on, both markers set below count, so two columns are reported as
    // sort-marked.
    j.grid.SetOptionsEx(j.grid.OptionsEx() | bit(dghMultiSortMarking));
    j.grid.Columns()[0]->Title().SetSortMarker(smDownEx);
    j.grid.Columns()[2]->Title().SetSortMarker(smUpEx);
    j.show();
    // The directory comes from the build's binary dir and is created first so the save can
    // succeed.
    const QString dir = QStringLiteral(VELT_BINARY_DIR "/grid-pictures");
    QDir().mkpath(dir);
    ASSERT_TRUE(j.grid.RenderToImage().save(dir + "/journal-grid-vertical-title.png"));
    EXPECT_EQ(j.grid.SortMarkedColumns().size(), 2);
}

TEST(ScrollBars, ScrollInfoOfTheOwnAndAnAttachedBar)
{
    JournalGrid j(100, {300, 200});
    j.show();
    // Moving by 10 from record 1 leaves the data set on record 11, which the bar position must
    // match.
    j.ds->MoveBy(10);
    QApplication::processEvents();
    // The own record bar: the grid's description, maximum with the page.
    TDBGridExScrollBar::TScrollInfo v;
    ASSERT_TRUE(j.grid.VertScrollBar().GetScrollInfo(v));
    const TCustomDBGridEx::ScrollInfo own = j.grid.VertScrollInfo();
    // The own bar's info copies the grid's description, with its last field equal to the position
    // as well.
    EXPECT_EQ(v, (TDBGridExScrollBar::TScrollInfo{own.min, own.max, own.page, own.pos, own.pos}));
    EXPECT_EQ(v.Pos, j.ds->RecNo());
    // The own column bar, in the same terms.
    TDBGridExScrollBar::TScrollInfo h;
    ASSERT_TRUE(j.grid.HorzScrollBar().GetScrollInfo(h));
    const QScrollBar* bar = j.grid.horizontalScrollBar();
    EXPECT_EQ(h.Min, bar->minimum());
    // Qt's maximum excludes the page, while the info's Max includes it. For example, a Qt maximum
    // of 20 with a page step of 10 gives Max 29.
    EXPECT_EQ(h.Max, bar->maximum() + bar->pageStep() - 1);
    EXPECT_EQ(h.Page, bar->pageStep());
    // An attached bar answers for itself.
    QWidget form;
    QScrollBar ext(Qt::Vertical, &form);
    // Once attached, the info is read from the external bar, in the same page-inclusive terms as
    // the own one.
    j.grid.VertScrollBar().SetExtScrollBar(&ext);
    ext.triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_TRUE(j.grid.VertScrollBar().GetScrollInfo(v));
    EXPECT_EQ(v.Pos, ext.value());
    EXPECT_EQ(v.Page, ext.pageStep());
    EXPECT_EQ(v.Max, ext.maximum() + ext.pageStep() - 1);
    EXPECT_EQ(v.Pos, j.ds->RecNo());
}

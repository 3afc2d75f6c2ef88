// The lookup grid and its drop-down form: the key value and text of the chosen record, the special
// "none" row, keys, typed search with its two-second restart, the row count's bounds, the drop-down's
// close-up on a release, the list's own column defaults, columns fitted to its width, and a column's
// drop-down box settings reaching its list.
#include "GridFixture.h"
#include "grid/ColumnDropDownBoxEx.h"
#include "grid/DBLookupGridsEx.h"
#include "platform/data/DatabaseError.h"
#include <QScrollBar>
#include <QWindow>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {
// Lookup grid over five records with IDs 10 to 14, whose names begin in alphabetical order; ID is
// the key and NAME is shown.
struct Lookup {
    TMemDataSet ds;
    TDataSource source;
    // A list inside a window of its own, so that its sizes are the ones asked at once, also on a real X server
    // under a window manager (a top-level window's sizes come back from the server later, one after another);
    // the drop-down list is a window itself.
    QWidget host;
    std::unique_ptr<TDBLookupGridEx> grid;
    // Time reported to the grid through Clock; tests move it forward to cross the search pause.
    qint64 now = 100000;

    explicit Lookup(bool popup = false)
    {
        ds.AddFieldDef("ID", ftInteger);
        ds.AddFieldDef("NAME", ftString, 30);
        ds.Open();
        // Given in UTF-8, so the records are built with QString::fromUtf8.
        const char* names[] = {"Алексеев", "Борисов", "Быстров", "Васин", "Громов"};
        for (int i = 0; i < 5; ++i)
            ds.AppendRecord({10 + i, QString::fromUtf8(names[i])});
        ds.First();
        source.SetDataSet(&ds);
        // The drop-down has no parent and is a window itself; the plain list is a child of host.
        grid.reset(popup ? new TPopupDataGridEx : new TDBLookupGridEx(&host));
        host.resize(800, 600);
        grid->resize(200, 150);
        grid->SetListSource(&source);
        grid->SetKeyField(QStringLiteral("ID"));
        grid->SetListField(QStringLiteral("NAME"));
        // Typed search asks this clock, so tests control the time and need not wait.
        TDBLookupGridEx::Clock = [this] { return now; };
        // The drop-down stands where its editor puts it, in front of the editor's window.
        host.show();
        // The drop-down is placed before it is shown, so the check below can wait for exactly that
        // spot.
        if (popup)
            grid->setGeometry(200, 200, 200, 150);
        grid->show();
        QApplication::processEvents();
        if (popup) {
            // Waits up to 30 s until the window is exposed at (200, 200); on a real X server the
            // position is asked of the server, because the local one can still be out of date.
            EXPECT_TRUE(testutil::PumpUntil([this] {
                return grid->windowHandle() && grid->windowHandle()->isExposed() &&
                       (testutil::RealX() ? testutil::ServerPos(grid.get(), {}) : grid->pos()) == QPoint(200, 200);
            }, 30000)) << "the drop-down is not on the screen where it was put";
        }
    }
    // Puts back a clock without a capture, so that no grid calls the lambda that captured this
    // fixture after it is gone.
    ~Lookup() { TDBLookupGridEx::Clock = [] { return qint64(0); }; }
    void type(const QString& s)
    {
        // Each character goes as a key with no key code, carrying only its text, as typing does.
        for (QChar c : s)
            key(grid->viewport(), Qt::Key_unknown, {}, QString(c));
    }
    // Centre of the first data column's cell for a data row, counted below any title or special
    // row; row(2) is the record with key 12.
    QPoint row(int dataRow) { return grid->CellRect(grid->DataToRawColumn(0), grid->TitleOffset() + dataRow).center(); }
};
} // namespace

TEST(LookupGrid, KeyValueChoosesTheRecordAndItsText)
{
    Lookup l;
    l.grid->SetKeyValue(12);
    EXPECT_EQ(l.grid->Text(), QString::fromUtf8("Быстров"));
    // RecNo counts from 1, so key 12, the third record, gives 3.
    EXPECT_EQ(l.ds.RecNo(), 3);
    l.grid->SetKeyValue(99);
    EXPECT_EQ(l.ds.RecNo(), 1) << "a key not in the list shows the first record";
    int heard = 0;
    // Subscribed only now, so the key values set above are not counted; the three keys below each
    // change the key.
    l.grid->OnKeyValueChanged = [&](TDBLookupGridEx*) { ++heard; };
    key(l.grid->viewport(), Qt::Key_Down);
    // With a key outside the list, the first Down selects the first record and does not move past
    // it.
    EXPECT_EQ(l.grid->KeyValue(), 10) << "a key not in the list: the first key goes back to the list, no further";
    key(l.grid->viewport(), Qt::Key_Down);
    EXPECT_EQ(l.grid->KeyValue(), 11);
    key(l.grid->viewport(), Qt::Key_End);
    EXPECT_EQ(l.grid->KeyValue(), 14);
    EXPECT_EQ(l.grid->Text(), QString::fromUtf8("Громов"));
    EXPECT_EQ(heard, 3);
    // Naming a field the data set does not have throws; it does not clear the key field.
    EXPECT_THROW(l.grid->SetKeyField(QStringLiteral("NOPE")), EDatabaseError);
}

TEST(LookupGrid, SpecialRowAboveTheListStandsForItsValue)
{
    Lookup l;
    l.grid->SpecRow().SetCellsText(QStringLiteral("(нет)"));
    // The special row stands for key value 0, a value no record has.
    l.grid->SpecRow().SetValue(0);
    l.grid->SpecRow().SetVisible(true);
    // Without titles, the special row alone makes the title offset 1.
    EXPECT_EQ(l.grid->TitleOffset(), 1) << "the special row is a row above the records";
    l.grid->SetKeyValue(10);
    ASSERT_EQ(l.ds.RecNo(), 1);
    // Up from the first record moves onto the special row.
    key(l.grid->viewport(), Qt::Key_Up);
    EXPECT_TRUE(l.grid->SpecRowSelected());
    EXPECT_EQ(l.grid->KeyValue(), 0);
    EXPECT_EQ(l.grid->Text(), QString::fromUtf8("(нет)"));
    // Drawn in the highlight colour while chosen.
    const QRect spec = l.grid->CellRect(l.grid->DataToRawColumn(0), 0);
    const QImage img = l.grid->viewport()->grab().toImage();
    // One pixel inside the left edge, so the test reads the cell's fill and not the grid line.
    EXPECT_EQ(img.pixelColor(spec.left() + 1, spec.center().y()), gfx::ToQColor(gfx::clHighlight));
    key(l.grid->viewport(), Qt::Key_Down);
    EXPECT_EQ(l.grid->KeyValue(), 10) << "down from the special row starts at the first record";
    l.grid->SetKeyValue(77);
    EXPECT_TRUE(l.grid->SpecRowSelected()) << "a key not in the list shows the special row";
    l.grid->SpecRow().SetVisible(false);
    // 0 is the special row's value, yet a hidden special row is not chosen even for it.
    l.grid->SetKeyValue(0);
    EXPECT_FALSE(l.grid->SpecRowSelected()) << "a hidden special row is never chosen";
}

TEST(LookupGrid, TypingSearchesAndRestartsAfterTwoSeconds)
{
    Lookup l;
    // "б" finds the first name that starts with it, Борисов, key 11.
    l.type(QString::fromUtf8("б"));
    EXPECT_EQ(l.grid->KeyValue(), 11);
    // 500 ms is within the pause, so the next letter adds to the search text.
    l.now += 500;
    l.type(QString::fromUtf8("ы"));
    EXPECT_EQ(l.grid->KeyValue(), 12);
    EXPECT_EQ(l.grid->SearchText(), QString::fromUtf8("бы"));
    // 2500 ms is more than the two-second pause, so "в" starts a new search and finds Васин, key
    // 13.
    l.now += 2500;
    l.type(QString::fromUtf8("в"));
    EXPECT_EQ(l.grid->SearchText(), QString::fromUtf8("в")) << "a new search after the pause";
    EXPECT_EQ(l.grid->KeyValue(), 13);
    // No name starts with "вя", so the letter is dropped and key 13 stays.
    l.type(QString::fromUtf8("я"));
    EXPECT_EQ(l.grid->SearchText(), QString::fromUtf8("в")) << "a character matching nothing is dropped";
}

TEST(LookupGrid, RowCountIsKeptWithinOneToAHundredAndSetsTheHeight)
{
    Lookup l;
    // Values below 1, including 0 and negative ones, become 1; values above 100 become 100.
    const struct { int set, kept; } cases[] = {{0, 1}, {1, 1}, {5, 5}, {100, 100}, {500, 100}, {-3, 1}};
    for (const auto& c : cases) {
        l.grid->SetRowCount(c.set);
        EXPECT_EQ(l.grid->RowCount(), c.kept) << c.set;
    }
    l.grid->SetRowCount(4);
    QApplication::processEvents();
    // Frame and border, taken as the grid's height minus the viewport's, so the test depends on no
    // style.
    const int border = l.grid->height() - l.grid->viewport()->height();
    EXPECT_EQ(l.grid->height(), border + 4 * l.grid->GetDataRowHeight());
    // Showing the special row adds a row to the height, with RowCount unchanged.
    l.grid->SpecRow().SetVisible(true);
    EXPECT_EQ(l.grid->height(), border + 5 * l.grid->GetDataRowHeight()) << "the special row adds a row";
}

TEST(LookupGrid, DropDownClosesUpOnARelease)
{
    Lookup l(true);
    auto* popup = static_cast<TPopupDataGridEx*>(l.grid.get());
    std::vector<bool> closes;
    popup->OnCloseUp = [&](QObject*, bool accept) { closes.push_back(accept); };
    // The mask is tested for the ClickFocus bit, which covers click, strong and wheel focus.
    EXPECT_FALSE(popup->focusPolicy() & Qt::ClickFocus) << "the drop-down never takes the focus";
    mouse(popup->viewport(), QEvent::MouseButtonPress, l.row(2));
    mouse(popup->viewport(), QEvent::MouseButtonRelease, l.row(2));
    // A press and a release on the same row close the drop-down once, accepting the row.
    ASSERT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(l.grid->KeyValue(), 12);
    mouse(popup->viewport(), QEvent::MouseButtonPress, l.row(1));
    // The press selects row 1, but the release lands outside the list, so it closes up rejecting.
    mouse(popup->viewport(), QEvent::MouseButtonRelease, QPoint(-20, -20));
    EXPECT_EQ(closes, (std::vector<bool>{true, false})) << "a release outside rejects";
    // The size grip of the shown drop-down is visible.
    EXPECT_TRUE(popup->SizeGrip().isVisible());
    // The pointer moving over the list with no button held selects what it is over.
    Pointer(popup->viewport()).moveTo(l.row(3));
    EXPECT_EQ(l.grid->KeyValue(), 13);
}

namespace {
// Acts whose instrument key the lookup grid writes; PRIBOR is the instrument's name, a lookup field.
struct WithActs : Lookup {
    // Data set whose PRIBOR_ID takes the list's ID; its PRIBOR lookup field shows the matching
    // NAME.
    TMemDataSet acts;
    TDataSource actsSource;
    WithActs()
    {
        acts.AddFieldDef("ID", ftInteger);
        acts.AddFieldDef("PRIBOR_ID", ftInteger);
        acts.AddLookupField("PRIBOR", ftString, 30, "PRIBOR_ID", &ds, "ID", "NAME");
        acts.Open();
        // Act 1 points at key 11 (Борисов), act 2 at 14 (Громов).
        acts.AppendRecord({1, 11});
        acts.AppendRecord({2, 14});
        acts.First();
        actsSource.SetDataSet(&acts);
    }
};
} // namespace

TEST(LookupGrid, TheDataFieldTakesTheChosenKeyAndFollowsItsRecord)
{
    WithActs l;
    l.grid->SetDataFieldSource(&l.actsSource);
    // PRIBOR_ID is a plain field, so the list source and fields stay the ones the fixture set.
    l.grid->SetDataField(QStringLiteral("PRIBOR_ID"));
    EXPECT_FALSE(l.grid->LookupMode());
    EXPECT_EQ(l.grid->KeyValue(), 11) << "the key of the act's record";
    // Moving in the list puts the act into edit and writes the new key, 12.
    key(l.grid->viewport(), Qt::Key_Down);
    EXPECT_EQ(l.acts.State(), dsEdit);
    l.acts.Post();
    EXPECT_EQ(l.acts.FieldByName("PRIBOR_ID")->Value(), 12);
    l.acts.Next();
    EXPECT_EQ(l.grid->KeyValue(), 14) << "the key follows the act shown";
    EXPECT_EQ(l.grid->Text(), QString::fromUtf8("Громов"));
    l.acts.First();
    // Back on the first act the posted key 12 shows, not the original 11.
    EXPECT_EQ(l.grid->KeyValue(), 12);
    // The list's own source as the data field source is a circular link and throws.
    EXPECT_THROW(l.grid->SetDataFieldSource(&l.source), EDatabaseError) << "a list that feeds itself";
    try {
        // Built and destroyed inside the try, so the throw from the second call is caught here.
        TDBLookupGridEx other;
        other.SetListSource(&l.actsSource);
        other.SetDataFieldSource(&l.actsSource);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Circular datalinks are not allowed");
    }
}

TEST(LookupGrid, ALookupDataFieldBringsItsListKeyAndShownField)
{
    WithActs l;
    // A list without a parent and with no list source: a lookup data field has to supply
    // everything.
    TDBLookupGridEx g;
    g.resize(200, 150);
    g.SetDataFieldSource(&l.actsSource);
    g.SetDataField(QStringLiteral("PRIBOR"));
    EXPECT_TRUE(g.LookupMode());
    // The key and shown fields come from the lookup field's definition, not from any setter.
    EXPECT_EQ(g.KeyField(), "ID");
    EXPECT_EQ(g.ListField(), "NAME");
    EXPECT_EQ(g.KeyValue(), 11);
    EXPECT_EQ(g.Text(), QString::fromUtf8("Борисов"));
    // Each setter in turn has to throw, since the lookup field already defines these properties.
    for (auto set : std::vector<std::function<void()>>{[&] { g.SetListField(QStringLiteral("ID")); },
                                                       [&] { g.SetKeyField(QStringLiteral("NAME")); },
                                                       [&] { g.SetListSource(&l.source); }}) {
        try {
            set();
            ADD_FAILURE() << "a list property set in lookup mode";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Property already defined by lookup field");
        }
    }
    g.show();
    QApplication::processEvents();
    // Shown first, so that End moves through the visible list; it selects key 14.
    key(g.viewport(), Qt::Key_End);
    l.acts.Post();
    EXPECT_EQ(l.acts.FieldByName("PRIBOR_ID")->Value(), 14) << "the key went to the lookup field's key field";
    EXPECT_EQ(l.acts.FieldByName("PRIBOR")->AsString(), QString::fromUtf8("Громов"));
    // Clearing the data field leaves lookup mode and clears the list field it supplied.
    g.SetDataField(QString());
    EXPECT_FALSE(g.LookupMode());
    EXPECT_EQ(g.ListField(), "");
}

TEST(LookupGrid, ColumnsCarryTheirSpecialRowCellsAndMovingThemReordersTheList)
{
    Lookup l;
    l.grid->resize(500, 150);
    l.grid->SetKeyValue(10);
    // A list field of two names separated by ";" makes two columns, in that order.
    l.grid->SetListField(QStringLiteral("NAME;ID"));
    // The special row's text splits on ";" into one cell per column, in column order.
    l.grid->SpecRow().SetCellsText(QString::fromUtf8("(нет);0"));
    l.grid->SpecRow().SetVisible(true);
    ASSERT_EQ(l.grid->Columns().Count(), 2);
    TDBLookupGridColumnEx* name = l.grid->LookupColumn(0);
    EXPECT_EQ(name->SpecCell().Text(), QString::fromUtf8("(нет)"));
    EXPECT_EQ(l.grid->LookupColumn(1)->SpecCell().Text(), "0");
    // With no colour of its own on the row, a special cell takes the grid's colour.
    EXPECT_EQ(name->SpecCell().Color(), l.grid->Color()) << "the grid's colour unless the row has its own";
    l.grid->SpecRow().SetColor(gfx::clYellow);
    EXPECT_EQ(name->SpecCell().Color(), gfx::clYellow);
    // A cell's own colour stands over the row's yellow; its text is set apart too.
    l.grid->LookupColumn(1)->SpecCell().SetColor(gfx::clAqua);
    l.grid->LookupColumn(1)->SpecCell().SetText(QString::fromUtf8("нет"));
    QApplication::processEvents();
    const QImage img = l.grid->viewport()->grab().toImage();
    const QRect specName = l.grid->CellRect(l.grid->DataToRawColumn(0), 0);
    const QRect specId = l.grid->CellRect(l.grid->DataToRawColumn(1), 0);
    // Two pixels in from the right edge, to read the fill beside the column line.
    EXPECT_EQ(img.pixelColor(specName.right() - 2, specName.center().y()), gfx::ToQColor(gfx::clYellow));
    EXPECT_EQ(img.pixelColor(specId.right() - 2, specId.center().y()), gfx::ToQColor(gfx::clAqua));
    // Moving the ID column in front of NAME reorders the list field and carries each special cell
    // with its column.
    l.grid->MoveColumn(l.grid->DataToRawColumn(1), l.grid->DataToRawColumn(0));
    EXPECT_EQ(l.grid->ListField(), "ID;NAME");
    EXPECT_EQ(l.grid->SpecRow().GetCellText(0), "0");
    EXPECT_EQ(l.grid->SpecRow().GetCellText(1), QString::fromUtf8("(нет)"));
}

TEST(LookupGrid, TheScrollBarStandsForTheListsRecords)
{
    Lookup l;
    // 25 more records, 30 in all; two-digit numbers keep the names sorted.
    for (int i = 0; i < 25; ++i)
        l.ds.AppendRecord({100 + i, QStringLiteral("Запись %1").arg(i, 2, 10, QLatin1Char('0'))});
    l.ds.First();
    l.grid->SetRowCount(5);
    l.grid->SetKeyValue(10);
    QApplication::processEvents();
    QScrollBar* bar = l.grid->verticalScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // The range counts the first shown record: 30 records less the 5 rows shown gives 25.
    EXPECT_EQ(bar->maximum(), 30 - 5) << "30 records, 5 shown";
    EXPECT_EQ(bar->pageStep(), 5);
    EXPECT_EQ(bar->value(), 0);
    // action, the first record shown afterwards
    struct Step { QAbstractSlider::SliderAction action; int first; };
    // Steps of 1, then a page of 5 (2 to 7), then back 1 to 6; the ends are 25 and 0.
    for (const Step s : {Step{QAbstractSlider::SliderSingleStepAdd, 1}, Step{QAbstractSlider::SliderSingleStepAdd, 2},
                         Step{QAbstractSlider::SliderPageStepAdd, 7}, Step{QAbstractSlider::SliderSingleStepSub, 6},
                         Step{QAbstractSlider::SliderToMaximum, 25}, Step{QAbstractSlider::SliderToMinimum, 0}}) {
        bar->triggerAction(s.action);
        EXPECT_EQ(l.grid->DataLink()->FirstRecord(), s.first) << s.action;
        EXPECT_EQ(bar->value(), s.first);
    }
    // The thumb dragged to 12 and let go makes record 12 the first shown.
    bar->setSliderDown(true);
    bar->setSliderPosition(12);
    bar->setSliderDown(false);
    EXPECT_EQ(l.grid->DataLink()->FirstRecord(), 12) << "the thumb's record is the first shown";
    EXPECT_EQ(l.grid->KeyValue(), 10) << "scrolling leaves the key";
}

namespace {
// Exposes the protected timer handler so the test can give timer ticks itself.
struct TimedLookup : TDBLookupGridEx {
    using TDBLookupGridEx::WMTimer;
};
} // namespace

TEST(LookupGrid, DraggingBeyondTheRowsScrollsOnATimer)
{
    TMemDataSet ds;
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 20);
    ds.Open();
    for (int i = 0; i < 30; ++i)
        ds.AppendRecord({i, QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))});
    ds.First();
    TDataSource source;
    source.SetDataSet(&ds);
    TimedLookup g;
    g.resize(200, 100);
    g.SetListSource(&source);
    g.SetKeyField(QStringLiteral("ID"));
    g.SetListField(QStringLiteral("NAME"));
    // Five rows shown, so dragging below the fifth row scrolls.
    g.SetRowCount(5);
    g.show();
    QApplication::processEvents();
    const QPoint first = g.CellRect(g.DataToRawColumn(0), g.TitleOffset()).center();
    mouse(g.viewport(), QEvent::MouseButtonPress, first);
    // The press on the first row selects the record with key 0.
    EXPECT_EQ(g.KeyValue(), 0);
    // First pixel below the fifth data row; the loop's distances are counted from it.
    const int bottom = g.CellRect(g.DataToRawColumn(0), g.TitleOffset() + 4).bottom() + 1;
    // pointer's distance below the rows, interval of the timer
    for (auto [distance, interval] : {std::pair{1, 185}, {4, 140}, {20, 0}}) {
        mouse(g.viewport(), QEvent::MouseMove, QPoint(first.x(), bottom + distance - 1), {}, Qt::LeftButton);
        EXPECT_EQ(g.ScrollTimerInterval(), interval) << distance;
    }
    const QVariant before = g.KeyValue();
    // Each call is one tick, and each tick moves the selection one record down.
    g.WMTimer(1);
    g.WMTimer(1);
    EXPECT_EQ(g.KeyValue().toInt(), before.toInt() + 2) << "one record a tick";
    mouse(g.viewport(), QEvent::MouseButtonRelease, QPoint(first.x(), bottom + 30));
    // -1 means no scroll timer runs.
    EXPECT_EQ(g.ScrollTimerInterval(), -1) << "the release stops it";
}

TEST(LookupGrid, AHeightFromOutsideSnapsToWholeRows)
{
    Lookup l;
    l.grid->SetRowCount(4);
    const int rowH = l.grid->GetDataRowHeight();
    // Height that is not rows, taken once the row count is 4.
    const int base = l.grid->height() - 4 * rowH;
    // height asked for, rows kept
    for (auto [asked, rows] : {std::pair{base + 6 * rowH + rowH / 2, 6}, {base + 2 * rowH - 1, 1}, {10, 1},
                               {base + 3 * rowH, 3}}) {
        l.grid->resize(l.grid->width(), asked);
        EXPECT_EQ(l.grid->height(), base + rows * rowH) << asked;
        EXPECT_EQ(l.grid->RowCount(), rows) << asked;
    }
}

TEST(LookupGrid, ItsColumnsFollowItsOwnColumnDefaults)
{
    Lookup l;
    l.grid->SetListField(QStringLiteral("NAME;ID"));
    l.grid->SetShowTitles(true);
    TCustomDBGridEx& base = *l.grid;
    // Asked through the base class, the lookup grid still returns its own defaults class, while a
    // plain grid returns the ordinary one.
    EXPECT_NE(dynamic_cast<TDBLookupGridColumnDefValuesEx*>(&base.ColumnDefValues()), nullptr);
    TDBGridEx plain;
    EXPECT_NE(dynamic_cast<TDBGridExColumnDefValuesEx*>(&plain.ColumnDefValues()), nullptr);
    TDBLookupGridColumnDefValuesEx& defaults = l.grid->ColumnDefValues();
    TColumnEx* name = l.grid->Columns()[0];
    TColumnEx* id = l.grid->Columns()[1];
    // Set on the column itself before the defaults change, so it must keep false.
    id->SetToolTips(false);
    defaults.SetToolTips(true);
    defaults.SetEndEllipsis(true);
    defaults.Title().SetColor(gfx::clAqua);
    // Columns that set nothing themselves follow the list's defaults: tooltips, end ellipsis and
    // title colour.
    EXPECT_TRUE(name->ToolTips());
    EXPECT_FALSE(id->ToolTips()) << "a column's own value stands";
    EXPECT_TRUE(id->EndEllipsis());
    EXPECT_EQ(name->Title().Color(), gfx::clAqua);
    QApplication::processEvents();
    const QRect title = l.grid->CellRect(l.grid->DataToRawColumn(0), 0);
    const QImage img = l.grid->viewport()->grab().toImage();
    // The title cell is painted in the default title colour, read two pixels in from its right
    // edge.
    EXPECT_EQ(img.pixelColor(title.right() - 2, title.center().y()), gfx::ToQColor(gfx::clAqua));
}

namespace {
// A list of three fields whose columns start 100, 50 and 50 pixels wide.
struct Fitted {
    TMemDataSet ds;
    TDataSource source;
    // The list inside a window of its own, so that its sizes are the ones asked at once, also on a real X server
    // under a window manager (a top-level window's sizes come back from the server later, one after another).
    QWidget host;
    // A child of host, for the reason given above.
    TDBLookupGridEx grid{&host};

    Fitted()
    {
        host.resize(800, 400);
        ds.AddFieldDef("NAME", ftString, 30);
        ds.AddFieldDef("CITY", ftString, 20);
        ds.AddFieldDef("ID", ftInteger);
        ds.Open();
        for (int i = 0; i < 4; ++i)
            ds.AppendRecord({QStringLiteral("Имя %1").arg(i), QStringLiteral("Город"), i});
        ds.First();
        source.SetDataSet(&ds);
        grid.resize(300, 150);
        grid.SetListSource(&source);
        grid.SetKeyField(QStringLiteral("ID"));
        grid.SetListField(QStringLiteral("NAME;CITY;ID"));
        grid.SetShowTitles(true);
        // Column lines give each column a one-pixel line after it, which the fitting widths below
        // count.
        grid.SetLookupOptions(bit(dlgColLinesEx) | bit(dlgColumnResizeEx));
        const int widths[] = {100, 50, 50};
        for (int i = 0; i < 3; ++i)
            grid.Columns()[i]->SetWidth(widths[i]);
        host.show();
        QApplication::processEvents();
    }
    // Sets the outer width so that the viewport, the client area, gets exactly w pixels.
    void setClientWidth(int w) { grid.resize(grid.width() - grid.viewport()->width() + w, grid.height()); }
    std::vector<int> widths()
    {
        std::vector<int> w;
        for (int i = 0; i < grid.Columns().Count(); ++i)
            w.push_back(grid.Columns()[i]->Visible() ? grid.Columns()[i]->Width() : -1);
        return w;
    }
};
} // namespace

TEST(LookupGrid, FittingSharesTheWidthByTheColumnsStartingWidths)
{
    Fitted f;
    // The last column is coloured so that its right end can be seen in the picture.
    f.grid.Columns()[2]->SetColor(gfx::clAqua);
    // 403 is more than 200 plus the three lines, so unfitted columns leave room at the right.
    f.setClientWidth(403);
    QApplication::processEvents();
    // Painted: the last column reaches the list's right edge only while the columns are fitted.
    auto lastColumnAtRightEdge = [&] {
        const QImage img = f.grid.viewport()->grab().toImage();
        const int y = f.grid.CellRect(f.grid.DataToRawColumn(0), f.grid.TitleOffset()).center().y();
        // Three pixels in from the right edge, clear of the border and line.
        return img.pixelColor(img.width() - 3, y) == gfx::ToQColor(gfx::clAqua);
    };
    EXPECT_FALSE(lastColumnAtRightEdge());
    f.grid.WriteAutoFitColWidths(true);
    QApplication::processEvents();
    EXPECT_TRUE(lastColumnAtRightEdge());
    EXPECT_FALSE(f.grid.horizontalScrollBar()->isVisible());
    // Each step, the list's client width afterwards, the column widths (-1: hidden); a line follows each column.
    struct Step { const char* what; std::function<void()> act; int client; std::vector<int> widths; };
    // 403 is 400 plus three lines, so each width doubles; at 203 the starting widths return.
    const Step steps[] = {
        {"client 403", [&] { f.setClientWidth(403); }, 403, {200, 100, 100}},
        {"client 203", [&] { f.setClientWidth(203); }, 203, {100, 50, 50}},
        {"hidden city", [&] { f.grid.Columns()[1]->SetVisible(false); f.setClientWidth(302); }, 302, {200, -1, 100}},
        {"shown again", [&] { f.grid.Columns()[1]->SetVisible(true); f.setClientWidth(403); }, 403, {200, 100, 100}},
        // A width set on a column rescales its share; the difference comes from its right neighbour.
        {"name 260", [&] { f.grid.Columns()[0]->SetWidth(260); }, 403, {260, 40, 100}},
        {"name 390", [&] { f.grid.Columns()[0]->SetWidth(390); }, 403, {318, 0, 82}},
    };
    for (const Step& s : steps) {
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(f.grid.viewport()->width(), s.client) << s.what;
        EXPECT_EQ(f.widths(), s.widths) << s.what;
        // The city's starting width never goes below 0, even when its share reaches 0.
        EXPECT_GE(f.grid.Columns()[1]->InitialWidth(), 0) << s.what;
    }
    // With a single column, it gets all 403 but the one line after it.
    f.grid.SetListField(QStringLiteral("NAME"));
    QApplication::processEvents();
    EXPECT_EQ(f.widths(), std::vector<int>{402}) << "one column takes the whole width";
}

TEST(LookupGrid, SizingAColumnOfAFittingListSizesTheList)
{
    Fitted f;
    f.grid.WriteAutoFitColWidths(true);
    f.setClientWidth(403);
    QApplication::processEvents();
    ASSERT_EQ(f.widths(), (std::vector<int>{200, 100, 100}));
    // The last column's right border dragged 40 pixels right in the title row.
    const QRect last = f.grid.CellRect(f.grid.DataToRawColumn(2), 0);
    // One pixel right of the last cell's edge, in the title row, where a resize starts.
    const QPoint from(last.right() + 1, last.center().y());
    mouse(f.grid.viewport(), QEvent::MouseButtonPress, from);
    mouse(f.grid.viewport(), QEvent::MouseMove, from + QPoint(40, 0), {}, Qt::LeftButton);
    mouse(f.grid.viewport(), QEvent::MouseButtonRelease, from + QPoint(40, 0));
    QApplication::processEvents();
    // With fitting on, widening the last column by 40 widens the client area by 40 rather than
    // squeezing the others.
    EXPECT_EQ(f.grid.viewport()->width(), 443) << "the list grows around its columns";
    EXPECT_EQ(f.widths(), (std::vector<int>{200, 100, 140}));
}

TEST(LookupGrid, SwitchingFittingSnapsTheHeightToRowsAgain)
{
    Fitted f;
    // The columns need 200 plus lines, so 120 makes the horizontal bar show.
    f.setClientWidth(120);  // narrower than its columns: the horizontal bar shows
    QApplication::processEvents();
    ASSERT_TRUE(f.grid.horizontalScrollBar()->isVisible());
    f.grid.SetRowCount(3);
    QApplication::processEvents();
    // Taken with the bar visible, to compare once fitting removes it.
    const int rowsHigh = f.grid.viewport()->height(), withBar = f.grid.height();
    f.grid.WriteAutoFitColWidths(true);
    QApplication::processEvents();
    EXPECT_FALSE(f.grid.horizontalScrollBar()->isVisible());
    EXPECT_EQ(f.grid.RowCount(), 3);
    EXPECT_EQ(f.grid.viewport()->height(), rowsHigh) << "the bar's room is not left below the rows";
    // The whole height shrinks by the bar's height, so three rows remain with nothing below them.
    EXPECT_EQ(f.grid.height(), withBar - f.grid.horizontalScrollBar()->height());
}

TEST(LookupGrid, TheDropDownBoxFitsItsListsColumnsAndReachesItsOptions)
{
    TDBGridEx grid;
    TColumnEx* column = grid.Columns().Add();
    TColumnDropDownBoxEx& box = column->DropDownBox();
    // A new box fits its columns by default.
    EXPECT_TRUE(box.AutoFitColWidths());
    EXPECT_EQ(column->DataListIfMade(), nullptr) << "the list is made on first need";
    // Set before the list exists; the list takes it when GetDataList() makes it.
    box.SetUseMultiTitle(true);
    TPopupDataGridEx* list = column->GetDataList();
    EXPECT_TRUE(list->AutoFitColWidths());
    EXPECT_TRUE(list->UseMultiTitle());
    // Changes made after the list exists reach it at once.
    box.SetAutoFitColWidths(false);
    EXPECT_FALSE(list->AutoFitColWidths());
    EXPECT_EQ(box.Options(), bit(dlgColLinesEx));
    box.SetOptions(bit(dlgRowLinesEx));
    // The box's dlgRowLinesEx shows in the list as dgRowLines.
    EXPECT_TRUE(has(list->Options(), dgRowLines));
    box.ColumnDefValues().SetEndEllipsis(true);
    EXPECT_TRUE(list->ColumnDefValues().EndEllipsis());
    // The box and its list share one column collection.
    EXPECT_EQ(&box.Columns(), &list->Columns());
    // Another column takes the box whole; its list's own columns come only when they are the user's.
    box.Columns().Add()->SetFieldName(QStringLiteral("ID"));
    TColumnEx* other = grid.Columns().Add();
    // Assign copies the whole box: fitting, multi-title, options, defaults and the added column.
    other->Assign(*column);
    EXPECT_FALSE(other->DropDownBox().AutoFitColWidths());
    EXPECT_TRUE(other->GetDataList()->UseMultiTitle());
    EXPECT_EQ(other->DropDownBox().Options(), bit(dlgRowLinesEx));
    EXPECT_TRUE(other->DropDownBox().ColumnDefValues().EndEllipsis());
    ASSERT_EQ(other->DropDownBox().Columns().Count(), 1);
    EXPECT_EQ(other->DropDownBox().Columns()[0]->FieldName(), "ID");
}

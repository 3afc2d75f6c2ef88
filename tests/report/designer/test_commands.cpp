// Clipboard and object commands, the keyboard, the selection status, the alignment palette and the
// style tool bars of the designer window.
#include "designerfixture.h"

#include "platform/controls/MessageBox.h"
#include "report/rpCtrls.h"
#include "report/rpSubReportView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include "report/designer/rpTabStrip.h"

using namespace destest;

namespace {

// Fixture for the command tests. Its one addition is Types, which turns the page's object order
// into numbers that a test can compare as a single list.
class CommandTest : public DesignerTest {
protected:
    // Walks objects() in order. A band gives the low byte of its FrameTyp and any other view gives
    // 100 plus its Typ, so in the expectations below each text view shows as 100 and each band
    // appears as its bt constant.
    QList<int> Types()
    {
        QList<int> t;
        for (TrpView* v : objects())
            t.append(v->Typ == gtBand ? v->FrameTyp & 0xFF : 100 + v->Typ);
        return t;
    }
};

} // namespace

// Copies a page header, a data band and a text view, then pastes them onto the page that already
// holds all three.
TEST_F(CommandTest, PasteSkipsBandsThePageHasOnlyOnceAndRenamesWhatItRepeats)
{
    TrpView* header = Band(btPageHeader, 40, 40);
    TrpView* data = Band(btMasterData, 100, 40);
    TrpView* memo = Memo(50, 110, 60, 20);
    Select({header, data, memo});
    form->CopyBClick();
    form->PstBClick();
    EXPECT_EQ(objects().size(), 5) << "the second page header is left out";
    // Only the two pasted views end up selected.
    EXPECT_EQ(SelectedCount(), 2);
    // The group lands at the page's origin, selected, and bands stay in front of the other views.
    EXPECT_EQ(Types(), (QList<int>{btPageHeader, btMasterData, btMasterData, 100, 100}));
    TrpView* pasted = objects().last();
    EXPECT_TRUE(pasted->Selected);
    // The group moves up by 40, the top of what was copied (the header at y 40). So the text view
    // goes from y 110 to 70, and its x of 50 is kept.
    EXPECT_EQ(pasted->x, 50);
    EXPECT_EQ(pasted->y, 70);
    EXPECT_NE(pasted->Name, memo->Name);
    // The paste, with the header left out, is recorded as one undo step.
    EXPECT_EQ(form->UndoBufferLength, 1);
    // Pasted twice, both groups have their top-left view at the origin.
    Select({data, memo});
    form->CopyBClick();
    form->PstBClick();
    EXPECT_EQ(objects().last()->y, 10);
    form->PstBClick();
    EXPECT_EQ(objects().size(), 9);
    EXPECT_EQ(objects().last()->y, 10);
    // Bands are sorted in front, so index 3 is one of the pasted data bands, also at y 0.
    EXPECT_EQ(objects()[3]->y, 0);
}

// A page header copied alone cannot go onto a page that already has one, so this paste has nothing
// to add.
TEST_F(CommandTest, APasteWhoseEveryViewIsLeftOutRecordsNoStepAndChangesNothing)
{
    TrpView* header = Band(btPageHeader, 40, 40);
    Select({header});
    form->CopyBClick();
    // Both marks are cleared after the copy so that the check below sees only what the paste did.
    form->FileModified = form->Modified = false;
    form->PstBClick();
    EXPECT_EQ(objects().size(), 1);
    EXPECT_EQ(form->UndoBufferLength, 0);
    EXPECT_FALSE(form->UndoB->isEnabled());
    EXPECT_FALSE(form->FileModified || form->Modified) << "nothing to save";
}

// Nothing has been copied. The paste still clears the selection and still counts as one undo step,
// unlike a paste whose every view was left out.
TEST_F(CommandTest, PasteOfAnEmptyClipboardClearsTheSelectionAndRecordsNothingButAStep)
{
    TrpView* m = Memo(10, 10, 20, 20);
    Select({m});
    form->PstBClick();
    EXPECT_FALSE(m->Selected);
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(form->UndoBufferLength, 1);
}

// The objects are made in a mixed order, so the reorder has to move every band in front of the
// text views.
TEST_F(CommandTest, ReorderingKeepsBandsFirstWithOverlayFirstAndCrossBandsLast)
{
    Memo(10, 10, 20, 20);
    Band(btCrossData, 0, 40);
    Band(btPageHeader, 40, 40);
    TrpView* top = Memo(50, 50, 20, 20);
    Band(btOverlay, 200, 40);
    Band(btMasterData, 100, 40);
    Select({});
    // With nothing selected, ZB1Click still sorts the list: the overlay comes first and the cross
    // band last among the bands, followed by the two text views.
    form->ZB1Click();
    EXPECT_EQ(Types(), (QList<int>{btOverlay, btPageHeader, btMasterData, btCrossData, 100, 100}));
    Select({top});
    // ZB2Click moves the selected view back, but not past the four bands, so it lands at index 4.
    form->ZB2Click();
    EXPECT_EQ(objects()[4], top) << "sent behind the other text, still after the bands";
    // ZB1Click brings it to the end of the list again.
    form->ZB1Click();
    EXPECT_EQ(objects().last(), top);
}

TEST_F(CommandTest, FitToGridRoundsHalvesToEvenAndNeverToNothing)
{
    // With a step of 8, the values 12, 20 and 44 fall exactly on half steps (1.5, 2.5 and 5.5), so
    // they show which way halves round.
    form->GridSize = 8;
    TrpView* m = Memo(12, 20, 3, 44);
    Select({m});
    // GB3Click fits the selected view to the grid: each value is divided by the step, rounded and
    // multiplied back, and a size that rounds to zero becomes one step.
    form->GB3Click();
    EXPECT_EQ(m->x, 16);  // 1.5 steps: to 2
    EXPECT_EQ(m->y, 16);  // 2.5 steps: to 2
    EXPECT_EQ(m->dx, 8);  // rounds to 0: one step
    EXPECT_EQ(m->dy, 48); // 5.5 steps: to 6
}

// Each case types a text into E1, spins once by delta, and expects the same result both in the
// field and in the selected view's FrameWidth.
TEST_F(CommandTest, FrameWidthSpinButtons)
{
    TrpView* m = Memo(10, 10, 20, 20);
    Select({m});
    // Going down from 1 stays at 1. A comma is read like a point, so "2,5" plus 1 gives 3.5.
    // Unreadable text gives 2 after a step up.
    struct Case { const char* text; int delta; const char* result; } cases[] = {
        {"1", -1, "1"}, {"2.5", -1, "1.5"}, {"2,5", 1, "3.5"}, {"junk", 1, "2"}};
    for (const Case& c : cases) {
        form->E1->setText(c.text);
        form->SpinFrameWidth(c.delta);
        EXPECT_EQ(form->E1->text(), QString(c.result)) << c.text;
        EXPECT_EQ(m->FrameWidth, QString(c.result).toDouble()) << c.text;
    }
}

// Two more pages make pages 0 to 2. Two subreport views on the current page point at pages 2 and
// 1.
TEST_F(CommandTest, RemovingPagesRenumbersSubReports)
{
    report->Pages->Add();
    report->Pages->Add();
    // Each subreport view gets its own position and a unique name before it joins the page, which
    // owns it through the unique_ptr.
    auto sub = [this](int target) {
        auto* s = new TrpSubReportView;
        s->SubPage = target;
        s->SetBounds(10, 10 + target * 30, 50, 20);
        s->CreateUniqueName();
        objects().append(std::unique_ptr<TrpView>(s));
        return s;
    };
    TrpSubReportView* toTwo = sub(2);
    sub(1);
    form->SetCurPage(1);
    // Removing page 1 takes away the view that pointed at it and renumbers the view for page 2 to
    // point at page 1.
    form->RemovePage(1);
    ASSERT_EQ(report->Pages->Count(), 2);
    ASSERT_EQ(report->Pages->Pages(0)->Objects.size(), 1);
    EXPECT_EQ(report->Pages->Pages(0)->Objects[0], toTwo);
    EXPECT_EQ(toTwo->SubPage, 1);
    // The removed page was the current one, and the designer moves to page 0.
    EXPECT_EQ(form->CurPage, 0);
    // One tab per page remains, and the second page's tab shows the name of the subreport view
    // that leads to it.
    EXPECT_EQ(form->Tab1->count(), 2);
    EXPECT_EQ(form->Tab1->tabText(1), toTwo->Name);
    // The only page is cleared instead of removed; asked first.
    form->RemovePage(1);
    ctl::TScriptedMessageBoxPort boxes;
    boxes.Answer(ctl::IDYES);
    form->PgB2Click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QStringLiteral("Remove this page?"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(report->Pages->Count(), 1);
    EXPECT_TRUE(report->Pages->Pages(0)->Objects.isEmpty());
}

TEST_F(CommandTest, UnitsConvertBothWays)
{
    // 36 pixels make 10 mm, which is 3.6 pixels to the millimetre. 2286 pixels make 25 inches,
    // which is 91.44 to the inch, or 3.6 times 25.4.
    struct Case { TrpReportUnits u; int px; double value; } cases[] = {{ruPixels, 36, 36}, {ruMM, 36, 10}, {ruInches, 18 * 127, 25}};
    for (const Case& c : cases) {
        form->SetUnits(c.u);
        EXPECT_DOUBLE_EQ(form->PointsToUnits(c.px), c.value);
        // Converting back gives the same whole pixel count.
        EXPECT_EQ(form->UnitsToPoints(c.value), c.px);
    }
}

// Each case sets the selection directly and then calls EnableControls, which opens or closes the
// commands according to the selection status.
TEST_F(CommandTest, SelectionStatusDecidesWhichCommandsAreOpen)
{
    TrpView* band = Band(btPageHeader, 40, 40);
    TrpView* memo = Memo(10, 100, 20, 20);
    TrpView* line = Line(10, 200, 100, 0);
    struct Case { std::vector<TrpView*> sel; unsigned status; bool rect, font, edit; } cases[] = {
        {{}, 0, false, false, false},
        {{band}, ssBand, false, false, true},
        {{memo}, ssMemo, true, true, true},
        {{line}, ssOther, true, false, true},
        {{memo, line}, ssMultiple, true, true, false},
    };
    for (const Case& c : cases) {
        form->Unselect();
        // Each view's flag is set together with SelectedCount, so the count matches the flags
        // before EnableControls runs.
        for (TrpView* v : c.sel) {
            v->Selected = true;
            ++SelectedCount();
        }
        form->EnableControls();
        EXPECT_EQ(form->SelStatus(), c.status);
        EXPECT_EQ(form->FrB1->isEnabled(), c.rect);
        EXPECT_EQ(form->C2->isEnabled(), c.font);
        EXPECT_EQ(form->N36->isEnabled(), c.edit);
        // CutB is open whenever anything is selected, band or not.
        EXPECT_EQ(form->CutB->isEnabled(), !c.sel.empty());
    }
    // The copy takes the last case's memo and line. Afterwards the clipboard bit joins the status
    // and PstB opens.
    form->CopyBClick();
    EXPECT_TRUE(form->SelStatus() & ssClipboardFull);
    EXPECT_TRUE(form->PstB->isEnabled());
}

// s sits at (100,100) and is 50 wide and 20 high. near and far lie to its right, and above lies
// straight over it.
TEST_F(CommandTest, ArrowsSelectTheNearestObjectOrWithAltMoveUpToIt)
{
    TrpView* s = Memo(100, 100, 50, 20);
    TrpView* near = Memo(200, 110, 50, 20);
    TrpView* far = Memo(300, 100, 50, 20);
    TrpView* above = Memo(100, 20, 50, 20);
    Select({s});
    // A bare arrow passes the selection to the nearest view in that direction, so near, 100 to the
    // right, comes before far.
    form->FormKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(near->Selected);
    EXPECT_FALSE(s->Selected);
    form->FormKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(far->Selected);
    form->FormKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(far->Selected) << "nothing further right: the selection stays";
    Select({s});
    // Alt moves s right until its right edge, 150 + 50, meets near's left edge at 200.
    form->FormKeyDown(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(s->x, 150) << "touches the nearest one";
    // Alt+Up moves s up until its top meets the bottom of above, at 20 + 20 = 40. above itself
    // stays where it is.
    form->FormKeyDown(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(s->y, 40);
    EXPECT_EQ(above->y, 20);
    // Two selected: a bare arrow does nothing; Ctrl moves, Shift sizes.
    Select({s, near});
    form->FormKeyDown(Qt::Key_Left, Qt::NoModifier);
    EXPECT_TRUE(s->Selected && near->Selected);
    // Ctrl moves by one pixel (near goes from 200 to 199), and Shift below sizes by one (its
    // height goes from 20 to 21).
    form->FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(near->x, 199);
    form->FormKeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(near->dy, 21);
    // Nothing selected: arrows do nothing.
    Select({});
    // With nothing selected, the key is still reported as handled and nothing becomes selected.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(SelectedCount(), 0);
}

// The band is selected first to show that the style keys pass it by; the text view then takes
// them.
TEST_F(CommandTest, KeysForFramesAndTheGrid)
{
    TrpView* band = Band(btPageHeader, 40, 40);
    TrpView* memo = Memo(10, 100, 20, 20);
    Select({band});
    form->FormKeyDown(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(band->FrameWidth, 1) << "style keys skip bands";
    Select({memo});
    form->FormKeyDown(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(memo->FrameWidth, 5);
    // Ctrl+F turns on all frame lines and puts FrB1 down, and Ctrl+D below turns them all off
    // again.
    form->FormKeyDown(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(memo->FrameTyp & frAll, frAll);
    EXPECT_TRUE(form->FrB1->Down());
    form->FormKeyDown(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(memo->FrameTyp & frAll, 0);
    // Ctrl+G and Ctrl+B each flip one grid setting. The old values are kept so the test can see
    // that both changed.
    const bool show = form->GridShow, align = form->GridAlign;
    form->FormKeyDown(Qt::Key_G, Qt::ControlModifier);
    form->FormKeyDown(Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(form->GridShow, show);
    EXPECT_NE(form->GridAlign, align);
    // Delete removes the selected text view and leaves the band.
    form->FormKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(objects().size(), 1);
}

// Each case makes one text view 100 wide per x, selects them all with no reference view, presses
// one palette button and compares the lefts in order.
TEST_F(CommandTest, AlignmentPalette)
{
    // Button 4 spreads the views evenly: between 0 and 100 the middle one goes to 50, where it
    // already sits in the next case. Button 3 with a single view centres it on the page at (700 -
    // 100) / 2 = 300.
    struct Case { int button; std::vector<int> xs; std::vector<int> expected; } cases[] = {
        {1, {0}, {0}},                 // needs two
        {1, {30, 10, 50}, {50, 50, 50}}, // to the reference (the topmost selected)
        {4, {0, 10, 100}, {0, 50, 100}},
        {4, {0, 50, 100}, {0, 50, 100}},
        {3, {100}, {300}},             // alone, centred on a 700 wide page: see below
    };
    for (const Case& c : cases) {
        // Each case starts from an empty page, so views from earlier cases do not join the
        // selection.
        objects().clear();
        // The width is set in every case for the centring case.
        page->PrnInfo.Pgw = 700;
        std::vector<TrpView*> views;
        for (int x : c.xs)
            views.push_back(Memo(x, 10, 100, 10));
        form->Unselect();
        for (TrpView* v : views) {
            v->Selected = true;
            ++SelectedCount();
        }
        // Cleared so that no view from an earlier case acts as the reference.
        ReferenceView() = nullptr;
        form->AlignClick(c.button);
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(views[i]->x, c.expected[i]) << c.button << " #" << i;
    }
}

// Two text views and a band are selected. The buttons and the colour apply to the text views only.
TEST_F(CommandTest, StyleButtonsChangeTheSelectionAndBecomeTheStyleOfNewObjects)
{
    TrpMemoView* a = Memo(10, 10, 50, 20);
    TrpMemoView* b = Memo(10, 40, 50, 20);
    TrpView* band = Band(btPageHeader, 100, 40);
    Select({a, b, band});
    // Each button is put down before DoClick, so the click runs with the button already pressed.
    form->FnB1->SetDown(true);
    form->DoClick(form->FnB1);
    form->AlB3->SetDown(true);
    form->DoClick(form->AlB3);
    // ColorSelected applies the colour for whichever button ColorButton names, here ClB1, which
    // sets the fill.
    form->ColorButton = form->ClB1;
    form->ColorSelected(gfx::clYellow);
    for (TrpMemoView* m : {a, b}) {
        EXPECT_TRUE(m->Font.Style() & gfx::fsBold);
        EXPECT_EQ(m->Adjust & 3, adCenter);
        EXPECT_EQ(m->FillColor, gfx::clYellow);
    }
    EXPECT_EQ(band->FillColor, gfx::clNone) << "bands keep their look";
    EXPECT_EQ(form->ButtonColor(form->ClB1), gfx::clYellow);
    // Choosing no colour resets the button, so the view drawn next gets no fill, while bold and
    // centring carry over.
    form->ColorSelected(gfx::clNone);
    EXPECT_EQ(form->ButtonColor(form->ClB1), gfx::clNone);
    // Picks the tool of OB2 and draws a new view from (300,300) to (400,320), which becomes the
    // last object.
    form->ObjectButtonDown(form->OB2, false);
    Drag(300, 300, 400, 320);
    auto* made = dynamic_cast<TrpMemoView*>(objects().last());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Font.Style() & gfx::fsBold);
    EXPECT_EQ(made->Adjust & 3, adCenter);
    EXPECT_EQ(made->FillColor, gfx::clNone);
    // The tool bars follow the selection.
    Select({a});
    EXPECT_TRUE(form->FnB1->Down());
    EXPECT_TRUE(form->AlB3->Down());
}

// Two selected views with different lefts and the same width of 50.
TEST_F(CommandTest, InspectorRowsEvaluateAndCheckWhatIsTyped)
{
    TrpView* a = Memo(10, 10, 50, 20);
    TrpView* b = Memo(30, 40, 50, 20);
    Select({a, b});
    // A row whose value differs across the selection shows empty, while row 3 agrees on 50.
    EXPECT_EQ(form->InspValues[1], QString()) << "different lefts";
    EXPECT_EQ(form->InspValues[3], QStringLiteral("50"));
    // The typed text is evaluated, so 10+5 puts both lefts at 15, and the row then shows the
    // result.
    form->OnModify(1, QStringLiteral("10+5"));
    EXPECT_EQ(a->x, 15);
    EXPECT_EQ(b->x, 15);
    EXPECT_EQ(form->InspValues[1], QStringLiteral("15"));
    form->OnModify(1, QStringLiteral("0"));
    // Neither 0 nor 5000 changes the left, which stays at 15.
    form->OnModify(1, QStringLiteral("5000"));
    EXPECT_EQ(a->x, 15) << "outside the page: ignored";
    // Row 5 with 0 hides the view.
    form->OnModify(5, QStringLiteral("0"));
    EXPECT_FALSE(a->Visible);
    Select({a});
    // With only a selected, typing b's name leaves a's name as it was.
    form->OnModify(0, b->Name);
    EXPECT_NE(a->Name, b->Name) << "a name another object holds is refused";
    // In millimetres, 10 typed in row 2 becomes 36 pixels (3.6 to the millimetre) and reads back
    // with two decimals.
    form->SetUnits(ruMM);
    form->OnModify(2, QStringLiteral("10"));
    EXPECT_EQ(a->y, 36);
    EXPECT_EQ(form->InspValues[2], QStringLiteral("10.00"));
    QString position, size, scale;
    form->PositionParts(position, size, scale);
    // The left of 15 pixels reads 15 / 3.6 = 4.1666..., shown as 4.17.
    EXPECT_EQ(position, QStringLiteral("4.17; 10.00"));
}

namespace {

// The key letter of a menu text: the letter after a single "&".
QChar Mnemonic(const QString& text)
{
    // The loop stops one short of the end, so a trailing "&" gives no letter. "&&" stands for a
    // literal ampersand and is skipped whole by the extra ++i.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

// Every menu with its items' key letters, walking submenus.
void KeyLettersOf(const QString& path, const QList<QAction*>& items, QStringList& clashes)
{
    // One map per menu: letters are compared only among the items of one menu, and each submenu is
    // checked in its own call.
    QMap<QChar, QString> seen;
    for (QAction* a : items) {
        if (a->isSeparator())
            continue;
        const QChar m = Mnemonic(a->text());
        if (!m.isNull()) {
            if (seen.contains(m))
                clashes << QStringLiteral("%1: \"%2\" and \"%3\" share %4").arg(path, seen[m], a->text(), m);
            // The latest holder replaces the earlier one, so a third item on the same letter is
            // reported against the second.
            seen[m] = a->text();
        }
        if (a->menu())
            KeyLettersOf(path + QStringLiteral(" > ") + a->text(), a->menu()->actions(), clashes);
    }
}

} // namespace

TEST_F(CommandTest, EveryMenuGivesEachItemAKeyLetterOfItsOwn)
{
    // The pop-up with the items a text view adds.
    Select({Memo(10, 10, 60, 20)});
    // Popup1Popup fills the pop-up for the selected text view before the walk.
    form->Popup1Popup();
    QStringList clashes;
    KeyLettersOf(QStringLiteral("menu bar"), form->MainMenu1->actions(), clashes);
    KeyLettersOf(QStringLiteral("page pop-up"), form->Popup1->actions(), clashes);
    KeyLettersOf(QStringLiteral("page tab pop-up"), form->Popup2->actions(), clashes);
    EXPECT_EQ(clashes, QStringList());
    // Guards against a walk that passes only because it saw no items.
    EXPECT_GE(form->EditMenu->actions().size(), 10) << "the walk reached the menus";
}

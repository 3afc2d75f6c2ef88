// The object inspector (rows, editing, the "..." editors, rolling up) and the colour selector, alone and
// in the designer.
#include "dialogsupport.h"

#include "report/designer/rpColorSelector.h"
#include "report/designer/rpInspForm.h"
#include "report/rpCtrls.h"

#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace destest;

namespace {

// A property editor that answers at once and remembers the view it was given.
class FakeEditor : public TPropEditor {
public:
    // Tests the property inspector (TrpInspForm), both on a fixed three-row list and in the
    // designer, and the colour selector drop-down, alone and in the designer. FakeEditor stands in
    // for a "..." property editor: ShowEditor counts its calls, keeps the view it was given and
    // returns a preset dialog result. InspectorTest binds the rows to three strings, so committed
    // edits can be read straight from values, and it logs each row index passed to OnModify. The
    // designer tests select memo views, edit them through the inspector's line edit or the colour
    // buttons, and check the views, the rows and a reloaded copy. The last test saves screenshots
    // and checks that row titles fit the name column.
    int ShowEditor() override
    {
        ++shown;
        seen = View;
        return answer;
    }
    // Returned by ShowEditor. Rejected makes the inspector treat the edit as cancelled and report
    // no change.
    int answer = QDialog::Accepted;
    int shown = 0;
    TrpView* seen = nullptr;
};

class InspectorTest : public ::testing::Test {
protected:
    InspectorTest()
    {
        // Each TProp points at a values entry, so a commit lands there. csDefEditor gives the Memo
        // row a read-only edit and a button tied to editor.
        insp.SetItems({{"Name", new TProp(&values[0], csEdit, nullptr)},
                       {"Left", new TProp(&values[1], csEdit, nullptr)},
                       {"Memo", new TProp(&values[2], csDefEditor, &editor)}});
        // Logs every row the inspector reports as changed, in order.
        insp.OnModify = [this](int row) { modified.append(row); };
        insp.show();
    }
    // Clicks 4 pixels into the row's band; e.g. row 1 with an ItemHeight of 18 is clicked at y =
    // 22.
    void ClickRow(int row) { QTest::mouseClick(insp.PaintBox1, Qt::LeftButton, {}, QPoint(20, row * insp.ItemHeight + 4)); }

    QString values[3] = {"Memo1", "10", ""};
    FakeEditor editor;
    // Declared after values and editor, so it is destroyed before the strings and the editor its
    // rows point at.
    TrpInspForm insp;
    QList<int> modified;
};

} // namespace

TEST(InspectorAlone, WithoutRowsNothingIsEditable)
{
    TrpInspForm insp;
    // An empty list leaves no current row, so the edit and the button stay hidden.
    insp.SetItems({});
    insp.show();
    EXPECT_FALSE(insp.Edit1->isVisible());
    EXPECT_FALSE(insp.SpeedButton1->isVisible());
    EXPECT_EQ(insp.CurItem(), nullptr);
    EXPECT_EQ(insp.GetItemValue(0), QString());
    insp.SetItemValue("x"); // no row: nothing to store, nothing raised
    // Row height is the default font's height plus 5; e.g. a height of -13 gives 18.
    EXPECT_EQ(insp.ItemHeight, 5 + std::abs(gfx::TFont().Height()));
}

TEST_F(InspectorTest, ClicksChooseRowsAndTheEditorRowGetsItsButton)
{
    EXPECT_EQ(insp.ItemIndex, 0);
    EXPECT_EQ(insp.Edit1->text(), "Memo1");
    ClickRow(1);
    EXPECT_EQ(insp.ItemIndex, 1);
    EXPECT_EQ(insp.Edit1->text(), "10");
    EXPECT_FALSE(insp.SpeedButton1->isVisible());
    // The edit sits just right of the name column W1, one row height plus 3 down for row 1.
    EXPECT_EQ(insp.Edit1->x(), insp.W1 + 2);
    EXPECT_EQ(insp.Edit1->y(), insp.ItemHeight + 3);

    // Below the last row: the last row.
    QTest::mouseClick(insp.PaintBox1, Qt::LeftButton, {}, QPoint(20, insp.PaintBox1->height() - 2));
    EXPECT_EQ(insp.ItemIndex, 2);
    // An editor row shows its name in parentheses and cannot be typed in.
    EXPECT_EQ(insp.Edit1->text(), "(Memo)");
    EXPECT_TRUE(insp.Edit1->isReadOnly());
    EXPECT_TRUE(insp.SpeedButton1->isVisible());
    EXPECT_EQ(insp.SpeedButton1->width(), 14);
    // Besides the 4 pixels always left, the edit gives up 15: the 14-wide button and a 1-pixel
    // gap.
    EXPECT_EQ(insp.Edit1->width(), insp.W - insp.W1 - 4 - 15);

    // A disabled row cannot be chosen.
    insp.EnableItem(1, false);
    ClickRow(1);
    EXPECT_EQ(insp.ItemIndex, 2);
}

TEST_F(InspectorTest, TypedValuesAreCommittedByEnterAndByLeavingTheRow)
{
    ClickRow(1);
    QTest::keyClicks(insp.Edit1, "25"); // the row's text comes selected: typing replaces it
    QTest::keyClick(insp.Edit1, Qt::Key_Return);
    EXPECT_EQ(values[1], "25");
    EXPECT_EQ(modified, QList<int>{1});
    EXPECT_FALSE(insp.Edit1->isModified());

    // Up moves a row and commits the changed one on the way.
    insp.Edit1->selectAll();
    QTest::keyClicks(insp.Edit1, "7");
    // Up commits the typed 7 to row 1 before moving to row 0, so OnModify gets row 1 a second
    // time.
    QTest::keyClick(insp.Edit1, Qt::Key_Up);
    EXPECT_EQ(insp.ItemIndex, 0);
    EXPECT_EQ(values[1], "7");
    EXPECT_EQ(modified, (QList<int>{1, 1}));

    // An unchanged row is not reported.
    QTest::keyClick(insp.Edit1, Qt::Key_Down);
    QTest::keyClick(insp.Edit1, Qt::Key_Down);
    EXPECT_EQ(insp.ItemIndex, 2);
    QTest::keyClick(insp.Edit1, Qt::Key_Down); // the last row stays
    EXPECT_EQ(insp.ItemIndex, 2);
    // Walking rows 0 to 2 without typing adds no report; the two from row 1 remain.
    EXPECT_EQ(modified.size(), 2);
}

TEST_F(InspectorTest, ValuesAreCutTo255Characters)
{
    // Written to the current row 0; the 300 characters are cut to 255 in both the value and the
    // edit.
    insp.SetItemValue(QString(300, QLatin1Char('a')));
    EXPECT_EQ(values[0].size(), 255);
    EXPECT_EQ(insp.Edit1->text().size(), 255);
    insp.Busy = true; // while busy nothing is taken
    insp.SetItemValue("b");
    EXPECT_EQ(values[0].size(), 255);
}

TEST_F(InspectorTest, TheEditorRowOpensItsEditorOnTheCurrentView)
{
    TrpMemoView view;
    // CurView is what the editor receives as View.
    insp.CurView = &view;
    insp.SetItemIndex(2);
    // The button runs ShowEditor once, and because the answer was Accepted, row 2 is reported.
    insp.SpeedButton1->OnClick();
    EXPECT_EQ(editor.shown, 1);
    EXPECT_EQ(editor.seen, &view);
    EXPECT_EQ(modified, QList<int>{2});
    editor.answer = QDialog::Rejected;
    // Enter and a double click on the read-only edit each open the editor too, so shown reaches 3;
    // with Rejected neither reports a change.
    QTest::keyClick(insp.Edit1, Qt::Key_Return);
    QTest::mouseDClick(insp.Edit1, Qt::LeftButton);
    EXPECT_EQ(editor.shown, 3);
    EXPECT_EQ(modified, QList<int>{2}) << "a cancelled editor changes nothing";
}

TEST_F(InspectorTest, TheCaptionsDoubleClickRollsTheWindowUpAndDown)
{
    const QSize size = insp.size();
    const QRect caption = insp.CaptionRect();
    ASSERT_GE(caption.height(), insp.fontMetrics().height()) << "a caption the title fits in";
    // A quarter of the caption width left of its centre, still inside the caption.
    const QPoint on = caption.center() - QPoint(caption.width() / 4, 0);
    QTest::mouseDClick(&insp, Qt::LeftButton, {}, on);
    EXPECT_TRUE(insp.Panel1->isHidden());
    // Rolled up, the window ends 2 pixels below the caption.
    EXPECT_EQ(insp.height(), caption.bottom() + 2) << "only the caption is left";
    // Half the width saved before rolling up, but no less than minimumWidth, which keeps the title
    // and the close box in view.
    EXPECT_EQ(insp.width(), std::max(insp.SavedWidth / 2, insp.minimumWidth())) << "half as wide, its title whole";
    EXPECT_GE(insp.width(), insp.fontMetrics().horizontalAdvance(insp.windowTitle()) + insp.CloseRect().width());
    QTest::mouseDClick(&insp, Qt::LeftButton, {}, on);
    EXPECT_FALSE(insp.Panel1->isHidden());
    // Unrolling brings back the saved size exactly.
    EXPECT_EQ(insp.size(), size);
    // A double click in the rows rolls nothing up.
    QTest::mouseDClick(insp.PaintBox1, Qt::LeftButton, {}, QPoint(20, 4));
    EXPECT_FALSE(insp.Panel1->isHidden());
}

// ---- colour selector ----------------------------------------------------------------------------------

TEST(ColorSelector, PaletteTransparentAndOtherColours)
{
    QWidget owner;
    TColorSelector sel(&owner);
    // A 4-pixel border, 22-pixel palette buttons four to a row for tags 0–15, then two 88×18
    // buttons: 4 + 4·22 = 92, 92 + 18 = 110, and 110 + 18 + 4 = 132.
    EXPECT_EQ(sel.size(), QSize(96, 132));
    EXPECT_EQ(sel.Button(6)->geometry(), QRect(4 + 22 * 2, 4 + 22, 22, 22));
    EXPECT_EQ(sel.Button(16)->geometry(), QRect(4, 92, 88, 18));
    EXPECT_EQ(sel.Button(17)->geometry(), QRect(4, 110, 88, 18));
    for (int tag : {16, 17})
        EXPECT_LE(sel.Button(tag)->fontMetrics().horizontalAdvance(sel.Button(tag)->Caption()) + 4, 88);

    sel.SetColor(gfx::clNavy);
    EXPECT_TRUE(sel.Button(5)->Down());
    sel.SetColor(0x123456); // outside the palette: navy stays pressed, "Other..." shows the colour
    EXPECT_TRUE(sel.Button(5)->Down());
    // The "Other" glyph is a 12×13 swatch filled with the custom colour.
    const QImage other = sel.Button(17)->GetGlyph();
    ASSERT_EQ(other.size(), QSize(12, 13));
    EXPECT_EQ(gfx::FromQColor(other.pixelColor(5, 5)), gfx::TColor(0x123456));
    // clNone presses button 16.
    sel.SetColor(gfx::clNone);
    EXPECT_TRUE(sel.Button(16)->Down());
    sel.SetColor(gfx::clRed);
    EXPECT_TRUE(sel.Button(10)->Down());
    // A palette colour clears the custom glyph.
    EXPECT_TRUE(sel.Button(17)->GetGlyph().isNull());
}

TEST(ColorSelector, ChoosingHidesTheSelectorAndTellsTheOwner_CancelChangesNothing)
{
    QWidget owner;
    TColorSelector sel(&owner);
    owner.show();
    QList<gfx::TColor> told;
    sel.OnColorSelected = [&told](TColorSelector* s) { told.append(s->Color); };
    sel.show();
    // Palette button 3 is green: it reports once and hides the selector.
    sel.Button(3)->OnClick();
    EXPECT_EQ(told, QList<gfx::TColor>{gfx::clGreen});
    EXPECT_TRUE(sel.isHidden());

    sel.show();
    DialogScript script;
    // Queues one colour dialog answer that picks 0x0A0B0C and then accepts or cancels.
    auto chooseOther = [&script](bool accept) {
        script.Then<QColorDialog>([accept](QColorDialog* d) {
            d->setCurrentColor(gfx::ToQColor(0x0A0B0C));
            accept ? d->accept() : d->reject();
        });
    };
    chooseOther(false);
    sel.ButtonClick(17);
    // Cancelled: the colour, the visibility and the report count stay as they were.
    EXPECT_EQ(sel.Color, gfx::clGreen);
    EXPECT_TRUE(sel.isVisible());
    EXPECT_EQ(told.size(), 1);
    chooseOther(true);
    sel.ButtonClick(17);
    EXPECT_EQ(sel.Color, gfx::TColor(0x0A0B0C));
    EXPECT_TRUE(sel.isHidden());
    // Button 16 reports clNone even while the selector is hidden.
    sel.ButtonClick(16);
    EXPECT_EQ(told, (QList<gfx::TColor>{gfx::clGreen, 0x0A0B0C, gfx::clNone}));
}

// ---- in the designer -----------------------------------------------------------------------------------

using DesignerInspector = EngineDesignerTest;

TEST_F(DesignerInspector, RowsFollowTheSelectionAndEditsReachTheViews)
{
    TrpMemoView* a = Memo(40, 40, 80, 20);
    TrpMemoView* b = Memo(40, 80, 80, 20);
    TrpInspForm* insp = form->InspForm;
    EXPECT_TRUE(insp->isVisible()) << "shown with the designer";
    Select({a});
    EXPECT_FALSE(insp->Busy);
    // Selecting one view makes it CurView and clears Busy.
    EXPECT_EQ(insp->CurView, a);
    EXPECT_EQ(insp->GetItemValue(0), a->Name);
    EXPECT_EQ(insp->GetItemValue(1), "40");
    // The Memo row, index 6, is on for a single view.
    EXPECT_TRUE(insp->Items[6].second->Enabled);

    // Left "10+5" with Enter: the sum, and the row shows it.
    insp->SetItemIndex(1);
    insp->Edit1->selectAll();
    // The row takes an expression: 10+5 is stored as 15, and the row text is rewritten to match.
    QTest::keyClicks(insp->Edit1, "10+5");
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    EXPECT_EQ(a->x, 15);
    EXPECT_EQ(insp->ItemIndex, 1);
    EXPECT_EQ(insp->Edit1->text(), "15");

    // A name another view has is refused, and the row shows the name kept.
    insp->SetItemIndex(0);
    insp->Edit1->selectAll();
    QTest::keyClicks(insp->Edit1, b->Name);
    // b's name clashes, so a keeps its own and the row shows it again.
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    EXPECT_NE(a->Name, b->Name);
    EXPECT_EQ(insp->Edit1->text(), a->Name);
    insp->Edit1->selectAll();
    QTest::keyClicks(insp->Edit1, "Title");
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    EXPECT_EQ(a->Name, "Title");

    // Two views: the memo row is off; nothing selected: the rows are not shown.
    Select({a, b});
    EXPECT_FALSE(insp->Items[6].second->Enabled);
    // A row whose value differs across the selected views is shown blank.
    EXPECT_EQ(insp->GetItemValue(1), "") << "the views differ in x";
    Select({});
    // With no selection Busy is set, so the inspector takes no values, and the edit is hidden.
    EXPECT_TRUE(insp->Busy);
    EXPECT_FALSE(insp->Edit1->isVisible());

    // Hiding the designer hides the inspector too.
    form->FormHide();
    EXPECT_FALSE(insp->isVisible());

    auto copy = Reloaded();
    ASSERT_TRUE(Find(*copy, "Title"));
    EXPECT_EQ(Find(*copy, "Title")->x, 15);
}

TEST_F(DesignerInspector, ColourButtonsDropTheSelectorDownAndApplyTheChoice)
{
    TrpMemoView* a = Memo(40, 40, 80, 20);
    form->show();
    Select({a});
    TColorSelector* sel = form->ColorSelector;
    form->ClB1->OnClick();
    EXPECT_TRUE(sel->isVisible());
    // The selector drops down 26 pixels below ClB1's top-left corner, in the form's coordinates.
    EXPECT_EQ(sel->pos(), form->ClB1->mapTo(form.get(), QPoint(0, 26)));
    EXPECT_TRUE(sel->Button(16)->Down()) << "a fresh memo has no fill";
    // Palette button 10 is red, and ClB1 applies it to the fill.
    sel->Button(10)->OnClick();
    EXPECT_EQ(a->FillColor, gfx::clRed);
    EXPECT_TRUE(sel->isHidden());

    // The same button twice takes the selector away again.
    form->ClB2->OnClick();
    EXPECT_TRUE(sel->isVisible());
    form->ClB2->OnClick();
    EXPECT_TRUE(sel->isHidden());
    // Reopened from ClB2, the font colour button; palette button 13 is blue.
    form->ClB2->OnClick();
    sel->Button(13)->OnClick();
    EXPECT_EQ(a->Font.Color(), gfx::clBlue);

    auto copy = Reloaded();
    auto* m = dynamic_cast<TrpMemoView*>(Find(*copy, a->Name));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FillColor, gfx::clRed);
    EXPECT_EQ(m->Font.Color(), gfx::clBlue);
    form->hide();
}

TEST(DesignerTools, InspectorAndColourSelectorLayout)
{
    QWidget owner;
    TColorSelector sel(&owner);
    owner.resize(200, 200);
    sel.setObjectName("ColorSelector");
    owner.show();
    sel.show();
    // Screenshots go under the build folder's shots directory, which is created if missing.
    const QString folder = QStringLiteral(VELT_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(folder);
    EXPECT_TRUE(sel.grab().save(folder + "/color-selector.png"));

    QString values[3] = {"Memo1", "10", ""};
    TrpInspForm insp;
    insp.SetItems({{"Name", new TProp(&values[0], csEdit, nullptr)},
                   {"Left", new TProp(&values[1], csEdit, nullptr)},
                   {"Memo", new TProp(&values[2], csDefEditor, nullptr)}});
    insp.show();
    EXPECT_TRUE(insp.grab().save(folder + "/inspector.png"));
    // Each row title plus 7 pixels must fit within the name column W1.
    for (int i = 0; i < insp.GetCount(); ++i)
        EXPECT_LE(insp.fontMetrics().horizontalAdvance(insp.Items[i].first) + 7, insp.W1);
}

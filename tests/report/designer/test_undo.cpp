// Undo and redo restore the report exactly: the saved template is compared byte for byte.
#include "designerfixture.h"

#include "report/rpCtrls.h"
#include "report/rpSubReportView.h"

#include <QLineEdit>
#include <functional>

using namespace destest;

namespace {

// The edits below address objects by their index in objects(). After Sample there are seven, with
// the sub-report appended last.
class UndoTest : public DesignerTest {
protected:
    // A page with bands, text, a line and a sub-report, as the designer leaves them once drawn.
    void Sample()
    {
        Band(btPageHeader, 40, 60)->FrameWidth = 1;
        Band(btMasterData, 140, 40)->FrameWidth = 1;
        TrpMemoView* title = Memo(20, 50, 200, 20, QStringLiteral("Title"));
        title->Font.SetSize(14);
        title->FrameTyp = frAll;
        Memo(20, 150, 100, 18, QStringLiteral("[Field]"));
        Memo(130, 150, 100, 18, QStringLiteral("Second"))->Adjust = adCenter;
        Line(20, 190, 300, 0);
        // The sub-report is built by hand: bounds, frame and a unique name are set, then objects()
        // takes ownership through the unique_ptr.
        auto* sub = new TrpSubReportView;
        sub->SetBounds(400, 150, 100, 20);
        sub->FrameWidth = 1;
        sub->CreateUniqueName();
        objects().append(std::unique_ptr<TrpView>(sub));
        form->RedrawPage();
    }
    // At(i) reads the list at the moment of the call, so after z-order changes, cuts or deletes
    // the same index can name a different object.
    TrpView* At(int i) { return objects()[i]; }
};

} // namespace

TEST_F(UndoTest, EveryEditUndoneGivesBackTheTemplateAndRedoneTheEditedOne)
{
    Sample();
    // The saved template bytes before any edit; they are the baseline that undoing everything must
    // reproduce.
    const QByteArray original = Saved();
    TrpTBButton* frameAll = form->FrB5;
    // Each edit runs on the state the previous ones left, so the order of the list matters. For
    // example, "paste" puts back what "cut" removed, and the later indexes assume the inserted
    // objects exist.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"keyboard move", [&] { Select({At(2), At(3)}); form->FormKeyDown(Qt::Key_Right, Qt::ControlModifier); }},
        {"keyboard size", [&] { Select({At(4)}); form->FormKeyDown(Qt::Key_Down, Qt::ShiftModifier); }},
        {"mouse move", [&] { Select({At(3)}); Drag(40, 160, 70, 200); }},
        {"mouse resize", [&] { Select({At(4)}); Hover(230, 168); Drag(230, 168, 250, 180); }},
        {"frame style", [&] { Select({At(3), At(4)}); form->DoClick(frameAll); }},
        {"frame width", [&] { Select({At(2)}); form->E1->setText("2,5"); form->DoClick(form->E1); }},
        {"inspector", [&] { Select({At(5)}); form->OnModify(1, QStringLiteral("10+5")); }},
        {"rename", [&] { Select({At(5)}); form->OnModify(0, QStringLiteral("RuleLine")); }},
        {"align", [&] { Select({At(2), At(3), At(4)}); form->AlignClick(1); }},
        {"fit to grid", [&] { form->GridSize = 8; Select({At(4)}); form->GB3Click(); }},
        {"bring to front", [&] { Select({At(2)}); form->ZB1Click(); }},
        {"send to back", [&] { Select({At(objects().size() - 1)}); form->ZB2Click(); }},
        {"cut", [&] { Select({At(3)}); form->CutBClick(); }},
        {"paste", [&] { form->PstBClick(); }},
        {"copy and paste", [&] { Select({At(0), At(4)}); form->CopyBClick(); form->PstBClick(); }},
        {"insert", [&] { form->ObjectButtonDown(form->OB2, false); Drag(300, 400, 400, 430); }},
        {"line", [&] { form->ObjectButtonDown(form->OB6, false); Drag(50, 500, 250, 500); form->PressArrowTool(); }},
        {"delete", [&] { Select({At(1), At(5)}); form->DeleteObjects(); }},
        {"delete band", [&] { Select({At(0)}); form->FormKeyDown(Qt::Key_Delete, Qt::NoModifier); }},
    };
    int steps = 0;
    for (const auto& [name, edit] : edits) {
        const int before = form->UndoBufferLength;
        edit();
        // Every edit must push at least one record, and any new record must clear the redo buffer.
        EXPECT_GT(form->UndoBufferLength, before) << name;
        EXPECT_EQ(form->RedoBufferLength, 0) << name;
        // steps takes the final buffer length rather than the number of edits, because the check
        // above allows one edit to push several records.
        steps = form->UndoBufferLength;
    }
    const QByteArray edited = Saved();
    ASSERT_NE(edited, original);
    EXPECT_TRUE(form->FileModified);

    // One Undo per record. After all of them, the undo buffer is empty and every record has moved
    // to redo.
    for (int i = 0; i < steps; ++i)
        form->Undo(form->UndoBuffer);
    EXPECT_EQ(form->UndoBufferLength, 0);
    EXPECT_EQ(form->RedoBufferLength, steps);
    EXPECT_FALSE(form->UndoB->isEnabled());
    // Undoing leaves nothing selected, so no mark points at an object that was removed or
    // restored.
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(Saved(), original);

    for (int i = 0; i < steps; ++i)
        form->Undo(form->RedoBuffer);
    EXPECT_EQ(Saved(), edited);
    EXPECT_FALSE(form->RedoB->isEnabled());
}

TEST_F(UndoTest, HistoryKeepsTheLastHundredSteps)
{
    TrpView* m = Memo(100, 100, 50, 20);
    Select({m});
    // If rpUndoDepth is 100, as the test name says, 101 one-pixel moves take x from 100 to 201.
    // Undoing the 100 kept records only returns it to 101, and the 101st Undo finds an empty
    // buffer and must do nothing.
    for (int i = 0; i < 101; ++i)
        form->MoveObjects(1, 0, false);
    EXPECT_EQ(form->UndoBufferLength, rpUndoDepth);
    for (int i = 0; i < 101; ++i)
        form->Undo(form->UndoBuffer);
    EXPECT_EQ(At(0)->x, 101) << "the first step can no longer be undone";
}

TEST_F(UndoTest, CutUndoneRestoresPlacesAndIdsAndRedoCutsAgain)
{
    Sample();
    // The ID and name are read before the cut, so the undone object can be matched against them.
    const int id = At(3)->ID;
    const QString name = At(3)->Name;
    Select({At(3)});
    form->CutBClick();
    EXPECT_EQ(objects().size(), 6);
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(At(3)->ID, id);
    EXPECT_EQ(At(3)->Name, name);
    form->Undo(form->RedoBuffer);
    // FindObjectByID returns -1 when no object on the page has the ID, so redo must remove the
    // object again.
    EXPECT_EQ(page->FindObjectByID(id), -1);
}

TEST_F(UndoTest, ZOrderUndoRestoresTheWholeOrder)
{
    Sample();
    // A copy of the whole order, not only the moved objects, so any reshuffle of the others is
    // caught too.
    QList<TrpView*> order = objects().toList();
    Select({At(2), At(4)});
    form->ZB1Click();
    EXPECT_NE(objects().toList(), order);
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(objects().toList(), order);
}

TEST_F(UndoTest, ARecordWaitsForItsPageAndANewChangeEmptiesRedo)
{
    // A second page, index 1, is added so the undo record can be tried on a page it does not
    // belong to.
    report->Pages->Add();
    TrpView* m = Memo(100, 100, 50, 20);
    Select({m});
    form->MoveObjects(5, 0, false);
    form->SetCurPage(1);
    // The record was made on page 0, so on page 1 Undo must leave it in the buffer.
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(form->UndoBufferLength, 1) << "not applied on another page";
    form->SetCurPage(0);
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(m->x, 100);
    EXPECT_EQ(form->RedoBufferLength, 1);
    Select({m});
    // A fresh change after an undo empties the redo buffer, and N48 must be disabled along with
    // it.
    form->MoveObjects(0, 5, false);
    EXPECT_EQ(form->RedoBufferLength, 0);
    EXPECT_FALSE(form->N48->isEnabled());
}

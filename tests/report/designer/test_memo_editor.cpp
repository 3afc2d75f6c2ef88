// The memo and script editor and its pickers, driven with keys and clicks from the designer.
#include "designerfixture.h"
#include "dialogsupport.h"

#include "report/rpCtrls.h"
#include <QPlainTextEdit>

#include "platform/data/MemDataSet.h"
#include "report/designer/rpBandDialogs.h"
#include "report/designer/rpEditorForm.h"
#include "report/designer/rpGEditorForm.h"
#include "report/designer/rpInspForm.h"
#include "report/rpPictureView.h"
#include "report/designer/rpEvForm.h"
#include "report/designer/rpFieldsForm.h"
#include "report/designer/rpVarForm.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpInterpretator.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace destest;

namespace {

// A table "Journal" (NAME, RESULT) and the report data set "rpJournal" over it, on the report's owner while
// it lives.
struct JournalOwner {
    // Registers the table as "Journal" and the report data set as "rpJournal" on its own owner and
    // makes that the report's owner; the field picker lists the report data set, while the value
    // form lists the table.
    explicit JournalOwner(TrpReport& report) : report_(report)
    {
        table.AddFieldDef("NAME", ftString, 20);
        table.AddFieldDef("RESULT", ftFloat);
        table.Open();
        rpTable.SetName("rpJournal");
        rpTable.SetDataSet(&table);
        owner.Add("Journal", &table);
        owner.Add("rpJournal", &rpTable);
        report.Owner = &owner;
    }
    // Clears the report's owner again so the report keeps no pointer to this destroyed owner; the
    // object must outlive every picker that reads it.
    ~JournalOwner() { report_.Owner = nullptr; }
    TrpReport& report_;
    TMemDataSet table;
    TrpDBDataSet rpTable;
    TrpOwner owner{QStringLiteral("fmJournal")};
};

class MemoEditorTest : public EngineDesignerTest {
protected:
    // Lives for the whole test; its Shown list records which dialogs opened.
    DialogScript script;
    // Picks row of category in the variable picker that opens next, by a mouse press on the item.
    static void PickVariable(const QString& category, int row)
    {
        // The handler waits for the next TrpVarForm. Because setCurrentIndex alone emits no
        // activated, the signal is emitted by hand to refill the list, and the press on the row's
        // centre is all that is done to pick it.
        OnModalOf<TrpVarForm>([category, row](TrpVarForm* picker) {
            picker->ValCombo->setCurrentIndex(picker->ValCombo->findText(category));
            emit picker->ValCombo->activated(picker->ValCombo->currentIndex());
            const QRect r = picker->ValList->visualItemRect(picker->ValList->item(row));
            QTest::mousePress(picker->ValList->viewport(), Qt::LeftButton, {}, r.center());
        });
    }
};

} // namespace

// Runs twice, closing once with Escape and once with Button2; each time both memo and script are
// typed into, yet they must come back unchanged, with no undo step and the file unmarked.
TEST_F(MemoEditorTest, CancelLeavesMemoAndScriptAsTheyWereWithoutAnUndoStep)
{
    TrpMemoView* m = Memo(20, 20, 100, 20, QStringLiteral("Total: [SUM]"));
    m->Script = QStringList{QStringLiteral("if 1 then x := 2")};
    Select({m});
    for (const bool escape : {true, false}) {
        OnModalOf<TrpEditorForm>([escape](TrpEditorForm* e) {
            QTest::keyClicks(e->M1, QStringLiteral("changed"));
            // CB1 brings up the script editor M2, which takes the script text.
            e->CB1->click();
            QTest::keyClicks(e->M2, QStringLiteral("y := 3"));
            if (escape)
                QTest::keyClick(e->M2, Qt::Key_Escape);
            else
                e->Button2->click();
        });
        // The double click on the selected memo opens the editor that the handler above drives.
        surface->DClick();
        EXPECT_EQ(m->Memo, QStringList{QStringLiteral("Total: [SUM]")});
        EXPECT_EQ(m->Script, QStringList{QStringLiteral("if 1 then x := 2")});
        EXPECT_FALSE(form->UndoB->isEnabled());
        EXPECT_FALSE(form->FileModified);
    }
}

TEST_F(MemoEditorTest, OkStoresTheTypedLinesNotTheWrappedOnesAndSurvivesSaving)
{
    TrpMemoView* m = Memo(20, 20, 100, 20, QStringLiteral("old"));
    Select({m});
    // Four copies make one long typed line that wraps once the editor is narrowed.
    const QString longLine = QStringLiteral("a long line of words that the narrow editor wraps on the screen ").repeated(4);
    OnModalOf<TrpEditorForm>([&](TrpEditorForm* e) {
        EXPECT_EQ(e->M1->toPlainText(), QStringLiteral("old"));
        EXPECT_TRUE(e->Button5->isVisible()) << "a text view has a format";
        e->CB3->click();
        // At the minimum width the line wraps on screen; the memo must still receive it as one
        // line.
        e->resize(e->minimumSizeHint().width(), 200);
        // Selecting everything makes the typed text replace "old".
        e->M1->selectAll();
        QTest::keyClicks(e->M1, longLine);
        QTest::keyClick(e->M1, Qt::Key_Return);
        QTest::keyClicks(e->M1, QStringLiteral("second"));
        e->CB1->click();
        QTest::keyClicks(e->M2, QStringLiteral("x := 1"));
        // Ctrl+Return in the script editor closes the editor and keeps the changes.
        QTest::keyClick(e->M2, Qt::Key_Return, Qt::ControlModifier);
    });
    // Ctrl+Return on the designer opens the memo editor for the selection.
    form->FormKeyDown(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(m->Memo, (QStringList{longLine, QStringLiteral("second")}));
    EXPECT_EQ(m->Script, QStringList{QStringLiteral("x := 1")});
    // The edit is one undo step: undo brings back "old", and undo from the redo buffer restores
    // the new text before saving.
    EXPECT_TRUE(form->UndoB->isEnabled());
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(objects()[0]->Memo, QStringList{QStringLiteral("old")});
    form->Undo(form->RedoBuffer);
    // The saved and reloaded copy is searched by the view's name; both lines and the script must
    // survive.
    auto copy = Reloaded();
    auto* back = dynamic_cast<TrpMemoView*>(Find(*copy, objects()[0]->Name));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Memo, (QStringList{longLine, QStringLiteral("second")}));
    EXPECT_EQ(back->Script, QStringList{QStringLiteral("x := 1")});
}

TEST_F(MemoEditorTest, TheOtherCategoryInsertsTheInternalNamesOfTheSpecialValues)
{
    // Every special value but the expression, in the order listed, and the name written for it.
    const QStringList inserted = {"[PAGE#]", "[DATE]", "[TIME]", "[LINE#]", "[LINETHROUGH#]", "[COLUMN#]", "[CURRENT#]", "[TOTALPAGES]"};
    // The captions shown in the list, paired by index with the names above.
    const QStringList shown = {"Page#", "Date", "Time", "Line#", "Line through#", "Column#", "Current line#", "TotalPages"};
    for (int row = 0; row < inserted.size(); ++row) {
        // A fresh picker per row, driven without being shown; FillList is called by hand because
        // setCurrentIndex emits no activated.
        TrpVarForm picker(report.get());
        picker.FormActivate();
        picker.ValCombo->setCurrentIndex(picker.ValCombo->findText(QStringLiteral("Other")));
        picker.FillList();
        ASSERT_EQ(picker.ValList->count(), inserted.size());
        EXPECT_EQ(picker.ValList->item(row)->text(), shown[row]);
        picker.ValList->setCurrentRow(row);
        picker.done(QDialog::Accepted);
        // Value holds the name without brackets, so the brackets are added before comparing.
        EXPECT_EQ(QLatin1Char('[') + picker.Value + QLatin1Char(']'), inserted[row]);
    }
}

TEST_F(MemoEditorTest, PickersInsertIntoTheMemoThatHadTheFocusAndEscapeInsertsNothing)
{
    // With this list, row 1 of the "Totals" category is Count, which the script later receives as
    // [Count].
    report->Variables = QStringList{QStringLiteral("Totals"), QStringLiteral(" Sum"), QStringLiteral(" Count")};
    // An engine variable, offered as row 0 of "RP variables"; it is cleared at the end so other
    // tests do not see it.
    rpTheVariables().SetVariable(QStringLiteral("Counter"), 1);
    TrpMemoView* m = Memo(20, 20, 100, 20);
    Select({m});
    // The clipboard holds "kept", so each step shows whether a pick went through it.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    OnModalOf<TrpEditorForm>([&](TrpEditorForm* e) {
        QTest::keyClicks(e->M1, QStringLiteral("On "));
        // Queued before Button3 opens the picker; row 1 of "Other" is Date, which lands after "On
        // " and also on the clipboard.
        PickVariable(QStringLiteral("Other"), 1);
        e->Button3->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[DATE]"));
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        // Escape in the picker: nothing goes in, the clipboard stays.
        OnModalOf<TrpVarForm>([](TrpVarForm* picker) { QTest::keyClick(picker->ValList, Qt::Key_Escape); });
        // Insert also opens the picker; after Escape neither the memo nor the clipboard changes.
        QTest::keyClick(e->M1, Qt::Key_Insert);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
        e->CB1->click();
        // With the focus moved to the script editor, the next picks go into the script, not the
        // memo.
        e->M2->setFocus();
        QTest::keyClicks(e->M2, QStringLiteral("n := "));
        PickVariable(QStringLiteral("Totals"), 1);
        QTest::keyClick(e->M2, Qt::Key_Insert);
        QTest::keyClicks(e->M2, QStringLiteral(" + "));
        PickVariable(QStringLiteral("RP variables"), 0);
        QTest::keyClick(e->M2, Qt::Key_Insert);
        e->Button1->click();
    });
    // Opens the editor directly; the queued handler does all the typing.
    form->ShowMemoEditor();
    EXPECT_EQ(m->Memo, QStringList{QStringLiteral("On [DATE]")});
    EXPECT_EQ(m->Script, QStringList{QStringLiteral("n := [Count] + [Counter]")});
    // TrpVarForm keeps the last category in a static, so it remains after the pickers are gone.
    EXPECT_EQ(TrpVarForm::LastCategory, QStringLiteral("RP variables")) << "the category is remembered";
    rpTheVariables().Clear();
}

TEST_F(MemoEditorTest, FieldPickerWritesDataSetAndQuotedField)
{
    const JournalOwner journal(*report);
    TrpMemoView* m = Memo(20, 20, 100, 20);
    Select({m});
    OnModalOf<TrpEditorForm>([&](TrpEditorForm* e) {
        // Queued before Button4 opens the field picker; with the fields NAME and RESULT, Return on
        // row 1 chooses RESULT.
        OnModalOf<TrpFieldsForm>([](TrpFieldsForm* picker) {
            EXPECT_EQ(picker->ValCombo->currentText(), QStringLiteral("rpJournal"));
            ASSERT_EQ(picker->ValList->count(), 2);
            picker->ValList->setCurrentRow(1);
            QTest::keyClick(picker->ValList, Qt::Key_Return);
        });
        e->Button4->click();
        QTest::keyClick(e->M1, Qt::Key_Return, Qt::ControlModifier);
    });
    surface->DClick();
    // The pick is written as the data set, a dot and the quoted field name, all in brackets.
    EXPECT_EQ(m->Memo, QStringList{QStringLiteral("[rpJournal.\"RESULT\"]")});
    EXPECT_EQ(TrpFieldsForm::LastDataSet, QStringLiteral("rpJournal"));
}

TEST_F(MemoEditorTest, FieldListsFindTheDataSetsOnTheirReportAndLeaveTheCurrentReportAsItWas)
{
    const JournalOwner journal(*report);
    const TrpStateScope engine;
    TrpReport other;
    // With CurReport on another report, the pickers must find rpJournal through the report they
    // were built for and leave CurReport as it was.
    CurReport = &other;

    TrpFieldsForm picker(report.get());
    picker.FormActivate();
    picker.ValCombo->setCurrentIndex(picker.ValCombo->findText(QStringLiteral("rpJournal")));
    picker.FillList();
    EXPECT_EQ(picker.ValList->count(), 2);
    EXPECT_EQ(CurReport, &other);

    TrpEvForm values(report.get());
    // The value form finds the data under the table's name, Journal, and ValComboClick fills its
    // list.
    values.Init();
    values.ValCombo->setCurrentIndex(values.ValCombo->findText(QStringLiteral("Journal")));
    values.ValComboClick();
    EXPECT_EQ(values.ValList->count(), 3); // none and the two fields
    EXPECT_EQ(CurReport, &other);
}

TEST_F(MemoEditorTest, NoViewMeansNoEditorAndOnlyTextViewsHaveAFormat)
{
    // An editor with no bound view returns Rejected.
    TrpEditorForm unbound;
    EXPECT_EQ(unbound.ShowEditor(), QDialog::Rejected);
    // A line view gets a memo but, like the picture below, no format button.
    TrpView* line = Line(10, 10, 100, 0);
    line->Memo = QStringList{QStringLiteral("a line's memo")};
    Select({line});
    OnModalOf<TrpEditorForm>([](TrpEditorForm* e) {
        EXPECT_FALSE(e->Button5->isVisible());
        // The cursor starts at the beginning, so "!" goes in front of the existing text.
        QTest::keyClicks(e->M1, QStringLiteral("!"));
        // Ctrl+F opens no format editor without the button.
        QTest::keyClick(e->M1, Qt::Key_F, Qt::ControlModifier);
        e->Button1->click();
    });
    form->ShowMemoEditor();
    // Only the memo editor was shown, so Ctrl+F opened nothing.
    EXPECT_EQ(script.Shown, QStringList{QStringLiteral("TrpEditorForm")});
    EXPECT_EQ(line->Memo, QStringList{QStringLiteral("!a line's memo")});
}

TEST_F(MemoEditorTest, TheInspectorsMemoRowAndThePictureDialogOpenTheMemoEditor)
{
    TrpMemoView* m = Memo(20, 20, 100, 20, QStringLiteral("one"));
    Select({m});
    OnModalOf<TrpEditorForm>([](TrpEditorForm* e) {
        EXPECT_EQ(e->M1->toPlainText(), QStringLiteral("one"));
        // Typed at the start, which turns the memo into "number one".
        QTest::keyClicks(e->M1, QStringLiteral("number "));
        e->Button1->click();
    });
    // Row 6 of the inspector is the memo row; its SpeedButton1 opens the memo editor.
    form->InspForm->SetItemIndex(6);
    ASSERT_TRUE(form->InspForm->SpeedButton1->isVisibleTo(form->InspForm));
    form->InspForm->SpeedButton1->OnClick();
    EXPECT_EQ(m->Memo, QStringList{QStringLiteral("number one")});
    // ContentText shows the selected view's name, then its memo after a colon.
    EXPECT_EQ(form->ContentText(), m->Name + QStringLiteral(": number one"));

    // The picture is appended to the page by hand; the page's list takes ownership through
    // unique_ptr.
    auto* picture = new TrpPictureView;
    picture->SetBounds(20, 60, 40, 40);
    picture->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(picture));
    Select({picture});
    // Handlers are queued in the order the dialogs open: first the picture editor, whose Button5
    // opens the memo editor and whose Button2 then closes it.
    OnModalOf<TrpGEditorForm>([](TrpGEditorForm* g) {
        g->Button5->click();
        g->Button2->click();
    });
    OnModalOf<TrpEditorForm>([](TrpEditorForm* e) {
        EXPECT_FALSE(e->Button5->isVisible()) << "a picture has no display format";
        QTest::keyClicks(e->M1, QStringLiteral("caption"));
        e->Button1->click();
    });
    form->ShowEditor();
    EXPECT_EQ(picture->Memo, QStringList{QStringLiteral("caption")});
}

TEST_F(MemoEditorTest, TheGroupDialogPicksItsFieldWithTheFieldPicker)
{
    TMemDataSet table;
    table.AddFieldDef("TOWN", ftString, 20);
    table.Open();
    TrpDBDataSet rpTable;
    rpTable.SetDataSet(&table);
    TrpOwner owner(QStringLiteral("fmClients"));
    owner.Add("rpClients", &rpTable);
    report->Owner = &owner;
    TrpBandView* group = Band(btGroupHeader, 100, 30);
    Select({group});
    // rpSpeedButton1 opens the field picker, answered by the handler queued below before
    // ShowEditor runs; the pick lands in Edit1 without brackets, and Button1 confirms.
    OnModalOf<TrpGroupEditorForm>([](TrpGroupEditorForm* g) {
        g->rpSpeedButton1->OnClick();
        EXPECT_EQ(g->Edit1->text(), QStringLiteral("rpClients.\"TOWN\""));
        g->Button1->click();
    });
    OnModalOf<TrpFieldsForm>([](TrpFieldsForm* picker) {
        picker->ValCombo->setCurrentIndex(picker->ValCombo->findText(QStringLiteral("rpClients")));
        emit picker->ValCombo->activated(picker->ValCombo->currentIndex());
        picker->ValList->setCurrentRow(0);
        QTest::keyClick(picker->ValList, Qt::Key_Return);
    });
    form->ShowEditor();
    EXPECT_EQ(group->FormatStr, QStringLiteral("rpClients.\"TOWN\""));
    // The owner is local, so the report drops it before the test ends.
    report->Owner = nullptr;
}

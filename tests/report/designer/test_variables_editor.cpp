// The report variables editor: bindings, the list editor, its own clipboard, and Cancel.
#include "designerfixture.h"
#include "designerdialogs.h"

#include "report/rpCtrls.h"
#include <QPlainTextEdit>

#include "platform/data/MemDataSet.h"
#include "report/designer/rpEvForm.h"
#include "report/designer/rpVaredForm.h"
#include "report/rpComponents.h"
#include "report/rpInterpretator.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace destest;

namespace {

// Two in-memory data sets under two owners: table as "Journal" in fmJournal, which becomes the
// report's owner, and other as "Places" in fmPlaces. The report's variable lines follow one rule:
// a line without a leading space is a category, and a line with one is a variable under the
// category above it. Here that gives Person with Name and Result, and Page with Number. Values
// gets one entry per variable name.
class VariablesEditorTest : public DesignerTest {
protected:
    DialogScript script;
    VariablesEditorTest()
    {
        table.AddFieldDef("NAME", ftString, 20);
        table.AddFieldDef("RESULT", ftFloat);
        table.Open();
        other.AddFieldDef("PLACE", ftString, 20);
        other.Open();
        owner.Add("Journal", &table);
        otherForm.Add("Places", &other);
        // The report belongs to the base fixture and outlives these members, so the destructor
        // clears Owner before owner is destroyed.
        report->Owner = &owner;
        report->Variables = QStringList{QStringLiteral("Person"), QStringLiteral(" Name"), QStringLiteral(" Result"),
                                        QStringLiteral("Page"), QStringLiteral(" Number")};
        for (const char* name : {"Name", "Result", "Number"})
            report->Values.SetName(report->Values.AddValue(), QString::fromLatin1(name));
        // The variables clipboard is global, so it is cleared at both ends of each test to keep
        // one test's copy out of the next.
        rpVariablesClipboard().clear();
    }
    ~VariablesEditorTest() override
    {
        report->Owner = nullptr;
        rpVariablesClipboard().clear();
    }

    // Emits activated by hand because setCurrentIndex alone does not emit it, and the editor
    // refills VarList on that signal. The item is then clicked at its centre, as a user would.
    // first() requires the name to be present in the list.
    static void ChooseVariable(TrpEvForm* e, const QString& category, const QString& name)
    {
        e->VarCombo->setCurrentIndex(e->VarCombo->findText(category));
        emit e->VarCombo->activated(e->VarCombo->currentIndex());
        const QRect r = e->VarList->visualItemRect(e->VarList->findItems(name, Qt::MatchExactly).first());
        QTest::mouseClick(e->VarList->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Same steps as ChooseVariable for the value side. A click on an item is what binds the chosen
    // variable to it.
    static void ChooseValue(TrpEvForm* e, const QString& source, const QString& item)
    {
        e->ValCombo->setCurrentIndex(e->ValCombo->findText(source));
        emit e->ValCombo->activated(e->ValCombo->currentIndex());
        const QRect r = e->ValList->visualItemRect(e->ValList->findItems(item, Qt::MatchExactly).first());
        QTest::mouseClick(e->ValList->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Serialises Values into memory so whole states can be compared byte for byte, including
    // fields no single check looks at.
    QByteArray ValuesBytes() const
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        report->Values.WriteBinaryData(b);
        return b.data();
    }

    TMemDataSet table, other;
    TrpOwner owner{QStringLiteral("fmJournal")};
    TrpOwner otherForm{QStringLiteral("fmPlaces")};
};

} // namespace

TEST_F(VariablesEditorTest, BindingsAreStoredAndKeptBySavingThroughTheFileMenu)
{
    OnModalOf<TrpEvForm>([](TrpEvForm* e) {
        // The owner's own data set is listed by its bare name, and one from another form as
        // form.dataset.
        EXPECT_EQ(e->ValCombo->itemText(0), QStringLiteral("Journal"));
        EXPECT_EQ(e->ValCombo->itemText(1), QStringLiteral("fmPlaces.Places"));
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Name"));
        ChooseValue(e, QStringLiteral("Journal"), QStringLiteral("NAME"));
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Result"));
        ChooseValue(e, QStringLiteral("Other"), QStringLiteral("Expression"));
        // Choosing the Other source with Expression enables Edit1 for the expression text.
        EXPECT_TRUE(e->Edit1->isEnabled());
        QTest::keyClicks(e->Edit1, QStringLiteral("[RESULT] * 2"));
        ChooseVariable(e, QStringLiteral("Page"), QStringLiteral("Number"));
        ChooseValue(e, QStringLiteral("Other"), QStringLiteral("Page#"));
        // Page# takes no text, so Edit1 is disabled.
        EXPECT_FALSE(e->Edit1->isEnabled());
        // Back on a bound variable: its source and item are shown again.
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Result"));
        EXPECT_EQ(e->ValList->currentItem()->text(), QStringLiteral("Expression"));
        EXPECT_EQ(e->Edit1->text(), QStringLiteral("[RESULT] * 2"));
        e->Button1->click();
    });
    // The script is set up before the menu action runs, and its results are read back from
    // report->Values once the action returns.
    form->N42->trigger();
    EXPECT_TRUE(form->FileModified);
    TrpValue* name = report->Values.FindVariable(QStringLiteral("Name"));
    EXPECT_EQ(name->Typ, vtDBField);
    EXPECT_EQ(name->DataSet, QStringLiteral("Journal"));
    EXPECT_EQ(name->Field, QStringLiteral("NAME"));
    TrpValue* result = report->Values.FindVariable(QStringLiteral("Result"));
    EXPECT_EQ(result->Typ, vtOther);
    EXPECT_EQ(result->OtherKind, int(svExpression));
    EXPECT_EQ(result->Field, QStringLiteral("[RESULT] * 2"));
    EXPECT_EQ(report->Values.FindVariable(QStringLiteral("Number"))->OtherKind, int(svPage));

    // The saved template is loaded into a fresh report to show the bindings survive a save and
    // load, not only memory.
    QBuffer buffer;
    buffer.setData(Saved());
    buffer.open(QIODevice::ReadOnly);
    TrpReport back;
    ASSERT_NO_THROW(back.LoadFromStream(buffer));
    EXPECT_EQ(back.Variables, report->Variables);
    EXPECT_EQ(back.Values.FindVariable(QStringLiteral("Result"))->Field, QStringLiteral("[RESULT] * 2"));
    EXPECT_EQ(back.Values.FindVariable(QStringLiteral("Name"))->Typ, vtDBField);
}

TEST_F(VariablesEditorTest, CancelRestoresValuesAndVariablesExactly)
{
    TrpValue* number = report->Values.FindVariable(QStringLiteral("Number"));
    number->Typ = vtOther;
    number->OtherKind = svExpression;
    number->Field = QStringLiteral("x").repeated(300); // longer than the stream's short strings
    // The values and variables are captured before the editor opens, so everything done inside it
    // can be compared against them after Cancel.
    const QByteArray values = ValuesBytes();
    const QStringList variables = report->Variables;
    OnModalOf<TrpEvForm>([](TrpEvForm* e) {
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Name"));
        ChooseValue(e, QStringLiteral("Journal"), QStringLiteral("RESULT"));
        // SB1 copies to the clipboard. Button3 then opens the list editor, whose text replaces the
        // variables with a single category Other holding Thing, hence one entry in VarList. SB2
        // pastes the copy back, and Escape cancels the whole dialog.
        e->SB1->OnClick();
        OnModalOf<TrpVaredForm>([](TrpVaredForm* list) {
            list->Memo1->setPlainText(QStringLiteral("Other\n Thing"));
            list->Button4->click();
        });
        e->Button3->click();
        EXPECT_EQ(e->VarList->count(), 1);
        e->SB2->OnClick();
        QTest::keyClick(e, Qt::Key_Escape);
    });
    // ShowEvEditor returns false on Cancel. The binding choice, the list rewrite and the paste
    // must all be discarded.
    EXPECT_FALSE(ShowEvEditor(report.get(), form.get()));
    EXPECT_EQ(report->Variables, variables);
    EXPECT_EQ(ValuesBytes(), values);
    // The 300-character expression must come back whole, not cut short by the copy taken for
    // Cancel.
    EXPECT_EQ(report->Values.FindVariable(QStringLiteral("Number"))->Field.size(), 300);
    EXPECT_EQ(report->Values.FindVariable(QStringLiteral("Name"))->Typ, vtNotAssigned);
}

TEST_F(VariablesEditorTest, AFieldOfAnotherFormShowsThatFormsDataSet)
{
    struct Case {
        const char* dataSet;
        const char* source;
    };
    // The second case checks that the prefix naming the report's own form is matched regardless of
    // case, so the bare source name is shown.
    const Case cases[] = {
        {"fmPlaces.Places", "fmPlaces.Places"},
        {"FMJOURNAL.Journal", "Journal"}, // the report's own form, named in any case
    };
    for (const Case& c : cases) {
        TrpValue* v = report->Values.FindVariable(QStringLiteral("Name"));
        v->Typ = vtDBField;
        v->DataSet = QString::fromLatin1(c.dataSet);
        // The field is chosen to exist in the data set each case names, so ValList can select it.
        v->Field = c.source == QStringLiteral("Journal") ? QStringLiteral("NAME") : QStringLiteral("PLACE");
        // The editor is built and shown directly rather than modally, so it can be inspected and
        // then rejected on each pass of the loop.
        TrpEvForm e(report.get());
        e.Init();
        e.show();
        ChooseVariable(&e, QStringLiteral("Person"), QStringLiteral("Name"));
        EXPECT_EQ(e.ValCombo->currentText(), QString::fromLatin1(c.source));
        ASSERT_NE(e.ValList->currentItem(), nullptr);
        EXPECT_EQ(e.ValList->currentItem()->text(), v->Field);
        e.reject();
    }
}

TEST_F(VariablesEditorTest, ABindingTheListsCannotOfferIsShownGreyedAndKeptUnlessTheAuthorChoosesAnother)
{
    // Binds a variable straight in Values, bypassing the editor, so the editor must show bindings
    // it did not create.
    const auto bind = [this](const char* name, const char* dataSet, const char* field) {
        TrpValue* v = report->Values.FindVariable(QString::fromLatin1(name));
        v->Typ = vtDBField;
        v->DataSet = QString::fromLatin1(dataSet);
        v->Field = QString::fromLatin1(field);
    };
    bind("Result", "Journal", "NAME");
    bind("Name", "Gone", "SUM");          // a data set no form has
    bind("Number", "Journal", "RENAMED"); // a field the data set does not have
    const QByteArray before = ValuesBytes();
    // An item counts as greyed when its foreground equals the list palette's disabled text colour.
    // A null item is never greyed.
    const auto greyed = [](const QListWidgetItem* item) {
        return item && item->foreground().color() == item->listWidget()->palette().color(QPalette::Disabled, QPalette::Text);
    };

    // Walked through, each shown as stored; OK keeps every binding.
    OnModalOf<TrpEvForm>([&](TrpEvForm* e) {
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Result"));
        EXPECT_EQ(e->ValCombo->currentText(), QStringLiteral("Journal"));
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Name"));
        EXPECT_EQ(e->ValCombo->currentText(), QStringLiteral("Gone"));
        ASSERT_NE(e->ValList->currentItem(), nullptr);
        EXPECT_EQ(e->ValList->currentItem()->text(), QStringLiteral("SUM"));
        EXPECT_TRUE(greyed(e->ValList->currentItem()));
        // Leaving the list and coming back stores nothing of its own.
        e->VarList->setFocus();
        e->ValList->setFocus();
        e->VarList->setFocus();
        ChooseVariable(e, QStringLiteral("Page"), QStringLiteral("Number"));
        EXPECT_EQ(e->ValCombo->currentText(), QStringLiteral("Journal"));
        EXPECT_EQ(e->ValList->currentItem()->text(), QStringLiteral("RENAMED"));
        EXPECT_TRUE(greyed(e->ValList->currentItem()));
        // Once another variable is chosen, the entry added to ValCombo only for Gone is removed
        // again.
        EXPECT_EQ(e->ValCombo->findText(QStringLiteral("Gone")), -1) << "the missing source goes with its variable";
        QTest::mouseClick(e->Button1, Qt::LeftButton);
    });
    // OK returns true, and the untouched bindings, including both unavailable ones, must be stored
    // byte for byte as before.
    EXPECT_TRUE(ShowEvEditor(report.get(), form.get()));
    EXPECT_EQ(ValuesBytes(), before);

    // A choice the author makes for it is stored.
    OnModalOf<TrpEvForm>([&](TrpEvForm* e) {
        ChooseVariable(e, QStringLiteral("Person"), QStringLiteral("Name"));
        ChooseValue(e, QStringLiteral("Journal"), QStringLiteral("RESULT"));
        QTest::mouseClick(e->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowEvEditor(report.get(), form.get()));
    TrpValue* name = report->Values.FindVariable(QStringLiteral("Name"));
    EXPECT_EQ(name->DataSet, QStringLiteral("Journal"));
    EXPECT_EQ(name->Field, QStringLiteral("RESULT"));
    // Number was not chosen again, so its binding to the missing field RENAMED stays.
    EXPECT_EQ(report->Values.FindVariable(QStringLiteral("Number"))->Field, QStringLiteral("RENAMED"));
}

TEST_F(VariablesEditorTest, RenamingInTheListDropsTheOldBindingAndAddsAnUnboundEntry)
{
    TrpValue* name = report->Values.FindVariable(QStringLiteral("Name"));
    // Name gets a binding so the test can show that renaming drops it rather than moving it to
    // FullName.
    name->Typ = vtRPVar;
    name->Field = QStringLiteral("Counter");
    OnModalOf<TrpEvForm>([](TrpEvForm* e) {
        OnModalOf<TrpVaredForm>([](TrpVaredForm* list) {
            EXPECT_EQ(list->Memo1->toPlainText(), QStringLiteral("Person\n Name\n Result\nPage\n Number"));
            // The new text renames Name to FullName and ends with a line break.
            list->Memo1->setPlainText(QStringLiteral("Person\n FullName\n Result\nPage\n Number\n"));
            list->Button4->click();
        });
        e->Button3->click();
        EXPECT_EQ(e->VarCombo->currentText(), QStringLiteral("Person"));
        EXPECT_EQ(e->VarList->item(0)->text(), QStringLiteral("FullName"));
        e->Button1->click();
    });
    EXPECT_TRUE(ShowEvEditor(report.get()));
    EXPECT_EQ(report->Values.FindVariable(QStringLiteral("Name")), nullptr);
    TrpValue* renamed = report->Values.FindVariable(QStringLiteral("FullName"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->Typ, vtNotAssigned);
    // Three values remain: Result and Number are kept, Name is gone, and FullName was added
    // unbound.
    EXPECT_EQ(report->Values.Count(), 3);
    EXPECT_EQ(report->Variables.size(), 5) << "no empty line for the text's last line end";
}

TEST_F(VariablesEditorTest, PasteIsDisabledUntilACopyAndCarriesBindingsToAnotherReport)
{
    // Number is bound to the total page count so the paste into the second report has a binding to
    // carry.
    report->Values.FindVariable(QStringLiteral("Number"))->Typ = vtOther;
    report->Values.FindVariable(QStringLiteral("Number"))->OtherKind = svTotalPages;
    OnModalOf<TrpEvForm>([](TrpEvForm* e) {
        EXPECT_FALSE(e->SB2->isEnabled());
        e->SB1->OnClick();
        EXPECT_TRUE(e->SB2->isEnabled());
        e->Button1->click();
    });
    EXPECT_TRUE(ShowEvEditor(report.get()));

    // A second report under the same owner, starting without variables; after the paste its
    // VarCombo holds the two copied categories.
    TrpReport second(&owner);
    OnModalOf<TrpEvForm>([](TrpEvForm* e) {
        EXPECT_TRUE(e->SB2->isEnabled()) << "the clipboard outlives the editor";
        e->SB2->OnClick();
        EXPECT_EQ(e->VarCombo->count(), 2);
        ChooseVariable(e, QStringLiteral("Page"), QStringLiteral("Number"));
        EXPECT_EQ(e->ValCombo->currentText(), QStringLiteral("Other"));
        EXPECT_EQ(e->ValList->currentItem()->text(), QStringLiteral("TotalPages"));
        e->Button1->click();
    });
    EXPECT_TRUE(ShowEvEditor(&second));
    EXPECT_EQ(second.Variables, report->Variables);
    EXPECT_EQ(second.Values.FindVariable(QStringLiteral("Number"))->OtherKind, int(svTotalPages));
    // CurReport is pointed back at the fixture's report, so it cannot be left naming second once
    // second is destroyed at the end of the scope.
    CurReport = report.get();
}

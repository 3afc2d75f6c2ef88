// The display format editor and the highlight editor, from the designer.
#include "designerfixture.h"
#include "dialogsupport.h"

#include "report/rpCtrls.h"
#include <QPlainTextEdit>

#include "platform/controls/MessageBox.h"
#include "report/designer/rpEditorForm.h"
#include "report/designer/rpFmtForm.h"
#include "report/designer/rpHilightForm.h"

#include "report/rpStrings.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace destest;

namespace {

// Drives the report designer's format dialog (TrpFmtForm) and highlight dialog (TrpHilightForm),
// both alone and from the designer on selected memo views. Choose sets a combo entry and then
// emits activated, so the form's handlers run as they would on a user's pick. The format tests
// trace the packed format code both ways: what the two combo boxes, the decimals edit and the
// symbol edit show for a code, and what code each change builds. The designer tests first queue
// the modal answers with OnModalOf, then fire the trigger that opens the dialog, and finally check
// the views, undo and a reloaded copy.
class FormatEditorTest : public EngineDesignerTest {
protected:
    DialogScript script;
    // Picks entry of a combo box as a user would: choose it, and the box reports the choice.
    static void Choose(QComboBox* box, const QString& text)
    {
        // A text the box lacks gives index -1, which leaves the box with no current item.
        box->setCurrentIndex(box->findText(text));
        // Qt emits activated only on user interaction, never from setCurrentIndex, so it is
        // emitted here by hand to run the form's handlers.
        emit box->activated(box->currentIndex());
    }
};

} // namespace

TEST_F(FormatEditorTest, ACodeOpensAsItsCategoryFormatDigitsAndSymbol)
{
    // One code and what the dialog must show for it. The decimals and symbol are checked only when
    // numbers says the digits panel is visible. custom says the custom-text panel is visible.
    struct Case {
        quint32 code;
        const char* category;
        const char* format;
        bool numbers, custom;
        const char* decimals;
        QString symbol;
    };
    // Read from these cases, the low byte is the symbol character, bits 8–15 the decimals, bits
    // 16–23 the entry in the format list and bits 24–27 the category. For example, 0x0102022C is
    // Number, entry 2 "1 234,5", 2 decimals, ','.
    const Case cases[] = {
        {0x0102022C, "Number", "1 234,5", true, false, "2", ","},
        {0x01000300 | 0x2E, "Number", "1234,5", true, false, "3", "."},
        {0x01040000, "Number", "Custom", false, true, "", ""},
        {0x02010000, "Date", "11.15.1998", false, false, "", ""},
        {0x03030000, "Time", "2:43", false, false, "", ""},
        {0x04020000, "Boolean", "_;x", false, false, "", ""},
        {0xF0000000, "Text", "[None]", false, false, "", ""}, // the top bits are not the editor's
        {0x010100C0, "Number", "1234,50", true, false, "0", QString(QChar(0x0410))}, // cp1251 byte of "А"
    };
    for (const Case& c : cases) {
        TrpFmtForm f;
        f.Format = qint32(c.code);
        f.show();
        SCOPED_TRACE(c.format);
        EXPECT_EQ(f.ComboBox1->currentText(), QString::fromLatin1(c.category));
        EXPECT_EQ(f.ComboBox2->currentText(), QString::fromLatin1(c.format));
        // isVisible is true only for a widget shown along with its parents, which is why show()
        // comes before these checks.
        EXPECT_EQ(f.Panel1->isVisible(), c.numbers);
        EXPECT_EQ(f.Panel2->isVisible(), c.custom);
        if (c.numbers) {
            EXPECT_EQ(f.Edit3->text(), QString::fromLatin1(c.decimals));
            EXPECT_EQ(f.SplEdit->text(), c.symbol);
        }
        // Accepting without edits must give back the same code, including the 0xF0000000 bits of
        // the Text case.
        f.accept();
        EXPECT_EQ(quint32(f.Format), c.code) << "opening and OK change nothing";
    }
}

TEST_F(FormatEditorTest, ChoicesBuildTheCodeAndKeepTheTopBits)
{
    TrpFmtForm f;
    // Top nibble 5 lies outside the editor. The rest opens as Number, "1 234,5", 2 decimals,
    // comma.
    f.Format = qint32(0x50000000u | 0x0102022Cu);
    // A custom text that is already present, which the later switch to Date must clear.
    f.Edit1->setText(QStringLiteral("0.000"));
    f.show();
    Choose(f.ComboBox2, QStringLiteral("Custom"));
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_TRUE(f.Panel2->isVisible());
    // Custom is list entry 4, so bits 16–23 become 04, while category 1, decimals 02, symbol 2C
    // and the top 5 stay.
    EXPECT_EQ(quint32(f.Format), 0x5104022Cu);
    Choose(f.ComboBox1, QStringLiteral("Date"));
    EXPECT_TRUE(f.Edit1->text().isEmpty()) << "another category empties the custom text";
    EXPECT_FALSE(f.Panel2->isVisible());
    // Date sets category 2 and resets the entry to 0. Decimals 02 and symbol 2C remain even though
    // Date shows neither.
    EXPECT_EQ(quint32(f.Format), 0x5200022Cu);
    Choose(f.ComboBox1, QStringLiteral("Number"));
    Choose(f.ComboBox2, QStringLiteral("1 234,50"));
    EXPECT_TRUE(f.Panel1->isVisible());
    f.Edit3->selectAll();
    // Typing over the selection makes the decimals 4 (bits 8–15 = 04), and "1 234,50" is entry 3.
    QTest::keyClicks(f.Edit3, QStringLiteral("4"));
    f.SplEdit->selectAll();
    QTest::keyClick(f.SplEdit, Qt::Key_Delete);
    EXPECT_EQ(quint32(f.Format), 0x5103042Cu) << "an empty symbol is stored as a comma";
    QTest::keyClicks(f.SplEdit, QStringLiteral("."));
    // '.' typed into the emptied symbol edit puts 0x2E into the low byte.
    EXPECT_EQ(quint32(f.Format), 0x5103042Eu);
}

TEST_F(FormatEditorTest, ANonNumberInTheDigitsIsToldAndKeepsTheDialogOpen)
{
    // Records each message box asked for instead of showing it, so the errors can be counted and
    // read.
    ctl::TScriptedMessageBoxPort boxes;
    TrpFmtForm f;
    f.Format = 0x0102022C;
    f.show();
    // Each of these counts as bad input: Button1, which accepts, leaves the dialog open, and the
    // code keeps its 2 decimals.
    for (const char* bad : {"two", "", "300", "-1"}) {
        f.Edit3->setText(QString::fromLatin1(bad));
        EXPECT_EQ(quint32(f.Format), 0x0102022Cu) << bad;
        f.Button1->click();
        EXPECT_TRUE(f.isVisible()) << bad;
    }
    ASSERT_EQ(boxes.Count(), 4);
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, QStringLiteral("Error"));
    // The message quotes the rejected text between single quotes.
    EXPECT_TRUE(boxes.AskedSoFar()[0].text.contains(QStringLiteral("'two'")));
    f.Edit3->setText(QStringLiteral("0"));
    f.Button1->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // 0 is taken, and the decimals byte goes from 02 to 00.
    EXPECT_EQ(quint32(f.Format), 0x0102002Cu);
}

TEST_F(FormatEditorTest, VariableFormatGoesToEverySelectedViewAsOneUndoStep)
{
    TrpMemoView* a = Memo(10, 10, 80, 20, QStringLiteral("[A]"));
    TrpMemoView* b = Memo(10, 40, 80, 20, QStringLiteral("[B]"));
    Select({a, b});
    // Queues the answers for the next modal TrpFmtForm; the popup trigger below is what opens it,
    // over both selected views.
    OnModalOf<TrpFmtForm>([](TrpFmtForm* f) {
        Choose(f->ComboBox1, QStringLiteral("Time"));
        Choose(f->ComboBox2, QStringLiteral("Custom"));
        QTest::keyClicks(f->Edit1, QStringLiteral("hh:nn"));
        f->Button1->click();
    });
    const quint32 digits = quint32(a->Format) & 0xFFFF; // a new text's digits and symbol stay
    PopupItem(rpLoadStr(55191))->trigger();
    // Time is category 3 and Custom is entry 4, giving 0x0304 above b's unchanged low 16 bits.
    EXPECT_EQ(quint32(b->Format), 0x03040000u | digits);
    EXPECT_EQ(b->FormatStr, QStringLiteral("hh:nn"));
    // A single undo takes b back to a code holding only its low 16 bits.
    form->Undo(form->UndoBuffer);
    EXPECT_EQ(quint32(dynamic_cast<TrpMemoView*>(objects()[1])->Format), digits);
    // Redo reapplies the change, so the reloaded copy must carry both FormatStr and Format.
    form->Undo(form->RedoBuffer);
    auto copy = Reloaded();
    EXPECT_EQ(Find(*copy, objects()[0]->Name)->FormatStr, QStringLiteral("hh:nn"));
    EXPECT_EQ(quint32(Find(*copy, objects()[1]->Name)->Format), 0x03040000u | digits);

    // Cancel changes no format, and leaves no step to undo.
    Select({objects()[1]});
    OnModalOf<TrpFmtForm>([](TrpFmtForm* f) {
        Choose(f->ComboBox1, QStringLiteral("Date"));
        // Button2 cancels after Date was picked.
        f->Button2->click();
    });
    // Taken before the dialog opens, so any step the cancelled dialog added would show.
    const int steps = form->UndoBufferLength;
    PopupItem(rpLoadStr(55191))->trigger();
    EXPECT_EQ(quint32(objects()[1]->Format), 0x03040000u | digits);
    EXPECT_EQ(form->UndoBufferLength, steps);
}

TEST_F(FormatEditorTest, TheMemoEditorsFormatButtonChangesTheViewsFormat)
{
    TrpMemoView* m = Memo(10, 10, 80, 20, QStringLiteral("[SUM]"));
    Select({m});
    // The inner OnModalOf is armed inside the memo editor's run, so the format dialog opened from
    // it finds its answers.
    OnModalOf<TrpEditorForm>([](TrpEditorForm* editor) {
        OnModalOf<TrpFmtForm>([](TrpFmtForm* f) {
            Choose(f->ComboBox1, QStringLiteral("Boolean"));
            Choose(f->ComboBox2, QStringLiteral("No;Yes"));
            f->Button1->click();
        });
        // Ctrl+F in the text edit opens the format dialog; Escape then closes the memo editor
        // without keeping the text.
        QTest::keyClick(editor->M1, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(editor->M1, Qt::Key_Escape);
    });
    const quint32 digits = quint32(m->Format) & 0xFFFF;
    form->ShowMemoEditor();
    // Boolean is category 4 and "No;Yes" entry 1, over the kept low 16 bits.
    EXPECT_EQ(quint32(m->Format), 0x04010000u | digits) << "the format stays when the text is cancelled";
}

TEST_F(FormatEditorTest, HighlightEditorFromTheTextToolBar)
{
    TrpMemoView* m = Memo(10, 10, 80, 20, QStringLiteral("[RESULT]"));
    // No fill makes the dialog open on RB1 (transparent) with the fill colour button off.
    m->HighlightFillColor = gfx::clNone;
    // Style 2 opens with CB1 checked. After CB1 and CB3 are toggled it reads 4, so CB1 stands for
    // 2 and CB3 for 4.
    m->HighlightFontStyle = 2;
    Select({m});
    EXPECT_TRUE(form->HlB1->isEnabled());
    OnModalOf<TrpHilightForm>([](TrpHilightForm* h) {
        EXPECT_TRUE(h->RB1->isChecked());
        EXPECT_FALSE(h->SpeedButton2->isEnabled());
        EXPECT_TRUE(h->CB1->isChecked());
        QTest::keyClicks(h->Edit1, QStringLiteral("[RESULT] > 0.5"));
        h->CB1->click();
        h->CB3->click();
        h->RB2->click();
        EXPECT_TRUE(h->SpeedButton2->isEnabled());
        // Two colour dialogs are answered in order: the first gives SpeedButton2 red, the second
        // cancels SpeedButton1's.
        OnModalOf<QColorDialog>([](QColorDialog* d) {
            d->setCurrentColor(QColor(255, 0, 0));
            d->accept();
        });
        h->SpeedButton2->click();
        OnModalOf<QColorDialog>([](QColorDialog* d) { d->reject(); });
        h->SpeedButton1->click();
        h->Button3->click();
    });
    form->HlB1->OnClick();
    EXPECT_EQ(m->HighlightStr, QStringLiteral("[RESULT] > 0.5"));
    EXPECT_EQ(m->HighlightFontStyle, 4);
    // QColor(255, 0, 0) is stored as TColor 0x0000FF, with red in the lowest byte.
    EXPECT_EQ(m->HighlightFillColor, gfx::TColor(0x0000FF));
    EXPECT_EQ(m->HighlightFontColor, gfx::clBlack) << "a cancelled colour dialog changes nothing";
    // Applying the highlight leaves an undo step, which turns the undo button on.
    EXPECT_TRUE(form->UndoB->isEnabled());
    auto copy = Reloaded();
    auto* back = dynamic_cast<TrpMemoView*>(Find(*copy, m->Name));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->HighlightStr, QStringLiteral("[RESULT] > 0.5"));
    EXPECT_EQ(back->HighlightFillColor, gfx::TColor(0x0000FF));

    // "Transparent" drops the background colour again.
    Select({m});
    // On reopening, the stored red fill selects RB2.
    OnModalOf<TrpHilightForm>([](TrpHilightForm* h) {
        EXPECT_TRUE(h->RB2->isChecked());
        h->RB1->click();
        EXPECT_FALSE(h->SpeedButton2->isEnabled());
        h->Button3->click();
    });
    form->HlB1->OnClick();
    EXPECT_EQ(m->HighlightFillColor, gfx::clNone);
}

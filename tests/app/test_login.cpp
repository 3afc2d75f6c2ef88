/*
 * Tests the login dialog and the operator editor against a store of three operators kept in a
 * temporary directory. A scripted message-box port records every box that is shown instead of
 * displaying it, and it can be given an answer in advance. Some tests send key events straight to
 * a widget. Others send them to the focused widget or to the window, as the window system delivers
 * them. Modal runs are driven by DialogScript handlers that act on the dialog once it is shown.
 * The last operator chosen at login is kept in VELT.ini under Methods/Operator.
 */
#include "printers.h"
#include "app/EditOperForm.h"
#include "app/LoginForm.h"
#include "app/ProgParam.h"
#include "common/testutil.h"
#include "common/dialogscript.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Utf8.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ctl;
using testutil::TempDir;

namespace {

using rtl::u;

// Sends a press and a release directly to w, whether or not it has focus. Key code 0 with a text
// acts purely as text input.
void key(QWidget* w, int k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Types one character at a time as text-only key events, so case and Cyrillic letters arrive
// exactly as given.
void type(QWidget* w, const QString& text)
{
    for (QChar c : text)
        key(w, 0, QString(c));
}

// Operators and passwords: ИВАНОВ/123, ПЕТРОВ/555, СИДОРОВ/7. The tests rely on this order, for
// example row 1 being ПЕТРОВ.
struct Fixture {
    TempDir dir;
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    Fixture()
    {
        store.AddOper(u("ИВАНОВ"), "123");
        store.AddOper(u("ПЕТРОВ"), "555");
        store.AddOper(u("СИДОРОВ"), "7");
    }
    QString ini() const { return dir.file("VELT.ini"); }
    QString remembered() const { return rtl::TIniFile(ini()).ReadString("Methods", "Operator", "<none>"); }
};

} // namespace

TEST(Login, RememberedOperatorNeedsOnlyThePasswordAndEnter)
{
    Fixture fx;
    // Written before Setup, which reads the remembered name from the directory it is given.
    rtl::TIniFile(fx.ini()).WriteString("Methods", "Operator", u("ПЕТРОВ"));
    TfmLogin d;
    EXPECT_TRUE(d.Setup(&fx.store, fx.dir.path()));
    EXPECT_EQ(d.cbLoginName->count(), 3);
    // With three operators the visible item limit equals the count, 3.
    EXPECT_EQ(d.cbLoginName->maxVisibleItems(), 3);
    EXPECT_EQ(d.cbLoginName->currentText(), u("ПЕТРОВ"));
    d.show();
    // With an operator already chosen, focus goes straight to the password field.
    EXPECT_EQ(d.focusWidget(), d.eLoginPassword);
    type(d.eLoginPassword, "555");
    key(d.eLoginPassword, Qt::Key_Return);
    // Result 1 means accepted, and no box is shown when the password matches.
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.OperatorName, u("ПЕТРОВ"));
    EXPECT_EQ(fx.boxes.Count(), 0);
}

TEST(Login, TypingSelectsByCapitalsAndTheChoiceIsRemembered)
{
    Fixture fx;
    TfmLogin d;
    d.Setup(&fx.store, fx.dir.path());
    // Nothing remembered: nothing chosen.
    EXPECT_EQ(d.cbLoginName->currentIndex(), -1);
    d.show();
    // A lowercase "с" picks СИДОРОВ, so the match ignores case.
    type(d.cbLoginName, u("с"));
    EXPECT_EQ(d.cbLoginName->currentText(), u("СИДОРОВ"));
    EXPECT_TRUE(d.bOk->isEnabled());
    d.eLoginPassword->setText("7");
    // Enter in the name combobox also submits, and a successful login writes the chosen name to
    // the ini.
    key(d.cbLoginName, Qt::Key_Enter);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.OperatorName, u("СИДОРОВ"));
    EXPECT_EQ(fx.remembered(), u("СИДОРОВ"));
}

TEST(Login, WrongPasswordOrUnknownOperatorKeepsTheDialogOpen)
{
    Fixture fx;
    rtl::TIniFile(fx.ini()).WriteString("Methods", "Operator", u("ИВАНОВ"));
    TfmLogin d;
    d.Setup(&fx.store, fx.dir.path());
    d.show();
    // "1" is not ИВАНОВ's password "123". The dialog stays open, keeps its choice and leaves
    // OperatorName empty.
    d.eLoginPassword->setText("1");
    d.bOk->click();
    ASSERT_EQ(fx.boxes.Count(), 1);
    EXPECT_EQ(fx.boxes.AskedSoFar()[0].text, u("Неверный пароль!"));
    EXPECT_EQ(fx.boxes.AskedSoFar()[0].caption, u("Внимание!"));
    EXPECT_EQ(fx.boxes.AskedSoFar()[0].flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.cbLoginName->currentText(), u("ИВАНОВ"));
    EXPECT_TRUE(d.OperatorName.isEmpty());

    // Empty store: the list is empty and every attempt reports an unknown operator.
    TProgParam empty;
    TfmLogin e;
    e.Setup(&empty, fx.dir.path());
    EXPECT_EQ(e.cbLoginName->count(), 0);
    e.show();
    // OK stays enabled even with an empty list. Submitting then reports an unknown operator and
    // leaves the remembered name alone.
    EXPECT_TRUE(e.bOk->isEnabled());
    e.eLoginPassword->setText("123");
    key(e.eLoginPassword, Qt::Key_Return);
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Оператор не найден!"));
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(fx.remembered(), u("ИВАНОВ"));
}

TEST(Login, CancelEscAndCloseGiveTwoAndLeaveEverything)
{
    Fixture fx;
    testutil::DialogScript dialogs;
    // Runs three ways: 0 clicks Cancel, 1 presses Escape in the password field, 2 closes the
    // window. Each must give 2, leave OperatorName empty, write nothing to the ini and show no
    // box.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TfmLogin d;
        d.Setup(&fx.store, fx.dir.path());
        d.eLoginPassword->setText("123");
        dialogs.Then<TfmLogin>([way](TfmLogin* w) {
            if (way == 0) w->bCancel->click();
            if (way == 1) key(w->eLoginPassword, Qt::Key_Escape);
            if (way == 2) w->close();
        });
        EXPECT_EQ(ctl::ExecDialog(d), 2);
        EXPECT_TRUE(d.OperatorName.isEmpty());
    }
    EXPECT_EQ(fx.remembered(), "<none>");
    EXPECT_EQ(fx.boxes.Count(), 0);
}

TEST(EditOper, AddChecksInOrderAndStoresCapitals)
{
    Fixture fx;
    TfmEditOper d;
    // ИВАНОВ is the current operator; DeleteFlow relies on this when it refuses to delete row 0.
    EXPECT_TRUE(d.Execute(&fx.store, u("ИВАНОВ"), fx.dir.path()));
    d.show();
    EXPECT_EQ(d.lbListOper->count(), 3);
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_FALSE(d.pAddOper->isVisible());

    d.bbAddOper->click();
    EXPECT_TRUE(d.pAddOper->isVisible());
    EXPECT_FALSE(d.pListOper->isVisible());
    struct Step { const char* name; const char* p1; const char* p2; const char* message; };
    // The steps run in the order of the checks: a missing name comes first, then a missing
    // password, then passwords that differ.
    const Step steps[] = {
        {"", "", "", "Вы не ввели Имя оператора!"},
        {"кузнецов", "", "", "Вы не ввели Пароль оператора!"},
        {"кузнецов", "1", "2", "Пароли не совпадают!"},
    };
    for (const Step& s : steps) {
        d.eAdd_Oper->clear();
        type(d.eAdd_Oper, u(s.name));
        d.eAdd_Passw->setText(u(s.p1));
        d.eAdd_Passw2->setText(u(s.p2));
        d.bbAdd_OK->click();
        EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u(s.message));
        EXPECT_EQ(fx.boxes.AskedSoFar().back().caption, u("Внимание!"));
        EXPECT_EQ(fx.boxes.AskedSoFar().back().icon(), MB_ICONWARNING);
        EXPECT_TRUE(d.pAddOper->isVisible());
    }
    EXPECT_EQ(fx.store.GetOperList().size(), 3);
    // The name "кузнецов" and the first password "1" are still in their fields from the last step,
    // so matching the second password is enough to add the operator, stored in capitals. CheckOper
    // returns 0 for a correct name and password.
    d.eAdd_Passw2->setText("1");
    d.bbAdd_OK->click();
    EXPECT_EQ(fx.store.GetOperList().last(), u("КУЗНЕЦОВ"));
    EXPECT_EQ(fx.store.CheckOper(u("КУЗНЕЦОВ"), "1"), 0);
    EXPECT_EQ(d.lbListOper->count(), 4);
    EXPECT_TRUE(d.pListOper->isVisible());

    // A duplicate is reported by the store; the entry stays to be put right.
    d.bbAddOper->click();
    // Opening the add panel again starts with an empty name field.
    EXPECT_TRUE(d.eAdd_Oper->text().isEmpty());
    type(d.eAdd_Oper, u("петров"));
    d.eAdd_Passw->setText("x");
    d.eAdd_Passw2->setText("x");
    d.bbAdd_OK->click();
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Оператор с таким именем уже существует!"));
    EXPECT_TRUE(d.pAddOper->isVisible());
    // The refused name is shown in capitals, so the field converts input as it is typed.
    EXPECT_EQ(d.eAdd_Oper->text(), u("ПЕТРОВ"));
    EXPECT_EQ(d.lbListOper->count(), 4);

    d.bbAdd_Cancel->click();
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_EQ(fx.store.GetOperList().size(), 4);
}

namespace {

// Keys to the control that has the focus, as the window system delivers them.
void press(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // Uses QTest, so the key goes through the widget's normal event handling, shortcuts and focus
    // moves included.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
}
void typeHere(const QString& text)
{
    type(QApplication::focusWidget(), text);
}

// The editor shown and active, as the main window opens it, on the fixture's store.
struct ShownEditor : Fixture {
    TfmEditOper d;
    ShownEditor()
    {
        d.Execute(&store, u("ИВАНОВ"), dir.path());
        d.show();
        // Without being activated, the window would not take keyboard focus, and the key-driven
        // tests would not work.
        testutil::Activate(d);
    }
};

} // namespace

TEST(EditOper, ARefusedEntryKeepsWhatWasTypedAndSaysWhy)
{
    // Each entry typed into the add panel's fields and sent by Return in the last one: the box says what is
    // wrong, the panel keeps every field as typed and the keyboard goes to the field to put right.
    ShownEditor fx;
    TfmEditOper& d = fx.d;
    d.bbAddOper->click();
    const char* tooLong = "Имя оператора слишком длинное или содержит недопустимые символы (допускается не более 15 символов)!";
    const char* passwordTooLong =
        "Пароль оператора слишком длинный или содержит недопустимые символы (допускается не более 15 символов)!";
    const struct {
        const char *name, *p1, *p2, *message, *caption;
        // A pointer to a member of TfmEditOper, naming the field that must get focus after each
        // refusal.
        QLineEdit* TfmEditOper::*fault;
    } cases[] = {
        {"", "", "", "Вы не ввели Имя оператора!", "Внимание!", &TfmEditOper::eAdd_Oper},
        {"кузнецов", "", "", "Вы не ввели Пароль оператора!", "Внимание!", &TfmEditOper::eAdd_Passw},
        {"кузнецов", "1", "2", "Пароли не совпадают!", "Внимание!", &TfmEditOper::eAdd_Passw2},
        {"петров", "1", "1", "Оператор с таким именем уже существует!", "Ошибка!", &TfmEditOper::eAdd_Oper},
        {"очень-длинная-фамилия", "1", "1", tooLong, "Ошибка!", &TfmEditOper::eAdd_Oper},
        {"кузнецов", "1234567890123456", "1234567890123456", passwordTooLong, "Ошибка!", &TfmEditOper::eAdd_Passw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each field is focused, cleared with Ctrl+A and Delete, and typed into. The Return that
        // follows goes to the last field, the second password.
        for (auto [field, text] : {std::pair{d.eAdd_Oper, c.name}, {d.eAdd_Passw, c.p1}, {d.eAdd_Passw2, c.p2}}) {
            field->setFocus();
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_Delete);
            typeHere(u(text));
        }
        const int asked = fx.boxes.Count();
        press(Qt::Key_Return);
        ASSERT_EQ(fx.boxes.Count(), asked + 1);
        EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u(c.message));
        EXPECT_EQ(fx.boxes.AskedSoFar().back().caption, u(c.caption));
        EXPECT_TRUE(d.pAddOper->isVisible());
        // The name field holds the typed name in capitals; both password fields stay exactly as
        // typed.
        EXPECT_EQ(d.eAdd_Oper->text(), u(c.name).toUpper());
        EXPECT_EQ(d.eAdd_Passw->text(), u(c.p1));
        EXPECT_EQ(d.eAdd_Passw2->text(), u(c.p2));
        QLineEdit* fault = d.*c.fault;
        EXPECT_EQ(QApplication::focusWidget(), fault);
        // The faulty field has all of its text selected, so the next typing replaces it.
        EXPECT_EQ(fault->selectedText(), fault->text());
        EXPECT_EQ(fx.store.GetOperList().size(), 3);
    }
}

TEST(EditOper, AnOperatorIsAddedAndDeletedWithTheKeyboardAlone)
{
    ShownEditor fx;
    TfmEditOper& d = fx.d;
    // The editor opens with focus on the operator list. The Tab order from there, add button and
    // then delete button, drives this test.
    ASSERT_EQ(QApplication::focusWidget(), d.lbListOper);

    // "Добавить" by Return on it; a name too long is refused with the passwords kept, and only the name is
    // typed again.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.bbAddOper);
    press(Qt::Key_Return);
    ASSERT_TRUE(d.pAddOper->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), d.eAdd_Oper);
    typeHere(u("очень-длинная-фамилия"));
    press(Qt::Key_Tab);
    typeHere("12");
    press(Qt::Key_Tab);
    typeHere("12");
    press(Qt::Key_Return);
    ASSERT_EQ(fx.boxes.Count(), 1);
    ASSERT_EQ(QApplication::focusWidget(), d.eAdd_Oper);
    // The refused name is still selected in the field, so this typing replaces it while the
    // passwords "12" stay. Return then adds the operator without a second box.
    typeHere(u("кузнецов"));
    press(Qt::Key_Return);
    EXPECT_EQ(fx.boxes.Count(), 1);
    EXPECT_EQ(fx.store.CheckOper(u("КУЗНЕЦОВ"), "12"), 0);
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_EQ(d.lbListOper->count(), 4);
    EXPECT_EQ(QApplication::focusWidget(), d.lbListOper);

    // Return on "Отмена" cancels: the default button is pressed only from the fields.
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    ASSERT_TRUE(d.pAddOper->isVisible());
    typeHere(u("смирнов"));
    // Four Tabs lead from the name field to the Cancel button, past the two password fields and
    // OK.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.bbAdd_Cancel);
    press(Qt::Key_Return);
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_EQ(fx.store.GetOperList().size(), 4);
    EXPECT_EQ(fx.boxes.Count(), 1);

    // Another operator chosen with the arrows and deleted with its own password; a wrong one is kept, chosen.
    press(Qt::Key_Home);
    press(Qt::Key_Down);
    ASSERT_EQ(d.lbListOper->currentItem()->text(), u("ПЕТРОВ"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.bbDelOper);
    press(Qt::Key_Return);
    ASSERT_TRUE(d.pDelOper->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), d.eDel_Passw);
    typeHere("000");
    press(Qt::Key_Return);
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Неверный пароль!"));
    EXPECT_TRUE(d.pDelOper->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), d.eDel_Passw);
    // After a wrong password, the entry stays selected so that typing replaces it.
    EXPECT_EQ(d.eDel_Passw->selectedText(), "000");
    typeHere("555");
    // The answer is queued before Return, because the confirmation box is asked during the submit.
    fx.boxes.Answer(IDYES);
    press(Qt::Key_Return);
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Вы уверены что хотите удалить оператора?"));
    // ПЕТРОВ is removed, and the others keep their order.
    EXPECT_EQ(fx.store.GetOperList(), (QStringList{u("ИВАНОВ"), u("СИДОРОВ"), u("КУЗНЕЦОВ")}));
    EXPECT_TRUE(d.pListOper->isVisible());
}

TEST(EditOper, DeleteFlow)
{
    Fixture fx;
    TfmEditOper d;
    d.Execute(&fx.store, u("ИВАНОВ"), fx.dir.path());
    d.show();
    d.bbDelOper->click();
    // The delete button with no operator selected shows a message and stays on the list panel.
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Сначала выделите оператора!"));
    EXPECT_TRUE(d.pListOper->isVisible());

    d.lbListOper->setCurrentRow(0); // the current operator
    d.bbDelOper->click();
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Нельзя удалить текущего оператора!"));
    EXPECT_TRUE(d.pListOper->isVisible());

    d.lbListOper->setCurrentRow(1);
    d.bbDelOper->click();
    ASSERT_TRUE(d.pDelOper->isVisible());
    EXPECT_EQ(d.eDel_Oper->text(), u("ПЕТРОВ"));
    // The delete panel shows the chosen name in a disabled field, with an empty password field.
    EXPECT_FALSE(d.eDel_Oper->isEnabled());
    EXPECT_TRUE(d.eDel_Passw->text().isEmpty());

    d.eDel_Passw->setText("000");
    d.bbDel_OK->click();
    EXPECT_EQ(fx.boxes.AskedSoFar().back().text, u("Неверный пароль!"));
    EXPECT_TRUE(d.pDelOper->isVisible());

    const int before = fx.boxes.Count();
    d.eDel_Passw->setText("555");
    fx.boxes.Answer(IDNO);
    d.bbDel_OK->click();
    // Answering No to the confirmation keeps the panel and the operator. Only that one box is
    // added, so the correct password itself raised none.
    EXPECT_EQ(fx.boxes.Count(), before + 1); // only the store's question
    EXPECT_TRUE(d.pDelOper->isVisible());
    EXPECT_EQ(fx.store.GetOperList().size(), 3);

    fx.boxes.Answer(IDYES);
    d.bbDel_OK->click();
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_EQ(fx.store.GetOperList(), (QStringList{u("ИВАНОВ"), u("СИДОРОВ")}));
    EXPECT_EQ(d.lbListOper->count(), 2);

    d.lbListOper->setCurrentRow(1);
    d.bbDelOper->click();
    // Cancel on the delete panel goes back to the list and deletes nothing.
    d.bbDel_Cancel->click();
    EXPECT_TRUE(d.pListOper->isVisible());
    EXPECT_EQ(fx.store.GetOperList().size(), 2);
}

TEST(Login, ListOpenedFromTheKeyboardSelectsWithEnter)
{
    // Keys go in as the window system delivers them: to the focus window, and to the list once it is open.
    Fixture fx;
    TfmLogin d;
    d.Setup(&fx.store, fx.dir.path());
    d.show();
    d.activateWindow();
    d.cbLoginName->setFocus();
    for (const int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        SCOPED_TRACE(enter);
        d.cbLoginName->setCurrentIndex(0);
        // Keys go to the window handle, so the open popup receives them when it holds the
        // keyboard.
        QTest::keyClick(d.windowHandle(), Qt::Key_F4);
        QAbstractItemView* list = d.cbLoginName->view();
        ASSERT_TRUE(list->isVisible());
        QWindow* popup = list->window()->windowHandle();
        ASSERT_TRUE(popup);
        // Two Downs from index 0 highlight index 2, СИДОРОВ.
        QTest::keyClick(d.windowHandle(), Qt::Key_Down);
        QTest::keyClick(d.windowHandle(), Qt::Key_Down);
        QTest::keyClick(d.windowHandle(), Qt::Key(enter));
        // The name highlighted is chosen and the list closes; the login waits for the password.
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(d.cbLoginName->currentText(), u("СИДОРОВ"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(fx.boxes.Count(), 0);
    }
    // Escape closes the open list and leaves the login; Enter afterwards logs in.
    QTest::keyClick(d.windowHandle(), Qt::Key_F4);
    ASSERT_TRUE(d.cbLoginName->view()->isVisible());
    // Escape closes only the popup; the dialog stays open.
    QTest::keyClick(d.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(d.cbLoginName->view()->isVisible());
    EXPECT_TRUE(d.isVisible());
    d.eLoginPassword->setText("7");
    QTest::keyClick(d.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.OperatorName, u("СИДОРОВ"));
}

TEST(Login, KeysOfTheOpenListOnlyChooseOrCloseIt)
{
    // Each key goes to the focused widget, as the window system hands it over: while the list is open that is
    // the list's own view, which on X also gets the press of the key that has just closed the list.
    Fixture fx;
    TfmLogin d;
    d.Setup(&fx.store, fx.dir.path());
    auto press = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    };
    testutil::DialogScript dialogs;
    // Runs inside ExecDialog's modal loop. The inner lambda lets a failed ASSERT leave only that
    // lambda, after which done(3) ends the dialog, so exec returns and the check for 1 fails
    // instead of hanging.
    dialogs.Then<TfmLogin>([&](TfmLogin* w) {
        [&] {
            // Focus is given to the password field after the dialog is shown, so the test waits
            // for it with a 30000 timeout.
            ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == w->eLoginPassword; }, 30000));
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_EQ(QApplication::focusWidget(), w->cbLoginName);
            QAbstractItemView* list = w->cbLoginName->view();
            for (const int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
                SCOPED_TRACE(enter);
                w->cbLoginName->setCurrentIndex(0);
                press(Qt::Key_F4);
                ASSERT_TRUE(list->isVisible());
                // While the popup is open, the focused widget is the list's own view, so press()
                // sends keys to it.
                ASSERT_EQ(QApplication::focusWidget(), list);
                press(Qt::Key_Down);
                press(Qt::Key_Down);
                press(enter);
                EXPECT_FALSE(list->isVisible());
                EXPECT_EQ(w->cbLoginName->currentText(), u("СИДОРОВ"));
                ASSERT_TRUE(w->isVisible()) << "the choice is not a login";
                EXPECT_EQ(fx.boxes.Count(), 0) << "no password was checked";
                // Focus returns to the combobox only after the popup has closed, so the test waits
                // for it before the next round.
                ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == w->cbLoginName; }, 30000));
            }
            press(Qt::Key_F4);
            ASSERT_TRUE(list->isVisible());
            press(Qt::Key_Escape);
            EXPECT_FALSE(list->isVisible());
            ASSERT_TRUE(w->isVisible()) << "closing the list is not a cancel";
            ASSERT_TRUE(testutil::PumpUntil([&] { return QApplication::focusWidget() == w->cbLoginName; }, 30000));
            // The list closed, Enter in the name field logs in with the password typed.
            press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), w->eLoginPassword);
            QTest::keyClicks(w->eLoginPassword, QStringLiteral("7"));
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            press(Qt::Key_Return);
        }();
        if (w->isVisible())
            w->done(3);
    });
    EXPECT_EQ(ctl::ExecDialog(d), 1);
    EXPECT_EQ(d.OperatorName, u("СИДОРОВ"));
    EXPECT_EQ(fx.boxes.Count(), 0);
}

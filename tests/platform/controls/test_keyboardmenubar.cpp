// F10 on a window's menu bar: only the key alone, only in the bar's window and its menus.
#include "common/testutil.h"
#include "platform/controls/KeyboardMenuBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An edit that counts the F10 presses it is given.
class Edit : public QLineEdit {
public:
    int f10 = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        f10 += e->key() == Qt::Key_F10;
        QLineEdit::keyPressEvent(e);
    }
};

void f10(QWidget* to, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, modifiers, QString(), repeat);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F10, modifiers, QString(), repeat);
    QCoreApplication::sendEvent(to, &release);
}

} // namespace

TEST(KeyboardMenuBar, F10AloneInTheBarsWindowOrMenusIsTheBarsAndNothingElse)
{
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    QMenu* first = bar->addMenu(QStringLiteral("First"));
    first->addAction(QStringLiteral("One"));
    QMenu* sub = first->addMenu(QStringLiteral("Sub"));
    sub->addAction(QStringLiteral("Two"));
    auto* edit = new Edit;
    window.setCentralWidget(edit);
    ctl::KeyboardMenuBar(bar);
    QMainWindow other;
    auto* otherEdit = new Edit;
    other.setCentralWidget(otherEdit);
    other.show();
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    // With a modifier (Shift+F10 is the context menu's key), or repeated while held, F10 does not toggle the bar;
    // a repeat is still kept from the control.
    f10(edit, Qt::ShiftModifier);
    f10(edit, Qt::ControlModifier);
    EXPECT_EQ(edit->f10, 2);
    f10(edit, Qt::NoModifier, true);
    EXPECT_EQ(edit->f10, 2);
    EXPECT_TRUE(edit->hasFocus());

    // Another window's F10 is its own.
    QApplication::setActiveWindow(&other);
    otherEdit->setFocus();
    f10(otherEdit);
    EXPECT_EQ(otherEdit->f10, 1);
    EXPECT_TRUE(otherEdit->hasFocus());

    // In a submenu open from the bar, F10 closes every menu and gives the keyboard back.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    f10(edit);
    ASSERT_TRUE(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Down);
    ASSERT_EQ(QApplication::activePopupWidget(), first);
    first->setActiveAction(sub->menuAction());
    QTest::keyClick(first, Qt::Key_Right);
    ASSERT_EQ(QApplication::activePopupWidget(), sub);
    f10(sub);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(testutil::PumpUntil([edit] { return edit->hasFocus(); }, 30000));
    EXPECT_EQ(edit->f10, 2);
}

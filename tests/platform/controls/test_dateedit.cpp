// The date field at the operator's keyboard: every editing key at every place of the caret, and dates typed as
// operators type them, finished by Return and by leaving the field. The keys go through the X server when the
// tests run on one (platform_controls.UnderX11), else to the focused control.
#include "platform/controls/DateEdit.h"
#include "common/dialogscript.h"
#include "common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kWaitMs = 30000;

QDate Day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

std::string DateOf(const QDateEdit& field)
{
    return field.date().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
}

// A window with the date field between two edits, the keys the field has been given counted.
class DateField : public QObject {
public:
    DateField()
    {
        auto* column = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        field = new ctl::TDateEdit(&window);
        after = new QLineEdit(&window);
        column->addWidget(before);
        column->addWidget(field);
        column->addWidget(after);
        edit = field->findChild<QLineEdit*>();
        window.setGeometry(200, 200, 300, 120);
        window.show();
        qApp->installEventFilter(this);
    }
    ~DateField() override { qApp->removeEventFilter(this); }

    // The field on the date, with the keyboard in it.
    void Start(const char* date)
    {
        field->setDate(Day(date));
        ASSERT_EQ(field->text(), QString::fromLatin1(date));
        if (!window.isActiveWindow()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            testutil::Activate(window);
        }
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(testutil::PumpUntil([&] { return field->hasFocus(); }, kWaitMs));
        if (testutil::RealX()) {
            ASSERT_TRUE(testutil::KeyboardIn(window));
        }
    }

    // xdotool's key names, blank-separated; back once the field has had them all.
    void Keys(const char* keys)
    {
        const QStringList names = QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int awaited = presses_ + int(names.size());
        if (testutil::RealX()) {
            testutil::TypeKeys(keys); // the X keyboard is on the window from Start on
        } else {
            static const QMap<QString, Qt::Key> named = {
                {QStringLiteral("period"), Qt::Key_Period}, {QStringLiteral("comma"), Qt::Key_Comma},
                {QStringLiteral("BackSpace"), Qt::Key_Backspace}, {QStringLiteral("Delete"), Qt::Key_Delete},
                {QStringLiteral("Home"), Qt::Key_Home}, {QStringLiteral("End"), Qt::Key_End},
                {QStringLiteral("Left"), Qt::Key_Left}, {QStringLiteral("Right"), Qt::Key_Right},
                {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Tab"), Qt::Key_Tab},
                {QStringLiteral("Up"), Qt::Key_Up}, {QStringLiteral("Down"), Qt::Key_Down},
            };
            for (const QString& name : names) {
                QWidget* to = testutil::Focused(window);
                if (name == QLatin1String("ctrl+a"))
                    QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
                else if (name.size() == 1)
                    QTest::keyClick(to, name[0].toLatin1());
                else
                    QTest::keyClick(to, named.value(name, Qt::Key_unknown));
            }
        }
        ASSERT_TRUE(testutil::PumpUntil([&] { return presses_ >= awaited; }, kWaitMs))
            << "the field had " << presses_ - (awaited - names.size()) << " of the keys " << keys;
    }

    // The pointer clicks the edit below the field.
    void Leave()
    {
        if (testutil::RealX()) {
            const QPoint at = after->mapToGlobal(after->rect().center());
            ASSERT_TRUE(testutil::XdoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
            ASSERT_TRUE(testutil::PumpUntil([at] { return QCursor::pos() == at; }, kWaitMs));
            ASSERT_TRUE(testutil::XdoTool({QStringLiteral("click"), QStringLiteral("1")}));
        } else {
            QTest::mouseClick(after, Qt::LeftButton);
        }
        ASSERT_TRUE(testutil::PumpUntil([&] { return after->hasFocus(); }, kWaitMs));
    }

    QWidget window;
    QLineEdit* before;
    ctl::TDateEdit* field;
    QLineEdit* after;
    QLineEdit* edit; // the field's text

protected:
    bool eventFilter(QObject* to, QEvent* event) override
    {
        if (to == field && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++presses_;
        }
        return false;
    }

private:
    int presses_ = 0;
};

enum class Finish { Return, Leave };

const char* NameOf(Finish f)
{
    return f == Finish::Return ? "Return" : "leaving";
}

void FinishBy(DateField& f, Finish how)
{
    if (how == Finish::Return)
        f.Keys("Return");
    else
        f.Leave();
}

} // namespace

// Each editing key at each place of the caret in "12.03.2026": a digit takes its place (one at the start of a whole
// part begins it anew), the separator goes on to the next part and changes nothing, Backspace and Delete empty one
// place. The field's date is its text when that is a whole date, else the date before, to which Return and leaving
// bring the text back.
TEST(DateEdit, EveryEditingKeyAtEveryPlaceOfTheCaret)
{
    struct Case {
        const char* place; // the keys that put the caret there
        int at;
        const char* key;
        const char* shown;
        int caret;
        const char* date;
    };
    const std::vector<Case> cases = {
        {"Home", 0, "5", "5 .03.2026", 1, "12.03.2026"},
        {"Home", 0, "period", "12.03.2026", 3, "12.03.2026"},
        {"Home", 0, "comma", "12.03.2026", 3, "12.03.2026"},
        {"Home", 0, "BackSpace", "12.03.2026", 0, "12.03.2026"},
        {"Home", 0, "Delete", " 2.03.2026", 0, "12.03.2026"},

        {"Home Right", 1, "5", "15.03.2026", 2, "15.03.2026"},
        {"Home Right", 1, "period", "12.03.2026", 3, "12.03.2026"},
        {"Home Right", 1, "comma", "12.03.2026", 3, "12.03.2026"},
        {"Home Right", 1, "BackSpace", " 2.03.2026", 0, "12.03.2026"},
        {"Home Right", 1, "Delete", "1 .03.2026", 1, "12.03.2026"},

        {"Home Right Right Right Right", 4, "5", "12.05.2026", 5, "12.05.2026"},
        {"Home Right Right Right Right", 4, "period", "12.03.2026", 6, "12.03.2026"},
        {"Home Right Right Right Right", 4, "comma", "12.03.2026", 6, "12.03.2026"},
        {"Home Right Right Right Right", 4, "BackSpace", "12. 3.2026", 3, "12.03.2026"},
        {"Home Right Right Right Right", 4, "Delete", "12.0 .2026", 4, "12.03.2026"},

        {"End Left Left", 8, "5", "12.03.2056", 9, "12.03.2056"},
        {"End Left Left", 8, "period", "12.03.2026", 8, "12.03.2026"},
        {"End Left Left", 8, "comma", "12.03.2026", 8, "12.03.2026"},
        {"End Left Left", 8, "BackSpace", "12.03.2 26", 7, "12.03.2026"},
        {"End Left Left", 8, "Delete", "12.03.20 6", 8, "12.03.2026"},

        {"End", 10, "5", "12.03.2026", 10, "12.03.2026"},
        {"End", 10, "period", "12.03.2026", 10, "12.03.2026"},
        {"End", 10, "comma", "12.03.2026", 10, "12.03.2026"},
        {"End", 10, "BackSpace", "12.03.202", 9, "12.03.2026"},
        {"End", 10, "Delete", "12.03.2026", 10, "12.03.2026"},
    };
    DateField f;
    for (const Finish how : {Finish::Return, Finish::Leave}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.place) + ", " + c.key + ", " + NameOf(how));
            f.Start("12.03.2026");
            f.Keys(c.place);
            ASSERT_EQ(f.edit->cursorPosition(), c.at);
            f.Keys(c.key);
            EXPECT_EQ(f.edit->text().toStdString(), c.shown);
            EXPECT_EQ(f.edit->cursorPosition(), c.caret);
            EXPECT_EQ(DateOf(*f.field), c.date);
            FinishBy(f, how);
            EXPECT_EQ(f.edit->text().toStdString(), c.date);
            EXPECT_EQ(DateOf(*f.field), c.date);
        }
    }
}

// Dates typed as operators type them, over the old date from its start, over the whole field selected and in place:
// the field shows what was typed and its date is the typed one only when that is a whole date; anything else
// (part-typed, or no date at all) gives way on Return and on leaving to the date the field had before the typing,
// not to a whole date passed on the way.
TEST(DateEdit, ADateTypedIsTheFieldsOnlyWhenWhole)
{
    struct Case {
        const char* what;
        const char* start;
        const char* keys;
        const char* shown;
        const char* date;
    };
    const std::vector<Case> cases = {
        {"part-typed from the start", "13.12.2026", "Home 3 period 1", "03.1 .2026", "13.12.2026"},
        {"part-typed over the field selected", "13.12.2026", "ctrl+a 3 period 1", "03.1", "13.12.2026"},
        {"a whole date on the way, then a digit taken back", "12.03.2026", "Home 1 5 End BackSpace", "15.03.202",
         "12.03.2026"},
        {"day and month of one digit, from the start", "12.03.2026", "Home 1 period 2 period 2 0 2 6", "01.02.2026",
         "01.02.2026"},
        {"the same with commas", "12.03.2026", "Home 1 comma 2 comma 2 0 2 7", "01.02.2027", "01.02.2027"},
        {"without separators, from the start", "12.03.2026", "Home 2 5 1 2 2 0 2 7", "25.12.2027", "25.12.2027"},
        {"a month of one digit, in place", "12.03.2026", "Home Right Right Right 1 period", "12.01.2026",
         "12.01.2026"},
        {"the parts gone through by Tab", "12.03.2026", "Home 3 Tab 1 Tab 2 0 2 7", "03.01.2027", "03.01.2027"},
        {"the caret moved about a part-typed date", "13.12.2026", "Home 3 period 1 Left Left Left 5", "05.1 .2026",
         "13.12.2026"},
        {"no such day", "15.12.2026", "ctrl+a 3 1 period 0 4 period 2 0 2 6", "31.04.2026", "15.12.2026"},
        {"a day begun with 0, then the separator", "12.03.2026", "ctrl+a 0 period 3 period 2 0 2 6", "0 .03.2026",
         "12.03.2026"},
    };
    DateField f;
    for (const Finish how : {Finish::Return, Finish::Leave}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + c.keys + ", " + NameOf(how));
            f.Start(c.start);
            f.Keys(c.keys);
            EXPECT_EQ(f.edit->text().toStdString(), c.shown);
            EXPECT_EQ(DateOf(*f.field), c.date);
            FinishBy(f, how);
            EXPECT_EQ(f.edit->text().toStdString(), c.date);
            EXPECT_EQ(DateOf(*f.field), c.date);
        }
    }
}

// After typing, Up, Down and Tab act on the part the caret is in: Tab leaves the field from the year.
TEST(DateEdit, AfterTypingTheArrowsAndTabActOnThePartOfTheCaret)
{
    struct Case {
        const char* keys;
        const char* date;
        bool left; // the keyboard went on to the next control
    };
    const std::vector<Case> cases = {
        {"Home 2 5 1 2 2 0 2 7 Up", "25.12.2028", false},
        {"Home Right Right Right 0 4 Down", "12.03.2026", false},
        {"Home 2 5 1 2 2 0 2 7 Tab", "25.12.2027", true},
    };
    DateField f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        f.Start("12.03.2026");
        f.Keys(c.keys);
        EXPECT_EQ(DateOf(*f.field), c.date);
        EXPECT_EQ(f.edit->text().toStdString(), c.date);
        EXPECT_EQ(f.after->hasFocus(), c.left);
    }
}

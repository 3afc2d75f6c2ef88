// The operator at the keyboard: where the keys go when an act, report or filter window opens and what they do
// there, and the journal's grid behind an open act while the instruments file results. The keys are the
// operator's: typed through the X server when the tests run on one (journal.UnderX11, .UnderWindowManager),
// else sent to the focused control of the active window.
#include "JournalFixture.h"
#include "ShellFacade.h"

#include "Devices/Manager.h"
#include "Devices/MeasurementStack.h"
#include "journal/reports/Default_MP_Report.h"
#include "platform/controls/MessageBox.h"
#include "journal/reports/Default_Report.h"
#include "journal/views/Default_MP_Filter.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "common/SimProcess.h"

using jtest::DefaultJournal;
using jtest::Journal;
using jtest::Measurement;

namespace {

const QString kTemplates = QStringLiteral(VELT_BINARY_DIR "/templates");

// A key: its name for the X server, and for the offscreen run.
struct Key {
    const char* x;
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
const Key kTab{"Tab", Qt::Key_Tab};
const Key kSpace{"space", Qt::Key_Space};
const Key kReturn{"Return", Qt::Key_Return};
const Key kEscape{"Escape", Qt::Key_Escape};
const Key kHome{"Home", Qt::Key_Home};
const Key kBackSpace{"BackSpace", Qt::Key_Backspace};
const Key kLeft{"Left", Qt::Key_Left};
const Key kEnd{"End", Qt::Key_End};
const Key kBackTab{"shift+Tab", Qt::Key_Tab, Qt::ShiftModifier};
const Key kSelectAll{"ctrl+a", Qt::Key_A, Qt::ControlModifier};

void Press(QWidget& window, const Key& k)
{
    if (testutil::RealX()) {
        ASSERT_TRUE(testutil::KeyboardIn(window));
        testutil::TypeKeys(k.x);
    } else {
        QTest::keyClick(testutil::Focused(window), k.key, k.mods);
    }
}

// Text of plain ASCII characters, typed.
void Type(QWidget& window, const char* text)
{
    if (testutil::RealX()) {
        ASSERT_TRUE(testutil::KeyboardIn(window));
        testutil::XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QString::fromLatin1(text)});
    } else {
        QTest::keyClicks(testutil::Focused(window), QString::fromLatin1(text));
    }
}

std::string FocusName()
{
    const QWidget* w = QApplication::focusWidget();
    return w ? testutil::DialogScript::NameOf(*w) : std::string("none");
}

// The act window opens with the keyboard in the first field the act leaves enabled, also when the last act left it
// elsewhere: the operator's first word goes there. Each act is left with Escape from where the keys were.
template <class J>
void ActsOpenWithTheKeyboardInTheirFirstField(J& j, const std::function<void()>& fileModel13)
{
    QDialog& window = j.ctrl->ActWindow();
    struct Open {
        const char* what;
        std::function<void()> open;
        const char* field; // where the typing lands
        int tabsBeforeLeaving;
    };
    const auto newAct = [&] { j.ctrl->NewAct(); };
    const auto openRow = [&](int row) {
        return [&j, row] {
            j.query->SetRecNo(row);
            j.ctrl->OpenAct();
        };
    };
    std::vector<Open> opens = {
        {"a new act", newAct, "eOBSL_FAM", 2},
        {"a new act after one left in its third field", newAct, "eOBSL_FAM", 0},
        {"a journal row", openRow(1), "eOBSL_FAM", 1},
    };
    if (fileModel13)
        opens.push_back({"a row whose model keeps the surname", openRow(2), "eOBSL_NAME", 0});
    if (fileModel13)
        fileModel13();
    for (const Open& o : opens) {
        SCOPED_TRACE(o.what);
        QString typed;
        bool stepped = false;
        j.dialogs.Then([&](QDialog& d) {
            stepped = true;
            ASSERT_EQ(&d, &window);
            QLineEdit* field = j.template Act<QLineEdit>(o.field);
            const QString before = field->text();
            Type(window, "ivanov");
            ASSERT_TRUE(testutil::PumpUntil([&] { return field->text() == before + "IVANOV"; }, 30000))
                << "the keys went to " << FocusName() << "; " << o.field << " holds " << field->text().toStdString();
            for (int i = 0; i < o.tabsBeforeLeaving; ++i)
                Press(window, kTab);
            Press(window, kEscape);
            ASSERT_TRUE(testutil::PumpUntil([&] { return !window.isVisible(); }, 30000)) << "Escape did not leave the act";
        });
        o.open();
        EXPECT_TRUE(stepped);
    }
}

} // namespace

TEST(OperatorKeys, ActWindowsOpenWithTheKeyboardInTheirFirstEditableField)
{
    {
        SCOPED_TRACE("default_mp");
        Journal j;
        const auto m = Measurement(2017, 1, 1, 9, 0, 0, 8, 0.1, 0, 1);
        j.ctrl->NewMeasure(&m, 1);
        ActsOpenWithTheKeyboardInTheirFirstField(j, [&] {
            auto m13 = Measurement(2017, 1, 1, 9, 5, 0, 8, 0.2, 0, 2);
            m13.ModelCode = 13;
            j.ctrl->NewMeasure(&m13, 1);
        });
        EXPECT_TRUE(j.Value(1, "OBSL_FAM").isNull()) << "acts left with Escape write nothing";

        // The measurement a new act waits for comes while the operator types: the keyboard stays in the field,
        // or goes to the first one the instrument's model leaves enabled.
        const struct {
            int model;
            const char* field;
        } arrivals[] = {{10, "eOBSL_FAM"}, {13, "eOBSL_NAME"}};
        int minute = 10;
        for (const auto& a : arrivals) {
            SCOPED_TRACE(a.model);
            QDialog& window = j.ctrl->ActWindow();
            bool stepped = false;
            j.dialogs.Then([&](QDialog&) {
                stepped = true;
                QLineEdit* surname = j.Act<QLineEdit>("eOBSL_FAM");
                Type(window, "iva");
                ASSERT_TRUE(testutil::PumpUntil([&] { return surname->text() == "IVA"; }, 30000)) << FocusName();
                auto arrived = Measurement(2017, 1, 1, 9, minute++, 0, 8, 0.3, 0, 7);
                arrived.ModelCode = uint32_t(a.model);
                j.ctrl->NewMeasure(&arrived, 1);
                ASSERT_FALSE(j.ctrl->IsWaiting());
                QLineEdit* field = j.Act<QLineEdit>(a.field);
                const QString before = field->text();
                Type(window, "nov");
                EXPECT_TRUE(testutil::PumpUntil([&] { return field->text() == before + "NOV"; }, 30000))
                    << "the keys went to " << FocusName();
                j.ctrl->bCancelClick();
            });
            j.ctrl->NewAct();
            EXPECT_TRUE(stepped);
        }
    }
    {
        SCOPED_TRACE("default");
        DefaultJournal j;
        const auto m = Measurement(2017, 1, 1, 9, 0, 0, 8, 0.1, 0, 1);
        j.ctrl->NewMeasure(&m, 0);
        ActsOpenWithTheKeyboardInTheirFirstField(j, nullptr);
    }
}

// The report window, opened by the journal's print command and by the act's "Печать.": the keyboard starts in the
// preview, which shows it; one Tab reaches "печать", shown, which Space or Return presses (its print dialog opens
// and is cancelled, the window stays); the next Tab reaches "отмена", which closes the window.
TEST(OperatorKeys, TheReportWindowsButtonsAreReachedAndPressedFromTheKeyboard)
{
    Journal j;
    QDir().mkpath(j.dir.file("REPORTS"));
    for (const char* name : {"Report_MP.rpf", "AktDefault_MP.rpf"})
        ASSERT_TRUE(QFile::copy(kTemplates + "/REPORTS/" + name, j.dir.file(QStringLiteral("REPORTS/") + name)));
    const auto m = Measurement(2017, 1, 1, 9, 0, 0, 8, 0.1, 0, 1);
    j.ctrl->NewMeasure(&m, 1);

    struct Case {
        const char* what;
        bool fromAct; // opened by the act's "Печать.", else by the journal's print command
        Key print, cancel;
    };
    const Case cases[] = {{"the journal's printout", false, kSpace, kReturn}, {"the act's printout", true, kReturn, kSpace}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool stepped = false, printAsked = false;
        if (c.fromAct) {
            j.dialogs.Then([&](QDialog&) {
                j.Act<QPushButton>("bPrintAkt")->click();
                j.ctrl->bCancelClick();
            });
        }
        j.dialogs.Then<TfmDefault_MP_Report>([&](TfmDefault_MP_Report& w) {
            stepped = true;
            // The preview, with its scroll bars, holds the keyboard as the window opens.
            ASSERT_TRUE(testutil::PumpUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }, 30000));
            QWidget* preview = QApplication::focusWidget();
            ASSERT_TRUE(preview->window() == &w && preview->findChild<QScrollBar*>()) << FocusName();
            // Where the preview meets its rim, in the window: lit while the keyboard is in the preview.
            const auto rim = [&w, preview] {
                const QPoint at = preview->mapTo(&w, QPoint(-1, preview->height() / 2));
                return w.grab().toImage().pixelColor(at * w.devicePixelRatioF());
            };
            const QColor lit = w.palette().color(QPalette::Active, QPalette::Highlight);
            EXPECT_EQ(rim(), lit) << "the preview does not show it has the keyboard";
            const QImage plain = w.bPrint->grab().toImage();

            Press(w, kTab);
            ASSERT_TRUE(testutil::PumpUntil([&] { return w.bPrint->hasFocus(); }, 30000)) << FocusName();
            EXPECT_NE(w.bPrint->grab().toImage(), plain) << "\"печать\" does not show it has the keyboard";
            EXPECT_NE(rim(), lit);

            j.dialogs.Then<QPrintDialog>([&](QPrintDialog& d) {
                printAsked = true;
                d.reject();
            });
            Press(w, c.print);
            ASSERT_TRUE(testutil::PumpUntil([&] { return printAsked; }, 30000)) << FocusName();
            ASSERT_TRUE(w.isVisible()) << "printing leaves the window open";
            // A window manager gives the window back the keyboard once the print dialog is gone; without one
            // (offscreen, a bare X server) the test does.
            if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
                testutil::Activate(w);
            ASSERT_TRUE(testutil::PumpUntil([&] { return w.isActiveWindow() && w.bPrint->hasFocus(); }, 30000))
                << FocusName();

            Press(w, kTab);
            ASSERT_TRUE(testutil::PumpUntil([&] { return w.bCancel->hasFocus(); }, 30000)) << FocusName();
            Press(w, c.cancel);
            ASSERT_TRUE(testutil::PumpUntil([&] { return !w.isVisible(); }, 30000)) << "\"отмена\" did not close it";
        });
        if (c.fromAct)
            j.ctrl->OpenAct();
        else
            j.ctrl->ShowJournalReport();
        EXPECT_TRUE(stepped);
        EXPECT_TRUE(printAsked);
    }
}

// "конкретная дата" typed whole over the filter window's date field, however the field was entered: the day typed is
// the filter's. Return then confirms the window (its "ок").
TEST(OperatorKeys, ADateTypedWholeIntoTheFilterIsTakenAsTyped)
{
    Journal j;
    const auto m = Measurement(2026, 12, 12, 9, 0, 0, 8, 0.1, 0, 1);
    j.ctrl->NewMeasure(&m, 1);
    struct Case {
        const char* over; // how the keyboard came into the field
        std::vector<Key> keys;
        const char* typed;
        const char* day; // the filter's day after Return
    };
    const std::vector<Case> cases = {
        {"entered by Tab", {}, "12.12.2026", "2026.12.12"},
        {"entered by Tab", {}, "12122026", "2026.12.12"},
        {"all selected", {kSelectAll}, "12.12.2026", "2026.12.12"},
        {"all selected", {kSelectAll}, "12122026", "2026.12.12"},
        {"emptied", {kSelectAll, kBackSpace}, "12.12.2026", "2026.12.12"},
        {"emptied", {kSelectAll, kBackSpace}, "12122026", "2026.12.12"},
        {"the caret at its start", {kHome}, "12.12.2026", "2026.12.12"},
        {"the caret at its start", {kHome}, "12122026", "2026.12.12"},
        {"all selected", {kSelectAll}, "1.2.2026", "2026.02.01"},
        // Not a whole date: the field's date stays, nothing of the typing is read as another day.
        {"all selected", {kSelectAll}, "12.12.20", "2025.03.05"},
        {"the caret at its start", {kHome}, "3.1", "2025.03.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.over) + ", " + c.typed);
        bool stepped = false;
        j.dialogs.Then<TfmDefault_MP_Filter>([&](TfmDefault_MP_Filter& d) {
            stepped = true;
            TFilter f = d.Store();
            ClearFilter(f);
            f.DateMode = 2;
            f.From = "2025.03.05 00:00:00";
            f.To = "2025.03.05 23:59:59";
            d.Load(f);
            ASSERT_TRUE(d.rbDate->isChecked());
            ASSERT_TRUE(d.cbDateMin->isEnabled());
            d.cbDateMin->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testutil::PumpUntil([&] { return d.cbDateMin->hasFocus(); }, 30000)) << FocusName();
            for (const Key& k : c.keys)
                Press(d, k);
            Type(d, c.typed);
            const QDate day = QDate::fromString(QString::fromLatin1(c.day), "yyyy.MM.dd");
            if (day != QDate(2025, 3, 5)) {
                EXPECT_TRUE(testutil::PumpUntil([&] { return d.cbDateMin->date() == day; }, 30000))
                    << "the field shows " << d.cbDateMin->text().toStdString();
            }
            Press(d, kReturn);
            ASSERT_TRUE(testutil::PumpUntil([&] { return !d.isVisible(); }, 30000)) << "Return did not confirm";
        });
        j.ctrl->ShowFilterDialog();
        ASSERT_TRUE(stepped);
        EXPECT_EQ(j.ctrl->CurrentFilter().From.toStdString(), std::string(c.day) + " 00:00:00");
        EXPECT_EQ(j.viewPanel->text().toStdString(), std::string("фильтр:  дата: ") + c.day);
    }
}

// Results filed as the instruments' manager delivers them (a burst of one, then its end) while an act is open: the
// journal's grid behind it stays on its record, in the same row of its window, and the act on the act's record;
// the results are in the journal. Both variants, the act opened on a row and a new act waiting for its measurement.
template <class J>
void FilingBehindAnActKeepsTheGridsPlace(J& j, bool burstEnds)
{
    j.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(j.window.get()));
    for (int i = 0; i < 40; ++i) {
        const auto m = Measurement(2017, 1, 1, 9, i, 0, 8, 0.1, 0, uint32_t(i + 1));
        j.ctrl->NewMeasure(&m, 0);
    }
    j.ctrl->NewMeasure(nullptr, burstEnds);
    j.ctrl->FlushView();
    j.query->SetRecNo(20);
    const int id = j.query->FieldByName("ID")->AsInteger();
    const int top = j.grid->DataLink()->FirstRecord();
    ASSERT_GT(top, 0) << "the grid is scrolled";
    ASSERT_EQ(j.grid->DataLink()->RecordCount(), j.grid->DataLink()->BufferCount()) << "the grid is full";

    // As the manager delivers: the burst's start, each result, its end.
    const auto deliver = [&](const TVELTMeasurement& m) {
        if (burstEnds)
            j.ctrl->QueryAfterOpenBurstInstall();
        j.ctrl->NewMeasure(&m, 0);
        if (burstEnds)
            j.ctrl->QueryAfterOpenInstall();
        j.ctrl->NewMeasure(nullptr, burstEnds);
        ASSERT_TRUE(testutil::PumpUntil([&] { return !j.ctrl->IsViewPending(); }, 30000));
    };
    const auto inPlace = [&] {
        EXPECT_EQ(j.query->FieldByName("ID")->AsInteger(), id);
        EXPECT_EQ(j.query->RecNo(), 20);
        EXPECT_EQ(j.grid->DataLink()->FirstRecord(), top);
    };
    auto fresh = Measurement(2017, 1, 1, 11, 0, 0, 8, 0.3, 0, 41);
    auto again = Measurement(2017, 1, 1, 9, 30, 0, 8, 0.1, 0, 31); // held as ID 31: found, nothing written
    auto named = again;                                           // held too: its name is written into it
    jtest::SetText(named.Probe.SurvLastName, "ЯКОВЛЕВ");
    struct Case {
        const char* what;
        const TVELTMeasurement* m;
        int rows; // in the journal after it
    } cases[] = {{"a new result", &fresh, 41}, {"a result held already", &again, 41}, {"a held result with a name", &named, 41}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        j.query->Locate("ID", id, {});
        bool stepped = false;
        j.dialogs.Then([&](QDialog&) {
            stepped = true;
            deliver(*c.m);
            inPlace();
            EXPECT_EQ(j.ctrl->Act().ID, id);
            j.ctrl->bCancelClick();
        });
        j.ctrl->OpenAct();
        EXPECT_TRUE(stepped);
        EXPECT_EQ(j.Rows(), c.rows);
        inPlace();
    }
    EXPECT_EQ(j.Value(31, "OBSL_FAM").toString(), QString::fromUtf8("ЯКОВЛЕВ"));

    // A new act takes the next result; the grid stays where it was.
    auto next = Measurement(2017, 1, 1, 12, 0, 0, 8, 0.4, 0, 42);
    bool stepped = false;
    j.dialogs.Then([&](QDialog&) {
        stepped = true;
        deliver(next);
        EXPECT_EQ(j.ctrl->Act().ID, 42);
        EXPECT_FALSE(j.ctrl->IsWaiting());
        inPlace();
        j.ctrl->bCancelClick();
    });
    j.ctrl->NewAct();
    EXPECT_TRUE(stepped);
    EXPECT_EQ(j.Rows(), 42);
    inPlace();
}

TEST(OperatorKeys, AResultFiledWhileAnActIsOpenLeavesTheGridOnItsRow)
{
    {
        SCOPED_TRACE("default_mp");
        Journal j;
        FilingBehindAnActKeepsTheGridsPlace(j, true);
    }
    {
        SCOPED_TRACE("default");
        DefaultJournal j;
        FilingBehindAnActKeepsTheGridsPlace(j, false);
    }
}

namespace {

// The manager on this VELT.ini, started as the program starts it, until the waiting act has taken a result of its
// sources (or `pushed`, pushed onto its stack as a driver pushes a record); then ended.
template <class J>
void DeliverToTheWaitingAct(J& j, const QString& ini, const TVELTMeasurement* pushed = nullptr)
{
    testutil::writeFile(j.dir.file("VELT.ini"), rtl::toCp1251(ini));
    jtest::ShellFacade facade(*j.ctrl);
    auto manager = std::make_unique<TManager>(true, j.dir.path(), j.info.get());
    manager->CreateControlMeasure(&facade);
    manager->Start();
    if (pushed) {
        ASSERT_TRUE(PushMeasurement(manager->StackHooks(), pushed));
    }
    ASSERT_TRUE(testutil::PumpUntil([&] { return j.ctrl->IsReceived(); }, 60000)) << j.log().toStdString();
    EXPECT_FALSE(j.ctrl->IsWaiting());
    manager.reset();
}

// The operator types into a new act while it waits for its result, and goes on typing once the result is in. Each
// field keeps what was typed where the instrument sends no text of its own, and the typing goes on where it was: in
// the same field, at the same caret, or, when the instrument's model disables that field, in the first one it leaves
// open. A text the instrument sends replaces what was typed. The results come as the program gets them: a type 1
// printout and a type 2 answer played by the simulator, and a memory record with the instrument's texts pushed as
// its driver pushes it; each handed by the manager to the journal.
template <class J>
void TypingOutlivesTheResult(J& j, bool mp, int firstPort)
{
    QDialog& window = j.ctrl->ActWindow();
    const auto typed = [&](QLineEdit* field, const char* keys, const QString& text) {
        Type(window, keys);
        ASSERT_TRUE(testutil::PumpUntil([&] { return field->text() == text; }, 30000))
            << "the keys went to " << FocusName() << "; " << field->objectName().toStdString() << " holds "
            << field->text().toStdString();
    };
    const auto act = [&](int& id, const std::function<void()>& step) {
        bool stepped = false;
        j.dialogs.Then([&](QDialog&) {
            stepped = true;
            step();
            id = j.ctrl->Act().ID;
            j.template Act<QPushButton>("bSave")->click();
        });
        j.ctrl->NewAct();
        ASSERT_TRUE(stepped);
        ASSERT_EQ(window.result(), 1) << "the act was not saved";
        ASSERT_NE(id, 0);
    };
    QLineEdit* const surname = j.template Act<QLineEdit>("eOBSL_FAM");
    QLineEdit* const name = j.template Act<QLineEdit>("eOBSL_NAME");

    {
        SCOPED_TRACE("a type 1 printout: no texts, every field open");
        testutil::SimProcess sim(firstPort, {"--printouts", "1", "--interval", "300", "--serial", "4321", "--time",
                                             "2024-05-01 10:00", "--values", "0.150"});
        ASSERT_TRUE(sim.Ready());
        int id = 0;
        act(id, [&] {
            typed(surname, "kozlov", "KOZLOV");
            Press(window, kTab);
            typed(name, "igrevich", "IGREVICH");
            for (int i = 0; i < 6; ++i)
                Press(window, kLeft);
            ASSERT_TRUE(testutil::PumpUntil([&] { return name->cursorPosition() == 2; }, 30000));
            DeliverToTheWaitingAct(j, QString::fromUtf8("[Device_000]\nTypeDev=VELT-B (тип 1)\nCOM=COM%1\n").arg(firstPort));
            ASSERT_EQ(j.ctrl->Act().DATA_IZM, "2024.05.01 10:00:00");
            EXPECT_EQ(surname->text(), "KOZLOV");
            EXPECT_EQ(name->text(), "IGREVICH");
            EXPECT_TRUE(name->hasFocus()) << FocusName();
            EXPECT_EQ(name->cursorPosition(), 2);
            EXPECT_TRUE(surname->isEnabled() && name->isEnabled());
            typed(name, "o", "IGOREVICH");
        });
        EXPECT_EQ(j.Value(id, "OBSL_FAM").toString(), "KOZLOV");
        EXPECT_EQ(j.Value(id, "OBSL_NAME").toString(), "IGOREVICH");
    }
    {
        SCOPED_TRACE("a type 2 answer: no texts, the surname closed by the model in default_mp");
        testutil::SimProcess sim(firstPort + 1, {"--rq", "--model", "5", "--serial", "5432", "--results", "0.3",
                                                 "--clock", "2024-05-01 11:00:00"});
        ASSERT_TRUE(sim.Ready());
        int id = 0;
        QLineEdit* goesOn = mp ? name : surname;
        act(id, [&] {
            typed(surname, "ivanov", "IVANOV");
            Press(window, kTab);
            typed(name, "petr", "PETR");
            Press(window, kBackTab);
            Press(window, kEnd);
            ASSERT_TRUE(testutil::PumpUntil([&] { return surname->hasFocus() && !surname->hasSelectedText(); }, 30000));
            DeliverToTheWaitingAct(j, QString::fromUtf8("[Device_000]\nTypeDev=VELT-B (тип 2)\nCOM=COM%1\nAutoEnum=0\n")
                                          .arg(firstPort + 1));
            ASSERT_EQ(j.ctrl->Act().PRIBOR, 5432);
            EXPECT_EQ(surname->text(), "IVANOV");
            EXPECT_EQ(name->text(), "PETR");
            EXPECT_EQ(surname->isEnabled(), !mp);
            // Where the keys go on, nothing is selected for them to replace.
            EXPECT_TRUE(goesOn->hasFocus()) << FocusName();
            EXPECT_FALSE(goesOn->hasSelectedText());
            EXPECT_EQ(goesOn->cursorPosition(), goesOn->text().size());
            typed(goesOn, "a", goesOn->text() + "A");
        });
        EXPECT_EQ(j.Value(id, "OBSL_FAM").toString(), mp ? "IVANOV" : "IVANOVA");
        EXPECT_EQ(j.Value(id, "OBSL_NAME").toString(), mp ? "PETRA" : "PETR");
    }
    {
        SCOPED_TRACE("a memory record with the instrument's surnames");
        auto record = Measurement(2024, 5, 1, 12, 0, 0, 6543, 0.45, 0, 17);
        record.ModelCode = 13;
        jtest::SetText(record.Probe.SurvLastName, "СИДОРОВ");
        jtest::SetText(record.Probe.InsLastName, "ПЕТРОВ");
        ctl::TScriptedMessageBoxPort boxes;
        boxes.Answer(ctl::IDCANCEL); // no sources: the offer to set them up now is declined
        int id = 0;
        act(id, [&] {
            typed(surname, "ivanov", "IVANOV");
            Press(window, kTab);
            typed(name, "igor", "IGOR");
            DeliverToTheWaitingAct(j, QString(), &record);
            ASSERT_EQ(j.ctrl->Act().PRIBOR, 6543);
            EXPECT_EQ(surname->text(), QString::fromUtf8("СИДОРОВ"));
            EXPECT_EQ(mp ? j.template Act<QLineEdit>("eINSP_FAM")->text() : j.template Act<QLabel>("lbOPER")->text(),
                      QString::fromUtf8("ПЕТРОВ"));
            EXPECT_EQ(name->text(), "IGOR");
            EXPECT_TRUE(name->hasFocus()) << FocusName();
            EXPECT_EQ(name->cursorPosition(), 4);
            typed(name, "ek", "IGOREK");
        });
        EXPECT_EQ(boxes.Count(), 1) << boxes.Texts().join("\n").toStdString();
        EXPECT_EQ(j.Value(id, "OBSL_FAM").toString(), QString::fromUtf8("СИДОРОВ"));
        EXPECT_EQ(j.Value(id, "OBSL_NAME").toString(), "IGOREK");
        EXPECT_EQ(j.Value(id, mp ? "INSP_FAM" : "OPER").toString(), QString::fromUtf8("ПЕТРОВ"));
    }
}

} // namespace

TEST(OperatorKeys, WhatWasTypedIntoAWaitingActOutlivesItsResult)
{
    {
        SCOPED_TRACE("default_mp");
        Journal j;
        TypingOutlivesTheResult(j, true, 253);
    }
    {
        SCOPED_TRACE("default");
        DefaultJournal j;
        TypingOutlivesTheResult(j, false, 255);
    }
}

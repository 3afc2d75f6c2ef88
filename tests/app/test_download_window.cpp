// Windows under a window manager, driven by the real pointer and keyboard: the memory download started from the
// sources window opens above it with the keyboard, and its cancel is reached; at the first start a download from
// the sources window offered then reaches the journal, and every way out of it works; a file question gives the
// keyboard back.
#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "Devices/DevicesSources.h"
#include "Devices/FormManager.h"
#include "Devices/Manager.h"
#include "Devices/VELT_B/RqPanel.h"
#include "Devices/VELT_B/Velt_B_EEPROM.h"
#include "ProgramFolder.h"
#include "common/SimProcess.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"

#include <QApplication>
#include <QCursor>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using rtl::u;

bool pointerClick(QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    if (!testutil::XdoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
        return false;
    if (!testutil::PumpUntil([at] { return QCursor::pos() == at; }, 30000))
        return false;
    return testutil::XdoTool({QStringLiteral("click"), QStringLiteral("1")});
}

std::string activeName()
{
    const QWidget* active = QApplication::activeWindow();
    return active ? testutil::DialogScript::NameOf(*active) : std::string("none");
}

// The window manager's close box of a shown window: the last button of its title bar, at its right end.
bool closeBoxClick(const QWidget& w)
{
    const QWindow* h = w.windowHandle();
    if (!h)
        return false;
    const QRect frame = h->frameGeometry();
    const int title = h->frameMargins().top();
    const QPoint at(frame.right() - title / 2, frame.top() + title / 2);
    if (!testutil::XdoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
        return false;
    if (!testutil::PumpUntil([at] { return QCursor::pos() == at; }, 30000))
        return false;
    return testutil::XdoTool({QStringLiteral("click"), QStringLiteral("1")});
}

// Opens the combo box's list with the pointer and picks the item with the text in it.
bool pointerChoose(QComboBox* combo, const QString& text)
{
    if (!pointerClick(combo) || !testutil::PumpUntil([combo] { return combo->view()->isVisible(); }, 30000))
        return false;
    const int row = combo->findText(text);
    if (row < 0)
        return false;
    QAbstractItemView* list = combo->view();
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QCoreApplication::processEvents();
    const QPoint at = list->viewport()->mapToGlobal(list->visualRect(index).center());
    if (!testutil::XdoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) ||
        !testutil::PumpUntil([at] { return QCursor::pos() == at; }, 30000) ||
        !testutil::XdoTool({QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    return testutil::PumpUntil([&] { return !list->isVisible() && combo->currentText() == text; }, 30000);
}

} // namespace

TEST(MainFormOnScreen, AMemoryDownloadStartedFromTheSourcesWindowOpensAboveItAndItsCancelStopsIt)
{
    if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager: ctest runs it as app.UnderWindowManager";
    // A memory of 3000 records: read for half a minute at least, so the cancel meets the walk.
    testutil::SimProcess sim(273, {"--rq", "--model", "4", "--life", "3000"});
    ASSERT_TRUE(sim.Ready());
    ProgramFolder folder;
    QDir().mkpath(folder.work + "/DATABASE");
    testutil::writeFile(folder.work + "/VELT.ini",
                        rtl::toCp1251(u("[Methods]\r\nAppType=default_mp\r\n\r\n"
                                        "[Device_000]\r\nTypeDev=VELT-B (тип 2)\r\nCOM=COM273\r\nAutoEnum=0\r\n")));
    ctl::TScriptedMessageBoxPort boxes;
    TfmMain::Options o;
    o.Terminate = [] {};
    TfmMain w(folder.app, o);
    testutil::OnModalOf<TfmLogin>([](TfmLogin* d) {
        d->cbLoginName->setCurrentText(u("ОПЕРАТОР"));
        d->eLoginPassword->setText(QStringLiteral("1111"));
        d->bOk->click();
    });
    ASSERT_TRUE(w.FormCreate());
    testutil::Activate(w);
    auto* driver = dynamic_cast<TVelt_B*>(w.Manager->Source(0)->GetDevice());
    ASSERT_NE(driver, nullptr);
    TRqPanel* panel = driver->Panel();
    ASSERT_TRUE(testutil::PumpUntil([&] { return panel->bGetEEPROM->isEnabled(); }, 30000))
        << panel->LogText().toStdString();
    TfmVelt_B_EEPROM* download = panel->EEPROMWindow();

    bool stepped = false;
    testutil::OnModalOf<TfmFormManager>([&](TfmFormManager* sources) {
        stepped = true;
        ASSERT_TRUE(panel->isVisible()) << "the source's tab is not the one shown";
        ASSERT_TRUE(pointerClick(panel->bGetEEPROM));
        // Above the sources window, holding the keyboard: the window system gave it to it.
        ASSERT_TRUE(testutil::PumpUntil(
            [&] { return download->isVisible() && download->isActiveWindow() && download->windowHandle() &&
                         QGuiApplication::focusWindow() == download->windowHandle(); }, 30000))
            << "the active window is " << activeName();
        ASSERT_TRUE(testutil::KeyboardIn(*download));
        EXPECT_EQ(download->parentWidget(), sources);
        EXPECT_EQ(download->windowModality(), Qt::WindowModal);
        // The walk is under way when the cancel is pressed.
        ASSERT_TRUE(testutil::PumpUntil([&] { return download->lbCountRec->text().toInt() > 0; }, 30000))
            << panel->LogText().right(500).toStdString();
        // The main window's close box, while the windows above it hold it: nothing, then or once they have gone.
        ASSERT_TRUE(closeBoxClick(w));
        ASSERT_TRUE(testutil::PumpUntil([&] { return download->isActiveWindow(); }, 30000)) << activeName();
        ASSERT_TRUE(pointerClick(download->bCancel));
        ASSERT_TRUE(testutil::PumpUntil([&] { return !download->isVisible(); }, 30000))
            << panel->LogText().right(500).toStdString();
        const int read = download->lbCountRec->text().toInt();
        EXPECT_GT(read, 0);
        EXPECT_LT(read, 3000) << "the cancel did not stop the walk";
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Texts()[0], u("Отмена загрузки!\nПрочитано записей: %1, в журнал не записано ни одной.\nЗаписи "
                                      "остались в памяти прибора: чтобы записать их в журнал, повторите загрузку.").arg(read));
        // The sources window has the keyboard back.
        EXPECT_TRUE(testutil::PumpUntil([&] { return sources->isActiveWindow(); }, 30000))
            << "the active window is " << activeName();
    });
    w.nShowManager->trigger();
    EXPECT_TRUE(stepped) << "the sources window did not become the active one";
    EXPECT_EQ(download->parentWidget(), nullptr) << "held by the sources window after it closed";
    EXPECT_TRUE(testutil::PumpUntil([&] { return w.isActiveWindow() && testutil::KeyboardIn(w); }, 30000)) << activeName();
    EXPECT_EQ(boxes.Count(), 1) << "asked " << boxes.Texts().join('|').toStdString();
    w.FormDestroy();
}

// The first start, from a work folder that holds only the operators: the sources window offered then is where the
// operator sets up a VELT-B and downloads its 40 records, which reach the journal. A download is then stopped
// during its walk by each way the operator has (the cancel button, the close box, Escape), each telling that its
// records were not filed and that the download must be repeated; a click on the close box of the sources window
// while the download holds it does nothing, then or later; once the download has ended, that close box closes it,
// and the main window never asks whether to close the program.
TEST(MainFormOnScreen, AtTheFirstStartTheSourcesWindowsDownloadIsFiledAndEveryWayOutOfItWorks)
{
    if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager: ctest runs it as app.UnderWindowManager";
    // Paced as a 4800-baud line: a walk of 7 blocks takes seconds, long enough for the pointer to reach it.
    ProgramFolder folder;
    testutil::SimProcess sim(274, {"--rq", "--life", "40", "--baud", "4800"}, folder.dir.file("heard.txt"));
    ASSERT_TRUE(sim.Ready());
    ctl::TScriptedMessageBoxPort boxes; // every box answered by its default: OK to setting up instruments now
    int terminated = 0;
    TfmMain::Options o;
    o.Terminate = [&] { ++terminated; };
    TfmMain w(folder.app, o);
    testutil::OnModalOf<TfmLogin>([](TfmLogin* d) {
        d->cbLoginName->setCurrentText(u("ОПЕРАТОР"));
        d->eLoginPassword->setText(QStringLiteral("1111"));
        d->bOk->click();
    });
    const QString notFiled = u("Записи остались в памяти прибора: чтобы записать их в журнал, повторите загрузку.");
    const QString whole = u("Запрос данных завершён.\nПрочитано записей: 40, новых в журнале: 40, уже были в журнале: 0.");
    bool stepped = false;
    testutil::OnModalOf<TfmFormManager>([&](TfmFormManager* sources) {
        stepped = true;
        ASSERT_EQ(boxes.Texts(), QStringList{u("В программе не настроены приборы! Вы не сможете получать данные от "
                                               "приборов.\nЖелаете настроить их сейчас?\nВы можете настроить их позже, "
                                               "открыв окно настроек: 'Опции\\Источники измерений'")});
        ASSERT_TRUE(w.Manager);
        ASSERT_TRUE(pointerClick(sources->bCreateDev));
        ASSERT_TRUE(testutil::PumpUntil([&] { return w.Manager->Source(0); }, 30000));
        ASSERT_TRUE(pointerChoose(w.Manager->Source(0)->TypeCombo(), u("VELT-B (тип 2)")));
        TVelt_B* driver = nullptr;
        ASSERT_TRUE(testutil::PumpUntil([&] {
            driver = dynamic_cast<TVelt_B*>(w.Manager->Source(0)->GetDevice());
            return driver && driver->Panel() && driver->Panel()->isVisible();
        }, 30000));
        TRqPanel* panel = driver->Panel();
        // A new source searches the ports for its instrument itself.
        ASSERT_TRUE(testutil::PumpUntil([&] { return panel->bGetEEPROM->isEnabled(); }, 60000))
            << panel->LogText().toStdString();
        EXPECT_EQ(panel->cbPort->currentText(), QStringLiteral("COM274"));
        TfmVelt_B_EEPROM* download = panel->EEPROMWindow();
        const auto start = [&] {
            boxes.Clear();
            if (!pointerClick(panel->bGetEEPROM))
                return false;
            return testutil::PumpUntil([&] { return download->isVisible() && download->isActiveWindow(); }, 30000);
        };
        const auto walking = [&] {
            return testutil::PumpUntil([&] {
                return download->lbState->text() == u("Загружаем все блоки с данными...") &&
                       download->lbCountRec->text().toInt() > 0;
            }, 60000);
        };
        const auto ended = [&] {
            return testutil::PumpUntil([&] { return !download->isVisible() && boxes.Count() == 1; }, 60000);
        };

        // The whole memory, filed while the sources window stays open.
        ASSERT_TRUE(start());
        ASSERT_TRUE(ended()) << panel->LogText().right(600).toStdString();
        EXPECT_EQ(boxes.Texts(), QStringList{whole});
        // The burst's end shows the journal whole.
        EXPECT_TRUE(testutil::PumpUntil([&] { return w.StatusPanels[3]->text() == u("Всего записей: 40"); }, 30000))
            << w.StatusPanels[3]->text().toStdString();

        // Stopped during the walk, each way: nothing filed, and said so.
        struct Way {
            const char* name;
            std::function<bool()> stop;
        };
        const Way ways[] = {
            {"the cancel button", [&] { return pointerClick(download->bCancel); }},
            {"the close box", [&] { return closeBoxClick(*download); }},
            {"Escape", [&] {
                 if (!testutil::KeyboardIn(*download))
                     return false;
                 testutil::TypeKeys("Escape");
                 return true;
             }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            ASSERT_TRUE(start());
            ASSERT_TRUE(walking()) << panel->LogText().right(600).toStdString();
            if (&way == &ways[1]) {
                // The sources window is held by the download: its close box does nothing, then or later.
                ASSERT_TRUE(closeBoxClick(*sources));
                ASSERT_TRUE(testutil::PumpUntil([&] { return download->isActiveWindow(); }, 30000));
                EXPECT_TRUE(sources->isVisible());
            }
            ASSERT_TRUE(way.stop());
            ASSERT_TRUE(ended()) << panel->LogText().right(600).toStdString();
            const QStringList said = boxes.Texts()[0].split('\n');
            ASSERT_EQ(said.size(), 3) << boxes.Texts()[0].toStdString();
            EXPECT_EQ(said[0], u("Отмена загрузки!"));
            const int read = said[1].section(' ', 2, 2).chopped(1).toInt();
            EXPECT_GT(read, 0);
            EXPECT_LT(read, 40) << "the walk was not stopped";
            EXPECT_EQ(said[1], u("Прочитано записей: %1, в журнал не записано ни одной.").arg(read));
            EXPECT_EQ(said[2], notFiled);
            EXPECT_TRUE(sources->isVisible()) << "closed by a click given while it was held";
        }

        // Free again: its close box closes it.
        ASSERT_TRUE(testutil::PumpUntil([&] { return sources->isActiveWindow(); }, 30000)) << activeName();
        ASSERT_TRUE(closeBoxClick(*sources));
        EXPECT_TRUE(testutil::PumpUntil([&] { return !sources->isVisible(); }, 30000));
    });
    ASSERT_TRUE(w.FormCreate());
    ASSERT_TRUE(stepped) << "the sources window was not offered";
    EXPECT_TRUE(testutil::PumpUntil([&] { return w.isActiveWindow() && testutil::KeyboardIn(w); }, 30000)) << activeName();
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(boxes.Texts().contains(u("Вы действительно хотите закрыть программу?")));
    w.FormDestroy();

    // Read back by an outside reader: the 40 records once each, the cancelled downloads adding nothing.
    const QString rows = testutil::runPython(
        QStringLiteral("import sys, dbfread\n"
                       "rows = list(dbfread.DBF(sys.argv[1]))\n"
                       "print(len(rows), len(set(r['DATA_IZM'] for r in rows)), min(r['DATA_IZM'] for r in rows),\n"
                       "      max(r['DATA_IZM'] for r in rows), set(r['PRIBOR'] for r in rows), set(r['TYPE_PRIB'] for r in rows))\n"),
        folder.work + "/DATABASE/Base.DBF");
    EXPECT_EQ(rows.trimmed().toStdString(), "40 40 2011.06.01 08:00:00 2011.06.01 08:39:00 {1234} {5}");
}

// A file question (the platform's own dialog, no script) left with Escape: the window it was asked from has the
// X server's keyboard again, so the operator's next keys reach it.
TEST(MainFormOnScreen, AFileQuestionGivesTheKeyboardBackToTheWindowItWasAskedFrom)
{
    if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager: ctest runs it as app.UnderWindowManager";
    testutil::OnScreenDialogs platform;
    QWidget window;
    window.setWindowTitle(QStringLiteral("from"));
    window.resize(400, 300);
    window.show();
    testutil::Activate(window);
    ASSERT_TRUE(testutil::KeyboardIn(window));

    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* question = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!question || !question->isActiveWindow())
            return;
        answer.stop();
        asked = true;
        if (testutil::KeyboardIn(*question))
            testutil::TypeKeys("Escape");
        else
            question->reject();
    });
    answer.start(10);
    ctl::TFileQuestion q;
    q.Caption = QStringLiteral("question");
    q.Filters = {QStringLiteral("Text (*.txt)")};
    EXPECT_FALSE(ctl::AskFile(q, &window));
    answer.stop();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(testutil::PumpUntil([&] { return window.isActiveWindow(); }, 30000)) << "the active window is " << activeName();
    EXPECT_TRUE(testutil::KeyboardIn(window));
}

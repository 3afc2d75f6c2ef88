// Windows under a window manager, driven by the real pointer and keyboard: the memory download started from the
// sources window opens above it with the keyboard, and its cancel is reached; a file question gives the keyboard back.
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
        ASSERT_TRUE(pointerClick(download->bCancel));
        ASSERT_TRUE(testutil::PumpUntil([&] { return !download->isVisible(); }, 30000))
            << panel->LogText().right(500).toStdString();
        const int read = download->lbCountRec->text().toInt();
        EXPECT_GT(read, 0);
        EXPECT_LT(read, 3000) << "the cancel did not stop the walk";
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Texts()[0], u("Отмена загрузки!\nПрочитано записей: %1, в журнал не записано ни одной.").arg(read));
        // The sources window has the keyboard back.
        EXPECT_TRUE(testutil::PumpUntil([&] { return sources->isActiveWindow(); }, 30000))
            << "the active window is " << activeName();
    });
    w.nShowManager->trigger();
    EXPECT_TRUE(stepped) << "the sources window did not become the active one";
    EXPECT_EQ(download->parentWidget(), nullptr) << "held by the sources window after it closed";
    w.FormDestroy();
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

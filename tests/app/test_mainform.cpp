/*
 * Drives the main window TfmMain through whole runs under Google Test: start-up and shut-down
 * order, the single-instance lock, login, the check and conversion of journal tables, keys and
 * menus, closing, window state, file permissions, and how measurements that cannot be filed are
 * reported. Most tests build an Env, a program folder with two operators. They hand the window
 * either a Recorder journal controller through TfmMain::Options or the program's own controller.
 * They queue message-box answers and login-dialog handlers before the step that opens them, then
 * call FormCreate and FormDestroy. Results are read from the boxes asked, the controller call
 * list, the ini file and the log lines. The static hooks on Recorder outlive a test, so each test
 * that sets one also clears it.
 */
#include "app/MainForm.h"
#include "app/LoginForm.h"
#include "app/ProgParam.h"
#include "app/SettingsForm.h"
#include "app/WorkFolder.h"
#include "Devices/Manager.h"
#include "core/Measurement.h"
#include "platform/rtl/DateTime.h"
#include "common/testutil.h"
#include "common/SilentService.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintOutput.h"
#include "grid/DBGridEx.h"
#include "grid/GridDataLinkEx.h"
#include "journal/views/CellLook.h"
#include "core/KeptMeasurements.h"
#include "journal/filing/UnfiledNotice.h"
#include "grid/ColumnEx.h"
#include "grid/ColumnTitleEx.h"
#include "grid/DBGridColumnsEx.h"
#include "ProgramFolder.h"
#include "common/dialogscript.h"
#include "db/DbFixture.h"
#include "printers.h"
#include "db/JournalSchemas.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/DbfTable.h"
#include "platform/data/LockedFile.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf8.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/ChildProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ctl;
using testutil::TempDir;

namespace {

using rtl::u;

// A journal controller that only records: each overridden call appends one entry to the list it
// was given, and its destructor appends "~", so tests can see which calls happened and whether the
// settings were written before the controller died. Three static hooks let a test run code,
// usually a throw, inside InitJournal, WriteIni or ShowAll. The static editable decides
// IsRecordEditable.
class Recorder : public TJournalController {
public:
    // The list is not owned. Env::calls outlives every window because each window is declared
    // after its Env and destroyed first.
    explicit Recorder(QStringList* log) : log_(log) {}
    // The "~" entry is how StartUpAndShutDownInOrder proves WriteIni ran before the controller was
    // destroyed.
    ~Recorder() override { *log_ << "~"; }
    void SetDirs(const QString&, const QString&) override { *log_ << "SetDirs"; }
    void SetOperator(const QString& n) override { *log_ << "SetOperator " + n; }
    // Logs first and only then calls the hook. A throwing hook therefore still leaves
    // "InitJournal" in the list, as SettingsNeverReadAreNeverWritten expects.
    void InitJournal(const TJournalBinding&) override
    {
        *log_ << "InitJournal";
        if (onInitJournal)
            onInitJournal();
    }
    // Shared by every Recorder. A test that sets it resets it through a scope guard, so the reset
    // also runs when an ASSERT leaves the test early.
    static inline std::function<void()> onInitJournal;
    void ReadIni(rtl::TIniFile&) override { *log_ << "ReadIni"; }
    // Logs "WriteIni" before the hook can throw.
    // AnErrorDuringShutDownLosesNoOperatorAndFreesTheLock relies on this when it makes the write
    // fail.
    void WriteIni(rtl::TIniFile&) override
    {
        *log_ << "WriteIni";
        if (onWriteIni)
            onWriteIni();
    }
    static inline std::function<void()> onWriteIni;
    void NewMeasure(const TVELTMeasurement*, int) override { *log_ << "NewMeasure"; }
    void NotFiled(const TVELTMeasurement&, const char*, const QString&) override { *log_ << "NotFiled"; }
    void NewAct() override { *log_ << "NewAct"; }
    void OpenAct() override { *log_ << "OpenAct"; }
    void DeleteRecords() override { *log_ << "DeleteRecords"; }
    // The hook runs after the entry is logged. ACommandsDataErrorIsToldInRussianAndLoggedWhole
    // makes it throw a data-layer error to test how a failing command is reported.
    void ShowAll() override
    {
        *log_ << "ShowAll";
        if (onShowAll)
            onShowAll();
    }
    static inline std::function<void()> onShowAll;
    void ShowToday() override { *log_ << "ShowToday"; }
    void ShowFilterDialog() override { *log_ << "ShowFilterDialog"; }
    void DrawColumnCell(TCustomDBGridEx*, const gfx::TRect&, int, TColumnEx*, unsigned) override { *log_ << "DrawColumnCell"; }
    void ShowJournalReport() override { *log_ << "ShowJournalReport"; }
    // Returns default-constructed settings and logs nothing, so reading the settings never shows
    // up in the call list.
    TJournalSettings GetJournalSettings() const override { return {}; }
    void ApplyJournalSettings(const TJournalSettings&) override { *log_ << "ApplyJournalSettings"; }
    void SetControls(QPushButton*, QPushButton*, QLabel*, QPushButton*) override { *log_ << "SetControls"; }
    void QueryAfterOpenInstall() override { *log_ << "QueryAfterOpen"; }
    void QueryAfterOpenBurstInstall() override { *log_ << "QueryAfterOpenBurst"; }
    // With no hook set, every record counts as editable. RecordCountAndEditCommandFollowTheJournal
    // sets one that refuses only the first record.
    bool IsRecordEditable() override { return editable ? editable() : true; }
    static inline std::function<bool()> editable;
    void ShowConsReport() override { *log_ << "ShowConsReport"; }
private:
    QStringList* log_;
};

// Declared ahead because Env::start calls it. It queues a handler for the login dialog and does
// not open the dialog itself.
void login(const char* password, const char* name = nullptr);

// The question asked at start-up when no instruments are set up. Env::start expects exactly this
// one box and answers it with IDCANCEL.
const QString kNoInstruments = QString::fromUtf8(
    "В программе не настроены приборы! Вы не сможете получать данные от приборов.\n"
    "Желаете настроить их сейчас?\nВы можете настроить их позже, открыв окно настроек: 'Опции\\Источники измерений'");


// A program folder with two operators, and what the boxes and the journal controller were told.
struct Env : ProgramFolder {
    // The scripted message-box port. Tests queue answers with Answer or a handler with Then, and
    // read back each box's text, caption and flags through AskedSoFar and Texts.
    TScriptedMessageBoxPort boxes;
    QStringList calls; // what reached the journal controller
    // Counts calls of the Terminate option. It stays 0 unless the operator agreed to close the
    // program.
    int terminated = 0;

    // Two operators, each given as a login name and its password. Tests log in as the first with
    // "1111" and as the second with "2".
    Env() : ProgramFolder({{"ОПЕРАТОР", "1111"}, {"ВТОРОЙ", "2"}}) {}
    // Builds options whose factory makes a Recorder writing into calls. The factory ignores its
    // int argument. When made is given, it counts the controllers built, so a test can prove that
    // start-up stopped before any controller was made.
    TfmMain::Options options(int* made = nullptr)
    {
        TfmMain::Options o;
        o.ControllerFactory = [this, made](int) {
            if (made) ++*made;
            return std::make_unique<Recorder>(&calls);
        };
        // Closing the window with consent calls this instead of ending the test process.
        o.Terminate = [this] { ++terminated; };
        return o;
    }
    // The program's own journal controller.
    TfmMain::Options programsJournal()
    {
        TfmMain::Options o;
        o.Terminate = [this] { ++terminated; };
        return o;
    }
    // A fresh TIniFile each call, so every read sees what the program last wrote to VELT.ini.
    rtl::TIniFile ini() const { return rtl::TIniFile(work + "/VELT.ini"); }
    // A full start-up: logs in, declines to set up instruments now, and forgets the boxes asked.
    bool start(TfmMain& w, const char* password = "1111")
    {
        boxes.Clear();
        // Declines the instruments question, so start-up goes on without opening the settings.
        boxes.Answer(IDCANCEL);
        // Must come before FormCreate: FormCreate opens the login dialog modally, and the handler
        // queued here fills it in and presses OK.
        login(password);
        const bool ok = w.FormCreate();
        // Exactly one box is expected during a normal start. Any other question or error fails
        // here, before the test's own checks.
        EXPECT_EQ(boxes.Count(), 1);
        if (boxes.Count() >= 1) {
            EXPECT_EQ(boxes.AskedSoFar().back().text, kNoInstruments);
        }
        // Cleared again, so the test's later box counts start at zero.
        boxes.Clear();
        return ok;
    }
    // The log's texts without their time and id prefixes.
    QStringList log() const
    {
        // Lines in the log end with CRLF. Each kept line loses its prefix: the clock time with
        // milliseconds, two hex ids of at least three digits joined by a backslash, and two
        // spaces. For example "10:00:01.123 abc\def  Create - OK" becomes "Create - OK".
        const QString text = QString::fromUtf8(testutil::readFile(work + "/test_app.log"));
        QStringList lines;
        static const QRegularExpression prefix("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} [0-9a-f]{3,}\\\\[0-9a-f]{3,}  ");
        for (const QString& l : text.split("\r\n")) {
            const auto m = prefix.match(l);
            // Lines without the prefix are dropped. These include the tail left after the final
            // CRLF and any continuation lines of a message that spans several lines.
            if (m.hasMatch())
                lines << l.mid(m.capturedLength());
        }
        return lines;
    }
};

// The name defaults to the first operator of Env. The handler runs when the next TfmLogin is shown
// modally.
void login(const char* password, const char* name)
{
    const QString pw = QString::fromUtf8(password);
    const QString who = QString::fromUtf8(name ? name : "ОПЕРАТОР");
    testutil::OnModalOf<TfmLogin>([pw, who](TfmLogin* d) {
        d->cbLoginName->setCurrentText(who);
        d->eLoginPassword->setText(pw);
        d->bOk->click();
        // A login that did not go through must fail the test, not hang it.
        if (d->isVisible()) {
            ADD_FAILURE() << "login refused";
            d->bCancel->click();
        }
    });
}

// Queues a Cancel for the next login dialog. At start-up this ends the program; from the
// change-operator command it keeps the current operator.
void cancelLogin()
{
    testutil::OnModalOf<TfmLogin>([](TfmLogin* d) { d->bCancel->click(); });
}

// Sends the press and the release straight to the given widget, with no modifiers. The widget gets
// the key even when it does not have the focus.
void press(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    QKeyEvent r(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &r);
}

// The lines of `want` in `got`, in order; other components' lines in between are skipped.
QStringList inOrder(const QStringList& want, const QStringList& got)
{
    QStringList found;
    qsizetype at = 0;
    for (const QString& w : want) {
        const qsizetype i = got.indexOf(w, at);
        // A missing line is skipped rather than ending the search, so the later lines of want can
        // still be checked.
        if (i < 0)
            continue;
        found << w;
        at = i + 1;
    }
    return found;
}

// The shut-down steps each run is expected to log in this order, including runs whose start-up was
// refused or failed.
const QStringList kDestroyLog = {
    "Destroy...", u("Удаление менеджера устройств-источников..."), u("Сохранение настроек в *.ini файле..."),
    u("Удаление интерфейса работы с приборами..."), u("Удаление класса хранения информации о приборах..."),
    u("Удаление класса хранения закрытых настроек..."), "Destroy - OK"};

} // namespace

// A full run: construct, start, check the visible state while the lock is held, then FormDestroy.
// The log, the controller calls, the boxes and the ini file are checked after the window is gone.
TEST(MainForm, StartUpAndShutDownInOrder)
{
    Env env;
    {
        TfmMain w(env.app, env.options());
        // The work folder comes from the application folder given to the constructor; Env places
        // it at env.work.
        EXPECT_EQ(w.WorkDir, env.work);
        ASSERT_TRUE(env.start(w));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.OperatorName, u("ОПЕРАТОР"));
        EXPECT_EQ(w.StatusPanels[0]->text(), u(" Оператор: ОПЕРАТОР"));
        EXPECT_EQ(w.windowTitle(), u("VELT версия 1.0.0.1 - Журнал измерений"));
        // The delete command exists but is hidden, disabled and absent from the menu. The Del key
        // test later shows it never reaches DeleteRecords.
        EXPECT_TRUE(w.bDelete->isHidden());
        EXPECT_FALSE(w.bDelete->isEnabled());
        EXPECT_FALSE(w.nDelete->isVisible());
        EXPECT_EQ(w.pEditButtom->width(), 178);
        // The lock is held while the program runs.
        EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::AlreadyExists);
        w.FormDestroy();
        EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::Acquired);
        // FormDestroy also clears the device interface and the parameter store.
        EXPECT_EQ(w.Interface, nullptr);
        EXPECT_EQ(w.ProgParam, nullptr);
    }
    // The start-up steps in their order, followed by kDestroyLog. The UserName, AppDir and WorkDir
    // lines are built from the same values the program logs.
    const QStringList expected = QStringList{
        "Construct - OK", "Create...", "----------------------------------",
        "UserName  = " + sys::UserName(), "AppDir  = " + env.app, "WorkDir = " + env.work,
        "----------------------------------", u("Определяем запущенно ли уже данное приложение..."),
        u("Настройка компонента работы с БД..."), u("Проверка типа БД..."), u("Считывание закрытых параметров программы..."),
        u("Запрос Логина-Пароля..."), u("Вход выполнил оператор: 'ОПЕРАТОР'"), u("Запуск приложения..."),
        u("Создаём класс для хранения информации о приборах..."), u("Создаём интерфейс работы с приборами..."),
        u("Определение версии приложения... VELT версия 1.0.0.1"), u("Инициализация БД..."),
        u("Инициализируем менеджер устройств-источников..."), "Create - OK"} + kDestroyLog;
    const QStringList got = env.log();
    // Compared through inOrder, so lines from other components between the steps do not fail the
    // test while order and presence still do.
    EXPECT_EQ(inOrder(expected, got), expected);
    // No step line twice, nothing after the end.
    EXPECT_EQ(got.count("Create - OK"), 1);
    EXPECT_EQ(got.last(), "Destroy - OK");
    // The controller is set up in this order, and WriteIni comes before "~": the settings are
    // written while the controller still exists.
    EXPECT_EQ(env.calls, (QStringList{"SetDirs", u("SetOperator ОПЕРАТОР"), "InitJournal", "ReadIni", "SetControls",
                                      "QueryAfterOpen", "WriteIni", "~"}));
    EXPECT_EQ(env.boxes.Count(), 0);
    // The window was not maximized, so "0" is stored. WindowStateIsKeptBetweenRuns covers "1".
    EXPECT_EQ(env.ini().ReadString("WindowState", "wsMaximized", "?"), "0");
    EXPECT_EQ(env.ini().ReadString("Methods", "Operator", "?"), u("ОПЕРАТОР"));
}

// WriteIni throws during shut-down. FormDestroy must not let the exception out. It must still save
// the operators, clear its members and free the lock, show the error text once in a box captioned
// VELT, and log every shut-down step.
TEST(MainForm, AnErrorDuringShutDownLosesNoOperatorAndFreesTheLock)
{
    Env env;
    Recorder::onWriteIni = [] { throw std::runtime_error("settings not written"); };
    const rtl::TScopeGuard reset([] { Recorder::onWriteIni = nullptr; });
    {
        TfmMain w(env.app, env.options());
        ASSERT_TRUE(env.start(w));
        // AddOper is expected to return 0 for a new operator. The operator exists only in memory
        // until shut-down saves the store.
        ASSERT_EQ(w.ProgParam->AddOper(u("НОВЫЙ"), "9"), 0);
        EXPECT_NO_THROW(w.FormDestroy());
        EXPECT_EQ(w.ProgParam, nullptr);
        EXPECT_EQ(w.Interface, nullptr);
        EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::Acquired);
    }
    // The operator added during the run is in the file.
    TProgParam back;
    ASSERT_EQ(back.LoadFromFile(env.work + "/VELT.dat"), 0);
    EXPECT_EQ(back.CheckOper(u("НОВЫЙ"), "9"), 0);
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, "settings not written");
    EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, "VELT");
    const QStringList log = env.log();
    EXPECT_EQ(inOrder(kDestroyLog, log), kDestroyLog);
    EXPECT_EQ(log.last(), "Destroy - OK");
}

// The operators that cannot be saved at exit are told, and logged, with the file and the system's reason.
TEST(MainForm, OperatorsNotSavedAtExitAreToldAndLoggedWithTheReason)
{
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    // A folder where the file was: the new file cannot take its place.
    const QString path = env.work + "/VELT.dat";
    ASSERT_TRUE(QFile::remove(path));
    // A file placed inside the new folder makes it non-empty, so the save cannot simply remove the
    // folder and write the file.
    ASSERT_TRUE(QDir().mkpath(path + "/keep"));
    w.FormDestroy();
    // The reason is built with strerror, as the program reports it, rather than written out in the
    // test, because its wording depends on the C library.
    const QString why = path + ": " + QString::fromLocal8Bit(std::strerror(EISDIR));
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text,
              u("Ошибка во время записи файла параметров!\n") + path + "\n\n" + QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(env.log().contains("VELT.dat not written: " + why)) << env.log().join('\n').toStdString();
    EXPECT_EQ(env.log().last(), "Destroy - OK");
}

// Another holder already has the lock. Start-up must warn once and stop before any other step: no
// old-folder question, no controller, no change to VELT.dat, and the first holder keeps its lock.
TEST(MainForm, SecondInstanceWarnsAndEndsWithoutTouchingAnything)
{
    Env env;
    // An old DATABASE folder in the application folder would normally trigger the move question.
    // The single box asked shows that the lock check comes first.
    QDir().mkpath(env.app + "/DATABASE");
    sys::TInstanceLock first("VOVI_DEROVIVA_ZUD_UZER");
    ASSERT_EQ(first.Acquire(), sys::TInstanceLock::Result::Acquired);
    const QByteArray dat = testutil::readFile(env.work + "/VELT.dat");
    int made = 0;
    {
        TfmMain w(env.app, env.options(&made));
        EXPECT_FALSE(w.FormCreate());
        EXPECT_FALSE(w.isVisible());
    }
    ASSERT_EQ(env.boxes.Count(), 1); // no question about the old folder
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Программа VELT уже запущенна!\nДопускается запуск только одного экземпляра."));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u("Предупреждение!"));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(QFileInfo(env.app + "/DATABASE").isDir());
    EXPECT_EQ(testutil::readFile(env.work + "/VELT.dat"), dat);
    const QStringList log = env.log();
    // Everything after the lock-check line must be exactly the shut-down steps. If that line were
    // missing, indexOf gives -1, mid(0) returns the whole log, and the comparison fails.
    EXPECT_EQ(log.mid(log.indexOf(u("Определяем запущенно ли уже данное приложение...")) + 1), kDestroyLog);
    // The running instance keeps its lock.
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::AlreadyExists);
}

// The login dialog is cancelled. Start-up ends with no controller and no visible window, the
// operator store is saved unchanged with its two operators, and the lock is freed.
TEST(MainForm, CancelledLoginEndsCleanly)
{
    Env env;
    int made = 0;
    {
        TfmMain w(env.app, env.options(&made));
        cancelLogin();
        EXPECT_FALSE(w.FormCreate());
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(made, 0);
    const QStringList log = env.log();
    // Nothing but the shut-down steps may follow the login request line.
    EXPECT_EQ(log.mid(log.indexOf(u("Запрос Логина-Пароля...")) + 1), kDestroyLog);
    // The store is saved as it was.
    TProgParam back;
    EXPECT_EQ(back.LoadFromFile(env.work + "/VELT.dat"), 0);
    EXPECT_EQ(back.GetOperList().size(), 2);
    EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::Acquired);
}

// The controller factory throws after the login. The message must be shown once with an error icon
// and a note that the program will close. The log gets "Create - exception" instead of "Create -
// OK", followed by the shut-down steps.
TEST(MainForm, AnErrorDuringStartUpIsShownAndEndsTheProgram)
{
    Env env;
    TfmMain::Options o = env.options();
    // The explicit return type lets the lambda that only throws convert to the factory's
    // std::function type.
    o.ControllerFactory = [](int) -> std::unique_ptr<TJournalController> { throw std::runtime_error("no journal here"); };
    {
        TfmMain w(env.app, o);
        login("1111");
        EXPECT_FALSE(w.FormCreate());
        EXPECT_FALSE(w.isVisible());
    }
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("no journal here\n\nПрограмма будет закрыта."));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, "VELT");
    EXPECT_EQ(env.boxes.AskedSoFar()[0].icon(), MB_ICONERROR);
    const QStringList log = env.log();
    EXPECT_TRUE(log.contains("Create - exception: no journal here"));
    EXPECT_FALSE(log.contains("Create - OK"));
    // The search starts at the exception line, so the shut-down steps must come after the failure,
    // not before it.
    EXPECT_EQ(inOrder(kDestroyLog, log.mid(log.indexOf("Create - exception: no journal here"))), kDestroyLog);
    EXPECT_EQ(sys::TInstanceLock("VOVI_DEROVIVA_ZUD_UZER").Acquire(), sys::TInstanceLock::Result::Acquired);
}

TEST(MainForm, SettingsNeverReadAreNeverWritten)
{
    // The journal cannot be opened (a table held by another program, say): start-up ends before the
    // journal read its settings, so writing them would put its defaults over the user's.
    Env env;
    // Makes InitJournal throw, as a journal table that cannot be opened would.
    Recorder::onInitJournal = [] { throw std::runtime_error("Base.DBF is locked"); };
    const rtl::TScopeGuard reset([] { Recorder::onInitJournal = nullptr; });
    {
        TfmMain w(env.app, env.options());
        login("1111");
        EXPECT_FALSE(w.FormCreate());
    }
    // The calls stop at InitJournal and the destruction: neither ReadIni nor WriteIni ran, so the
    // journal's defaults never overwrite the user's saved settings.
    EXPECT_EQ(env.calls, (QStringList{"SetDirs", u("SetOperator ОПЕРАТОР"), "InitJournal", "~"}));
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Base.DBF is locked\n\nПрограмма будет закрыта."));
    const QStringList log = env.log();
    EXPECT_EQ(inOrder(kDestroyLog, log), kDestroyLog);
}

// A value in VELT.ini that names no application type ends start-up before any controller is made,
// and the box quotes the ini line. The refused value differs from the accepted "default" only in
// letter case.
TEST(MainForm, UnknownApplicationTypeIsRefused)
{
    Env env;
    env.ini().WriteString("Methods", "AppType", "Default");
    int made = 0;
    {
        TfmMain w(env.app, env.options(&made));
        EXPECT_FALSE(w.FormCreate());
    }
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Неизвестный тип приложения в файле настроек VELT.ini: AppType=Default"));
    EXPECT_EQ(made, 0);
    // The numeric codes of the four known names. RequiredGeneration is later called with 1, the
    // code of "default".
    EXPECT_EQ(TfmMain::AppTypeCode("default"), 1);
    EXPECT_EQ(TfmMain::AppTypeCode("medic"), 2);
    EXPECT_EQ(TfmMain::AppTypeCode("police"), 3);
    EXPECT_EQ(TfmMain::AppTypeCode("default_mp"), 100);
}

// Both old folders, the database and the photos, are asked about before anything is moved. The
// database is moved. The photo move fails on a clashing file and is reported, and no file is
// overwritten. The moved "table" is not a real table, so start-up ends with a damage box.
TEST(MainForm, OldFoldersAreOfferedBothFirstThenMoved)
{
    Env env;
    QDir().mkpath(env.app + "/DATABASE");
    testutil::writeFile(env.app + "/DATABASE/Base.DBF", "old table");
    QDir().mkpath(env.app + "/PHOTOS");
    testutil::writeFile(env.app + "/PHOTOS/a.jpg", "photo");
    QDir().mkpath(env.work + "/PHOTOS");
    // The same file name already exists in the work folder's PHOTOS, so the photo move must fail
    // and keep both copies as they were.
    testutil::writeFile(env.work + "/PHOTOS/a.jpg", "newer photo"); // a clash: that move fails
    // The four answers, in order: yes to moving the database, yes to moving the photos, OK to the
    // photo-move failure, OK to the damaged-table error.
    env.boxes.Answer(IDYES);
    env.boxes.Answer(IDYES);
    env.boxes.Answer(IDOK);
    env.boxes.Answer(IDOK); // the moved "table" is no table at all: told, and the program ends
    {
        TfmMain w(env.app, env.options());
        EXPECT_FALSE(w.FormCreate());
    }
    const auto asked = env.boxes.AskedSoFar();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3].caption, u("Ошибка!"));
    EXPECT_TRUE(asked[3].text.contains(u("повреждён"))) << asked[3].text.toStdString();
    // The first question names the old path and the work folder through arg, in that order.
    EXPECT_EQ(asked[0].text, u("Во время запуска программа обнаружила по пути [%1] директорию Базы Данных. \nЭто месторасположение является устаревшим. \n"
                               "Если вы хотите использовать информацию из старой версии программы, необходимо переместить содержимое директории на новое место: [%2].\n"
                               "Сделать это сейчас?").arg(env.app + "/DATABASE", env.work));
    EXPECT_EQ(asked[0].caption, u("Внимание!"));
    EXPECT_EQ(asked[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(asked[1].text.contains(u("директорию с файлами фотографий")));
    EXPECT_EQ(asked[2].text, u("Не удалось переместить папку с файлами фотографий программы: из %1 в %2").arg(env.app + "/PHOTOS", env.work));
    EXPECT_EQ(asked[2].caption, u("Ошибка!"));
    // The database move went through: the old bytes now sit in the work folder and the old folder
    // is gone. The photos on both sides keep their own contents.
    EXPECT_EQ(testutil::readFile(env.work + "/DATABASE/Base.DBF"), "old table");
    EXPECT_FALSE(QFileInfo::exists(env.app + "/DATABASE"));
    EXPECT_EQ(testutil::readFile(env.work + "/PHOTOS/a.jpg"), "newer photo");
    EXPECT_EQ(testutil::readFile(env.app + "/PHOTOS/a.jpg"), "photo");
    const QStringList log = env.log();
    EXPECT_TRUE(log.contains(u("Во время запуска программы обнаружили папку с БД от прошлой версии (и пользователь дал согласие) - перемещаем в рабочую директорию...")));
}

// Every key and menu command reaches the journal controller exactly once, or not at all when its
// command is disabled. The delete key and menu item never reach it.
TEST(MainForm, KeysAndMenusReachTheFacadeOnce)
{
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    // Keys go to a panel of the window rather than to the grid, so the window's own key handling
    // is tested.
    QWidget* focus = w.Panel3;

    // Each case has a name for the failure trace, an action, and the exact controller calls it
    // must cause.
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList calls;
    };
    // The disabled cases turn their control back on inside the same action, so later cases see it
    // enabled. The other-key case shows that unbound keys reach no controller method.
    const Case cases[] = {
        {"Ins", [&] { press(focus, Qt::Key_Insert); }, {"NewAct"}},
        {"Enter", [&] { press(focus, Qt::Key_Return); }, {"OpenAct"}},
        {"Enter, edit disabled", [&] { w.dUpdate->setEnabled(false); press(focus, Qt::Key_Return); w.dUpdate->setEnabled(true); }, {}},
        {"Del", [&] { press(focus, Qt::Key_Delete); }, {}},
        {"F5", [&] { press(focus, Qt::Key_F5); }, {"ShowAll"}},
        {"F6", [&] { press(focus, Qt::Key_F6); }, {"ShowToday"}},
        {"F7", [&] { press(focus, Qt::Key_F7); }, {"ShowFilterDialog"}},
        {"F8", [&] { press(focus, Qt::Key_F8); }, {"ShowJournalReport"}},
        {"other key", [&] { press(focus, Qt::Key_A); }, {}},
        {"nNew", [&] { w.nNew->trigger(); }, {"NewAct"}},
        {"nNew, button disabled", [&] { w.bNew->setEnabled(false); w.nNew->trigger(); press(focus, Qt::Key_Insert); w.bNew->setEnabled(true); }, {}},
        {"nUpdate", [&] { w.nUpdate->trigger(); }, {"OpenAct"}},
        {"nDelete", [&] { w.nDelete->trigger(); }, {}},
        {"nBase", [&] { w.nBase->trigger(); }, {"ShowAll"}},
        {"nToday", [&] { w.nToday->trigger(); }, {"ShowToday"}},
        {"nFiltr", [&] { w.nFiltr->trigger(); }, {"ShowFilterDialog"}},
        {"nPrint", [&] { w.nPrint->trigger(); }, {"ShowJournalReport"}},
        {"N2", [&] { w.N2->trigger(); }, {"ShowConsReport"}},
        {"buttons", [&] { w.bNew->click(); w.dUpdate->click(); w.bBase->click(); w.bToday->click(); w.bFiltr->click(); },
         {"NewAct", "OpenAct", "ShowAll", "ShowToday", "ShowFilterDialog"}},
    };
    // The call list is cleared before each action, so a command firing twice shows up as a doubled
    // entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.calls.clear();
        c.act();
        EXPECT_EQ(env.calls, c.calls);
    }
    EXPECT_EQ(env.boxes.Count(), 0);

    // Reading the current instrument's memory goes to the manager (no source here: it says so), and the
    // button comes back enabled.
    env.calls.clear();
    // No instrument source is set up, so the manager refuses the memory download with a box. The
    // button is expected to be enabled again afterwards, and the controller is never called.
    w.nLoadBasePribor->trigger();
    EXPECT_TRUE(w.bLoadBasePribor->isEnabled());
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_TRUE(env.boxes.AskedSoFar()[0].text.startsWith(u("Не могу выполнить команду!")));
    EXPECT_TRUE(env.calls.isEmpty());

    // The sources window of the manager.
    env.dialogs.Then([](QDialog& d) { d.close(); });
    w.nShowManager->trigger();
    EXPECT_TRUE(env.calls.isEmpty());
    w.FormDestroy();
}

// The menu bar's keyboard mode through a lone Alt and through F10, as described below, checked by
// focus, the active action and the drawn pixels of the first menu's title.
TEST(MainForm, KeysOfTheMenuBarAreTheMenuBars)
{
    // A lone Alt or F10 puts the menu bar into keyboard navigation, its first menu drawn as chosen: Enter opens
    // the chosen menu and Esc (or the same key again) leaves the bar; none of them is the window's edit or close
    // key then, and F10 never reaches the grid.
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    // The window is made active so focus changes inside it take effect and hasFocus can report
    // them.
    QApplication::setActiveWindow(&w);
    QMenuBar* bar = w.menuBar();
    // Only the rectangle of the first menu's title is grabbed. Comparing it with the idle image
    // shows whether that title is drawn as chosen.
    const QRect first = bar->actionGeometry(w.nEdit->menuAction());
    const auto looks = [&] { return bar->grab(first).toImage(); };
    w.DBGrid->setFocus();
    const QImage idle = looks();
    env.calls.clear();
    // A press carrying AltModifier followed by a release without it, the pair a lone Alt key
    // produces. Both go to the grid, as to the focused control.
    const auto alt = [&] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(w.DBGrid, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(w.DBGrid, &up);
    };
    // To the open menu, else to the control with the focus, as the window system delivers keys.
    const auto f10 = [&] {
        QWidget* popup = QApplication::activePopupWidget();
        press(popup ? popup : QApplication::focusWidget(), Qt::Key_F10);
    };
    // The same sequence runs once with Alt and once with F10.
    for (const auto& key : {std::function<void()>(alt), std::function<void()>(f10)}) {
        w.DBGrid->setFocus();
        key();
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_EQ(bar->activeAction(), w.nEdit->menuAction());
        EXPECT_TRUE(looks() != idle) << "the chosen menu is not drawn as chosen";
        // Enter on the bar opens the chosen menu, nEdit. No controller call happens, so Enter did
        // not reach the window's edit command.
        press(bar, Qt::Key_Return);
        EXPECT_EQ(env.calls, QStringList());
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_EQ(popup, w.nEdit);
        // The popup is closed by hand so the next steps start with no menu open.
        if (popup)
            popup->close();
        w.DBGrid->setFocus();
        key();
        ASSERT_TRUE(bar->hasFocus());
        // Escape leaves the bar and gives the keyboard back to the grid, and the title is drawn as
        // idle again.
        press(bar, Qt::Key_Escape);
        EXPECT_TRUE(w.DBGrid->hasFocus()) << "the keyboard goes back where it was";
        EXPECT_TRUE(looks() == idle);
        // Pressing the same key twice enters and then leaves the bar.
        key();
        ASSERT_TRUE(bar->hasFocus());
        key();
        EXPECT_TRUE(w.DBGrid->hasFocus()) << "the key again leaves the bar";
    }
    // F10 with a menu open closes it, as Alt does.
    f10();
    press(bar, Qt::Key_Down);
    ASSERT_EQ(QApplication::activePopupWidget(), w.nEdit);
    f10();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(env.calls, QStringList());
    EXPECT_EQ(env.boxes.Count(), 0);
    // Neither key closed the program or asked anything.
    EXPECT_EQ(env.terminated, 0);
    w.FormDestroy();
}

// The window's close, Escape on a panel and the Exit menu item each ask the same question exactly
// once. A No keeps the window open. A Yes ends the program through Terminate once.
TEST(MainForm, ClosingAsksOnceByEveryRoad)
{
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    const std::function<void()> roads[] = {
        [&] { w.close(); },
        [&] { press(w.Panel3, Qt::Key_Escape); },
        [&] { w.nExit->trigger(); },
    };
    for (const auto& road : roads) {
        // Cleared per road, so a count of two would mean that road asked the question twice.
        env.boxes.Clear();
        env.boxes.Answer(IDNO);
        road();
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Вы действительно хотите закрыть программу?"));
        EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u("Внимание!"));
        EXPECT_EQ(env.boxes.AskedSoFar()[0].flags, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(env.terminated, 0);
    }
    // The final Yes is queued before close, and Terminate is expected exactly once.
    env.boxes.Answer(IDYES);
    w.close();
    EXPECT_EQ(env.terminated, 1);
    w.FormDestroy();
}

// A maximized window is stored as "1" and restored as maximized at the next start.
TEST(MainForm, WindowStateIsKeptBetweenRuns)
{
    Env env;
    {
        TfmMain w(env.app, env.options());
        ASSERT_TRUE(env.start(w));
        EXPECT_FALSE(w.isMaximized());
        // No FormDestroy in this block: the window's destructor alone is expected to write the
        // maximized state.
        w.showMaximized();
    }
    EXPECT_EQ(env.ini().ReadString("WindowState", "wsMaximized", "?"), "1");
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    EXPECT_TRUE(w.isMaximized());
}

// Changing the operator: a cancelled login keeps the current one and calls nothing, while a good
// login updates the name, the status panel, the controller and the log. The operators editor then
// opens from its menu item.
TEST(MainForm, ChangeOfOperatorAndTheEditor)
{
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    env.calls.clear();

    cancelLogin();
    // The cancel was queued first, so the change-operator dialog is refused at once.
    w.nChangeOper->trigger();
    EXPECT_EQ(w.OperatorName, u("ОПЕРАТОР"));
    EXPECT_TRUE(env.calls.isEmpty());

    login("2", "ВТОРОЙ");
    w.nChangeOper->trigger();
    EXPECT_EQ(w.OperatorName, u("ВТОРОЙ"));
    EXPECT_EQ(w.StatusPanels[0]->text(), u(" Оператор: ВТОРОЙ"));
    EXPECT_EQ(env.calls, QStringList{u("SetOperator ВТОРОЙ")});
    EXPECT_TRUE(env.log().contains(u("Вибран оператор: был 'ОПЕРАТОР', стал 'ВТОРОЙ'")));

    // The editor works on the store of the window, with the current operator.
    env.dialogs.Then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u("Редактирование Операторов"));
        d.close();
    });
    w.N1->trigger();
    w.FormDestroy();
}

// The shell script that prepares a work folder is run twice. The first run must make a store where
// the default operator logs in, an ini file of type default_mp and a DATABASE folder, with neither
// the folder nor the store readable by group or others. The second run must keep the existing
// store.
TEST(MainForm, DeliveredWorkFolderLetsTheOperatorIn)
{
    TempDir dir;
    const QString script = QStringLiteral(VELT_TEST_SOURCE_DIR "/../../scripts/prepare-workdir.sh");
    ASSERT_EQ(sys::RunProgram("bash", {script, dir.path()}).exitCode, 0);
    TScriptedMessageBoxPort boxes;
    TProgParam store;
    ASSERT_EQ(store.LoadFromFile(dir.file("MyDocuments/VELT.dat")), 0);
    EXPECT_EQ(store.CheckOper(u("ОПЕРАТОР"), "1111"), 0);
    // Masking with the group and other read bits and comparing with empty permissions proves
    // neither bit is set.
    EXPECT_EQ(QFileInfo(dir.file("MyDocuments/VELT.dat")).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    rtl::TIniFile ini(dir.file("MyDocuments/VELT.ini"));
    EXPECT_EQ(ini.ReadString("Methods", "AppType", "?"), "default_mp");
    EXPECT_TRUE(QFileInfo(dir.file("MyDocuments/DATABASE")).isDir());
    EXPECT_EQ(QFileInfo(dir.file("MyDocuments")).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    // A second preparation keeps what is there.
    store.AddOper("X", "1");
    store.SaveToFile(dir.file("MyDocuments/VELT.dat"));
    ASSERT_EQ(sys::RunProgram("bash", {script, dir.path()}).exitCode, 0);
    TProgParam again;
    again.LoadFromFile(dir.file("MyDocuments/VELT.dat"));
    EXPECT_EQ(again.GetOperList().size(), 2);
}


namespace {

// Makes DATABASE/Base.DBF of the work folder from a journal schema.
void makeJournal(const QString& work, db::Schema schema)
{
    // Connects through the work folder's connect.udl and runs the schema's CREATE statement, so
    // the table starts empty.
    TADOConnection connection;
    connection.SetConnectionString("FILE NAME=" + work + "/connect.udl");
    connection.Open();
    TADOQuery query(&connection);
    query.SetSQL(db::CreateTableText(schema));
    query.ExecSQL();
}

// Makes DATABASE/Base.DBF with the columns a journal generation is known by (typed by their names) and
// the rows of the INSERT texts.
void makeGeneration(const QString& work, int generation, const QStringList& inserts)
{
    // Column types are chosen by name: ID, PRIBOR and NUM_VIDOH become INTEGER, IZM FLOAT, STAT
    // and PAGE_FOOT CHAR(1), and every other name CHAR(30). For example DATA_IZM becomes "DATA_IZM
    // CHAR(30)".
    QStringList columns;
    for (const QString& name : db::GenerationNames(generation)) {
        const bool number = name == "ID" || name == "PRIBOR" || name == "NUM_VIDOH";
        columns << name + (number ? " INTEGER" : name == "IZM" ? " FLOAT" : name == "STAT" || name == "PAGE_FOOT" ? " CHAR(1)" : " CHAR(30)");
    }
    TADOConnection connection;
    connection.SetConnectionString("FILE NAME=" + work + "/connect.udl");
    connection.Open();
    TADOQuery query(&connection);
    query.SetSQL("CREATE TABLE Base(" + columns.join(", ") + ")");
    query.ExecSQL();
    // The inserts run one after another on the same query, in the order given.
    for (const QString& insert : inserts) {
        query.SetSQL(insert);
        query.ExecSQL();
    }
}

TVELTMeasurement measurement(int i)
{
    // The whole record is zeroed first, so bytes no field sets are zero and the hex of the record
    // that tests compare with log lines is repeatable.
    TVELTMeasurement m;
    std::memset(&m, 0, sizeof m);
    m.SerialNumber = 812;
    // The seconds follow i, and the result is 0.01 times i. measurement(1) is 10:00:01 with 0.010,
    // and measurement(9) is 10:00:09 with 0.090, as the filed row shows.
    m.Probe.Timestamp = rtl::EncodeDateTime(2024, 3, 1, 10, 0, i, 0);
    m.Probe.AlcResult = 0.01 * i;
    m.Probe.nMeasure = uint32_t(i);
    m.Probe.RecordType = 1;
    m.ModelCode = 10;
    m.DeviceType = 3;
    return m;
}

// A full disk, played by a file size limit: no file of this process grows past the size given, until Lift or the
// object's end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // The current limits are saved so Lift can restore them exactly.
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        old_ = signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved_;
        // Only the soft limit is lowered, so Lift may raise it back without privileges.
        tight.rlim_cur = rlim_t(bytes);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Runs once: the on_ flag makes a call from the destructor after an explicit Lift do nothing.
    void Lift()
    {
        if (!on_)
            return;
        on_ = false;
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_ {};
    void (*old_)(int) = SIG_DFL;
    bool on_ = true;
};

// Measurements first .. first + n - 1 handed to the journal as one burst, as the manager and the watchdog hand them;
// whether the last was filed.
bool handOverBurst(TfmMain& w, int first, int n)
{
    w.Interface->BeginBurst();
    for (int i = first; i < first + n; ++i) {
        const TVELTMeasurement m = measurement(i);
        w.Interface->OnMeasurements(&m, 0);
    }
    // Read before any event is processed and before the burst ends, so it reflects the last filing
    // inside the burst.
    const bool filed = w.Interface->LastRecordFiled();
    // Events are processed before and after the end of the burst, so work queued by the filing,
    // such as a box, runs within this call.
    QCoreApplication::processEvents();
    w.Interface->EndBurst();
    w.Interface->OnMeasurements(nullptr, 1);
    QCoreApplication::processEvents();
    return filed;
}

} // namespace

// How the generation of an existing table decides start-up: an older table is offered conversion,
// a newer one warns and goes on, and the type's own table asks nothing.
TEST(MainForm, JournalGenerationDecidesWhetherToGoOn)
{
    {
        // An older table: the conversion is offered; declining it ends the program before the login.
        Env env;
        // Env's own application type treats DefaultMp as its own table, as the third block shows,
        // so the Default schema counts as older here.
        makeJournal(env.work, db::Schema::Default);
        env.boxes.Answer(IDNO);
        int made = 0;
        {
            TfmMain w(env.app, env.options(&made));
            EXPECT_FALSE(w.FormCreate());
        }
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Обнаруженная БД использует устаревший формат хранения данных!\nДля работы программы её нужно конвертировать.\nНачать конвертацию?"));
        EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u("VELT. Внимание!"));
        EXPECT_EQ(env.boxes.AskedSoFar()[0].flags, MB_YESNO | MB_ICONWARNING);
        // The log line carries a bracketed tag of the found and needed generations. Its exact form
        // is checked as text.
        EXPECT_TRUE(env.log().contains(u("Проверка типа БД - Обнаруженная БД использует устаревший формат хранения данных [c7,3i]")));
        EXPECT_FALSE(env.log().contains(u("Запрос Логина-Пароля...")));
        EXPECT_EQ(made, 0);
    }
    {
        // A table newer than the type needs that holds every column the journal files into: a warning,
        // start-up goes on, and measurements are filed.
        Env env;
        env.ini().WriteString("Methods", "AppType", "default");
        makeGeneration(env.work, 4, {});
        // OK to the warning about the unknown structure, then Cancel to the instruments question.
        env.boxes.Answer(IDOK);
        env.boxes.Answer(IDCANCEL);
        login("1111");
        TfmMain w(env.app, env.programsJournal());
        EXPECT_TRUE(w.FormCreate());
        ASSERT_GE(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Найденная БД имеет Неизвестную структуру.\nОна либо повреждена либо имеет новый формат. Возможно стоит обновить Программу..."));
        EXPECT_EQ(env.boxes.AskedSoFar()[0].flags, MB_OK | MB_ICONWARNING);
        // The expected generation for "default" (code 1) is taken from db::RequiredGeneration
        // rather than written into the test.
        const int required = db::RequiredGeneration(1);
        EXPECT_TRUE(env.log().contains(u("Проверка типа БД - Найденная БД имеет Неизвестную структуру/ Она либо повреждена либо имеет новый формат [c%1,4i]").arg(required)));
        const TVELTMeasurement m = measurement(3);
        w.Interface->OnMeasurements(&m, 0);
        EXPECT_TRUE(w.Interface->LastRecordFiled());
        // The count shown beside the grid went from 0 to 1 after one filing.
        EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 1"));
        w.FormDestroy();
    }
    {
        // The type's own table: nothing asked.
        Env env;
        makeJournal(env.work, db::Schema::DefaultMp);
        TfmMain w(env.app, env.options());
        EXPECT_TRUE(env.start(w));
        // No conversion tag in the log means the check found the table to be the type's own.
        EXPECT_FALSE(env.log().join("\n").contains("[c7,"));
    }
}

namespace {

// Adds rows with IDs 1 to n and the same instrument and result. The day of the date comes from i:
// i = 3 gives '2024.01.03 03:04:05'.
void insertRows(const QString& work, int n)
{
    TADOConnection connection;
    connection.SetConnectionString("FILE NAME=" + work + "/connect.udl");
    connection.Open();
    TADOQuery query(&connection);
    for (int i = 1; i <= n; ++i) {
        query.SetSQL(QStringLiteral("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM) VALUES (%1, 5, '2024.01.0%1 03:04:05', 0.1)").arg(i));
        query.ExecSQL();
    }
}

// A vertical wheel event at point (20, 40) of the widget, with no buttons or modifiers. A delta of
// 120 is one full notch.
void wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(20, 40), w->mapToGlobal(QPointF(20, 40)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// An agreed conversion keeps the old file whole beside the new table and carries the row. A
// conversion cut short by a crash is undone at the next start, before anything reads the table.
TEST(MainForm, OlderJournalIsConvertedOrPutBackAtStartUp)
{
    {
        // Agreed to: the "default" journal becomes the photo journal, and start-up goes on to the login.
        Env env;
        makeJournal(env.work, db::Schema::Default);
        TADOConnection connection;
        connection.SetConnectionString("FILE NAME=" + env.work + "/connect.udl");
        connection.Open();
        TADOQuery insert(&connection);
        insert.SetSQL("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM, STAT, NUM_VIDOH, PAGE_FOOT) VALUES (1, 5, '2009.01.02 03:04:05', 0.25, '1', 7, '1')");
        insert.ExecSQL();
        // The connection is closed so the file holds everything before its bytes are read for
        // comparison.
        connection.Close();
        const QByteArray old = testutil::readFile(env.work + "/DATABASE/Base.DBF");
        // Yes to the conversion, OK to its success, Cancel to the instruments question.
        env.boxes.Answer(IDYES);
        env.boxes.Answer(IDOK);
        env.boxes.Answer(IDCANCEL);
        login("1111");
        TfmMain w(env.app, env.options());
        EXPECT_TRUE(w.FormCreate()) << env.log().join("\n").toStdString();
        ASSERT_GE(env.boxes.Count(), 2);
        EXPECT_EQ(env.boxes.AskedSoFar()[1].text, u("Конвертация Базы Данных успешно завершена!"));
        EXPECT_EQ(testutil::readFile(env.work + "/DATABASE/oldBASE.DBF"), old);
        TADOQuery q(w.ADOConnection.get());
        q.SetSQL("SELECT * FROM Base");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        // The carried row is expected to read TYPERECORD 2 and to keep its NUM_VIDOH of 7.
        EXPECT_EQ(q.FieldByName("TYPERECORD")->AsInteger(), 2);
        EXPECT_EQ(q.FieldByName("NUM_VIDOH")->AsInteger(), 7);
        q.Close();
        w.FormDestroy();
    }
    {
        // A conversion that a crash cut short: the old journal is put back before anything reads it, and the
        // conversion is offered again.
        Env env;
        makeJournal(env.work, db::Schema::Default);
        const QString db = env.work + "/DATABASE/";
        const QByteArray old = testutil::readFile(db + "Base.DBF");
        // Recreates what an interrupted conversion leaves behind: the old table renamed, a state
        // file naming the table, and a half-written new table.
        QFile::rename(db + "Base.DBF", db + "oldBASE.DBF");
        testutil::writeFile(db + "CONVERT.STATE", "TABLE=Base.DBF\nMEMO=\n");
        testutil::writeFile(db + "Base.DBF", "half a table");
        env.boxes.Answer(IDNO);
        TfmMain w(env.app, env.options());
        EXPECT_FALSE(w.FormCreate());
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Обнаруженная БД использует устаревший формат хранения данных!\nДля работы программы её нужно конвертировать.\nНачать конвертацию?"));
        // The original bytes are back under the table's name, and both the renamed copy and the
        // state file are gone before the question is asked again.
        EXPECT_EQ(testutil::readFile(db + "Base.DBF"), old);
        EXPECT_FALSE(QFileInfo::exists(db + "oldBASE.DBF"));
        EXPECT_FALSE(QFileInfo::exists(db + "CONVERT.STATE"));
        EXPECT_TRUE(env.log().contains(u("Конвертация БД была прервана - прежняя БД возвращена")));
    }
}

// A journal either opens and files, or does not open: a table the "default" journal cannot file into is
// converted when it is the generation-6 journal (after a question), and refused, untouched, otherwise.
TEST(MainForm, AJournalThatOpensAcceptsFilings)
{
    // Two generation-6 rows: one with every person and place field filled, one with only the basic
    // columns.
    const QStringList sixRows = {
        u("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM, STAT, NUM_VIDOH, OBSL_FAM, OBSL_NAME, OBSL_PAT, OBSLPLACE, "
          "NUM_AUTO, INSP_FAM, OPER) VALUES (1, 77, '2012.05.06 07:08:09', 0.4567, '1', 12, 'ИВАНОВ', 'ИВАН', "
          "'ИВАНОВИЧ', 'ПОСТ 5', 'А001АА', 'ПЕТРОВ', 'ОПЕРАТОР')"),
        u("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM, STAT, NUM_VIDOH) VALUES (2, 77, '2012.05.06 08:00:00', 0, '0', -2147483646)"),
    };
    const QString sixQuestion = u(
        "Обнаруженная БД ведётся в формате, в который журнал этой программы не может записывать измерения.\n"
        "Для работы программы её нужно конвертировать: все записи перейдут в новую БД, а место составления, "
        "номер автомобиля и данные инспектора, которых в журнале этой программы нет, останутся в файле oldBASE.DBF.\n"
        "Начать конвертацию?");
    {
        // Generation 6 under "default", converted: its rows and its event carried, the old file kept whole,
        // and the journal files.
        Env env;
        env.ini().WriteString("Methods", "AppType", "default");
        makeGeneration(env.work, 6, sixRows);
        const QByteArray old = testutil::readFile(env.work + "/DATABASE/Base.DBF");
        env.boxes.Answer(IDYES);
        env.boxes.Answer(IDOK);
        env.boxes.Answer(IDCANCEL);
        login("1111");
        TfmMain w(env.app, env.programsJournal());
        ASSERT_TRUE(w.FormCreate()) << env.log().join("\n").toStdString();
        // Three boxes: the conversion question, the success message and the instruments question.
        ASSERT_EQ(env.boxes.Count(), 3);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, sixQuestion);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].flags, MB_YESNO | MB_ICONWARNING);
        EXPECT_EQ(env.boxes.AskedSoFar()[1].text, u("Конвертация Базы Данных успешно завершена!"));
        EXPECT_TRUE(env.log().contains(u("Проверка типа БД - Обнаруженная БД использует устаревший формат хранения данных [c3,6i]")));
        EXPECT_EQ(testutil::readFile(env.work + "/DATABASE/oldBASE.DBF"), old);
        EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 2"));

        const TVELTMeasurement m = measurement(9);
        w.Interface->OnMeasurements(&m, 0);
        EXPECT_TRUE(w.Interface->LastRecordFiled());
        EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 3"));
        TADOQuery q(w.ADOConnection.get());
        q.SetSQL("SELECT * FROM Base ORDER BY ID");
        q.Open();
        QStringList rows;
        // Each row is joined with '|'. IZM is formatted to three decimals, so 0.4567 reads
        // "0.457". Columns that generation 6 lacks, such as PAGE_FOOT, are compared with the
        // values the conversion gives them.
        for (; !q.Eof(); q.Next()) {
            QStringList r;
            for (const char* c : {"ID", "PRIBOR", "DATA_IZM", "OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "IZM", "STAT", "OPER", "NUM_VIDOH", "PAGE_FOOT"})
                r << (c == std::string_view("IZM") ? QString::number(q.FieldByName(c)->AsFloat(), 'f', 3) : q.FieldByName(c)->AsString());
            rows << r.join("|");
        }
        q.Close();
        // The third row is measurement(9): instrument 812, 10:00:09, result 0.090 and NUM_VIDOH 9,
        // filed after the two converted rows.
        EXPECT_EQ(rows.join("\n"), u("1|77|2012.05.06 07:08:09|ИВАНОВ|ИВАН|ИВАНОВИЧ|0.457|1|ОПЕРАТОР|12|0\n"
                                      "2|77|2012.05.06 08:00:00||||0.000|0||-2147483646|1\n"
                                      "3|812|2024.03.01 10:00:09||||0.090|0||9|0"));
        w.FormDestroy();
    }
    // Each refused case makes its table, answers the single box and expects no controller, with
    // the DATABASE folder listing and the table bytes unchanged.
    struct Refused {
        const char* what;
        std::function<void(const QString& work)> make;
        int answer; // to the first box
        QString text;
    };
    // A declined generation-6 conversion, and the photo journal's table under "default", which
    // lacks PAGE_FOOT and is refused with OK.
    const Refused refused[] = {
        {"generation 6, conversion declined", [&](const QString& work) { makeGeneration(work, 6, sixRows); }, IDNO, sixQuestion},
        {"the photo journal's table", [](const QString& work) { makeJournal(work, db::Schema::DefaultMp); }, IDOK,
         u("Найденная БД не подходит для журнала этой программы: в ней нет граф PAGE_FOOT, и измерения в неё не могут быть записаны.\n"
           "Возможно, в файле настроек VELT.ini указан не тот тип приложения (AppType=default).\n\n"
           "Программа будет закрыта, файл журнала оставлен как есть.")},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        Env env;
        env.ini().WriteString("Methods", "AppType", "default");
        c.make(env.work);
        const auto before = QDir(env.work + "/DATABASE").entryList(QDir::Files);
        const QByteArray table = testutil::readFile(env.work + "/DATABASE/Base.DBF");
        env.boxes.Answer(c.answer);
        int made = 0;
        {
            TfmMain w(env.app, env.options(&made));
            EXPECT_FALSE(w.FormCreate());
        }
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text, c.text);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(QDir(env.work + "/DATABASE").entryList(QDir::Files), before);
        EXPECT_EQ(testutil::readFile(env.work + "/DATABASE/Base.DBF"), table);
    }
}

// The work folder already has a journal, and an old database folder with upper-case file names is
// offered for moving. The move must fail and be reported, and the old files must stay where they
// were. Start-up then goes on with the existing journal.
TEST(MainForm, OldDatabaseNeverMovesOntoAJournalInTheWorkFolder)
{
    // The work folder already holds a journal; the old folder's table and memo (other letter case, as
    // copied from Windows) must not land beside it, nor its instrument table.
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    const QDir database(env.work + "/DATABASE");
    const QStringList before = database.entryList(QDir::Files);
    QStringList bytes;
    for (const QString& f : before)
        bytes << QString::fromLatin1(testutil::readFile(database.filePath(f)).toHex());
    QDir().mkpath(env.app + "/DATABASE");
    testutil::writeFile(env.app + "/DATABASE/BASE.DBF", "old table");
    testutil::writeFile(env.app + "/DATABASE/BASE.DBT", "old memo");
    testutil::writeFile(env.app + "/DATABASE/INFOPRIB.DBF", "old instruments");
    // Yes to the move, OK to its failure, Cancel to the instruments question.
    env.boxes.Answer(IDYES);
    env.boxes.Answer(IDOK);
    env.boxes.Answer(IDCANCEL);
    login("1111");
    {
        TfmMain w(env.app, env.options());
        EXPECT_TRUE(w.FormCreate());
        w.FormDestroy();
    }
    const auto asked = env.boxes.AskedSoFar();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, u("Не удалось переместить папку с Базой Данных программы: из %1 в %2").arg(env.app + "/DATABASE", env.work));
    EXPECT_EQ(asked[1].caption, u("Ошибка!"));
    // The check uses the upper-case names exactly, so it looks for the old files by the names they
    // were copied with.
    for (const char* f : {"BASE.DBF", "BASE.DBT", "INFOPRIB.DBF"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(QFileInfo::exists(env.app + "/DATABASE/" + f));
        EXPECT_FALSE(QFileInfo::exists(database.filePath(f)));
    }
    EXPECT_EQ(testutil::readFile(env.app + "/DATABASE/BASE.DBF"), "old table");
    QStringList after;
    for (const QString& f : before)
        after << QString::fromLatin1(testutil::readFile(database.filePath(f)).toHex());
    EXPECT_EQ(after, bytes);
}

// The record count and the edit command follow the current record. Wheel, double click and Del are
// checked against them, and then an empty result set.
TEST(MainForm, RecordCountAndEditCommandFollowTheJournal)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 3);
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    // Editable everywhere but on the first record.
    Recorder::editable = [&w] { return w.ADOQuery->RecNo() != 1; };

    w.ADOQuery->Open();
    EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 3"));
    EXPECT_TRUE(w.bDelete->isEnabled());
    EXPECT_FALSE(w.nDelete->isVisible());
    // Enabled but never visible, as at start-up.
    EXPECT_FALSE(w.bDelete->isVisible()); // never shown
    EXPECT_EQ(w.dUpdate->isEnabled(), w.ADOQuery->RecNo() != 1);
    EXPECT_EQ(w.nUpdate->isEnabled(), w.ADOQuery->RecNo() != 1);

    // Whatever moves the record refreshes the edit command: here the mouse wheel over the focused grid.
    QApplication::setActiveWindow(&w);
    w.DBGrid->setFocus();
    ASSERT_TRUE(w.DBGrid->hasFocus());
    w.ADOQuery->First();
    w.ADOQuery->Next();
    ASSERT_EQ(w.ADOQuery->RecNo(), 2);
    EXPECT_TRUE(w.dUpdate->isEnabled());
    // One notch up from record 2 reaches record 1, which the hook refuses, so the edit command
    // turns off.
    wheel(w.DBGrid->viewport(), 120);
    EXPECT_EQ(w.ADOQuery->RecNo(), 1);
    EXPECT_FALSE(w.dUpdate->isEnabled());
    wheel(w.DBGrid->viewport(), -120);
    EXPECT_EQ(w.ADOQuery->RecNo(), 2);
    EXPECT_TRUE(w.dUpdate->isEnabled());
    // Small steps of a touch pad add up to one row.
    for (int i = 0; i < 7; ++i)
        wheel(w.DBGrid->viewport(), -15);
    EXPECT_EQ(w.ADOQuery->RecNo(), 2);
    wheel(w.DBGrid->viewport(), -15);
    EXPECT_EQ(w.ADOQuery->RecNo(), 3);

    // Del, with or without Ctrl, never deletes: the window takes the key before the grid.
    for (auto mods : {Qt::NoModifier, Qt::ControlModifier}) {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, mods);
        QCoreApplication::sendEvent(w.DBGrid, &del);
    }
    EXPECT_EQ(w.ADOQuery->RecordCount(), 3);
    EXPECT_FALSE(env.calls.contains("DeleteRecords"));

    // Double click edits, only when the edit command is enabled.
    env.calls.clear();
    // The first double click is on record 3, which is editable, and calls OpenAct. After First,
    // record 1 is not editable, so the second does nothing. That leaves one OpenAct.
    w.DBGrid->OnDblClick(w.DBGrid);
    w.ADOQuery->First();
    w.DBGrid->OnDblClick(w.DBGrid);
    EXPECT_EQ(env.calls, QStringList{"OpenAct"});

    // An empty journal: nothing to edit or delete.
    w.ADOQuery->Close();
    // A filter no row matches gives an empty set, which must show a count of 0 and disable delete
    // and edit.
    w.ADOQuery->SetSQL("SELECT * FROM BASE WHERE ID > 100");
    w.ADOQuery->Open();
    EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 0"));
    EXPECT_FALSE(w.bDelete->isEnabled());
    EXPECT_FALSE(w.dUpdate->isEnabled());
    EXPECT_FALSE(w.nUpdate->isEnabled());
    // Cleared by hand. An ASSERT that ended the test earlier would leave the hook set.
    Recorder::editable = nullptr;
    w.FormDestroy();
}


// With the program's own controller, start-up makes the table and opens the whole journal. The
// settings dialog then passes values through the menu to the journal, and they reach the ini at
// shut-down.
TEST(MainForm, WithTheProgramsJournal)
{
    Env env;
    TfmMain::Options o = env.programsJournal();
    {
        TfmMain w(env.app, o);
        ASSERT_TRUE(env.start(w));
        // The journal controller made the table and shows the whole journal.
        EXPECT_TRUE(QFileInfo::exists(env.work + "/DATABASE/Base.DBF"));
        EXPECT_TRUE(w.ADOQuery->Active());
        EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 0"));
        // The new journal is empty, so there is no record to edit.
        EXPECT_FALSE(w.dUpdate->isEnabled());

        // The settings dialog through the menu, the facade and the journal.
        env.dialogs.Then<TfmSettings>([](TfmSettings* d) {
            // A slider value of 4 is expected in VELT.ini as JpegQuality 40.
            d->tbSaveJpegQuality->setValue(4);
            d->cbOnlyForAlkozamok->setChecked(true);
            d->bOK->click();
        });
        w.nSetting->trigger();
        w.FormDestroy();
    }
    EXPECT_EQ(env.boxes.Count(), 0);
    // The journal's settings were written at shut-down.
    EXPECT_EQ(env.ini().ReadInteger("Methods", "JpegQuality", 0), 40);
    EXPECT_TRUE(env.ini().ReadBool("Methods", "ProgUseOnlyForAlkozamok", false));
    EXPECT_TRUE(env.ini().ValueExists("Methods", "Video"));
}

// Reopening and moving the query during a burst must not re-enable the edit command. After
// EndBurst, the test reopens the query before checking that the command is back.
TEST(MainForm, EditStaysOffForTheLengthOfABurst)
{
    // While measurements stream in, the journal disables the edit command; filing a record moves the
    // current record (it is sought and shown), which must not bring the command back mid-burst.
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 3);
    TfmMain::Options o = env.programsJournal();
    TfmMain w(env.app, o);
    ASSERT_TRUE(env.start(w));
    ASSERT_TRUE(w.dUpdate->isEnabled());
    w.Interface->BeginBurst();
    w.ADOQuery->Close();
    w.ADOQuery->Open();
    ASSERT_FALSE(w.dUpdate->isEnabled());
    w.ADOQuery->First();
    w.ADOQuery->Last();
    EXPECT_FALSE(w.dUpdate->isEnabled());
    // The end of the burst gives it back.
    w.Interface->EndBurst();
    w.ADOQuery->Close();
    w.ADOQuery->Open();
    EXPECT_TRUE(w.dUpdate->isEnabled());
    w.ADOQuery->First();
    EXPECT_TRUE(w.dUpdate->isEnabled());
    w.FormDestroy();
}

// Saves a picture of the window in the build folder for people to look at. The size is checked at
// the 1049 by 668 window the next layout test also uses.
TEST(MainForm, ScreenshotForAPerson)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 3);
    TfmMain::Options o = env.programsJournal();
    TfmMain w(env.app, o);
    ASSERT_TRUE(env.start(w));
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1049, 668));
    const QString out = QStringLiteral(VELT_BINARY_DIR "/screenshots/main-window.png");
    QDir().mkpath(QFileInfo(out).path());
    EXPECT_TRUE(shot.save(out));
    w.FormDestroy();
}

// A journal file that cannot be used ends start-up with one box. There is no conversion question,
// no login and no controller, and the file bytes stay unchanged. The data layer's own wording goes
// to the log, never to the box.
TEST(MainForm, AJournalThatCannotBeUsedIsToldAndNeverWritten)
{
    struct Case {
        const char* what;
        std::function<void(const QString& base)> spoil;
        const char* caption;
        QStringList textParts;
        // Null where the case has no data-layer text to look for in the log.
        const char* logged; // the data layer's own words: in the log, never in the box
    };
    const Case cases[] = {
        {"record length that disagrees with the fields", dbfixture::spoil::recordLength,
         "Ошибка!", {u("повреждён"), u("оставлен как есть")}, "records of"},
        {"count that leaves records uncounted", dbfixture::spoil::recordCount,
         "Ошибка!", {u("повреждён: его заголовок не согласуется с содержимым")}, "more bytes after them"},
        {"a folder where the file should be",
         [](const QString& base) {
             QFile::remove(base);
             QDir().mkpath(base);
         },
         "Ошибка!", {u("Не удаётся открыть файл журнала"), u(": на месте файла журнала находится папка.")}, "Is a directory"},
        {"a damaged name that would make it look older",
         [](const QString& base) { dbfixture::spoil::columnName(base, "INSP_NUMB", "INSP_NUMC"); },
         "VELT. Внимание!", {u("Найденная БД имеет Неизвестную структуру."), u("оставлен как есть")}, nullptr},
        {"columns of no generation",
         [](const QString& base) {
             QFile::remove(base);
             QFile::remove(QString(base).replace(".DBF", ".DBT"));
             dbf::Table::create(base, {{"A", 'N', 5, 0}, {"B", 'C', 10, 0}});
         },
         "VELT. Внимание!", {u("Найденная БД имеет Неизвестную структуру."), u("оставлен как есть")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        makeJournal(env.work, db::Schema::DefaultMp);
        insertRows(env.work, 3);
        const QString base = env.work + "/DATABASE/Base.DBF";
        c.spoil(base);
        // Empty when a folder stands where the file was, so the byte check below is skipped for
        // that case.
        const QByteArray before = QFileInfo(base).isFile() ? testutil::readFile(base) : QByteArray();
        int made = 0;
        {
            TfmMain w(env.app, env.options(&made));
            EXPECT_FALSE(w.FormCreate());
            EXPECT_FALSE(w.isVisible());
        }
        // Told once, never offered a conversion, no login, nothing written.
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u(c.caption));
        for (const QString& part : c.textParts)
            EXPECT_TRUE(env.boxes.AskedSoFar()[0].text.contains(part)) << env.boxes.AskedSoFar()[0].text.toStdString();
        if (c.logged) {
            EXPECT_FALSE(env.boxes.AskedSoFar()[0].text.contains(c.logged)) << env.boxes.AskedSoFar()[0].text.toStdString();
            EXPECT_TRUE(env.log().join("\n").contains(c.logged));
        }
        EXPECT_FALSE(env.log().contains(u("Запрос Логина-Пароля...")));
        EXPECT_EQ(made, 0);
        if (!before.isEmpty()) {
            EXPECT_EQ(testutil::readFile(base), before);
        }
    }
    {
        // Held by another program: told why.
        Env env;
        makeJournal(env.work, db::Schema::DefaultMp);
        // This process holds the file open through LockedFile. The box must say the journal is
        // open in another program, and the log keeps the data layer's English text.
        dbf::LockedFile other(env.work + "/DATABASE/Base.DBF", dbf::LockedFile::Mode::OpenExisting);
        TfmMain w(env.app, env.options());
        EXPECT_FALSE(w.FormCreate());
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_TRUE(env.boxes.AskedSoFar()[0].text.contains(u(": файл журнала открыт другой программой."))) << env.boxes.AskedSoFar()[0].text.toStdString();
        EXPECT_TRUE(env.log().join("\n").contains("in use by another program"));
    }
}

// The "default" journal can be read at any window size: every column shows its title and the texts its rows
// paint whole (by the fonts they are drawn in), the grid fills its width, and no command that would do nothing
// (the consolidated report) is offered.
TEST(MainForm, TheDefaultJournalShowsItsTitlesAndValuesWholeAtTheWindowsSize)
{
    Env env;
    env.ini().WriteString("Methods", "AppType", "default");
    makeJournal(env.work, db::Schema::Default);
    {
        TADOConnection connection;
        connection.SetConnectionString("FILE NAME=" + env.work + "/connect.udl");
        connection.Open();
        TADOQuery insert(&connection);
        insert.SetSQL(u("INSERT INTO Base (ID, PRIBOR, DATA_IZM, OBSL_FAM, OBSL_NAME, OBSL_PAT, IZM, STAT, OPER, NUM_VIDOH, PAGE_FOOT) "
                        "VALUES (1, 4321, '2012.05.06 07:08:09', 'КОНСТАНТИНОПОЛЬСКИЙ', 'АЛЕКСАНДРА', 'ВИКТОРОВНА', 1.234, '1', 'ПЕТРОВ', 123456, '0')"));
        insert.ExecSQL();
        // Six more rows whose NUM_VIDOH values count up from -2147483647, each with its own
        // minute.
        for (int code = 0; code < 6; ++code) {
            insert.SetSQL(QStringLiteral("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM, STAT, NUM_VIDOH, PAGE_FOOT) "
                                         "VALUES (%1, 4321, '2012.05.06 08:0%2:00', 0, '0', %3, '1')")
                              .arg(code + 2).arg(code).arg(-2147483647 + code));
            insert.ExecSQL();
        }
    }
    TfmMain w(env.app, env.programsJournal());
    ASSERT_TRUE(env.start(w));
    EXPECT_FALSE(w.N2->isVisible());
    TDBGridEx& grid = *w.DBGrid;
    TDataSet& view = *grid.DataLink()->DataSet();
    for (const int width : {1049, 1600}) {
        SCOPED_TRACE(width);
        w.resize(width, 668);
        QCoreApplication::processEvents();
        const QFontMetrics cell(grid.Font().ToQFont());
        // Starts with the first column's width plus its line. Each data column adds its width plus
        // one, and the sum must equal ClientWidth.
        int used = grid.ColWidths(0) + 1;
        for (int c = 0; c < grid.Columns().Count(); ++c) {
            SCOPED_TRACE(c);
            TColumnEx* column = grid.Columns().GetColumn(c);
            const int colWidth = grid.ColWidths(c + 1);
            used += colWidth + 1;
            EXPECT_LE(QFontMetrics(column->Title().GetFont().ToQFont()).horizontalAdvance(column->Title().Caption()), colWidth);
            for (view.First(); !view.Eof(); view.Next()) {
                // At the narrower width the name column gets only what is left, so its values are
                // not required to fit.
                if (c == 1 && width < 1600)
                    continue; // the names take what the window leaves
                const TCellLook look = DefaultCellLook(TDataSetRow(view), c, false);
                int right = 0, left = 0;
                // Right-aligned and left-aligned pieces are measured apart, each keeping its
                // widest text.
                for (const TCellLook::Piece& p : look.Pieces)
                    (p.Right ? right : left) = std::max(p.Right ? right : left, cell.horizontalAdvance(p.Text));
                if (c == 0)
                    left = cell.horizontalAdvance(view.FieldByName("DATA_IZM")->AsString());
                EXPECT_LE(right, 30) << "a value drawn from 30 pixels left of the edge";
                // With a left text of 100 pixels and a right piece, the column needs at least 2 +
                // 100 + 30 = 132 pixels.
                EXPECT_LE(2 + left + (right ? 30 : 0), colWidth);
            }
        }
        EXPECT_EQ(used, grid.ClientWidth());
    }
    w.FormDestroy();

    // The photo journal has its consolidated report.
    Env mp;
    TfmMain m(mp.app, mp.programsJournal());
    ASSERT_TRUE(mp.start(m));
    EXPECT_TRUE(m.N2->isVisible());
    m.FormDestroy();
}

// The photo journal's memo file with photos in it, and no table: a new journal is never made over it, and
// the operator is told in Russian at each start (not the data layer's refusal with its CREATE statement).
TEST(MainForm, APhotoFileWithoutItsJournalIsToldAtEachStartAndKept)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    const QString base = env.work + "/DATABASE/Base.DBF", memo = env.work + "/DATABASE/Base.DBT";
    {
        // The block ends the table object's life, so the row is in the files before the table file
        // is removed.
        auto table = dbf::Table::open(base);
        std::vector<QVariant> row(table->columns().size());
        row[0] = 1;
        row[size_t(table->columnIndex("OBSL_PHOTO"))] = QByteArray("\xFF\xD8 a photo \xFF\xD9");
        table->append(row);
    }
    ASSERT_TRUE(QFile::remove(base));
    const QByteArray photos = testutil::readFile(memo);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        env.boxes.Clear();
        {
            TfmMain w(env.app, env.options());
            EXPECT_FALSE(w.FormCreate());
        }
        ASSERT_EQ(env.boxes.Count(), 1);
        EXPECT_EQ(env.boxes.AskedSoFar()[0].text,
                  u("В папке журнала есть файл фотографий журнала %1, но нет самого журнала %2.\n"
                    "Программа не создаёт новый журнал поверх этого файла, чтобы фотографии не пропали: верните файл "
                    "журнала на место или перенесите файл фотографий в другую папку.\n\nПрограмма будет закрыта.")
                      .arg(memo, base));
        EXPECT_EQ(testutil::readFile(memo), photos);
        EXPECT_FALSE(QFileInfo::exists(base));
    }
}

// A command whose data layer fails tells the operator in Russian; the English and the statement go to the log.
TEST(MainForm, ACommandsDataErrorIsToldInRussianAndLoggedWhole)
{
    Env env;
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    Recorder::onShowAll = [] {
        throw EDatabaseError("cannot read /x/DATABASE/Base.DBF: " + QString::fromLocal8Bit(std::strerror(EIO)) +
                             ". Statement: SELECT * FROM Base ORDER BY DATA_IZM");
    };
    QTest::keyClick(w.DBGrid, Qt::Key_F5);
    // Cleared right after the key, before any assertion can end the test.
    Recorder::onShowAll = nullptr;
    ASSERT_EQ(env.boxes.Count(), 1);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, u("Не удалось выполнить действие с журналом: ошибка чтения или записи диска.\n"
                                                "Подробности записаны в протокол программы."));
    EXPECT_TRUE(env.log().join("\n").contains("Statement: SELECT * FROM Base ORDER BY DATA_IZM"));
    w.FormDestroy();
}

// Cutting 100 bytes off a three-row table is expected to lose one row. The program warns, names
// both counts, and opens with the two whole rows.
TEST(MainForm, AJournalCutInsideItsRecordsIsToldThenOpenedWithTheWholeOnes)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 3);
    const QString base = env.work + "/DATABASE/Base.DBF";
    QByteArray b = testutil::readFile(base);
    testutil::writeFile(base, b.left(b.size() - 100));
    // OK to the warning, then Cancel to the instruments question. Start-up goes on to the login.
    env.boxes.Answer(IDOK);
    env.boxes.Answer(IDCANCEL);
    login("1111");
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(w.FormCreate());
    ASSERT_EQ(env.boxes.Count(), 2);
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text,
              u("Файл журнала %1 обрезан: в нём не хватает записей: 1.\nЖурнал будет открыт с уцелевшими записями: 2.").arg(base));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u("Внимание!"));
    EXPECT_TRUE(env.log().contains(u("Проверка БД - файл журнала обрезан: не хватает 1 записей, целых записей 2")));
    EXPECT_TRUE(env.log().contains(u("Вход выполнил оператор: 'ОПЕРАТОР'")));
    w.FormDestroy();
}

TEST(MainForm, AWorkFolderThatCannotBeWrittenEndsTheProgramAtOnce)
{
    // A folder not even the superuser can write in.
    TempDir dir;
    QDir().mkpath(dir.file("app"));
    // The work folder is a link to a process entry under /proc.
    ASSERT_TRUE(QFile::link("/proc/1", dir.file("app/MyDocuments")));
    try {
        // Built without options: the constructor itself is expected to throw, naming the folder
        // and saying the program will close.
        TfmMain w(dir.file("app"));
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(u("В рабочую папку %1 нельзя записывать (").arg(dir.file("app/MyDocuments")))) << e.what();
        EXPECT_TRUE(text.endsWith(u("программа не может вести журнал измерений и будет закрыта."))) << e.what();
    }
}

// With a permissive umask and a work folder set to 0755, the program must still leave the folder
// at 0700 and its files at 0600.
TEST(MainForm, WhatTheProgramKeepsIsItsOwnersOnly)
{
    // The saved umask is restored at the end so later tests keep the usual mode.
    const mode_t saved = ::umask(022);
    PrivateFilesFromNowOn();
    {
        Env env;
        ::chmod(QFile::encodeName(env.work).constData(), 0755);
        TfmMain w(env.app, env.programsJournal());
        ASSERT_TRUE(env.start(w));
        w.FormDestroy();
        auto mode = [](const QString& path) {
            struct stat st {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
            return st.st_mode & 0777;
        };
        EXPECT_EQ(mode(env.work), 0700u);
        for (const char* file : {"DATABASE/Base.DBF", "DATABASE/Base.DBT", "DATABASE/InfoPrib.DBF", "VELT.ini", "test_app.log"})
            EXPECT_EQ(mode(env.work + "/" + file), 0600u) << file;
    }
    ::umask(saved);
}


// With the table at a size limit, each failing burst is told once, and every unfiled measurement
// is logged with its columns and bytes. After the limit is lifted the next one is filed.
TEST(MainForm, AMeasurementThatCannotBeFiledIsToldOncePerBurstAndLoggedWhole)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 200);
    TfmMain w(env.app, env.programsJournal());
    ASSERT_TRUE(env.start(w));
    const QString base = env.work + "/DATABASE/Base.DBF";
    const qint64 size = QFileInfo(base).size();
    // The log must be clearly smaller than the table, so the limit that stops the table leaves the
    // log room to keep growing.
    ASSERT_GT(size, QFileInfo(env.work + "/test_app.log").size() + 20000) << "the log must stay writable";

    // A full disk, played by a file size limit the table is at.
    FileSizeLimit full(size + 10);
    env.boxes.Answer(IDOK);
    env.boxes.Answer(IDOK);
    // Three failures in one burst give one box, and two more in the next burst give a second. The
    // two queued OKs answer them.
    EXPECT_FALSE(handOverBurst(w, 1, 3));
    EXPECT_EQ(env.boxes.Count(), 1);
    EXPECT_FALSE(handOverBurst(w, 10, 2));
    full.Lift();
    ASSERT_EQ(env.boxes.Count(), 2);
    // In the operator's words; the data layer's text and its statement go to the log only.
    EXPECT_EQ(env.boxes.AskedSoFar()[0].text, TUnfiledNotice::Text(u("файл журнала достиг предельного размера"),
                                                                   u("прибор 0812, 2024.03.01 10:00:01, 0.010 мг/л")));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].caption, u("Ошибка!"));
    EXPECT_EQ(env.boxes.AskedSoFar()[0].icon(), MB_ICONERROR);

    // Each one is in the log whole: its columns and its bytes.
    QStringList unfiled;
    for (const QString& line : env.log())
        if (line.startsWith(u("NewMeasure - error: измерение не записано в журнал (")))
            unfiled << line;
    // 3 + 2 unfiled measurements give five log lines.
    ASSERT_EQ(unfiled.size(), 5);
    const TVELTMeasurement first = measurement(1);
    EXPECT_TRUE(unfiled[0].contains("PRIBOR=812 DATA_IZM=2024.03.01 10:00:01 NUM_VIDOH=1 IZM=0.010")) << unfiled[0].toStdString();
    // The line ends with the record's raw bytes as hex, compared with measurement(1)'s bytes.
    EXPECT_TRUE(unfiled[0].endsWith(" record=" + QByteArray(reinterpret_cast<const char*>(&first), sizeof first).toHex()));

    // Room again: the next one is filed, after the 200 that were there.
    EXPECT_TRUE(handOverBurst(w, 20, 1));
    EXPECT_EQ(env.boxes.Count(), 2);
    // 200 inserted rows plus the one now filed. The five unfiled ones were logged rather than
    // kept.
    EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 201"));
    w.FormDestroy();
}

// A disk that takes neither the journal nor the log: the results stay in memory and the box says so (never that
// the log holds them); once there is room they are filed. What is still kept when the program ends goes whole to
// standard error.
TEST(MainForm, AResultNeitherTheJournalNorTheLogTakesIsKeptInMemoryUntilThereIsRoom)
{
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 200);
    TfmMain w(env.app, env.programsJournal());
    ASSERT_TRUE(env.start(w));
    const QString table = env.work + "/DATABASE/Base.DBF", logFile = env.work + "/test_app.log";

    // A full disk, played by a file size limit that neither the table nor the log grows past.
    const auto full = [&] { return std::make_unique<FileSizeLimit>(std::min(QFileInfo(table).size(), QFileInfo(logFile).size())); };
    auto unfiledLines = [&] {
        int n = 0;
        for (const QString& line : env.log())
            n += line.startsWith(u("NewMeasure - error: измерение не записано в журнал (")) ? 1 : 0;
        return n;
    };

    auto limit = full();
    EXPECT_FALSE(handOverBurst(w, 1, 3));
    limit->Lift();
    ASSERT_EQ(env.boxes.Count(), 1);
    // The false argument selects the text that does not send the operator to the log.
    EXPECT_EQ(env.boxes.Texts()[0], TUnfiledNotice::Text(u("файл журнала достиг предельного размера"),
                                                       u("прибор 0812, 2024.03.01 10:00:01, 0.010 мг/л"), false));
    EXPECT_EQ(unfiledLines(), 0);

    // Room again: the next burst's end files them, with it.
    EXPECT_TRUE(handOverBurst(w, 20, 1));
    // 200 rows, the 3 kept ones and the new one: 204.
    EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 204"));
    EXPECT_EQ(unfiledLines(), 0);
    EXPECT_EQ(env.boxes.Count(), 1);

    // Neither again, and the program ends meanwhile: each one whole on standard error, and nowhere else.
    limit = full();
    EXPECT_FALSE(handOverBurst(w, 30, 2));
    // Standard error is captured only around FormDestroy. The limit stays until after the capture,
    // so shut-down also meets a full disk.
    testing::internal::CaptureStderr();
    w.FormDestroy();
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());
    limit->Lift();
    QStringList kept;
    for (const QString& line : errors.split('\n'))
        if (line.startsWith(QString::fromUtf8(TKeptMeasurements::StandardErrorPrefix())))
            kept << line;
    // Measurements 30 and 31 were kept, so exactly two prefixed lines, each holding one record's
    // bytes as hex.
    ASSERT_EQ(kept.size(), 2) << errors.toStdString();
    for (int i : {30, 31}) {
        const TVELTMeasurement m = measurement(i);
        EXPECT_EQ(kept.filter(QString::fromLatin1("record=" + QByteArray(reinterpret_cast<const char*>(&m), sizeof m).toHex())).size(), 1);
    }
    EXPECT_EQ(unfiledLines(), 0);
}

// The real road of a result: pushed by a driver, handed over by the manager, the bursts told by the watchdog.
// A box held open lets the rest of its burst through and is the burst's only box; a burst that fails while it
// is open gets a box of its own once it is answered. The record count beside the grid stays the grid's.
TEST(MainForm, AFailingBurstIsToldOnceHoweverLongItsBoxStaysOpen)
{
    for (const bool mp : {true, false}) {
        SCOPED_TRACE(mp ? "default_mp" : "default");
        Env env;
        if (!mp)
            env.ini().WriteString("Methods", "AppType", "default");
        makeJournal(env.work, mp ? db::Schema::DefaultMp : db::Schema::Default);
        insertRows(env.work, 200);
        TfmMain w(env.app, env.programsJournal());
        ASSERT_TRUE(env.start(w));
        const TStackHooks stack = w.Manager->StackHooks();
        const TControlMeasure& watchdog = *w.Manager->Watchdog();
        auto push = [&](int first, int n) {
            for (int i = first; i < first + n; ++i) {
                const TVELTMeasurement m = measurement(i);
                ASSERT_TRUE(PushMeasurement(stack, &m));
            }
        };
        // Both conditions: the manager has delivered n measurements, and the watchdog has ended
        // the burst.
        auto handedOver = [&](uint32_t n) { return stack.Tally->Delivered == n && !watchdog.InBurst(); };
        auto countMatchesGrid = [&] {
            EXPECT_TRUE(w.DBGrid->isEnabled());
            EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: %1").arg(w.DBGrid->DataLink()->DataSet()->RecordCount()));
        };

        // A full disk, played by a file size limit the table is at.
        FileSizeLimit full(QFileInfo(env.work + "/DATABASE/Base.DBF").size() + 10);

        // The boxes of this part are read from this port.
        TScriptedMessageBoxPort boxes;
        bool secondPushed = false, firstOpen = false;
        // The first box stays open, the event loop running under it as under a real modal box, over the rest of
        // its burst, the burst's end and a whole second burst; no other box opens meanwhile.
        boxes.Then([&](const TScriptedMessageBoxPort::Asked& box) {
            firstOpen = true;
            EXPECT_TRUE(testutil::PumpUntil(
                [&] {
                    if (!secondPushed && handedOver(8)) {
                        push(20, 3);
                        secondPushed = true;
                    }
                    return secondPushed && handedOver(11);
                },
                60000))
                << "the first box held for ever";
            EXPECT_EQ(boxes.Count(), 1) << "a box opened over the first";
            firstOpen = false;
            return DefaultResult(box.flags);
        });
        // Eight failing measurements start the first burst. The wait ends when all 11 are handed
        // over, the first box is closed and the second burst's box has been asked.
        push(1, 8);
        ASSERT_TRUE(testutil::PumpUntil([&] { return handedOver(11) && !firstOpen && boxes.Count() == 2; }, 60000))
            << boxes.Count();
        countMatchesGrid();

        // A burst whose box is answered at once, while its results still come: one box again.
        push(30, 4);
        ASSERT_TRUE(testutil::PumpUntil([&] { return handedOver(15); }, 60000));
        QCoreApplication::processEvents();
        full.Lift();
        ASSERT_EQ(boxes.Count(), 3);
        // The second box names measurement 22, the last of the second burst.
        EXPECT_EQ(boxes.Texts()[1], TUnfiledNotice::Text(u("файл журнала достиг предельного размера"),
                                                       u("прибор 0812, 2024.03.01 10:00:22, 0.220 мг/л")));
        for (const QString& text : boxes.Texts())
            EXPECT_FALSE(text.contains("INSERT") || text.contains("File too large")) << text.toStdString();
        countMatchesGrid();
        int logged = 0;
        for (const QString& line : env.log())
            logged += line.startsWith(u("NewMeasure - error: измерение не записано в журнал (")) ? 1 : 0;
        // Every unfiled measurement is logged: 8 + 3 + 4 = 15.
        EXPECT_EQ(logged, 15);

        // Room again: filed, and nothing told.
        push(40, 1);
        ASSERT_TRUE(testutil::PumpUntil([&] { return handedOver(16); }, 60000));
        // The 16th is filed, so the unfiled tally stays at 15 and the count reads 200 + 1.
        EXPECT_EQ(stack.Tally->Unfiled, 15u);
        EXPECT_EQ(boxes.Count(), 3);
        EXPECT_EQ(w.StatusPanels[3]->text(), u("Всего записей: 201"));
        countMatchesGrid();
        w.FormDestroy();
    }
}

// Real key presses through the window system reach every menu item by F10 or a lone Alt, and the
// grid keeps its record throughout. The test needs a window manager and is skipped without one.
TEST(MainFormOnScreen, F10OrALoneAltReachesEveryMenuItemAndTheGridKeepsItsRow)
{
    if (qEnvironmentVariableIsEmpty("VELT_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager: ctest runs it as app.UnderWindowManager";
    Env env;
    makeJournal(env.work, db::Schema::DefaultMp);
    insertRows(env.work, 3);
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    w.ADOQuery->Open();
    w.ADOQuery->First();
    testutil::Activate(w);
    ASSERT_TRUE(testutil::PumpUntil([&] { return w.DBGrid->hasFocus(); }, 30000));
    ASSERT_TRUE(testutil::KeyboardIn(w));
    const auto where = [&] {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* active = QApplication::activeWindow();
        return "focus " + (focus ? testutil::DialogScript::NameOf(*focus) : std::string("none")) + ", active " +
               (active ? testutil::DialogScript::NameOf(*active) : std::string("none"));
    };
    // The rest state: no menu open, the bar without focus, the grid focused and the window active.
    const auto atRest = [&] {
        return !QApplication::activePopupWidget() && !w.menuBar()->hasFocus() && w.DBGrid->hasFocus() &&
               w.isActiveWindow();
    };

    // The menus opened and left: the grid took none of the keys, and has the keyboard back.
    testutil::TypeKeys("F10 Down Right Left Escape Escape");
    ASSERT_TRUE(testutil::PumpUntil(atRest, 30000));
    testutil::TypeKeys("F10 F10");
    ASSERT_TRUE(testutil::PumpUntil(atRest, 30000));
    EXPECT_EQ(w.ADOQuery->RecNo(), 1);
    testutil::TypeKeys("Down");
    EXPECT_TRUE(testutil::PumpUntil([&] { return w.ADOQuery->RecNo() == 2; }, 30000)) << "the grid lost the keyboard";

    // Each helper returns a predicate for PumpUntil to poll. They capture env by reference and the
    // text pointer by value.
    const auto called = [&](const char* call) { return [&env, call] { return env.calls.contains(QString::fromLatin1(call)); }; };
    const auto shown = [&](const char* dialog) {
        return [&env, dialog] { return env.dialogs.Shown.contains(QString::fromLatin1(dialog)); };
    };
    const auto told = [&](const char* text) {
        return [&env, text] { return !env.boxes.Texts().isEmpty() && env.boxes.Texts().back().startsWith(u(text)); };
    };
    struct Case {
        const char* keys; // the road to the item; Return runs it
        QAction* item;
        std::function<bool()> ran;
    };
    // Each item's key path from the rest state and the sign that it ran: a controller call, a
    // dialog shown or a box text.
    const Case cases[] = {
        {"Alt_L Down", w.nNew, called("NewAct")},
        {"F10 Down Down Down", w.nLoadBasePribor, told("Не могу выполнить команду!")},
        {"F10 Right Down Down Down", w.nFiltr, called("ShowFilterDialog")},
        {"F10 Right Right", w.nPrint, called("ShowJournalReport")},
        {"F10 Right Right Right", w.N2, called("ShowConsReport")},
        {"F10 Right Right Right Right Down", w.nSetting, shown("TfmSettings")},
        {"F10 Right Right Right Right Down Down", w.nShowManager, shown("TfmFormManager")},
        {"F10 Right Right Right Right Right", w.nChangeOper, shown("TfmLogin")},
        {"F10 Right Right Right Right Right Right", w.N1, shown("TfmEditOper")},
        {"F10 Left", w.nExit, told("Вы действительно хотите закрыть программу?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A No is queued before each case, so the exit question in the last case is declined and
        // the program stays.
        env.boxes.Answer(IDNO);
        testutil::TypeKeys(c.keys);
        ASSERT_TRUE(testutil::PumpUntil([&] { return testutil::KeyboardOn(*w.menuBar()) == c.item; }, 30000))
            << "the keyboard is on " << (testutil::KeyboardOn(*w.menuBar()) ? testutil::KeyboardOn(*w.menuBar())->text().toStdString() : "no item");
        testutil::TypeKeys("Return");
        EXPECT_TRUE(testutil::PumpUntil(c.ran, 30000)) << "the item did not run";
        ASSERT_TRUE(testutil::PumpUntil(atRest, 30000)) << where();
        // After a dialog the keyboard is back where the next keys will be typed, not only in Qt's account.
        ASSERT_TRUE(testutil::KeyboardIn(w));
    }
    EXPECT_EQ(w.OperatorName, u("ОПЕРАТОР"));
    EXPECT_EQ(env.terminated, 0);
    // The grid is still on record 2 after every item has run.
    EXPECT_EQ(w.ADOQuery->RecNo(), 2);
    w.FormDestroy();
}

// The program closes with print jobs followed on a service that holds every request it is asked: the close
// does not wait for the service, the jobs are logged as last seen, and nothing is told after it.
TEST(MainForm, ClosingWithPrintJobsASilentServiceHoldsDoesNotWaitForIt)
{
    Env env;
    const testutil::PrintServiceTimeout serviceLimit(std::chrono::seconds(120));
    testutil::SilentService silent;
    ASSERT_TRUE(silent.Listening());
    TfmMain w(env.app, env.options());
    ASSERT_TRUE(env.start(w));
    for (int id : {21, 22})
        rpPrintPort(TLanguage::Russian).JobTaken({"Office", id, "Journal"});
    ASSERT_TRUE(testutil::PumpUntil([&] { return silent.Accepted() >= 2; }, 60000));

    env.boxes.Answer(IDYES);
    w.close();
    QElapsedTimer closing;
    closing.start();
    w.FormDestroy();
    // Shut-down must finish within the prompt limit, well under the service timeout set above.
    EXPECT_LT(closing.elapsed(), testutil::kPromptMs);
    EXPECT_EQ(PrintJobsFollowed(), 0);
    EXPECT_TRUE(testutil::PumpUntil([&] { return silent.Open() == 0; }, testutil::kPromptMs));
    EXPECT_EQ(env.boxes.Count(), 1) << "only the question whether to close";
    const QStringList log = env.log();
    for (const char* job : {"job 21", "job 22"})
        EXPECT_TRUE(log.filter(QString("Print: %1 \"Journal\" on \"Office\" not asked yet as the program closes").arg(job)).size() == 1)
            << log.join('\n').toStdString();
}

// "medic" and "police" keep no journal: what the instruments deliver is logged whole as not filed, and the manager
// counts it so (a memory download then says none was filed), never as filed unseen; so does the close, for what it
// hands over itself.
TEST(MainForm, WithoutAJournalAMeasurementIsLoggedAsNotFiled)
{
    for (const char* type : {"medic", "police"}) {
        SCOPED_TRACE(type);
        Env env;
        env.ini().WriteString("Methods", "AppType", type);
        TfmMain w(env.app, env.programsJournal());
        ASSERT_TRUE(env.start(w));
        ASSERT_FALSE(w.Interface->HasController());
        const TStackHooks stack = w.Manager->StackHooks();
        const TVELTMeasurement first = measurement(1), second = measurement(2);
        ASSERT_TRUE(PushMeasurement(stack, &first));
        ASSERT_TRUE(PushMeasurement(stack, &second));
        ASSERT_TRUE(testutil::PumpUntil([&] { return stack.Tally->Delivered == 2 && !w.Manager->Watchdog()->InBurst(); }, 60000));
        EXPECT_EQ(stack.Tally->Unfiled, 2u);
        // The manager hands over one at a time on the main thread, which does not run before the close.
        for (int i = 3; i <= 22; ++i) {
            const TVELTMeasurement m = measurement(i);
            ASSERT_TRUE(PushMeasurement(stack, &m));
        }
        w.FormDestroy();

        const QStringList log = env.log();
        // One summary line with zero filed, and no line about measurements handed to a journal at
        // shut-down.
        EXPECT_EQ(log.filter(QRegularExpression(u("^Измерений при закрытии: \\d+; записано в журнал: 0; не записано в журнал: \\d+"))).size(), 1)
            << log.join('\n').toStdString();
        EXPECT_TRUE(log.filter(u("Измерений передано в журнал при закрытии")).isEmpty());
        QStringList unfiled;
        for (const QString& line : log)
            if (line.startsWith(u("NewMeasure - error: измерение не записано в журнал (")))
                unfiled << line;
        // 2 handed over during the run plus 20 at shut-down: 22 lines.
        ASSERT_EQ(unfiled.size(), 22) << log.join("\n").toStdString();
        // Each record whole, as its bytes.
        for (const TVELTMeasurement* m : {&first, &second}) {
            const QByteArray hex = QByteArray(reinterpret_cast<const char*>(m), sizeof *m).toHex();
            EXPECT_EQ(unfiled.filter(QString::fromLatin1("record=" + hex)).size(), 1);
        }
        EXPECT_FALSE(QFileInfo::exists(env.work + "/DATABASE/Base.DBF"));
        EXPECT_EQ(env.boxes.Count(), 0);
    }
}

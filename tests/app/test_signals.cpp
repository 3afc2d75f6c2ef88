// The session's end: SIGTERM (a logout, a shutdown, `kill`), SIGINT and SIGHUP sent to a program running in a
// process of its own close it as its window's close does. Every result an instrument handed over is then a
// journal row or a log line, a conversion in progress leaves the old journal as its cancel does, and a second
// signal ends the process at once.
//
// The program runs as main() runs it (RunProgram), in a child of this test program that runs the same test with
// the child's folder in its environment; the start-up case runs the real program file.
#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "ProgramFolder.h"
#include "Devices/Manager.h"
#include "Devices/MeasurementStack.h"
#include "common/SimProcess.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "db/ConversionFiles.h"
#include "db/JournalSchemas.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/Synchronize.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/TerminationSignals.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using rtl::u;

constexpr const char* kChildFolder = "VELT_SIGNAL_CHILD";
// The results the child holds before it says "held": every one the simulator prints.
constexpr const char* kChildExpects = "VELT_SIGNAL_EXPECT";
// The child gets stuck once it has heard its first signal, so that the second one finds it closing.
constexpr const char* kChildSticks = "VELT_SIGNAL_STICK";

QString childFolder()
{
    return qEnvironmentVariable(kChildFolder);
}

// A line to the parent, whole.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// A file that may not be there yet, as it is now.
QString textOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// In the child: the program, logged in as the operator, every box answered by its default and named to the parent.
void runProgramInChild()
{
    ctl::TScriptedMessageBoxPort boxes;
    testutil::DialogScript dialogs;
    // A conversion the signal stops never gets to the login; were it to, the login would be cancelled.
    if (qEnvironmentVariableIsSet("VELT_SIGNAL_CONVERT")) {
        boxes.Answer(ctl::IDYES);
    } else {
        dialogs.Then<TfmLogin>([](TfmLogin* d) {
            d->cbLoginName->setCurrentText(u("ОПЕРАТОР"));
            d->eLoginPassword->setText(QStringLiteral("1111"));
            d->bOk->click();
        });
    }

    // Says once when the manager holds every result the simulator prints, and how many are still in memory.
    const int expects = qEnvironmentVariableIntValue(kChildExpects);
    bool said = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<TfmMain*>(w);
            if (said || !main || !main->Manager)
                continue;
            const TStackHooks stack = main->Manager->StackHooks();
            const int held = StackCount(stack);
            if (expects > 0 && int(stack.Tally->Delivered + stack.Tally->Refused) + held >= expects) {
                said = true;
                say("held %d\n", held);
            }
        }
    });
    watch.start();

    std::atomic<bool> over{false};
    std::thread sticker;
    if (qEnvironmentVariableIsSet(kChildSticks)) {
        sticker = std::thread([&] {
            if (!testutil::WaitUnserved([&] { return over || sys::TTerminationSignals::Received() != 0; }, 60000) || over)
                return;
            ctl::Synchronize([&] {
                say("stuck\n");
                testutil::WaitUnserved([&] { return over.load(); }, 60000);
            });
        });
    }

    RunProgram(childFolder() + "/app");
    over = true;
    if (sticker.joinable())
        sticker.join();
    for (const QString& text : boxes.Texts())
        say("box %s\n", QString(text).replace('\n', ' ').toUtf8().constData());
    say("ended\n");
}

// The program's folder for a child, with the operator and VELT.ini, and a runtime folder of its own.
struct ChildFolder {
    testutil::TempDir dir;
    const QString app = dir.file("app"), work = app + "/MyDocuments";

    explicit ChildFolder(const QString& ini)
    {
        QDir().mkpath(work + "/DATABASE");
        QDir().mkpath(dir.file("run"));
        TProgParam store;
        store.AddOper(u("ОПЕРАТОР"), QStringLiteral("1111"));
        store.SaveToFile(work + "/VELT.dat");
        testutil::writeFile(work + "/VELT.ini", rtl::toCp1251(ini));
    }
    QStringList environment() const
    {
        return {QString::fromLatin1(kChildFolder) + '=' + dir.path(), "XDG_RUNTIME_DIR=" + dir.file("run")};
    }
    QString log(const QString& name = QStringLiteral("test_app")) const
    {
        return textOf(work + '/' + name + ".log");
    }
};

// This test again, in a child process that runs the program.
class Child {
public:
    Child(const QStringList& environment, const QString& program = QString(), const QStringList& arguments = {})
    {
        sys::TChildProcess::Setup setup;
        setup.environment = environment;
        setup.errors = sys::TChildProcess::Channel::WithOutput;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList args = program.isEmpty()
            ? QStringList{"--gtest_filter=" + QString::fromLatin1(test->test_suite_name()) + '.' + test->name()}
            : arguments;
        started_ = process_.Start(program.isEmpty() ? self : program, args, setup);
        EXPECT_TRUE(started_) << process_.ErrorText().toStdString();
    }
    bool Said(const QString& line) { return Output().contains(line); }
    // Waits for what it says, while it runs.
    bool WaitFor(const QString& line, int ms = 60000)
    {
        return testutil::WaitUnserved([&] { return Said(line) || !process_.Running(); }, ms) && Said(line);
    }
    void Send(int signal) { ::kill(process_.Pid(), signal); }
    bool WaitForEnd(int ms = 120000) { return process_.WaitForEnd(ms); }
    bool Exited() const { return process_.Exited(); }
    int ExitCode() const { return process_.ExitCode(); }
    QString Output() const { return QString::fromUtf8(process_.Output()); }
    bool Started() const { return started_; }

private:
    sys::TChildProcess process_;
    bool started_ = false;
};

// Rows of the journal whose instrument is this one, read by a reader that is not ours.
int rowsOf(const QString& table, int instrument)
{
    const QString count = testutil::runPython(
        QStringLiteral("import sys, dbfread\n"
                       "print(sum(1 for r in dbfread.DBF(sys.argv[1], encoding='cp1251') if r['PRIBOR'] == %1))\n")
            .arg(instrument),
        table);
    return count.trimmed().toInt();
}

} // namespace

// Each of the three signals, sent while the instruments' stack still holds most of a long printout: the program
// ends by itself, through its shut-down, and what it was handed is in the journal or, whole, in the log.
TEST(Signals, EachEndsTheProgramAsItsWindowsCloseWithEveryResultFiledOrLogged)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    // Four instruments print at once, faster together than the manager files one at a time: most of what they
    // printed is still in memory when the signal comes.
    constexpr int kInstruments = 4, kEach = 100, kResults = kInstruments * kEach;
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir simDir;
        std::vector<std::unique_ptr<testutil::SimProcess>> sims;
        QString ini = u("[Methods]\r\nAppType=default_mp\r\n");
        QStringList ports;
        for (int i = 0; i < kInstruments; ++i) {
            sims.push_back(std::make_unique<testutil::SimProcess>(
                251 + i,
                QStringList{"--printouts", "1", "--count", QString::number(kEach), "--interval", "100", "--serial",
                            QString::number(4321 + i), "--values", "0.150,0.3,1.234", "--linger", "600000"},
                simDir.file(QStringLiteral("sim%1.txt").arg(i))));
            ASSERT_TRUE(sims.back()->Ready());
            ini += u("\r\n[Device_%1]\r\nTypeDev=VELT-B (тип 1)\r\nCOM=COM%2\r\n").arg(i, 3, 10, QChar('0')).arg(251 + i);
            ports << QStringLiteral("COM%1=").arg(251 + i) + sims.back()->Path();
        }
        ChildFolder folder(ini);
        Child child(folder.environment() << "VELT_SERIAL_PORTS=" + ports.join(';')
                                         << QString::fromLatin1(kChildExpects) + '=' + QString::number(kResults));
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString() << folder.log().right(3000).toStdString();
        child.Send(c.signal);
        ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
        EXPECT_TRUE(child.Exited()) << "ended by the signal, not by its shut-down";
        EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
        EXPECT_TRUE(child.Said("ended\n"));
        EXPECT_FALSE(child.Said("box ")) << "nobody is there to answer a box";

        const QString log = folder.log();
        EXPECT_TRUE(log.contains(u("Получен сигнал %1 - программа закрывается").arg(c.name)));
        EXPECT_TRUE(log.contains("Destroy - OK"));
        EXPECT_TRUE(log.contains(u("Программа закрыта по сигналу %1").arg(c.name)));
        const int held = child.Output().section("held ", 1).section('\n', 0, 0).toInt();
        int rows = 0;
        for (int i = 0; i < kInstruments; ++i)
            rows += rowsOf(folder.work + "/DATABASE/Base.DBF", 4321 + i);
        const int logged = int(log.count(u("измерение не записано в журнал")));
        std::printf("%s: %d of %d results in memory at the signal; %d rows + %d log lines\n", c.name, held, kResults,
                    rows, logged);
        EXPECT_EQ(rows + logged, kResults);
        EXPECT_GT(held, 0) << "the signal came after the results were filed: nothing was put to the test";
    }
}

// A signal while the login is open, sent to the real program file: the login goes, and the program ends through
// its shut-down, its log saying why.
TEST(Signals, DuringStartUpTheRealProgramEndsThroughItsShutDown)
{
    ProgramFolder folder;
    QDir().mkpath(folder.app);
    const QString program = folder.app + "/velt";
    // Its folder is the program's folder: a link to the built file where the file system allows one.
    const QByteArray built = QByteArrayLiteral(VELT_BINARY_DIR "/bin/velt");
    if (::link(built.constData(), QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(built), program));
    }
    testutil::writeFile(folder.work + "/VELT.ini", "[Methods]\r\nAppType=default_mp\r\n");
    const QString logFile = folder.work + "/velt.log";
    const auto log = [&] { return textOf(logFile); };

    Child velt({"XDG_RUNTIME_DIR=" + folder.dir.file("run")}, program, {});
    ASSERT_TRUE(velt.Started());
    ASSERT_TRUE(testutil::WaitUnserved([&] { return log().contains(u("Запрос Логина-Пароля...")); }, 60000)) << log().toStdString();
    velt.Send(SIGTERM);
    ASSERT_TRUE(velt.WaitForEnd()) << "the program did not end";
    EXPECT_TRUE(velt.Exited()) << "ended by the signal, not by its shut-down";
    EXPECT_EQ(velt.ExitCode(), 0) << velt.Output().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(u("Получен сигнал SIGTERM - программа закрывается"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u("Вход выполнил оператор")));
    EXPECT_TRUE(text.contains("Destroy - OK"));
    EXPECT_TRUE(text.contains(u("Программа закрыта по сигналу SIGTERM")));
}

// A signal while an older journal is being converted: the conversion stops as its cancel button stops it and
// puts the old journal back, byte for byte; the program then ends without its login.
TEST(Signals, DuringAConversionTheOldJournalIsPutBackWhole)
{
    if (!childFolder().isEmpty()) {
        int rows = 0;
        db::TConversionFiles::CrashPoint = [&](const char* step) {
            // Held at the third row until the signal has come: it finds the rows being copied, and the
            // rows left last far longer than the copy takes to look at its window.
            if (std::string_view(step) != "row-copied" || ++rows != 3)
                return;
            say("converting\n");
            testutil::WaitUnserved([] { return sys::TTerminationSignals::Received() != 0; }, 60000);
        };
        runProgramInChild();
        db::TConversionFiles::CrashPoint = nullptr;
        return;
    }
    ChildFolder folder(u("[Methods]\r\nAppType=default_mp\r\n"));
    {
        TADOConnection connection;
        connection.SetConnectionString("FILE NAME=" + folder.work + "/connect.udl");
        connection.Open();
        TADOQuery query(&connection);
        query.SetSQL(db::CreateTableText(db::Schema::Default));
        query.ExecSQL();
        for (int i = 1; i <= 2000; ++i) {
            query.SetSQL(QStringLiteral("INSERT INTO Base (ID, PRIBOR, DATA_IZM, IZM, STAT, NUM_VIDOH, PAGE_FOOT) "
                                        "VALUES (%1, 5, '2009.01.02 03:04:05', 0.25, '1', %1, '0')").arg(i));
            query.ExecSQL();
        }
    }
    const QString db = folder.work + "/DATABASE/";
    const QStringList before = QDir(db).entryList(QDir::Files);
    const QByteArray table = testutil::readFile(db + "Base.DBF");

    Child child(folder.environment() << "VELT_SIGNAL_CONVERT=1");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("converting\n")) << child.Output().toStdString() << folder.log().toStdString();
    child.Send(SIGTERM);
    ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
    EXPECT_TRUE(child.Exited());
    EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
    EXPECT_TRUE(child.Said(u("box Конвертация прерванна\n"))) << child.Output().toStdString();

    EXPECT_EQ(testutil::readFile(db + "Base.DBF"), table);
    // Beside it only what the cancel leaves: the half-made table and memo, aside under the rollback's time.
    QStringList left = QDir(db).entryList(QDir::Files);
    EXPECT_EQ(left.size() - left.filter(QRegularExpression("^BASE_del \\(.*\\)\\.(DBF|DBT)$")).size(), before.size())
        << left.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(db + "oldBASE.DBF"));
    EXPECT_FALSE(QFileInfo::exists(db + "CONVERT.STATE"));
    const QString log = folder.log();
    EXPECT_TRUE(log.contains(u("Получен сигнал SIGTERM - программа закрывается")));
    EXPECT_FALSE(log.contains(u("Запрос Логина-Пароля...")));
    EXPECT_TRUE(log.contains("Destroy - OK"));
}

// A program that does not get to its end after the first signal is ended by the second at once.
TEST(Signals, ASecondSignalWhileClosingEndsTheProcessAtOnce)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    ChildFolder folder(u("[Methods]\r\nAppType=default_mp\r\n\r\n[Device_000]\r\nTypeDev=-\r\n"));
    Child child(folder.environment() << QString::fromLatin1(kChildSticks) + "=1");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(testutil::WaitUnserved([&] { return folder.log().contains("Create - OK"); }, 60000)) << child.Output().toStdString();
    child.Send(SIGTERM);
    ASSERT_TRUE(child.WaitFor("stuck\n")) << child.Output().toStdString();
    child.Send(SIGTERM);
    // The stuck call would hold it a minute: this bound tells the two apart.
    ASSERT_TRUE(child.WaitForEnd(testutil::kPromptMs * 4));
    EXPECT_FALSE(child.Exited()) << "it ended by the signal";
    EXPECT_FALSE(child.Said("ended\n"));
}

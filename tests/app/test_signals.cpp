// The session's end: SIGTERM (a logout, a shutdown, `kill`), SIGINT and SIGHUP sent to a program running in a
// process of its own close it as its window's close does, and so does the end of the X server it shows on. Every
// result an instrument handed over is then a journal row or a log line (or, when the disk takes neither, a line on
// standard error), a conversion in progress leaves the old journal as its cancel does, a logout's two signals are
// one request, and only Ctrl+C pressed again ends the process at once.
//
// The program runs as main() runs it (RunProgram), in a child of this test program that runs the same test with
// the child's folder in its environment; the start-up case runs the real program file.
#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/UnwatchedClose.h"
#include "ProgramFolder.h"
#include "Devices/Manager.h"
#include "Devices/MeasurementStack.h"
#include "common/FullDisk.h"
#include "common/SilentService.h"
#include "common/SimProcess.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "core/Debug.h"
#include "db/ConversionFiles.h"
#include "db/JournalSchemas.h"
#include "db/JournalTableCheck.h"
#include "core/KeptMeasurements.h"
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
#include <QKeyEvent>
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
#include <optional>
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
// A file whose coming makes the child's files stop growing, as on a full disk (where the test cannot fill one).
constexpr const char* kChildFillsAt = "VELT_SIGNAL_FILL";
// The child presses F8 once its main window is there, the print service's limit two minutes.
constexpr const char* kChildPrints = "VELT_SIGNAL_PRINT";
// After its close the child stays until this file comes, so that a signal can reach it as it leaves.
constexpr const char* kChildLingers = "VELT_SIGNAL_LINGER";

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

    // Says once when the manager holds every result the simulator prints, and how many are still in memory; and
    // once when a box has been asked.
    const int expects = qEnvironmentVariableIntValue(kChildExpects);
    bool said = false, told = false;
    const bool prints = qEnvironmentVariableIsSet(kChildPrints);
    std::optional<testutil::PrintServiceTimeout> printLimit;
    if (prints)
        printLimit.emplace(std::chrono::minutes(2));
    bool pressed = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!told && boxes.Count() > 0) {
            told = true;
            say("told\n");
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<TfmMain*>(w);
            if (prints && !pressed && main && main->isVisible() && main->Panel3) {
                pressed = true;
                say("printing\n");
                QTimer::singleShot(0, main->Panel3, [panel = main->Panel3] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
                    QCoreApplication::sendEvent(panel, &press);
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier);
                    QCoreApplication::sendEvent(panel, &release);
                });
            }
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
    // The disk fills when the parent says so. The parent reads what this process writes from memory files, which
    // the limit reaches too: those lines go round it.
    const QString fillAt = qEnvironmentVariable(kChildFillsAt);
    QTimer fill;
    fill.setInterval(5);
    std::unique_ptr<testutil::FullDisk::StandardStreamsPastTheLimit> streams;
    QObject::connect(&fill, &QTimer::timeout, [&] {
        if (QFileInfo::exists(fillAt)) {
            streams = std::make_unique<testutil::FullDisk::StandardStreamsPastTheLimit>();
            testutil::FullDisk::LimitFileSizes(16);
            fill.stop();
            say("full\n");
        }
    });
    if (!fillAt.isEmpty())
        fill.start();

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
    const QString lingerUntil = qEnvironmentVariable(kChildLingers);
    if (!lingerUntil.isEmpty() && !testutil::WaitUnserved([&] { return QFileInfo::exists(lingerUntil); }, 60000))
        say("not let go\n");
    streams.reset();
}

// The program's folder for a child, with the operator and VELT.ini, and a runtime folder of its own; in a
// folder of the test's choice (a disk that fills) or in one of its own.
struct ChildFolder {
    testutil::TempDir dir;
    const QString root;
    const QString app = root + "/app", work = app + "/MyDocuments";

    explicit ChildFolder(const QString& ini, const QString& in = QString()) : root(in.isEmpty() ? dir.path() : in)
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
        return {QString::fromLatin1(kChildFolder) + '=' + root, "XDG_RUNTIME_DIR=" + dir.file("run")};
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

// Instruments printing at once, faster together than the manager files one at a time, so that most of what they
// printed is still in the program's memory when the test acts; and the program's folder that hears them.
struct Instruments {
    static constexpr int kCount = 4, kEach = 100, kResults = kCount * kEach, kFirstSerial = 4321;
    testutil::TempDir simDir;
    std::vector<std::unique_ptr<testutil::SimProcess>> sims;
    std::unique_ptr<ChildFolder> folder;
    QStringList ports;

    // in: where the program's folder is made (empty: a folder of its own).
    explicit Instruments(const QString& in = QString())
    {
        QString ini = u("[Methods]\r\nAppType=default_mp\r\n");
        for (int i = 0; i < kCount; ++i) {
            sims.push_back(std::make_unique<testutil::SimProcess>(
                251 + i,
                QStringList{"--printouts", "1", "--count", QString::number(kEach), "--interval", "100", "--serial",
                            QString::number(kFirstSerial + i), "--values", "0.150,0.3,1.234", "--linger", "600000"},
                simDir.file(QStringLiteral("sim%1.txt").arg(i))));
            if (!sims.back()->Ready())
                ADD_FAILURE() << "velt-sim did not start";
            ini += u("\r\n[Device_%1]\r\nTypeDev=VELT-B (тип 1)\r\nCOM=COM%2\r\n").arg(i, 3, 10, QChar('0')).arg(251 + i);
            ports << QStringLiteral("COM%1=").arg(251 + i) + sims.back()->Path();
        }
        folder = std::make_unique<ChildFolder>(ini, in);
    }
    // The child's environment: its folder, the instruments' lines, and the results it is to hold before it says so.
    QStringList Environment() const
    {
        return folder->environment() << "VELT_SERIAL_PORTS=" + ports.join(';')
                                     << QString::fromLatin1(kChildExpects) + '=' + QString::number(kResults);
    }
};

// Where the results handed over ended: journal rows of the instruments (read by a reader that is not ours), log
// lines and lines on standard error, each a result whole.
struct Outcome {
    int held = 0, rows = 0, logged = 0, onStandardError = 0;

    Outcome(const Instruments& instruments, const Child& child)
    {
        held = child.Output().section("held ", 1).section('\n', 0, 0).toInt();
        const QString table = instruments.folder->work + "/DATABASE/Base.DBF";
        if (QFileInfo::exists(table))
            rows = testutil::runPython(
                       QStringLiteral("import sys, dbfread\n"
                                      "print(sum(1 for r in dbfread.DBF(sys.argv[1], encoding='cp1251') "
                                      "if %1 <= r['PRIBOR'] < %2))\n")
                           .arg(Instruments::kFirstSerial)
                           .arg(Instruments::kFirstSerial + Instruments::kCount),
                       table)
                       .trimmed()
                       .toInt();
        logged = int(instruments.folder->log().count(u("измерение не записано в журнал")));
        onStandardError = int(child.Output().count(QString::fromUtf8(TKeptMeasurements::StandardErrorPrefix())));
    }
    int Placed() const { return rows + logged + onStandardError; }
    std::string Text() const
    {
        return QStringLiteral("%1 of %2 results in memory; %3 rows + %4 log lines + %5 standard-error lines")
            .arg(held)
            .arg(Instruments::kResults)
            .arg(rows)
            .arg(logged)
            .arg(onStandardError)
            .toStdString();
    }
};

// An X server of the test's own, on a display it picks itself, for the life of the object or until the test ends it.
class XServer {
public:
    XServer()
    {
        sys::TChildProcess::Setup setup;
        setup.errors = sys::TChildProcess::Channel::Discard;
        if (!process_.Start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                                      "-noreset"},
                            setup))
            return;
        // It names its display once it takes connections (a hang guard, not a timing).
        testutil::WaitUnserved([&] { return process_.Output().contains('\n') || !process_.Running(); }, 60000);
        const QByteArray said = process_.Output();
        if (said.contains('\n'))
            display_ = ':' + QString::fromLatin1(said.left(said.indexOf('\n')).trimmed());
    }
    bool Started() const { return !display_.isEmpty(); }
    QString Display() const { return display_; }
    void End(int signal) { ::kill(process_.Pid(), signal); }

private:
    sys::TChildProcess process_;
    QString display_;
};

// A measurement as a box names it ("прибор 4321, 2024.01.01 10:30:00, 0.150 мг/л"): instrument, date, value.
QRegularExpressionMatch measurementNamed(const QString& named)
{
    return QRegularExpression(u("прибор (\\d+), ([0-9. :]+), ([0-9.]+) мг/л")).match(named);
}

// Whether a measurement a box names is in these log or standard-error lines, whole.
bool namedIn(const QString& named, const QString& lines)
{
    const QRegularExpressionMatch m = measurementNamed(named);
    if (!m.hasMatch())
        return false;
    const QString columns = QStringLiteral("PRIBOR=%1 DATA_IZM=%2 ").arg(m.captured(1).toInt()).arg(m.captured(2));
    for (const QString& line : lines.split('\n'))
        if (line.contains(u("измерение не записано в журнал")) && line.contains(columns) &&
            line.contains(QStringLiteral("IZM=") + m.captured(3)))
            return true;
    return false;
}

// Whether the journal holds a row of that measurement.
bool namedRow(const QString& named, const QString& table)
{
    const QRegularExpressionMatch m = measurementNamed(named);
    return m.hasMatch() && QFileInfo::exists(table) &&
           testutil::runPython(QStringLiteral("import sys, dbfread\n"
                                              "print(sum(1 for r in dbfread.DBF(sys.argv[1], encoding='cp1251') "
                                              "if r['PRIBOR'] == %1 and r['DATA_IZM'] == '%2' and abs(r['IZM'] - %3) < 1e-6))\n")
                                   .arg(m.captured(1).toInt())
                                   .arg(m.captured(2))
                                   .arg(m.captured(3)),
                               table)
                   .trimmed()
                   .toInt() > 0;
}

} // namespace

// Each of the three signals, sent while the instruments' stack still holds most of a long printout: the program
// ends by itself, through its shut-down, and what it was handed is in the journal or, whole, in the log.
TEST(Signals, EachEndsTheProgramAsItsWindowsCloseWithEveryResultFiledOrLogged)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instruments instruments;
        Child child(instruments.Environment());
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString() << instruments.folder->log().right(3000).toStdString();
        child.Send(c.signal);
        ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
        EXPECT_TRUE(child.Exited()) << "ended by the signal, not by its shut-down";
        EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
        EXPECT_TRUE(child.Said("ended\n"));
        EXPECT_FALSE(child.Said("box ")) << "nobody is there to answer a box";

        const QString log = instruments.folder->log();
        EXPECT_TRUE(log.contains(u("Получен сигнал %1 - программа закрывается").arg(c.name)));
        EXPECT_TRUE(log.contains("Destroy - OK"));
        EXPECT_TRUE(log.contains(u("Программа закрыта по сигналу %1").arg(c.name)));
        const Outcome outcome(instruments, child);
        std::printf("%s: %s\n", c.name, outcome.Text().c_str());
        EXPECT_EQ(outcome.rows + outcome.logged, Instruments::kResults) << outcome.Text();
        EXPECT_GT(outcome.held, 0) << "the signal came after the results were filed: nothing was put to the test";
    }
}

// A logout sends SIGTERM and at once SIGHUP (pending together, SIGHUP is delivered first); a shutdown may follow
// with another SIGTERM. Each pair is one request: the close runs to its end, the process exits by itself, and every
// result is a row or a log line.
TEST(Signals, ALogoutsPairOfSignalsIsOneRequest)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    const struct {
        int first, second, apartMs;
        const char* name;
    } cases[] = {
        {SIGTERM, SIGHUP, 0, "SIGTERM and at once SIGHUP"},
        {SIGTERM, SIGHUP, 50, "SIGTERM and SIGHUP 50 ms later"},
        {SIGHUP, SIGTERM, 0, "SIGHUP and at once SIGTERM"},
        {SIGTERM, SIGTERM, 30, "SIGTERM and SIGTERM again 30 ms later"},
        {SIGTERM, SIGHUP, -1, "SIGTERM, and SIGHUP only as the process leaves after its close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instruments instruments;
        const QString letGo = instruments.folder->dir.file("let-go");
        QStringList environment = instruments.Environment();
        if (c.apartMs < 0)
            environment << QString::fromLatin1(kChildLingers) + '=' + letGo;
        Child child(environment);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString();
        child.Send(c.first);
        if (c.apartMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.apartMs)); // the pair as it is sent, not a wait
        if (c.apartMs < 0) {
            ASSERT_TRUE(child.WaitFor("ended\n")) << child.Output().toStdString();
        }
        child.Send(c.second);
        if (c.apartMs < 0) {
            // The signal is handled, or ignored, before the file lets the child go: a signal to a process is
            // delivered on its next return from the kernel, and the child's wait for the file returns there often.
            testutil::writeFile(letGo, "go");
        }
        ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
        EXPECT_TRUE(child.Exited()) << "the second signal ended the process before its close was done";
        EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
        EXPECT_TRUE(child.Said("ended\n"));
        const QString log = instruments.folder->log();
        EXPECT_TRUE(log.contains("Destroy - OK"));
        EXPECT_TRUE(log.contains(u("Программа закрыта по сигналу")));
        const Outcome outcome(instruments, child);
        std::printf("%s: %s\n", c.name, outcome.Text().c_str());
        EXPECT_EQ(outcome.rows + outcome.logged, Instruments::kResults) << outcome.Text();
        EXPECT_GT(outcome.held, 0);
        // The table as the next start finds it: whole, every row readable.
        const QString table = instruments.folder->work + "/DATABASE/Base.DBF";
        const QByteArray bytes = testutil::readFile(table);
        ASSERT_GE(bytes.size(), 12);
        const auto le = [&](int at, int n) {
            quint32 v = 0;
            for (int i = n - 1; i >= 0; --i)
                v = (v << 8) | quint8(bytes[at + i]);
            return v;
        };
        EXPECT_EQ(qint64(bytes.size()), qint64(le(8, 2)) + qint64(le(4, 4)) * le(10, 2) + 1)
            << "bytes beyond the last record (or short of it)";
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
    // Its box, which nobody would answer, is in the log.
    EXPECT_FALSE(child.Said(u("box Конвертация прерванна"))) << child.Output().toStdString();
    EXPECT_TRUE(folder.log().contains(TUnwatchedBoxes::LineStart() + u("Ошибка!: Конвертация прерванна [ответ: OK]")))
        << folder.log().toStdString();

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

// A signal while the journal's print command (F8) waits on the print service, with a limit of two minutes: the
// program's own check of a silent service, or the toolkit's printer list on a service that answered the check and
// then stalled. The program ends by itself through its shut-down at once (the time it took is printed), and the
// service is asked nothing more after the signal.
TEST(Signals, WhileThePrintServiceHoldsThePrintCommandTheProgramEndsAtOnce)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    const struct {
        const char* what;
        int answered;
        int requests; // the request the signal meets, counted from the check's
    } cases[] = {
        {"the program's check of a silent service", 0, 1},
        {"the toolkit's printer list on a service that stalled after the check", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::SilentService service(c.answered);
        ASSERT_TRUE(service.Listening());
        ChildFolder folder(u("[Methods]\r\nAppType=default_mp\r\n"));
        QDir().mkpath(folder.work + "/REPORTS");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELT_BINARY_DIR "/templates/REPORTS/Report_MP.rpf"),
                                folder.work + "/REPORTS/Report_MP.rpf"));
        // The tests' main leaves a child's print service alone where this is set.
        Child child(folder.environment() << "CUPS_SERVER=" + service.Socket()
                                         << QString::fromLatin1(testutil::kPrintChildFolder) + '=' + folder.root
                                         << QString::fromLatin1(kChildPrints) + "=1");
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("printing\n")) << child.Output().toStdString();
        ASSERT_TRUE(testutil::WaitUnserved([&] { return service.Requests() >= c.requests; }, 60000))
            << child.Output().toStdString() << folder.log().toStdString();
        const auto sent = std::chrono::steady_clock::now();
        child.Send(SIGTERM);
        ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::printf("%s: the program ended %lld ms after the signal\n", c.what, static_cast<long long>(took.count()));
        EXPECT_TRUE(child.Exited()) << "ended by the signal, not by its shut-down";
        EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
        EXPECT_TRUE(child.Said("ended\n"));
        EXPECT_LT(took.count(), testutil::kPromptMs);
        EXPECT_EQ(service.Requests(), c.requests) << "asked again after the signal";
        const QString log = folder.log();
        EXPECT_TRUE(log.contains(u("Получен сигнал SIGTERM - программа закрывается"))) << log.toStdString();
        EXPECT_TRUE(log.contains(u("Программа закрыта по сигналу SIGTERM")));
    }
}

// Ctrl+C pressed again while the program closes is the operator's own request to end it now: the process ends at
// once, by that signal; the next start finds the journal whole.
TEST(Signals, CtrlCPressedAgainWhileClosingEndsTheProcessAtOnce)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    Instruments instruments;
    Child child(instruments.Environment() << QString::fromLatin1(kChildSticks) + "=1");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString();
    child.Send(SIGINT);
    ASSERT_TRUE(child.WaitFor("stuck\n")) << child.Output().toStdString();
    child.Send(SIGINT);
    // The stuck call would hold it a minute: this bound tells the two apart.
    ASSERT_TRUE(child.WaitForEnd(testutil::kPromptMs * 4));
    EXPECT_FALSE(child.Exited()) << "it ended by the signal";
    EXPECT_FALSE(child.Said("ended\n"));

    TADOConnection connection;
    connection.SetConnectionString("FILE NAME=" + instruments.folder->work + "/connect.udl");
    connection.Open();
    const auto check = db::TJournalTableCheck::Examine(connection, TfmMain::AppTypeCode(QStringLiteral("default_mp")));
    EXPECT_EQ(check.verdict, db::TJournalTableCheck::Verdict::Open) << check.Reason.toStdString();
    EXPECT_EQ(check.MissingRecords, 0);
}

// The X server the program shows on ends (a logout ends it; a crash kills it) while the instruments send: the
// toolkit ends the process, but before it does, the close runs, without touching the display: what is in memory
// is filed or logged, the journal reaches the disk, and the log says that the display was lost.
TEST(Signals, WhenTheDisplayIsLostEveryResultIsFiledOrLogged)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "the X server ended"}, {SIGKILL, "the X server crashed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XServer x;
        if (!x.Started())
            GTEST_SKIP() << "no Xvfb";
        Instruments instruments;
        Child child(instruments.Environment() << "QT_QPA_PLATFORM=xcb" << "DISPLAY=" + x.Display() << "WAYLAND_DISPLAY");
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString() << instruments.folder->log().right(3000).toStdString();
        x.End(c.signal);
        ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
        EXPECT_TRUE(child.Exited()) << child.Output().toStdString();
        EXPECT_EQ(child.ExitCode(), 1) << "the toolkit's status for a lost display";
        EXPECT_FALSE(child.Said("box ")) << "nobody is there to answer a box";
        const QString log = instruments.folder->log();
        EXPECT_TRUE(log.contains(u("Потеряно соединение с дисплеем"))) << log.right(3000).toStdString();
        EXPECT_TRUE(log.contains("Destroy - OK"));
        EXPECT_TRUE(log.contains(u("Программа закрыта: потеряно соединение с дисплеем")));
        const Outcome outcome(instruments, child);
        std::printf("%s: %s\n", c.name, outcome.Text().c_str());
        EXPECT_EQ(outcome.rows + outcome.logged, Instruments::kResults) << outcome.Text();
        EXPECT_GT(outcome.held, 0) << "the display went after the results were filed: nothing was put to the test";
    }
}

// The close the display's loss runs waits for what never comes (a box an instrument's thread waits for, open as
// the display went): it is cut off at its limit, its last resort writes out what is still held, and the process
// ends with the toolkit's status.
TEST(Signals, ADisplayLossCloseThatWaitsForEverIsCutOffAfterItsLastResort)
{
    static constexpr const char* kCutOffChild = "VELT_CUTOFF_CHILD";
    if (qEnvironmentVariableIsSet(kCutOffChild)) {
        Dbg().SetBaseName(qEnvironmentVariable(kCutOffChild) + QStringLiteral("/cut"));
        const TDisplayLossWatch watch(
            [](const QString&) {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            },
            [] { std::fprintf(stderr, "last resort ran\n"); }, std::chrono::milliseconds(300));
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        ADD_FAILURE() << "the toolkit's warning did not end the process";
        return;
    }
    testutil::TempDir dir;
    Child child({QString::fromLatin1(kCutOffChild) + '=' + dir.path()});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForEnd()) << "the close was not cut off";
    EXPECT_TRUE(child.Exited()) << child.Output().toStdString();
    EXPECT_EQ(child.ExitCode(), 1) << "the toolkit's status for a lost display";
    EXPECT_TRUE(child.Said(QStringLiteral("last resort ran"))) << child.Output().toStdString();
    const QString log = textOf(dir.file("cut.log"));
    EXPECT_TRUE(log.contains(u("Закрытие после потери соединения с дисплеем не завершилось в срок"))) << log.toStdString();
}

// The work folder's disk fills while the instruments send, and then the session ends the program. What neither the
// journal nor the log takes stays in memory and, at the close, is written whole to standard error; no box says a
// result is kept where it is not; the close, which nobody watches, logs (or, the log refusing, writes to standard
// error) what it would have shown, and ends.
TEST(Signals, OnAFullDiskEveryResultIsARowALogLineOrAStandardErrorLine)
{
    if (!childFolder().isEmpty())
        return runProgramInChild();
    testutil::FullDisk disk(4096);
    Instruments instruments(disk.path());
    const QString fillAt = instruments.folder->dir.file("fill");
    Child child(instruments.Environment() << QString::fromLatin1(kChildFillsAt) + '=' + fillAt);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("held ")) << child.Output().toStdString() << instruments.folder->log().right(3000).toStdString();
    if (disk.Kind() == testutil::FullDisk::SmallFileSystem) {
        disk.Fill();
    } else {
        testutil::writeFile(fillAt, "now");
        ASSERT_TRUE(child.WaitFor("full\n"));
    }
    // Results meet the full disk, and the operator is told.
    ASSERT_TRUE(child.WaitFor("told\n")) << child.Output().toStdString();
    child.Send(SIGTERM);
    ASSERT_TRUE(child.WaitForEnd()) << "the program did not end";
    EXPECT_TRUE(child.Exited());
    EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
    EXPECT_TRUE(child.Said("ended\n"));

    const Outcome outcome(instruments, child);
    std::printf("full disk: %s\n", outcome.Text().c_str());
    EXPECT_EQ(outcome.Placed(), Instruments::kResults) << outcome.Text();
    EXPECT_GT(outcome.onStandardError, 0) << "the disk refused nothing: " << outcome.Text();

    // The close's own lines went where they could: the log, or where it refused them, standard error.
    const QString output = child.Output();
    const QString log = instruments.folder->log();
    for (const QString& line : {u("Получен сигнал SIGTERM - программа закрывается без вопроса оператору"),
                                u("Программа закрыта по сигналу SIGTERM")})
        EXPECT_TRUE(log.contains(line) || output.contains("VELT: " + line)) << line.toStdString() << "\n" << output.right(3000).toStdString();

    // The close's own box (the operators' file cannot be written) went where it could, not to a box.
    EXPECT_FALSE(output.contains(u("box Ошибка во время записи файла параметров")));
    EXPECT_TRUE((output + log).contains(TUnwatchedBoxes::LineStart() + u("Ошибка!: Ошибка во время записи файла параметров!")))
        << output.right(3000).toStdString();

    // Each box says where its measurement is, truly.
    const QString table = instruments.folder->work + "/DATABASE/Base.DBF";
    int boxes = 0;
    for (const QString& line : output.split('\n')) {
        if (!line.startsWith(QStringLiteral("box ")))
            continue;
        const QString named = line.section(u("Одно из них: "), 1);
        if (line.contains(u("сохранены в протоколе программы"))) {
            ++boxes;
            EXPECT_TRUE(namedIn(named, log)) << "said to be in the log: " << line.toStdString();
        } else if (line.contains(u("хранятся в памяти программы"))) {
            ++boxes;
            EXPECT_TRUE(namedIn(named, output) || namedIn(named, log) || namedRow(named, table))
                << "said to be kept and written later: " << line.toStdString();
        }
    }
    EXPECT_GT(boxes, 0) << output.toStdString();
}

/*
 * Drives the TVelt_A serial listener against pseudo-terminals mapped onto COM numbers. It covers
 * settings round-tripped through the ini file, and the status label and message boxes for ports
 * that fail to open. It also checks a printout becoming a stack record, a journal line and panel
 * labels, and prompt ends when ports switch, a type changes or the manager is torn down. The
 * Listener fixture builds one driver on a bare panel feeding a measurement stack. Choose acts
 * through the panel's port list as an operator would, and PopWithin pumps events until a record
 * arrives.
 */
#include "Devices/DevicesSources.h"
#include "Devices/Manager.h"
#include "Devices/VELT_A/ListenerPanel.h"
#include "DevicesTestUtil.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"
#include "platform/system/SerialPorts.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace std::chrono;
using devtest::Pump;

namespace {

// A pseudo-terminal that the serial port layer reports under COM number n for the object's life;
// the destructor clears the override with an empty path, so later tests do not find the mapping.
struct MappedPty : devtest::Pty {
    int number;
    explicit MappedPty(int n) : number(n) { sys::SetSerialPortOverride(n, path); }
    ~MappedPty() { sys::SetSerialPortOverride(number, QString()); }
};

// One complete printout as the tests write it. The assertions below show what the driver reads
// from it: the model label from the first four bytes, serial 1234, time 15.03.2010 09:30:00 and
// result 0.150.
const QByteArray kFixture = QByteArray(kPrintoutProductWord, 4) + "\xB9" "1234150310" + QByteArray::fromHex("1503100930009600");

struct Listener : ::testing::Test {
    testutil::TempDir dir;
    ctl::TScriptedMessageBoxPort boxes;
    TMeasurementStack stack;
    QWidget panel;
    std::unique_ptr<TVelt_A> driver;

    // Init takes the bare panel as parent and the stack's hooks, which is where PopMeasurement
    // later finds the records.
    Listener()
    {
        driver = std::make_unique<TVelt_A>(QString::fromUtf8("VELT-A (тип 1)"), 1);
        driver->Init(&panel, stack.Hooks(), nullptr);
    }
    // The driver's thread is asked to end and is joined before the object is released; panel and
    // stack are declared earlier, so they are still alive throughout.
    ~Listener() override
    {
        driver->Terminate();
        driver->WaitFor();
        driver.reset();
    }
    QString Ini() const { return dir.file("VELT.ini"); }
    // Refills the port list, then picks the entry by text. A text the refreshed list lacks, such
    // as an unmapped port, is appended and chosen, so failing choices reach PortChange as well.
    // PortChange is called explicitly to act on the choice.
    void Choose(const QString& text)
    {
        TListenerPanel* p = driver->Panel();
        p->cbPort->Fill();
        int i = p->cbPort->findText(text);
        if (i < 0) {
            p->cbPort->addItem(text);
            i = p->cbPort->count() - 1;
        }
        p->cbPort->setCurrentIndex(i);
        p->PortChange();
    }
    // Pumps the event loop for up to ms milliseconds until PopMeasurement moves a record into m;
    // false on timeout.
    bool PopWithin(TVELTMeasurement& m, int ms)
    {
        return Pump([&] { return PopMeasurement(stack.Hooks(), &m); }, ms);
    }
};

} // namespace

TEST_F(Listener, SettingsGoToTheSourcesSectionAndOpenThePortAgain)
{
    MappedPty pty(220);
    // With no port open, section Device_003 (for index 3) gets the driver's name as TypeDev and a
    // single space as COM.
    driver->SaveSettings(Ini(), 3);
    rtl::TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Device_003", "TypeDev", ""), QString::fromUtf8("VELT-A (тип 1)"));
    EXPECT_EQ(ini.ReadString("Device_003", "COM", "x"), " ") << "no port open: a single space";

    driver->LoadSettings(QString(), 3); // starting settings: no port
    EXPECT_EQ(driver->GetPortNumber(), -1);
    // Writing COM220 and loading it opens that port, shown by the status label; saving again
    // writes the name back, and no box is raised.
    ini.WriteString("Device_003", "COM", "COM220");
    driver->LoadSettings(Ini(), 3);
    EXPECT_EQ(driver->GetPortNumber(), 220);
    EXPECT_EQ(driver->Panel()->lbStatus->text(), QString::fromUtf8("Статус: Открыт успешно"));
    driver->SaveSettings(Ini(), 3);
    EXPECT_EQ(rtl::TIniFile(Ini()).ReadString("Device_003", "COM", ""), "COM220");
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(Listener, PortChoiceFailuresAreToldAsTheOperatorSeesThem)
{
    MappedPty pty(221);
    // The '---' entry and an unmapped COM239 each raise exactly one stop-icon box captioned Error,
    // and leave the list enabled for another choice.
    struct Case { QString choice; const char* status; const char* message; };
    const Case cases[] = {
        {"---", "Статус: Ошибка открытия!", "В системе не может быть порт COM 0 !"},
        {"COM239", "Статус: Порт не найден!", "В системе не найден порт COM239 !"},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        Choose(c.choice);
        EXPECT_EQ(driver->Panel()->lbStatus->text(), QString::fromUtf8(c.status));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.AskedSoFar()[0].caption, "Error");
        EXPECT_EQ(boxes.AskedSoFar()[0].flags, ctl::MB_OK | ctl::MB_ICONSTOP);
        EXPECT_TRUE(driver->Panel()->cbPort->isEnabled());
    }
    // Held by someone else: no message, only the status.
    boxes.Clear();
    TSerialPort other;
    ASSERT_TRUE(other.Open(221));
    Choose("COM221");
    EXPECT_EQ(driver->Panel()->lbStatus->text(), QString::fromUtf8("Статус: Ошибка открытия!"));
    // A failed open leaves no port: the number reads -1.
    EXPECT_EQ(driver->GetPortNumber(), -1);
    EXPECT_EQ(boxes.Count(), 0);

    // With no port open, asking for the memory download raises one box whose text names the
    // driver, with the question icon rather than the stop icon.
    driver->GetEEPROM();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text,
              QString::fromUtf8("Для получения фискальных данных из приборов серии VELT-A (тип 1). \nНа панели прибора "
                                "нажмите ПЕЧАТЬ и затем РЕЖИМ"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, QString::fromUtf8("Информация!"));
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONQUESTION);
}

// A line the listener cannot set up is never listened on at another speed: it is told as a port that would not
// open, the log has the port, the step and the system's reason, and the port is let go.
TEST_F(Listener, ALineThatCannotBeSetUpIsToldAsAPortThatWouldNotOpen)
{
    MappedPty pty(223);
    devtest::LogCapture log;
    for (const char* step : {"SetParams", "SetTimeouts", "Purge"}) {
        SCOPED_TRACE(step);
        // Each round stops and joins the current driver, then builds one whose port refuses the
        // named setup step.
        driver->Terminate();
        driver->WaitFor();
        driver = std::make_unique<TVelt_A>(QString::fromUtf8("VELT-A (тип 1)"), 1, std::make_unique<devtest::TRefusingPort>(step));
        driver->Init(&panel, stack.Hooks(), nullptr);
        boxes.Clear();
        Choose("COM223");
        EXPECT_EQ(driver->Panel()->lbStatus->text(), QString::fromUtf8("Статус: Ошибка открытия!"));
        EXPECT_EQ(driver->GetPortNumber(), -1);
        EXPECT_EQ(boxes.Count(), 0);
        const QString said = QString::fromUtf8("VELT-A (тип 1): %1: the line is not set up: %2: %3")
                                 .arg(TSerialPort::DeviceName(223), QLatin1String(step), QString::fromLocal8Bit(std::strerror(EIO)));
        // The log line holds the device path, the step and strerror(EIO). The capture keeps
        // earlier rounds, but the step name in the line keeps each count at one.
        EXPECT_EQ(log.Text().count(said), 1) << log.Text().toStdString();
        TSerialPort other;
        EXPECT_TRUE(other.Open(223)) << "the port is let go";
    }
}

TEST_F(Listener, APrintoutOnThePortBecomesARecordALineAndLabels)
{
    devtest::LogCapture log;
    MappedPty pty(222);
    Choose("COM222");
    ASSERT_EQ(driver->GetPortNumber(), 222);
    ASSERT_TRUE(pty.Write(kFixture));
    TVELTMeasurement m;
    // Reading happens on the driver's thread; the record may take up to 30 s to reach the stack.
    ASSERT_TRUE(PopWithin(m, 30000));
    EXPECT_EQ(m.SerialNumber, 1234);
    EXPECT_DOUBLE_EQ(m.Probe.Timestamp, rtl::EncodeDateTime(2010, 3, 15, 9, 30, 0, 0));
    EXPECT_DOUBLE_EQ(m.Probe.AlcResult, 0.150);
    EXPECT_EQ(m.DeviceType, 1u);
    // The journal text is filled separately from the record, so it gets its own wait.
    ASSERT_TRUE(Pump([&] { return !driver->Panel()->mJournal->toPlainText().isEmpty(); }, 30000));
    const QString journal = driver->Panel()->mJournal->toPlainText();
    EXPECT_TRUE(journal.contains(QString::fromUtf8(
        "\tПроизведён выдох:\nНомер прибора: 1234,\n Время измерения 15.03.2010 09:30:00,\n Измерение: 0.150 мг/л,\n "
        "Статус выдоха: (нормальный).")))
        << journal.toStdString();
    EXPECT_EQ(driver->Panel()->lbModelValue->text(), rtl::fromCp1251(QByteArray(kPrintoutProductWord, 4)));
    EXPECT_EQ(driver->Panel()->lbSerialValue->text(), "1234");
    // The date label shows the date with a zero time, unlike the measurement time.
    EXPECT_EQ(driver->Panel()->lbDateValue->text(), "15.03.2010 00:00:00");
    EXPECT_TRUE(log.Contains("PushMeasurement 0"));

    // After the silence that ends the printout: noise, then a printout cut in the middle of a record. Both are
    // logged and the listener goes on.
    Pump([] { return false; }, 400);
    // Noise after a 400 ms gap is logged as a bad header. The next write is a full printout
    // followed by five bytes of a cut record: one record, plus a log of 5 trash bytes.
    ASSERT_TRUE(pty.Write(QByteArray("\x01\x02garbage!!!!!!")));
    Pump([] { return false; }, 400);
    ASSERT_TRUE(pty.Write(kFixture + QByteArray::fromHex("1503100931")));
    ASSERT_TRUE(PopWithin(m, 30000));
    ASSERT_TRUE(Pump([&] { return log.Contains("probe trash (5 bytes)"); }, 30000));
    EXPECT_TRUE(log.Contains("bad header")) << log.Text().toStdString();
    // A third clean printout still arrives after both faults.
    ASSERT_TRUE(pty.Write(kFixture));
    EXPECT_TRUE(PopWithin(m, 30000)) << "still listening";
}

TEST_F(Listener, SwitchingPortsWhileTheThreadWaitsListensOnTheNewOne)
{
    MappedPty a(223), b(224);
    Choose("COM223");
    Pump([] { return false; }, 50); // the thread waits on the first port now
    const auto t = steady_clock::now();
    // Choosing a new port while the thread waits on the old one must return within kPromptMs.
    Choose("COM224");
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t).count(), testutil::kPromptMs);
    EXPECT_EQ(driver->GetPortNumber(), 224);
    // The write to the old terminal is allowed to fail, so its result is ignored; only the new
    // port's printout may become a record.
    ASSERT_TRUE(a.Write(kFixture) || true);
    ASSERT_TRUE(b.Write(kFixture));
    TVELTMeasurement m;
    ASSERT_TRUE(PopWithin(m, 30000));
    Pump([] { return false; }, 300);
    // After a further 300 ms the stack must be empty, so nothing came from COM223.
    EXPECT_FALSE(PopMeasurement(stack.Hooks(), &m)) << "the first port is no longer heard";
    // The first port is free for others again.
    TSerialPort other;
    EXPECT_TRUE(other.Open(223));
}

TEST(ListenerShutDown, EndsWithinASecondWhileReadingAPrintout)
{
    testutil::TempDir dir;
    ctl::TScriptedMessageBoxPort boxes;
    devtest::RecordingFacade facade;
    MappedPty pty(225);
    // The ini names a VELT-B type on COM225; the dynamic_cast below shows the manager builds a
    // TVelt_A for it.
    testutil::writeFile(dir.file("VELT.ini"), rtl::toCp1251(QString::fromUtf8("[Device_000]\nTypeDev=VELT-B (тип 1)\nCOM=COM225\n")));
    // Six rounds, each waiting 40 ms longer before teardown, so the end falls at different points
    // of the printout.
    for (int round = 0; round < 6; ++round) {
        auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
        m->CreateControlMeasure(&facade);
        m->Resume();
        auto* listener = dynamic_cast<TVelt_A*>(m->Source(0)->GetDevice());
        ASSERT_NE(listener, nullptr);
        ASSERT_EQ(listener->GetPortNumber(), 225);
        // A printout trickling in, for longer than the bound below: the thread is inside its reads when the end
        // comes, and reading it to its end would show.
        std::atomic<bool> stop{false};
        // About 4000 bytes, one every 3 ms, run roughly twelve seconds, far past the teardown;
        // stop cuts the loop short once the manager is gone.
        std::thread writer([&] {
            QByteArray bytes = kFixture;
            for (int i = 0; i < 500 && !stop; ++i)
                bytes += QByteArray::fromHex("1503100930009600");
            for (int i = 0; i < bytes.size() && !stop; ++i) {
                pty.Write(bytes.mid(i, 1));
                std::this_thread::sleep_for(milliseconds(3));
            }
        });
        Pump([] { return false; }, 60 + 40 * round);
        const auto t = steady_clock::now();
        // Destroying the manager must stop the listener within kPromptMs, save COM225 to the ini
        // and free the terminal.
        m.reset();
        EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t).count(), testutil::kPromptMs) << "round " << round;
        stop = true;
        writer.join();
        // The port is saved and free again.
        EXPECT_EQ(rtl::TIniFile(dir.file("VELT.ini")).ReadString("Device_000", "COM", ""), "COM225");
        TSerialPort again;
        EXPECT_TRUE(again.Open(225));
    }
    EXPECT_EQ(boxes.Count(), 0);
    // offMainThread must stay false over all six rounds.
    EXPECT_FALSE(facade.offMainThread);
}

TEST(ListenerSource, ATypeChangeStartsTheNewListenerWithoutAPortAndFreesTheOldOne)
{
    testutil::TempDir dir;
    ctl::TScriptedMessageBoxPort boxes;
    MappedPty pty(226);
    testutil::writeFile(dir.file("VELT.ini"), rtl::toCp1251(QString::fromUtf8("[Device_004]\nTypeDev=VELT-A (тип 1)\nCOM=COM226\n")));
    TManager m(true, dir.path(), nullptr);
    TDevicesSources* s = m.Source(0);
    auto* first = dynamic_cast<TVelt_A*>(s->GetDevice());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetPortNumber(), 226);
    s->TypeCombo()->setCurrentIndex(3); // "VELT-B (тип 1)"
    s->TypeChange();
    // TypeChange replaces the device. The new one is still a TVelt_A, named after the combo entry
    // with TypeId 4, with no port and a suspended thread; the old one has released COM226.
    auto* second = dynamic_cast<TVelt_A*>(s->GetDevice());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name, QString::fromUtf8("VELT-B (тип 1)"));
    EXPECT_EQ(second->TypeId, 4);
    EXPECT_EQ(second->GetPortNumber(), -1) << "starting settings: no port";
    EXPECT_TRUE(second->Suspended()) << "no port, no running thread";
    TSerialPort again;
    EXPECT_TRUE(again.Open(226)) << "the old listener let its port go";
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(Listener, AHeldListenerIsFreedAtOnce)
{
    MappedPty pty(227);
    Choose("COM227");
    ASSERT_FALSE(driver->Suspended());
    // The first ClosePort returns 1 and leaves the thread suspended; a second call on the held
    // driver returns 2. Terminate on the held thread must still finish within kPromptMs.
    EXPECT_EQ(driver->ClosePort(), 1);
    EXPECT_TRUE(driver->Suspended()) << "held at the end of its pass";
    EXPECT_EQ(driver->ClosePort(), 2);
    const auto t = steady_clock::now();
    driver->Terminate();
    driver->WaitFor();
    EXPECT_TRUE(driver->Finished());
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t).count(), testutil::kPromptMs);
}

TEST_F(Listener, APrintoutIsFiledWhileTheMainThreadServesNothing)
{
    // The labels and the journal line are published for the panel; the record does not wait for them.
    MappedPty pty(228);
    Choose("COM228");
    ASSERT_EQ(driver->GetPortNumber(), 228);
    ASSERT_TRUE(pty.Write(kFixture));
    // WaitUnserved waits without serving the main thread's events, so the record is filed while
    // the serial label still shows '---'. Pumping then lets the panel updates land.
    ASSERT_TRUE(devtest::WaitUnserved([&] { return StackCount(stack.Hooks()) == 1; }));
    TListenerPanel* p = driver->Panel();
    EXPECT_EQ(p->lbSerialValue->text(), "---");
    ASSERT_TRUE(Pump([&] { return p->lbSerialValue->text() == "1234"; }));
    EXPECT_EQ(p->lbDateValue->text(), "15.03.2010 00:00:00");
    EXPECT_TRUE(p->mJournal->toPlainText().contains(QString::fromUtf8("Номер прибора: 1234,")));
}

// A line open and silent since its open says so once, so a printout that never came leaves a trace; a line
// opened again says it again.
TEST_F(Listener, AnOpenLineThatStaysSilentIsLoggedOnceAnOpen)
{
    devtest::LogCapture log;
    MappedPty a(229), b(230);
    // A 300 ms notice keeps the test's waits short.
    driver->SetSilenceNotice(milliseconds(300));
    // Counts the notice for one port over the whole captured log.
    const auto said = [&](int port) {
        return log.Text().count(QString::fromUtf8("VELT-A (тип 1): COM%1 - the line is open and has been silent").arg(port));
    };
    Choose("COM229");
    ASSERT_TRUE(Pump([&] { return said(229) == 1; }, 30000)) << log.Text().toStdString();
    // Still listening: a printout after the notice is heard, and the notice is not said again.
    ASSERT_TRUE(a.Write(kFixture));
    TVELTMeasurement m;
    ASSERT_TRUE(PopWithin(m, 30000));
    // A printout heard after the notice does not repeat it.
    EXPECT_EQ(said(229), 1) << log.Text().toStdString();

    Choose("COM230");
    ASSERT_TRUE(Pump([&] { return said(230) == 1; }, 30000)) << log.Text().toStdString();
    ASSERT_TRUE(b.Write(kFixture));
    ASSERT_TRUE(PopWithin(m, 30000));
    // Opening COM230 says it once for that port, so the total is one per open.
    EXPECT_EQ(said(229) + said(230), 2);
}


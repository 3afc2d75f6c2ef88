/*
 * Drives the request-and-answer VELT drivers end to end against velt-sim on pseudo-terminals
 * mapped to COM numbers. The Rig fixture owns the panel, the driver, a consumer thread emptying
 * the measurement stack, the captured program log and the scripted message boxes. Each test picks
 * a port as the operator would and waits with Pump for what the panel or log shows. It then checks
 * the panel, the instrument table, the records taken, the settings file or the requests the
 * simulator heard. The cases cover auto search, identification and polling, failing info blocks,
 * ports that will not open or set up, idle CPU use and stop time, the driver factory, and a driver
 * thread working without the main thread.
 */
#include "Devices/DevicesSources.h"
#include "Devices/VELT_C/Velt_c.h"
#include "db/DBInfoPribors.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatDateTime.h"
#include "platform/rtl/IniFile.h"
#include "test_rq_fixture.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <sys/resource.h>

using namespace rqtest;
using devtest::Pump;

namespace {

// Turns a "yyyy.mm.dd" or "yyyy.mm.dd hh:nn:ss" text into the LongTime that instrument table rows
// hold, for comparing with them.
LongTime at(const char* text)
{
    return DateTimeTextToLong(QString::fromLatin1(text));
}

// Formats a timestamp as "yyyy.mm.dd hh:nn:ss", so a failed check shows a readable time rather
// than a raw double.
QString when(double t)
{
    return rtl::FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn:ss"), t);
}

} // namespace

TEST(RqDriver, FindsTheInstrumentByAutoSearchIdentifiesRecordsAndPollsEachNewResultOnce)
{
    testutil::TempDir work;
    QDir(work.path()).mkpath(QStringLiteral("DATABASE"));
    TDBInfoPribors info(work.path());
    // COM240 never answers, so the search has to pass it and find the simulator on COM241, which
    // gives a result every 1500 ms with the second one interrupted.
    SilentPort silent(240);
    Sim sim(241, {"--model", "5", "--serial", "70123", "--firmware", "0010", "--life", "42", "--accuracy", "0.005",
                  "--results", "0.123,0.456", "--interrupted", "1", "--result-every", "1500",
                  "--clock", "2012-03-01 10:00:00", "--norm", "0.16"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5, &info);
    rig.StartConsumer();
    rig.Choose(240, true);

    // On failure the panel's exchange log is printed.
    ASSERT_TRUE(rig.Identified(15000)) << rig.driver->Panel()->LogText().toStdString();
    // The port list is disabled while the driver works on a port, so the panel is read only after
    // it is enabled again.
    ASSERT_TRUE(Pump([&] { return d->Panel()->cbPort->isEnabled(); })) << "identification hands the port list back";
    EXPECT_EQ(d->GetPortNumber(), 241);
    EXPECT_EQ(d->Panel()->cbPort->currentText(), "COM241");
    EXPECT_TRUE(d->Panel()->cbPort->isEnabled());
    EXPECT_TRUE(d->Panel()->bGetEEPROM->isEnabled());
    EXPECT_EQ(d->Panel()->lbStatus->text(), u("Статус: Открыт успешно"));
    EXPECT_EQ(d->Panel()->lbSerialValue->text(), "70123");
    EXPECT_EQ(d->Panel()->lbDateValue->text(), "20.05.2011");
    EXPECT_EQ(d->Panel()->lbCountValue->text(), "42");
    const QString log = d->Panel()->LogText();
    for (const char* line : {"COM241 - Открыт успешно.", "Прибор обнаружен:", "Получение текущего режима работы - OK    -/-",
                             "Загрузка констант VELT...", "Номер прибора: 70123", "Версия ПО прибора: 0,10",
                             "Дата поверки прибора: 20.05.2011",
                             "Получение инф. блока, содержащего необходимые сведения...",
                             "Текущие дата и время прибора: 01.03.2012 10:0", "Всего произведено выдохов: 42"})
        EXPECT_TRUE(log.contains(u(line))) << line;
    // The exchange log starts afresh at each port change; the program log keeps the silent port's lines.
    EXPECT_FALSE(log.contains(u("COM240")));
    for (const char* line : {"COM240 - Открыт успешно.", "SetCommPort_b: TestConnectAlkan -tryning 1", "Прибор не обнаружен"})
        EXPECT_TRUE(rig.log.Contains(line)) << line;

    // Recorded once in the instrument information table.
    const TInfoPribCopy copy = info.Snapshot();
    ASSERT_EQ(copy.Count(), 1);
    const TInfoPriborRecord& row = copy.Instruments()[0].rows.at(0);
    EXPECT_EQ(row.PRIBOR, 70123u);
    EXPECT_EQ(row.PRIBMODEL, 5);
    // The firmware text "0010" is stored as 0x0010 and shown in the log as 0,10.
    EXPECT_EQ(row.FIRMWARE, 0x0010);
    EXPECT_EQ(row.DATEPOVER, at("2011.05.20"));
    // DATECONST, one day before the verification date here, is also the date in the table's log
    // line below.
    EXPECT_EQ(row.DATECONST, at("2011.05.19"));
    EXPECT_EQ(row.NORMA, 0.16);
    EXPECT_EQ(row.LIFEZAPIS, 42u);
    EXPECT_EQ(row.T_VIDOH, 3);
    // DATEPRIB is the instrument's clock as read, so it is no earlier than the --clock start.
    EXPECT_GE(row.DATEPRIB, at("2012.03.01 10:00:00"));
    EXPECT_TRUE(rig.log.Contains("Запись новой информации о приборе SN[70123](2011.05.19 00:00:00) - Выполнено!"));

    // Both results, each once, in the stack.
    ASSERT_TRUE(Pump([&] { return rig.RecordCount() >= 2; }, 10000)) << rig.log.Text().toStdString();
    {
        // Two polls more take nothing new.
        const qsizetype heard = sim.Heard().size();
        // Two more requests after both records arrived; a result taken again would show as a third
        // record.
        ASSERT_TRUE(Pump([&] { return sim.Heard().size() >= heard + 2; }, 10000));
    }
    const auto records = rig.Records();
    ASSERT_EQ(records.size(), 2u);
    struct Want { double value; const char* time; int exhale; };
    // With --accuracy 0.005 each result goes to the nearest step: 0.123 becomes 0.125 and 0.456
    // becomes 0.455; the interrupted second one has Exhale 1.
    const Want want[] = {{0.125, "2012.03.01 10:00:00", 0}, {0.455, "2012.03.01 10:01:00", 1}};
    for (size_t i = 0; i < 2; ++i) {
        const TVELTMeasurement& m = records[i];
        EXPECT_NEAR(m.Probe.AlcResult, want[i].value, 1e-6);
        EXPECT_EQ(when(m.Probe.Timestamp), want[i].time);
        EXPECT_EQ(m.Probe.Exhale, want[i].exhale);
        // The record keeps the serial in 16 bits: 70123 & 0xFFFF is 4587, the number the panel log
        // prints below.
        EXPECT_EQ(m.SerialNumber, 70123 & 0xFFFF);
        // The model is the driver's name in CP1251, cut to "VELT-B (тип".
        EXPECT_EQ(QByteArray(m.Model), rtl::toCp1251(u("VELT-B (тип")));
        EXPECT_EQ(when(m.VerificationDate), "2011.05.20 00:00:00");
        // DeviceType is the typeId 5 given to Make.
        EXPECT_EQ(m.ModelCode, 13u);
        EXPECT_EQ(m.DeviceType, 5u);
        EXPECT_EQ(m.Probe.RecordType, 1u);
        EXPECT_EQ(m.Probe.nMeasure, 0u);
        EXPECT_EQ(m.NetNumber, 0);
    }
    EXPECT_TRUE(d->Panel()->LogText().contains(u("Произведён выдох:\nНомер прибора: 4587,\nВремя измерения 01.03.2012 10:01:00,\n"
                                        "Измерение: 0.455 мг/л,\nСтатус выдоха: (прерван),\nФамилия обследуемого: '',\n"
                                        "Фамилия инспектора: ''.")));
    // Nothing on this path raised a message box.
    EXPECT_EQ(rig.boxes.Count(), 0);

    // Settings: the port found is the one saved.
    const QString ini = work.file("VELT.ini");
    // Index 2 writes section Device_002; COM holds the port the search found rather than the one
    // chosen, and AutoEnum 1 records the search.
    d->SaveSettings(ini, 2);
    rtl::TIniFile f(ini);
    EXPECT_EQ(f.ReadString("Device_002", "TypeDev", ""), u("VELT-B (тип 2)"));
    EXPECT_EQ(f.ReadString("Device_002", "COM", ""), "COM241");
    EXPECT_EQ(f.ReadString("Device_002", "AutoEnum", ""), "1");
}

TEST(RqDriver, AResultWhoseInfoBlockFailsIsTakenAtTheNextPollAndAnAccuracyOf0FilesItUnrounded)
{
    // --accuracy 0 leaves results unrounded, and the poll-info-bad fault makes the info block
    // fail, so the first polls cannot file the result.
    Sim sim(262, {"--accuracy", "0", "--results", "0.1234", "--fault", "poll-info-bad*5"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    rig.StartConsumer();
    rig.Choose(262);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(rig.LogHas("Внимание! не могу получить сведения о приборе."));
    // Right after identification nothing has been filed yet.
    EXPECT_EQ(rig.RecordCount(), 0u);
    ASSERT_TRUE(Pump([&] { return rig.RecordCount() == 1; }, 5000)) << d->Panel()->LogText().toStdString();
    {
        // Two further polls after the record arrived must not file it again.
        const qsizetype heard = sim.Heard().size();
        ASSERT_TRUE(Pump([&] { return sim.Heard().size() >= heard + 2; }, 10000)) << "polled again";
    }
    const auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u) << "taken once";
    EXPECT_NEAR(records[0].Probe.AlcResult, 0.1234, 1e-6);
    // The program log tells each info block retry and the failed poll.
    EXPECT_TRUE(rig.log.Contains("Current measure: info blok - tryning 1"));
    EXPECT_TRUE(rig.log.Contains("Current measure: not return info blok - error"));
}

// A line the driver cannot set up is never asked anything at another speed: the port is told as one that would not
// open, and the log has the port, the step and the system's reason.
TEST(RqDriver, ALineThatCannotBeSetUpIsToldAsAPortThatWouldNotOpen)
{
    // Each pass makes the port refuse the named setup step.
    for (const char* step : {"SetParams", "SetTimeouts", "Purge"}) {
        SCOPED_TRACE(step);
        Rig rig;
        SilentPort line(236);
        // MakeOnPort puts the refusing port in place of a real serial port, while SilentPort gives
        // COM236 a line to find.
        TVelt_B* d = rig.MakeOnPort("VELT-A (тип 2)", 2, std::make_unique<devtest::TRefusingPort>(step));
        rig.Choose(236);
        ASSERT_TRUE(rig.LogHas("COM236 - Ошибка открытия!"));
        EXPECT_EQ(d->Panel()->lbStatus->text(), u("Статус: Ошибка открытия!"));
        // After the failure the driver holds no port, -1.
        EXPECT_EQ(d->GetPortNumber(), -1);
        EXPECT_EQ(rig.boxes.Count(), 0);
        // The expected program log line names the driver, the port, the refused step and EIO's
        // system text.
        const QString said = u("VELT-A (тип 2) OpenCOMport(COM236): the line not set up: %1: ")
                                 .arg(QLatin1String(step)) + QString::fromLocal8Bit(std::strerror(EIO));
        EXPECT_TRUE(Pump([&] { return rig.log.Text().contains(said); }, 10000)) << rig.log.Text().toStdString();
        // A setup failure does not also write the general open error line.
        EXPECT_FALSE(rig.log.Text().contains(u("OpenCOMport(COM236) - error")));
    }
}

TEST(RqDriver, PortChoicesThatFailAreToldAsThePanelShowsThem)
{
    Rig rig;
    TVelt_B* d = rig.Make("VELT-A (тип 2)", 2);
    // Manual choice, so no search follows a failure.
    d->Panel()->cbAutoEnum->setChecked(false);

    // No digits in the list's text: port 0.
    d->Panel()->cbPort->setCurrentIndex(-1);
    // With no text there are no digits to read, so the port number is 0, which raises a stop box.
    d->Panel()->PortChange();
    // The list enabled again marks the end of the port step.
    ASSERT_TRUE(Pump([&] { return d->Panel()->cbPort->isEnabled(); }, 5000));
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text, u("В системе не может быть порт COM 0 !"));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].caption, "Error");
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].flags, ctl::MB_OK | ctl::MB_ICONSTOP);
    EXPECT_EQ(d->Panel()->lbStatus->text(), u("Статус: Ошибка открытия!"));

    // Not among the ports present, and held by someone else.
    d->Panel()->cbPort->addItem(QStringLiteral("COM239"));
    d->Panel()->cbPort->setCurrentIndex(d->Panel()->cbPort->count() - 1);
    d->Panel()->PortChange();
    ASSERT_TRUE(rig.LogHas("Прибор не обнаружен"));
    EXPECT_TRUE(d->Panel()->LogText().contains(u("COM239 - Порт не найден!")));
    EXPECT_EQ(d->Panel()->lbStatus->text(), u("Статус: Порт не найден!"));
    ASSERT_TRUE(Pump([&] { return d->Panel()->cbPort->isEnabled(); }, 5000));

    // COM238 exists, but another TSerialPort opens it first, so the driver's open fails.
    SilentPort held(238);
    TSerialPort other;
    ASSERT_TRUE(other.Open(238));
    rig.Choose(238);
    ASSERT_TRUE(rig.LogHas("COM238 - Ошибка открытия!"));
    EXPECT_EQ(d->Panel()->lbStatus->text(), u("Статус: Ошибка открытия!"));
    EXPECT_EQ(d->GetPortNumber(), -1);
    EXPECT_EQ(rig.boxes.Count(), 1) << "only port 0 has a box";
    // The log says why, in the system's words: the line is taken (its lock, or the exclusive open for anyone but
    // root), or it is no serial line at all.
    auto said = [&](int n, std::initializer_list<int> errors) {
        for (int e : errors)
            if (rig.log.Text().contains(u("VELT-A (тип 2) OpenCOMport(COM%1) - error +LE { %2 }")
                                            .arg(n)
                                            .arg(QString::fromLocal8Bit(std::strerror(e)))))
                return true;
        return false;
    };
    // For the held port either errno passes; true once any given errno's text shows in the open
    // error line for port n.
    EXPECT_TRUE(Pump([&] { return said(238, {EWOULDBLOCK, EBUSY}); }, 10000)) << rig.log.Text().toStdString();
    ASSERT_TRUE(Pump([&] { return d->Panel()->cbPort->isEnabled(); }, 5000));
    testutil::TempDir files;
    // A plain file mapped as COM241 is no serial line, so its open reports ENOTTY.
    testutil::writeFile(files.file("ttyNOT"), "not a line");
    sys::SetSerialPortOverride(241, files.file("ttyNOT"));
    rig.Choose(241);
    ASSERT_TRUE(rig.LogHas("COM241 - Ошибка открытия!"));
    EXPECT_TRUE(Pump([&] { return said(241, {ENOTTY}); }, 10000)) << rig.log.Text().toStdString();
    // The mapping is removed so COM241 is not left pointing at the file.
    sys::SetSerialPortOverride(241, QString());

    // Asked to read with no instrument recognised.
    ASSERT_TRUE(Pump([&] { return d->Panel()->cbPort->isEnabled(); }, 5000));
    rig.boxes.Clear();
    // With no instrument identified, GetEEPROM only shows this warning box.
    d->GetEEPROM();
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text,
              u("Не могу выполнить команду! Прибор не распознан какVELT-A (тип 2)! \nСовет: Выберите другой порт.(Опции\\"
                "Источники измерений)"));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].caption, u("Внимание!"));

    // Settings: no port saved is no port chosen; a saved port is chosen again.
    testutil::TempDir dir;
    const QString ini = dir.file("VELT.ini");
    // With no port held, COM is saved as a single space and AutoEnum as 0.
    d->SaveSettings(ini, 4);
    EXPECT_EQ(rtl::TIniFile(ini).ReadString("Device_004", "COM", "x"), " ");
    EXPECT_EQ(rtl::TIniFile(ini).ReadString("Device_004", "AutoEnum", "x"), "0");
    // COM238 is freed so the driver can open it when the settings are loaded below.
    other.Close();
    // A blank COM makes no port request, so the list stays enabled.
    d->LoadSettings(ini, 4);
    EXPECT_TRUE(d->Panel()->cbPort->isEnabled()) << "no port request";
    // A saved COM238 is selected and its port step starts, which disables the list while it runs.
    rtl::TIniFile(ini).WriteString("Device_004", "COM", "COM238");
    d->LoadSettings(ini, 4);
    EXPECT_EQ(d->Panel()->cbPort->currentText(), "COM238");
    EXPECT_FALSE(d->Panel()->cbPort->isEnabled());
    ASSERT_TRUE(rig.LogHas("COM238 - Открыт успешно."));
}

TEST(RqDriver, AnIdleDriverOnASilentLineUsesNoMeasurableTimeAndEndsAtOnce)
{
    // Process CPU seconds, user plus system, from getrusage.
    auto cpu = [] {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    SilentPort silent(263);
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    // First with no port at all, then polling a line where nobody answers.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            rig.Choose(263);
            ASSERT_TRUE(rig.LogHas("Прибор не обнаружен"));
        }
        // A spinning poll would burn most of this second.
        const double c0 = cpu();
        // Runs the event loop for a full second with a condition that never holds.
        Pump([] { return false; }, 1000);
        EXPECT_LT(cpu() - c0, 0.1) << "pass " << pass;
    }
    // The silent line was still polled, and each unanswered result request is logged as an error.
    EXPECT_TRUE(rig.log.Contains("Current measure: Alc_get_result - error"));
    const auto t0 = std::chrono::steady_clock::now();
    // Stop is timed with a steady clock against kPromptMs.
    d->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(testutil::kPromptMs));
}

TEST(RqDriver, TheSourcesMakeTheRequestAndAnswerDriversOfTheirKinds)
{
    struct Case { int kind; const char* name; int typeId; bool interlock; };
    // Kind 10 makes a plain TVelt_B for both names; kind 11 makes the interlock subclass
    // TVelt_B_ALKOZAMOK.
    const Case cases[] = {{10, "VELT-A (тип 2)", 2, false}, {10, "VELT-B (тип 2)", 5, false}, {11, "VELT-B АЛКОЗАМОК", 6, true}};
    for (const Case& c : cases) {
        const std::unique_ptr<TDeviceDriver> d = TDevicesSources::CreateDriver(c.kind, u(c.name), c.typeId);
        auto* rq = dynamic_cast<TVelt_B*>(d.get());
        ASSERT_NE(rq, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<TVelt_B_ALKOZAMOK*>(d.get()) != nullptr, c.interlock);
        EXPECT_EQ(rq->Name, u(c.name));
        EXPECT_EQ(rq->TypeId, c.typeId);
    }
}

TEST(RqDriver, TheAutoSearchPassesByAnInstrumentOfAnotherKind)
{
    // The search starts on the first port, where an instrument of another kind answers, and finds its own on the
    // next.
    struct Case {
        const char* name;
        int typeId;
        QStringList other, own;
        int otherModel;
    };
    const Case cases[] = {
        {"VELT-B АЛКОЗАМОК", 6, {"--model", "5"}, {"--model", "4"}, 5},
        {"VELT-B (тип 2)", 5, {"--model", "4"}, {"--model", "5"}, 4},
        {"VELT-C", 7, {"--model", "5"}, {"--velt-c"}, 5},
    };
    // Each case uses two ports, the other kind on port and its own on port + 1, so ports advance
    // by two between cases.
    int port = 271;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim other(port, c.other + QStringList{"--serial", "1111", "--life", "3"});
        Sim own(port + 1, c.own + QStringList{"--serial", "2222", "--life", "3"});
        Rig rig;
        // typeId picks the driver class: 6 the interlock, 7 TVelt_C, any other TVelt_B.
        TVelt_B* d = c.typeId == 6 ? rig.Make<TVelt_B_ALKOZAMOK>(c.name, c.typeId)
                     : c.typeId == 7 ? rig.Make<TVelt_C>(c.name, c.typeId)
                                     : rig.Make(c.name, c.typeId);
        rig.Choose(port, true);
        ASSERT_TRUE(rig.Identified(30000)) << rig.log.Text().toStdString();
        EXPECT_EQ(d->GetPortNumber(), port + 1);
        EXPECT_EQ(d->Panel()->lbSerialValue->text(), "2222");
        EXPECT_TRUE(rig.log.Text().contains(u("Прибор другого типа (модель %1), не %2 - ищем дальше").arg(c.otherModel).arg(u(c.name))));
        // The driver turns away on the model alone: the other instrument never heard "req 7
        // 65535".
        EXPECT_EQ(other.Count(QStringLiteral("req 7 65535")), 0) << "the other instrument is not identified";
        port += 2;
    }
}

TEST(RqDriver, TheThreadSearchesIdentifiesAndDownloadsWhileTheMainThreadServesNothing)
{
    // The thread keeps its port, its settings and what it shows itself; the panel takes what it published when
    // the main thread comes round. A thread that asked the panel for its port, or searched by choosing in the
    // port list, would stand still here.
    struct Case {
        const char* name;
        int typeId;
        QStringList args;
    };
    const Case cases[] = {{"VELT-B (тип 2)", 5, {"--model", "5"}}, {"VELT-C", 7, {"--velt-c"}}};
    int port = 291;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first port stays silent, so the search must move on to port + 1 on the driver's
        // thread.
        SilentPort silent(port);
        Sim sim(port + 1, c.args + QStringList{"--serial", "2222", "--life", "3"});
        Rig rig;
        TVelt_B* d = c.typeId == 7 ? rig.Make<TVelt_C>(c.name, c.typeId) : rig.Make(c.name, c.typeId);
        TRqPanel* p = d->Panel();
        rig.StartConsumer();
        rig.Choose(port, true);
        // Waits while the main thread serves nothing, so the driver thread must reach this log
        // line on its own.
        ASSERT_TRUE(devtest::WaitUnserved([&] { return rig.log.Contains("Всего произведено выдохов: 3"); }))
            << rig.log.Text().toStdString();
        EXPECT_EQ(d->GetPortNumber(), port + 1);
        // The panel has not yet taken what the thread published.
        EXPECT_EQ(p->lbSerialValue->text(), "---") << "shown once the main thread takes it";
        // Pumping lets the main thread take it; then the list, serial and log are shown.
        ASSERT_TRUE(Pump([&] { return p->bGetEEPROM->isEnabled(); }));
        EXPECT_EQ(p->cbPort->currentText(), QStringLiteral("COM%1").arg(port + 1));
        EXPECT_EQ(p->lbSerialValue->text(), "2222");
        EXPECT_TRUE(p->LogText().contains(u("Всего произведено выдохов: 3")));

        // The download also runs on the thread: all three records reach the consumer without the
        // main thread.
        d->GetEEPROM();
        ASSERT_TRUE(devtest::WaitUnserved([&] { return rig.RecordCount() == 3; })) << rig.log.Text().toStdString();
        ASSERT_TRUE(Pump([&] { return p->LogText().endsWith(u("Запрос данных завершён.")); }))
            << p->LogText().right(400).toStdString();
        EXPECT_FALSE(p->EEPROMWindow()->isVisible());
        EXPECT_EQ(p->EEPROMWindow()->lbSerialNum->text(), "2222");
        // The closing box counts the records read, those new in the journal and those already
        // there: 3, 3 and 0.
        EXPECT_EQ(rig.boxes.Texts(), QStringList{u("Запрос данных завершён.\nПрочитано записей: 3, новых в журнале: 3, уже были в журнале: 0.")});
        port += 2;
    }
}

TEST(RqDriver, AStepThatFailsIsLoggedWithItsReasonAndTheThreadGoesOn)
{
    // Boxes that cannot be shown: the port step that raises one fails with the reason, and the next choice is
    // served as ever.
    Sim sim(296, {"--serial", "3333"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    {
        // Inside this block boxes come from refusing, whose answer throws.
        ctl::TScriptedMessageBoxPort refusing;
        refusing.Then([](const ctl::TScriptedMessageBoxPort::Asked&) -> int { throw std::runtime_error("no screen for boxes"); });
        TRqPanel* p = d->Panel();
        p->cbAutoEnum->setChecked(false);
        p->cbPort->setCurrentIndex(-1); // "---": port 0, which has its box
        p->PortChange();
        // The throw ends up in the driver's Execute, which logs it with its text.
        ASSERT_TRUE(Pump([&] { return rig.log.Contains("VELT-B (тип 2) Execute: error: no screen for boxes"); }))
            << rig.log.Text().toStdString();
    }
    // After the block a new choice is served as usual and the simulator is identified.
    rig.Choose(296);
    ASSERT_TRUE(rig.Identified());
    EXPECT_EQ(d->Panel()->lbSerialValue->text(), "3333");
}

#include "Devices/ControlMeasure.h"
#include "Devices/DevicesSources.h"
#include "Devices/FormManager.h"
#include "Devices/Manager.h"
#include "DevicesTestUtil.h"
#include "common/FullDisk.h"
#include "common/dialogscript.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/IniFile.h"

#include <set>

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace std::chrono;
using devtest::Pump;
using devtest::RecordingFacade;

namespace {

std::vector<std::string> g_events;
std::function<void()> g_onDestroy;

// A driver that does nothing but say what is done to it; optionally it pushes records or calls the main thread.
class FakeDriver : public TDeviceDriver {
public:
    enum Mode { Idle, Pushing, Synchronizing };
    static inline std::atomic<int> mode{Idle};
    static inline std::atomic<int> syncCalls{0};
    static inline std::atomic<int> pushed{0}; // records the stack took

    FakeDriver(const QString& name, int typeId) : TDeviceDriver(name, typeId)
    {
        g_events.push_back("create " + Name.toStdString());
        Resume();
    }
    ~FakeDriver() override
    {
        Stop();
        g_events.push_back("destroy " + Name.toStdString());
        if (g_onDestroy)
            g_onDestroy();
    }
    void Init(QWidget*, const TStackHooks& stack, TDBInfoPribors*) override
    {
        stack_ = stack;
        g_events.push_back("init " + Name.toStdString());
    }
    void LoadSettings(const QString& ini, int number) override
    {
        g_events.push_back("load " + Name.toStdString() + (ini.isEmpty() ? " defaults" : " " + std::to_string(number)));
    }
    void SaveSettings(const QString& ini, int number) override
    {
        g_events.push_back("save " + std::to_string(number));
        rtl::TIniFile(ini).WriteString(DeviceSectionName(number), "TypeDev", Name);
        if (onSave)
            onSave();
    }
    void GetEEPROM() override { g_events.push_back("read " + Name.toStdString()); }
    static inline std::function<void()> onSave;

protected:
    void Execute() override
    {
        uint16_t n = 0;
        while (!Terminated()) {
            if (mode == Pushing) {
                TVELTMeasurement m = ZeroMeasurement();
                m.SerialNumber = ++n;
                m.DeviceType = uint32_t(TypeId);
                pushed += PushMeasurement(stack_, &m) ? 1 : 0;
            } else if (mode == Synchronizing) {
                Synchronize([] { ++syncCalls; });
                continue;
            }
            Sleep(2);
        }
    }

private:
    TStackHooks stack_;
};

struct Fixture : ::testing::Test {
    testutil::TempDir dir;
    ctl::TScriptedMessageBoxPort boxes;
    RecordingFacade facade;
    TDriverFactory previous;

    Fixture()
    {
        g_events.clear();
        g_onDestroy = nullptr;
        FakeDriver::mode = FakeDriver::Idle;
        FakeDriver::onSave = nullptr;
        FakeDriver::pushed = 0;
        previous = TDevicesSources::SetDriverFactory(
            [](int kind, const QString& name, int typeId) -> std::unique_ptr<TDeviceDriver> {
                if (kind == 1 || kind == 10)
                    return std::make_unique<FakeDriver>(name, typeId);
                return nullptr;
            });
    }
    ~Fixture() override { TDevicesSources::SetDriverFactory(previous); }

    void Ini(const char* utf8) { testutil::writeFile(dir.file("VELT.ini"), rtl::toCp1251(QString::fromUtf8(utf8))); }
    rtl::TIniFile IniFile() { return rtl::TIniFile(dir.file("VELT.ini")); }
    std::unique_ptr<TManager> Start(bool withFacade = true)
    {
        auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
        if (withFacade)
            m->CreateControlMeasure(&facade);
        m->Start();
        return m;
    }
    bool Has(const std::string& event) const
    {
        return std::find(g_events.begin(), g_events.end(), event) != g_events.end();
    }
    int IndexOf(const std::string& event) const
    {
        return int(std::find(g_events.begin(), g_events.end(), event) - g_events.begin());
    }
};

const char* const kTwoSources = "[Device_002]\nTypeDev=VELT-A (тип 1)\nCOM=COM3\n[Other]\nkey=1\n[Device_007]\nTypeDev=VELT-B (тип 2)\n";

} // namespace

using Manager = Fixture;

TEST_F(Manager, OneRecordMakesOneBurstThatEndsAboutASecondLater)
{
    Ini(kTwoSources);
    auto m = Start();
    TVELTMeasurement rec = ZeroMeasurement();
    rec.SerialNumber = 1234;
    const auto pushed = steady_clock::now();
    ASSERT_TRUE(PushMeasurement(m->StackHooks(), &rec));
    ASSERT_TRUE(Pump([&] { return facade.calls.size() >= 4; }, 5000));
    EXPECT_EQ(facade.Sequence(), (std::vector<std::string>{"begin", "record", "end", "endburst"}));
    EXPECT_EQ(facade.calls[1].record.SerialNumber, 1234);
    EXPECT_EQ(facade.calls[1].counter, 1u);
    // The quiet second is counted from when the record left the stack, which is after the push and may be before
    // the window is handed the record.
    const auto ended = duration_cast<milliseconds>(facade.calls[2].at - pushed).count();
    EXPECT_GE(ended, 1000);
    EXPECT_LT(ended, 1000 + testutil::kPromptMs);
    EXPECT_LT(duration_cast<milliseconds>(facade.calls[1].at - pushed).count(), testutil::kPromptMs);
    EXPECT_FALSE(facade.offMainThread);
}

TEST(ControlMeasure, RecordsWithinASecondKeepOneBurstAndALateRecordOpensANewOne)
{
    RecordingFacade facade;
    std::atomic<uint32_t> tick{0xFFFFFC00u}; // the counter wraps during the burst
    TControlMeasure w(&facade, [&] { return tick.load(); });
    ASSERT_NE(facade.counter, nullptr) << "the counter is handed to the facade at once";
    for (int i = 0; i < 3; ++i) {
        w.Kick();
        facade.OnMeasurements(nullptr, 0); // stands for the record's delivery
        tick += 900;
    }
    EXPECT_EQ(*facade.counter, 3u);
    // 900 ms after the last kick: still open.
    Pump([] { return false; }, 250);
    EXPECT_TRUE(w.InBurst());
    tick += 101; // 1001 ms after the last kick
    ASSERT_TRUE(Pump([&] { return !w.InBurst(); }, 30000));
    EXPECT_EQ(facade.Sequence(), (std::vector<std::string>{"begin", "null", "null", "null", "end", "endburst"}));

    // A record that arrives while the end of a burst is on its way opens no burst of its own: it stays in the
    // open one, which the end then leaves open, and every record is followed by an end.
    facade.calls.clear();
    w.Kick();
    tick += 1500;
    // Wait without serving until the watchdog has queued its end-of-burst call, then kick first.
    for (int i = 0; i < 300 && ctl::PendingSynchronizeCalls() == 0; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    w.Kick();
    ctl::ProcessSynchronizeQueue();
    EXPECT_TRUE(w.InBurst());
    tick += 1001;
    ASSERT_TRUE(Pump([&] { return !w.InBurst(); }, 30000));
    EXPECT_EQ(facade.Sequence(), (std::vector<std::string>{"begin", "end", "endburst"}));
    EXPECT_EQ(*facade.counter, 2u);

    EXPECT_TRUE(TControlMeasure::BurstOver(0x000001F5u, 0xFFFFFE00u));  // 1013 ms across the wrap
    EXPECT_FALSE(TControlMeasure::BurstOver(0x000001E7u, 0xFFFFFE00u)); // 999 ms
}

TEST(ControlMeasure, TheFacadeLetsGoOfTheCounterWhenTheWatchdogGoes)
{
    // Shut down in the middle of a burst: the journal still holds the counter it shows, and the manager (with its
    // watchdog) is freed before the journal facade.
    RecordingFacade facade;
    {
        TControlMeasure w(&facade);
        w.Kick();
        ASSERT_NE(facade.counter, nullptr);
        EXPECT_EQ(*facade.counter, 1u);
    }
    EXPECT_EQ(facade.counter, nullptr) << "the journal would read the counter of a freed watchdog";
}

TEST(ControlMeasure, AFailingEndOfBurstIsLoggedWithItsReasonAndTheNextBurstStillEnds)
{
    devtest::LogCapture log;
    struct Failing : RecordingFacade {
        bool fail = true;
        void EndBurst() override
        {
            RecordingFacade::EndBurst();
            if (std::exchange(fail, false))
                throw std::runtime_error("journal gone");
        }
    } facade;
    std::atomic<uint32_t> tick{0};
    TControlMeasure w(&facade, [&] { return tick.load(); });
    w.Kick();
    tick += 1001;
    ASSERT_TRUE(Pump([&] { return log.Contains("Ошибка во время контроля получения массива измерений: journal gone"); }, 30000))
        << log.Text().toStdString();
    w.Kick();
    tick += 1001;
    ASSERT_TRUE(Pump([&] { return facade.calls.size() >= 5; }, 30000));
    EXPECT_EQ(facade.Sequence(), (std::vector<std::string>{"begin", "end", "begin", "end", "endburst"}));
}

TEST_F(Manager, SourcesComeFromTheirSectionsWithTheirNumbers)
{
    Ini(kTwoSources);
    auto m = Start();
    EXPECT_EQ(m->GetSourceCount(), 2);
    EXPECT_EQ(m->GetCurrentSource(), 1);
    ASSERT_NE(m->Source(0), nullptr);
    EXPECT_EQ(m->Source(0)->GetNumber(), 2);
    EXPECT_EQ(m->Source(1)->GetNumber(), 7);
    EXPECT_EQ(m->Source(0)->GetTypeId(), 1);
    EXPECT_EQ(m->Source(1)->GetTypeId(), 5);
    EXPECT_EQ(m->Form()->pcListDevSource->tabText(0), QString::fromUtf8("VELT-A (тип 1)"));
    // Drivers are created, initialised, then read their sections; nobody was asked anything.
    EXPECT_LT(IndexOf("init VELT-A (тип 1)"), IndexOf("load VELT-A (тип 1) 2"));
    EXPECT_TRUE(Has("load VELT-B (тип 2) 7"));
    EXPECT_EQ(boxes.Count(), 0);
    m->ReadCurrentDevice();
    EXPECT_TRUE(Has("read VELT-B (тип 2)"));

    // Shut-down: every source saves in slot order, then its driver ends.
    m.reset();
    EXPECT_LT(IndexOf("save 2"), IndexOf("save 7"));
    EXPECT_LT(IndexOf("save 2"), IndexOf("destroy VELT-A (тип 1)"));
    EXPECT_EQ(IniFile().ReadString("Other", "key", ""), "1");
}

TEST_F(Manager, ShutDownFreesInItsOrder)
{
    Ini(kTwoSources);
    // The watchdog lets go of the facade's counter as it goes.
    struct WatchedFacade : RecordingFacade {
        void SetBurstCounter(const uint32_t* c) override
        {
            RecordingFacade::SetBurstCounter(c);
            if (!c)
                g_events.push_back("watchdog gone");
        }
    } watched;
    auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
    m->CreateControlMeasure(&watched);
    m->Resume();
    const TManager* manager = m.get();
    FakeDriver::onSave = [manager] {
        g_events.push_back(manager->Finished() ? "manager thread ended" : "manager thread running");
    };
    QObject::connect(m->Form(), &QObject::destroyed, [] { g_events.push_back("window gone"); });
    g_events.clear();
    m.reset();
    EXPECT_EQ(g_events, (std::vector<std::string>{"save 2", "manager thread ended", "destroy VELT-A (тип 1)",
                                                  "save 7", "manager thread ended", "destroy VELT-B (тип 2)",
                                                  "window gone", "watchdog gone"}));
}

TEST_F(Manager, WithoutSourcesItOffersTheWindowAndCannotRead)
{
    boxes.Answer(ctl::IDCANCEL);
    auto m = Start();
    ASSERT_EQ(boxes.Count(), 1);
    auto asked = boxes.AskedSoFar();
    EXPECT_EQ(asked[0].text, QString::fromUtf8(
        "В программе не настроены приборы! Вы не сможете получать данные от приборов.\nЖелаете настроить их сейчас?\n"
        "Вы можете настроить их позже, открыв окно настроек: 'Опции\\Источники измерений'"));
    EXPECT_EQ(asked[0].caption, QString::fromUtf8("Внимание!"));
    EXPECT_EQ(asked[0].flags, ctl::MB_OKCANCEL | ctl::MB_ICONWARNING);
    m->ReadCurrentDevice();
    asked = boxes.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, QString::fromUtf8(
        "Не могу выполнить команду! Несчего считать! Попытка обратиться к несозданному устройству! \nСовет: "
        "Пересоздайте устройство.(Опции\\Источники измерений)"));
    EXPECT_EQ(asked[1].flags, ctl::MB_OK | ctl::MB_ICONSTOP);
}

TEST_F(Manager, NewSourcesTakeFreeNumbersAndASeventeenthIsRefused)
{
    Ini("[Device_000]\nTypeDev=x\n[Device_002]\nTypeDev=x\n");
    auto m = Start();
    m->AddDeviceClick();
    EXPECT_EQ(m->Source(2)->GetNumber(), 1) << "the gap after 0";
    EXPECT_EQ(m->GetCurrentSource(), 2);
    m->AddDeviceClick();
    EXPECT_EQ(m->Source(3)->GetNumber(), 3);
    // Numbers that do not rise with the slots: the walk would give 1 again; a free number is taken.
    m->Form()->pcListDevSource->setCurrentWidget(m->Source(1)->GetTabSheet());
    m->DeleteDeviceClick(); // number 2 goes, slot 1 is free
    m->AddDeviceClick();    // slot 1: the walk over slot 0 (number 0) gives 1, which slot 2 holds
    const int n1 = m->Source(1)->GetNumber();
    EXPECT_NE(n1, 1);
    std::set<int> numbers;
    for (int s = 0; s < 16; ++s)
        if (m->Source(s)) {
            EXPECT_TRUE(numbers.insert(m->Source(s)->GetNumber()).second) << "number used twice";
        }
    while (m->Form()->pcListDevSource->count() < 16)
        m->AddDeviceClick();
    for (int s = 0; s < 16; ++s)
        ASSERT_LE(m->Source(s)->GetNumber(), 15);
    EXPECT_EQ(boxes.Count(), 0);
    m->AddDeviceClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Не удалось создать Устройство-Источник!"));
    EXPECT_EQ(m->Form()->pcListDevSource->count(), 16);
}

TEST_F(Manager, DeletingASourceErasesItsSectionAtOnce)
{
    Ini(kTwoSources);
    auto m = Start();
    m->Form()->pcListDevSource->setCurrentWidget(m->Source(0)->GetTabSheet());
    m->DeleteDeviceClick();
    EXPECT_EQ(m->Source(0), nullptr);
    EXPECT_TRUE(Has("destroy VELT-A (тип 1)"));
    EXPECT_EQ(m->Form()->pcListDevSource->count(), 1);
    auto ini = IniFile();
    EXPECT_FALSE(ini.SectionExists("Device_002"));
    EXPECT_TRUE(ini.SectionExists("Device_007"));
    EXPECT_EQ(ini.ReadString("Other", "key", ""), "1");
    // No page of a source active: nothing found.
    m->Form()->pcListDevSource->setCurrentIndex(-1);
    auto* stray = new QWidget;
    m->Form()->pcListDevSource->addTab(stray, "x");
    m->Form()->pcListDevSource->setCurrentWidget(stray);
    m->DeleteDeviceClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Не найдено!"));
}

TEST_F(Manager, UnknownAndNotYetBuiltTypes)
{
    Ini("[Device_000]\nTypeDev=VELT-X\nCOM=COM1\n[Device_001]\nTypeDev=VELT-C\nAutoEnum=1\nCOM=COM4\n");
    auto m = Start();
    // A text not in the list: no type, no driver, the tab keeps its first caption.
    EXPECT_EQ(m->Source(0)->GetTypeId(), 0);
    EXPECT_EQ(m->Source(0)->GetDevice(), nullptr);
    EXPECT_EQ(m->Form()->pcListDevSource->tabText(0), QString::fromUtf8("Ещё не определённый источник"));
    // VELT-C has a type but its driver is not in the program: the type shows, nothing runs.
    EXPECT_EQ(m->Source(1)->GetTypeId(), 7);
    EXPECT_EQ(m->Source(1)->GetDevice(), nullptr);
    EXPECT_EQ(m->Form()->pcListDevSource->tabText(1), QString::fromUtf8("VELT-C"));
    m->Form()->pcListDevSource->setCurrentIndex(0);
    m->ReadCurrentDevice(); // current is slot 1: nothing to ask
    EXPECT_EQ(boxes.Count(), 0);
    m->Source(0)->Read();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.AskedSoFar()[0].text.startsWith(QString::fromUtf8("Попытка обратиться к устройсвту с неопределённом типом!\nСовет:")));
    m.reset();
    // Saved at the end: the unknown type leaves its section as it was, VELT-C keeps its keys.
    auto ini = IniFile();
    EXPECT_EQ(ini.ReadString("Device_000", "TypeDev", ""), "VELT-X");
    EXPECT_EQ(ini.ReadString("Device_001", "TypeDev", ""), "VELT-C");
    EXPECT_EQ(ini.ReadString("Device_001", "COM", ""), "COM4");
    EXPECT_EQ(ini.ReadString("Device_001", "AutoEnum", ""), "1");
}

TEST_F(Manager, ATypeChangeEndsTheOldDriverFirstAndCannotBeCutShort)
{
    Ini(kTwoSources);
    auto m = Start();
    TDevicesSources* s = m->Source(0);
    g_events.clear();
    // While the old driver ends, something tries to delete this very source and to start a second change.
    bool tried = false;
    g_onDestroy = [&] {
        if (tried)
            return;
        tried = true;
        m->Form()->pcListDevSource->setCurrentWidget(s->GetTabSheet());
        m->DeleteDeviceClick();
        m->AddDeviceClick();
        s->TypeChange();
    };
    s->TypeCombo()->setCurrentIndex(4); // "VELT-B (тип 2)"
    s->TypeChange();
    EXPECT_TRUE(tried);
    EXPECT_EQ(m->Source(0), s) << "the source survived its own change";
    EXPECT_EQ(m->Source(2), nullptr) << "no source added in the middle of a change";
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy VELT-A (тип 1)", "create VELT-B (тип 2)",
                                                  "init VELT-B (тип 2)", "load VELT-B (тип 2) defaults"}));
    EXPECT_EQ(s->GetTypeId(), 5);
    EXPECT_TRUE(s->TypeCombo()->isEnabled());
}

// Every record a driver pushed reaches the journal, also one the manager takes just as it is told to end, those
// left on the stack when it ends, and those the drivers push after it ended and before they are stopped; the
// burst they make is ended.
TEST_F(Manager, ShutDownNeverHangsAndDeliversEveryRecordPushed)
{
    Ini(kTwoSources);
    for (int round = 0; round < 8; ++round) {
        facade.calls.clear();
        FakeDriver::pushed = 0;
        auto m = Start();
        // Mid-burst, with the drivers pushing (or calling the main thread) and the manager delivering.
        FakeDriver::mode = round % 2 ? FakeDriver::Pushing : FakeDriver::Synchronizing;
        if (round % 2)
            ASSERT_TRUE(Pump([&] { return facade.Records() > 3; }, 30000));
        else
            ASSERT_TRUE(Pump([&] { return FakeDriver::syncCalls > 3; }, 30000));
        TVELTMeasurement rec = ZeroMeasurement();
        ASSERT_TRUE(PushMeasurement(m->StackHooks(), &rec));
        // A driver that still pushes after the manager's thread has ended.
        const TStackHooks hooks = m->StackHooks();
        FakeDriver::onSave = [hooks] {
            for (int i = 0; i < 3; ++i) {
                TVELTMeasurement late = ZeroMeasurement();
                late.Probe.nMeasure = 900u + uint32_t(i);
                ASSERT_TRUE(PushMeasurement(hooks, &late));
            }
        };
        const auto t = steady_clock::now();
        m.reset();
        const auto took = duration_cast<milliseconds>(steady_clock::now() - t).count();
        EXPECT_LT(took, testutil::kPromptMs) << "round " << round;
        EXPECT_EQ(facade.Records(), FakeDriver::pushed + 1 + 2 * 3) << "round " << round;
        int late = 0;
        for (const auto& c : facade.calls)
            late += c.what == "record" && c.record.Probe.nMeasure >= 900u;
        EXPECT_EQ(late, 6) << "round " << round;
        EXPECT_EQ(facade.Sequence().back(), "endburst") << "round " << round;
        EXPECT_FALSE(facade.offMainThread);
        FakeDriver::mode = FakeDriver::Idle;
        FakeDriver::onSave = nullptr;
    }
}

// A record that finds the stack full reaches the journal's word for it on the main thread, whole, with the
// reason; the records the stack holds are delivered at shut-down.
TEST_F(Manager, ARecordTheFullStackRefusesIsHandedToTheJournalAsNotFiled)
{
    Ini(kTwoSources);
    auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
    m->CreateControlMeasure(&facade);
    // Not resumed: nothing leaves the stack.
    for (int i = 0; i < kMeasurementStackCapacity; ++i) {
        TVELTMeasurement filler = ZeroMeasurement();
        filler.Probe.nMeasure = 100000u + uint32_t(i);
        ASSERT_TRUE(PushMeasurement(m->StackHooks(), &filler));
    }
    FakeDriver::mode = FakeDriver::Pushing;
    auto notFiled = [&] {
        std::vector<TVELTMeasurement> r;
        for (const auto& c : facade.calls)
            if (c.what == "notfiled")
                r.push_back(c.record);
        return r;
    };
    ASSERT_TRUE(Pump([&] { return notFiled().size() >= 4; }, 30000));
    FakeDriver::mode = FakeDriver::Idle;
    std::set<std::pair<uint32_t, uint16_t>> seen;
    for (const TVELTMeasurement& r : notFiled()) {
        EXPECT_GT(r.SerialNumber, 0);
        EXPECT_TRUE(r.DeviceType == 1 || r.DeviceType == 5) << r.DeviceType;
        EXPECT_TRUE(seen.insert({r.DeviceType, r.SerialNumber}).second) << "each refused record told once";
    }
    EXPECT_EQ(facade.notFiledWhy.front(), "measurement stack full / очередь измерений от приборов переполнена");
    EXPECT_FALSE(facade.offMainThread);
    EXPECT_EQ(FakeDriver::pushed.load(), 0);
    EXPECT_EQ(facade.Records(), 0);

    const auto toldBefore = notFiled().size();
    m.reset();
    EXPECT_EQ(facade.Records(), kMeasurementStackCapacity);
    EXPECT_GE(notFiled().size(), toldBefore);
}

TEST_F(Manager, TheWindowListsTheSevenTypesAndItsButtonsAddAndDelete)
{
    boxes.Answer(ctl::IDOK); // "configure them now?": the window opens
    bool shown = false;
    testutil::DialogScript dialogs;
    dialogs.Then<TfmFormManager>([&](TfmFormManager* form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Источники измерений. Приборы, подключённые к ПК"));
        EXPECT_EQ(form->bCreateDev->text(), QString::fromUtf8("Создать."));
        EXPECT_EQ(form->bDeleteDev->text(), QString::fromUtf8("Удалить."));
        form->bCreateDev->click();
        form->bCreateDev->click();
        form->bDeleteDev->click(); // the page just made is the active one
        form->reject();
    });
    auto m = Start();
    EXPECT_TRUE(shown);
    EXPECT_EQ(m->Form()->pcListDevSource->count(), 1);
    ASSERT_NE(m->Source(0), nullptr);
    EXPECT_EQ(m->Source(1), nullptr);
    EXPECT_EQ(m->Source(0)->GetNumber(), 0);
    EXPECT_EQ(m->Form()->pcListDevSource->tabText(0), QString::fromUtf8("Ещё не определённый источник"));

    const char* texts[] = {"VELT-A (тип 1)", "VELT-A (тип 2)", "VELT-A СЕТЕВЫЕ (тип 1)", "VELT-B (тип 1)",
                           "VELT-B (тип 2)", "VELT-B АЛКОЗАМОК", "VELT-C"};
    const int kinds[] = {1, 10, 2, 1, 10, 11, 20};
    QComboBox* combo = m->Source(0)->TypeCombo();
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), QString::fromUtf8("Выберите тип устройства"));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(combo->itemText(i), QString::fromUtf8(texts[i]));
        EXPECT_EQ(kDeviceTypes[i].id, i + 1);
        EXPECT_EQ(kDeviceKinds[i], kinds[i]);
    }
    // Applying with nothing chosen is refused.
    boxes.Clear();
    m->Source(0)->ApplyClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Не выбран тип Устройства!"));
    // Choosing a type names the page after it.
    combo->setCurrentIndex(3);
    m->Source(0)->TypeChange();
    EXPECT_EQ(m->Form()->pcListDevSource->tabText(0), QString::fromUtf8("VELT-B (тип 1)"));
    EXPECT_TRUE(Has("load VELT-B (тип 1) defaults"));
    m.reset();
    EXPECT_EQ(IniFile().ReadString("Device_000", "TypeDev", ""), QString::fromUtf8("VELT-B (тип 1)"));
}

TEST_F(Manager, AFailingDeliveryIsLoggedAndTheNextRecordStillArrives)
{
    devtest::LogCapture log;
    Ini(kTwoSources);
    auto m = Start();
    bool thrown = false;
    facade.onRecord = [&] {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("journal failed");
        }
    };
    TVELTMeasurement rec = ZeroMeasurement();
    PushMeasurement(m->StackHooks(), &rec);
    ASSERT_TRUE(Pump([&] { return facade.Records() == 1; }, 30000));
    rec.SerialNumber = 2;
    PushMeasurement(m->StackHooks(), &rec);
    ASSERT_TRUE(Pump([&] { return facade.Records() == 2; }, 30000));
    EXPECT_EQ(facade.calls.back().record.SerialNumber, 2);
    // The one that failed is not lost: it is logged whole as not filed, with the reason.
    rec.SerialNumber = 0;
    EXPECT_TRUE(log.Text().contains(QString::fromStdString(UnfiledMeasurementLine(rec, "journal failed"))));
    EXPECT_EQ(m->StackHooks().Tally->Unfiled, 1u);
}

// A close cut off while it waits (the display gone under a box an instrument's thread waits for) writes out, from
// a thread of its own, what the live manager's stack still holds: each record whole in the log, once. A manager
// that has shut down leaves nothing to write.
TEST_F(Manager, WhatTheStackHoldsIsWrittenOutWholeByACloseCutOff)
{
    devtest::LogCapture log;
    Ini(kTwoSources);
    auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
    m->CreateControlMeasure(&facade);
    QStringList lines;
    for (uint32_t i = 0; i < 3; ++i) {
        TVELTMeasurement rec = ZeroMeasurement();
        rec.Probe.nMeasure = 700u + i;
        ASSERT_TRUE(PushMeasurement(m->StackHooks(), &rec));
        lines << QString::fromStdString(UnfiledMeasurementLine(rec, "cut off"));
    }
    int written = -1;
    std::thread([&] { written = TManager::WriteOutQueued("cut off"); }).join();
    EXPECT_EQ(written, 3);
    for (const QString& line : lines)
        EXPECT_EQ(log.Text().count(line), 1) << line.toStdString();
    EXPECT_EQ(TManager::WriteOutQueued("cut off"), 0) << "each record once";
    m.reset();
    EXPECT_EQ(facade.Records(), 0) << "nothing left to deliver";
    EXPECT_EQ(TManager::WriteOutQueued("cut off"), 0) << "no manager lives";
}

namespace {

// A record told apart by its exhalation number, and how it is found: its bytes.
TVELTMeasurement Numbered(uint32_t n)
{
    TVELTMeasurement m = ZeroMeasurement();
    m.Probe.nMeasure = n;
    return m;
}

QString RecordText(const TVELTMeasurement& m)
{
    return QStringLiteral("record=") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&m), sizeof m).toHex());
}

// How many lines of these end with each record's bytes.
QHash<QString, int> RecordsIn(const QStringList& lines)
{
    QHash<QString, int> counts;
    for (const QString& line : lines) {
        const qsizetype at = line.lastIndexOf(QStringLiteral("record="));
        if (at >= 0)
            ++counts[line.mid(at).trimmed()];
    }
    return counts;
}

} // namespace

// On a full disk (a small file system of its own, as root; a file-size limit, always) a record no journal files is
// logged, kept in memory while the log refuses it and logged once there is room, and written whole to standard
// error when what keeps it goes: the records of a manager without a journal (delivered by its thread, refused by
// the full stack, left on it at the close), one whose refusal the journal raises on, one whose delivery raises at
// the close, and one a stack without a refusal handler refuses. Each record handed over ends in exactly one place.
TEST_F(Manager, OnAFullDiskEachRecordNobodyFiledIsLoggedKeptOrWrittenToStandardError)
{
    Ini(kTwoSources);
    const QString prefix = QString::fromUtf8(TKeptMeasurements::StandardErrorPrefix());
    struct Handed {
        std::vector<TVELTMeasurement> records; // every record handed over
        int logged = 0, onStandardError = 0;   // where the test makes them go
        QString closeLine;                     // the close's count, which the log refuses too
    };
    // Full, the log's last page of the disk included.
    const auto fill = [](testutil::FullDisk& disk) {
        disk.Fill();
        for (int i = 0; i < 100000 && Dbg().Print("the log's last page"); ++i) {
        }
    };
    using Run = std::function<void(testutil::FullDisk& disk, Handed& handed)>;
    const auto fillStack = [&](TManager& m, Handed& h) {
        for (uint32_t i = 0; i < kMeasurementStackCapacity; ++i) {
            h.records.push_back(Numbered(100000u + i));
            ASSERT_TRUE(PushMeasurement(m.StackHooks(), &h.records.back()));
        }
    };
    const struct {
        const char* name;
        Run run;
    } cases[] = {
        {"no journal: the thread's deliveries, logged once there is room, then kept to the close",
         [&](testutil::FullDisk& disk, Handed& h) {
             auto m = Start(false);
             const TStackHooks stack = m->StackHooks();
             for (uint32_t i = 1; i <= 3; ++i) {
                 h.records.push_back(Numbered(i));
                 ASSERT_TRUE(PushMeasurement(stack, &h.records.back()));
             }
             ASSERT_TRUE(Pump([&] { return stack.Kept->Count() == 3; }, 30000));
             EXPECT_EQ(stack.Tally->Unfiled, 3u) << "never counted as filed";
             disk.Free();
             // The retry runs from the event loop, every two seconds.
             ASSERT_TRUE(testutil::PumpUntil([&] { return stack.Kept->Empty(); }, 30000)) << "not tried again";
             fill(disk);
             for (uint32_t i = 4; i <= 5; ++i) {
                 h.records.push_back(Numbered(i));
                 ASSERT_TRUE(PushMeasurement(stack, &h.records.back()));
             }
             ASSERT_TRUE(Pump([&] { return stack.Kept->Count() == 2; }, 30000));
             m.reset();
             h.logged = 3;
             h.onStandardError = 2;
         }},
        {"no journal: refused by the full stack and left on it at the close",
         [&](testutil::FullDisk&, Handed& h) {
             auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
             fillStack(*m, h);
             for (uint32_t i = 1; i <= 2; ++i) {
                 h.records.push_back(Numbered(i));
                 EXPECT_FALSE(PushMeasurement(m->StackHooks(), &h.records.back()));
             }
             EXPECT_EQ(m->StackHooks().Kept->Count(), 2);
             m.reset();
             h.onStandardError = int(h.records.size());
         }},
        {"the journal raises on a refused record",
         [&](testutil::FullDisk&, Handed& h) {
             auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
             m->CreateControlMeasure(&facade);
             facade.onNotFiled = [] { throw std::runtime_error("journal gone"); };
             fillStack(*m, h);
             h.records.push_back(Numbered(1));
             EXPECT_FALSE(PushMeasurement(m->StackHooks(), &h.records.back()));
             m.reset();
             h.onStandardError = 1;
         }},
        {"a delivery raises at the close",
         [&](testutil::FullDisk&, Handed& h) {
             auto m = std::make_unique<TManager>(true, dir.path(), nullptr);
             m->CreateControlMeasure(&facade);
             facade.onRecord = [&] {
                 if (facade.calls.back().record.Probe.nMeasure == 2) {
                     facade.calls.pop_back(); // not filed
                     throw std::runtime_error("journal failed");
                 }
             };
             for (uint32_t i = 1; i <= 3; ++i) {
                 h.records.push_back(Numbered(i));
                 ASSERT_TRUE(PushMeasurement(m->StackHooks(), &h.records.back()));
             }
             m.reset();
             h.onStandardError = 1;
             h.closeLine = QString::fromUtf8("VELT: Измерений при закрытии: 3; записано в журнал: 2; не записано в журнал: 1 ");
         }},
        {"a stack without a refusal handler",
         [&](testutil::FullDisk&, Handed& h) {
             auto stack = std::make_unique<TMeasurementStack>();
             for (uint32_t i = 0; i < kMeasurementStackCapacity; ++i) {
                 TVELTMeasurement filler = Numbered(100000u + i);
                 ASSERT_TRUE(PushMeasurement(stack->Hooks(), &filler));
             }
             h.records.push_back(Numbered(1));
             EXPECT_FALSE(PushMeasurement(stack->Hooks(), &h.records.back()));
             stack.reset();
             h.onStandardError = 1;
         }},
    };
    for (const auto kind : {testutil::FullDisk::SmallFileSystem, testutil::FullDisk::FileSizeLimit}) {
        for (const auto& c : cases) {
            testutil::FullDisk disk(256, kind);
            if (kind != disk.Kind())
                continue; // no file system of its own here (not root): the limit plays the full disk
            SCOPED_TRACE(std::string(kind == testutil::FullDisk::SmallFileSystem ? "small file system: " : "file-size limit: ") + c.name);
            facade.calls.clear();
            facade.onRecord = nullptr;
            facade.onNotFiled = nullptr;
            Dbg().SetBaseName(disk.file("velt"));
            ASSERT_TRUE(Dbg().Print("before the disk is full"));
            Handed handed;
            {
                testutil::PipedStandardError errors;
                fill(disk);
                c.run(disk, handed);
                errors.End();
                disk.Free();
                Dbg().SetBaseName(dir.file("after"));

                const QHash<QString, int> log = RecordsIn(QString::fromUtf8(testutil::readFile(disk.file("velt.log"))).split('\n'));
                const QStringList onStandardError = errors.Lines(prefix);
                const QHash<QString, int> error = RecordsIn(onStandardError);
                QStringList journalLines;
                for (const auto& call : facade.calls)
                    if (call.what == "record")
                        journalLines << RecordText(call.record);
                const QHash<QString, int> journal = RecordsIn(journalLines);
                int inLog = 0, inError = 0, inJournal = 0;
                for (const TVELTMeasurement& m : handed.records) {
                    const QString text = RecordText(m);
                    const int l = log.value(text), e = error.value(text), j = journal.value(text);
                    EXPECT_EQ(l + e + j, 1) << "record " << m.Probe.nMeasure << ": log " << l << ", standard error " << e
                                            << ", journal " << j;
                    inLog += l;
                    inError += e;
                    inJournal += j;
                }
                std::printf("%s, %s: %zu handed over = %d journal + %d log + %d standard error\n",
                            kind == testutil::FullDisk::SmallFileSystem ? "small file system" : "file-size limit", c.name,
                            handed.records.size(), inJournal, inLog, inError);
                EXPECT_EQ(inLog, handed.logged);
                EXPECT_EQ(inError, handed.onStandardError);
                EXPECT_EQ(inJournal + inLog + inError, int(handed.records.size()));
                EXPECT_EQ(onStandardError.size(), handed.onStandardError) << "each once";
                if (!handed.closeLine.isEmpty()) {
                    EXPECT_TRUE(QString::fromUtf8(errors.Text()).contains(handed.closeLine)) << errors.Text().right(2000).toStdString();
                }
            }
        }
    }
}

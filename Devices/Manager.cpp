#include "Devices/Manager.h"
#include "Devices/DevicesSources.h"
#include "Devices/FormManager.h"
#include "Devices/MeasurementsFacade.h"
#include "core/Debug.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/IniFile.h"

#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace {

const QString kAttention = QString::fromUtf8("Внимание!");
const QString kNewSourceCaption = QString::fromUtf8("Ещё не определённый источник");

// The manager whose stack a cut-off close writes out: from its construction to the end of its shut-down.
std::mutex g_liveMutex;
TManager* g_live = nullptr;

} // namespace

TManager::TManager(bool createSuspended, const QString& workDir, TDBInfoPribors* dbInfoPribors)
    : Current(ZeroMeasurement()), WorkDir(workDir), DBInfoPribors(dbInfoPribors), FormManager(std::make_unique<TfmFormManager>())
{
    Stack.OnRefused([this](const TVELTMeasurement& m) { refused(m); });
    QObject::connect(FormManager->bCreateDev, &QPushButton::clicked, FormManager.get(), [this] { AddDeviceClick(); });
    QObject::connect(FormManager->bDeleteDev, &QPushButton::clicked, FormManager.get(), [this] { DeleteDeviceClick(); });

    {
        rtl::TIniFile ini(IniPath());
        for (int i = 0; i < kMaxSources; ++i) {
            const QString section = DeviceSectionName(i);
            if (!ini.SectionExists(section))
                continue;
            QWidget* tab = nullptr;
            const int slot = newSourceTab(tab);
            if (slot < 0)
                continue;
            attachSource(slot, tab, i);
            const QString typeText = ini.ReadString(section, QStringLiteral("TypeDev"), QString());
            if (!typeText.isEmpty())
                Sources[slot]->SelectType(typeText);
        }
    }
    for (uint32_t slot = 0; slot < SourceCount; ++slot) {
        if (Sources[slot])
            Sources[slot]->LoadSettings(IniPath());
    }

    if (SourceCount > 0) {
        CurrentSource = SourceCount - 1;
    } else {
        // The window itself waits for the thread: a memory download started from it hands its records over one
        // at a time, each once the thread has taken the one before into the journal.
        sourcesOffered_ =
            ctl::MessageBox(QString::fromUtf8("В программе не настроены приборы! Вы не сможете получать данные от приборов.\n"
                                              "Желаете настроить их сейчас?\nВы можете настроить их позже, открыв окно "
                                              "настроек: 'Опции\\Источники измерений'"),
                            kAttention, ctl::MB_OKCANCEL | ctl::MB_ICONWARNING) == ctl::IDOK;
    }
    {
        const std::lock_guard<std::mutex> live(g_liveMutex);
        g_live = this;
    }
    if (!createSuspended)
        Start();
}

TManager::~TManager()
{
    // While the manager thread is waited for, its pending delivery still runs.
    Stop();
    for (uint32_t slot = 0; slot < SourceCount; ++slot) {
        if (Sources[slot]) {
            Sources[slot]->SaveSettings(IniPath());
            FreeDeviceSource(int(slot));
        }
    }
    // The drivers are gone: what they pushed after the thread ended is all there is.
    DeliverRemaining();
    const std::lock_guard<std::mutex> live(g_liveMutex);
    if (g_live == this)
        g_live = nullptr;
}

int TManager::WriteOutQueued(const char* why)
{
    const std::lock_guard<std::mutex> live(g_liveMutex);
    if (!g_live)
        return 0;
    int written = 0;
    TVELTMeasurement m = ZeroMeasurement();
    while (::PopMeasurement(g_live->Stack.Hooks(), &m)) {
        ++written;
        TKeptMeasurements::LogOrStandardError(UnfiledMeasurementLine(m, why));
    }
    return written;
}

QString TManager::IniPath() const
{
    // A work folder copied from Windows may hold the file under another case of its name.
    return rtl::resolveCaseInsensitive(WorkDir + QStringLiteral("/VELT.ini"));
}

void TManager::CreateControlMeasure(TMeasurementsFacade* facade)
{
    Interface = facade;
    // The old watchdog lets go of the facade's counter before the new one hands it its own.
    ControlMeasure.reset();
    ControlMeasure = std::make_unique<TControlMeasure>(facade);
}

void TManager::Start()
{
    Resume();
    if (std::exchange(sourcesOffered_, false))
        ShowForm();
}

void TManager::ShowForm()
{
    ctl::ExecDialog(*FormManager);
}

void TManager::ReadCurrentDevice()
{
    TDevicesSources* source = Source(int(CurrentSource));
    if (!source) {
        ctl::MessageBox(QString::fromUtf8("Не могу выполнить команду! Несчего считать! Попытка обратиться к "
                                          "несозданному устройству! \nСовет: Пересоздайте устройство.(Опции\\Источники "
                                          "измерений)"),
                        kAttention, ctl::MB_OK | ctl::MB_ICONSTOP);
        return;
    }
    source->Read();
}

bool TManager::PopMeasurement(TVELTMeasurement* dest)
{
    return ::PopMeasurement(Stack.Hooks(), dest);
}

void TManager::DeliverMeasurement()
{
    if (ControlMeasure)
        ControlMeasure->Kick();
    bool filed = false, known = false;
    if (Interface) {
        Interface->OnMeasurements(&Current, 0);
        filed = Interface->LastRecordFiled();
        known = filed && !Interface->LastRecordNew();
    } else {
        Stack.Kept().Take(Current, UnfiledMeasurementLine(Current, "no journal"));
    }
    Stack.Tally().Unfiled += filed ? 0 : 1;
    Stack.Tally().Known += known ? 1 : 0;
    ++Stack.Tally().Delivered;
}

void TManager::DeliverRemaining()
{
    int left = 0;
    const uint32_t unfiledBefore = Stack.Tally().Unfiled;
    while (PopMeasurement(&Current)) {
        ++left;
        deliver();
    }
    // A journal that files none of them (an application type without one, a full disk) is not said to have
    // taken them: the line tells how many it filed and how many it did not.
    const int unfiled = int(Stack.Tally().Unfiled - unfiledBefore);
    if (left > 0 && unfiled == 0)
        DbgPrintOrStandardError("Измерений передано в журнал при закрытии: %i", left);
    else if (left > 0)
        DbgPrintOrStandardError("Измерений при закрытии: %i; записано в журнал: %i; не записано в журнал: %i "
                                "(каждое из них - строкой \"измерение не записано в журнал\" в протоколе программы "
                                "или, если протокол её не принял, в стандартном потоке ошибок)",
                                left, left - unfiled, unfiled);
    // Its end files the burst onto the disk.
    try {
        if (ControlMeasure)
            ControlMeasure->EndBurstNow();
    } catch (const std::exception& e) {
        Dbg().Print("Ошибка во время контроля получения массива измерений: %s", e.what());
    } catch (...) {
        Dbg().Print("Ошибка во время контроля получения массива измерений");
    }
}

void TManager::refused(const TVELTMeasurement& m)
{
    const QString reason = StackFullReason();
    Synchronize([&] {
        if (!Interface) {
            Stack.Kept().Take(m, UnfiledMeasurementLine(m, kStackFullWhy));
            return;
        }
        try {
            Interface->NotFiled(m, kStackFullWhy, reason);
        } catch (const std::exception& e) {
            Stack.Kept().Take(m, UnfiledMeasurementLine(m, (std::string(kStackFullWhy) + "; " + e.what()).c_str()));
        } catch (...) {
            Stack.Kept().Take(m, UnfiledMeasurementLine(m, (std::string(kStackFullWhy) + "; unknown error").c_str()));
        }
    });
}

void TManager::deliver()
{
    try {
        DeliverMeasurement();
    } catch (const std::exception& e) {
        unfiled(Current, e.what());
    } catch (...) {
        unfiled(Current, "unknown error");
    }
}

void TManager::unfiled(const TVELTMeasurement& m, const char* why)
{
    // Handed over and not filed: the close's count says so.
    ++Stack.Tally().Unfiled;
    ++Stack.Tally().Delivered;
    Stack.Kept().Take(m, UnfiledMeasurementLine(m, why));
}

void TManager::Execute()
{
    while (!Terminated()) {
        try {
            // The end is looked for before a record is taken: one taken is always delivered.
            while (!Terminated() && PopMeasurement(&Current)) {
                Synchronize([this] { deliver(); });
                Sleep(10);
            }
        } catch (const std::exception& e) {
            Dbg().Print("Ошибка во время получения измерений из стека: %s", e.what());
        } catch (...) {
            Dbg().Print("Ошибка во время получения измерений из стека");
        }
        Sleep(100);
    }
}

int TManager::newSourceTab(QWidget*& tab, bool shown)
{
    tab = new QWidget;
    FormManager->pcListDevSource->addTab(tab, kNewSourceCaption);
    if (shown)
        FormManager->pcListDevSource->setCurrentWidget(tab);
    const int slot = AllocDeviceSource();
    if (slot < 0) {
        ctl::MessageBox(QString::fromUtf8("Не удалось создать Устройство-Источник!"), kAttention,
                        ctl::MB_OK | ctl::MB_ICONSTOP);
        delete tab;
        tab = nullptr;
    }
    return slot;
}

int TManager::AllocDeviceSource()
{
    for (int slot = 0; slot < kMaxSources; ++slot) {
        if (!Sources[slot]) {
            Sources[slot] = std::make_unique<TDevicesSources>(nullptr, DBInfoPribors);
            if (uint32_t(slot) + 1 > SourceCount)
                SourceCount = uint32_t(slot) + 1;
            return slot;
        }
    }
    return -1;
}

bool TManager::FreeDeviceSource(int slot)
{
    if (!Source(slot))
        return false;
    // Out of its slot before it goes: while its driver ends, the slot is already free.
    std::unique_ptr<TDevicesSources> source = std::move(Sources[slot]);
    source.reset();
    return true;
}

void TManager::attachSource(int slot, QWidget* tabSheet, int number)
{
    TDevicesSources* source = Source(slot);
    TStackHooks hooks = Stack.Hooks();
    hooks.Capacity = kMeasurementStackCapacity;
    source->AttachStack(hooks);
    source->BuildUI(tabSheet);
    source->SetNumber(number);
}

int TManager::nextDeviceNumber(int newSlot) const
{
    int previous = 0;
    int last = -1;
    int walked = -1;
    for (int slot = 0; slot < newSlot && slot < int(SourceCount); ++slot) {
        if (!Sources[slot])
            continue;
        const int n = Sources[slot]->GetNumber();
        if (walked < 0 && n - previous > 1)
            walked = previous + 1;
        previous = n;
        last = n;
    }
    if (walked < 0)
        walked = last < 0 ? 0 : last + 1;
    // The walk assumes numbers rising with the slots; when they do not it can hit a number in use (two sources
    // would share one section) or go past the sections read at start-up. Then the lowest free number is taken.
    auto used = [&](int n) {
        for (int slot = 0; slot < kMaxSources; ++slot) {
            if (slot != newSlot && Sources[slot] && Sources[slot]->GetNumber() == n)
                return true;
        }
        return false;
    };
    if (walked < kMaxSources && !used(walked))
        return walked;
    for (int n = 0; n < kMaxSources; ++n) {
        if (!used(n))
            return n;
    }
    return walked;
}

bool TManager::anySourceBusy() const
{
    for (const auto& s : Sources) {
        if (s && s->Busy())
            return true;
    }
    return false;
}

void TManager::AddDeviceClick()
{
    if (anySourceBusy())
        return;
    QWidget* tab = nullptr;
    const int slot = newSourceTab(tab, true);
    if (slot < 0)
        return;
    attachSource(slot, tab, nextDeviceNumber(slot));
    CurrentSource = uint32_t(slot);
}

void TManager::DeleteDeviceClick()
{
    // A source in the middle of a type change is not deleted under its own feet.
    if (anySourceBusy())
        return;
    QWidget* active = FormManager->pcListDevSource->currentWidget();
    int found = -1;
    for (int slot = 0; slot < int(SourceCount); ++slot) {
        if (Sources[slot] && active && Sources[slot]->GetTabSheet() == active) {
            found = slot;
            break;
        }
    }
    if (found < 0) {
        ctl::MessageBox(QString::fromUtf8("Не найдено!"), kAttention, ctl::MB_OK | ctl::MB_ICONSTOP);
        return;
    }
    const int number = Sources[found]->GetNumber();
    if (!FreeDeviceSource(found)) {
        ctl::MessageBox(QString::fromUtf8("Не удалось нормально удалить Устройство-Источник!"), kAttention,
                        ctl::MB_OK | ctl::MB_ICONSTOP);
        return;
    }
    delete active;
    rtl::TIniFile ini(IniPath());
    if (!ini.EraseSection(DeviceSectionName(number)))
        Dbg().Print("DeleteDeviceClick: %s", ini.LastError().toUtf8().constData());
}

#pragma once
// The hub of the instrument side: owns the measurement stack, the up to 16 measurement sources with their
// window, and the burst watchdog. Its thread takes the records the drivers push and hands each, on the main
// thread, to the journal facade.
#include "Devices/ControlMeasure.h"
#include "Devices/MeasurementStack.h"
#include "Devices/Thread.h"
#include "core/Measurement.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TDBInfoPribors;
class TDevicesSources;
class TMeasurementsFacade;
class TfmFormManager;

constexpr int kMaxSources = 16;

class TManager : public TThread {
public:
    // Reads the sources from WorkDir/VELT.ini and creates their drivers; with none, asks whether to set them up now.
    // With createSuspended false the thread starts at once (Start).
    TManager(bool createSuspended, const QString& workDir, TDBInfoPribors* dbInfoPribors);
    // Shut-down: the manager thread is stopped and waited for, then each source in slot order saves its
    // settings and ends its driver; what the stack still holds is then delivered (the journal files it or
    // logs it), an open burst is ended, and the members go in the reverse order of their declaration.
    ~TManager() override;

    void CreateControlMeasure(TMeasurementsFacade* facade);
    // Starts the thread; then, when construction offered the sources window and the operator took the offer, shows
    // it: only now does what an instrument delivers from it (a memory download) reach the journal.
    void Start();
    void ShowForm();
    void ReadCurrentDevice();

    bool PopMeasurement(TVELTMeasurement* dest);
    void DeliverMeasurement(); // main thread
    // Main thread: every record left on the stack, delivered as the thread delivers them.
    void DeliverRemaining();
    // The last resort of a close cut off before it could deliver them (it waited for what never came): from any
    // thread, every record left on the live manager's stack is logged whole, or written whole to standard
    // error where the log does not take it. How many there were.
    static int WriteOutQueued(const char* why);

    int AllocDeviceSource();
    bool FreeDeviceSource(int slot);
    void AddDeviceClick();
    void DeleteDeviceClick();

    // For the window and the tests.
    TDevicesSources* Source(int slot) const { return slot >= 0 && slot < kMaxSources ? Sources[slot].get() : nullptr; }
    int GetSourceCount() const { return int(SourceCount); }
    int GetCurrentSource() const { return int(CurrentSource); }
    TfmFormManager* Form() const { return FormManager.get(); }
    TControlMeasure* Watchdog() const { return ControlMeasure.get(); }
    TStackHooks StackHooks() { return Stack.Hooks(); }
    QString IniPath() const;

protected:
    void Execute() override;

private:
    // A new tab (brought to the front when shown) and a slot for its source; -1, said and the tab gone, when
    // every slot is taken.
    int newSourceTab(class QWidget*& tab, bool shown = false);
    void attachSource(int slot, class QWidget* tabSheet, int number);
    int nextDeviceNumber(int newSlot) const;
    bool anySourceBusy() const;
    // Any thread: a record the full stack refused goes to the journal's word for it on the main thread.
    void refused(const TVELTMeasurement& m);
    // Main thread: DeliverMeasurement; a record whose delivery raised goes to the stack's store of those nobody
    // filed (unfiled).
    void deliver();
    void unfiled(const TVELTMeasurement& m, const char* why);

    TMeasurementsFacade* Interface = nullptr;
    TVELTMeasurement Current;
    QString WorkDir;
    TDBInfoPribors* DBInfoPribors;
    // What the manager owns, each declared after what it may outlive, so that the reverse order frees the
    // sources (each holding its tab in the window and the stack's hooks), the sources window, the stack with
    // its lock, and the burst watchdog last.
    std::unique_ptr<TControlMeasure> ControlMeasure;
    TMeasurementStack Stack;
    std::unique_ptr<TfmFormManager> FormManager;
    std::array<std::unique_ptr<TDevicesSources>, kMaxSources> Sources;
    uint32_t SourceCount = 0;
    uint32_t CurrentSource = 0;
    bool sourcesOffered_ = false; // the operator wants to set them up once the thread runs
};

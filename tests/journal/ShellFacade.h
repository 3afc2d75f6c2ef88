#pragma once
// What the shell's facade does for the journal controller: the manager and its burst watchdog reach the journal
// through it, on the main thread, as they do in the program.
#include "Devices/MeasurementsFacade.h"
#include "journal/JournalController.h"

namespace jtest {

class ShellFacade : public TMeasurementsFacade {
public:
    explicit ShellFacade(TJournalController& c) : c_(c) {}
    void OnMeasurements(const TVELTMeasurement* record, int flag) override
    {
        c_.NewMeasure(record, flag);
        if (!record && flag) {
            ++bursts;
            inBurst = false;
        }
    }
    void BeginBurst() override
    {
        inBurst = true;
        c_.QueryAfterOpenBurstInstall();
    }
    void EndBurst() override { c_.QueryAfterOpenInstall(); }
    void NotFiled(const TVELTMeasurement& m, const char* why, const QString& reason) override { c_.NotFiled(m, why, reason); }
    bool LastRecordFiled() const override { return c_.LastMeasureFiled(); }
    bool LastRecordNew() const override { return c_.LastMeasureNew(); }
    void SetBurstCounter(const uint32_t* counter) override { c_.SetBurstCounter(counter); }
    int bursts = 0;
    bool inBurst = false;

private:
    TJournalController& c_;
};

} // namespace jtest

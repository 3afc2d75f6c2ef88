#pragma once
// The measurement stack: where the drivers leave their records and the manager takes them, last in first out.
// One lock guards the array and the count between the driver threads that push and the manager thread that
// pops; it is held for one record copy (and, for the drivers that log their pushes, one log line: the log's
// lock is only ever taken inside it).
#include "core/CriticalSection.h"
#include "core/KeptMeasurements.h"
#include "core/Measurement.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr uint16_t kMeasurementStackCapacity = 5460;

// What the journal made of the records the manager handed it: a memory download counts as handed over
// only what was filed.
struct TFilingTally {
    std::atomic<uint32_t> Delivered{0}; // handed to the journal, filed or not
    std::atomic<uint32_t> Unfiled{0};   // of those, the ones it could not file
    std::atomic<uint32_t> Known{0};     // of those filed, the ones the journal already held
    std::atomic<uint32_t> Refused{0};   // pushed onto a full stack: never on it
};

// Told of each record a full stack refused, on the thread that pushed it, with no lock held.
using TRefusedHandler = std::function<void(const TVELTMeasurement&)>;

// What a driver is handed when it is attached: the array, the count, the capacity and the lock (not owned).
struct TStackHooks {
    TVELTMeasurement* Array = nullptr;
    uint16_t* Count = nullptr;
    uint16_t Capacity = 0;
    critsection_t* Lock = nullptr;
    TFilingTally* Tally = nullptr;
    const TRefusedHandler* Refused = nullptr;
    // Where a record the full stack refused goes when no handler takes it.
    TKeptMeasurements* Kept = nullptr;

    bool Attached() const { return Array && Count && Lock; }
};

// The stack itself, owned by the manager and allocated once with it.
class TMeasurementStack {
public:
    TMeasurementStack();
    TMeasurementStack(const TMeasurementStack&) = delete;
    TMeasurementStack& operator=(const TMeasurementStack&) = delete;

    TStackHooks Hooks();
    TFilingTally& Tally() { return tally_; }
    // Set before any driver is attached; a stack without one logs what it refuses (or keeps it, see Kept).
    void OnRefused(TRefusedHandler handler) { refused_ = std::move(handler); }
    // The records of this stack that nobody filed: logged, else kept and retried, else written to standard error.
    TKeptMeasurements& Kept() { return kept_; }

private:
    std::unique_ptr<TVELTMeasurement[]> records_;
    uint16_t count_ = 0;
    critsection_t lock_;
    TFilingTally tally_;
    TRefusedHandler refused_;
    TKeptMeasurements kept_;
};

// True when the record was stored. A full stack refuses it: its handler is told (else the record is logged
// whole, kept by the stack's store while the log refuses it), so no record is ever dropped without a word. With
// logPush the line "PushMeasurement %i" (the count before the store) is written under the stack lock.
bool PushMeasurement(const TStackHooks& stack, const TVELTMeasurement* record, bool logPush = false);
// True when a record was copied into dest; an empty stack leaves dest as it was.
bool PopMeasurement(const TStackHooks& stack, TVELTMeasurement* dest);
// What a record that reached no journal is logged as when no journal can word it: the record whole.
std::string UnfiledMeasurementLine(const TVELTMeasurement& record, const char* why);
// The reason a full stack gives, for the log and in the operator's words.
extern const char* const kStackFullWhy;
QString StackFullReason();

// The count, read under the lock.
int StackCount(const TStackHooks& stack);
// For memory downloads: waits in 10 ms steps until the stack is empty. Gives up (false) as soon as
// stopRequested() holds, so a download never outlives the thread that runs it.
bool WaitStackEmpty(const TStackHooks& stack, const std::function<bool()>& stopRequested,
                    const std::function<void(int)>& sleepMs);

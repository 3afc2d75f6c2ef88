/*
 * Implements the fixed-size measurement stack and the free functions that work on it through a
 * TStackHooks copy. Hooks hands out raw pointers to the stack's array, count, lock, tally, refused
 * handler and kept store. PushMeasurement and PopMeasurement copy one record each way under that
 * lock. A full stack raises the Refused tally, then passes the record to the handler, or else to
 * the kept store, or else to the log.
 */
#include "Devices/MeasurementStack.h"
#include "core/Debug.h"

#include <string>

TMeasurementStack::TMeasurementStack() : records_(new TVELTMeasurement[kMeasurementStackCapacity])
{
    // Every slot starts zeroed, so a slot the count never reached still holds defined bytes.
    for (uint16_t i = 0; i < kMeasurementStackCapacity; ++i)
        records_[i] = ZeroMeasurement();
}

TStackHooks TMeasurementStack::Hooks()
{
    // The pointers are valid only while this stack lives; Capacity is copied by value.
    return {records_.get(), &count_, kMeasurementStackCapacity, &lock_, &tally_, &refused_, &kept_};
}

const char* const kStackFullWhy = "measurement stack full";

QString StackFullReason()
{
    return QStringLiteral("очередь измерений от приборов переполнена");
}

std::string UnfiledMeasurementLine(const TVELTMeasurement& record, const char* why)
{
    // The record is dumped as raw bytes in hex, two digits per byte, so a record of 8 bytes gives
    // 16 digits.
    const QByteArray bytes(reinterpret_cast<const char*>(&record), sizeof record);
    // The same line the journal writes for a record it could not file, with the record's bytes alone.
    return std::string("NewMeasure - error: измерение не записано в журнал (") + (why ? why : "") +
           "): record=" + bytes.toHex().toStdString();
}

bool PushMeasurement(const TStackHooks& stack, const TVELTMeasurement* record, bool logPush)
{
    if (!record || !stack.Attached())
        return false;
    {
        TCritLock g(*stack.Lock);
        // With capacity 5460 and count 5459, the record lands in slot 5459 and the count becomes
        // 5460; the next push is refused.
        if (*stack.Count < stack.Capacity) {
            if (logPush)
                Dbg().Print("PushMeasurement %i", int(*stack.Count));
            stack.Array[*stack.Count] = *record;
            ++*stack.Count;
            return true;
        }
    }
    // Refused counts every refusal, whether the handler, the kept store or the log then takes the
    // record.
    if (stack.Tally)
        ++stack.Tally->Refused;
    // An empty std::function counts as no handler, so the record falls through to the kept store
    // or the log.
    if (stack.Refused && *stack.Refused) {
        (*stack.Refused)(*record);
        return false;
    }
    // Passed on as a text of its own, so a driver thread's lines of this kind are never left out as too many.
    const std::string line = UnfiledMeasurementLine(*record, kStackFullWhy);
    if (stack.Kept)
        stack.Kept->Take(*record, line);
    else
        TKeptMeasurements::LogOrStandardError(line);
    return false;
}

bool PopMeasurement(const TStackHooks& stack, TVELTMeasurement* dest)
{
    if (!dest || !stack.Attached())
        return false;
    TCritLock g(*stack.Lock);
    if (*stack.Count == 0)
        return false;
    // Last in, first out: the count drops first, then that slot is copied, so a count of 3 pops
    // slot 2.
    --*stack.Count;
    *dest = stack.Array[*stack.Count];
    return true;
}

int StackCount(const TStackHooks& stack)
{
    if (!stack.Attached())
        return 0;
    TCritLock g(*stack.Lock);
    return *stack.Count;
}

bool WaitStackEmpty(const TStackHooks& stack, const std::function<bool()>& stopRequested,
                    const std::function<void(int)>& sleepMs)
{
    for (;;) {
        if (stopRequested())
            return false;
        if (StackCount(stack) == 0)
            return true;
        sleepMs(10);
    }
}

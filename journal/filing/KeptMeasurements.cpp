/*
 * Keeps measurements in a deque with the oldest at the front: Add appends, Place removes from the
 * front until its callback refuses one, and the destructor sends whatever is left to standard
 * error.
 */
#include "journal/filing/KeptMeasurements.h"

#include "core/Debug.h"

TKeptMeasurements::~TKeptMeasurements()
{
    WriteToStandardError();
}

const char* TKeptMeasurements::StandardErrorPrefix()
{
    return "VELT: не записано ни в журнал, ни в протокол программы: ";
}

void TKeptMeasurements::Add(const TVELTMeasurement& m, const QString& line)
{
    kept_.push_back({m, line});
}

int TKeptMeasurements::Place(const std::function<bool(const TVELTMeasurement&, const QString&)>& place)
{
    int placed = 0;
    // The loop stops at the first refusal and never tries a later one, so the arrival order is
    // kept.
    while (!kept_.empty() && place(kept_.front().m, kept_.front().line)) {
        kept_.pop_front();
        ++placed;
    }
    return placed;
}

int TKeptMeasurements::WriteToStandardError()
{
    int written = 0;
    while (!kept_.empty()) {
        DbgToStandardError(StandardErrorPrefix() + kept_.front().line.toStdString());
        kept_.pop_front();
        ++written;
    }
    return written;
}

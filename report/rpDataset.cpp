/*
 * Base walker behaviour: First and Next step RecNo and fire their events. Eof ends a counted range
 * once RecNo reaches RangeEndCount and lets OnCheckEOF change the answer. TrpBandDataSet moves
 * carry own_ and set_ together, so the moved-from holder is left empty.
 */
#include "report/rpDataset.h"

#include <utility>

TrpDataset::TrpDataset(QObject* parent) : QObject(parent) {}

TrpDataset::~TrpDataset() = default;

void TrpDataset::Init() {}

void TrpDataset::Exit() {}

void TrpDataset::First()
{
    RecNo = 0;
    if (OnFirst)
        OnFirst(this);
}

void TrpDataset::Next()
{
    ++RecNo;
    if (OnNext)
        OnNext(this);
}

bool TrpDataset::Eof()
{
    // Only reCount ends by itself: with RangeEndCount 5, RecNo 0 to 4 are records and 5 is Eof.
    // The other range ends rely on OnCheckEOF.
    bool eof = RangeEnd == reCount && RecNo >= RangeEndCount;
    if (OnCheckEOF)
        OnCheckEOF(this, eof);
    return eof;
}

TrpBandDataSet::TrpBandDataSet(TrpBandDataSet&& other) noexcept
    : own_(std::move(other.own_)), set_(std::exchange(other.set_, nullptr))
{
}

TrpBandDataSet& TrpBandDataSet::operator=(TrpBandDataSet&& other) noexcept
{
    if (this != &other) {
        own_ = std::move(other.own_);
        set_ = std::exchange(other.set_, nullptr);
    }
    return *this;
}

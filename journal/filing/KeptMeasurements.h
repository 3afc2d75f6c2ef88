#pragma once
// Measurements that could be neither filed nor logged: a full disk refuses the journal and the log alike. They
// stay here, in the order they came, until the journal or the log takes them (Place, tried again and again);
// whatever is still here when the store goes is written whole to standard error, the one place left.
#include "core/Measurement.h"

#include <QString>

#include <deque>
#include <functional>

class TKeptMeasurements {
public:
    TKeptMeasurements() = default;
    // The rest, each one whole, to standard error.
    ~TKeptMeasurements();
    TKeptMeasurements(const TKeptMeasurements&) = delete;
    TKeptMeasurements& operator=(const TKeptMeasurements&) = delete;

    // line: the log's line for it, which the log did not take (the measurement whole).
    void Add(const TVELTMeasurement& m, const QString& line);
    bool Empty() const { return kept_.empty(); }
    int Count() const { return int(kept_.size()); }

    // Gives the oldest to place(), then the next, while it answers true (now filed or logged); the first it
    // cannot place stays with those after it, since the disk that refused it will refuse them too. Gives how
    // many were placed.
    int Place(const std::function<bool(const TVELTMeasurement& m, const QString& line)>& place);
    // Each one whole to standard error, oldest first, and forgotten; gives how many.
    int WriteToStandardError();

    // The words that begin each of those lines.
    static const char* StandardErrorPrefix();

private:
    struct Kept {
        TVELTMeasurement m;
        QString line;
    };
    std::deque<Kept> kept_;
};

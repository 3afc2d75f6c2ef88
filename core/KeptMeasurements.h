#pragma once
// Where a measurement goes that nobody filed: its line (the measurement whole) to the log; where the log refuses it
// (a full disk) the measurement stays here, in the order it came, and is tried again every two seconds (and at
// each Retry) until the journal, when the owner gives a way to file, or the log takes it. Whatever is still here
// when the store goes, or when a close that is cut off writes out every live store, is written whole to standard
// error, the one place left.
//
// Take and the writing to standard error may come from any thread; the retries run on the thread the store was
// made on (the main thread), which is where the owner's filing runs.
#include "core/Measurement.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class TKeptMeasurements {
public:
    // Files a kept measurement into the journal; raises when it cannot.
    using Filer = std::function<void(const TVELTMeasurement& m)>;

    explicit TKeptMeasurements(std::chrono::milliseconds retry = std::chrono::seconds(2));
    // The rest, each one whole, to standard error.
    ~TKeptMeasurements();
    TKeptMeasurements(const TKeptMeasurements&) = delete;
    TKeptMeasurements& operator=(const TKeptMeasurements&) = delete;

    // The journal's own filing, tried first at each retry (none: the log alone).
    void SetFiler(Filer filer);

    // line: the log's line for m, the measurement whole. Logged; where the log refuses it, kept. True when the log
    // holds it whole.
    bool Take(const TVELTMeasurement& m, const std::string& line);
    bool Empty() const;
    int Count() const;

    // The kept ones, oldest first, into the journal (when a filer is set) or else the log, while either takes them;
    // the first that neither takes stays with those after it, since the disk that refused it will refuse them too.
    // Gives how many were placed. On the store's own thread.
    int Retry();
    // Each one whole to standard error, oldest first, and forgotten; gives how many.
    int WriteToStandardError();
    // The same for every store that exists: the last resort of a close cut off before its owners could go.
    static int WriteOutAll();

    // The line in the log, else whole on standard error behind StandardErrorPrefix(): for a measurement that
    // cannot wait for a retry (the process is ending). False when neither took it.
    static bool LogOrStandardError(const std::string& line);
    // The words that begin each line on standard error.
    static const char* StandardErrorPrefix();

private:
    struct Kept {
        uint64_t id;
        TVELTMeasurement m;
        std::string line;
    };
    // Whether the journal or the log now holds it.
    bool place(const Kept& k);
    void startRetries();

    mutable std::mutex lock_;
    std::deque<Kept> kept_;
    uint64_t nextId_ = 0;
    Filer filer_;
    QTimer timer_;
};

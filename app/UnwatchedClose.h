#pragma once
// A close that no operator watches: the session ended the program (a signal), or the display it showed on is
// gone. Nobody answers a box then, and a box would hold the close until the process is killed: what the
// program would show or ask is logged instead (whole to standard error when the log cannot take it), and the
// box is answered as closing it answers.
#include "platform/controls/MessageBox.h"

#include <QString>

#include <chrono>
#include <functional>

class TUnwatchedBoxes : public ctl::TMessageBoxPort {
public:
    TUnwatchedBoxes() = default;
    // The port it replaced comes back.
    ~TUnwatchedBoxes() override;
    TUnwatchedBoxes(const TUnwatchedBoxes&) = delete;
    TUnwatchedBoxes& operator=(const TUnwatchedBoxes&) = delete;

    // From now on every box of the program comes here; again does nothing.
    void Install();

    int Show(const QString& text, const QString& caption, unsigned flags) override;

    // What closing a box with these buttons answers: Cancel where there is one, No where there is no Cancel,
    // the one button of a box that has one.
    static int ClosingAnswer(unsigned flags);
    // The words that begin the log's line for a box not shown.
    static QString LineStart();

private:
    bool installed_ = false;
    ctl::TMessageBoxPort* previous_ = nullptr;
};

// The toolkit ends the process at once (with status 1) when its connection to the X server breaks: a logout
// ends the server, or the server crashes. It says so in a warning first, on the main thread, from inside its
// event processing. While this object lives, that warning runs `closing` there before the toolkit goes on, and
// the process then ends with the toolkit's status: what the program holds in memory is filed or logged by then,
// and nothing touches the display again.
// How long that close may take: one that waits for what can no longer come is cut off then, after its last
// resort has written out what it still holds in memory.
constexpr std::chrono::seconds kDisplayLossCloseLimit{20};

class TDisplayLossWatch {
public:
    // `lastResort` runs on a thread of its own when the close is cut off, while the main thread still waits.
    explicit TDisplayLossWatch(std::function<void(const QString& warning)> closing,
                               std::function<void()> lastResort = {},
                               std::chrono::milliseconds limit = kDisplayLossCloseLimit);
    ~TDisplayLossWatch();
    TDisplayLossWatch(const TDisplayLossWatch&) = delete;
    TDisplayLossWatch& operator=(const TDisplayLossWatch&) = delete;

    // Whether a toolkit's warning tells that the connection to the display broke.
    static bool TellsDisplayLoss(const QString& warning);
    // What the toolkit would run on such a warning: the closing, then the end of the process.
    void DisplayLost(const QString& warning);

private:
    std::function<void(const QString&)> closing_;
    std::function<void()> lastResort_;
    std::chrono::milliseconds limit_;
};

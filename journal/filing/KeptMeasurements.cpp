#include "journal/filing/KeptMeasurements.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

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
        // One write a line: lines of other writers never fall inside one.
        writeAll(STDERR_FILENO, StandardErrorPrefix() + kept_.front().line.toUtf8() + '\n');
        kept_.pop_front();
        ++written;
    }
    return written;
}

#pragma once
// velt-sim on its own pseudo-terminal, reached by the program under test as COM<number> for the life of the object.
#include "platform/system/ChildProcess.h"
#include "platform/system/SerialPorts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace testutil {

class SimProcess {
public:
    // errorsFile: where the simulator's standard error goes (its account of what it heard); empty keeps ours.
    SimProcess(int number, const QStringList& args, const QString& errorsFile = QString()) : number_(number)
    {
        sys::TChildProcess::Setup setup;
        setup.inputPipe = true;
        setup.errors = sys::TChildProcess::Channel::Inherit;
        setup.errorsFile = errorsFile;
        if (!process_.Start(QStringLiteral(VELT_BINARY_DIR "/bin/velt-sim"), args, setup)) {
            ADD_FAILURE() << "velt-sim: " << process_.ErrorText().toStdString();
            return;
        }
        // The first line it prints is the path of its line.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        QByteArray said;
        while (!(said = process_.Output()).contains('\n') && process_.Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        path_ = QString::fromLocal8Bit(said.left(said.indexOf('\n'))).trimmed();
        if (Ready())
            sys::SetSerialPortOverride(number_, path_);
    }
    ~SimProcess()
    {
        if (Ready())
            sys::SetSerialPortOverride(number_, QString());
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ready() const { return path_.startsWith(QLatin1String("/dev/")); }
    QString Path() const { return path_; }
    // A command on the simulator's standard input ("off 5").
    void Tell(const QByteArray& line) const
    {
        if (!process_.Write(line + '\n'))
            ADD_FAILURE() << "velt-sim: " << line.constData();
    }

private:
    int number_;
    mutable sys::TChildProcess process_;
    QString path_;
};

} // namespace testutil

#include "platform/system/SystemInfo.h"

#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>
#include <vector>

#ifndef VELT_FILE_VERSION
#define VELT_FILE_VERSION ""
#endif

namespace sys {

std::optional<QString> DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        return std::nullopt;
    return docs;
}

QString UserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString AppVersion()
{
    const QString v = QStringLiteral(VELT_FILE_VERSION);
    return v.isEmpty() ? QStringLiteral("No") : v;
}

bool OpenWithProgram(const QString& path, std::function<void(int exitCode)> failed)
{
    // Its output goes nowhere: the opener may wait for the program it runs, which must not lose its output to a
    // closed pipe when the application ends first.
    TChildProcess::Setup setup;
    setup.output = TChildProcess::Channel::Discard;
    setup.errors = TChildProcess::Channel::Discard;
    return StartDetached(QStringLiteral("xdg-open"), {path}, setup, [failed](int code) {
        // An opener that ends as the application closes has nothing to tell that a window could show.
        if (QCoreApplication::closingDown())
            return;
        if (code != 0 && failed)
            failed(code);
    });
}

} // namespace sys

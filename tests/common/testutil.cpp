/*
 * Test helpers built on Qt and the platform layer: bounded event pumping and plain waiting, scoped
 * changes to HOME, the config folder and the numeric locale that the destructors undo, and file
 * reads and writes that fail the test instead of throwing. It can also run this same test binary
 * in a child process under a gtest filter, or run a python script. Other helpers find a file's
 * descriptor through /proc, drive xdotool while keeping the event loop alive, ask the X server
 * where a window lies, and collect the platform log's lines.
 */
#include "testutil.h"

#include "platform/rtl/Log.h"
#include "platform/system/ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>
#include <chrono>
#include <clocale>
#include <thread>
#include <mutex>
#include <unistd.h>
#include <gtest/gtest.h>

namespace testutil {

void PumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    // Events are handled in slices of at most 5 ms until the time is up, so a zero or negative ms
    // returns without handling any.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is checked again after the loop, so a condition met during the last slice
    // still counts as success.
    return done();
}

// It sleeps in 5 ms steps without handling events, so only another thread, such as a service's
// own, can make the condition true.
bool WaitUnserved(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TempDir::TempDir()
{
    // A folder that could not be made only fails the test; the object is still built.
    EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder";
}

TempHome::TempHome() : savedHome_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral(".config"))));
}

TempHome::~TempHome()
{
    qputenv("HOME", savedHome_);
    if (savedConfig_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig_);
}

CommaLocale::CommaLocale()
{
    // The name is copied into a string at once, because the text that setlocale returns may be
    // overwritten by the calls that follow.
    saved_ = std::setlocale(LC_NUMERIC, nullptr);
    // When the system lacks the locale, it is compiled into the temporary folder and LOCPATH
    // points there before a second try; ok_ then checks the decimal point that is really in force.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && dir_.isValid() &&
        sys::RunProgram(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                                                      QStringLiteral("UTF-8"), dir_.filePath(QStringLiteral("ru_RU.UTF-8"))})
                .exitCode == 0) {
        qputenv("LOCPATH", QFile::encodeName(dir_.path()));
        std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    }
    ok_ = std::localeconv()->decimal_point[0] == ',';
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, saved_.c_str());
    qunsetenv("LOCPATH");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

} // namespace testutil

namespace testutil {

QString runTestInChild(const QString& test, const QString& folder, const QStringList& environment, int* code)
{
    sys::TChildProcess::Setup setup;
    setup.errors = sys::TChildProcess::Channel::WithOutput;
    // The folder is passed under kPrintChildFolder, after the caller's variables; the child's main
    // then leaves CUPS_SERVER as it was given.
    setup.environment = QStringList(environment) << QString::fromLatin1(kPrintChildFolder) + '=' + folder;
    const sys::TRunResult run =
        sys::RunProgram(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test}, setup, 300000);
    *code = run.exitCode;
    // The run's own error text comes first, followed by the child's output, which has its standard
    // error merged in.
    return run.errorText + QString::fromUtf8(run.output);
}

QString runPython(const QString& script, const QString& path)
{
    // The path reaches the script as its first argument, sys.argv[1].
    const sys::TRunResult run = sys::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "python: " << run.errorText.toStdString() << run.errors.toStdString();
        return {};
    }
    return QString::fromUtf8(run.output).trimmed();
}

} // namespace testutil

namespace testutil {

int DescriptorOf(const QString& path)
{
    // For a path that does not exist, the canonical path is empty, and no descriptor's link
    // matches it, so the result is -1.
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    for (int fd = 0; fd < 4096; ++fd) {
        char target[4096];
        const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, int(n)) == wanted)
            return fd;
    }
    return -1;
}

bool RealX()
{
    return qgetenv("VELT_REAL_X") == "1";
}

bool XdoTool(const QStringList& arguments, QByteArray* output)
{
    const std::string said = "xdotool " + arguments.join(QLatin1Char(' ')).toStdString();
    sys::TChildProcess xdotool;
    if (!xdotool.Start(QStringLiteral("xdotool"), arguments)) {
        ADD_FAILURE() << said << ": " << xdotool.ErrorText().toStdString();
        return false;
    }
    // The event loop keeps running while xdotool works, so the windows it acts on go on handling
    // their events.
    if (!PumpUntil([&xdotool] { return !xdotool.Running(); }, 30000)) {
        ADD_FAILURE() << said << " did not end"; // the child is killed and reaped as it goes
        return false;
    }
    if (xdotool.ExitCode() != 0) {
        ADD_FAILURE() << said << ": " << xdotool.Errors().toStdString();
        return false;
    }
    if (output)
        *output = xdotool.Output();
    return true;
}

namespace {
// The toolkit's own connection to the X server; none offscreen.
xcb_connection_t* toolkitConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
} // namespace

QPoint ServerPos(const QWidget* w, QPoint p)
{
    const QPoint inWindow = w->mapTo(w->window(), p);
    xcb_connection_t* c = toolkitConnection();
    if (!c)
        return w->mapToGlobal(p);
    // The server places the window's origin on the root, and the point's offset inside the window
    // is added: a window origin at (100, 50) and a point at (10, 5) in it give (110, 55).
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(w->window()->winId()), root, 0, 0), nullptr);
    if (!reply) {
        ADD_FAILURE() << "the X server does not place the window";
        return w->mapToGlobal(p);
    }
    const QPoint at(reply->dst_x + inWindow.x(), reply->dst_y + inWindow.y());
    free(reply);
    return at;
}

bool ServerShown(const QWidget* w)
{
    xcb_connection_t* c = toolkitConnection();
    if (!c)
        return w->isVisible();
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(w->window()->winId())), nullptr);
    // Viewable means the window and all of its ancestors are mapped; with no reply, the widget
    // counts as not shown.
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return shown;
}

struct PlatformLog::State {
    std::mutex lock;
    QStringList lines;
};

PlatformLog::PlatformLog() : state_(std::make_shared<State>())
{
    // The handler holds its own reference to the state, and the mutex keeps its appends apart from
    // Lines() reading the list.
    previous_ = rtl::SetLogHandler([state = state_](const QString& text) {
        std::lock_guard<std::mutex> g(state->lock);
        state->lines << text;
    });
}

PlatformLog::~PlatformLog()
{
    rtl::SetLogHandler(previous_);
}

QStringList PlatformLog::Lines() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->lines;
}

QStringList PlatformLog::With(const QString& text) const
{
    // This keeps the lines that contain the text anywhere within them, compared case-sensitively.
    return Lines().filter(text);
}

} // namespace testutil

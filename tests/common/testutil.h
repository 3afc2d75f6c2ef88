#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace testutil {

// A fresh folder removed when the object goes; fails the test when it cannot be made.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
private:
    QTemporaryDir dir_;
};

// Puts LC_NUMERIC on a locale whose decimal separator is ',' for the life of the object, building one
// when the machine has none installed; ok() is false when none can be had.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    std::string saved_;
    bool ok_ = false;
};

// Points HOME (and the XDG config folder under it) at a fresh folder for the life of the object, so that
// the user's documents folder is documents(), which is not made.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    QString path() const { return dir_.path(); }
    QString documents() const { return dir_.file(QStringLiteral("Documents")); }

private:
    TempDir dir_;
    QByteArray savedHome_, savedConfig_;
};

QByteArray readFile(const QString& path);
// Runs the event loop for ms milliseconds.
void PumpEvents(int ms);
// Runs the event loop until done() holds or ms milliseconds have passed (a hang guard, not a timing); gives done().
bool PumpUntil(const std::function<bool()>& done, int ms = 10000);
// Waits for done() without running the event loop or the calls workers hand the main thread, as a main thread busy
// elsewhere would (a hang guard, not a timing); gives whether done() came.
bool WaitUnserved(const std::function<bool()>& done, int ms = 30000);
void writeFile(const QString& path, const QByteArray& bytes);

// Runs a Python script with the path as its argument and gives what it printed; a script that fails is a test
// failure with its errors.
QString runPython(const QString& script, const QString& path);

// A test run in a child process of its own that finds the test's print service from its start (runTestInChild):
// the variable that hands it its folder. The tests' main, finding it set, leaves the print service named in the
// environment alone.
constexpr const char* kPrintChildFolder = "VELT_CUPS_CHILD";
// Runs one test of this program ("Suite.Name") in such a child, `folder` handed to it and these variables set
// besides (the service's CUPS_SERVER): what it wrote (standard error with it), and its exit code (-1 when it did
// not end).
QString runTestInChild(const QString& test, const QString& folder, const QStringList& environment, int* code);

// How long an operation that must end at once may take on a machine loaded far past its processors. A test of such
// an operation makes whatever the operation could wait on instead (a time-out, a pause, a slow peer) last well
// beyond this, so that the bound still tells the two apart.
constexpr int kPromptMs = 5000;

// The descriptor through which this process holds the file open, or -1.
int DescriptorOf(const QString& path);

// True when the test program runs on a real X server (the UnderX11 entries of ctest), not offscreen.
bool RealX();
// Runs xdotool with these arguments to its end, the event loop running meanwhile (keys and the pointer go
// through the X server as a user's do); false, after a test failure with its errors, when it fails. output, when
// given, gets what it printed.
bool XdoTool(const QStringList& arguments, QByteArray* output = nullptr);
// Where a point of a shown widget is on the screen as the X server has it. The toolkit's own idea can be left
// behind on a loaded machine: a window manager that puts a window in a frame of its own at the place asked may never
// tell the toolkit, which then keeps the place the window has inside the frame.
QPoint ServerPos(const QWidget* w, QPoint p);
// Whether the X server shows the widget's window (mapped, and every window it is in); offscreen, whether the widget
// is visible.
bool ServerShown(const QWidget* w);

// The lines the platform layers log (rtl::Log), from any thread, for the life of the object; the handler
// before it comes back after.
class PlatformLog {
public:
    PlatformLog();
    ~PlatformLog();
    PlatformLog(const PlatformLog&) = delete;
    PlatformLog& operator=(const PlatformLog&) = delete;
    QStringList Lines() const;
    // The lines that hold the text.
    QStringList With(const QString& text) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::function<void(const QString&)> previous_;
};




} // namespace testutil

/*
 * Runs the printout listener's thread and the main thread's port changes around one serial port.
 * Each pass of Execute does one of three things: it closes a line that was lost and remembers its
 * number, reads printouts from an open line, or retries an awaited port until its device is back.
 * The main thread changes ports through PortChange, OpenPort and ClosePort; ClosePort closes the
 * port and holds the thread before anything is reopened. ReopenPort is shared by both threads:
 * lineLost and WaitForPort set it, and ClosePort and reopenWhenBack clear it. What the panel shows
 * goes only through Publish on Status.
 */
#include "Devices/VELT_A/Velt_A.h"
#include "Devices/VELT_A/ListenerPanel.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatDateTime.h"
#include "platform/rtl/Utf8.h"
#include "platform/system/SerialPorts.h"

#include <exception>


namespace {

using rtl::b;

// Gives ReadPrintout its bytes. Each Read is one DataIn under the port's time-outs, and Stopped
// follows the thread's termination.
class PortSource : public TPrintoutSource {
public:
    PortSource(TSerialPort& port, TThread& thread, const std::function<bool(int)>& sleep)
        : port_(port), thread_(thread), sleep_(sleep) {}
    int Read(unsigned char* buffer, int count) override { return port_.DataIn(buffer, count); }
    void Sleep(int ms) override { sleep_(ms); }
    bool Stopped() override { return thread_.Terminated(); }

private:
    TSerialPort& port_;
    TThread& thread_;
    std::function<bool(int)> sleep_;
};

} // namespace

// Without a test port the driver makes and owns its own. Port refers to ownPort_ in both cases, so
// ownPort_ must stay declared before Port.
TVelt_A::TVelt_A(const QString& name, int typeId, std::unique_ptr<TSerialPort> port)
    : TSerialDriver(name, typeId), ownPort_(port ? std::move(port) : std::make_unique<TSerialPort>()), Port(*ownPort_)
{
    Dbg().Print("Create %s...", b(Name).constData());
}

TVelt_A::~TVelt_A()
{
    Dbg().Print("Destroy %s...", b(Name).constData());
    Stop();
    Port.Close();
    DeletePanel();
}

void TVelt_A::Init(QWidget* panel, const TStackHooks& stack, TDBInfoPribors* dbInfoPribors)
{
    Dbg().Print("Init %s...", b(Name).constData());
    stack_ = stack;
    DBInfoPribors = dbInfoPribors;
    auto* p = new TListenerPanel(this, panel);
    SetPanel(p);
    p->show();
}

TListenerPanel* TVelt_A::Panel() const
{
    return static_cast<TListenerPanel*>(panel());
}

void TVelt_A::TakeStatus(TListenerStatus& view)
{
    TakePublished(Status, view, &TListenerStatus::JournalText);
}

void TVelt_A::GetEEPROM()
{
    ctl::MessageBox(QString::fromUtf8("Для получения фискальных данных из приборов серии ") + Name +
                        QString::fromUtf8(". \nНа панели прибора нажмите ПЕЧАТЬ и затем РЕЖИМ"),
                    QString::fromUtf8("Информация!"), ctl::MB_OK | ctl::MB_ICONQUESTION);
}

void TVelt_A::PortChange(const QString& port)
{
    if (changingPort_)
        return;
    changingPort_ = true;
    KeptPort = 0;
    Publish([this] { Status.PortListEnabled = false; });
    ShowStatus(QString::fromUtf8("Статус: закрытие..."));
    ClosePort();
    Publish([this] { Status.JournalText.Clear(); });
    ShowStatus(QString::fromUtf8("Статус: открытие..."));
    // A text that yields 0 is answered as COM 0, which cannot exist, and is never passed to
    // OpenPort.
    const int n = sys::PortNumberOfText(port);
    if (n == 0) {
        ctl::MessageBox(QString::fromUtf8("В системе не может быть порт COM 0 !"), QStringLiteral("Error"),
                        ctl::MB_OK | ctl::MB_ICONSTOP);
        ShowStatus(QString::fromUtf8("Статус: Ошибка открытия!"));
    } else {
        // OpenPort's codes: 0 no such device, 1 open and set up, -1 present but it would not open
        // or set up.
        switch (OpenPort(n)) {
        case 0:
            ShowStatus(QString::fromUtf8("Статус: Порт не найден!"));
            ctl::MessageBox(QString::fromUtf8("В системе не найден порт COM%1 !").arg(n), QStringLiteral("Error"),
                            ctl::MB_OK | ctl::MB_ICONSTOP);
            break;
        case 1: ShowStatus(QString::fromUtf8("Статус: Открыт успешно")); break;
        default: ShowStatus(QString::fromUtf8("Статус: Ошибка открытия!")); break;
        }
    }
    Publish([this] { Status.PortListEnabled = true; });
    changingPort_ = false;
}

bool TVelt_A::openLine(int n)
{
    if (!Port.Open(uint16_t(n)))
        return false;
    // A line left at another speed would garble every printout: one that cannot be set up is not used.
    QString why;
    // With Timeouts {20, 15, 50}, a read of 256 bytes ends 20 ms after the bytes stop coming, and
    // at most 15 x 256 + 50 = 3890 ms after it began. A successful setup starts the silence
    // bookkeeping again from now.
    if (Port.SetUpLine(9600, Timeouts, &why)) {
        setUpFailureSaid_ = false;
        openedAt_ = std::chrono::steady_clock::now();
        heard_ = false;
        silenceSaid_ = false;
        return true;
    }
    // Only the first failure is logged until a setup succeeds; reopenWhenBack tries every 500 ms
    // and would otherwise log each try.
    if (!setUpFailureSaid_.exchange(true))
        Dbg().Print("%s: %s: the line is not set up: %s", b(Name).constData(),
                    b(TSerialPort::DeviceName(uint16_t(n))).constData(), b(why).constData());
    Port.Close();
    return false;
}

int TVelt_A::OpenPort(int n)
{
    ClosePort();
    PortNumber = -1;
    // The bound keeps n within the uint16_t it is cast to. PortNumber stays -1 unless the open
    // succeeds.
    if (n <= 0 || n > 65535 || sys::SerialPortDevice(n).isEmpty())
        return 0;
    setUpFailureSaid_ = false; // the operator's choice is always answered in the log
    if (!openLine(n)) {
        Dbg().Print("%s: %s open +LE", b(Name).constData(), b(TSerialPort::DeviceName(uint16_t(n))).constData());
        return -1;
    }
    Resume();
    PortNumber = n;
    return 1;
}

int TVelt_A::ClosePort()
{
    // Clearing ReopenPort also ends any wait for a port, so 2 is returned only when nothing was
    // open and nothing was awaited.
    const bool waiting = ReopenPort.exchange(0) != 0;
    if (!Port.IsOpen() && !waiting)
        return 2;
    // Closing wakes a wait or a read in progress and lets the descriptor go only when they have left; then the
    // thread parks at the end of its pass, where it holds no lock.
    Port.Close();
    RequestHold();
    if (!WaitHeld(std::chrono::milliseconds(2000)))
        Dbg().Print("%s: the thread did not stop at its hold point", b(Name).constData());
    Port.Close(); // a reopen that came just before the hold
    PortNumber = -1;
    return 1;
}

void TVelt_A::WaitForPort(int number)
{
    PortNumber = -1;
    ReopenPort = number;
    Resume();
}

void TVelt_A::lineLost()
{
    // The number is read before Close. Once it is stored in ReopenPort, the following passes go to
    // reopenWhenBack.
    const int n = Port.GetPortNumber();
    Port.Close();
    ReopenPort = n;
    Dbg().Print("%s: COM%i - the line is lost; waiting for the instrument", b(Name).constData(), n);
    ShowStatus(QString::fromUtf8("Статус: Связь потеряна!"));
}

void TVelt_A::reopenWhenBack()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReopen_)
        return;
    // Limits tries to one every 500 ms, while Execute comes back about every 10 ms.
    nextReopen_ = now + std::chrono::milliseconds(500);
    const int n = ReopenPort.load();
    if (!PortPresent(n) || !openLine(n))
        return;
    // If ClosePort cleared ReopenPort or WaitForPort changed it while the line was opening, that
    // open is dropped.
    if (ReopenPort.load() != n) { // the operator chose meanwhile
        Port.Close();
        return;
    }
    ReopenPort = 0;
    Dbg().Print("%s: COM%i - the line is back", b(Name).constData(), n);
    ShowStatus(QString::fromUtf8("Статус: Открыт успешно"));
}

void TVelt_A::OnTerminate()
{
    // Makes a WaitData in progress return WaitAborted at once instead of after its 100 ms.
    Port.Abort();
}

void TVelt_A::Execute()
{
    while (!Terminated()) {
        // An exception ends only the current pass: it is logged and the loop goes on. HoldPoint
        // comes last, where no lock is held.
        try {
            if (Port.IsOpen() && Port.LineLost())
                lineLost();
            else if (Port.IsOpen())
                readPrintout();
            else if (ReopenPort.load() > 0)
                reopenWhenBack();
        } catch (const std::exception& e) {
            Dbg().Print("%s Execute: error: %s", b(Name).constData(), e.what());
        } catch (...) {
            Dbg().Print("%s Execute: error", b(Name).constData());
        }
        Sleep(10);
        HoldPoint();
    }
}

void TVelt_A::readPrintout()
{
    // The 100 ms bound makes each pass come back, so termination and hold requests are seen.
    const int wait = Port.WaitData(100);
    if (wait == TSerialPort::WaitError) {
        // A lost line is taken up by the next pass; any other failure is retried once a second, not in a busy
        // loop.
        if (!Port.LineLost())
            Sleep(1000);
        return;
    }
    // WaitAborted and WaitTimeout both count as silence.
    if (wait != TSerialPort::WaitDataArrived) {
        noteSilence();
        return;
    }
    heard_ = true;
    PortSource source(Port, *this, [this](int ms) { return Sleep(ms); });
    ReadPrintout(source, TypeId, [this](const TPrintoutResult& result) {
        const TVELTMeasurement& m = result.record;
        const QString model = rtl::fromCp1251(result.model);
        // The serial number is padded to four digits: 42 becomes "0042".
        const QString serial = QString::asprintf("%04i", int(m.SerialNumber));
        const QString verification = rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), m.VerificationDate);
        Publish([&] {
            Status.ModelValue = model;
            Status.SerialValue = serial;
            Status.DateValue = verification;
        });
        const QString time = rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), m.Probe.Timestamp);
        addJournalLine(QString::fromUtf8("Произведён выдох:\r\n") +
                       QString::fromUtf8("Номер прибора: %1,\r\n Время измерения %2,\r\n Измерение: %3 мг/л,\r\n "
                                         "Статус выдоха: (%4).")
                           .arg(serial, time, QString::number(m.Probe.AlcResult, 'f', 3),
                                m.Probe.Exhale ? QString::fromUtf8("прерван") : QString::fromUtf8("нормальный")));
        // Uses the stack hooks given to Init.
        PushMeasurement(stack_, &m, true);
    });
}

void TVelt_A::noteSilence()
{
    // The notice is logged once per open, and only when no byte has come since that open.
    if (heard_.load() || silenceSaid_.load())
        return;
    const auto silent = std::chrono::steady_clock::now() - openedAt_.load();
    // With the default 30000 ms, a line silent for 31 s is logged as "31 s". exchange lets only
    // one call say it.
    if (silent < silenceNotice_.load() || silenceSaid_.exchange(true))
        return;
    Dbg().Print("%s: COM%i - the line is open and has been silent for %i s since it opened", b(Name).constData(),
                int(Port.GetPortNumber()), int(std::chrono::duration_cast<std::chrono::seconds>(silent).count()));
}

void TVelt_A::addJournalLine(const QString& text)
{
    const rtl::SystemTime now = rtl::LocalSystemTime();
    // Each line is prefixed with the local time and a tab, as "09:05:07\t". Its \r\n pairs become
    // single \n before it joins the journal feed.
    QString line = QString::asprintf("%02d:%02d:%02d\t", now.wHour, now.wMinute, now.wSecond) + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Publish([&] { Status.JournalText.Add(line); });
}

/*
 * Carries the settings and panel plumbing that the serial drivers share. The panel pointer sits in
 * a shared QPointer, so that calls queued to the main thread find a deleted panel null.
 * ShowPublished refreshes at once on the main thread, and from other threads it queues one refresh
 * until TakePublished clears refreshAsked_. LoadSettings takes the configured port when it is
 * present; otherwise it keeps the number in KeptPort and calls WaitForPort. SaveSettings falls
 * back on KeptPort.
 */
#include "Devices/Serial/SerialDriver.h"
#include "Devices/Serial/SerialPanel.h"
#include "core/Debug.h"
#include "core/IniWrite.h"
#include "platform/controls/Synchronize.h"
#include "platform/rtl/IniFile.h"
#include "platform/system/SerialPorts.h"

#include <QFileInfo>

void TLogFeed::Add(const QString& line)
{
    if (!lines.isEmpty())
        lines += QLatin1Char('\n');
    lines += line;
}

void TSerialDriver::SetPanel(TSerialPanel* panel)
{
    *panel_ = panel;
}

TSerialPanel* TSerialDriver::panel() const
{
    return *panel_;
}

void TSerialDriver::DeletePanel()
{
    // After this the QPointer reads null, so any queued call that runs later skips its function.
    delete panel_->data();
}

void TSerialDriver::ShowPublished()
{
    if (ctl::IsMainThread()) {
        if (TSerialPanel* p = panel())
            p->Refresh();
        return;
    }
    // exchange returns the old value, so only the first change since the panel's last take queues
    // a refresh.
    if (!refreshAsked_.exchange(true))
        QueueToPanel([](TSerialPanel& p) { p.Refresh(); });
}

void TSerialDriver::QueueToPanel(std::function<void(TSerialPanel&)> fn)
{
    // The lambda copies the shared pointer rather than capturing this, so it can run after the
    // panel is gone and find null.
    Queue([link = panel_, fn = std::move(fn)] {
        if (TSerialPanel* p = *link)
            fn(*p);
    });
}

void TSerialDriver::ShowStatus(const QString& text)
{
    if (TSerialStatus* s = serialStatus())
        Publish([&] { s->StatusText = text; });
}

bool TSerialDriver::PortPresent(int number)
{
    // Numbers of 0 and below name no device, so the port counts as absent.
    const QString device = number > 0 ? sys::SerialPortDevice(number) : QString();
    return !device.isEmpty() && QFileInfo::exists(device);
}

void TSerialDriver::LoadSettings(const QString& iniPath, int number)
{
    Dbg().Print("%s LoadSettings...", Name.toUtf8().constData());
    loadSettings(iniPath, number);
    SettingsLoaded();
}

void TSerialDriver::loadSettings(const QString& iniPath, int number)
{
    if (iniPath.isEmpty()) {
        LoadDefaults();
        return;
    }
    TSerialPanel* p = panel();
    // With no panel there is nowhere to show a port, so neither the driver's keys nor COM are
    // read.
    if (!p)
        return;
    rtl::TIniFile ini(iniPath);
    const QString section = DeviceSectionName(number);
    LoadKeys(ini, section);
    const QString com = ini.ReadString(section, QStringLiteral("COM"), QString()).trimmed();
    if (com.isEmpty())
        return;
    QString present;
    for (const sys::SerialPortEntry& e : sys::SerialPortsPresent()) {
        // Names match without case, and the spelling from the present-port list is the one shown
        // and chosen.
        if (e.name.compare(com, Qt::CaseInsensitive) == 0) {
            present = e.name;
            break;
        }
    }
    if (present.isEmpty()) {
        // An adapter not plugged in yet: the source keeps its port rather than losing it at the next save.
        const int n = sys::PortNumberOfText(com);
        // A COM text with no number in it cannot be kept, so the source stays without a port.
        if (n <= 0)
            return;
        p->ShowPort(QStringLiteral("COM%1").arg(n));
        ShowStatus(QString::fromUtf8("Статус: Порт не найден!"));
        Dbg().Print("%s: COM%i is not present; waiting for it", Name.toUtf8().constData(), n);
        KeptPort = n;
        WaitForPort(n);
        return;
    }
    // Chosen as the operator chooses it.
    p->ShowPort(present);
    p->PortChange();
}

void TSerialDriver::SaveSettings(const QString& iniPath, int number)
{
    Dbg().Print("%s SaveSettings...", Name.toUtf8().constData());
    rtl::TIniFile ini(iniPath);
    const QString section = DeviceSectionName(number);
    // A port that is not open now (unplugged, not present yet) is still the one the source is configured on.
    int port = OpenPortNumber();
    // A closed port gives -1, so the kept number is saved; with neither, COM is written as a
    // single space.
    if (port <= 0)
        port = KeptPort.load();
    IniWriteString(ini, section, QStringLiteral("TypeDev"), Name);
    SaveKeys(ini, section);
    IniWriteString(ini, section, QStringLiteral("COM"), port > 0 ? QStringLiteral("COM%1").arg(port) : QStringLiteral(" "));
}

/*
 * Builds and refreshes the settings panel of the request-and-answer drivers. The constructor lays
 * out the port group with its auto-search box, the memory buttons, the description labels and the
 * log, and wires each control to a driver call. Refresh fills a fresh status from the driver,
 * hands each field with its previously shown value to ShowChanged, and then keeps the new status
 * as the baseline. The download window belongs to the panel. When its Shown value flips,
 * openDownload puts it above the window the operator is in and makes it modal. closeDownload hides
 * it, detaches it again and gives the keyboard back.
 */
#include "Devices/VELT_B/RqPanel.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/Utf8.h"

#include <QApplication>
#include <QPointer>
#include <QFont>
#include <QScrollBar>
#include <QTimer>

namespace {

using rtl::u;

} // namespace

// The window is released into fmEEPROM, which holds it from here on; the after-send connection at
// the end of the constructor needs it already set.
TRqPanel::TRqPanel(TVelt_B* driver, QWidget* parent, std::unique_ptr<TfmVelt_B_EEPROM> window)
    : TSerialPanel(driver, parent), driver_(driver), fmEEPROM(window.release())
{
    CreatePortGroup();
    cbAutoEnum = new QCheckBox(u("Автоматически перебирать порты в поисках устройства."), gbPort);
    cbAutoEnum->setGeometry(8, 40, 321, 17);
    // Starts checked; Refresh later sets it from the driver's AutoEnum status.
    cbAutoEnum->setChecked(true);
    connect(cbAutoEnum, &QCheckBox::toggled, this, [this](bool on) { driver_->SetAutoEnum(on); });

    bGetEEPROM = new QPushButton(u("Получить ЕЕПРОМ прибора"), this);
    bGetEEPROM->setGeometry(184, 80, 161, 25);
    // Stays disabled until the driver's status sets GetEnabled, which happens once an instrument
    // has answered the port test.
    bGetEEPROM->setEnabled(false);
    connect(bGetEEPROM, &QPushButton::clicked, this, [this] {
        // Disabled at once so that a quick second click cannot queue another download, then
        // enabled again after 100 ms; because the timer's context is the button, the timer does
        // not fire once the button is gone.
        bGetEEPROM->setEnabled(false);
        driver_->AskDownload();
        QTimer::singleShot(100, bGetEEPROM, [this] { bGetEEPROM->setEnabled(true); });
    });
    bClearEEPROM = new QPushButton(u("Очистить ЕЕПРОМ прибора"), this);
    bClearEEPROM->setGeometry(8, 80, 161, 25);
    bClearEEPROM->setEnabled(false);
    // Hidden, but Refresh still enables it from ClearEnabled, and ClearClick is its handler.
    bClearEEPROM->setVisible(false);
    connect(bClearEEPROM, &QPushButton::clicked, this, &TRqPanel::ClearClick);

    gbDescription = CreateDescription(QRect(352, 8, 225, 97),
                                      {{"Заводской номер:", &lbSerialValue}, {"Дата поверки:", &lbDateValue},
                                       {"Всего произведено выдохов:", &lbCountValue}},
                                      {128, 128, 168});

    gbLog = CreateLogGroup(QRect(8, 104, 569, 137), mLog, bClearLog);
    connect(bClearLog, &QPushButton::clicked, this, [this] {
        mLog->clear();
        QFont f = mLog->font();
        f.setStyleStrategy(QFont::PreferDefault);
        mLog->setFont(f);
    });

    // The download window's after-send box goes straight to the driver; Refresh sets it back from
    // the status's AfterSend.
    connect(fmEEPROM->cbAfterSend, &QCheckBox::toggled, this, [this](bool on) { driver_->SetAfterSend(on); });
}

TRqPanel::~TRqPanel() = default;

void TRqPanel::ClearClick()
{
    // Disabled while the question is open. On Yes it stays disabled until the driver publishes
    // ClearEnabled again after ClearEEPROM; on No it is enabled here.
    bClearEEPROM->setEnabled(false);
    if (ctl::MessageBox(u("Операция уничтожит все записи в приборе!\nВы действительно хотите стереть EEPROM прибора?"),
                        u("Внимание!"), ctl::MB_YESNO | ctl::MB_ICONQUESTION) == ctl::IDYES)
        driver_->AskClear();
    else
        bClearEEPROM->setEnabled(true);
}

void TRqPanel::Refresh()
{
    TRqStatus now;
    // now is filled by the driver, and before is the copy taken last time; each ShowChanged gets
    // both values with the setter for its widget.
    driver_->TakeStatus(now);
    const TRqStatus& before = shown_;
    ShowSerialStatus(now, before);
    ShowChanged(now.AutoEnum, before.AutoEnum, [this](bool on) { cbAutoEnum->setChecked(on); });
    ShowChanged(now.GetEnabled, before.GetEnabled, [this](bool on) { bGetEEPROM->setEnabled(on); });
    ShowChanged(now.ClearEnabled, before.ClearEnabled, [this](bool on) { bClearEEPROM->setEnabled(on); });
    ShowChanged(now.SerialValue, before.SerialValue, [this](const QString& t) { SetLabel(lbSerialValue, t); });
    ShowChanged(now.DateValue, before.DateValue, [this](const QString& t) { SetLabel(lbDateValue, t); });
    ShowChanged(now.CountValue, before.CountValue, [this](const QString& t) { SetLabel(lbCountValue, t); });
    // When ShowLog reports that it touched the log, the view scrolls to the bottom so the newest
    // line is in sight.
    if (ShowLog(mLog, now.Log, before.Log))
        mLog->verticalScrollBar()->setValue(mLog->verticalScrollBar()->maximum());
    showDownload(now.Download, before.Download);
    // Becomes the baseline for the next refresh; without it each field would keep being compared
    // with its initial value.
    shown_ = now;
}

void TRqPanel::showDownload(const TDownloadView& now, const TDownloadView& before)
{
    TfmVelt_B_EEPROM* w = fmEEPROM.get();
    if (!w)
        return; // freed with the window it stood above: the program is closing
    // Member pointers into the view paired with the window's labels, so a single loop serves them
    // all; a new label means a new pair here.
    const std::pair<const TShown<QString> TDownloadView::*, QLabel*> labels[] = {
        {&TDownloadView::CountRec, w->lbCountRec},   {&TDownloadView::FullRec, w->lbFullRec},
        {&TDownloadView::COMport, w->lbCOMport},
        {&TDownloadView::NamePribor, w->lbNamePribor}, {&TDownloadView::SerialNum, w->lbSerialNum},
        {&TDownloadView::DatePover, w->lbDatePover}, {&TDownloadView::AllLifeZapis, w->lbAllLifeZapis}};
    for (const auto& [field, label] : labels)
        ShowChanged(now.*field, before.*field, [label = label](const QString& t) { SetLabel(label, t); });
    ShowChanged(now.State, before.State, [w](const QString& t) { w->ShowState(t); });
    ShowChanged(now.ActionsText, before.ActionsText, [w](const QString& t) { w->bActions->setText(t); });
    ShowChanged(now.ActionsEnabled, before.ActionsEnabled, [w](bool on) { w->bActions->setEnabled(on); });
    ShowChanged(now.CancelEnabled, before.CancelEnabled, [w](bool on) { w->bCancel->setEnabled(on); });
    ShowChanged(now.AfterSend, before.AfterSend, [w](bool on) { w->cbAfterSend->setChecked(on); });
    // Shown once its texts are in place.
    ShowChanged(now.Shown, before.Shown, [this, w](bool on) {
        if (on)
            openDownload(w);
        else
            closeDownload(w);
    });
}

void TRqPanel::openDownload(TfmVelt_B_EEPROM* w)
{
    // Above the window the operator is in (the sources window, the main window), modal to it: a parentless
    // window may open under a modal one, out of reach of its cancel, and stay hidden under the main window.
    QWidget* owner = QApplication::activeModalWidget();
    // Falls back from the active modal widget to the active window, then to the panel's own top
    // window when it is visible and not the panel itself, else the main window; the download
    // window is never its own owner, and a hidden owner is dropped so the window opens top-level
    // and non-modal.
    if (!owner || owner == w)
        owner = QApplication::activeWindow();
    if (!owner || owner == w)
        owner = window() != this && window()->isVisible() ? window() : ctl::MainWindow();
    if (owner == w || (owner && !owner->isVisible()))
        owner = nullptr;
    // Reparented only when the owner changed; passing its own flags keeps it a separate window,
    // and its position is saved and restored around the change.
    if (w->parentWidget() != owner) {
        const QPoint at = w->pos();
        w->setParent(owner, w->windowFlags());
        w->move(at);
    }
    // Modal only to a real owner; a top-level window stays non-modal so that nothing else is
    // blocked.
    w->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    ctl::GuardModalWindows();
    w->show();
    w->raise();
    w->activateWindow();
}

void TRqPanel::closeDownload(TfmVelt_B_EEPROM* w)
{
    // The window it stood above gets the keyboard back, as after a dialog.
    const QPointer<QWidget> owner = w->parentWidget();
    const bool active = w->isActiveWindow();
    w->hide();
    // Held by no other window while hidden: the window it stood above may go before the panel does.
    if (owner) {
        const QPoint at = w->pos();
        w->setParent(nullptr, w->windowFlags());
        w->move(at);
    }
    // The owner gets the keyboard only when the download window had it and nothing else has been
    // activated since.
    if (owner && owner->isVisible() && active && (!QApplication::activeWindow() || QApplication::activeWindow() == w))
        owner->activateWindow();
}

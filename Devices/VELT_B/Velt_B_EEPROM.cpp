/*
 * A fixed-size dialog that shows download progress and instrument details, and whose buttons write
 * into an atomic shared with the driver thread: 1 for go, -1 for cancel. Closing the window or
 * rejecting the dialog also writes -1. Captions and their "---" value labels are laid out in two
 * group boxes by rows(). ShowState sets the wrapped state text, and fitState then grows both
 * groups, moves the checkbox and button panel down, and enlarges the window by that same amount.
 */
#include "Devices/VELT_B/Velt_B_EEPROM.h"
#include "platform/controls/FormFont.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <initializer_list>

namespace {

// The window as laid out for a state of one line.
constexpr int kWidth = 440, kHeight = 204, kGroupHeight = 113, kAfterSendTop = 136, kPanelTop = 160;
// Room kept between the state's last line and its group's bottom edge.
constexpr int kStateMargin = 6;

// The label is placed at (left, top) and sized to its text; the parent widget owns it.
QLabel* label(const char* text, QWidget* parent, int left, int top)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// caption and value point at the dialog's own label members, which rows() fills in.
struct TRow {
    QLabel** caption;
    const char* text;
    QLabel** value; // "---" until the download fills it
    int valueLeft;
};

// Caption and value label pairs, one row every 16 pixels from top.
void rows(QWidget* parent, int left, int top, std::initializer_list<TRow> list)
{
    for (const TRow& r : list) {
        *r.caption = label(r.text, parent, left, top);
        *r.value = label("---", parent, r.valueLeft, top);
        top += 16;
    }
}

} // namespace

// go is not owned; it must outlive the dialog, since the buttons, closeEvent and reject all write
// through it.
TfmVelt_B_EEPROM::TfmVelt_B_EEPROM(std::atomic<int>* go) : QDialog(nullptr), go_(go)
{
    setWindowTitle(QString::fromUtf8("Получение данных ЕЕПРОМ"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    ctl::SetFormFont(this);

    GroupBox1 = new QGroupBox(QString::fromUtf8("Прогресс:"), this);
    GroupBox1->setGeometry(8, 8, 185, kGroupHeight);
    rows(GroupBox1, 8, 24, {{&Label1, "Полученно/Передано:", &lbCountRec, 128}, {&Label2, "Всего записей:", &lbFullRec, 128}});
    Label7 = label("Статус:", GroupBox1, 8, 64);
    lbState = label("---", GroupBox1, 16, 80);
    lbState->setWordWrap(true);
    lbState->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, kPanelTop, kWidth, kHeight - kPanelTop);
    bActions = new QPushButton(QString::fromUtf8("Получить от прибора"), Panel1);
    bActions->setGeometry(8, 8, 129, 25);
    bCancel = new QPushButton(QString::fromUtf8("Отмена"), Panel1);
    bCancel->setGeometry(352, 8, 75, 25);
    bActions->setAutoDefault(false);
    bCancel->setAutoDefault(false);

    cbAfterSend = new QCheckBox(QString::fromUtf8("Автоматически начать передачу"), this);
    cbAfterSend->setGeometry(16, kAfterSendTop, 201, 17);

    GroupBox2 = new QGroupBox(QString::fromUtf8("Прибор:"), this);
    GroupBox2->setGeometry(200, 8, 233, kGroupHeight);
    rows(GroupBox2, 16, 24,
         {{&Label8, "Порт:", &lbCOMport, 88}, {&Label3, "Модель:", &lbNamePribor, 88},
          {&Label4, "Номер:", &lbSerialNum, 88}, {&Label5, "Дата поверки:", &lbDatePover, 104},
          {&Label6, "Всего произведено выдохов:", &lbAllLifeZapis, 168}});

    connect(bActions, &QPushButton::clicked, this, [this] {
        go_->store(1);
        bActions->setEnabled(false);
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        go_->store(-1);
        bCancel->setEnabled(false);
    });
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TfmVelt_B_EEPROM::ShowState(const QString& text)
{
    lbState->setText(text);
    fitState();
}

void TfmVelt_B_EEPROM::fitState()
{
    // With the group 185 wide, the label at x 16 and a margin of 6, the text gets 163 pixels. At y
    // 80, a line of height 16 needs 80+16+6-113, which is negative and clamps to 0. A text of
    // height 48 needs 21, so both groups become 134 high and the window 225.
    const int width = GroupBox1->width() - lbState->x() - kStateMargin;
    const int height = std::max(lbState->heightForWidth(width), lbState->fontMetrics().height());
    lbState->resize(width, height);
    const int needed = std::max(0, lbState->y() + height + kStateMargin - kGroupHeight);
    // While shown, the growth only increases, so a shorter later state does not make the window
    // shrink; while hidden it follows the current text exactly.
    grown_ = isVisible() ? std::max(grown_, needed) : needed;
    GroupBox1->resize(GroupBox1->width(), kGroupHeight + grown_);
    GroupBox2->resize(GroupBox2->width(), kGroupHeight + grown_);
    cbAfterSend->move(cbAfterSend->x(), kAfterSendTop + grown_);
    Panel1->move(0, kPanelTop + grown_);
    setFixedSize(kWidth, kHeight + grown_);
}

void TfmVelt_B_EEPROM::showEvent(QShowEvent* e)
{
    // Shown anew: sized for the state it opens with.
    grown_ = 0;
    fitState();
    QDialog::showEvent(e);
}

void TfmVelt_B_EEPROM::closeEvent(QCloseEvent* e)
{
    // Closed by its title bar: the driver must not wait for ever.
    go_->store(-1);
    e->accept();
}

// Escape ends up here, so the driver waiting on the go value also sees -1 and stops.
void TfmVelt_B_EEPROM::reject()
{
    go_->store(-1);
    QDialog::reject();
}

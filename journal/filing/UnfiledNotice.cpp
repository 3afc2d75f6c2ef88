/*
 * Queues at most one box text per burst for each kind, logged or kept in memory, and shows the
 * texts from the event loop. note records a text and starts a single-shot timer whose timeout runs
 * tell; tell shows the queued texts one after another. BurstEnded clears both per-burst flags, so
 * the next failure queues a text again.
 */
#include "journal/filing/UnfiledNotice.h"

#include "platform/controls/MessageBox.h"

TUnfiledNotice::TUnfiledNotice()
{
    timer_.setSingleShot(true);
    // With a zero interval the timeout fires on the event loop's next pass, after the filing call
    // has returned.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tell(); });
}

void TUnfiledNotice::Failed(const QString& reason, const QString& measurement, bool logged)
{
    note(Text(reason, measurement, logged), logged);
}

void TUnfiledNotice::Dropped(const QString& reason, const QString& measurement, bool logged)
{
    note(DroppedText(reason, measurement, logged), logged);
}

void TUnfiledNotice::note(const QString& text, bool logged)
{
    // Failed and Dropped pick the flag only by logged. In one burst, a logged failure and a logged
    // drop share a single box, and that box shows whichever text was noted first.
    bool& told = logged ? failedThisBurst_ : keptThisBurst_;
    if (told)
        return;
    told = true;
    untold_ << text;
    // While a box is open, its loop shows this one after it.
    if (!telling_)
        timer_.start();
}

void TUnfiledNotice::BurstEnded()
{
    failedThisBurst_ = false;
    keptThisBurst_ = false;
}

namespace {

// Where the measurements of the box are: a box never says the log holds one it could not take.
QString whereKept(bool logged, const char* which)
{
    if (logged)
        return QStringLiteral("Данные каждого %1 измерения сохранены в протоколе программы.").arg(QString::fromUtf8(which));
    return QStringLiteral("Их данные не удалось записать и в протокол программы: они хранятся в памяти программы и "
                          "будут записаны, как только на диске появится место. Если программа будет закрыта раньше, "
                          "данные каждого из них будут выведены в стандартный поток ошибок.");
}

} // namespace

QString TUnfiledNotice::Text(const QString& reason, const QString& measurement, bool logged)
{
    return QStringLiteral("Измерения не удалось записать в журнал: %1.\n\n"
                          "Одно из них: %2. %3\n"
                          "Пока причина не устранена, новые измерения в журнал не попадают.")
        .arg(reason, measurement, whereKept(logged, "незаписанного"));
}

QString TUnfiledNotice::DroppedText(const QString& reason, const QString& measurement, bool logged)
{
    return QStringLiteral("Измерения не попали в журнал: %1.\n\n"
                          "Одно из них: %2. %3\n"
                          "Запись новых измерений в журнал продолжится сама, как только в очереди освободится место.")
        .arg(reason, measurement, whereKept(logged, "непопавшего"));
}

void TUnfiledNotice::tell()
{
    // A second run while a box's loop is already inside tell returns here. The outer while loop
    // still shows any texts that were appended in the meantime.
    if (telling_)
        return;
    telling_ = true;
    while (!untold_.isEmpty()) {
        const QString text = untold_.takeFirst();
        ctl::MessageBox(text, QStringLiteral("Ошибка!"), ctl::MB_OK | ctl::MB_ICONERROR);
    }
    telling_ = false;
}

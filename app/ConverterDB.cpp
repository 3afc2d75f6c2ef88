/*
 * Runs the journal table conversion behind a progress dialog. Convert shows the window, moves the
 * old table aside with RenameToOld and lets the engine copy the rows through convertRows. When
 * anything fails, it waits RollbackDelay and puts the old table back with Rollback. The progress
 * callback moves the bar, reads the Cancel flag set by the cancel button, the close box or Escape,
 * and serves the event loop at most every 40 ms. tellRestoreFailed turns a restore result into its
 * message for both Rollback and RecoverInterrupted.
 */
#include "app/ConverterDB.h"

#include "core/Debug.h"
#include "platform/controls/FormFont.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/Utf8.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <algorithm>

using namespace ctl;

namespace {

using rtl::u;

const char kDescription[] =
    "В предыдущих версиях программы использовалась немного иная структура \r\n"
    "файла базы данных BASE.DBF, для правильной работы программы этот файл\r\n"
    "нужно перевести в новый формат. Программа переименует старый файл БД\r\n"
    "в oldBASE.DBF и создаст новый, копировав в него данные, структура которого \r\n"
    "будет соответствовать требованиям программы. Новый файл будет носить \r\n"
    "стандартное название: BASE.DBF.\r\n"
    "oldBASE.DBF можно будет потом удалить, если он вам больше не потребуется.";

const char kInterrupted[] = "Конвертация прерванна";

// The message of a rollback step that failed.
void tellRestoreFailed(db::TConversionFiles::RestoreResult result)
{
    using R = db::TConversionFiles::RestoreResult;
    // Restored returns before any message; every failing step picks its own text under the same
    // error title.
    const char* text = nullptr;
    switch (result) {
    case R::Restored: return;
    case R::NewTableAsideFailed:
        text = "Не удаётся переименовать файл 'BASE.DBF' в 'BASE_del ([date]).DBF'! Конвертация прерванна.";
        break;
    case R::NewMemoAsideFailed:
        text = "Не удаётся переименовать файл 'BASE.DBT' в 'BASE_del ([date]).DBT'! Конвертация прерванна.";
        break;
    case R::OldTableBackFailed: text = "Не могу переименовать oldBASE.DBF обратно в BASE.DBF"; break;
    case R::OldMemoBackFailed: text = "Не могу переименовать oldBASE.DBT обратно в BASE.DBT"; break;
    }
    MessageBox(u(text), u("Ошибка!"), MB_OK | MB_ICONERROR);
}

} // namespace

TfmConverterDB::TfmConverterDB(QWidget* owner)
    : QDialog(owner)
{
    ctl::SetFormFont(this);
    setObjectName(QStringLiteral("fmConverterDB"));
    setWindowTitle(u("Конвертер БД"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(446, 222);

    lbOpisanie = new QLabel(u("Описание:"), this);
    lbOpisanie->setGeometry(8, 8, 60, 13);
    lbOpisanie_podrobno = new QLabel(this);
    lbOpisanie_podrobno->setGeometry(24, 24, 407, 91);
    lbOpisanie_podrobno->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A label breaks its lines at LF; the CR of each CR LF would only show as a stray mark.
    lbOpisanie_podrobno->setText(u(kDescription).remove(QLatin1Char('\r')));
    Label1 = new QLabel(u("Прогресс конвертирования:"), this);
    Label1->setGeometry(8, 128, 150, 13);
    lbProgress = new QLabel(QStringLiteral("---"), this);
    lbProgress->setGeometry(288, 128, 150, 13);
    lbProgress->setAlignment(Qt::AlignRight | Qt::AlignTop);
    pbProgress = new QProgressBar(this);
    pbProgress->setGeometry(8, 146, 430, 17);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    bCancel = new QPushButton(u("Отмена"), this);
    bCancel->setGeometry(185, 182, 75, 25);
    bCancel->setAutoDefault(false);
    // The button only sets Cancel; the copy sees it at its next row through the progress callback.
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
}

TfmConverterDB::~TfmConverterDB() = default;

void TfmConverterDB::bCancelClick()
{
    // The button is disabled while pending events run, so a second click queued meanwhile is not
    // taken. Nothing in this file sets Cancel back to false.
    bCancel->setEnabled(false);
    Cancel = true;
    QCoreApplication::processEvents();
    bCancel->setEnabled(true);
}

void TfmConverterDB::closeEvent(QCloseEvent* event)
{
    // Closing the window while rows are copied means cancel; the window goes when the conversion ends.
    event->ignore();
    // A hidden window has no conversion running, so the close is only ignored.
    if (isVisible())
        bCancelClick();
}

// Escape lands here. QDialog::reject is never called, so the window stays open and only a cancel
// is asked while it shows.
void TfmConverterDB::reject()
{
    if (isVisible())
        bCancelClick();
}

bool TfmConverterDB::Convert(int required, int detected)
{
    using Target = db::TJournalConverter::Target;
    // Application types whose journal is not converted succeed at once without showing the window.
    if (!db::TJournalConverter::KeepsJournal(required)) {
        // "medic" and "police" keep no journal of their own: their table stays as it is.
        Dbg().Print("TfmConverterDB::Convert - no journal of generation %i is kept, the table stays [%i]", required, detected);
        return true;
    }
    // The window is shown and painted before the files move, so it stands behind any message that
    // follows.
    show();
    QCoreApplication::processEvents();
    // When the table cannot be moved aside nothing has changed, so there is no rollback;
    // RenameToOld has already said why.
    if (!RenameToOld()) {
        hide();
        return false;
    }
    bool result = false;
    // Without a converter for this pair of generations, result stays false and the old table is
    // put back as after a failed copy.
    if (const auto target = db::TJournalConverter::TargetFor(required, detected))
        result = *target == Target::Default ? ConvertToDefault(detected) : ConvertToDefaultMP(detected);
    else
        Dbg().Print("TfmConverterDB::Convert - no converter from generation %i to %i", detected, required);
    if (!result) {
        // A negative RollbackDelay counts as 0; the pause holds the GUI thread.
        QThread::msleep(static_cast<unsigned long>(std::max(0, RollbackDelay)));
        // Rollback's result is dropped: a failing step has already been told, the interruption
        // message follows, and Convert returns false either way.
        Rollback();
        MessageBox(u(kInterrupted), u("Ошибка!"), MB_OK | MB_ICONERROR);
    }
    hide();
    return result;
}

bool TfmConverterDB::RenameToOld()
{
    using R = db::TConversionFiles::MoveResult;
    // An existing oldBase table or memo file makes the move refuse; the message names which
    // extension stands in the way.
    const R result = engine_.MoveToOld();
    switch (result) {
    case R::Moved:
        return true;
    case R::NoTable:
        MessageBox(u("файл BASE.DBF не найден! Конвертация прерванна."), u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    case R::OldTableExists:
    case R::OldMemoExists:
        MessageBox(u("Внимание! В каталоге уже существует файл oldBase.%1, программа не имеет права удалять его, т.к. "
                     "возможно там важные данные. Переименуйте или удалите его самостоятельно, убедившись в его "
                     "ненадобности! Конвертация прерванна.")
                       .arg(result == R::OldTableExists ? QStringLiteral("dbf") : QStringLiteral("dbt")),
                   u("Ошибка!"), MB_OK | MB_ICONINFORMATION);
        return false;
    case R::Failed:
        break;
    }
    MessageBox(u("Не удаётся переименовать файл BASE.DBF в oldBASE.DBF! Конвертация прерванна."), u("Ошибка!"),
               MB_OK | MB_ICONERROR);
    return false;
}

// True only for Restored; any other result has already been shown.
bool TfmConverterDB::Rollback()
{
    const auto result = engine_.PutOldBack();
    tellRestoreFailed(result);
    return result == db::TConversionFiles::RestoreResult::Restored;
}

// Static and needing no window, so it can run before the journal opens; it shares Rollback's
// messages.
bool TfmConverterDB::RecoverInterrupted(const QString& databaseFolder)
{
    const auto result = db::TJournalConverter::RecoverInterrupted(databaseFolder);
    tellRestoreFailed(result);
    return result == db::TConversionFiles::RestoreResult::Restored;
}

bool TfmConverterDB::ConvertToDefault(int source)
{
    return convertRows(db::TJournalConverter::Target::Default, source);
}

bool TfmConverterDB::ConvertToDefaultMP(int source)
{
    return convertRows(db::TJournalConverter::Target::DefaultMp, source);
}

bool TfmConverterDB::convertRows(db::TJournalConverter::Target target, int source)
{
    using Target = db::TJournalConverter::Target;
    using Rows = db::TJournalConverter::Rows;
    // served times the last event-loop pass. It starts invalid, so the first row serves the window
    // at once.
    QElapsedTimer served;
    const auto progress = [&](int done, int total) {
        // The bar follows the rows written; the label of the photo journal counts those before this one.
        if (target == Target::Default) {
            // 25 rows of 200 give 12 percent, with the fraction cut off.
            pbProgress->setValue(static_cast<int>(float(done) / float(total) * 100.0f));
        } else {
            // With 10 rows, row 1 shows 0/10 and 0 percent, and the last row shows 9/10 and 90
            // percent.
            const int before = done - 1;
            pbProgress->setValue(static_cast<int>(float(before) / float(total) * 100.0f));
            lbProgress->setText(QString::asprintf("%i/%i", before, total));
        }
        // A false return stops the copy; closingDown stops it as well when the application quits.
        if (Cancel || QCoreApplication::closingDown())
            return false;
        // Painting the window after every row would cost more than the row: the window is served
        // twenty-five times a second, and a cancel click stops the copy at the row after it is seen.
        if (!served.isValid() || served.elapsed() >= 40) {
            QCoreApplication::processEvents();
            served.restart();
        }
        return true;
    };
    pbProgress->setValue(0);
    switch (engine_.ConvertRows(target, source, progress)) {
    case Rows::Converted:
        MessageBox(u("Конвертация Базы Данных успешно завершена!"), u("Информация!"), MB_OK | MB_ICONINFORMATION);
        return true;
    // An empty source counts as failure, so Convert puts the old table back. The wording names
    // oldBASE.DBF for Default and BASE.DBF otherwise.
    case Rows::Empty:
        MessageBox(target == Target::Default
                       ? u("В oldBASE.DBF нет записей, просто удалите этот файл чтобы при следующем запуске база создалась автоматически.")
                       : u("В BASE.DBF нет записей, просто удалите этот файл чтобы при следующем запуске база создалась автоматически."),
                   u("Информация!"), MB_OK | MB_ICONINFORMATION);
        return false;
    case Rows::Failed:
        MessageBox(u("произошла ошибка при конвертации БД"), u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    // A cancel shows nothing here; Convert shows the interruption message after the rollback.
    case Rows::Stopped:
        break;
    }
    return false;
}

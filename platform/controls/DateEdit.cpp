#include "platform/controls/DateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ctl {

namespace {

const QString kFormat = QStringLiteral("dd.MM.yyyy");
constexpr int kLength = 10;
const QChar kBlank = QLatin1Char(' ');

bool separatorAt(int i)
{
    return i == 2 || i == 5;
}

// The field's text as its ten places, a blank where no digit stands.
QString placesOf(const QString& text)
{
    QString places = text.left(kLength).leftJustified(kLength, kBlank);
    for (int i = 0; i < kLength; ++i) {
        if (separatorAt(i))
            places[i] = QLatin1Char('.');
        else if (!places[i].isDigit())
            places[i] = kBlank;
    }
    return places;
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(kFormat);
    setCalendarPopup(true);
    // A date part-typed is the field's text only: the field's date changes when the text is a whole date, or
    // when the field is left (a text that is no date then gives way to the date it had).
    setKeyboardTracking(false);
    // The toolkit's check of the text would rewrite a part-typed date ("12.12.202" as the year 202).
    lineEdit()->setValidator(nullptr);
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (typeKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A part-typed date gives way to the field's date before the toolkit reads the text: its own mending
        // of a text that is no date could make another.
        const QString whole = textFromDateTime(dateTime());
        if (lineEdit()->text() != whole) {
            const QSignalBlocker quiet(lineEdit());
            lineEdit()->setText(whole);
        }
    }
    QDateEdit::keyPressEvent(event);
}

bool TDateEdit::typeKey(QKeyEvent* event)
{
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9');
    // The keypad's decimal key types a comma under a Russian layout.
    const bool separator = typed == QLatin1String(".") || typed == QLatin1String(",");
    const bool back = event->key() == Qt::Key_Backspace;
    const bool del = event->key() == Qt::Key_Delete;
    if (!digit && !separator && !back && !del) {
        // Any other character has no place in a date (and no check of the toolkit's stops it any more).
        return typed.size() == 1 && typed[0].isPrint();
    }

    QLineEdit* edit = lineEdit();
    QString places = placesOf(edit->text());
    int caret = std::min<int>(edit->cursorPosition(), kLength);
    const bool selection = edit->hasSelectedText();
    if (selection) {
        caret = edit->selectionStart();
        const int end = std::min<int>(caret + int(edit->selectedText().size()), kLength);
        for (int i = caret; i < end; ++i)
            if (!separatorAt(i))
                places[i] = kBlank;
    }
    if (digit) {
        if (separatorAt(caret))
            ++caret;
        if (caret >= kLength)
            return true; // the date is whole: nothing more fits
        places[caret++] = typed[0];
    } else if (separator) {
        if (separatorAt(caret)) {
            ++caret;
        } else if ((caret == 1 || caret == 4) && places[caret - 1].isDigit()) {
            // One digit of the day or month, then the dot: that digit is the whole day or month.
            places[caret] = places[caret - 1];
            places[caret - 1] = QLatin1Char('0');
            caret += 2;
        }
        // A dot at the start of a part, or in the year, moves nothing: it never skips a part.
    } else if (back && !selection && caret > 0) {
        --caret;
        if (separatorAt(caret))
            --caret;
        places[caret] = kBlank;
    } else if (del && !selection && caret < kLength) {
        if (separatorAt(caret))
            ++caret;
        places[caret] = kBlank;
    }

    const QDate date = QDate::fromString(places, kFormat);
    if (!places.contains(kBlank) && date.isValid() && date >= minimumDate() && date <= maximumDate()) {
        setDate(date);
    } else {
        // Shown as typed, up to the last digit or the caret.
        int shown = caret;
        for (int i = 0; i < kLength; ++i)
            if (places[i].isDigit())
                shown = std::max(shown, i + 1);
        places.truncate(shown);
    }
    const QSignalBlocker quiet(edit);
    edit->setText(places);
    edit->setCursorPosition(caret);
    return true;
}

} // namespace ctl

#include "platform/controls/DateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace ctl {

namespace {

const QString kFormat = QStringLiteral("dd.MM.yyyy");
constexpr int kLength = 10;
constexpr int kYear = 6; // the first place of the year
const QChar kBlank = QLatin1Char(' ');

bool separatorAt(int i)
{
    return i == 2 || i == 5;
}

// The first place of the part the caret is in; a caret just after a day or a month is still in it.
int partAt(int caret)
{
    return caret <= 2 ? 0 : caret <= 5 ? 3 : kYear;
}

int partEnd(int start)
{
    return start == kYear ? kLength : start + 2;
}

bool wholePart(const QString& places, int start)
{
    for (int i = start; i < partEnd(start); ++i)
        if (places[i] == kBlank)
            return false;
    return true;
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

// The date the text is, or none when it is not a whole date in range.
QDate dateOf(const QString& text, QDate first, QDate last)
{
    if (text.size() != kLength || placesOf(text) != text || text.contains(kBlank))
        return {};
    const QDate date = QDate::fromString(text, kFormat);
    return date.isValid() && date >= first && date <= last ? date : QDate();
}

// One digit (not 0) and the day's or month's other place empty: that digit is the whole part.
bool closePart(QString& places, int start)
{
    if (start == kYear || places[start] < QLatin1Char('1') || places[start] > QLatin1Char('9')
        || places[start + 1] != kBlank)
        return false;
    places[start + 1] = places[start];
    places[start] = QLatin1Char('0');
    return true;
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(kFormat);
    setCalendarPopup(true);
    // A date part-typed is the field's text only: the field's date changes when the text is a whole date, or
    // when the field is left (a text that is no date then gives way to the date it had before the typing).
    setKeyboardTracking(false);
    // The toolkit's check of the text would rewrite a part-typed date ("12.12.202" as the year 202).
    lineEdit()->setValidator(nullptr);
    kept_ = date();
    // A date set from outside (the program, the calendar, the arrow keys) ends any entry under way.
    connect(this, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!typing_) {
            kept_ = d;
            entry_ = false;
        }
    });
}

QValidator::State TDateEdit::validate(QString& input, int&) const
{
    return dateOf(input, minimumDate(), maximumDate()).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TDateEdit::fixup(QString&) const
{
    // Left as typed: the toolkit's mending turns "03.1 .2026" into a date the operator never typed.
}

QString TDateEdit::textFromDateTime(const QDateTime& dateTime) const
{
    // The toolkit writes the text anew from the date on occasions of its own (the caret moved into another part,
    // Tab): an entry under way that is no date stands for the date it gives way to, and stays as typed.
    if (entry_ && dateTime.date() == kept_ && !dateOf(lineEdit()->text(), minimumDate(), maximumDate()).isValid())
        return lineEdit()->text();
    return QDateEdit::textFromDateTime(dateTime);
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (typeKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finishEntry();
    QDateEdit::keyPressEvent(event);
}

bool TDateEdit::focusNextPrevChild(bool next)
{
    // Tab goes on to the next part as the separator does: a day or month of one digit is that day or month.
    if (next && !lineEdit()->hasSelectedText()) {
        QString places = placesOf(lineEdit()->text());
        const int caret = std::min<int>(lineEdit()->cursorPosition(), kLength);
        if (closePart(places, partAt(caret)))
            enter(places, caret);
    }
    return QDateEdit::focusNextPrevChild(next);
}

void TDateEdit::focusOutEvent(QFocusEvent* event)
{
    finishEntry();
    QDateEdit::focusOutEvent(event);
}

void TDateEdit::finishEntry()
{
    // A whole date however it came into the text (typed, or pasted), else the date the entry started from.
    const QDate typed = dateOf(lineEdit()->text(), minimumDate(), maximumDate());
    entry_ = false;
    if (typed.isValid()) {
        setDate(typed);
    } else {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(textFromDateTime(dateTime()));
    }
    kept_ = date();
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
            return true; // the year is whole: nothing more fits
        const int start = partAt(caret);
        if (caret == start && wholePart(places, start)) {
            // A new day, month or year: its other digits are yet to come.
            for (int i = start; i < partEnd(start); ++i)
                places[i] = kBlank;
        }
        places[caret++] = typed[0];
    } else if (separator) {
        // On to the next part (in the year it has none), a day or month of one digit closed on the way.
        const int start = partAt(caret);
        if (start != kYear) {
            closePart(places, start);
            caret = start + 3;
        }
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

    enter(places, caret);
    return true;
}

void TDateEdit::enter(const QString& places, int caret)
{
    const QDate date = dateOf(places, minimumDate(), maximumDate());
    {
        const QScopedValueRollback<bool> typing(typing_, true);
        entry_ = true;
        setDate(date.isValid() ? date : kept_);
    }
    showTyped(places, caret);
}

void TDateEdit::showTyped(QString places, int caret)
{
    QLineEdit* edit = lineEdit();
    {
        // The toolkit keeps the part the caret is in (for Up, Down and Tab) from the caret's moves it sees. It is
        // shown this one over the field's date, a text it reads as that date without mending anything.
        const QSignalBlocker quiet(edit);
        edit->setText(QDateEdit::textFromDateTime(dateTime()));
        edit->setCursorPosition(caret == 0 ? kLength : 0);
    }
    edit->setCursorPosition(caret);

    if (places.contains(kBlank)) {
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
}

} // namespace ctl

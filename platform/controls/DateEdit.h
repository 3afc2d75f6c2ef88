#pragma once
// A date picker ("dd.MM.yyyy", drop-down calendar) typed over as a row of places: a digit takes the place at the
// caret, and one at the start of a whole day, month or year begins that part anew; the separator (as Tab does)
// goes on to the next part, making a day or month of one digit whole ("1." is 01); Backspace and Delete empty one
// place. So a date typed whole is taken over a selected part of the field, over an emptied field or over the old
// date from its start, with or without its dots. The field's date is its text whenever the text is a whole date;
// any other text (part-typed, or no date such as 31.04) is an entry under way that stands for the date the field
// had before the typing, and gives way to it on Return and on leaving the field.
#include <QDate>
#include <QDateEdit>

namespace ctl {

class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // Acceptable for a whole date in range only; the toolkit never mends a text into another date.
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    QString textFromDateTime(const QDateTime& dateTime) const override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Digits, the separator, Backspace and Delete typed into the field's text; false for any other key.
    bool typeKey(QKeyEvent* event);
    // The places typed become the field's text, and its date when they are a whole date.
    void enter(const QString& places, int caret);
    // Shows the field's places with the caret where the typing left it.
    void showTyped(QString places, int caret);
    // An entry under way gives way to the date it started from; a whole date typed is the field's from now on.
    void finishEntry();

    QDate kept_;          // the date an entry that is no date gives way to
    bool entry_ = false;  // keys have been typed since the date was last set or taken
    bool typing_ = false; // the date changes by a key typed, not from outside
};

} // namespace ctl

#pragma once
// A date picker ("dd.MM.yyyy", drop-down calendar) that takes a date typed whole: "12.12.2026" or
// "12122026", over a selected part of the field, over an emptied field or over the old date from the caret
// on. The toolkit's own editor works section by section, so a typed dot after a full section skips the
// next one and digits over a selection may change nothing.
#include <QDateEdit>

namespace ctl {

class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Digits, the separator, Backspace and Delete typed into the field's text; false for any other key.
    bool typeKey(QKeyEvent* event);
};

} // namespace ctl

#pragma once
// The designer's font dialog for text views: name, size, style, colour and character set, opened on a
// font and showing it exactly as it is (a name not installed here, a colour outside the palette, a
// character set by its number). It tells which attributes the author changed from what it showed, so that
// only those go to the views.
#include "platform/graphics/Font.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The attributes of a font, one bit each.
enum TrpFontAttr : unsigned { faName = 1, faSize = 2, faColor = 4, faStyle = 8, faCharset = 16 };

class TrpFontForm : public QDialog {
public:
    explicit TrpFontForm(const gfx::TFont& font, QWidget* parent = nullptr);

    // The font as the dialog shows it now.
    gfx::TFont Chosen() const;
    // The attributes that differ from the font the dialog was opened on.
    unsigned Changed() const;

    QComboBox* FontName;
    QComboBox* FontSize;
    QCheckBox* Bold;
    QCheckBox* Italic;
    QCheckBox* Underline;
    QCheckBox* StrikeOut;
    QComboBox* FontColor;
    QComboBox* FontCharset;
    QLabel* Sample;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    int size() const;
    void updateSample();
    gfx::TFont shown_;
};

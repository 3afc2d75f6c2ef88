/*
 * Builds the font dialog's controls from the font it is opened on. Any name, colour or character
 * set missing from the fixed lists is added, so the selection matches that font exactly. A sample
 * label is redrawn from Chosen whenever the name, size, styles or colour change. Chosen starts
 * from the opened font kept in shown_ and overwrites each attribute from the controls, and Changed
 * compares the result with shown_ one attribute at a time. shown_ itself is never modified after
 * construction.
 */
#include "report/designer/rpFontForm.h"

#include "platform/controls/FormFont.h"
#include "platform/graphics/Color.h"
#include "report/designer/rpDesignerDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pairs a stored numeric value with the English text shown for it. The value goes into the combo
// item's data, so findData can reselect it later.
struct Named {
    unsigned Value;
    const char* Name;
};

constexpr Named colours[] = {
    {gfx::clBlack, "Black"},   {gfx::clMaroon, "Maroon"}, {gfx::clGreen, "Green"},   {gfx::clOlive, "Olive"},
    {gfx::clNavy, "Navy"},     {gfx::clPurple, "Purple"}, {gfx::clTeal, "Teal"},     {gfx::clGray, "Gray"},
    {gfx::clSilver, "Silver"}, {gfx::clRed, "Red"},       {gfx::clLime, "Lime"},     {gfx::clYellow, "Yellow"},
    {gfx::clBlue, "Blue"},     {gfx::clFuchsia, "Fuchsia"}, {gfx::clAqua, "Aqua"},   {gfx::clWhite, "White"},
};

constexpr Named charsets[] = {
    {0, "Western"},     {1, "Default"},       {2, "Symbol"},   {77, "Mac"},
    {128, "Japanese"},  {129, "Korean"},      {130, "Korean (Johab)"}, {134, "Chinese Simplified"},
    {136, "Chinese Traditional"}, {161, "Greek"}, {162, "Turkish"}, {163, "Vietnamese"},
    {177, "Hebrew"},    {178, "Arabic"},      {186, "Baltic"}, {204, "Cyrillic"},
    {222, "Thai"},      {238, "Central European"}, {255, "OEM/DOS"},
};

// Builds a 16×12 pixmap with a one-pixel dark grey border around a 14×10 fill of the colour. The
// painter is scoped so that it finishes before the pixmap is returned.
QPixmap swatch(gfx::TColor colour)
{
    QPixmap p(16, 12);
    p.fill(Qt::darkGray);
    QPixmap inner(14, 10);
    inner.fill(gfx::ToQColor(colour));
    {
        QPainter painter(&p);
        painter.drawPixmap(1, 1, inner);
    }
    return p;
}

} // namespace

TrpFontForm::TrpFontForm(const gfx::TFont& font, QWidget* parent) : QDialog(parent), shown_(font)
{
    ctl::SetFormFont(this);
    setObjectName(QStringLiteral("TrpFontForm"));
    setWindowTitle(QStringLiteral("Font"));

    FontName = new QComboBox(this);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setEditable(true);
    FontName->setInsertPolicy(QComboBox::NoInsert);
    QStringList families = QFontDatabase::families();
    // The view's own name as it is stored, installed here or not.
    if (!families.contains(font.Name()))
        families.prepend(font.Name());
    FontName->addItems(families);
    FontName->setCurrentIndex(FontName->findText(font.Name(), Qt::MatchExactly));
    // Sets the edit text as well, so the stored name is what the field shows, whichever item the
    // search selected.
    FontName->setEditText(font.Name());

    FontSize = new QComboBox(this);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setEditable(true);
    FontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int s : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FontSize->addItem(QString::number(s));
    // A size missing from the list, such as 13, gives index -1. The next line still puts 13 into
    // the edit field.
    FontSize->setCurrentIndex(FontSize->findText(QString::number(font.Size())));
    FontSize->setEditText(QString::number(font.Size()));

    Bold = new QCheckBox(QStringLiteral("&Bold"), this);
    Italic = new QCheckBox(QStringLiteral("&Italic"), this);
    Underline = new QCheckBox(QStringLiteral("&Underline"), this);
    StrikeOut = new QCheckBox(QStringLiteral("Stri&keout"), this);
    Bold->setChecked(font.Style() & gfx::fsBold);
    Italic->setChecked(font.Style() & gfx::fsItalic);
    Underline->setChecked(font.Style() & gfx::fsUnderline);
    StrikeOut->setChecked(font.Style() & gfx::fsStrikeOut);

    FontColor = new QComboBox(this);
    FontColor->setObjectName(QStringLiteral("FontColor"));
    bool known = false;
    for (const Named& c : colours) {
        FontColor->addItem(swatch(c.Value), QString::fromLatin1(c.Name), c.Value);
        known = known || c.Value == unsigned(font.Color());
    }
    if (!known)
        FontColor->insertItem(0, swatch(font.Color()), QStringLiteral("Custom"), unsigned(font.Color()));
    FontColor->setCurrentIndex(FontColor->findData(unsigned(font.Color())));

    FontCharset = new QComboBox(this);
    FontCharset->setObjectName(QStringLiteral("FontCharset"));
    known = false;
    for (const Named& c : charsets) {
        FontCharset->addItem(QString::fromLatin1(c.Name), c.Value);
        known = known || c.Value == font.Charset();
    }
    if (!known)
        FontCharset->insertItem(0, QStringLiteral("Character set %1").arg(font.Charset()), unsigned(font.Charset()));
    FontCharset->setCurrentIndex(FontCharset->findData(unsigned(font.Charset())));

    Sample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameShape(QFrame::StyledPanel);
    Sample->setFrameShadow(QFrame::Sunken);
    Sample->setMinimumHeight(60);

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(QStringLiteral("&Font:"), this);
    nameLabel->setBuddy(FontName);
    auto* sizeLabel = new QLabel(QStringLiteral("&Size:"), this);
    sizeLabel->setBuddy(FontSize);
    auto* colourLabel = new QLabel(QStringLiteral("&Color:"), this);
    colourLabel->setBuddy(FontColor);
    auto* charsetLabel = new QLabel(QStringLiteral("Character s&et:"), this);
    charsetLabel->setBuddy(FontCharset);
    form->addRow(nameLabel, FontName);
    form->addRow(sizeLabel, FontSize);
    form->addRow(colourLabel, FontColor);
    form->addRow(charsetLabel, FontCharset);
    auto* styles = new QGroupBox(QStringLiteral("Style"), this);
    auto* styleGrid = new QGridLayout(styles);
    styleGrid->addWidget(Bold, 0, 0);
    styleGrid->addWidget(Italic, 0, 1);
    styleGrid->addWidget(Underline, 1, 0);
    styleGrid->addWidget(StrikeOut, 1, 1);
    QHBoxLayout* buttons = rpOkCancelRow(this, Button1, Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(styles);
    layout->addWidget(Sample);
    layout->addLayout(buttons);

    connect(FontName, &QComboBox::editTextChanged, this, [this] { updateSample(); });
    connect(FontSize, &QComboBox::editTextChanged, this, [this] { updateSample(); });
    for (QCheckBox* b : {Bold, Italic, Underline, StrikeOut})
        connect(b, &QCheckBox::toggled, this, [this] { updateSample(); });
    connect(FontColor, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
    updateSample();
}

// Accepts 1 to 1638 after trimming. " 14 " gives 14, while "0" or "12.5" gives back the opened
// font's size, so Changed then reports no size change.
int TrpFontForm::size() const
{
    bool ok = false;
    const int s = FontSize->currentText().trimmed().toInt(&ok);
    // A size that is no number, or none a font has, leaves the size as it was.
    return ok && s > 0 && s <= 1638 ? s : shown_.Size();
}

gfx::TFont TrpFontForm::Chosen() const
{
    gfx::TFont f = shown_;
    const QString name = FontName->currentText().trimmed();
    // A blank name field keeps the opened font's name.
    if (!name.isEmpty())
        f.SetName(name);
    // The size is set only when it differs, so an unchanged size is never rewritten.
    if (size() != shown_.Size())
        f.SetSize(size());
    gfx::TFontStyles style = 0;
    if (Bold->isChecked())
        style |= gfx::fsBold;
    if (Italic->isChecked())
        style |= gfx::fsItalic;
    if (Underline->isChecked())
        style |= gfx::fsUnderline;
    if (StrikeOut->isChecked())
        style |= gfx::fsStrikeOut;
    f.SetStyle(style);
    f.SetColor(gfx::TColor(FontColor->currentData().toUInt()));
    f.SetCharset(gfx::TFontCharset(FontCharset->currentData().toUInt()));
    return f;
}

// Builds one bit per differing attribute. Ticking only Bold returns faStyle (8); changing the name
// and the size returns faName | faSize, that is 3.
unsigned TrpFontForm::Changed() const
{
    const gfx::TFont f = Chosen();
    unsigned changed = 0;
    if (f.Name() != shown_.Name())
        changed |= faName;
    if (f.Size() != shown_.Size())
        changed |= faSize;
    if (f.Color() != shown_.Color())
        changed |= faColor;
    if (f.Style() != shown_.Style())
        changed |= faStyle;
    if (f.Charset() != shown_.Charset())
        changed |= faCharset;
    return changed;
}

// The label's font and text colour both come from Chosen, the colour through the palette's
// WindowText role.
void TrpFontForm::updateSample()
{
    const gfx::TFont f = Chosen();
    QFont q = f.ToQFont();
    Sample->setFont(q);
    QPalette p = Sample->palette();
    p.setColor(QPalette::WindowText, gfx::ToQColor(f.Color()));
    Sample->setPalette(p);
}

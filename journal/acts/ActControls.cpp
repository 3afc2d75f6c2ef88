/*
 * Builds the small pieces both act windows are made of: an edit that forces upper case, a setter
 * that leaves an edit alone when its text is unchanged, the still-photo label with its no-photo
 * fallback, the clearing of default buttons, the act's value text and one caption/value row of the
 * data grid.
 */
#include "journal/acts/ActControls.h"

#include "journal/NoPhoto.h"
#include "platform/graphics/JPEGImage.h"
#include "platform/rtl/FormatFloat.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QLineEdit* UpperCaseEdit(QWidget* parent, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    // eUpperCase.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText moves the caret to the end, so its place is read first and put back after.
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
    return e;
}

void PutText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void ShowStillPhoto(QLabel* target, const gfx::TJPEGImage* photo)
{
    QImage image;
    // A null photo and an empty one both get the resource picture.
    if (photo && !photo->Empty()) {
        image = photo->ToImage();
    } else {
        gfx::TJPEGImage none;
        LoadResourceJpeg(QStringLiteral("NO_PHOTO_JPG"), none);
        image = none.ToImage();
    }
    target->setPixmap(QPixmap::fromImage(image.scaled(target->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void NoDefaultButton(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons)
        b->setAutoDefault(false);
}

QString ActValueText(double value)
{
    // Three decimals with a dot whatever the system locale, e.g. 0.1234 gives "0.123 мг/л".
    return rtl::FormatFloat(QStringLiteral("0.000"), value, rtl::TFormatSettings::english()) + QStringLiteral(" мг/л");
}

QLabel* AddDataRow(QGridLayout* grid, int row, const char* caption, QLabel*& value)
{
    // The labels are parented to the grid's widget, so the grid must already be set on its group
    // box when this is called.
    QWidget* group = grid->parentWidget();
    auto* l = new QLabel(QString::fromUtf8(caption), group);
    value = new QLabel(group);
    grid->addWidget(l, row, 0);
    grid->addWidget(value, row, 1);
    return l;
}

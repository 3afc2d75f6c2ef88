// The style tool bars, the inspector's rows and the position display of the designer window.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/designer/rpColorSelector.h"
#include "report/designer/rpInspForm.h"
#include "report/rpBandView.h"
#include "report/rpCtrls.h"
#include "report/rpLineView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpParser.h"
#include "report/rpPictureView.h"
#include "report/rpReport.h"

#include <QComboBox>
#include <QLabel>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

// Builds a 32x16 glyph of two cells for a colour button. Each 16-pixel cell holds the button's
// letters over a 14x3 bar drawn in pure red, with black text in the first cell and gray in the
// second; n is clamped to 0..2, so 5 gives "Fc". Every pure-red pixel is then repainted in the
// wanted colour.
QImage rpSwatchGlyph(int n, gfx::TColor color)
{
    static const char* const signs[] = {"A", "Bg", "Fc"};
    const QString sign = QString::fromLatin1(signs[std::clamp(n, 0, 2)]);
    QImage g(32, 16, QImage::Format_RGB32);
    g.fill(qRgb(128, 128, 0));
    QPainter p(&g);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    for (int cell = 0; cell < 2; ++cell) {
        p.setPen(cell == 0 ? Qt::black : Qt::gray);
        p.drawText(QRect(cell * 16, 0, 16, 12), Qt::AlignCenter, sign);
        p.fillRect(cell * 16 + 1, 13, 14, 3, QColor(255, 0, 0));
    }
    p.end();
    const QRgb to = gfx::ToQColor(color).rgb();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            if (g.pixel(x, y) == qRgb(255, 0, 0))
                g.setPixel(x, y, to);
    // For no colour, the bar's top row is redrawn in the button face colour, so pixels (1,13) and
    // (2,14) can differ, and ButtonColor reads that as no colour.
    if (color == gfx::clNone) {
        QPainter q(&g);
        q.setPen(QColor(gfx::ToQColor(gfx::clBtnFace)));
        q.drawLine(1, 13, 14, 13);
    }
    return g;
}

namespace {

// Pixels print as whole numbers; other units are converted from points and printed with two
// decimals, e.g. "12.50".
QString positionValue(const TrpDesignerForm* d, int px)
{
    if (d->Units == ruPixels)
        return QString::number(px);
    return QString::number(d->PointsToUnits(px), 'f', 2);
}

} // namespace

// Stores the colour on the button as well, so ButtonColor returns the value given here rather than
// one read back from the pixels. The glyph holds two cells, hence SetNumGlyphs(2).
void rpSetGlyph(gfx::TColor color, TrpSpeedButton* button, int n)
{
    button->SetGlyph(rpSwatchGlyph(n, color));
    button->SetNumGlyphs(2);
    button->setProperty("Color", qint64(color));
}

// Reports no colour when the button has no glyph or when its bar's two probe pixels differ, which
// is the mark rpSwatchGlyph leaves for clNone. Otherwise it returns the stored Color property,
// falling back to the colour at pixel (2,14).
gfx::TColor TrpDesignerForm::ButtonColor(TrpSpeedButton* b) const
{
    const QImage g = b->GetGlyph();
    if (g.isNull() || g.pixel(1, 13) != g.pixel(2, 14))
        return gfx::clNone;
    return b->property("Color").isValid() ? gfx::TColor(b->property("Color").toLongLong()) : gfx::FromQColor(g.pixelColor(2, 14));
}

// Called by the colour selector. It repaints the active button's glyph with the letters of its
// kind (ClB1 index 1, ClB3 index 2, any other 0), then applies the colour to the selection through
// DoClick, which picks up SelectorColor according to the button's tag.
void TrpDesignerForm::ColorSelected(gfx::TColor color)
{
    if (!ColorButton)
        return;
    SelectorColor = color;
    rpSetGlyph(color, ColorButton, ColorButton == ClB1 ? 1 : ColorButton == ClB3 ? 2 : 0);
    DoClick(ColorButton);
}

void TrpDesignerForm::GetFontList()
{
    // Without the blocker, refilling would emit the box's change signals once for each item.
    const QSignalBlocker block(C2);
    C2->clear();
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families) {
        C2->addItem(f);
        // Outline fonts scale to any size, as the platform's TrueType fonts do.
        C2->setItemData(C2->count() - 1, QFontDatabase::isSmoothlyScalable(f) ? rpTrueTypeFont : 0, rpFontTypeRole);
    }
    // The default font for new objects is Arial, else Arial Cyr, else the first family; with no
    // families at all, value(0) yields an empty name.
    if (families.contains(QStringLiteral("Arial")))
        Session.LastStyle.FontName = QStringLiteral("Arial");
    else if (families.contains(QStringLiteral("Arial Cyr")))
        Session.LastStyle.FontName = QStringLiteral("Arial Cyr");
    else
        Session.LastStyle.FontName = families.value(0);
    Session.LastStyle.FontSize = 10;
}

void TrpFontItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Each list row is drawn by hand, so outline fonts get the picture mark that GetFontList
    // stored under rpFontTypeRole.
    C2DrawItem(*painter, option.rect, index.data().toString(), index.data(rpFontTypeRole).toInt(),
               option.state & QStyle::State_Selected, option.palette);
}

void TrpFontItemDelegate::C2DrawItem(QPainter& painter, const QRect& rect, const QString& name, int fontType,
                                     bool selected, const QPalette& palette) const
{
    painter.save();
    painter.fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    // Only fonts flagged rpTrueTypeFont show the picture; the name always starts 20 pixels in, so
    // names line up either way.
    if (fontType & rpTrueTypeFont)
        painter.drawImage(rect.left(), rect.top() + 1, picture_);
    painter.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.restore();
}

void TrpDesignerForm::SelectionChanged()
{
    // While busy_ is set, the button and box changes below reach DoClick and return at once, so
    // showing the selection's style never applies it back to the selection.
    busy_ = true;
    LinePanel->hide();
    ColorSelector->hide();
    EnableControls();
    TrpView* one = nullptr;
    // With exactly one selected view the scan leaves one pointing at it; with none or several it
    // stays null.
    if (Session.SelectedCount == 1)
        for (TrpView* v : CurPageObjects())
            if (v->Selected)
                one = v;
    // A single non-band view loads its frame sides, width and colours into the tool bars; a single
    // band changes nothing here.
    if (one && one->Typ != gtBand) {
        FrB1->SetDown(one->FrameTyp & frTop);
        FrB2->SetDown(one->FrameTyp & frLeft);
        FrB3->SetDown(one->FrameTyp & frBottom);
        FrB4->SetDown(one->FrameTyp & frRight);
        E1->setText(QString::number(one->FrameWidth, 'g', 2));
        rpSetGlyph(one->FillColor, ClB1, 1);
        rpSetGlyph(one->FrameColor, ClB3, 2);
        if (auto* m = dynamic_cast<TrpMemoView*>(one)) {
            rpSetGlyph(m->Font.Color(), ClB2, 0);
            if (C2->currentText() != m->Font.Name())
                C2->setCurrentIndex(C2->findText(m->Font.Name()));
            if (const QString size = QString::number(m->Font.Size()); C3->currentText() != size) {
                // The size's own item when the list has one: a box whose text differs from its chosen item
                // chooses it itself as it loses the focus (the list dropping down), and would apply it.
                const int i = C3->findText(size);
                C3->setCurrentIndex(i);
                if (i < 0)
                    C3->setEditText(size);
            }
            const gfx::TFontStyles st = m->Font.Style();
            FnB1->SetDown(st & gfx::fsBold);
            FnB2->SetDown(st & gfx::fsItalic);
            FnB3->SetDown(st & gfx::fsUnderline);
            AlB4->SetDown(m->Adjust & adTurned);
            // Adjust packs the alignment. Bits 0-1 pick the horizontal button (0 AlB1, 1 AlB2, 2
            // AlB3, 3 AlB8) and bits 3-4 the vertical one (1 AlB5, 2 AlB7, else AlB6). E.g. Adjust
            // 9 gives horizontal 1 and vertical 1, pressing AlB2 and AlB5.
            const int vert = (m->Adjust >> 3) & 3;
            (vert == 1 ? AlB5 : vert == 2 ? AlB7 : AlB6)->SetDown(true);
            static TrpTBButton* TrpDesignerForm::*horiz[] = {&TrpDesignerForm::AlB1, &TrpDesignerForm::AlB2,
                                                               &TrpDesignerForm::AlB3, &TrpDesignerForm::AlB8};
            (this->*horiz[m->Adjust & 3])->SetDown(true);
        }
    } else if (Session.SelectedCount > 1) {
        // Several selected views show neutral defaults rather than any one view's style: no frame
        // sides, a black fill swatch, width 1, no font and left alignment.
        for (TrpTBButton* b : {FrB1, FrB2, FrB3, FrB4})
            b->SetDown(false);
        rpSetGlyph(gfx::clBlack, ClB1, 1);
        E1->setText(QStringLiteral("1"));
        C2->setCurrentIndex(-1);
        C3->setEditText(QString());
        for (TrpTBButton* b : {FnB1, FnB2, FnB3, AlB4, AlB5})
            b->SetDown(false);
        AlB1->SetDown(true);
    }
    busy_ = false;
    // Once busy_ is cleared, the position display, the inspector rows and the status content catch
    // up with the new selection.
    ShowPosition();
    ShowContent();
    DropFocus();
}

void TrpDesignerForm::DoClick(QWidget* sender)
{
    // Ignored while SelectionChanged is loading the controls, when there is no page, and when
    // there is no sender.
    if (busy_ || !Page || !sender)
        return;
    // The sender's Tag property names the change. A single acEdit record is taken for the whole
    // selection before any view is touched.
    const int tag = sender->property("Tag").toInt();
    AddUndoAction(acEdit);
    PageSurface->ShowMarks(false);
    // This is the selection's area before the change; the area after it is added below, so a view
    // that shrinks is also repainted where it was.
    QRegion region = BuildSelectionRegion();
    // Tells whether the sender is now pressed, for toggle buttons; any other sender counts as not
    // pressed.
    auto down = [sender] {
        auto* b = dynamic_cast<TrpSpeedButton*>(sender);
        return b && b->Down();
    };
    for (TrpView* v : CurPageObjects()) {
        // Bands take part only for tag 16; every other tag skips them.
        if (!v->Selected || (v->Typ == gtBand && tag != 16))
            continue;
        // Tags 7 to 18 and 22 touch memo text only. Each change is also copied into LastStyle, so
        // the next new object takes it.
        if (auto* m = dynamic_cast<TrpMemoView*>(v)) {
            switch (tag) {
            case 7:
                // Index 0 and an empty text both leave the font name as it is.
                if (C2->currentIndex() != 0 && !C2->currentText().isEmpty()) {
                    m->Font.SetName(C2->currentText());
                    Session.LastStyle.FontName = C2->currentText();
                }
                break;
            case 8: {
                bool ok = false;
                // A size that is not a whole positive number, such as "abc" or "0", is ignored.
                const int size = C3->currentText().toInt(&ok);
                if (ok && size > 0) {
                    m->Font.SetSize(size);
                    Session.LastStyle.FontSize = size;
                }
                break;
            }
            case 9: case 10: case 18: {
                // Tag 9 toggles bold, 10 italic and 18 underline, each set or cleared by the
                // button's pressed state.
                const gfx::TFontStyles bit = tag == 9 ? gfx::fsBold : tag == 10 ? gfx::fsItalic : gfx::fsUnderline;
                m->Font.SetStyle(down() ? (m->Font.Style() | bit) : (m->Font.Style() & ~bit));
                Session.LastStyle.FontStyle = rpGetFontStyle(m->Font.Style());
                break;
            }
            case 11: case 12: case 13:
                // Tags 11-13 set the horizontal bits to 0-2 (tag 22 sets 3) and keep the other
                // Adjust bits; e.g. Adjust 9 with tag 13 gives 10.
                m->Adjust = (m->Adjust & ~3) | (tag - 11);
                Session.LastStyle.Adjust = m->Adjust;
                break;
            case 22:
                m->Adjust = (m->Adjust & ~3) | 3;
                Session.LastStyle.Adjust = m->Adjust;
                break;
            case 14:
                m->Adjust = AlB4->Down() ? (m->Adjust | adTurned) : (m->Adjust & ~adTurned);
                Session.LastStyle.Adjust = m->Adjust;
                break;
            case 15:
                // The vertical bits take 1 for AlB5, 2 for AlB7 and 0 otherwise, shifted into bits
                // 3-4.
                m->Adjust = (m->Adjust & ~(3 << 3)) | ((AlB5->Down() ? 1 : AlB7->Down() ? 2 : 0) << 3);
                Session.LastStyle.Adjust = m->Adjust;
                break;
            case 17:
                m->Font.SetColor(SelectorColor);
                Session.LastStyle.FontColor = SelectorColor;
                break;
            }
        }
        // The remaining tags apply to every selected view, memo or not.
        switch (tag) {
        case 1: case 2: case 3: case 4: {
            static const quint16 bits[] = {frTop, frLeft, frBottom, frRight};
            // Tags 1-4 map to the top, left, bottom and right sides in that order.
            const quint16 bit = bits[tag - 1];
            v->FrameTyp = down() ? (v->FrameTyp | bit) : (v->FrameTyp & ~bit);
            Session.LastStyle.FrameTyp = v->FrameTyp;
            break;
        }
        case 5:
            v->FillColor = SelectorColor;
            Session.LastStyle.FillColor = SelectorColor;
            break;
        case 6: {
            QString text = E1->text();
            // A comma is accepted as the decimal separator, so "1,5" gives 1.5; zero, negative
            // values and non-numbers are ignored.
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double w = text.toDouble(&ok);
            // Lines keep their own default width in LastStyle, apart from that of other frames.
            if (ok && w > 0) {
                v->FrameWidth = w;
                (v->Typ == gtLine ? Session.LastStyle.LineWidth : Session.LastStyle.FrameWidth) = w;
            }
            break;
        }
        case 19:
            v->FrameColor = SelectorColor;
            Session.LastStyle.FrameColor = SelectorColor;
            break;
        case 20:
            // Tags 20 and 21 switch all sides on or off; SelectionChanged at the end then reloads
            // the side buttons.
            v->FrameTyp |= frAll;
            Session.LastStyle.FrameTyp = frAll;
            break;
        case 21:
            v->FrameTyp &= ~frAll;
            Session.LastStyle.FrameTyp = 0;
            break;
        case 25: case 26: case 27: case 28: case 29: case 30:
            // Tags 25-30 select frame styles 0-5.
            v->FrameStyle = quint16(tag - 25);
            break;
        }
    }
    region += BuildSelectionRegion();
    redrawSelection(region);
    if (tag == 20 || tag == 21)
        SelectionChanged();
    DropFocus();
}

void TrpDesignerForm::FillInspFields()
{
    // The rows are: 0 the name, 1-4 left, top, width and height in display units, and 5 visibility
    // as 1 or 0. A row stays empty when the selected views disagree, and the name shows only for a
    // single view.
    for (QString& s : InspValues)
        s.clear();
    InspObject = nullptr;
    InspNothingSelected = Session.SelectedCount == 0;
    InspForm->CurView = nullptr;
    // Busy marks the inspector as having nothing to edit.
    InspForm->Busy = InspNothingSelected;
    if (!Page || Session.SelectedCount == 0)
        return;
    QList<TrpView*> sel;
    for (TrpView* v : CurPageObjects())
        if (v->Selected)
            sel.append(v);
    if (sel.isEmpty())
        return;
    if (sel.size() == 1) {
        InspObject = sel.first();
        InspForm->CurView = InspObject;
        InspValues[0] = InspObject->Name;
    }
    // True when every selected view gives the same value as the first one.
    auto same = [&sel](auto get) {
        for (TrpView* v : sel)
            if (get(v) != get(sel.first()))
                return false;
        return true;
    };
    const std::function<int(TrpView*)> getters[] = {[](TrpView* v) { return v->x; }, [](TrpView* v) { return v->y; },
                                                    [](TrpView* v) { return v->dx; }, [](TrpView* v) { return v->dy; }};
    for (int i = 0; i < 4; ++i)
        if (same(getters[i]))
            InspValues[1 + i] = positionValue(this, getters[i](sel.first()));
    if (same([](TrpView* v) { return v->Visible; }))
        InspValues[5] = sel.first()->Visible ? QStringLiteral("1") : QStringLiteral("0");
}

void TrpDesignerForm::OnModify(int row, const QString& value)
{
    // Only rows 0-5 are handled here; the Memo row goes to MemoEdited.
    if (!Page || row < 0 || row > 5)
        return;
    // An undo record is taken even when the value is rejected in the end.
    AddUndoAction(acEdit);
    if (row == 0) {
        // Renaming needs exactly one view. A name another object already has puts the old name
        // back in the row, and an empty name is ignored.
        if (InspObject && Session.SelectedCount == 1) {
            if (TrpView* other = Report() ? Report()->FindObject(value) : nullptr; other && other != InspObject)
                InspValues[0] = InspObject->Name;
            else if (!value.isEmpty())
                InspObject->Name = value;
            SetPageTitles();
        }
    } else {
        // Other rows go through the expression parser, so "10+5" is accepted. A parser exception
        // leaves an empty result whose text does not convert to a number, and nothing changes.
        QVariant result;
        try {
            TrpParserBase* parser = rpParser ? rpParser : &rpTheParser();
            result = parser->Calc(value);
        } catch (const std::exception&) {
            result = QVariant();
        }
        bool ok = false;
        const double number = result.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && row <= 4) {
            // Converted to points, the value must be above 0 and below the page width (rows 1 and
            // 3) or the page height (rows 2 and 4); the same value is then given to every selected
            // view.
            const int px = UnitsToPoints(number);
            const int limit = (row == 1 || row == 3) ? Page->PrnInfo.Pgw : Page->PrnInfo.Pgh;
            if (px > 0 && px < limit)
                for (TrpView* v : CurPageObjects())
                    if (v->Selected)
                        (row == 1 ? v->x : row == 2 ? v->y : row == 3 ? v->dx : v->dy) = px;
        } else if (ok && row == 5) {
            // Visibility is on only when the whole part is above 0, so "0.9" hides the view.
            for (TrpView* v : CurPageObjects())
                if (v->Selected)
                    v->Visible = int(number) > 0;
        }
    }
    // Refilling the rows from the views makes a rejected value show the old one again.
    FillInspFields();
    RedrawPage();
    InspForm->PaintBox1->update();
    RepaintPositionBox();
}

void TrpDesignerForm::ShowPosition()
{
    FillInspFields();
    InspForm->ItemsChanged();
    RepaintPositionBox();
}

QString TrpDesignerForm::ContentText() const
{
    if (Session.SelectedCount != 1 || !Page)
        return QString();
    for (TrpView* v : CurPageObjects())
        if (v->Selected) {
            // A band shows its name and its band kind, taken from the low byte of FrameTyp; other
            // views show their name and first memo line.
            if (v->Typ == gtBand)
                return v->Name + QStringLiteral(": ") + rpBandNames(v->FrameTyp & 0xFF);
            if (!v->Memo.isEmpty())
                return v->Name + QStringLiteral(": ") + v->Memo.first();
            return v->Name;
        }
    return QString();
}

void TrpDesignerForm::ShowContent()
{
    StatusContent->setText(ContentText());
}

void TrpDesignerForm::PositionParts(QString& position, QString& size, QString& scale) const
{
    position.clear();
    size.clear();
    scale.clear();
    if (!Page)
        return;
    // Pixels print as "10;20", other units with a space after the semicolon, as in "1.00; 2.00".
    const QString sep = Units == ruPixels ? QStringLiteral(";") : QStringLiteral("; ");
    auto show = [&](int x, int y, int w, int h) {
        position = positionValue(this, x) + sep + positionValue(this, y);
        size = positionValue(this, w) + sep + positionValue(this, h);
    };
    // While PositionOnly is set, the display follows OldRect, normalised so that a rectangle drawn
    // upwards or leftwards still shows a positive size.
    if (Session.PositionOnly) {
        gfx::TRect r = Session.OldRect;
        TrpDesignerPage::NormalizeRect(r);
        show(r.Left, r.Top, r.Width(), r.Height());
        return;
    }
    if (Session.SelectedCount == 1) {
        for (TrpView* v : CurPageObjects())
            if (v->Selected) {
                show(v->x, v->y, v->dx, v->dy);
                // A picture also shows its scale as a whole percent of its image size, by integer
                // division: 150 wide over a 100-pixel image gives "% 150,".
                if (auto* p = dynamic_cast<TrpPictureView*>(v); p && !p->Picture.Empty() && p->Picture.Width() > 0 &&
                                                                p->Picture.Height() > 0)
                    scale = QStringLiteral("% ") + QString::number(v->dx * 100 / p->Picture.Width()) + QStringLiteral(",") +
                            QString::number(v->dy * 100 / p->Picture.Height());
            }
    } else if (Session.GroupFrame && Session.OldRect1.Width() > 0 && Session.OldRect1.Height() > 0) {
        // With several views under a group frame, the scale compares OldRect with OldRect1 and is
        // rounded: 150 over 100 wide gives 150.
        scale = QStringLiteral("% ") + QString::number(rpRound(Session.OldRect.Width() * 100.0 / Session.OldRect1.Width())) +
                QStringLiteral(",") + QString::number(rpRound(Session.OldRect.Height() * 100.0 / Session.OldRect1.Height()));
    }
}

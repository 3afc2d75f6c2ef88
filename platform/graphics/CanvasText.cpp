// TCanvas: text output and measuring.
#include "Canvas.h"
#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>

namespace gfx {

namespace {

void intersectClip(QPainter& p, const QRect& r)
{
    p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

} // namespace

// ---- text --------------------------------------------------------------------------------

QFont TCanvas::currentQFont()
{
    return faces_[selectFace()].font;
}

std::size_t TCanvas::selectFace()
{
    if (faces_.empty() || qfontGeneration_ != font_.Generation() || qfontExtra_ != charExtra_) {
        const Face face{font_.Name(), font_.Height(), font_.PixelsPerInch(), font_.Style(), font_.Pitch(), charExtra_};
        face_ = 0;
        while (face_ < faces_.size() && !(faces_[face_].face == face))
            ++face_;
        if (face_ == faces_.size()) {
            if (faces_.size() >= 8)
                faces_.erase(faces_.begin());
            QFont f = font_.ToQFont();
            if (charExtra_ != 0)
                f.setLetterSpacing(QFont::AbsoluteSpacing, charExtra_);
            faces_.push_back({face, f, {}, {}, std::nullopt, 0, 0, nullptr, {}, {}, {}});
            face_ = faces_.size() - 1;
        }
        qfontGeneration_ = font_.Generation();
        qfontExtra_ = charExtra_;
    }
    return face_;
}

// Widths and metrics depend on the device's resolution: a new device starts them afresh.
void TCanvas::forDevice(const QPaintDevice* device)
{
    if (device != advancesDevice_) {
        for (FaceFont& f : faces_) {
            f.advances.clear();
            f.glyphs.clear();
            f.Clear();
            f.metrics.reset();
            f.figures.reset();
        }
        advancesDevice_ = device;
    }
}

namespace {
bool plainRun(const QString& text);
bool mayJoin(const QString& text);
} // namespace

int TCanvas::textAdvance(const QFontMetrics& metrics, const QPaintDevice* device, const QString& text)
{
    forDevice(device);
    // Plain letters add up from their kept advances faster than a text is found among those measured (a
    // printout measures a new text for nearly every line).
    if (const FigureGlyphs* figures = faceFigures(device, text))
        return figures->Width(text);
    if (device && plainRun(text) && !mayJoin(text))
        return letterTotal(device, text);
    QHash<QString, int>& advances = faces_[face_].advances;
    if (const auto it = advances.constFind(text); it != advances.cend())
        return *it;
    if (advances.size() >= 4096)
        advances.clear();
    const int width = plainRun(text) && !mayJoin(text) ? letterTotal(device, text) : metrics.horizontalAdvance(text);
    advances.insert(text, width);
    return width;
}

namespace {

// Texts whose glyphs can be laid out once and drawn again: one line, left to right, no controls. Others are
// drawn by the painter's own layout each time.
bool plainRun(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u > 0x58F && !(u >= 0x2010 && u <= 0x2027 && u != 0x200E && u != 0x200F) && u != 0x2116))
            return false;
    }
    return true;
}

// Letters a face may set as one glyph with their neighbour (the f ligatures) or that set on the letter before
// them (combining marks).
bool mayJoin(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if ((u >= 0x300 && u <= 0x36F) || (u >= 0x483 && u <= 0x489))
            return true;
        if (u == u'f' && i + 1 < text.size() && text[i + 1].isLetter())
            return true;
    }
    return false;
}

} // namespace

const QList<QGlyphRun>* TCanvas::faceGlyphs(const QPaintDevice* device, const QString& text)
{
    forDevice(device);
    FaceFont& face = faces_[face_];
    if (const auto it = face.glyphs.constFind(text); it != face.glyphs.cend())
        return &*it;
    const QFont& f = face.font;
    if (f.underline() || f.strikeOut() || f.overline() || !plainRun(text))
        return nullptr;
    if (face.glyphs.size() >= 4096)
        face.glyphs.clear();
    if (const FigureGlyphs* figures = faceFigures(device, text))
        return &*face.glyphs.insert(text, {figures->Run(text)});
    QTextLayout layout(text, f, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    // Positions from the baseline, as the painter is given it.
    const qreal ascent = line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> at = run.positions();
        for (QPointF& point : at)
            point.ry() -= ascent;
        run.setPositions(at);
    }
    return &*face.glyphs.insert(text, std::move(runs));
}

QRectF TCanvas::placedInk(const QPaintDevice* device, const QString& text, const std::vector<int>& dx)
{
    QRectF ink;
    int cx = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Letter* l = text[i].isSurrogate() || i >= qsizetype(dx.size()) ? nullptr : keptLetter(device, text[i]);
        if (!l)
            return {};
        if (!l->inkKnown) {
            auto& known = const_cast<Letter&>(*l);
            for (const QGlyphRun& run : l->runs) {
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> at = run.positions();
                for (qsizetype k = 0; k < glyphs.size() && k < at.size(); ++k)
                    known.ink |= run.rawFont().boundingRect(glyphs[k]).translated(at[k]);
            }
            known.inkKnown = true;
        }
        if (!l->ink.isEmpty())
            ink |= l->ink.translated(cx, 0);
        cx += dx[size_t(i)];
    }
    return ink.isNull() ? QRectF(0, 0, 0, 0) : ink;
}

TCanvas::Letter& TCanvas::letterOf(FaceFont& face, char16_t u)
{
    if (u < kTableLetters) {
        if (face.table.empty())
            face.table.resize(kTableLetters);
        return face.table[u];
    }
    return face.others[u];
}

const TCanvas::Letter* TCanvas::findLetter(const QPaintDevice* device, QChar letter)
{
    forDevice(device);
    Letter& l = letterOf(faces_[face_], letter.unicode());
    if (l.kept == 0) {
        const QList<QGlyphRun>* runs = faceGlyphs(device, QString(letter));
        l.kept = runs ? 2 : 1;
        if (runs) {
            l.runs = *runs;
            if (runs->size() == 1 && runs->front().glyphIndexes().size() == 1) {
                const QGlyphRun& run = runs->front();
                std::vector<QRawFont>& fonts = faces_[face_].rawFonts;
                const QRawFont font = run.rawFont();
                auto at = std::find(fonts.begin(), fonts.end(), font);
                if (at == fonts.end())
                    at = fonts.insert(fonts.end(), font);
                l.single = true;
                l.font = quint16(at - fonts.begin());
                l.flags = run.flags();
                l.glyph = run.glyphIndexes().front();
                l.at = run.positions().value(0);
            }
        }
    }
    return l.kept == 2 ? &l : nullptr;
}

const QList<QGlyphRun>* TCanvas::letterGlyphs(const QPaintDevice* device, QChar letter)
{
    const Letter* l = keptLetter(device, letter);
    return l ? &l->runs : nullptr;
}

const FigureGlyphs* TCanvas::faceFigures(const QPaintDevice* device, const QString& text)
{
    if (!FigureGlyphs::Covers(text))
        return nullptr;
    FaceFont& face = faces_[face_];
    if (!face.figures)
        face.figures = FigureGlyphs::For(face.font, device);
    return face.figures->Usable() ? face.figures.get() : nullptr;
}

const QFontMetrics& TCanvas::faceMetrics(const QPaintDevice* device)
{
    forDevice(device);
    FaceFont& face = faces_[face_];
    if (!face.metrics) {
        face.metrics.emplace(face.font, device);
        face.ascent = face.metrics->ascent();
        face.descent = face.metrics->descent();
    }
    return *face.metrics;
}

QFontMetrics TCanvas::surfaceMetrics()
{
    const QFont f = currentQFont();
    const QPaintDevice* d = surface();
    return d ? faceMetrics(d) : QFontMetrics(f);
}

void TCanvas::drawTextRun(int x, int y, const QString& text, const std::vector<int>* dx, bool opaqueBox, bool free,
                          const QRect* clip)
{
    QPainter* p = painterNow();
    if (!p)
        return;
    const QFont& f = faces_[selectFace()].font;
    const QFontMetrics& fm = faceMetrics(p->device());
    int width = 0;
    if (dx) {
        for (qsizetype i = 0; i < text.size() && i < qsizetype(dx->size()); ++i)
            width += (*dx)[size_t(i)];
    } else {
        width = textAdvance(fm, p->device(), text);
    }
    const int ascent = faces_[face_].ascent;
    const int height = ascent + faces_[face_].descent;
    int ox = 0, oy = 0;
    const unsigned align = free ? textAlign_ : (TA_LEFT | TA_TOP);
    if ((align & TA_CENTER) == TA_CENTER)
        ox = -width / 2;
    else if (align & TA_RIGHT)
        ox = -width;
    if ((align & TA_BASELINE) == TA_BASELINE)
        oy = -ascent;
    else if (align & TA_BOTTOM)
        oy = -height;

    // Only turned text needs the painter's transform; a cell's text is drawn where it stands, without the
    // save and restore of the whole painter state that dominated a grid repaint.
    const bool turned = free && font_.Orientation() != 0;
    // A text well inside its clip (the usual cell) draws the same without it; a glyph may reach a pixel or two
    // past its advance, hence the margin.
    const QRect box(x + ox, y + oy, width, height);
    bool clipped = clip && (turned || !clip->adjusted(2, 1, -2, 0).contains(box));
    // A printed line's box reaches past a tight cell more often than its ink does: the ink decides, and a PDF
    // is spared a clipping path and two saved states for every cell.
    if (clipped && !turned && !opaqueBox && dx) {
        const QRectF ink = placedInk(p->device(), text, *dx);
        if (ink.isValid() && QRectF(*clip).adjusted(1, 1, -1, -1).contains(ink.translated(x + ox, y + oy + ascent)))
            clipped = false;
    }
    const QColor ink = ToQColor(font_.Color());
    if (!clipped && !turned && !opaqueBox && gathers(ink)) {
        const QPoint baseline(x + ox, y + oy + ascent);
        if (dx) {
            if (drawPlacedGlyphs(*p, baseline, text, *dx, &ink))
                return;
        } else if (const QList<QGlyphRun>* runs = faceGlyphs(p->device(), text)) {
            for (const QGlyphRun& run : *runs)
                gatherGlyphs(ink, baseline, run);
            return;
        }
    }
    Flush();
    if (clipped || turned)
        p->save();
    if (clipped)
        intersectClip(*p, *clip);
    if (turned) {
        p->translate(x, y);
        p->rotate(-font_.Orientation() / 10.0);
        x = y = 0;
    }
    if (opaqueBox && width > 0)
        p->fillRect(QRect(x + ox, y + oy, width, height), ToQColor(bkColor_));
    if (p->font() != f)
        p->setFont(f);
    // Glyphs are filled with the pen's colour whatever its width or dashes: a frame's pen of the same colour
    // stays, and a PDF is spared two pen changes for every framed cell.
    if (const QPen& pen = p->pen();
        pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color() != ink)
        p->setPen(ink);
    if (!dx) {
        const QPoint baseline(x + ox, y + oy + ascent);
        if (const QList<QGlyphRun>* runs = faceGlyphs(p->device(), text)) {
            // Shaping a text anew took most of a grid's repaint; its glyphs are kept with the face.
            for (const QGlyphRun& run : *runs)
                p->drawGlyphRun(baseline, run);
        } else {
            p->drawText(baseline, text);
        }
    } else if (!drawPlacedGlyphs(*p, QPoint(x + ox, y + oy + ascent), text, *dx)) {
        int cx = x + ox;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            p->drawText(QPoint(cx, y + oy + ascent), text.mid(i, pair ? 2 : 1));
            cx += i < qsizetype(dx->size()) ? (*dx)[size_t(i)] : fm.horizontalAdvance(text.mid(i, pair ? 2 : 1));
            if (pair)
                ++i;
        }
    }
    if (clipped || turned)
        p->restore();
}

// Each character where its advance puts it, as drawn alone, but as one run of glyphs: drawn a character at a
// time, every one was shaped anew and became a text object of its own in a PDF (most of a printout's time
// and four times its size).
bool TCanvas::drawPlacedGlyphs(QPainter& p, QPoint baseline, const QString& text, const std::vector<int>& dx,
                               const QColor* gatherAs)
{
    // Every character's glyphs first: nothing is drawn or gathered unless all are kept.
    if (dx.size() < size_t(text.size()))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        if (!(pair ? faceGlyphs(p.device(), text.mid(i, 2)) : letterGlyphs(p.device(), text[i])))
            return false;
        if (pair)
            ++i;
    }
    struct Segment {
        QRawFont font;
        QGlyphRun::GlyphRunFlags flags;
        QList<quint32> glyphs;
        QList<QPointF> at;
    };
    std::vector<Segment> placed;
    const auto place = [&](const QRawFont& font, QGlyphRun::GlyphRunFlags flags, const QList<quint32>& glyphs,
                           const QList<QPointF>& at, int cx) {
        if (placed.empty() || placed.back().font != font || placed.back().flags != flags) {
            placed.push_back({font, flags, {}, {}});
            placed.back().glyphs.reserve(text.size());
            placed.back().at.reserve(text.size());
        }
        Segment& to = placed.back();
        to.glyphs += glyphs;
        for (const QPointF& point : at)
            to.at.append(point + QPointF(cx, 0));
    };
    const std::vector<QRawFont>& fonts = faces_[face_].rawFonts;
    int cx = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const Letter* l = pair ? nullptr : keptLetter(p.device(), text[i]);
        if (l && l->single) {
            if (gatherAs)
                gatherGlyph(*gatherAs, fonts[l->font], l->flags, l->glyph, l->at + QPointF(baseline.x() + cx, baseline.y()));
            else
                place(fonts[l->font], l->flags, {l->glyph}, {l->at}, cx);
        } else {
            for (const QGlyphRun& run : pair ? *faceGlyphs(p.device(), text.mid(i, 2)) : l->runs) {
                if (gatherAs)
                    gatherGlyphs(*gatherAs, QPointF(baseline.x() + cx, baseline.y()), run);
                else
                    place(run.rawFont(), run.flags(), run.glyphIndexes(), run.positions(), cx);
            }
        }
        cx += dx[size_t(i)];
        if (pair)
            ++i;
    }
    for (const Segment& s : placed) {
        QGlyphRun run;
        run.setRawFont(s.font);
        run.setFlags(s.flags);
        run.setGlyphIndexes(s.glyphs);
        run.setPositions(s.at);
        p.drawGlyphRun(baseline, run);
    }
    return true;
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* r, const QString& text, const std::vector<int>* dx)
{
    const bool fill = r && (options & ETO_OPAQUE) && !r->IsEmpty();
    QPainter* p = fill ? Painter() : painterNow();
    if (!p)
        return;
    if (fill)
        p->fillRect(r->toQRect(), ToQColor(bkColor_));
    if (!text.isEmpty()) {
        const bool clipped = r && (options & ETO_CLIPPED);
        const QRect clip = clipped ? r->toQRect() : QRect();
        drawTextRun(x, y, text, dx, bkMode_ == OPAQUE && !(r && (options & ETO_OPAQUE)), true, clipped ? &clip : nullptr);
    }
    changed();
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    ExtTextOut(x, y, 0, nullptr, text);
    penPos_ = {x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const QString& text)
{
    const TColor savedBk = bkColor_;
    bkColor_ = brush_.Color();
    ExtTextOut(x, y, ETO_CLIPPED | (brush_.IsClear() ? 0 : ETO_OPAQUE), &r, text);
    bkColor_ = savedBk;
}

std::vector<int> TCanvas::CharacterPlacement(const QString& text, int width)
{
    const QFontMetrics fm = surfaceMetrics();
    std::vector<int> dx(size_t(text.size()), 0);
    int natural = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        dx[size_t(i)] = fm.horizontalAdvance(text[i]);
        natural += dx[size_t(i)];
    }
    const int n = int(text.size());
    if (n == 0)
        return dx;
    // Share the difference out so that the running error never exceeds one pixel.
    const int diff = width - natural;
    int given = 0;
    for (int i = 0; i < n; ++i) {
        const int due = int((long long)diff * (i + 1) / n);
        dx[size_t(i)] += due - given;
        given = due;
    }
    return dx;
}

int TCanvas::TextWidth(const QString& text)
{
    const QPaintDevice* d = surface();
    if (!d)
        return TextExtent(text).cx;
    selectFace();
    return textAdvance(faceMetrics(d), d, text);
}

std::vector<int> TCanvas::PrefixWidths(const QString& text)
{
    QPaintDevice* device = surface();
    if (device && plainRun(text) && !mayJoin(text))
        return letterSum(device, text);
    std::vector<int> widths(size_t(text.size()), 0);
    for (qsizetype i = 0; i < text.size(); ++i)
        widths[size_t(i)] = TextWidth(text.left(i + 1));
    return widths;
}

// The faces neither kern nor join these letters: a beginning of the text measures the sum of its letters'
// advances, rounded as the whole is, without shaping it.
std::vector<int> TCanvas::letterSum(const QPaintDevice* device, const QString& text)
{
    std::vector<int> widths(size_t(text.size()), 0);
    const QFont& font = faces_[selectFace()].font;
    forDevice(device);
    FaceFont& face = faces_[face_];
    qreal sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        sum += letterAdvance(face, font, device, text[i]);
        widths[size_t(i)] = qRound(sum);
    }
    if (widths.empty())
        widths.push_back(0);
    return widths;
}

int TCanvas::letterTotal(const QPaintDevice* device, const QString& text)
{
    const QFont& font = faces_[selectFace()].font;
    forDevice(device);
    FaceFont& face = faces_[face_];
    qreal sum = 0;
    for (const QChar c : text)
        sum += letterAdvance(face, font, device, c);
    return qRound(sum);
}

qreal TCanvas::letterAdvance(FaceFont& face, const QFont& font, const QPaintDevice* device, QChar c)
{
    Letter& l = letterOf(face, c.unicode());
    if (!l.advanceKnown) {
        l.advance = QFontMetricsF(font, device).horizontalAdvance(QString(c));
        l.advanceKnown = true;
    }
    return l.advance;
}

int TCanvas::TextHeight(const QString& text)
{
    return TextExtent(text).cy;
}

TSize TCanvas::TextExtent(const QString& text)
{
    const QPaintDevice* d = surface();
    if (!d) {
        const QFontMetrics fm = surfaceMetrics();
        return {textAdvance(fm, d, text), fm.ascent() + fm.descent()};
    }
    // The face's metrics on the surface, kept with the face: measuring is what laying out a printout costs.
    selectFace();
    const QFontMetrics& fm = faceMetrics(d);
    return {textAdvance(fm, d, text), faces_[face_].ascent + faces_[face_].descent};
}

TTextMetric TCanvas::GetTextMetrics()
{
    const QFontMetrics fm = surfaceMetrics();
    const QFont f = currentQFont();
    TTextMetric tm;
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - f.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = (font_.Style() & fsBold) ? 700 : 400;
    tm.tmItalic = font_.Style() & fsItalic;
    return tm;
}

} // namespace gfx

// TCanvas: surfaces, state, clipping, pictures and pixels.
#include "Canvas.h"
#include "Graphic.h"
#include <QPaintEngine>
#include <QPixmap>
#include <algorithm>

namespace gfx {

namespace {

void intersectClip(QPainter& p, const QRect& r)
{
    p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

} // namespace

TCanvas::TCanvas()
{
    brush_.OnChange = [this] { onBrushChanged(); };
}

TCanvas::TCanvas(QPaintDevice* device) : TCanvas()
{
    SetDevice(device);
}

TCanvas::TCanvas(QPainter* painter) : TCanvas()
{
    SetPainter(painter);
}

TCanvas::~TCanvas()
{
    Release();
}

void TCanvas::SetDevice(QPaintDevice* device)
{
    Flush();
    Release();
    keptClip_.reset();
    painter_ = nullptr;
    paintSize_ = QSize();
    device_ = device;
    if (device)
        followResolution(device->logicalDpiY());
}

void TCanvas::SetPainter(QPainter* painter)
{
    Flush();
    Release();
    keptClip_.reset();
    device_ = nullptr;
    painter_ = painter;
    paintSize_ = QSize();
    if (painter && painter->device()) {
        followResolution(painter->device()->logicalDpiY());
        // A widget's size asked of the widget goes to its screen each time; it cannot change while it paints.
        if (painter->device()->devType() == QInternal::Widget)
            paintSize_ = QSize(painter->device()->width(), painter->device()->height());
    }
    if (painter)
        painter->setRenderHint(QPainter::Antialiasing, false);
}

void TCanvas::followResolution(int ppi)
{
    // The canvas font keeps its point size on a surface of another resolution.
    if (ppi <= 0 || ppi == font_.PixelsPerInch())
        return;
    const int size = font_.Size();
    font_.SetPixelsPerInch(ppi);
    font_.SetSize(size);
}

void TCanvas::Release()
{
    // Gathered glyphs go out before the painter ends.
    Flush();
    if (own_) {
        // The clip belongs to the canvas, not to the painter: it comes back with the next one.
        keptClip_ = own_->hasClipping() ? std::optional<QRegion>(own_->clipRegion()) : std::nullopt;
        own_->end();
        own_.reset();
        // Only a painter the canvas opened is forgotten; one handed in stays in use.
        painter_ = nullptr;
    }
}

QPainter* TCanvas::Painter()
{
    // Callers drawing directly get the gathered ink out first; painterNow is for those adding to
    // it.
    if (!gathered_.empty())
        Flush();
    return painterNow();
}

void TCanvas::SetGatherInk(bool on)
{
    // Turning gathering on keeps what is gathered; turning it off draws it.
    if (!on)
        Flush();
    gather_ = on;
}

bool TCanvas::gathers(const QColor& color) const
{
    // Only fully opaque colours: overlapping marks then look the same in any order. One colour at
    // a time, or any colour when nothing is gathered.
    return gather_ && color.alpha() == 255 && (gathered_.empty() || color == gatheredColor_);
}

std::size_t TCanvas::gatheredRun(const QRawFont& font, QGlyphRun::GlyphRunFlags flags)
{
    // The run used last is checked first, since glyphs of one text usually share a face.
    if (lastGathered_ < gathered_.size() && gathered_[lastGathered_].flags == flags && gathered_[lastGathered_].font == font)
        return lastGathered_;
    auto to = std::find_if(gathered_.begin(), gathered_.end(),
                           [&](const GatheredRun& g) { return g.flags == flags && g.font == font; });
    // New runs go at the end, so indices of earlier runs stay valid.
    if (to == gathered_.end())
        to = gathered_.insert(gathered_.end(), {font, flags, {}, {}});
    lastGathered_ = std::size_t(to - gathered_.begin());
    return lastGathered_;
}

void TCanvas::gatherGlyphs(const QColor& color, QPointF baseline, const QGlyphRun& run)
{
    // One colour holds for all gathered runs; the last caller's colour is the one Flush draws in.
    gatheredColor_ = color;
    GatheredRun& to = gathered_[gatheredRun(run.rawFont(), run.flags())];
    const QList<quint32> glyphs = run.glyphIndexes();
    to.glyphs.insert(to.glyphs.end(), glyphs.begin(), glyphs.end());
    const QList<QPointF> at = run.positions();
    for (const QPointF& point : at)
        to.at.push_back(point + baseline);
}

void TCanvas::gatherGlyph(const QColor& color, const QRawFont& font, QGlyphRun::GlyphRunFlags flags, quint32 glyph,
                          QPointF at)
{
    gatheredColor_ = color;
    GatheredRun& to = gathered_[gatheredRun(font, flags)];
    to.glyphs.push_back(glyph);
    to.at.push_back(at);
}

void TCanvas::Flush()
{
    if (gathered_.empty())
        return;
    std::vector<GatheredRun> runs;
    // gathered_ is emptied before the painter is sought, so the ink is dropped when no active
    // painter is found.
    runs.swap(gathered_);
    QPainter* p = painterNow();
    if (!p || !p->isActive())
        return;
    // The pen is set only when it would not already draw solid in the gathered colour, sparing a
    // state change.
    if (const QPen& pen = p->pen();
        pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color() != gatheredColor_)
        p->setPen(gatheredColor_);
    for (const GatheredRun& g : runs) {
        QGlyphRun run;
        run.setRawFont(g.font);
        run.setFlags(g.flags);
        run.setGlyphIndexes(QList<quint32>(g.glyphs.begin(), g.glyphs.end()));
        run.setPositions(QList<QPointF>(g.at.begin(), g.at.end()));
        p->drawGlyphRun(QPointF(0, 0), run);
    }
}

QPainter* TCanvas::painterNow()
{
    if (painter_)
        return painter_;
    if (!device_)
        return nullptr;
    auto p = std::make_unique<QPainter>();
    // When begin fails nothing is kept, so the next call tries the device again.
    if (!p->begin(device_))
        return nullptr;
    p->setRenderHint(QPainter::Antialiasing, false);
    if (keptClip_)
        p->setClipRegion(*keptClip_);
    own_ = std::move(p);
    painter_ = own_.get();
    return painter_;
}

QPaintDevice* TCanvas::surface() const
{
    if (device_)
        return device_;
    // Without a device the surface is that of the painter handed in, if any.
    return painter_ ? painter_->device() : nullptr;
}

QImage* TCanvas::Image() const
{
    QPaintDevice* d = surface();
    if (d && d->devType() == QInternal::Image)
        return static_cast<QImage*>(d);
    return nullptr;
}

int TCanvas::PixelsPerInch() const
{
    QPaintDevice* d = surface();
    // Without a surface, ScreenPixelsPerInch.
    return d ? d->logicalDpiY() : ScreenPixelsPerInch;
}

QSize TCanvas::surfaceSize() const
{
    // The widget size saved in SetPainter takes precedence over asking the device.
    if (paintSize_.isValid())
        return paintSize_;
    QPaintDevice* d = surface();
    return d ? QSize(d->width(), d->height()) : QSize();
}

bool TCanvas::rasterOps()
{
    QPainter* p = painterNow();
    // Pen mixes and unsmoothed scaling depend on this paint-engine feature.
    return p && p->paintEngine() && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

void TCanvas::changed()
{
    if (OnChange)
        OnChange();
}

void TCanvas::onBrushChanged()
{
    // A solid brush gives text and styled lines an opaque background of its colour.
    bkColor_ = brush_.Color();
    bkMode_ = brush_.Style() == bsSolid && brush_.Bitmap().isNull() ? OPAQUE : TRANSPARENT;
}

void TCanvas::SetBkMode(int mode)
{
    // Any mode other than TRANSPARENT counts as OPAQUE.
    bkMode_ = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
}

// ---- clipping ----------------------------------------------------------------------------

TRect TCanvas::ClipRect()
{
    const QRect whole(QPoint(0, 0), surfaceSize());
    QPainter* p = Painter();
    if (!p || !p->hasClipping())
        return TRect::fromQRect(whole);
    // The clip box is rounded outward and cut to the surface: (-5, -5, 50, 50) on a 40x30 surface
    // gives (0, 0, 40, 30).
    return TRect::fromQRect(p->clipBoundingRect().toAlignedRect() & whole);
}

QRegion TCanvas::ClipRegion()
{
    QPainter* p = Painter();
    if (!p || !p->hasClipping())
        return QRegion(QRect(QPoint(0, 0), surfaceSize()));
    return p->clipRegion();
}

bool TCanvas::HasClip()
{
    QPainter* p = Painter();
    return p && p->hasClipping();
}

void TCanvas::SetClipRect(const TRect& r)
{
    if (QPainter* p = Painter())
        p->setClipRect(r.toQRect(), Qt::ReplaceClip);
}

void TCanvas::SetClipRegion(const QRegion& region)
{
    if (QPainter* p = Painter())
        p->setClipRegion(region, Qt::ReplaceClip);
}

void TCanvas::IntersectClipRect(const TRect& r)
{
    if (QPainter* p = Painter())
        intersectClip(*p, r.toQRect());
}

void TCanvas::ExcludeClipRect(const TRect& r)
{
    // With no clip, the rectangle is cut from the whole surface, so this starts a clip.
    SetClipRegion(ClipRegion().subtracted(QRegion(r.toQRect())));
}

void TCanvas::ClearClip()
{
    if (QPainter* p = Painter())
        p->setClipping(false);
}

// ---- pictures and pixels -----------------------------------------------------------------

void TCanvas::Draw(int x, int y, const TGraphic& graphic)
{
    if (graphic.Empty())
        return;
    // Drawn at the graphic's own size, with its top-left at (x, y).
    graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic)
{
    if (graphic.Empty())
        return;
    graphic.Draw(*this, r);
}

void TCanvas::DrawImage(const TRect& r, const QImage& image)
{
    QPainter* p = Painter();
    if (!p || image.isNull() || r.IsEmpty())
        return;
    const bool scaled = r.Width() != image.width() || r.Height() != image.height();
    // Scaling on a printer is smoothed; on screen pixels are repeated or dropped, as the platform does.
    const bool smooth = scaled && !rasterOps();
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p->drawImage(r.toQRect(), image);
    // Smoothing is switched off again so it does not carry over to later drawing.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    QImage part;
    // Image sources are copied directly and pixmaps through toImage; from any other surface
    // nothing is copied and nothing drawn.
    if (QImage* img = source.Image()) {
        part = img->copy(sourceRect.toQRect());
    } else if (QPaintDevice* d = source.surface(); d && d->devType() == QInternal::Pixmap) {
        part = static_cast<QPixmap*>(d)->copy(sourceRect.toQRect()).toImage();
    }
    if (!part.isNull())
        DrawImage(dest, part);
}

TColor TCanvas::Pixel(int x, int y)
{
    QImage* img = Image();
    // CLR_INVALID outside the image or on surfaces that are not images.
    if (!img || !img->valid(x, y))
        return CLR_INVALID;
    return FromQColor(QColor::fromRgb(img->pixel(x, y)));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    QPainter* p = Painter();
    if (!p)
        return;
    // A 1x1 fill in the given colour, whatever the painter's pen is.
    p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
    changed();
}

} // namespace gfx

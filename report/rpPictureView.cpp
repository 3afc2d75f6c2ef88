/*
 * Loads, saves, copies and draws a picture object. A bitmap is decoded into Picture, while other
 * kinds and bitmaps that fail to decode are kept as a raw kind and bytes, so loading then saving
 * writes them back unchanged. StoredKind and StoredBytes prefer the decoded picture when it has a
 * graphic, else the raw pair. Draw uses the decoded graphic, then an icon read from the raw bytes,
 * then a label in design mode, placed by TargetRect.
 */
#include "report/rpPictureView.h"

#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"

#include <QImage>

TrpPictureView::TrpPictureView()
{
    Typ = gtPicture;
    BaseName = QStringLiteral("Picture");
    Flags = pfStretch | pfKeepAspect;
}

void TrpPictureView::Assign(const TrpView& from)
{
    TrpView::Assign(from);
    if (auto* p = dynamic_cast<const TrpPictureView*>(&from)) {
        Picture.Assign(p->Picture);
        rawKind_ = p->rawKind_;
        rawBytes_ = p->rawBytes_;
    }
}

// Clearing Picture makes the raw pair decide what is stored, so a decoded picture and raw bytes
// never both count.
void TrpPictureView::SetStoredPicture(Kind kind, const QByteArray& bytes)
{
    Picture.Clear();
    rawKind_ = kind;
    rawBytes_ = bytes;
}

TrpPictureView::Kind TrpPictureView::StoredKind() const
{
    if (Picture.Graphic() && !Picture.Empty())
        return pkBitmap;
    return rawKind_;
}

QByteArray TrpPictureView::StoredBytes() const
{
    if (Picture.Graphic() && !Picture.Empty())
        return Picture.SaveToBytes();
    return rawBytes_;
}

bool TrpPictureView::IsEmpty() const
{
    return Picture.Empty() && rawKind_ == pkNone;
}

void TrpPictureView::GetBlob(TField* field)
{
    // The raw pair is reset first, so a null field or bytes that fail to decode leave the view
    // empty.
    SetStoredPicture(pkNone, QByteArray());
    if (!field || field->IsNull())
        return;
    try {
        Picture.LoadFromBytes(field->Value().toByteArray());
    } catch (const std::exception&) {
        Picture.Clear();
    }
}

void TrpPictureView::LoadFromStream(QIODevice& s)
{
    TrpView::LoadFromStream(s);
    const quint8 kind = rpReadByte(s);
    // An absolute stream position where the picture's bytes end, not a length.
    const qint32 end = rpReadInt(s);
    if (kind > pkIcon)
        throw ErpStreamError("Unknown picture kind");
    // Cleared before the range checks, so a throw below leaves the view with no picture.
    SetStoredPicture(pkNone, QByteArray());
    if (end < s.pos())
        throw ErpStreamError("Picture end before its start");
    if (end > s.size())
        throw ErpStreamCutShort();
    if (kind == pkNone) {
        s.seek(end);
        return;
    }
    const QByteArray bytes = rpReadBytes(s, end - s.pos());
    if (kind == pkBitmap) {
        try {
            Picture.LoadFromBytes(bytes);
            return;
        } catch (const std::exception&) {
            // Kept as stored, so that saving gives the same bytes back.
        }
    }
    rawKind_ = Kind(kind);
    rawBytes_ = bytes;
}

void TrpPictureView::SaveToStream(QIODevice& s)
{
    TrpView::SaveToStream(s);
    const Kind kind = StoredKind();
    rpWriteByte(s, kind);
    // The end position is known only after the bytes are written: a zero is written here, then
    // replaced with the absolute end, and the stream is returned to that end.
    const qint64 patch = s.pos();
    rpWriteInt(s, 0);
    if (kind != pkNone)
        rpWriteBytes(s, StoredBytes());
    const qint64 end = s.pos();
    s.seek(patch);
    rpWriteInt(s, qint32(end));
    s.seek(end);
}

gfx::TRect TrpPictureView::TargetRect(const TrpDrawState& st, int pw, int ph) const
{
    const gfx::TRect& area = st.DRect;
    gfx::TRect r = area;
    if (!(Flags & pfStretch)) {
        r = gfx::Bounds(area.Left, area.Top, pw, ph);
        if (Flags & pfCenter)
            gfx::OffsetRect(r, (area.Width() - pw) / 2, (area.Height() - ph) / 2);
        return r;
    }
    if ((Flags & pfKeepAspect) && pw > 0 && ph > 0) {
        // The smaller factor fits both sides; with dx 200, dy 100 and a 100 by 100 picture, kx is
        // 2 and ky is 1, so Right becomes Left + 100 and the full height is used.
        const double kx = double(st.dx) / pw;
        const double ky = double(st.dy) / ph;
        if (kx < ky)
            r.Bottom = r.Top + rpRound(ph * kx);
        else
            r.Right = r.Left + rpRound(pw * ky);
        if (Flags & pfCenter)
            gfx::OffsetRect(r, (area.Width() - r.Width()) / 2, (area.Height() - r.Height()) / 2);
    }
    return r;
}

void TrpPictureView::Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const
{
    const TrpDrawState st = CalcGaps(canvas, render);
    ShowBackGround(st);
    if (!DisableDrawing) {
        QImage icon;
        // The icon is decoded from the raw bytes on every draw, and only when no picture is
        // decoded.
        if (Picture.Empty() && rawKind_ == pkIcon)
            icon = QImage::fromData(rawBytes_, "ICO");
        const gfx::TGraphic* graphic = Picture.Empty() ? nullptr : Picture.Graphic();
        if (graphic) {
            canvas->StretchDraw(TargetRect(st, graphic->Width(), graphic->Height()), *graphic);
        } else if (!icon.isNull()) {
            canvas->DrawImage(TargetRect(st, icon.width(), icon.height()), icon);
        } else if (DocMode == dmDesigning) {
            canvas->Font().Assign(gfx::TFont(QStringLiteral("Arial"), 8, 0, gfx::clBlack));
            canvas->Brush().SetStyle(gfx::bsClear);
            canvas->TextOut(st.x + 2, st.y + 2, rpLoadStr(55227));
        }
    }
    ShowFrame(st);
}

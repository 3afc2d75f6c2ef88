/*
 * The common report object: its stream records, the scaling of a drawing, and the background and
 * frame painting that object kinds call from Draw. CalcGaps turns a box and a render state into a
 * TrpDrawState; ShowBackGround, ShowFrame and DrawFrameLine then paint from that state and the
 * object's colours and frame style. The record depends on StreamMode: the design form puts name,
 * format, memo, script and visibility around a fixed 34-byte block, while the prepared form
 * follows it with one memo. Frame widths pass through rpFrameWidthToStream and
 * rpFrameWidthFromStream both ways.
 */
#include "report/rpView.h"

#include "platform/graphics/Canvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"
#include "report/rpStream.h"

#include <QtEndian>

#include <cmath>

namespace {

// Each new object takes the next value as its ID, so IDs follow creation order.
int nextObjectId = 0;

// The text gaps inside a frame of a scaled width: a frame's inner half and two pixels across, a quarter of it
// and one pixel down.
int gapAcross(double scaledWidth)
{
    // A scaled width of 4 gives a gap of 2 + 2 = 4 across and, in gapDown, 2 / 2 + 1 = 2 down.
    return rpRound(scaledWidth / 2) + 2;
}

int gapDown(double scaledWidth)
{
    return rpRound(scaledWidth / 2) / 2 + 1;
}

// Frame styles 1 to 4 are dash patterns; 0 and any other value give solid. ShowFrame does not call
// this for the double frame.
gfx::TPenStyle penStyleOf(int frameStyle)
{
    switch (frameStyle) {
    case 1: return gfx::psDash;
    case 2: return gfx::psDot;
    case 3: return gfx::psDashDot;
    case 4: return gfx::psDashDotDot;
    default: return gfx::psSolid;
    }
}

} // namespace

// A width of 3 is stored as 3, 2.5 as 2500 and 12 as 12000; reading takes any stored value above
// 10 as thousandths, so each comes back unchanged.
qint32 rpFrameWidthToStream(double width)
{
    // A whole width above 10 would read back as thousandths: it is stored as thousandths too.
    if (width == std::floor(width) && std::fabs(width) <= 10)
        return qint32(width);
    return qint32(rpRound(width * 1000));
}

double rpFrameWidthFromStream(qint32 stored)
{
    return stored > 10 ? stored / 1000.0 : double(stored);
}

TrpView::TrpView() : ID(nextObjectId++)
{
    // The low byte holds the decimal separator's cp1251 byte, with 512 added; a negative byteOf
    // result falls back to '.'.
    const int sep = rtl::byteOf(rtl::CodePage::Cp1251, rtl::formatSettings().DecimalSeparator.unicode());
    Format = 512 + (sep < 0 ? '.' : sep);
}

TrpView::~TrpView()
{
    // Cleared so that CurView does not keep pointing at an object being destroyed.
    if (CurView == this)
        CurView = nullptr;
}

void TrpView::Assign(const TrpView& from)
{
    // ID, BaseName, Parent, DataSet, Field, StreamMode and Memo1 stay as they are.
    Name = from.Name;
    Typ = from.Typ;
    Selected = from.Selected;
    x = from.x;
    y = from.y;
    dx = from.dx;
    dy = from.dy;
    Flags = from.Flags;
    FrameTyp = from.FrameTyp;
    FrameWidth = from.FrameWidth;
    FrameColor = from.FrameColor;
    FrameStyle = from.FrameStyle;
    FillColor = from.FillColor;
    Format = from.Format;
    FormatStr = from.FormatStr;
    Visible = from.Visible;
    Memo = from.Memo;
    Script = from.Script;
}

void TrpView::SetBounds(int left, int top, int width, int height)
{
    x = left;
    y = top;
    dx = width;
    dy = height;
}

TrpViewBox TrpView::Box() const
{
    return {x, y, dx, dy, FrameWidth, FrameTyp};
}

TrpDrawState TrpView::CalcGaps(gfx::TCanvas* canvas, const TrpViewBox& box, const TrpRenderState& render) const
{
    double scaleX = render.ScaleX, scaleY = render.ScaleY;
    int offsX = render.OffsX, offsY = render.OffsY;
    if (DocMode == dmDesigning) {
        scaleX = scaleY = 1.0;
        offsX = offsY = 0;
    }
    TrpDrawState st;
    st.Canvas = canvas;
    st.ScaleX = scaleX;
    st.ScaleY = scaleY;
    st.IsPrinting = render.IsPrinting;
    st.x = rpRound(box.x * scaleX) + offsX;
    st.y = rpRound(box.y * scaleY) + offsY;
    st.dx = rpRound(box.dx * scaleX);
    st.dy = rpRound(box.dy * scaleY);
    const double w = box.FrameWidth;
    // DRect insets: the left and top sides take (w - 1) / 2 of the scaled frame, the right and
    // bottom sides w / 2, each only where that frame line is set.
    const int bx = rpRound((w * scaleX - 1) / 2);
    const int bx1 = rpRound(w * scaleX / 2);
    const int by = rpRound((w * scaleY - 1) / 2);
    const int by1 = rpRound(w * scaleY / 2);
    st.FrameWidth = w * scaleX;
    st.FrameTyp = box.FrameTyp;
    // At scale 1.4, a box with x 1 and dx 1 gets st.x 1 and st.dx 1, but Right is rpRound(2.8) =
    // 3, which is where a neighbour at x 2 starts.
    st.Right = rpRound((box.x + box.dx) * scaleX + offsX);
    st.Bottom = rpRound((box.y + box.dy) * scaleY + offsY);
    st.GapX = gapAcross(w * scaleX);
    st.GapY = gapDown(w * scaleY);
    st.DRect.Left = st.x + ((box.FrameTyp & frLeft) ? bx : 0);
    st.DRect.Top = st.y + ((box.FrameTyp & frTop) ? by : 0);
    // The +1 makes the right and bottom of DRect exclusive, because the frame lines themselves lie
    // on Right and Bottom.
    st.DRect.Right = st.Right - ((box.FrameTyp & frRight) ? bx1 : 0) + 1;
    st.DRect.Bottom = st.Bottom - ((box.FrameTyp & frBottom) ? by1 : 0) + 1;
    return st;
}

int TrpView::DesignGapX() const
{
    // Uses the unscaled FrameWidth, which matches CalcGaps at scale 1.
    return gapAcross(FrameWidth);
}

int TrpView::DesignGapY() const
{
    return gapDown(FrameWidth);
}

void TrpView::ShowBackGround(const TrpDrawState& st) const
{
    if (DisableDrawing || !st.Canvas)
        return;
    // On paper a transparent fill paints nothing; on screen it is shown as white.
    if (DocMode == dmPrinting && FillColor == gfx::clNone)
        return;
    gfx::TCanvas& c = *st.Canvas;
    c.Brush().SetStyle(gfx::bsSolid);
    c.Brush().SetColor(FillColor == gfx::clNone ? gfx::clWhite : FillColor);
    // The designer fills only inside the set frame lines (DRect); other modes fill from x, y to
    // Right, Bottom.
    if (DocMode == dmDesigning)
        c.FillRect(st.DRect);
    else
        c.FillRect(gfx::Rect(st.x, st.y, st.Right, st.Bottom));
}

void TrpView::DrawFrameLine(const TrpDrawState& st, int x1, int y1, int x2, int y2, bool vertical) const
{
    gfx::TCanvas& c = *st.Canvas;
    const int w = c.Pen().Width();
    // Two FrameColor lines are drawn, one scaled frame width to either side of the edge; the edge
    // itself is then drawn in the fill colour (white when transparent), so that colour shows
    // between them. The pen ends in FrameColor for the next side.
    if (FrameStyle == rpDoubleFrame) {
        const int shift = rpRound(st.FrameWidth);
        const int sx = vertical ? shift : 0;
        const int sy = vertical ? 0 : shift;
        c.Pen().SetColor(FrameColor);
        c.MoveTo(x1 - sx, y1 - sy);
        c.LineTo(x2 - sx, y2 - sy);
        c.MoveTo(x1 + sx, y1 + sy);
        c.LineTo(x2 + sx, y2 + sy);
        c.Pen().SetColor(FillColor == gfx::clNone ? gfx::clWhite : FillColor);
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
        c.Pen().SetColor(FrameColor);
        return;
    }
    if (FrameStyle != 0 && FrameStyle < rpDoubleFrame) {
        // A styled line is one pixel wide on the device: a wide one is drawn as parallel lines.
        c.Brush().SetColor(FillColor);
        c.Pen().SetWidth(1);
        // Width w gives w one-pixel lines: w = 3 gives offsets -1, 0 and 1, and w = 4 gives -2 to
        // 1. The pen width is restored afterwards.
        for (int i = -(w / 2); i <= w - 1 - (w / 2); ++i) {
            const int ox = vertical ? i : 0;
            const int oy = vertical ? 0 : i;
            c.MoveTo(x1 + ox, y1 + oy);
            c.LineTo(x2 + ox, y2 + oy);
        }
        c.Pen().SetWidth(w);
        return;
    }
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

void TrpView::ShowFrame(const TrpDrawState& st) const
{
    if (DisableDrawing || !st.Canvas)
        return;
    // On paper an object with no frame lines stops here; the designer goes on to draw its corner
    // marks.
    if (DocMode == dmPrinting && (st.FrameTyp & frAll) == 0)
        return;
    gfx::TCanvas& c = *st.Canvas;
    c.Brush().SetStyle(gfx::bsClear);
    c.Pen().SetStyle(gfx::psSolid);
    // The designer marks each corner of the box in black, 3 pixels along one edge and 4 along the
    // other, whether or not a frame is set.
    if (DocMode == dmDesigning && st.dx >= 1 && st.dy >= 1) {
        c.Pen().SetColor(gfx::clBlack);
        c.Pen().SetWidth(1);
        auto stroke = [&c](int ax, int ay, int bx, int by) {
            c.MoveTo(ax, ay);
            c.LineTo(bx, by);
        };
        stroke(st.x, st.y + 3, st.x, st.y);
        stroke(st.x, st.y, st.x + 4, st.y);
        stroke(st.x, st.y + st.dy - 3, st.x, st.y + st.dy);
        stroke(st.x, st.y + st.dy, st.x + 4, st.y + st.dy);
        stroke(st.x + st.dx - 3, st.y, st.x + st.dx, st.y);
        stroke(st.x + st.dx, st.y, st.x + st.dx, st.y + 4);
        stroke(st.x + st.dx - 3, st.y + st.dy, st.x + st.dx, st.y + st.dy);
        stroke(st.x + st.dx, st.y + st.dy, st.x + st.dx, st.y + st.dy - 4);
    }
    c.Pen().SetColor(FrameColor);
    c.Pen().SetWidth(rpRound(st.FrameWidth));
    // A double frame keeps the solid style set above.
    if (FrameStyle != rpDoubleFrame)
        c.Pen().SetStyle(penStyleOf(FrameStyle));
    const int right = st.Right;
    const int bottom = st.Bottom;
    const quint16 lines = st.FrameTyp;
    // A full solid frame takes one Rectangle call, with +1 because Right and Bottom lie on the
    // lines; the cleared brush leaves the inside unpainted.
    if ((lines & frAll) == frAll && FrameStyle == 0) {
        c.Rectangle(st.x, st.y, right + 1, bottom + 1);
        return;
    }
    // Otherwise each set side is drawn as its own line (right, left, bottom, top), so dashed and
    // double styles apply per side.
    if (lines & frRight)
        DrawFrameLine(st, right, st.y, right, bottom, true);
    if (lines & frLeft)
        DrawFrameLine(st, st.x, st.y, st.x, bottom, true);
    if (lines & frBottom)
        DrawFrameLine(st, st.x, bottom, right, bottom, false);
    if (lines & frTop)
        DrawFrameLine(st, st.x, st.y, right, st.y, false);
}

void TrpView::FitToPage(int, int) {}

void TrpView::GetBlob(TField*) {}

void TrpView::OnHook(TrpView*) {}

void TrpView::Resized() {}

void TrpView::LoadFromStream(QIODevice& s)
{
    if (StreamMode == smDesigning) {
        // The oldest forms carry no name: the pages body reading them names them.
        if (rpVersion >= 23)
            Name = rpReadString(s);
    }
    x = rpReadInt(s);
    y = rpReadInt(s);
    dx = rpReadInt(s);
    dy = rpReadInt(s);
    // Any bound outside the sane range refuses the record before the rest of it is read.
    if (!rpSaneCoordinate(x) || !rpSaneCoordinate(y) || !rpSaneCoordinate(dx) || !rpSaneCoordinate(dy))
        throw ErpStreamError("Object bounds out of range");
    Flags = rpReadWord(s);
    FrameTyp = rpReadWord(s);
    const qint32 frameWidth = rpReadInt(s);
    // The width is checked as stored (points or thousandths), before conversion; a negative value
    // is refused.
    if (frameWidth < 0 || frameWidth > rplimits::FrameWidth)
        throw ErpStreamError("Frame width out of range");
    FrameWidth = rpFrameWidthFromStream(frameWidth);
    FrameColor = rpReadInt(s);
    FrameStyle = rpReadWord(s);
    FillColor = rpReadInt(s);
    if (StreamMode == smDesigning) {
        Format = rpReadInt(s);
        FormatStr = rpReadStringV(s);
        rpReadMemoV(s, Memo);
        // Before version 23 there is no Script or Visible, so both keep their current values.
        if (rpVersion >= 23) {
            rpReadMemo(s, Script);
            Visible = rpReadBool(s);
        }
    } else {
        // The prepared record's text, written from Memo1, is read into Memo.
        rpReadMemoV(s, Memo);
    }
}

void TrpView::SaveToStream(QIODevice& s)
{
    // The design form always writes Name, Script and Visible: the layout LoadFromStream reads when
    // rpVersion is 23 or more.
    if (StreamMode == smDesigning)
        rpWriteString(s, Name);
    // The fixed fields in one write: every object of every formed page stores them.
    uchar fixed[34];
    // Offsets: x, y, dx and dy as int32 at 0, 4, 8 and 12, Flags and FrameTyp as words at 16 and
    // 18, frame width at 20, FrameColor at 24, FrameStyle as a word at 28, FillColor at 30. This
    // is the order LoadFromStream reads field by field.
    qToLittleEndian<qint32>(x, fixed);
    qToLittleEndian<qint32>(y, fixed + 4);
    qToLittleEndian<qint32>(dx, fixed + 8);
    qToLittleEndian<qint32>(dy, fixed + 12);
    qToLittleEndian<quint16>(Flags, fixed + 16);
    qToLittleEndian<quint16>(FrameTyp, fixed + 18);
    qToLittleEndian<qint32>(rpFrameWidthToStream(FrameWidth), fixed + 20);
    qToLittleEndian<qint32>(qint32(FrameColor), fixed + 24);
    qToLittleEndian<quint16>(FrameStyle, fixed + 28);
    qToLittleEndian<qint32>(qint32(FillColor), fixed + 30);
    // fromRawData wraps the local array without copying; the array outlives the write.
    rpWriteBytes(s, QByteArray::fromRawData(reinterpret_cast<const char*>(fixed), sizeof fixed));
    if (StreamMode == smDesigning) {
        rpWriteInt(s, Format);
        rpWriteString(s, FormatStr);
        rpWriteMemo(s, Memo);
        rpWriteMemo(s, Script);
        rpWriteBool(s, Visible);
    } else {
        rpWriteMemo(s, Memo1);
    }
}

QRegion TrpView::ClipRgnOf(int left, int top, int right, int bottom, TrpRgnType rgnType)
{
    const int e = rgnType == rtExtended ? 10 : 0;
    return QRegion(gfx::Rect(left - e, top - e, right + e, bottom + e).toQRect());
}

QRegion TrpView::GetClipRgn(TrpRgnType rgnType)
{
    // Uses the unscaled width. The region reaches the frame's outer part beyond the left and top
    // edges and its inner part beyond the right and bottom ones, only where that line is set. A
    // double frame reaches a further width out, since its outer lines lie one width from the edge.
    const double w = FrameWidth;
    int outer = rpRound(w / 2);
    int inner = rpRound((w - 1) / 2);
    if (FrameStyle == rpDoubleFrame) {
        outer = rpRound(w * 1.5);
        inner = rpRound((w - 1) / 2 + w);
    }
    // The +1 makes the right and bottom exclusive, so the frame lines drawn at x + dx and y + dy
    // fall inside.
    return ClipRgnOf(x - ((FrameTyp & frLeft) ? outer : 0), y - ((FrameTyp & frTop) ? outer : 0),
                     x + dx + 1 + ((FrameTyp & frRight) ? inner : 0), y + dy + 1 + ((FrameTyp & frBottom) ? inner : 0),
                     rgnType);
}

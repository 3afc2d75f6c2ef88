/*
 * Reduces a line object's box to one frame edge, a zero-width left line when no wider than high,
 * else a zero-height top line, for drawing, page fitting and clipping.
 */
#include "report/rpLineView.h"

TrpLineView::TrpLineView()
{
    Typ = gtLine;
    BaseName = QStringLiteral("Line");
    FrameTyp = frLeft;
}

TrpViewBox TrpLineView::LineBox() const
{
    TrpViewBox box = Box();
    if (dx <= dy) {
        box.dx = 0;
        box.FrameTyp = frLeft;
    } else {
        box.dy = 0;
        box.FrameTyp = frTop;
    }
    return box;
}

void TrpLineView::Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const
{
    ShowFrame(CalcGaps(canvas, LineBox(), render));
}

void TrpLineView::FitToPage(int, int)
{
    const TrpViewBox box = LineBox();
    dx = box.dx;
    dy = box.dy;
    FrameTyp = box.FrameTyp;
}

QRegion TrpLineView::GetClipRgn(TrpRgnType rgnType)
{
    // The clip reaches across the stroke by half the frame width, or one and a half widths for a
    // double frame.
    const int across = FrameStyle == rpDoubleFrame ? rpRound(FrameWidth * 1.5) : rpRound(FrameWidth / 2);
    const bool vertical = dx <= dy;
    const int ax = vertical ? across : 0;
    const int ay = vertical ? 0 : across;
    return ClipRgnOf(x - ax, y - ay, x + dx + 1 + ax, y + dy + 1 + ay, rgnType);
}

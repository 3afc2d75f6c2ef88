/*
 * Draws and sizes the designer's band markers. PageBox stretches a band view across the page, or
 * down it for a cross band; FitToPage copies that box into the view's own geometry, and Draw
 * passes it to CalcGaps. Draw fills the band with a shared checkerboard brush, frames it and
 * writes the band's name. When ShowBandTitles is set, the name goes on an 18-pixel title tab
 * outside the band, and GetClipRgn adds the same tab rectangle to the band's region.
 */
#include "report/rpBandView.h"

#include "platform/graphics/Canvas.h"
#include "report/rpPage.h"

const QImage& rpBandBrushBitmap()
{
    // Built once, on the first call, by a function-local static, so every band view shares one
    // image; pixels where xx + yy is odd are silver and the rest are white.
    static const QImage image = [] {
        QImage img(8, 8, QImage::Format_RGB32);
        for (int yy = 0; yy < 8; ++yy)
            for (int xx = 0; xx < 8; ++xx)
                img.setPixelColor(xx, yy, gfx::ToQColor((xx + yy) % 2 ? gfx::clSilver : gfx::clWhite));
        return img;
    }();
    return image;
}

TrpBandView::TrpBandView()
{
    Typ = gtBand;
    BaseName = QStringLiteral("Band");
    // A new band prints on both the first and the last page.
    Flags = bfPrintOnFirstPage | bfPrintOnLastPage;
    Format = 0;
}

bool TrpBandView::IsCross() const
{
    const int t = GetBandType();
    // Relies on the cross band types forming one contiguous range from btCrossHeader to
    // btCrossFooter.
    return t >= btCrossHeader && t <= btCrossFooter;
}

TrpViewBox TrpBandView::PageBox(int pageWidth, int pageHeight) const
{
    TrpViewBox box = Box();
    box.FrameWidth = 1;
    // A cross band keeps its x and width and runs the page's full height; any other band keeps its
    // y and height and runs the full width. For example, a header at x 40 on a page 600 wide gets
    // x 0 and dx 600.
    if (IsCross()) {
        box.y = 0;
        box.dy = pageHeight;
    } else {
        box.x = 0;
        box.dx = pageWidth;
    }
    return box;
}

void TrpBandView::FitToPage(int pageWidth, int pageHeight)
{
    const TrpViewBox box = PageBox(pageWidth, pageHeight);
    x = box.x;
    y = box.y;
    dx = box.dx;
    dy = box.dy;
    FrameWidth = box.FrameWidth;
}

void TrpBandView::Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const
{
    // With no current page, the view's own dx and dy are used as the page size, so the box keeps
    // its size.
    const TrpDrawState st =
        CalcGaps(canvas, PageBox(CurPage ? CurPage->PrnInfo.Pgw : dx, CurPage ? CurPage->PrnInfo.Pgh : dy), render);
    if (!DisableDrawing) {
        gfx::TCanvas& c = *canvas;
        // The checkerboard is set only for the fill and cleared right after, so the frame and the
        // tab are drawn with plain brushes.
        c.Brush().SetBitmap(rpBandBrushBitmap());
        c.FillRect(st.DRect);
        c.Brush().SetBitmap(QImage());
        c.Font().Assign(gfx::TFont(QStringLiteral("Arial"), 8, 0, gfx::clBlack));
        c.Pen().SetWidth(1);
        c.Pen().SetColor(gfx::clBtnFace);
        c.Pen().SetStyle(gfx::psSolid);
        c.Brush().SetStyle(gfx::bsClear);
        c.Rectangle(st.x, st.y, st.x + st.dx + 1, st.y + st.dy + 1);
        const QString name = rpBandNames(GetBandType());
        c.Brush().SetStyle(gfx::bsSolid);
        c.Brush().SetColor(gfx::clBtnFace);
        if (ShowBandTitles) {
            if (!IsCross()) {
                // The tab is 100 pixels long and 18 high and sits just above the band; the two
                // vertical lines at 98 and 99 give its right edge a shadowed bevel.
                c.FillRect(gfx::Rect(st.x, st.y - 18, st.x + 100, st.y));
                c.Pen().SetColor(gfx::clBtnShadow);
                c.MoveTo(st.x + 98, st.y - 18);
                c.LineTo(st.x + 98, st.y);
                c.Pen().SetColor(gfx::clBlack);
                c.MoveTo(st.x + 99, st.y - 18);
                c.LineTo(st.x + 99, st.y);
                c.TextOut(st.x + 4, st.y - 17, name);
            } else {
                // For a cross band the tab stands to the left of the band, 18 wide and 100 high,
                // with its bevel along the bottom and a highlight down its left edge; the name is
                // written with orientation 900, starting near the tab's bottom.
                c.FillRect(gfx::Rect(st.x - 18, st.y, st.x, st.y + 100));
                c.Pen().SetColor(gfx::clBtnShadow);
                c.MoveTo(st.x - 18, st.y + 98);
                c.LineTo(st.x, st.y + 98);
                c.Pen().SetColor(gfx::clBlack);
                c.MoveTo(st.x - 18, st.y + 99);
                c.LineTo(st.x, st.y + 99);
                c.Pen().SetColor(gfx::clBtnHighlight);
                c.MoveTo(st.x - 18, st.y + 100);
                c.LineTo(st.x - 18, st.y);
                c.Font().SetOrientation(900);
                c.TextOut(st.x - 15, st.y + 94, name);
            }
        } else {
            // Without tabs, the name is written inside the band's top-left corner on a clear
            // brush.
            c.Brush().SetStyle(gfx::bsClear);
            if (!IsCross()) {
                c.TextOut(st.x + 4, st.y + 2, name);
            } else {
                c.Font().SetOrientation(900);
                c.TextOut(st.x + 2, st.y + 94, name);
            }
        }
    }
}

QRegion TrpBandView::GetClipRgn(TrpRgnType rgnType)
{
    // Without titles nothing is drawn outside the box, so the base region is enough.
    if (!ShowBandTitles)
        return TrpView::GetClipRgn(rgnType);
    const QRegion band = ClipRgnOf(x, y, x + dx + 1, y + dy + 1, rgnType);
    // Matches the tab rectangles Draw fills, so the clip region also covers the tab.
    const gfx::TRect tab = IsCross() ? gfx::Rect(x - 18, y, x, y + 100) : gfx::Rect(x, y - 18, x + 100, y);
    return band.united(QRegion(tab.toQRect()));
}

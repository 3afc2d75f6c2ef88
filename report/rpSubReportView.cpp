/*
 * A sub-report object: a framed placeholder naming the design page it embeds. Its record is the
 * common object record followed by the page index as an int32, so LoadFromStream and SaveToStream
 * call the base first. Draw and FitToPage both go through DrawBox, which sets the frame width to 1
 * whatever the object holds.
 */
#include "report/rpSubReportView.h"

#include "platform/graphics/Canvas.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"

TrpSubReportView::TrpSubReportView()
{
    Typ = gtSubReport;
    BaseName = QStringLiteral("SubReport");
}

void TrpSubReportView::Assign(const TrpView& from)
{
    TrpView::Assign(from);
    // Only a sub-report source carries a page index; from any other kind only the common fields
    // are copied.
    if (auto* s = dynamic_cast<const TrpSubReportView*>(&from))
        SubPage = s->SubPage;
}

TrpViewBox TrpSubReportView::DrawBox() const
{
    TrpViewBox box = Box();
    box.FrameWidth = 1;
    return box;
}

void TrpSubReportView::FitToPage(int, int)
{
    // Keeps the drawn width of 1 in the object, so what is saved matches what is shown.
    FrameWidth = DrawBox().FrameWidth;
}

void TrpSubReportView::Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const
{
    const TrpDrawState st = CalcGaps(canvas, DrawBox(), render);
    if (!DisableDrawing) {
        gfx::TCanvas& c = *canvas;
        c.Font().Assign(gfx::TFont(QStringLiteral("Arial"), 8, 0, gfx::clBlack));
        c.Font().SetCharset(gfx::TFontCharset(rpCharset));
        c.Pen().SetColor(gfx::clBlack);
        c.Pen().SetWidth(1);
        c.Pen().SetStyle(gfx::psSolid);
        c.Brush().SetStyle(gfx::bsSolid);
        c.Brush().SetColor(gfx::clWhite);
        c.Rectangle(st.x, st.y, st.x + st.dx + 1, st.y + st.dy + 1);
        // SubPage counts from 0 and the caption from 1, so SubPage 0 is labelled with text 55226
        // followed by 1.
        c.TextRect(st.DRect, st.x + 2, st.y + 2, rpLoadStr(55226) + QLatin1Char(' ') + QString::number(SubPage + 1));
    }
}

void TrpSubReportView::LoadFromStream(QIODevice& s)
{
    TrpView::LoadFromStream(s);
    SubPage = rpReadInt(s);
}

void TrpSubReportView::SaveToStream(QIODevice& s)
{
    TrpView::SaveToStream(s);
    rpWriteInt(s, SubPage);
}

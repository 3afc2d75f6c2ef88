// TCustomDBGridEx: painting of the whole control and of each cell, footers and the default cell painters.
#include "grid/ActiveBookmark.h"
#include "grid/DBGridEx.h"
#include "grid/GridGlyphs.h"
#include "grid/GridSettings.h"
#include "grid/TextWriters.h"
#include "grid/ToolCtrlsEx.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/FloatField.h"
#include "platform/data/NumericField.h"
#include "platform/graphics/CheckBox.h"
#include "platform/graphics/Edge.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"
#include <QFontMetrics>
#include <QPainter>

using namespace gfx;

// Fills the two glyph tables that painting indexes into: `indicatorGlyphs_` by the `gridglyphs`
// indicator constants (and index 6 for the search arrow), `sortGlyphs_` by `SortDown`/`SortUp`.
// The in-place search indicator is then rebuilt.
void TCustomDBGridEx::loadGlyphs()
{
    indicatorGlyphs_ = gridglyphs::IndicatorGlyphs();
    sortGlyphs_ = gridglyphs::SortGlyphs();
    RecreateInplaceSearchIndicator();
}

QColor TCustomDBGridEx::FixedLineColor() const { return ToQColor(flat_ ? clGray : clBlack); }
// Data lines are grey on a silver grid and silver on any other colour, so the lines never take the
// colour of the cells they separate.
QColor TCustomDBGridEx::DataLineColor() const { return ToQColor(color_ == clSilver ? clGray : clSilver); }
QColor TCustomDBGridEx::FixedFillColor() const { return ToQColor(fixedColor_); }
QColor TCustomDBGridEx::DataFillColor() const { return ToQColor(color_); }

// Nothing is painted while a layout is in progress. The cell painters draw through `canvas_`, so
// it must hold the painter before the base class walks the cells.
void TCustomDBGridEx::Paint(QPainter& painter, const QRect& clip)
{
    if (LayoutInProgress)
        return;
    canvas_.SetPainter(&painter);
    // The painter ends with this paint, also when a handler throws: the canvas must not keep it.
    const rtl::TScopeGuard release([this] { canvas_.SetPainter(nullptr); });
    TCustomGrid::Paint(painter, clip);
    // `drawMultiTitleCell` marks each parent title node when it draws it, so that a band spanning
    // several columns is drawn once. Clearing the marks after the paint lets the next paint draw
    // the bands again.
    if (useMultiTitle_ && has(options_, dgTitles))
        titleRoot_.DoForAllNode(ClearPainted);
}

// Footer rows are lined like fixed cells when they are drawn in 3D or share the button-face colour
// of fixed cells.
bool TCustomDBGridEx::footerLinedAsFixed() const
{
    return footerRowCount_ > 0 && (has(optionsEx_, dghFooter3D) || footerColor_ == clBtnFace);
}

// The base class draws its lines first. This method then overdraws two areas: frozen columns
// (fixed columns after the indicator) drawn flat, which get data-coloured lines, and footer rows
// below the data, which get fixed-coloured lines.
void TCustomDBGridEx::DrawLines(QPainter& p, const TGridDrawInfo& di)
{
    TCustomGrid::DrawLines(p, di);
    // The base lines the fixed and the scrolling areas; frozen columns and footers are drawn over.
    const bool frozenAsData = FixedCols() > indicatorOffset_ && !has(optionsEx_, dghFrozen3D);
    // `footerFixed` needs at least one data row between the fixed rows and the footers. Otherwise
    // the footers are themselves fixed rows and the base lines already fit them.
    const bool footerFixed = footerLinedAsFixed() && RowCount() - footerRowCount_ > FixedRows();
    if (!frozenAsData && !footerFixed)
        return;
    const int lwH = di.Horz.EffectiveLineWidth, lwV = di.Vert.EffectiveLineWidth;
    const QColor fixedC = FixedLineColor(), dataC = DataLineColor();
    TGridDrawInfoEx ex;
    CalcDrawInfoEx(di, ex);
    // The x of the first frozen column and the y of the first footer row.
    const int xFrozen = di.Horz.FixedBoundary - ex.Horz.FrozenExtent;
    const int firstFooter = footerFixed ? RowCount() - footerRowCount_ : RowCount();
    // `yFooter` sums each visible row's height plus its line, from `TopRow` to the first footer.
    // For example, a fixed boundary of 20, three 18-pixel rows and 1-pixel lines give 20 + 3×19 =
    // 77. The result is clamped to the grid's painted boundary.
    int yFooter = di.Vert.FixedBoundary;
    for (int r = TopRow(); r < firstFooter; ++r)
        yFooter += di.Vert.extent(r) + lwV;
    yFooter = std::min(yFooter, di.Vert.GridBoundary);
    // With fixed footers, the data area ends at the line just above the footers (76 in the
    // example); the separator drawn at 562 fills that line.
    const int dataBottom = footerFixed ? yFooter - lwV : di.Vert.GridBoundary;
    if (frozenAsData) {
        // Each frozen column's right-hand line runs only down the data area, so it stops short of
        // the footers.
        if (lwH > 0 && HasOption(goFixedVertLine)) {
            int x = xFrozen;
            for (int c = indicatorOffset_; c < FixedCols(); ++c) {
                x += di.Horz.extent(c);
                p.fillRect(QRect(x, di.Vert.FixedBoundary, lwH, dataBottom - di.Vert.FixedBoundary), dataC);
                x += lwH;
            }
        }
        if (lwV > 0 && HasOption(goFixedHorzLine)) {
            int y = di.Vert.FixedBoundary;
            for (int r = TopRow(); r < firstFooter && y < dataBottom; ++r) {
                y += di.Vert.extent(r);
                // With fixed footers, the line under the last row before the footers is skipped,
                // because it is the fixed-coloured separator drawn below.
                if (r < firstFooter - 1 || !footerFixed)
                    p.fillRect(QRect(xFrozen, y, di.Horz.FixedBoundary - xFrozen, lwV), dataC);
                y += lwV;
            }
        }
    }
    if (footerFixed) {
        const bool vert = lwH > 0 && (HasOption(goFixedVertLine) || HasOption(goVertLine));
        const bool horz = lwV > 0 && (HasOption(goFixedHorzLine) || HasOption(goHorzLine));
        if (horz)  // the line between the data and the footers
            p.fillRect(QRect(0, yFooter - lwV, di.Horz.GridBoundary, lwV), fixedC);
        if (vert) {
            int x = 0;
            // Walks the fixed columns, then jumps to `LeftCol` to follow the scrolled columns
            // actually on screen. For example, with two fixed columns and `LeftCol` 5, `c` runs 0,
            // 1, 5, 6…, adding each width and line to `x`.
            for (int c = 0; c < di.Horz.GridCellCount && x < di.Horz.GridExtent; ++c) {
                if (c == FixedCols())
                    c = LeftCol();
                if (c >= di.Horz.GridCellCount)
                    break;
                x += di.Horz.extent(c);
                p.fillRect(QRect(x, yFooter, lwH, di.Vert.GridBoundary - yFooter), fixedC);
                x += lwH;
            }
        }
        if (horz) {
            int y = yFooter;
            // One fixed-coloured line under each footer row, stopping once past the grid's extent.
            for (int r = firstFooter; r < RowCount() && y < di.Vert.GridExtent; ++r) {
                y += di.Vert.extent(r);
                p.fillRect(QRect(0, y, di.Horz.GridBoundary, lwV), fixedC);
                y += lwV;
            }
        }
    }
}

// Copies the base axis info and adds two extents. The frozen extent is each frozen column plus its
// line. The footer extent counts only footer rows that are not also fixed rows: with 10 rows, 2
// footers and 1 fixed row, rows 8 and 9. The footer extent never exceeds the height of the data
// area.
void TCustomDBGridEx::CalcDrawInfoEx(const TGridDrawInfo& di, TGridDrawInfoEx& info) const
{
    static_cast<TGridAxisDrawInfo&>(info.Horz) = di.Horz;
    static_cast<TGridAxisDrawInfo&>(info.Vert) = di.Vert;
    info.Horz.FrozenExtent = 0;
    for (int c = indicatorOffset_; c < FixedCols(); ++c)
        info.Horz.FrozenExtent += di.Horz.extent(c) + di.Horz.EffectiveLineWidth;
    info.Vert.FooterExtent = 0;
    for (int r = std::max(FixedRows(), RowCount() - footerRowCount_); r < RowCount(); ++r)
        info.Vert.FooterExtent += di.Vert.extent(r) + di.Vert.EffectiveLineWidth;
    info.Vert.FooterExtent = std::min(info.Vert.FooterExtent, di.Vert.GridBoundary - di.Vert.FixedBoundary);
}

TGridDrawState TCustomDBGridEx::CellState(int c, int r, bool fixed, bool focused) const
{
    // Only the current cell (or row) counts as selected: selections of their own paint through HighlightCell.
    if (fixed)
        return gdFixed;
    TGridDrawState st = 0;
    if (focused && c == Col() && r == Row())
        st |= gdFocused;
    if (r == Row() && (HasOption(goRowSelect) || c == Col()))
        st |= gdSelected;
    return st;
}

void TCustomDBGridEx::FillCell(QPainter&, int c, int r, const QRect& rect, bool fixed)
{
    // Multi-level titles fill their own bands, which reach over neighbouring cells.
    const bool multiTitle = useMultiTitle_ && r < titleOffset_ && c >= indicatorOffset_;
    if (defaultDrawing_ && !multiTitle) {
        canvas_.Brush().SetColor(fixed ? fixedColor_ : color_);
        canvas_.FillRect(TRect::fromQRect(rect));
    }
}

void TCustomDBGridEx::PaintOverCells(QPainter&, const TGridDrawInfo&)
{
    // With row select, default drawing and focus, a focus rectangle is drawn across the current
    // row from the first scrolling column to the last column, drawn over the already painted
    // cells.
    if (CanDrawFocusRowRect() && linkActive()) {
        const QRect box = BoxRect(FixedCols(), Row(), ColCount() - 1, Row());
        if (!box.isEmpty()) {
            canvas_.Brush().SetColor(color_);
            canvas_.DrawFocusRect(TRect::fromQRect(box));
        }
    }
}

void TCustomDBGridEx::FillBackground(QPainter&, const QRect& rect)
{
    canvas_.Brush().SetColor(color_);
    canvas_.FillRect(TRect::fromQRect(rect));
}

bool TCustomDBGridEx::CanDrawFocusRowRect() const
{
    return has(options_, dgRowSelect) && defaultDrawing_ && GridFocused();
}

// `dr` and `dc` are the data row and column, negative for title rows and the indicator. `S` is the
// data index of the row just above the last `F` rows, so with footers `dr == S` is that row and
// `dr > S` are the footers. Each test below grants the 3D edge to one region: fixed cells except
// that row, footers, data cells above the footers, that row's indicator cell, and frozen cells.
bool TCustomDBGridEx::CellHave3DRect(int c, int r, TGridDrawState state) const
{
    const int dr = r - titleOffset_, dc = c - indicatorOffset_;
    const int F = footerRowCount_;
    const int S = RowCount() - F - 1 - titleOffset_;
    const bool fixed = state & gdFixed;
    if (has(optionsEx_, dghFixed3D) && fixed && (dr < 0 || dc < 0) && !(F > 0 && dr == S))
        return true;
    if (has(optionsEx_, dghFooter3D) && F > 0 && dr > S)
        return true;
    if (has(optionsEx_, dghData3D) && !fixed && (F == 0 || dr <= S))
        return true;
    if (has(optionsEx_, dghFixed3D) && (has(optionsEx_, dghData3D) || has(optionsEx_, dghFrozen3D)) && F > 0
        && dr == S && dc < 0)
        return true;
    return has(optionsEx_, dghFrozen3D) && fixed && dr >= 0 && dc >= 0;
}

void TCustomDBGridEx::DrawEdgeEx(const TRect& edgeRect, bool sunkenA, bool sunkenB, bool leftSide, bool rightSide)
{
    // Either flag makes the edge sunken, which is how a pressed title looks.
    const unsigned edge = (sunkenA || sunkenB) ? BDR_SUNKENINNER : BDR_RAISEDINNER;
    // Mirrored, the cell's left side is the right one on the screen; light still comes from the top left.
    TRect rect = edgeRect;
    const TUnmirrored unmirrored(*this, rect);
    const bool rtl = unmirrored.painter != nullptr;
    // Mirrored, the edges that face the top left on screen are the cell's top right, so the side
    // flags swap.
    const unsigned topLeft = rtl ? BF_TOPRIGHT : BF_TOPLEFT, bottomRight = rtl ? BF_BOTTOMLEFT : BF_BOTTOMRIGHT;
    if (!flat_) {
        if (leftSide && rightSide) {
            DrawEdge(canvas_, rect, edge, BF_RECT);
        } else {
            DrawEdge(canvas_, rect, edge, leftSide ? topLeft : BF_TOP);
            DrawEdge(canvas_, rect, edge, rightSide ? bottomRight : BF_BOTTOM);
        }
        return;
    }
    // Flat cells keep only a top (and left) edge. Their bottom line, and the right line when
    // asked, are repainted in the fill colour, which hides the lines under them.
    canvas_.Pen().SetColor(canvas_.Brush().Color());
    canvas_.MoveTo(rect.Left, rect.Bottom - 1);
    canvas_.LineTo(rect.Right, rect.Bottom - 1);
    if (rightSide) {
        const int x = rtl ? rect.Left : rect.Right - 1;
        canvas_.MoveTo(x, rect.Top);
        canvas_.LineTo(x, rect.Bottom);
    }
    DrawEdge(canvas_, rect, edge, leftSide ? topLeft : BF_TOP);
}

TCustomDBGridEx::TUnmirrored::TUnmirrored(TCustomDBGridEx& grid, TRect& rect)
{
    // Only a right-to-left grid with a live painter is unmirrored. A null `painter` afterwards
    // tells callers nothing was changed. The painter's transform is saved, replaced by the
    // identity, and the rectangle reflected across the client width. For example, with width 200,
    // left 10 and right 50 become 150 and 190.
    if (!grid.RightToLeftReading() || !grid.CurrentPainter())
        return;
    painter = grid.CurrentPainter();
    kept = painter->transform();
    painter->setTransform(QTransform());
    const int w = grid.ClientWidth();
    rect = TRect(w - rect.Right, rect.Top, w - rect.Left, rect.Bottom);
}

TCustomDBGridEx::TUnmirrored::~TUnmirrored()
{
    // The saved transform comes back when the object leaves scope, so mirrored drawing resumes for
    // whatever is painted next.
    if (painter)
        painter->setTransform(kept);
}

void TCustomDBGridEx::WriteCellText(const TRect& rect, bool fillRect, int dx, int dy, const QString& text, TAlignment a,
                                    TTextLayout layout, bool multiLine, bool endEllipsis, int leftMarg, int rightMarg)
{
    TRect r = rect;
    const TUnmirrored unmirrored(*this, r);
    // The text is drawn without the mirror transform, so left and right alignment and the two
    // margins swap by hand to keep the cell reading right to left.
    if (unmirrored.painter) {
        // Left and right exchange: a left-aligned text starts at the cell's right.
        a = mirrored(a);
        std::swap(leftMarg, rightMarg);
    }
    WriteTextEx(canvas_, r, fillRect, dx, dy, text, a, layout, multiLine, endEllipsis, leftMarg, rightMarg,
                unmirrored.painter != nullptr);
}

void TCustomDBGridEx::PaintButtonControl(const TRect& rect, TColor background, int style, bool flat, TCheckBoxState state)
{
    TRect r = rect;
    const TUnmirrored unmirrored(*this, r);
    PaintButtonControlEx(canvas_, r, background, TDrawButtonControlStyleEx(style), 0, flat, false, true, state);
}

// Title rows other than the caption row are filled with the grid colour.
void TCustomDBGridEx::DrawSubTitleCell(int, int, const TRect& rect, TGridDrawState)
{
    canvas_.Brush().SetColor(color_);
    canvas_.FillRect(rect);
}

void TCustomDBGridEx::DrawCell(int c, int r, const QRect& qrect, TGridDrawState state)
{
    // The cell's coordinates are recorded before any early return, so a cell-params handler sees
    // the cell being drawn.
    cellParams_.Col = c;
    cellParams_.Row = r;
    TRect ar = TRect::fromQRect(qrect);
    if (ar.IsEmpty())
        return;
    const bool draw3D = CellHave3DRect(c, r, state);
    const int dr = r - titleOffset_, dc = c - indicatorOffset_;
    int dx = 2;
    // A 3D cell loses one pixel on each side for its edge, and its text moves one pixel nearer the
    // border. Flat cells raise the text one pixel more.
    if (draw3D) {
        InflateRect(ar, -1, -1);
        dx = 1;
    }
    const int dy = dx - (flat_ ? 1 : 0);
    bool pressed = false;
    if (dc >= 0) {
        TColumnEx* column = dc < columns_->Count() ? columns_->Items(dc) : nullptr;
        if (!column) {
            canvas_.Brush().SetColor(dr < 0 ? fixedColor_ : color_);
            canvas_.FillRect(ar);
        } else if (dr < 0) {
            // A caption cell with a multi-level title leaf draws its own bands and edges and
            // returns before the common 3D edge.
            if (dr == -titleOffset_ && has(options_, dgTitles) && TitleLeaf(dc)) {
                drawMultiTitleCell(dc, column, TRect::fromQRect(qrect), dx, dy);
                return;
            } else if (dr == -titleOffset_ && has(options_, dgTitles)) {
                pressed = pressedTitle_ == c && titlePressedDown_;
                drawTitleCell(column, ar, dx, dy, state);
            } else {
                DrawSubTitleCell(c, r, ar, state);
            }
        } else if (!linkActive()) {
            canvas_.Brush().SetColor(color_);
            canvas_.FillRect(ar);
        } else {
            // At least one data row is reserved even for an empty dataset. The row at `records`
            // separates data from footers, and footer rows count from the one after it. For
            // example, with 5 records, `dr` 7 is footer 1.
            const int records = std::max(1, dataLink_.RecordCount());
            if (footerRowCount_ > 0 && dr >= records) {
                if (dr == records) {
                    canvas_.Brush().SetColor(columnMarked(column) ? clHighlight : color_);
                    canvas_.FillRect(ar);
                } else {
                    drawFooterRowCell(dc, dr - records - 1, column, ar, state);
                }
            } else if (dr >= dataLink_.RecordCount()) {
                canvas_.Brush().SetColor(color_);
                canvas_.FillRect(ar);
            } else {
                drawDataRowCell(dc, dr, column, ar, dx, dy, state);
            }
        }
    } else {
        drawIndicatorCell(dr, ar, state, dx);
    }
    // The edge is drawn on the cell's full rectangle again, sunken for a pressed title.
    if (draw3D) {
        InflateRect(ar, 1, 1);
        DrawEdgeEx(ar, pressed, false, true, true);
    }
}

TCustomDBGridEx::TSortMark TCustomDBGridEx::sortMarkPlace(const TColumnTitleEx& title, TSortMarkerEx marker,
                                                          TRect& textRect) const
{
    // No marker leaves `textRect` as it was and returns glyph −1, which `drawSortMark` skips.
    TSortMark m;
    m.glyph = marker == smDownEx ? gridglyphs::SortDown : marker == smUpEx ? gridglyphs::SortUp : -1;
    if (m.glyph < 0)
        return m;
    // With several sorted columns the sort number stands beside the marker; a title too tight for both
    // drops the number and gives its room back to the caption.
    m.numbered = sortMarkedColumns_.size() > 1;
    m.number = m.numbered ? QString::number(title.SortIndex()) : QString();
    m.numberWidth = m.numbered ? QFontMetrics(DBGridExSettings().SortMarkerFont.ToQFont()).horizontalAdvance(m.number) : 0;
    // 16 pixels for the marker, plus the number's width, come off the caption's right side. For
    // example, a 30-pixel title with a 7-pixel number keeps 7. If that is narrower than the glyph,
    // the number is dropped and the caption gets back 9 pixels, reaching 16.
    textRect.Right -= 16 + m.numberWidth;
    const int imageWidth = sortGlyphs_[size_t(m.glyph)].width();
    if (m.numbered && textRect.Width() < imageWidth) {
        m.numbered = false;
        m.dropped = true;
        if (textRect.Width() < imageWidth)
            textRect.Right += m.numberWidth + 2;
    }
    return m;
}

void TCustomDBGridEx::drawSortMark(const TSortMark& m, const TRect& cell, const TRect& textRect, int offset, bool white)
{
    // With no marker there is nothing to draw.
    if (m.glyph < 0)
        return;
    // The marker in the 16 pixels kept at the right; with several sorted columns, its number beside it. Reading
    // right to left both take the mirrored place and read as they do left to right.
    const QImage& g = sortGlyphs_[size_t(m.glyph)];
    // Without a number, the glyph is centred in the reserved 16 pixels: an 8-pixel glyph starts 4
    // pixels right of the caption. With a number, the glyph starts one pixel after the caption and
    // the number follows it. `offset` lowers both with a pressed title.
    const int x = m.dropped ? cell.Right - 16 - m.numberWidth + 1 + 14 - m.numberWidth
                            : textRect.Right + (m.numbered ? 1 : (16 - g.width()) / 2);
    const int y = (cell.Top + cell.Bottom - g.height()) / 2 + offset;
    {
        TRect at(x, y, x + g.width(), y + g.height());
        // The glyph is unmirrored in its own scope, so the transform is back before the number's
        // rectangle is unmirrored in turn.
        const TUnmirrored unmirrored(*this, at);
        canvas_.DrawImage(at, g);
    }
    if (!m.numbered)
        return;
    const TColor brush = canvas_.Brush().Color();
    canvas_.Font().Assign(DBGridExSettings().SortMarkerFont);
    if (white)
        canvas_.Font().SetColor(clWhite);
    // The number is written without filling its background, over the title's colour. The brush
    // colour is saved first and put back afterwards.
    canvas_.Brush().SetStyle(bsClear);
    TRect at(x + g.width(), y, x + g.width() + m.numberWidth, y + g.height());
    const TUnmirrored unmirrored(*this, at);
    canvas_.TextOut(at.Left, at.Top, m.number);
    canvas_.Brush().SetColor(brush);
}

void TCustomDBGridEx::drawTitleCell(TColumnEx* column, TRect rect, int dx, int dy, TGridDrawState)
{
    TColumnTitleEx& title = column->Title();
    canvas_.Font().Assign(title.GetFont());
    canvas_.Brush().SetColor(title.Color());
    // The pressed test compares raw grid columns, so the column's data index is turned into its
    // raw index first.
    const bool pressed = titlePressedDown_ && pressedTitle_ == DataToRawColumn(column->Index());
    const bool titleImage = titleImages_ && title.ImageIndex() >= 0 && title.ImageIndex() < int(titleImages_->size());
    const QString caption = titleImage ? QString() : title.Caption();
    TSortMarkerEx marker = title.SortMarker();
    // The handler may change the font, background, marker and pressed state only when the column
    // has a field. Its marker, not the stored one, picks the sort glyph.
    if (column->GetField() && OnGetBtnParams) {
        TColor background = canvas_.Brush().Color();
        OnGetBtnParams(this, column, canvas_.Font(), background, marker, pressed);
        canvas_.Brush().SetColor(background);
    }
    // A single-line title sinks one pixel when pressed, other titles two. The caption also moves
    // right by the same amount through the margins.
    const bool singleLine = titleHeight_ == 0 && titleLines_ == 0 && !useMultiTitle_;
    int offset = 0;
    if (pressed) {
        offset = singleLine ? 1 : 2;
        rect.Top += offset;
    }
    TRect textRect = rect;
    const TSortMark mark = sortMarkPlace(title, marker, textRect);
    // When the whole grid or this column is selected, the title is drawn dark grey with white
    // text.
    if (selection_.SelectionType() == gstAll
        || (selection_.SelectionType() == gstColumns && selection_.Columns().Contains(column))) {
        canvas_.Brush().SetColor(RGB(64, 64, 64));
        canvas_.Font().SetColor(clWhite);
    }
    canvas_.FillRect(rect);
    // Vertical text is mirrored by hand like `WriteCellText`: alignment mirrored, with the
    // mirrored flag passed on.
    if (title.Orientation() == tohVertical) {
        TRect r = textRect;
        const TUnmirrored unmirrored(*this, r);
        WriteTextVerticalEx(canvas_, r, false, dx, dy + 2, caption,
                            unmirrored.painter ? mirrored(title.Alignment()) : title.Alignment(), tlBottom,
                            title.EndEllipsis(), unmirrored.painter != nullptr);
    } else if (singleLine) {
        OffsetRect(textRect, offset, 0);
        WriteCellText(textRect, false, dx, dy, caption, title.Alignment(), tlTop, false, title.EndEllipsis(), offset, -offset);
    } else {
        WriteCellText(textRect, false, dx, dy, caption, title.Alignment(), tlCenter, true, title.EndEllipsis(), offset, -offset);
    }
    // A title image replaces the caption, centred in multi-level titles and otherwise placed by
    // the title's alignment.
    if (titleImage)
        drawImageCentred((*titleImages_)[size_t(title.ImageIndex())], textRect, useMultiTitle_ ? taCenter : title.Alignment());
    drawSortMark(mark, rect, textRect, offset, selection_.SelectionType() == gstAll);
}

void TCustomDBGridEx::drawImageCentred(const QImage& image, const TRect& area, TAlignment alignment)
{
    // Centred by default, or two pixels from the left or right edge. For example, a 16-pixel image
    // in a 100-pixel area starts 42 pixels in.
    int x = area.Left + (area.Width() - image.width()) / 2;
    if (alignment == taLeftJustify)
        x = area.Left + 2;
    else if (alignment == taRightJustify)
        x = area.Right - image.width() - 2;
    const int y = area.Top + (area.Height() - image.height()) / 2;
    // Clipped to the cell, within the clip the paint already has.
    const bool clipped = canvas_.HasClip();
    const QRegion kept = clipped ? canvas_.ClipRegion() : QRegion();
    canvas_.IntersectClipRect(area);
    canvas_.DrawImage(TRect(x, y, x + image.width(), y + image.height()), image);
    if (clipped)
        canvas_.SetClipRegion(kept);
    else
        canvas_.ClearClip();
}

void TCustomDBGridEx::drawMultiTitleCell(int dataCol, TColumnEx* column, const TRect& cell, int dx, int dy)
{
    THeadTreeNode* leaf = TitleLeaf(dataCol);
    const bool selected = selection_.SelectionType() == gstAll;
    const bool edges = has(optionsEx_, dghFixed3D);
    // The leaf's own band, from under its parent to the bottom of the title.
    TRect band(cell.Left, std::max(cell.Top, cell.Bottom - leaf->Height), cell.Right, cell.Bottom);
    canvas_.Font().Assign(column->Title().GetFont());
    canvas_.Brush().SetColor(column->Title().Color());
    const bool pressed = titlePressedDown_ && pressedTitle_ == DataToRawColumn(dataCol);
    TSortMarkerEx marker = column->Title().SortMarker();
    if (column->GetField() && OnGetBtnParams) {
        TColor background = canvas_.Brush().Color();
        OnGetBtnParams(this, column, canvas_.Font(), background, marker, pressed);
        canvas_.Brush().SetColor(background);
    }
    if (selected) {
        canvas_.Brush().SetColor(RGB(64, 64, 64));
        canvas_.Font().SetColor(clWhite);
    }
    canvas_.FillRect(band);
    // Pressed, the caption sinks with the edge: by the offset of titles that are not single-line.
    const int offset = pressed ? 2 : 0;
    TRect text = band;
    if (edges)
        InflateRect(text, -1, -1);
    // The caption starts three pixels below the band's top, one less with edges, plus two when
    // pressed. For example, a band at 40 with edges, pressed, gives 44.
    text.Top = band.Top + 3 - (edges ? 1 : 0) + offset;
    const TSortMark mark = sortMarkPlace(column->Title(), marker, text);
    WriteCellText(text, false, dx, dy, leaf->Text, taCenter, tlCenter, true, column->Title().EndEllipsis(), offset,
                  -offset);
    drawSortMark(mark, band, text, offset, selected);
    if (edges)
        DrawEdgeEx(band, pressed, false, true, true);
    // The parents above, each once per paint, over the span of all their leaves.
    int left = cell.Left;
    // Climbs from the leaf towards the title root. At each level `left` moves back over the
    // parent's earlier children, each width plus its line, so it ends at the parent's left edge.
    // This happens even for a parent already drawn, so the ancestors above still get the right
    // `left`.
    for (THeadTreeNode* child = leaf; child->Host && child->Host != &titleRoot_; child = child->Host) {
        THeadTreeNode* parent = child->Host;
        for (THeadTreeNode* n = parent->Child; n != child; n = n->Next)
            left -= n->Width + n->LineWidth;
        if (parent->Drawn)
            continue;
        parent->Drawn = true;
        // The parent's top is the cell's top plus the heights of all its own ancestors below the
        // root.
        int top = cell.Top;
        for (THeadTreeNode* a = parent->Host; a && a != &titleRoot_; a = a->Host)
            top += a->Height;
        TRect r(left, top, left + parent->Width, top + parent->Height);
        canvas_.Font().Assign(titleFont_);
        canvas_.Brush().SetColor(selected ? RGB(64, 64, 64) : ColumnDefValues().Title().Color());
        if (selected)
            canvas_.Font().SetColor(clWhite);
        canvas_.FillRect(r);
        TRect t = r;
        InflateRect(t, -1, -1);
        WriteCellText(t, false, 1, 1, parent->Text, taCenter, tlCenter, true, false, 0, 0);
        // With row lines, the edge stops one pixel short so the line drawn next, in the fixed-line
        // colour, keeps the bottom pixel.
        if (edges)
            DrawEdgeEx(TRect(r.Left, r.Top, r.Right, r.Bottom - (has(options_, dgRowLines) ? 1 : 0)), false, false, true, true);
        if (has(options_, dgRowLines)) {
            canvas_.Brush().SetColor(flat_ ? clGray : clBlack);
            canvas_.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        }
    }
}

bool TCustomDBGridEx::HighlightCell(int dataCol, int, const QString&, TGridDrawState& state)
{
    // A multi-selected record (checked by the bookmark of the link's active record) is highlighted
    // whatever the state.
    if (has(options_, dgMultiSelect) && linkActive()) {
        if (selection_.DataCellSelected(dataCol, gridbookmark::ActiveBookmark(dataLink_.DataSet())))
            return true;
    }
    // `drawDataRowCell` has moved the active record to the drawn row, so this compares the drawn
    // row with the grid's current row.
    const bool currentRow = dataLink_.ActiveRecord() + titleOffset_ == Row();
    bool focusHighlight = GridFocused() && has(optionsEx_, dghHighlightFocus);
    // Row highlighting marks the current row's other cells as selected, but only while nothing is
    // selected.
    if (has(optionsEx_, dghRowHighlight) && currentRow && selection_.SelectionType() == gstNon
        && DataToRawColumn(dataCol) != Col()) {
        focusHighlight = true;
        state |= gdSelected;
    }
    if (!(state & gdSelected))
        return false;
    // A selected cell shows as selected only if the selection is always shown or the focus
    // highlight applies. During an update lock, only with row select.
    if (!has(options_, dgAlwaysShowSelection) && !focusHighlight)
        return false;
    return updateLock_ == 0 || has(options_, dgRowSelect);
}

void TCustomDBGridEx::drawDataRowCell(int dc, int dr, TColumnEx* column, TRect rect, int dx, int dy,
                                      TGridDrawState state)
{
    // The link's active record moves to the drawn row so that the column's text, image index and
    // checkbox state read that record. The guard moves it back even when a handler throws.
    const int saved = dataLink_.ActiveRecord();
    dataLink_.SetActiveRecord(dr);
    const rtl::TScopeGuard activeBack([&] { dataLink_.SetActiveRecord(saved); });
    canvas_.Font().Assign(column->Font());
    canvas_.Brush().SetColor(column->Color());
    const QString text = column->DisplayText();
    // A highlighted cell adds `gdSelected`, so the handlers and the focus test below see it as
    // selected.
    if (HighlightCell(dc, dr, text, state)) {
        canvas_.Brush().SetColor(clHighlight);
        canvas_.Font().SetColor(clHighlightText);
        state |= gdSelected;
    }
    const TColumnExType type = column->GetColumnType();
    cellParams_.State = state;
    cellParams_.Font = &canvas_.Font();
    cellParams_.Alignment = column->Alignment();
    cellParams_.Background = canvas_.Brush().Color();
    cellParams_.Text = text;
    cellParams_.ImageIndex = type == ctKeyImageList ? column->GetImageIndex() : -1;
    cellParams_.CheckboxState = type == ctCheckboxes ? column->GetCheckboxState() : cbUnchecked;
    cellParams_.ReadOnly = column->ReadOnly();
    // The grid's handler runs first, then the column's own, and either may change the params. The
    // brush takes the background they leave.
    GetCellParams(column, canvas_.Font(), cellParams_.Background, state);
    column->GetColCellParams(false, cellParams_);
    canvas_.Brush().SetColor(cellParams_.Background);
    TRect textRect = rect;
    // An edit button shown at all times keeps its width free of text.
    if (column->AlwaysShowEditButton())
        textRect.Right -= column->EditButtonsWidth();
    if (defaultDrawing_ && !textRect.IsEmpty()) {
        switch (type) {
        case ctKeyImageList:
            canvas_.FillRect(textRect);
            if (const TImageListEx* images = column->ImageList();
                images && cellParams_.ImageIndex >= 0 && cellParams_.ImageIndex < int(images->size()))
                drawImageCentred((*images)[size_t(cellParams_.ImageIndex)], textRect, taCenter);
            break;
        case ctCheckboxes:
            canvas_.FillRect(textRect);
            PaintButtonControl(textRect, canvas_.Brush().Color(), bcsCheckboxEx, flat_, cellParams_.CheckboxState);
            break;
        default:
            WriteCellText(textRect, true, dx, dy, cellParams_.Text, cellParams_.Alignment, tlTop,
                          column->WordWrap() && multiLineRows_, column->EndEllipsis(), 0, 0);
            // The search match is marked only on the record that was current before the switch, in
            // the selected column.
            if (inplaceSearching_ && dr == saved && dc == SelectedIndex())
                drawSearchMatch(textRect, dx, dy, cellParams_.Text, cellParams_.Alignment);
            break;
        }
    }
    // The data-cell handler runs only while the columns are in their default state. The
    // column-cell handler runs for every data cell.
    if (columns_->State() == csDefault)
        DrawDataCell(rect, column->GetField(), state);
    DrawColumnCell(rect, dc, column, state);
    // The focus rectangle is drawn on the cell's full rectangle, only for the focused cell of a
    // grid that is active, unlocked and not in row select.
    if (defaultDrawing_ && (state & gdFocused) && (has(options_, dgAlwaysShowSelection) || GridFocused())
        && !has(options_, dgRowSelect) && updateLock_ == 0 && IsActiveControl())
        canvas_.DrawFocusRect(rect);
}

void TCustomDBGridEx::drawIndicatorCell(int dr, TRect rect, TGridDrawState, int dx)
{
    const int F = footerRowCount_;
    const int S = RowCount() - F - 1 - titleOffset_;
    // The row just above the footers takes the grid colour, unless frozen cells are 3D.
    canvas_.Brush().SetColor((F > 0 && dr == S && !has(optionsEx_, dghFrozen3D)) ? color_ : fixedColor_);
    if (!linkActive()) {
        canvas_.FillRect(rect);
        return;
    }
    const bool recordRow = dr >= 0 && dr < dataLink_.RecordCount();
    bool multiSelected = false;
    // A record row is checked for multi-selection at its own record, with the active record put
    // back after. The other rows count as selected only when the whole grid is.
    if (recordRow && has(options_, dgMultiSelect)) {
        const int saved = dataLink_.ActiveRecord();
        dataLink_.SetActiveRecord(dr);
        multiSelected = selection_.DataCellSelected(-1, gridbookmark::ActiveBookmark(dataLink_.DataSet()));
        dataLink_.SetActiveRecord(saved);
    } else if (!recordRow) {
        multiSelected = selection_.SelectionType() == gstAll;
    }
    if (multiSelected)
        canvas_.Brush().SetColor(RGB(64, 64, 64));
    canvas_.FillRect(rect);
    const bool current = recordRow && dr == dataLink_.ActiveRecord();
    if (!current && !multiSelected)
        return;
    int glyph = -1;
    switch (dataLink_.DataSet()->State()) {
    // The dataset state picks the glyph for the current row. A multi-selected row that is not
    // current keeps only its dark fill.
    case dsBrowse: if (current) glyph = multiSelected ? gridglyphs::ArrowOnDark : gridglyphs::Arrow; break;
    case dsEdit: glyph = current ? gridglyphs::Edit : -1; break;
    case dsInsert: glyph = current ? gridglyphs::Insert : -1; break;
    default: glyph = current ? gridglyphs::Arrow : -1; break;
    }
    if (current && inplaceSearching_)
        glyph = 6;  // the search's own arrow
    // The current row's raw grid index is recorded whether or not a glyph follows.
    if (current)
        currentIndicatorRow_ = dr + titleOffset_;
    if (glyph < 0)
        return;
    const QImage& g = indicatorGlyphs_[size_t(glyph)];
    // The glyph is right-aligned, `dx` pixels from the edge, and centred vertically.
    const int x = rect.Right - g.width() - dx;
    const int y = (rect.Top + rect.Bottom - g.height()) / 2;
    canvas_.DrawImage(TRect(x, y, x + g.width(), y + g.height()), g);
}

bool TCustomDBGridEx::columnMarked(TColumnEx* column)
{
    // A column is marked when the whole grid is selected, or when a column selection contains it.
    // The separator row and the footers use this.
    return selection_.SelectionType() == gstAll
           || (selection_.SelectionType() == gstColumns && selection_.Columns().Contains(column));
}

// `fr` counts footer rows from 0. The footer handler runs after the default drawing, so it paints
// over it.
void TCustomDBGridEx::drawFooterRowCell(int dc, int fr, TColumnEx* column, TRect rect, TGridDrawState state)
{
    TColumnFooterEx& footer = column->UsedFooter(fr);
    canvas_.Font().Assign(footer.Font());
    canvas_.Brush().SetColor(footer.Color());
    if (columnMarked(column)) {
        canvas_.Brush().SetColor(clHighlight);
        canvas_.Font().SetColor(clHighlightText);
    }
    if (defaultDrawing_)
        DefaultDrawFooterCell(rect, dc, fr, column, state);
    else
        canvas_.FillRect(rect);
    if (OnDrawFooterCell)
        OnDrawFooterCell(this, dc, fr, column, rect, state);
}

void TCustomDBGridEx::DefaultDrawFooterCell(const TRect& r, int dataCol, int row, TColumnEx* column, TGridDrawState state)
{
    TRect rect = r;
    int dx = 2;
    // A 3D footer loses one more pixel on each side, with text one pixel from the border.
    if (has(optionsEx_, dghFooter3D)) {
        InflateRect(rect, -1, -1);
        dx = 1;
    }
    const int dy = dx - (flat_ ? 1 : 0);
    TColumnFooterEx& footer = column->UsedFooter(row);
    // The handler can change the computed text, font, background and alignment before they are
    // written.
    QString text = GetFooterValue(row, column);
    TColor background = canvas_.Brush().Color();
    TAlignment alignment = footer.Alignment();
    GetFooterParams(dataCol, row, column, canvas_.Font(), background, alignment, state, text);
    canvas_.Brush().SetColor(background);
    WriteCellText(rect, true, dx, dy, text, alignment, tlTop, footer.WordWrap() && multiLineRows_, footer.EndEllipsis(), 0, 0);
}

void TCustomDBGridEx::GetFooterParams(int dataCol, int row, TColumnEx* column, TFont& font, TColor& background,
                                      TAlignment& alignment, TGridDrawState state, QString& text)
{
    if (OnGetFooterParams)
        OnGetFooterParams(this, dataCol, row, column, font, background, alignment, state, text);
}

QString TCustomDBGridEx::GetFooterValue(int row, TColumnEx* column)
{
    TColumnFooterEx& footer = column->UsedFooter(row);
    TDataSet* ds = dataLink_.DataSet();
    switch (footer.ValueType()) {
    case fvtSum:
    case fvtAvg: {
        // A footer without its own field name sums the column's field. No such field gives `"0"`,
        // and a missing sum counts as 0.
        const QString name = footer.FieldName().isEmpty() ? column->FieldName() : footer.FieldName();
        TField* f = ds ? ds->FindField(name) : nullptr;
        if (!f)
            return QStringLiteral("0");
        const TDBSum* s = sumList_.SumCollection().GetSumByOpAndFName(footer.ValueType() == fvtSum ? goSum : goAvg, name);
        const double v = s ? s->Value() : 0.0;
        auto* numeric = dynamic_cast<TNumericField*>(f);
        const QString format = numeric ? numeric->DisplayFormat() : QString();
        switch (f->DataType()) {
        case ftFloat:
        case ftCurrency:
        case ftBCD: {
            auto* ff = dynamic_cast<TFloatField*>(f);
            // A display format comes first, currency formatting for BCD. A currency field then
            // gets currency format with 15 digits and the locale's currency decimals. Anything
            // else gets the plain float text.
            if (!format.isEmpty())
                return f->DataType() == ftBCD ? rtl::FormatCurr(format, v) : rtl::FormatFloat(format, v);
            if (ff && ff->Currency())
                return rtl::FloatToStrF(v, rtl::TFloatFormat::ffCurrency, 15, rtl::formatSettings().CurrencyDecimals);
            return rtl::FloatToStr(v);
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            if (!format.isEmpty())
                return rtl::FormatFloat(format, v);
            // With no format, integer fields show the sum rounded to the nearest whole number, so
            // an average of 2.5 shows 3.
            return QString::number(qint64(std::llround(v)));
        default:
            return QStringLiteral("0");
        }
    }
    case fvtCount: {
        // The count is looked up under an empty field name.
        const TDBSum* s = sumList_.SumCollection().GetSumByOpAndFName(goCount, QString());
        return rtl::FloatToStr(s ? s->Value() : 0.0);
    }
    case fvtFieldValue: {
        // The field's text at the active record, and only while the dataset is open.
        TField* f = ds && ds->Active() ? ds->FindField(footer.FieldName()) : nullptr;
        return f ? f->Text() : QString();
    }
    case fvtStaticText:
        return footer.Value();
    default:
        return {};
    }
}

void TCustomDBGridEx::InvalidateFooter()
{
    if (footerRowCount_ <= 0)
        return;
    // Repaints every column of the last `footerRowCount_` rows.
    InvalidateRect(BoxRect(0, RowCount() - footerRowCount_, ColCount() - 1, RowCount() - 1));
}

void TCustomDBGridEx::GetCellParams(TColumnEx* column, TFont& font, TColor& background, TGridDrawState state)
{
    if (OnGetCellParams)
        OnGetCellParams(this, column, font, background, state);
}

void TCustomDBGridEx::DrawColumnCell(const TRect& rect, int dataCol, TColumnEx* column, TGridDrawState state)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, rect, dataCol, column, state);
}

void TCustomDBGridEx::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state)
{
    if (OnDrawDataCell)
        OnDrawDataCell(this, rect, field, state);
}

// Mirrored like `WriteCellText`, with a two-pixel margin and the field's own alignment. A null
// field writes empty text, left-aligned.
void TCustomDBGridEx::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState)
{
    const QString text = field ? field->DisplayText() : QString();
    TAlignment a = field ? field->Alignment() : taLeftJustify;
    TRect r = rect;
    const TUnmirrored unmirrored(*this, r);
    if (unmirrored.painter)
        a = mirrored(a);
    WriteText(canvas_, r, 2, 2, text, a);
}

// Draws from the column's own values at the link's active record, with none of the
// handler-adjusted params or the edit-button room that `drawDataRowCell` uses.
void TCustomDBGridEx::DefaultDrawColumnCell(const TRect& rect, int, TColumnEx* column, TGridDrawState)
{
    int dx = 2;
    const int dy = dx - (flat_ ? 1 : 0);
    switch (column->GetColumnType()) {
    case ctKeyImageList: {
        canvas_.FillRect(rect);
        const int i = column->GetImageIndex();
        if (const TImageListEx* images = column->ImageList(); images && i >= 0 && i < int(images->size()))
            drawImageCentred((*images)[size_t(i)], rect, taCenter);
        break;
    }
    case ctCheckboxes:
        canvas_.FillRect(rect);
        PaintButtonControl(rect, canvas_.Brush().Color(), bcsCheckboxEx, flat_, column->GetCheckboxState());
        break;
    default:
        WriteCellText(rect, true, dx, dy, column->DisplayText(), column->Alignment(), tlTop,
                      column->WordWrap() && multiLineRows_, column->EndEllipsis(), 0, 0);
        break;
    }
}

QImage TCustomDBGridEx::RenderToImage()
{
    // The grid renders itself to a pixmap, which is then turned into an image.
    return grab().toImage();
}

/*
 * Keeps a rectangular cell selection as two corners, an anchor and a moving shift corner, each a
 * data column and a record bookmark, and repaints only the cells a change touches. Select moves
 * the corners and switches the grid's selection type between rectangle and none. invalidateChange
 * turns the old and new corners into viewport rectangles through BoxRect, which walks the data
 * link's window of records to map bookmarks to rows. TopRow, BottomRow, LeftCol and RightCol order
 * the corners, and DataCellSelected, VisibleColumns and ForEachRow build on them. An anchorCol_ of
 * -1 means there is no rectangle.
 */
#include "grid/DBGridExSelectionRect.h"
#include "grid/DBGridEx.h"
#include "grid/GridError.h"
#include "platform/data/DataSet.h"

int TDBGridExSelectionRect::compare(const QByteArray& a, const QByteArray& b) const
{
    // Negative, zero or positive as a comes before, equals or follows b in the grid's bookmark
    // order.
    return grid_->SelectedRows().Compare(a, b);
}

void TDBGridExSelectionRect::checkActive(const char* text) const
{
    // Throws with text as the message when the grid has no data set or it is closed.
    TDataSet* ds = grid_->DataLink()->DataSet();
    if (!ds || !ds->Active())
        throw EInvalidGridOperation(QString::fromLatin1(text));
}

void TDBGridExSelectionRect::Select(int col, const QByteArray& bookmark, bool extend)
{
    TDBGridExSelection& sel = grid_->Selection();
    // Any other kind of selection is dropped first, so a rectangle never stands beside selected
    // records or columns.
    if (sel.SelectionType() != gstRectangle)
        sel.Clear();
    // The old type and corners are saved before any change so the repaint below can cover what the
    // old rectangle drew.
    const TDBGridExSelectionType oldType = sel.SelectionType();
    const int oldAnchorCol = anchorCol_, oldShiftCol = shiftCol_;
    const QByteArray oldAnchorRow = anchorRow_, oldShiftRow = shiftRow_;
    // With no anchor yet, or without extend, the anchor moves to the clicked cell; extending keeps
    // the anchor and moves only the shift corner.
    if (anchorCol_ == -1 || !extend) {
        anchorCol_ = col;
        anchorRow_ = bookmark;
    }
    shiftCol_ = col;
    shiftRow_ = bookmark;
    // Both corners on one cell is only the current cell, not a rectangle, so the type falls back
    // to none; a click without extend on column 3 puts both corners on column 3 and that bookmark.
    if (anchorCol_ == shiftCol_ && compare(anchorRow_, shiftRow_) == 0) {
        if (sel.SelectionType() == gstRectangle)
            sel.SetSelectionType(gstNon);
    } else {
        sel.SetSelectionType(gstRectangle);
    }
    // A rectangle that comes or goes changes every cell of it, the common ones too.
    if (oldType != sel.SelectionType())
        invalidateChange(-1, {}, -1, {});
    // Repaints the cells whose membership differs between the old and the new rectangle.
    invalidateChange(oldAnchorCol, oldAnchorRow, oldShiftCol, oldShiftRow);
}

void TDBGridExSelectionRect::invalidateChange(int oldAnchorCol, const QByteArray& oldAnchorRow, int oldShiftCol,
                                              const QByteArray& oldShiftRow)
{
    // While the grid is hidden or its link closed nothing is drawn, so nothing needs repainting.
    if (!grid_->isVisible() || !grid_->DataLink()->Active())
        return;
    // A negative anchor column means no rectangle and gives an empty QRect.
    const QRect now = anchorCol_ < 0 ? QRect() : BoxRect(anchorCol_, anchorRow_, shiftCol_, shiftRow_);
    const QRect before = oldAnchorCol < 0 ? QRect() : BoxRect(oldAnchorCol, oldAnchorRow, oldShiftCol, oldShiftRow);
    // With either one empty or the two apart, no cell is common, so both are repainted whole.
    if (before.isEmpty() || now.isEmpty() || !before.intersects(now)) {
        grid_->InvalidateRect(before);
        grid_->InvalidateRect(now);
        return;
    }
    // The cells that changed lie in at most four strips: the parts of the union outside the common part.
    const QRect common = before.intersected(now);
    const QRect all = before.united(now);
    // With before at 0..4 by 0..4 and now at 2..6 by 2..6: common is 2..4 by 2..4 and the union
    // 0..6 by 0..6; the strips are the top rows 0..1, the bottom rows 5..6, and the left columns
    // 0..1 and right columns 5..6 across rows 2..4.
    const QRect strips[] = {
        QRect(QPoint(all.left(), all.top()), QPoint(all.right(), common.top() - 1)),
        QRect(QPoint(all.left(), common.bottom() + 1), QPoint(all.right(), all.bottom())),
        QRect(QPoint(all.left(), common.top()), QPoint(common.left() - 1, common.bottom())),
        QRect(QPoint(common.right() + 1, common.top()), QPoint(all.right(), common.bottom())),
    };
    // A strip with no extent, as when the two share an edge, comes out invalid and is skipped.
    for (const QRect& strip : strips)
        if (strip.isValid())
            grid_->InvalidateRect(strip);
}

QRect TDBGridExSelectionRect::BoxRect(int leftCol, const QByteArray& topRow, int rightCol,
                                      const QByteArray& bottomRow) const
{
    TGridDataLinkEx* link = grid_->DataLink();
    TDataSet* ds = link->DataSet();
    // Without an open link or a data set no record can be placed on a row.
    if (!link->Active() || !ds)
        return {};
    // The corners are put in order: left column no greater than right, top bookmark no later than
    // bottom in data-set order.
    if (leftCol > rightCol)
        std::swap(leftCol, rightCol);
    QByteArray top = topRow, bottom = bottomRow;
    if (compare(top, bottom) > 0)
        std::swap(top, bottom);
    // The window's records and their bookmarks.
    const int count = link->RecordCount();
    QList<QByteArray> shown;
    {
        // Each record of the window is made active in turn to read its bookmark; the saved active
        // record is put back afterwards, so the walk leaves the link on the record it was on.
        const int saved = link->ActiveRecord();
        for (int i = 0; i < count; ++i) {
            link->SetActiveRecord(i);
            shown << ds->ActiveBookmark();
        }
        link->SetActiveRecord(saved);
    }
    // With no records in the window no row of the rectangle can be shown.
    if (shown.isEmpty())
        return {};
    // A top corner above the window starts at its first row, one below it after its last; a bottom
    // corner below the window ends at its last row, one above it before its first.
    int topIndex = int(shown.indexOf(top));
    // A top corner outside the window lies either before its first record, giving index 0, or
    // after it, giving count; with 10 rows shown, a top after them gives 10.
    if (topIndex < 0)
        topIndex = compare(top, shown.front()) < 0 ? 0 : count;
    // A bottom corner outside the window after its last row gives count - 1, before its first
    // gives -1, and any other gives count.
    int bottomIndex = int(shown.indexOf(bottom));
    if (bottomIndex < 0)
        bottomIndex = compare(bottom, shown.back()) > 0 ? count - 1 : (compare(bottom, shown.front()) < 0 ? -1 : count);
    // A rectangle wholly below the window (top at count) or wholly above it (bottom at -1 under
    // top 0) has no cell on screen.
    if (topIndex > bottomIndex || topIndex >= count)
        return {};
    // Window row i is grid row i plus the title offset, and data columns are converted to the
    // grid's raw column numbers before measuring.
    const int offset = grid_->TitleOffset();
    return grid_->BoxRect(grid_->DataToRawColumn(leftCol), offset + topIndex, grid_->DataToRawColumn(rightCol),
                          offset + bottomIndex);
}

void TDBGridExSelectionRect::Clear()
{
    // The old extent is not worked out here; the whole grid is repainted instead.
    anchorCol_ = shiftCol_ = -1;
    anchorRow_.clear();
    shiftRow_.clear();
    grid_->InvalidateGrid();
}

QByteArray TDBGridExSelectionRect::TopRow() const
{
    checkActive("Error in TDBGridExSelectionRect.GetTopRow");
    // When the two bookmarks compare equal the anchor's is returned.
    return compare(anchorRow_, shiftRow_) < 1 ? anchorRow_ : shiftRow_;
}

QByteArray TDBGridExSelectionRect::BottomRow() const
{
    checkActive("Error in TDBGridExSelectionRect.GetBottomRow");
    return compare(anchorRow_, shiftRow_) < 0 ? shiftRow_ : anchorRow_;
}

// With no rectangle both corners are -1, so LeftCol and RightCol both give -1.
int TDBGridExSelectionRect::LeftCol() const { return std::min(anchorCol_, shiftCol_); }
int TDBGridExSelectionRect::RightCol() const { return std::max(anchorCol_, shiftCol_); }

bool TDBGridExSelectionRect::DataCellSelected(int col, const QByteArray& bookmark) const
{
    checkActive("Error in function TDBGridExSelectionRect.CellSelected");
    // checkActive runs first, so a closed data set throws even when nothing is selected.
    if (anchorCol_ < 0)
        return false;
    // Inclusive on all four sides: a cell on a corner's row or column is selected.
    return compare(TopRow(), bookmark) <= 0 && compare(bookmark, BottomRow()) <= 0 && LeftCol() <= col
           && col <= RightCol();
}

TColumnsExList TDBGridExSelectionRect::VisibleColumns() const
{
    TColumnsExList columns;
    TDBGridColumnsEx& all = grid_->Columns();
    // The start is held at 0 or more since LeftCol is -1 without a rectangle; then RightCol is -1
    // as well and no column is taken. Hidden columns inside the span are left out.
    for (int i = std::max(0, LeftCol()); i <= RightCol() && i < all.Count(); ++i)
        if (all[i]->Visible())
            columns.append(all[i]);
    return columns;
}

void TDBGridExSelectionRect::ForEachRow(const std::function<bool()>& each) const
{
    // Moves the data set's current record, so each sees the row as current, and the data set stays
    // on the last row visited.
    TDataSet* ds = grid_->DataLink()->DataSet();
    const QByteArray bottom = BottomRow();
    ds->GotoBookmark(TopRow());
    // each runs before the test, so the top row is visited first; the loop then ends on the bottom
    // bookmark, at the end of the data, or when each answers false.
    while (each() && ds->CompareBookmarks(ds->GetBookmark(), bottom) != 0) {
        ds->Next();
        if (ds->Eof())
            break;
    }
}

// TCustomDBGridEx: the mouse: clicks and drags that select, title buttons, drag scrolling, the pointer.
#include "grid/DBGridEx.h"
#include "grid/GridGlyphs.h"
#include "grid/GridSettings.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <QApplication>

// Decides how a press on a data row changes the row selection. With Shift and multi-select on
// another row, it extends from the anchor through DoSelection; the anchor is taken anew when it is
// empty or its record is gone. Otherwise it moves to the row, then either toggles it (Ctrl, or no
// dghClearSelection) or clears everything and selects it.
void TCustomDBGridEx::selectRowAt(int dataRow, TShiftState shift, TMouseButton button)
{
    TDataSet* ds = dataLink_.DataSet();
    const int distance = dataRow - dataLink_.ActiveRecord();
    const bool shiftRows = (shift & ssShift) && has(options_, dgMultiSelect);
    if (shiftRows && distance != 0) {
        selecting_ = true;
        toggle_ = true;
        if (anchor_.isEmpty() || !ds->BookmarkValid(anchor_)) {
            anchor_ = ds->GetBookmark();
            anchorSelected_ = false;
        }
        DoSelection(true, distance, true, false);
        return;
    }
    selecting_ = false;
    if (distance != 0)
        ds->MoveBy(distance);
    if (!CanSelectType(gstRecordBookmarks))
        return;
    if ((shift & ssCtrl) || !has(optionsEx_, dghClearSelection)) {
        if (button == mbLeft)
            SetCurrentRowSelected(!CurrentRowSelected());
    } else if (button == mbLeft) {
        ClearSelection();
        SetCurrentRowSelected(true);
    }
    // A drag from here extends the selection row by row.
    anchor_ = ds->GetBookmark();
    // Stored as the opposite of the row's new state, so a drag gives each row passed that same
    // state: a row just selected makes DoSelection select the rows after it.
    anchorSelected_ = !CurrentRowSelected();
    toggle_ = (shift & ssCtrl) || !has(optionsEx_, dghClearSelection);
    selecting_ = true;
    dbState_ = dgsRowSelecting;
}

// Checks run in order: the column-selecting strip at a title's bottom, a title acting as a button,
// title sizing and moving, and last the data cells. The first match returns.
void TCustomDBGridEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    pressedTitle_ = -1;
    lastX_ = x;
    lastY_ = y;
    if (!AcquireFocus())
        return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridState st;
    int idx, pos, ofs;
    CalcSizingState(x, y, st, idx, pos, ofs, di);
    const TGridCoord hit = MouseCoord(x, y);
    if (st == gsNormal && columnStripAt(x, y)) {
        // The lowest pixels of a title select whole columns.
        TColumnEx* column = columns_->Items(RawToDataColumn(hit.X));
        if (shift & ssShift)
            selection_.Columns().SelectShift(column);
        else if (shift & ssCtrl)
            selection_.Columns().InvertSelect(column);
        else
            selection_.Columns().Select(column, false);
        InvalidateGrid();
        dbState_ = dgsColSelecting;
        // The timer scrolls sideways while the pointer stays beyond the columns during the drag.
        ResetTimer(60);
        return;
    }
    if (st == gsNormal && hit.Y >= 0 && hit.Y < titleOffset_ && hit.X >= indicatorOffset_
        && RawToDataColumn(hit.X) < columns_->Count()) {
        // A title that acts as a button is tracked while the button is held.
        const TMouseButton b = button == mbRight && has(options_, dgColumnResize) ? mbLeft : button;
        TColumnEx* column = columns_->Items(RawToDataColumn(hit.X));
        if (b == mbLeft && CheckTitleButton(hit.X, column->Title().TitleButton())) {
            pressedTitle_ = hit.X;
            trackingTitle_ = true;
            pressX_ = x;
            pressY_ = y;
            TrackButton(x, y);
            return;
        }
    }
    if (st != gsNormal || (hit.Y >= 0 && hit.Y < titleOffset_)) {
        // Titles: sizing and moving as the base grid does, a press in the corner selects everything.
        if (st == gsNormal && hit.X == 0 && indicatorOffset_ > 0 && has(options_, dgMultiSelect) && linkActive()
            && CanSelectType(gstAll)) {
            // A press in the corner cell clears any selection, or else selects all, so repeated
            // presses switch between the two.
            if (selection_.SelectionType() != gstNon)
                selection_.Clear();
            else
                selection_.SelectAll();
            return;
        }
        if (has(options_, dgColumnResize) || st != gsNormal) {
            // Pending editor changes are pushed into the record before the base grid starts sizing
            // or moving columns.
            if (linkActive())
                dataLink_.UpdateRecord();
            TCustomGrid::MouseDown(button == mbRight && has(options_, dgColumnResize) ? mbLeft : button, shift, x, y);
        }
        if (hit.X >= indicatorOffset_)
            pressedTitle_ = -1;
        return;
    }
    if (!linkActive() || hit.X < 0 || hit.Y < 0)
        return;
    // Example: with one title row, a press on grid row 3 is data row 2 in the visible buffer.
    const int dataRow = hit.Y - titleOffset_;
    if (dataRow >= dataLink_.RecordCount())
        return;  // footer or empty rows
    pressedCell_ = hit;
    pressedDouble_ = (shift & ssDouble) != 0;
    BeginUpdate();
    {
        // EndUpdate runs even if a data set call below raises, so the update count never stays
        // raised.
        const rtl::TScopeGuard endUpdate([this] { EndUpdate(); });
        TDataSet* ds = dataLink_.DataSet();
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            dataLink_.UpdateRecord();
        HideEditor();
        const bool rowGesture = has(options_, dgRowSelect) || hit.X < indicatorOffset_;
        const bool cellRects = !has(options_, dgRowSelect) && CanSelectType(gstRectangle);
        if (rowGesture || !cellRects) {
            selectRowAt(dataRow, shift, button);
            if (hit.X >= indicatorOffset_)
                MoveCol(hit.X, 0, false);
        } else {
            // Cells: a rectangle anchored at the clicked cell, or extended to it with Shift.
            const int oldCol = SelectedIndex();
            const QByteArray oldRow = ds->GetBookmark();
            ds->MoveBy(dataRow - dataLink_.ActiveRecord());
            MoveCol(hit.X, 0, false);
            const bool onSelected = selection_.DataCellSelected(SelectedIndex(), ds->GetBookmark());
            // A right press on a selected cell keeps the selection, so a menu can act on it; a
            // right press elsewhere clears it like a left one.
            if (!(shift & (ssCtrl | ssShift)) && has(optionsEx_, dghClearSelection)
                && (button != mbRight || !onSelected))
                ClearSelection();
            if (button == mbLeft && !ds->IsEmpty()) {
                // Shift when no rectangle exists yet first anchors one at the old cell, so the
                // rectangle spans from there to the clicked cell.
                if ((shift & ssShift) && selection_.SelectionType() != gstRectangle)
                    selection_.Rect().Select(oldCol, oldRow, false);
                selection_.Rect().Select(SelectedIndex(), ds->GetBookmark(), (shift & ssShift) != 0);
            }
            dbState_ = dgsRectSelecting;
        }
    }
    InvalidateGrid();
    if (dbState_ == dgsRowSelecting)
        ResetTimer(60);
    // A double click steps an image or check-box cell only when the column asks for double clicks;
    // Shift steps backwards.
    if (button == mbLeft && (shift & ssDouble)) {
        const int i = SelectedIndex();
        if (i >= 0 && i < columns_->Count()) {
            TColumnEx* c = columns_->Items(i);
            const TColumnExType t = c->GetColumnType();
            if ((t == ctKeyImageList || t == ctCheckboxes) && c->DblClickNextVal())
                c->SetNextFieldValue((shift & ssShift) ? -1.0 : 1.0);
        }
    }
}

void TCustomDBGridEx::MouseMove(TShiftState shift, int x, int y)
{
    lastX_ = x;
    lastY_ = y;
    // A title press becomes a column move once the pointer strays more than 3 pixels; the base
    // grid gets the original press replayed so the move starts where the button went down.
    if (trackingTitle_) {
        if (has(options_, dgColumnResize) && (std::abs(x - pressX_) > 3 || std::abs(y - pressY_) > 3)) {
            // The press turns into moving the column.
            StopTracking();
            TCustomGrid::MouseDown(mbLeft, 0, pressX_, pressY_);
            TCustomGrid::MouseMove(shift, x, y);
        } else {
            TrackButton(x, y);
        }
        return;
    }
    if (dbState_ == dgsColSelecting) {
        // The pointer is clamped into the client width and the title row, so a drag past either
        // side still selects the edge column.
        const TGridCoord hit = MouseCoord(std::clamp(x, 0, ClientWidth() - 1), 0);
        const int dc = RawToDataColumn(hit.X);
        if (dc >= 0 && dc < columns_->Count())
            selection_.Columns().SelectShift(columns_->Items(dc));
        return;
    }
    if (dbState_ == dgsRectSelecting && linkActive()) {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        // Each move advances the current record and column by at most one step toward the pointer;
        // the timer carries on when the pointer is outside the data area.
        const int cy = std::clamp(y, di.Vert.FixedBoundary, std::max(di.Vert.FixedBoundary, di.Vert.GridBoundary - 1));
        const int cx = std::clamp(x, di.Horz.FixedBoundary, std::max(di.Horz.FixedBoundary, di.Horz.GridBoundary - 1));
        const TGridCoord hit = MouseCoord(cx, cy);
        if (hit.Y >= titleOffset_) {
            // Rows under the pointer beyond the loaded records count as the last one.
            const int dataRow = std::min(hit.Y - titleOffset_, dataLink_.RecordCount() - 1);
            const int diff = dataRow - dataLink_.ActiveRecord();
            if (diff != 0)
                dataLink_.MoveBy(diff > 0 ? 1 : -1);
        }
        if (hit.X >= indicatorOffset_ && hit.X != Col())
            MoveCol(Col() + (hit.X > Col() ? 1 : -1), hit.X > Col() ? 1 : -1, false);
        if (CanSelectType(gstRectangle))
            selection_.Rect().Select(SelectedIndex(), dataLink_.DataSet()->GetBookmark(), true);
        keepDragScrolling(di, x, y);
        return;
    }
    if (dbState_ == dgsRowSelecting && linkActive()) {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        const int cy = std::clamp(y, di.Vert.FixedBoundary, std::max(di.Vert.FixedBoundary, di.Vert.GridBoundary - 1));
        // Right of the last column is no cell: the row is all that counts here.
        const int cx = std::clamp(x, 0, std::max(0, di.Horz.GridBoundary - 1));
        const TGridCoord hit = MouseCoord(cx, cy);
        if (hit.Y >= titleOffset_) {
            const int dataRow = std::min(hit.Y - titleOffset_, dataLink_.RecordCount() - 1);
            const int diff = dataRow - dataLink_.ActiveRecord();
            if (diff != 0)
                DoSelection(true, diff > 0 ? 1 : -1, true, false);
        }
        keepDragScrolling(di, x, y);
        return;
    }
    TCustomGrid::MouseMove(shift, x, y);
}

void TCustomDBGridEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // A title counts as clicked only when released over the same title it was pressed on.
    if (trackingTitle_) {
        const int col = pressedTitle_;
        const TGridCoord hit = MouseCoord(x, y);
        StopTracking();
        if (hit.X == col && hit.Y >= 0 && hit.Y < titleOffset_) {
            TColumnEx* column = columns_->Items(RawToDataColumn(col));
            DoTitleClick(RawToDataColumn(col), column);
            if (has(optionsEx_, dghAutoSortMarking)) {
                const bool ctrl = shift & ssCtrl;
                column->Title().SetNextSortMarkerValue(ctrl);
                // With Ctrl the change event waits for Ctrl to be released, so several columns can
                // be marked in one go and reported once.
                if (ctrl)
                    sortMarkingPending_ = true;
                else
                    DoSortMarkingChanged();
            }
            TitleClick(column);
        }
        return;
    }
    TGridState state = GridState();
    // A title pressed and released in place was clicked, not moved.
    if (state == gsColMoving && moveIndex_ == movePos_)
        state = gsNormal;
    const TDBGridExState wasState = dbState_;
    // The selecting state ends before the base grid handles the release.
    dbState_ = dgsNormal;
    StopTimer();
    if (wasState == dgsRowSelecting)
        selecting_ = false;
    TCustomGrid::MouseUp(button, shift, x, y);
    if (state == gsColSizing || state == gsColMoving)
        return;
    const TGridCoord hit = MouseCoord(x, y);
    if (button == mbRight && hit.Y >= titleOffset_ && hit.X >= indicatorOffset_ && linkActive()
        && hit.Y - titleOffset_ < dataLink_.RecordCount()) {
        // A column with a menu of its own shows it instead of the grid's.
        const int dc = RawToDataColumn(hit.X);
        // A right release on a data cell shows the column's own menu when it has one; the grid's
        // menu is not shown in that case.
        if (dc < columns_->Count())
            if (QMenu* menu = columns_->Items(dc)->PopupMenu())
                menu->popup(viewport()->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (hit.X < 0 || hit.Y < 0 || button != mbLeft)
        return;
    const TGridCoord pressed = pressedCell_;
    pressedCell_ = {-1, -1};
    if (hit.Y >= titleOffset_ && linkActive() && hit.Y - titleOffset_ < dataLink_.RecordCount()) {
        // A click on an image or check-box cell steps its value (a double click does that itself).
        if (hit.X == pressed.X && hit.Y == pressed.Y && !pressedDouble_ && !has(options_, dgRowSelect)
            && hit.X >= indicatorOffset_) {
            TColumnEx* c = columns_->Items(RawToDataColumn(hit.X));
            const TColumnExType t = c->GetColumnType();
            if ((t == ctKeyImageList || t == ctCheckboxes) && !c->DblClickNextVal() && c->CanModify(false))
                c->SetNextFieldValue((shift & ssShift) ? -1.0 : 1.0);
        }
        int dc = RawToDataColumn(hit.X);
        // A click on the indicator column falls back to the current column for CellClick.
        if (dc < 0)
            dc = SelectedIndex();
        if (dc >= 0 && dc < columns_->Count())
            CellClick(columns_->Items(dc));
    } else if (hit.Y < titleOffset_) {
        const int dc = RawToDataColumn(hit.X);
        if (dc >= 0 && dc < columns_->Count())
            TitleClick(columns_->Items(dc));
    }
}

void TCustomDBGridEx::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TCustomDBGridEx::MouseWheel(int steps, TShiftState shift)
{
    // One record per wheel event, whatever the step count; returning true marks the wheel handled.
    return steps > 0 ? DoMouseWheelUp(shift) : DoMouseWheelDown(shift);
}

bool TCustomDBGridEx::DoMouseWheelDown(TShiftState)
{
    if (linkActive())
        dataLink_.MoveBy(1);
    return true;
}

bool TCustomDBGridEx::DoMouseWheelUp(TShiftState)
{
    if (linkActive())
        dataLink_.MoveBy(-1);
    return true;
}

void TCustomDBGridEx::ResetTimer(int interval)
{
    // The timer is restarted only when it is stopped or its interval changes, so repeated calls
    // with the same interval do not keep postponing the next tick.
    if (!TimerActive(1) || interval != timerInterval_) {
        KillTimer(1);
        SetTimer(1, interval);
    }
    timerInterval_ = interval;
}

void TCustomDBGridEx::StopTimer()
{
    KillTimer(1);
    // -1 stands for no interval, so the next ResetTimer always restarts the timer.
    timerInterval_ = -1;
}

void TCustomDBGridEx::WMTimer(int id)
{
    // Timer 2 ends the in-place search; timer 1 drives drag scrolling and stops itself once no
    // drag is in progress.
    if (id == 2)
        StopInplaceSearch();
    else if (id == 1 && dbState_ != dgsNormal)
        TimerScroll();
    else if (id == 1)
        StopTimer();
}

void TCustomDBGridEx::TimerScroll()
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    if (dbState_ == dgsColSelecting) {
        // Selecting columns beyond the data area scrolls sideways and extends to the edge column.
        int interval = -1;
        if (lastX_ < di.Horz.FixedBoundary) {
            if (LeftCol() > FixedCols())
                SetLeftCol(LeftCol() - 1);
            const int dc = RawToDataColumn(LeftCol());
            if (dc >= 0 && dc < columns_->Count())
                selection_.Columns().SelectShift(columns_->Items(dc));
            // The speed grows with the distance: 5 pixels past the edge gives 150 ms, and 20 or
            // more gives 0. Inside the columns the interval stays -1 and the timer keeps its old
            // interval.
            interval = 200 - 10 * (di.Horz.FixedBoundary - lastX_);
        } else if (lastX_ > di.Horz.GridBoundary) {
            SetLeftCol(LeftCol() + 1);
            TGridDrawInfo now;
            CalcDrawInfo(now);
            const int dc = RawToDataColumn(now.Horz.LastFullVisibleCell);
            if (dc >= 0 && dc < columns_->Count())
                selection_.Columns().SelectShift(columns_->Items(dc));
            interval = 200 - 10 * (lastX_ - di.Horz.GridBoundary);
        }
        if (interval >= 0)
            ResetTimer(std::max(0, interval));
        return;
    }
    int vdir = 0, hdir = 0;
    const int d = outsideDataArea(di, lastX_, lastY_, vdir, hdir);
    if (vdir == 0 && hdir == 0) {
        StopTimer();
        return;
    }
    BeginUpdate();
    {
        const rtl::TScopeGuard endUpdate([this] { EndUpdate(); });
        // Example: 30 pixels below the rows moves 5 records a tick; 48 or more is capped at 8.
        // Less than 6 pixels moves no record.
        const int rows = vdir * std::min(d / 6, 8);
        if (dbState_ == dgsRectSelecting) {
            if (rows != 0)
                dataLink_.MoveBy(rows);
            if (hdir != 0)
                MoveCol(Col() + hdir, hdir, false);
            if (CanSelectType(gstRectangle))
                selection_.Rect().Select(SelectedIndex(), dataLink_.DataSet()->GetBookmark(), true);
        } else {
            if (rows != 0)
                DoSelection(true, rows, true, false);
            // A row selection dragged past a side scrolls the columns, one a tick, when tracking sideways.
            if (hdir != 0 && horzScrollBar_->Tracking())
                SetLeftCol(std::max(FixedCols(), LeftCol() + hdir));
        }
    }
    InvalidateGrid();
    // Example: a distance of 10 pixels ticks every 50 ms; 14 or more ticks at once.
    ResetTimer(std::max(0, 200 - 15 * d));
}

int TCustomDBGridEx::outsideDataArea(const TGridDrawInfo& di, int x, int y, int& vdir, int& hdir) const
{
    const int top = di.Vert.FixedBoundary;
    // With footers, the data area ends below the last visible data row, so the footer rows count
    // as outside and keep the drag scrolling.
    const int bottom = footerRowCount_ > 0 ? top + VisibleDataRowCount() * (DefaultRowHeight() + di.Vert.EffectiveLineWidth)
                                           : di.Vert.GridBoundary;
    // d is the larger of the vertical and horizontal distances; both directions are zero while the
    // point is inside.
    int d = 0;
    vdir = hdir = 0;
    if (y < top) {
        vdir = -1;
        d = top - y;
    } else if (y >= bottom) {
        vdir = 1;
        d = y - bottom + 1;
    }
    if (x < di.Horz.FixedBoundary) {
        hdir = -1;
        d = std::max(d, di.Horz.FixedBoundary - x);
    } else if (x >= di.Horz.GridBoundary) {
        hdir = 1;
        d = std::max(d, x - di.Horz.GridBoundary);
    }
    return d;
}

void TCustomDBGridEx::keepDragScrolling(const TGridDrawInfo& di, int x, int y)
{
    // The tick stops the timer once the pointer is back inside; leaving again must start it anew.
    int vdir = 0, hdir = 0;
    const int d = outsideDataArea(di, x, y, vdir, hdir);
    if ((vdir != 0 || hdir != 0) && !TimerActive(1))
        ResetTimer(std::max(0, 200 - 15 * d));
}

bool TCustomDBGridEx::CheckTitleButton(int aCol, bool enabled)
{
    const int dc = RawToDataColumn(aCol);
    if (dc < 0 || dc >= columns_->Count())
        return false;
    if (OnCheckButton)
        OnCheckButton(this, dc, columns_->Items(dc), enabled);
    // Returns enabled as it is after OnCheckButton has been called; columns that are not data
    // columns answer false.
    return enabled;
}

void TCustomDBGridEx::TrackButton(int x, int y)
{
    const TGridCoord hit = MouseCoord(x, y);
    const bool down = hit.X == pressedTitle_ && hit.Y >= 0 && hit.Y < titleOffset_;
    // The title row is redrawn only when the pressed look changes, not on every move.
    if (down != titlePressedDown_) {
        titlePressedDown_ = down;
        InvalidateRow(0);
    }
}

void TCustomDBGridEx::StopTracking()
{
    // The title row is redrawn only if a pressed look may still be shown.
    if (trackingTitle_ || titlePressedDown_)
        InvalidateRow(0);
    trackingTitle_ = false;
    titlePressedDown_ = false;
    pressedTitle_ = -1;
    StopTimer();
}

void TCustomDBGridEx::DoSortMarkingChanged()
{
    // Fires only while automatic sort marking is on.
    if (has(optionsEx_, dghAutoSortMarking) && OnSortMarkingChanged)
        OnSortMarkingChanged(this);
}

bool TCustomDBGridEx::columnStripAt(int x, int y)
{
    if (has(options_, dgRowSelect) || !CanSelectType(gstColumns) || !has(options_, dgTitles))
        return false;
    const TGridCoord hit = MouseCoord(x, y);
    if (hit.Y != 0 || hit.X < indicatorOffset_ || RawToDataColumn(hit.X) >= columns_->Count())
        return false;
    const QRect r = CellRect(hit.X, 0);
    // Example: a title cell from 0 to 19 with a 4-pixel area selects columns for y from 16 to 19.
    return y >= r.top() + r.height() - DBGridExSettings().ColSelectionAreaHeight;
}

QCursor TCustomDBGridEx::CursorAt(int x, int y)
{
    if (columnStripAt(x, y))
        return gridglyphs::ColumnSelectCursor();
    // Over the indicator of a grid that marks rows, the pointer says so.
    if (indicatorOffset_ > 0 && linkActive() && !dataLink_.DataSet()->IsEmpty() && has(options_, dgMultiSelect)
        && CanSelectType(gstRecordBookmarks)) {
        const TGridCoord hit = MouseCoord(x, y);
        // The row cursor shows only over the indicator cells of data rows, not over its title.
        if (hit.X == 0 && hit.Y >= titleOffset_)
            return gridglyphs::RowSelectCursor();
    }
    return TCustomGrid::CursorAt(x, y);
}

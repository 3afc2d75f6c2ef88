// TCustomDBGridEx: keys turned into record moves, column moves and selections, and the selection steps
// both keys and mouse use.
#include "grid/DBGridEx.h"
#include "grid/DBGridExClipboard.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <QApplication>

bool TCustomDBGridEx::CurrentRowSelected()
{
    // False whenever the data link is inactive, so the row selection is never asked then.
    return linkActive() && selectedRows_.GetCurrentRowSelected();
}

void TCustomDBGridEx::SetCurrentRowSelected(bool v)
{
    if (linkActive())
        selectedRows_.SetCurrentRowSelected(v);
}

// Moves the current record or column by direction steps, or to the first or last record when toEnd
// is set, and selects on the way when select is set. Cell mode grows a rectangle. Row mode walks
// one record at a time and applies the anchor's state to each row.
void TCustomDBGridEx::DoSelection(bool select, int direction, bool rowMode, bool toEnd)
{
    if (!linkActive())
        return;
    TDataSet* ds = dataLink_.DataSet();
    BeginUpdate();
    {
        const rtl::TScopeGuard endUpdate([this] { EndUpdate(); });
        if (!rowMode && !has(options_, dgRowSelect)) {
            const bool rect = select && CanSelectType(gstRectangle);
            // The rectangle starts at the cell left behind, so it spans from there to where the
            // move ends.
            if (rect && selection_.SelectionType() != gstRectangle) {
                selection_.Rect().Clear();
                selection_.Rect().Select(SelectedIndex(), ds->GetBookmark(), false);
            }
            if (toEnd)
                direction == 1 ? ds->Last() : ds->First();
            else
                ds->MoveBy(direction);
            if (rect)
                selection_.Rect().Select(SelectedIndex(), ds->GetBookmark(), true);
        } else {
            const bool canRows = select && CanSelectType(gstRecordBookmarks);
            int remaining = direction;
            const int sign = direction < 0 ? -1 : 1;
            // Stops when the count is used up or, with toEnd, when MoveBy can go no further.
            while (toEnd || remaining != 0) {
                bool addAfter = false;
                if (has(options_, dgMultiSelect)) {
                    if (!canRows) {
                        ClearSelection();
                    } else if (selecting_ && ds->BookmarkValid(anchor_)) {
                        // An anchor whose record was deleted meanwhile orders nothing; then the gesture
                        // starts anew below.
                        const int cmp = selectedRows_.Compare(ds->GetBookmark(), anchor_);
                        // Moving back toward the anchor gives the row left behind its earlier
                        // state; moving away selects the row reached. Example: anchor on record 5,
                        // current record 3, moving down: cmp is -1, which equals -sign, so record
                        // 3 is restored before moving to 4.
                        addAfter = cmp != -sign;
                        if (!addAfter)
                            SetCurrentRowSelected(toggle_ ? anchorSelected_ : false);
                    } else {
                        anchor_ = ds->GetBookmark();
                        anchorSelected_ = CurrentRowSelected();
                        SetCurrentRowSelected(toggle_ ? !anchorSelected_ : true);
                        selecting_ = true;
                        addAfter = true;
                    }
                }
                if (ds->MoveBy(sign) == 0)
                    break;
                if (addAfter && canRows)
                    SetCurrentRowSelected(toggle_ ? !anchorSelected_ : true);
                if (!toEnd)
                    remaining -= sign;
            }
        }
    }
    // Redraws only when no outer BeginUpdate is still open, so a caller that batches steps draws
    // once.
    if (updateLock_ == 0)
        InvalidateGrid();
}

void TCustomDBGridEx::deleteSelectedOrCurrent()
{
    TDataSet* ds = dataLink_.DataSet();
    if (!ds || readOnly_ || ds->IsEmpty() || !ds->CanModify() || !has(allowedOperations_, alopDeleteEx))
        return;
    const int n = selectedRows_.Count();
    // One selected row or none asks about the current record; two or more ask about the selection.
    const QString text = n < 2 ? QStringLiteral("Delete record?") : QStringLiteral("Delete all selected records?");
    if (!ConfirmDelete(text))
        return;
    // With a row selection its rows are deleted; otherwise the current record is.
    if (n > 0)
        selectedRows_.Delete();
    else
        ds->Delete();
}

void TCustomDBGridEx::tabStep(bool backward)
{
    ClearSelection();
    const int start = Col();
    int c = start;
    const int first = indicatorOffset_, last = ColCount() - 1;
    TDataSet* ds = dataLink_.DataSet();
    // Columns with zero width are passed over. Past the last column it moves to the next record,
    // and before the first to the previous one. The guard and the return on reaching the start
    // column end the walk when no column is visible.
    for (int guard = 0; guard < 2 * ColCount() + 2; ++guard) {
        if (backward) {
            if (--c < first) {
                // At the start of the data set backward tabbing stops instead of wrapping.
                if (!ds || ds->Bof() || ds->MoveBy(-1) == 0)
                    return;
                c = last;
            }
        } else if (++c > last) {
            if (!ds || ds->MoveBy(1) == 0)
                return;
            c = first;
        }
        if (c == start)
            return;
        if (ColWidths(c) > 0) {
            MoveCol(c, 0, false);
            return;
        }
    }
}

void TCustomDBGridEx::KeyDown(int& key, TShiftState shift)
{
    // Set before anything else, since DoSelection and the mouse code read it during this key.
    toggle_ = (shift & ssCtrl) || !has(optionsEx_, dghClearSelection);
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    // OnKeyDown may zero the key to take it over.
    if (key == 0 || !linkActive())
        return;
    if (handleSearchKey(key, shift)) {
        key = 0;
        return;
    }
    TDataSet* ds = dataLink_.DataSet();
    const bool ctrl = shift & ssCtrl;
    const bool shiftHeld = shift & ssShift;
    const bool multi = has(options_, dgMultiSelect);
    const int page = VisibleDataRowCount();
    // A grid with at most one data column moves through records on Home and End instead of
    // columns.
    const bool rowMode = has(options_, dgRowSelect) || ColCount() - indicatorOffset_ <= 1;
    const bool cellRects = !has(options_, dgRowSelect) && CanSelectType(gstRectangle);
    if (!ctrl) {
        switch (key) {
        case vk::Tab: tabStep(shiftHeld); break;
        case vk::Return:
            if (has(optionsEx_, dghEnterAsTab))
                tabStep(shiftHeld);
            break;
        case vk::Escape:
            dataLink_.Reset();
            ClearSelection();
            if (!has(options_, dgAlwaysShowEditor))
                HideEditor();
            if (GridState() == gsColSizing || GridState() == gsColMoving)
                CancelGesture();
            break;
        case vk::Up:
        case vk::Down: {
            const int dir = key == vk::Up ? -1 : 1;
            // An unchanged new record is dropped by Up, and by Down unless it is at the end; at
            // the end Down leaves it as it is.
            if (ds->State() == dsInsert && !ds->Modified()) {
                if (dir < 0 || !ds->Eof()) {
                    ds->Cancel();
                    break;
                }
                break;
            }
            if (!(shiftHeld && multi))
                ClearSelection();
            DoSelection(shiftHeld && multi, dir, !cellRects, false);
            // Down past the last record appends a new one when editing and appending are allowed.
            if (dir > 0 && ds->Eof() && has(options_, dgEditing) && !readOnly_ && ds->CanModify()
                && has(allowedOperations_, alopAppendEx))
                ds->Append();
            break;
        }
        case vk::Prior:
        case vk::Next: {
            const int dir = key == vk::Prior ? -page : page;
            if (shiftHeld && multi) {
                DoSelection(true, dir, true, false);
            } else {
                ClearSelection();
                ds->MoveBy(dir);
            }
            break;
        }
        case vk::Home:
        case vk::End:
            if (rowMode) {
                if (shiftHeld && multi) {
                    DoSelection(true, key == vk::End ? 1 : -1, true, true);
                } else {
                    ClearSelection();
                    key == vk::Home ? ds->First() : ds->Last();
                }
            } else {
                if (!(shiftHeld && multi))
                    ClearSelection();
                MoveCol(key == vk::Home ? indicatorOffset_ : ColCount() - 1, 0, false);
            }
            break;
        case vk::Left:
        case vk::Right: {
            const int dir = key == vk::Left ? -1 : 1;
            if (has(options_, dgRowSelect)) {
                SetLeftCol(LeftCol() + dir);
            } else {
                if (!(shiftHeld && multi))
                    ClearSelection();
                MoveCol(Col() + dir, dir, shiftHeld && multi && cellRects);
            }
            break;
        }
        case vk::Insert:
            if (shiftHeld && has(editActions_, geaPasteEx)) {
                if (CheckPasteAction(DBGridEx_ClipboardHasGridData()))
                    DBGridEx_DoPasteAction(this, false);
            } else if (!shiftHeld && ds->CanModify() && !readOnly_ && has(options_, dgEditing)) {
                ClearSelection();
                if (has(allowedOperations_, alopInsertEx))
                    ds->Insert();
                else if (has(allowedOperations_, alopAppendEx))
                    ds->Append();
            }
            break;
        case vk::F2:
            SetEditorMode(true);
            break;
        case vk::Delete: {
            if (shiftHeld && has(editActions_, geaCutEx)) {
                if (CheckCutAction())
                    DBGridEx_DoCutAction(this, false);
                break;
            }
            // Clearing an image or check-box cell.
            const int i = SelectedIndex();
            if (!has(options_, dgRowSelect) && i >= 0 && i < columns_->Count()) {
                TColumnEx* c = columns_->Items(i);
                const TColumnExType t = c->GetColumnType();
                // Delete clears the value only when the column has a field and may be changed.
                if ((t == ctKeyImageList || t == ctCheckboxes) && c->GetField() && c->CanModify(true))
                    c->UpdateDataValues(QString(), QVariant(), false);
            }
            break;
        }
        default:
            break;
        }
        return;
    }
    switch (key) {
    case vk::Up:
    case vk::Prior:
        if (shiftHeld && multi)
            DoSelection(true, -dataLink_.ActiveRecord(), true, false);
        else {
            ClearSelection();
            // ActiveRecord is the current record's place among the visible ones, so this moves to
            // the first visible record.
            ds->MoveBy(-dataLink_.ActiveRecord());
        }
        break;
    case vk::Down:
    case vk::Next: {
        // Example: 20 visible records with the current one at index 4 moves down 15 to the last
        // visible record.
        const int toLast = dataLink_.RecordCount() - 1 - dataLink_.ActiveRecord();
        if (shiftHeld && multi)
            DoSelection(true, toLast, true, false);
        else {
            ClearSelection();
            ds->MoveBy(toLast);
        }
        break;
    }
    case vk::Home:
    case vk::End:
        if (shiftHeld && multi)
            DoSelection(true, key == vk::End ? 1 : -1, true, true);
        else {
            ClearSelection();
            key == vk::Home ? ds->First() : ds->Last();
        }
        break;
    case vk::Left:
        // Searches rightwards from the first data column, so a hidden first column is passed over.
        MoveCol(indicatorOffset_, 1, false);
        break;
    case vk::Right:
        MoveCol(ColCount() - 1, -1, false);
        break;
    case vk::Insert:
    case 'C':
        if (has(editActions_, geaCopyEx) && CheckCopyAction())
            DBGridEx_DoCopyAction(this, false);
        break;
    case 'X':
        if (has(editActions_, geaCutEx) && CheckCutAction())
            DBGridEx_DoCutAction(this, false);
        break;
    case 'V':
        if (has(editActions_, geaPasteEx) && CheckPasteAction(DBGridEx_ClipboardHasGridData()))
            DBGridEx_DoPasteAction(this, false);
        break;
    case vk::Delete:
        // With a selection and the delete action allowed, Ctrl+Delete runs that action on the
        // selection; otherwise it deletes records.
        if (has(editActions_, geaDeleteEx) && selection_.SelectionType() != gstNon) {
            if (CheckDeleteAction())
                DBGridEx_DoDeleteAction(this, false);
        } else {
            deleteSelectedOrCurrent();
        }
        break;
    case 'A':
        if (has(editActions_, geaSelectAllEx))
            selection_.SelectAll();
        break;
    default:
        break;
    }
}

void TCustomDBGridEx::KeyUp(int& key, TShiftState shift)
{
    // Sends the sort-marking change held back by Ctrl-clicked titles.
    if (key == vk::Control && sortMarkingPending_) {
        sortMarkingPending_ = false;
        DoSortMarkingChanged();
    }
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TCustomDBGridEx::KeyPress(QChar& ch)
{
    if (linkActive() && startSearchByTyping(ch))
        return;
    // Enter is turned into Tab when Enter acts as Tab; the check on the next line then no longer
    // sees Enter.
    if (ch == QChar('\r') && has(optionsEx_, dghEnterAsTab))
        ch = QChar('\t');
    if (ch == QChar('\r') && !has(options_, dgAlwaysShowEditor) && linkActive())
        dataLink_.UpdateRecord();
    if (ch == QChar(' ') && !has(options_, dgRowSelect)) {
        const int i = SelectedIndex();
        if (i >= 0 && i < columns_->Count()) {
            TColumnEx* c = columns_->Items(i);
            const TColumnExType t = c->GetColumnType();
            if (t == ctKeyImageList || t == ctCheckboxes) {
                // Shift steps the image or check-box value backwards; the key is handled here and
                // not passed on.
                const bool back = QApplication::keyboardModifiers() & Qt::ShiftModifier;
                c->SetNextFieldValue(back ? -1.0 : 1.0);
                return;
            }
        }
    }
    TCustomGrid::KeyPress(ch);
}

// Moves the current cell to a raw grid column, writing pending edits first. With a direction,
// zero-width columns are passed over that way, and nothing happens when none is left. Example:
// column 3 hidden, target 3, direction 1 lands on 4. With direction 0 the target is used even when
// its width is zero.
void TCustomDBGridEx::MoveCol(int rawCol, int direction, bool select)
{
    select = select && linkActive() && CanSelectType(gstRectangle) && !has(options_, dgRowSelect);
    if (select && selection_.SelectionType() != gstRectangle) {
        selection_.Rect().Clear();
        selection_.Rect().Select(SelectedIndex(), dataLink_.DataSet()->GetBookmark(), false);
    }
    if (linkActive()) {
        TDataSet* ds = dataLink_.DataSet();
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            dataLink_.UpdateRecord();
    }
    rawCol = std::clamp(rawCol, indicatorOffset_, ColCount() - 1);
    if (direction != 0) {
        while (rawCol >= indicatorOffset_ && rawCol < ColCount() && ColWidths(rawCol) <= 0)
            rawCol += direction;
        if (rawCol < indicatorOffset_ || rawCol >= ColCount())
            return;
    }
    if (rawCol == Col())
        return;
    StopInplaceSearch();
    // ColExit is not entered again while it runs; if its handler moved the current column, that
    // move wins and this one is dropped.
    if (!inColExit_) {
        inColExit_ = true;
        const int before = Col();
        ColExit();
        inColExit_ = false;
        if (Col() != before)
            return;
    }
    if (!has(options_, dgAlwaysShowEditor))
        HideEditor();
    if (has(options_, dgRowSelect))
        ClampInView(rawCol, Row());
    else if (rawCol < FixedCols())
        FocusFixedCol(rawCol);  // a frozen column is focused in the current row
    else
        MoveColRow(rawCol, Row(), true, true);
    ColEnter();
    if (select)
        selection_.Rect().Select(SelectedIndex(), dataLink_.DataSet()->GetBookmark(), true);
}

void TCustomDBGridEx::ColEnter()
{
    // The input method follows the column's language.
    if (const int i = SelectedIndex(); i >= 0 && i < columns_->Count())
        ApplyImeMode(this, columns_->Items(i)->ImeMode());
    if (OnColEnter)
        OnColEnter(this);
}

void TCustomDBGridEx::ColExit()
{
    if (OnColExit)
        OnColExit(this);
}

void TCustomDBGridEx::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

bool TCustomDBGridEx::SelectCell(int, int) { return true; }

// Finds a sizing border of a frozen column within the title rows. The catch zone is at least 7
// pixels, centred on the border: with 1-pixel lines it is 7 wide and starts 3 before it, so a
// border at 100 catches x from 97 to 103. The indicator columns are counted in the offset but
// never sized.
bool TCustomDBGridEx::CalcFrozenSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                            int& sizingOfs, const TGridDrawInfo& di) const
{
    if (GridState() != gsNormal || !HasOption(goColSizing) || y < 0 || y >= di.Vert.FixedBoundary)
        return false;
    // Frozen borders are easier to catch than the thin ones of scrolling columns.
    const int lw = di.Horz.EffectiveLineWidth;
    const int zone = std::max(lw, 7);
    const int widened = lw < 7 ? (7 - lw) / 2 : 0;
    int right = 0;
    for (int c = 0; c < indicatorOffset_; ++c)
        right += di.Horz.extent(c) + lw;
    for (int c = indicatorOffset_; c < FixedCols(); ++c) {
        right += di.Horz.extent(c);
        const bool onBorder = x >= right - widened && x < right - widened + zone;
        // A column cut by the client's right edge is sized from that edge.
        const bool cutHere = right >= ClientWidth() && right - di.Horz.extent(c) < ClientWidth()
                             && x >= ClientWidth() - zone && x < ClientWidth();
        if (onBorder || cutHere) {
            state = gsColSizing;
            index = c;
            sizingPos = right;
            // Offset of the press from the border, kept so the border does not jump to the pointer
            // when dragging starts.
            sizingOfs = right - x;
            return true;
        }
        right += lw;
    }
    return false;
}

bool TCustomDBGridEx::FrozenSizing(int x, int y)
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridState state = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    // The x is mirrored for right-to-left layouts before it is checked.
    return CalcFrozenSizingState(MirroredX(x), y, state, index, pos, ofs, di);
}

void TCustomDBGridEx::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                      const TGridDrawInfo& di)
{
    // Frozen borders win over the base grid's own sizing test.
    if (CalcFrozenSizingState(x, y, state, index, sizingPos, sizingOfs, di))
        return;
    TCustomGrid::CalcSizingState(x, y, state, index, sizingPos, sizingOfs, di);
    // Rows are sized only from the indicator column.
    if (state == gsRowSizing && x >= ColWidths(0) + di.Horz.EffectiveLineWidth)
        state = gsNormal;
    // The indicator column keeps its width.
    if (state == gsColSizing && index < indicatorOffset_)
        state = gsNormal;
}


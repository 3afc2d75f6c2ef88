// TCustomDBGridEx: layout of columns and rows, the record window, and the record scroll bar.
#include "grid/DBGridEx.h"
#include "grid/GridMath.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <QFontMetrics>
#include <QMetaObject>
#include <QScrollBar>
#include <algorithm>

namespace {
QFontMetrics metrics(const gfx::TFont& f) { return QFontMetrics(f.ToQFont()); }
} // namespace

// Layout locks nest. Each call also raises the grid's update lock through BeginUpdate, and only
// the outermost call suspends column updates. Every call must be paired with EndLayout or
// CancelLayout.
void TCustomDBGridEx::BeginLayout()
{
    BeginUpdate();
    if (layoutLock_ == 0)
        columns_->BeginUpdate();
    ++layoutLock_;
}

// Only the outermost level (lock count 1) runs InternalLayout. Inner levels just count down and
// end their update.
void TCustomDBGridEx::EndLayout()
{
    if (layoutLock_ == 1) {
        // A layout that fails still leaves the grid unlocked.
        rtl::TScopeGuard unlock([this] {
            layoutLock_ = 0;
            columns_->EndUpdate();
            EndUpdate();
        });
        InternalLayout();
        // The guard is dismissed on success so the normal path below unlocks once, not twice.
        unlock.Dismiss();
        columns_->EndUpdate();
    }
    // The check keeps an unpaired call from driving the count below zero.
    if (layoutLock_ > 0)
        --layoutLock_;
    // This is this class's EndUpdate, which runs a GridResized that was deferred while the update
    // lock was held.
    EndUpdate();
}

// Unwinds one layout level exactly as EndLayout does, but never runs InternalLayout.
void TCustomDBGridEx::CancelLayout()
{
    if (layoutLock_ == 1)
        columns_->EndUpdate();
    if (layoutLock_ > 0)
        --layoutLock_;
    EndUpdate();
}

// Succeeds only when no update and no layout is under way. A caller that gets true owns a layout
// level and must end it. While either lock is held, changes do not start a nested layout.
bool TCustomDBGridEx::AcquireLayoutLock()
{
    if (updateLock_ == 0 && layoutLock_ == 0) {
        BeginLayout();
        return true;
    }
    return false;
}

// Lays out at once when the grid is free. Otherwise it returns without laying out.
void TCustomDBGridEx::LayoutChanged()
{
    if (AcquireLayoutLock())
        EndLayout();
}

// The caller must already hold a layout level, because this call ends it through CancelLayout. The
// flag ensures repeated calls before the queued event runs post only one CMDeferLayout.
void TCustomDBGridEx::DeferLayout()
{
    if (!deferredLayoutPending_) {
        deferredLayoutPending_ = true;
        QMetaObject::invokeMethod(this, [this] { CMDeferLayout(); }, Qt::QueuedConnection);
    }
    CancelLayout();
}

void TCustomDBGridEx::CMDeferLayout()
{
    // InternalLayout clears the flag. If a layout already ran after the event was posted, the
    // queued call does nothing.
    if (!deferredLayoutPending_)
        return;
    deferredLayoutPending_ = false;
    LayoutChanged();
}

void TCustomDBGridEx::DefineFieldMap()
{
    // Customized columns map their field names in column order, with a sparse map. Otherwise every
    // visible dataset field is mapped in field order.
    if (columns_->State() == csCustomized) {
        dataLink_.SetSparseMap(true);
        for (int i = 0; i < columns_->Count(); ++i)
            dataLink_.AddMapping(columns_->Items(i)->FieldName());
    } else {
        dataLink_.SetSparseMap(false);
        std::vector<TField*> fields;
        GetDatasetFieldList(fields);
        for (TField* f : fields)
            if (f->Visible())
                dataLink_.AddMapping(f->FieldName());
    }
}

void TCustomDBGridEx::GetDatasetFieldList(std::vector<TField*>& list)
{
    // Appends without clearing the list. With no dataset, nothing is added.
    TDataSet* ds = dataLink_.DataSet();
    for (int i = 0; ds && i < ds->FieldCount(); ++i)
        list.push_back(ds->Fields(i));
}

void TCustomDBGridEx::InternalLayout()
{
    // A grid being loaded lays itself out once, when it is loaded.
    if (inLayout_ || loading_)
        return;
    // Guards against re-entry from the size and scroll calls below; UpdateScrollRange also checks
    // this flag.
    inLayout_ = true;
    LayoutInProgress = true;
    // Any deferred layout still queued becomes a no-op, because this one covers it.
    deferredLayoutPending_ = false;
    // Never a mix of stored columns and columns made from the fields.
    for (int i = 1; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Stored() && !columns_->Items(i - 1)->Stored()) {
            // This runs only when a stored column comes right after an unstored one. Then every
            // unstored column is deleted, walking backwards so a deletion never shifts an index
            // still to be visited.
            for (int k = columns_->Count() - 1; k >= 0; --k)
                if (!columns_->Items(k)->Stored())
                    columns_->Delete(k);
            break;
        }
    indicatorOffset_ = has(options_, dgIndicator) ? 1 : 0;
    // The field mapping is rebuilt from scratch on every layout.
    dataLink_.ClearMapping();
    if (linkActive())
        DefineFieldMap();
    if (columns_->State() == csCustomized) {
        for (int i = 0; i < columns_->Count(); ++i)
            columns_->Items(i)->dropField();
    } else if (!linkActive() && dataLink_.GetDefaultFields()) {
        columns_->Clear();
    } else {
        // Columns whose field is not among the link's fields are deleted first, walking backwards.
        for (int i = columns_->Count() - 1; i >= 0; --i) {
            TField* f = columns_->Items(i)->GetField();
            bool found = false;
            for (int k = 0; k < dataLink_.FieldCount(); ++k)
                found = found || dataLink_.GetFields(k) == f;
            if (!found)
                columns_->Delete(i);
        }
        // For each field k, its column is searched at index k or later, or appended, then moved to
        // k. Columns 0..k-1 are therefore already in field order. Example: fields [X,Y], columns
        // [Y,X]: at k=0 X is found at 1 and moved to 0.
        for (int k = 0; k < dataLink_.FieldCount(); ++k) {
            TField* f = dataLink_.GetFields(k);
            int at = -1;
            for (int i = k; i < columns_->Count(); ++i)
                if (columns_->Items(i)->GetField() == f) {
                    at = i;
                    break;
                }
            if (at < 0) {
                TColumnEx* c = columns_->InternalAdd();
                c->SetField(f);
                at = columns_->Count() - 1;
            }
            columns_->Move(at, k);
        }
        // Without fields or columns, one empty column is added so the grid never has none.
        if (dataLink_.FieldCount() == 0 && columns_->Count() == 0)
            columns_->InternalAdd();
    }
    visibleColumns_.clear();
    // hiddenFrozen counts hidden columns lying before the frozenCols_-th visible one, so the fixed
    // area covers frozenCols_ visible columns. Example: frozenCols_=2 with columns [A shown, B
    // hidden, C shown] gives hiddenFrozen=1, so A, B and C are fixed.
    int hiddenFrozen = 0, visibleSeen = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumnEx* c = columns_->Items(i);
        if (c->Visible()) {
            visibleColumns_.append(c);
            ++visibleSeen;
        } else if (visibleSeen < frozenCols_) {
            ++hiddenFrozen;
        }
    }
    // At least one raw column is kept even when there are no columns.
    SetColCount(std::max(1, columns_->Count() + indicatorOffset_));
    // Frozen columns count only when the link is active or the columns are customized. The cap
    // below leaves at least one scrollable column.
    const int fixed = linkActive() || columns_->State() == csCustomized ? indicatorOffset_ + frozenCols_ + hiddenFrozen
                                                                         : indicatorOffset_ + hiddenFrozen;
    SetFixedCols(std::min(fixed, ColCount() - 1));
    titleOffset_ = CalcTitleOffset();

    // Row height from the grid font.
    const QFontMetrics fm = metrics(font_);
    const int H = fm.height();
    const int K = flat_ ? 1 : 3;
    // With neither rowHeight_ nor rowLines_ set, the height is one text line plus K (1 when flat,
    // 3 otherwise). Otherwise it is rowLines_ lines plus rowHeight_. Example: height 16, leading
    // 2, rowLines_=2, rowHeight_=3 gives 39.
    int rowH = (rowHeight_ < 1 && rowLines_ < 1) ? H + K : (fm.height() + fm.leading()) * rowLines_ + rowHeight_;
    if (has(optionsEx_, dghFitRowHeightToText) && H > 0) {
        // Rounds to whole text lines: down when the remainder is at most half a line and at least
        // one line fits, else up. Example: H=16, K=3, rowH=39 gives n=2, r=4, so rowH=35,
        // rowLines_=2, rowHeight_=-1. The next layout computes 36-1=35 again.
        const int n = (rowH - K) / H, r = (rowH - K) % H;
        rowH = (r <= H / 2 && n > 0) ? n * H + K : (n + 1) * H + K;
        rowLines_ = (rowH - K) / H;
        // Keep the pair so that the next layout computes the same height again instead of adding to it.
        rowHeight_ = rowH - (fm.height() + fm.leading()) * rowLines_;
    }
    SetDefaultRowHeight(std::max(1, rowH));
    // Rows count as multi-line when taller than one line plus 4 pixels.
    multiLineRows_ = fm.height() + fm.leading() + 4 < DefaultRowHeight();
    // The title height comes from the first source that applies: the multi-title tree, explicit
    // title height or lines, the title font when there are no columns, or the tallest column title
    // font plus 4.
    if (has(options_, dgTitles)) {
        int th = 0;
        if (useMultiTitle_) {
            int base = metrics(titleFont_).height() + 4;
            // The tree and its leaf array are rebuilt from the base height, and SetChildTreeHeight
            // then gives the total title height.
            titleRoot_.CreateFieldTree(this, LeafFieldArr, base);
            th = std::max(1, SetChildTreeHeight(&titleRoot_));
        } else if (titleHeight_ > 0 || titleLines_ > 0) {
            const QFontMetrics tfm = metrics(titleFont_);
            th = titleLines_ * tfm.height() + tfm.leading() + 2 + titleHeight_ + (has(options_, dgRowLines) ? 1 : 0);
        } else if (columns_->Count() == 0) {
            th = metrics(titleFont_).height() + 4;
        } else {
            for (int i = 0; i < columns_->Count(); ++i)
                th = std::max(th, metrics(columns_->Items(i)->Title().GetFont()).height() + 4);
        }
        for (int r = 0; r < titleOffset_ && r < RowCount(); ++r)
            SetRowHeights(r, th);
    }
    // Without multi-titles, the tree and leaves are discarded.
    if (!useMultiTitle_) {
        titleRoot_.FreeAllChild();
        LeafFieldArr.clear();
    }
    // Auto-fit columns fill the width, so no horizontal bar is shown.
    const bool hVisible = horzScrollBar_->Visible() && !autoFitColWidths_;
    SetScrollBars(hVisible ? ssHorizontal : ssNone);
    // Column widths are applied first, then auto-fit overrides and re-applies them.
    SetColumnAttributes();
    if (autoFitColWidths_)
        autoFitColWidths();
    // The flags are cleared before the calls below, so UpdateScrollRange no longer skips its
    // scroll bar update.
    inLayout_ = false;
    LayoutInProgress = false;
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateGrid();
}

void TCustomDBGridEx::SetColumnAttributes()
{
    // The indicator column is always 11 pixels. Hidden columns get -1 with column lines and 0
    // without. The loop stops at the first column whose raw index lies outside ColCount.
    if (indicatorOffset_ > 0)
        SetColWidths(0, 11);
    for (int i = 0; i < columns_->Count() && DataToRawColumn(i) < ColCount(); ++i) {
        TColumnEx* c = columns_->Items(i);
        const int w = c->Visible() ? c->Width() : (has(options_, dgColLines) ? -1 : 0);
        SetColWidths(DataToRawColumn(i), w);
    }
}

void TCustomDBGridEx::autoFitColWidths()
{
    // held_ marks, per column, auto-fit columns whose width did not take the requested value. It
    // is reset on each call.
    const int n = columns_->Count();
    held_.assign(size_t(n), false);
    const int lines = has(options_, dgColLines) ? 1 : 0;
    // Each pass shares the free width among unheld auto-fit columns in proportion to their initial
    // widths. Passes repeat at most once per visible column, and at least once.
    for (int pass = 0; pass < std::max(1, int(visibleColumns_.size())); ++pass) {
        int fitSum = 0, fixedSum = 0;
        for (int i = 0; i < n; ++i) {
            TColumnEx* c = columns_->Items(i);
            if (!c->Visible())
                continue;
            if (c->AutoFitColWidth() && !held_[size_t(i)])
                fitSum += c->InitialWidth();
            else
                fixedSum += c->Width();
        }
        // Free width is the client width (at least minAutoFitWidth_) minus held and fixed columns,
        // the indicator, one pixel per column line and one more for the indicator line.
        int available = std::max(ClientWidth(), minAutoFitWidth_) - fixedSum;
        available = std::max(0, available);
        if (has(options_, dgIndicator))
            available -= ColWidths(0);
        available -= int(visibleColumns_.size()) * lines;
        if (has(options_, dgIndicator) && lines)
            available -= 1;
        available = std::max(0, available);
        // Columns that all start from zero width share nothing: scaling by a zero sum is meaningless.
        if (fitSum <= 0)
            break;
        bool newlyHeld = false;
        for (int i = 0; i < n; ++i) {
            TColumnEx* c = columns_->Items(i);
            if (!c->Visible() || !c->AutoFitColWidth() || held_[size_t(i)])
                continue;
            // Example: with 300 free and initial widths 100 and 200, the columns get 100 and 200.
            // If the first one only takes 120, it is held. The next pass then gives the second
            // column 180.
            const int want = gridmath::MulDiv(c->InitialWidth(), available, fitSum);
            c->SetWidth(want);
            if (c->Width() != want) {
                held_[size_t(i)] = true;
                newlyHeld = true;
            }
        }
        if (!newlyHeld) {
            int sum = 0, last = -1;
            for (int i = 0; i < n; ++i) {
                TColumnEx* c = columns_->Items(i);
                if (c->Visible() && c->AutoFitColWidth() && !held_[size_t(i)]) {
                    sum += c->Width();
                    last = i;
                }
            }
            // The rounding remainder goes to the last free column. Example: 100 free over three
            // equal columns gives 33 each, and the last becomes 34.
            if (last >= 0 && sum != available)
                columns_->Items(last)->SetWidth(std::max(0, columns_->Items(last)->Width() + available - sum));
            break;
        }
    }
    // Writes the final column widths into the grid's raw columns.
    SetColumnAttributes();
}

int TCustomDBGridEx::VisibleDataRowCount() const
{
    const int lw = has(options_, dgRowLines) ? GridLineWidth() : 0;
    int titleH = 0;
    for (int r = 0; r < titleOffset_ && r < RowCount(); ++r)
        titleH += RowHeights(r) + lw;
    const int rowExt = DefaultRowHeight() + lw;
    int footerH = footerRowCount_ > 0 ? footerRowCount_ * rowExt : 0;
    return std::max(1, (ClientHeight() - titleH - footerH) / std::max(1, rowExt));
}

int TCustomDBGridEx::DataRowCount() const
{
    // Footers bring one extra filler row, which is also excluded.
    return RowCount() - titleOffset_ - (footerRowCount_ > 0 ? footerRowCount_ + 1 : 0);
}

void TCustomDBGridEx::UpdateRowCount()
{
    const int old = RowCount();
    // Ensures the title rows exist before they are made fixed.
    if (RowCount() < titleOffset_ + 1)
        SetRowCount(titleOffset_ + 1);
    SetFixedRows(titleOffset_);
    const int lw = has(options_, dgRowLines) ? GridLineWidth() : 0;
    int records = 1;
    if (linkActive()) {
        // The link buffers as many records as fit on screen, and the grid gets one row per
        // buffered record, at least one.
        dataLink_.SetBufferCount(VisibleDataRowCount());
        records = std::max(1, dataLink_.RecordCount());
    }
    const int footers = footerRowCount_ > 0 ? footerRowCount_ + 1 : 0;
    const int newCount = titleOffset_ + records + footers;
    // The current row is moved inside the new count first, so shrinking never leaves it past the
    // end.
    if (Row() >= newCount)
        MoveColRow(Col(), newCount - 1, true, false);
    SetRowCount(newCount);
    for (int r = titleOffset_; r < newCount; ++r)
        if (RowHeights(r) != DefaultRowHeight())
            SetRowHeights(r, DefaultRowHeight());
    if (footers > 0) {
        // The filler row before the footers takes what is left, so the footers sit at the bottom.
        int used = 0;
        for (int r = 0; r < newCount; ++r)
            if (r != titleOffset_ + records)
                used += RowHeights(r) + lw;
        // Example: client 300, other rows and lines using 250 and line width 1 give a filler
        // height of 49.
        SetRowHeights(titleOffset_ + records, std::max(0, ClientHeight() - used - lw));
    }
    // Records scroll through the data link, not the grid, so the top row stays pinned to the first
    // data row.
    if (TopRow() != titleOffset_)
        SetTopRow(titleOffset_);
    if (old != RowCount())
        InvalidateGrid();
    // A new record window places the current record on another row.
    UpdateActive();
}

void TCustomDBGridEx::UpdateScrollRange()
{
    // Columns scroll through the base; the vertical bar is the record bar.
    TCustomGrid::UpdateScrollRange();
    // During InternalLayout, the scroll bar is updated once at the end instead.
    if (!inLayout_)
        UpdateScrollBar();
}

void TCustomDBGridEx::UpdateScrollBar()
{
    ScrollInfo si;
    if (!linkActive()) {
        si = {0, 1, 2, 0};
    } else if (sumList_.IsSequenced()) {
        const int page = VisibleDataRowCount();
        const int count = sumList_.RecordCount();
        si.min = 1;
        si.page = page;
        si.max = count + page - 1;
        const TDataSetState st = dataLink_.DataSet()->State();
        // In states other than browse and edit, the previous position is kept.
        si.pos = (st == dsBrowse || st == dsEdit) ? sumList_.GetRecNo() : scrollInfo_.pos;
    } else {
        si.min = 0;
        si.page = 0;
        si.max = 4;
        // Without sequencing, a five-step bar is used: 0 at the start, 4 at the end, and 2
        // anywhere between. VerticalScrollAction reads the same five positions back.
        si.pos = dataLink_.Bof() ? 0 : dataLink_.Eof() ? 4 : 2;
    }
    scrollInfo_ = si;
    // A bar that is not needed stays in place, disabled, unless it is set to hide.
    const bool needed = linkActive() && (si.page > 0 ? sumList_.RecordCount() > si.page : si.max > si.min);
    SetVerticalScrollInfo(si.min, si.max, si.page, si.pos);
    if (QScrollBar* ext = vertScrollBar_->ExtScrollBar()) {
        // Signals are blocked so these programmatic changes emit no slider signals.
        ext->blockSignals(true);
        ext->setRange(si.min, si.page > 0 ? std::max(si.min, si.max - si.page + 1) : si.max);
        ext->setPageStep(std::max(1, si.page));
        ext->setValue(si.pos);
        ext->setEnabled(needed);
        ext->blockSignals(false);
    }
    // With an external bar standing in, the grid's own vertical bar stays hidden.
    const Qt::ScrollBarPolicy policy = vertScrollBar_->Visible() && !vertScrollBar_->ExtScrollBar()
                                           ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    verticalScrollBar()->setEnabled(needed);
}

void TCustomDBGridEx::VerticalScrollAction(int action, int trackPos)
{
    if (!AcquireFocus() || !linkActive())
        return;
    TDataSet* ds = dataLink_.DataSet();
    switch (action) {
    // Moves to the record just above the buffered window. Example: active record 3 gives
    // moveBy(-4).
    case SB_LINEUP: moveBy(-dataLink_.ActiveRecord() - 1); break;
    // Moves one record past the buffered window. Example: 10 records with active 3 gives
    // moveBy(7).
    case SB_LINEDOWN: moveBy(dataLink_.RecordCount() - dataLink_.ActiveRecord()); break;
    case SB_PAGEUP: moveBy(-VisibleDataRowCount()); break;
    case SB_PAGEDOWN: moveBy(VisibleDataRowCount()); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_THUMBTRACK:
        if (vertScrollBar_->Tracking()) {
            // The flag makes the thumb position that follows a tracked drag do nothing, because
            // the drag already moved the record.
            thumbTracked_ = true;
            moveBy(trackPos - sumList_.GetRecNo());
        }
        break;
    case SB_THUMBPOSITION:
        if (thumbTracked_) {
            thumbTracked_ = false;
            break;
        }
        if (sumList_.IsSequenced()) {
            // Positions are clamped: 1 or less goes to the first record, count or more to the
            // last.
            if (trackPos <= 1)
                ds->First();
            else if (trackPos < sumList_.RecordCount())
                sumList_.SetRecNo(trackPos);
            else
                ds->Last();
        } else {
            // Reads the five-step bar: 1 and 3 page, 0 and 4 jump to the ends, and 2 stays put.
            switch (trackPos) {
            case 0: ds->First(); break;
            case 1: moveBy(-VisibleDataRowCount()); break;
            case 3: moveBy(VisibleDataRowCount()); break;
            case 4: ds->Last(); break;
            default: break;
            }
        }
        break;
    default:
        break;
    }
    UpdateScrollBar();
}

void TCustomDBGridEx::UpdateHorzExtScrollBar()
{
    QScrollBar* ext = horzScrollBar_->ExtScrollBar();
    if (!ext)
        return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const int page = VisibleColCount();
    const bool allVisible = LeftCol() == FixedCols() && di.Horz.LastFullVisibleCell >= ColCount() - 1;
    // The external horizontal bar uses a fixed 0..127 scale, collapsed to 0 when every column is
    // in view.
    const int max = allVisible ? 0 : 127;
    // The last left column that still fills the window.
    int lastLeft = ColCount() - 1, sum = 0;
    // Widths are summed from the rightmost column until they exceed the scrollable extent. One
    // column to the right of that is the leftmost start that still fills the window.
    for (; lastLeft >= FixedCols(); --lastLeft) {
        sum += ColWidths(lastLeft) + di.Horz.EffectiveLineWidth;
        if (sum > di.Horz.GridExtent - di.Horz.FixedBoundary)
            break;
    }
    lastLeft = std::max(FixedCols(), lastLeft + 1);
    // Example: fixed 1, lastLeft 5, LeftCol 3 maps to about half of 127.
    const int pos = lastLeft > FixedCols() ? gridmath::MulDiv(LeftCol() - FixedCols(), 127, lastLeft - FixedCols()) : 0;
    // Cached values skip updating the bar when nothing changed.
    if (max == extHorzMax_ && page == extHorzPage_ && pos == extHorzPos_)
        return;
    extHorzMax_ = max;
    extHorzPage_ = page;
    extHorzPos_ = pos;
    ext->blockSignals(true);
    ext->setRange(0, max);
    ext->setPageStep(std::max(1, page));
    ext->setValue(pos);
    ext->blockSignals(false);
}

void TCustomDBGridEx::ExtScrollAction(bool vertical, int qtAction, int pos)
{
    // Any Qt action not listed here is treated as a thumb position.
    int code = SB_THUMBPOSITION;
    switch (qtAction) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
    }
    if (vertical) {
        VerticalScrollAction(code, pos);
        return;
    }
    // The external horizontal bar runs from 0 to 127 over the scrollable columns.
    if (code == SB_THUMBTRACK && !horzScrollBar_->Tracking())
        return;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // Thumb positions map linearly from 0..127 onto the columns after the fixed ones.
        const int span = std::max(0, ColCount() - 1 - FixedCols());
        SetLeftCol(FixedCols() + gridmath::MulDiv(pos, span, 127));
    } else {
        HorizontalScrollAction(code, pos);
    }
    UpdateHorzExtScrollBar();
}

void TCustomDBGridEx::moveBy(int distance)
{
    // Does nothing for a zero distance or an inactive link.
    if (distance != 0 && linkActive())
        dataLink_.MoveBy(distance);
}

void TCustomDBGridEx::ColWidthsChanged()
{
    // Grid-side width changes are copied into the columns under a layout lock, and layout runs
    // when the guard ends it. Without the lock, only the editor is refreshed and the event raised.
    if ((linkActive() || columns_->State() == csCustomized) && AcquireLayoutLock()) {
        const rtl::TScopeGuard endLayout([this] { EndLayout(); });
        for (int i = 0; i < columns_->Count() && DataToRawColumn(i) < ColCount(); ++i) {
            TColumnEx* c = columns_->Items(i);
            const int raw = DataToRawColumn(i);
            const int w = ColWidths(raw);
            if (!c->Visible())
                continue;
            // The grid width is first passed through the column's AllowableWidth.
            const int allowed = c->AllowableWidth(w);
            if (!autoFitColWidths_) {
                c->SetWidth(allowed);
            } else if (allowed != c->Width()) {
                if (has(optionsEx_, dghResizeWholeRightPart)) {
                    // The whole part right of the sized column shares what is left, in proportion.
                    const int oldWidth = c->Width();
                    // Only the first changed column is handled, and the loop stops after it.
                    // Example: width 100 to 150 scales initial 50 to 75. With right columns at 300
                    // now and 150 initial, their initial widths scale to 250/150 each, at least 1.
                    c->SetInitialWidth(oldWidth > 0 ? gridmath::MulDiv(c->InitialWidth(), allowed, oldWidth) : allowed);
                    int rightNow = 0, rightInitial = 0;
                    for (int k = i + 1; k < columns_->Count(); ++k) {
                        TColumnEx* r = columns_->Items(k);
                        if (r->Visible() && r->AutoFitColWidth()) {
                            rightNow += r->Width();
                            rightInitial += r->InitialWidth();
                        }
                    }
                    const int rightAfter = std::max(0, rightNow - (allowed - oldWidth));
                    for (int k = i + 1; k < columns_->Count(); ++k) {
                        TColumnEx* r = columns_->Items(k);
                        if (r->Visible() && r->AutoFitColWidth() && rightInitial > 0)
                            r->SetInitialWidth(std::max(1, gridmath::MulDiv(r->InitialWidth(), rightAfter, rightInitial)));
                    }
                    break;
                } else if (!c->AutoFitColWidth()) {
                    c->SetWidth(allowed);
                } else {
                    const int oldInitial = c->InitialWidth();
                    // The sized column's initial width scales with its new width, and the next
                    // visible column gives up the same amount. Example: initial 100, width 200,
                    // new width 260 gives 130, and a neighbour at 80 drops to 50.
                    const int newInitial = c->Width() > 0 ? gridmath::MulDiv(oldInitial, allowed, c->Width()) : allowed;
                    c->SetInitialWidth(newInitial);
                    for (int k = i + 1; k < columns_->Count(); ++k)
                        if (columns_->Items(k)->Visible()) {
                            TColumnEx* next = columns_->Items(k);
                            next->SetInitialWidth(std::max(0, next->InitialWidth() - (newInitial - oldInitial)));
                            break;
                        }
                }
            }
        }
    } else {
        InvalidateEditor();
        if (OnColWidthsChanged)
            OnColWidthsChanged(this);
    }
}

void TCustomDBGridEx::EndUpdate()
{
    // When the outermost update ends, a resize deferred by GridResized runs now.
    if (updateLock_ > 0 && --updateLock_ == 0 && resizePending_) {
        resizePending_ = false;
        GridResized();
    }
}

void TCustomDBGridEx::RowHeightsChanged()
{
    // Acts only when the user sized a row.
    if (!sizedByUser_)
        return;
    // The user sized a row: that height becomes the height of every data row.
    for (int r = titleOffset_; r < RowCount(); ++r)
        if (RowHeights(r) != DefaultRowHeight()) {
            // With rowLines_ 0, InternalLayout uses rowHeight_ alone. Example: a row sized to 25
            // makes every data row 25.
            rowLines_ = 0;
            rowHeight_ = RowHeights(r);
            break;
        }
    LayoutChanged();
    UpdateScrollBar();
}

void TCustomDBGridEx::ChangeScale(int m, int d)
{
    if (m == d || d == 0)
        return;
    // Title and footer fonts always scale; column fonts scale only when they are assigned.
    auto scale = [m, d](gfx::TFont& f) { f.SetHeight(gridmath::MulDiv(f.Height(), m, d)); };
    BeginLayout();
    scale(titleFont_);
    scale(footerFont_);
    int before = 0, scaledBefore = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumnEx* c = columns_->Items(i);
        if (c->AssignedValues() & bit(cvFont))
            scale(c->Font());
        if (c->AssignedValues() & bit(cvTitleFont))
            scale(c->Title().GetFont());
        before += c->Width();
        // Widths scale through running totals, so rounding never builds up: the scaled widths
        // always add up to the scaled total.
        const int scaledUpTo = gridmath::MulDiv(before, m, d);
        c->SetWidth(scaledUpTo - scaledBefore);
        scaledBefore = scaledUpTo;
    }
    EndLayout();
}

void TCustomDBGridEx::GridResized()
{
    // A size change during an update (a scroll bar coming or going while laying out) is handled after it.
    if (updateLock_ > 0) {
        // The resize is replayed by EndUpdate when the update lock reaches zero.
        resizePending_ = true;
        return;
    }
    // Auto-fit widths depend on the client width, so a resize relays out. Otherwise only rows and
    // the record bar change.
    if (autoFitColWidths_) {
        LayoutChanged();
        InvalidateEditor();
    } else {
        UpdateRowCount();
        UpdateScrollBar();
    }
}

void TCustomDBGridEx::TopLeftChanged()
{
    // The external horizontal bar follows each scroll of the left column.
    InvalidateGrid();
    UpdateHorzExtScrollBar();
}

void TCustomDBGridEx::ColumnMoved(int from, int to)
{
    const int f = RawToDataColumn(from), t = RawToDataColumn(to);
    // The column moves only when both indexes are valid. The event fires in every case with the
    // converted indexes.
    if (f >= 0 && f < columns_->Count() && t >= 0 && t < columns_->Count())
        columns_->Items(f)->SetIndex(t);
    if (OnColumnMoved)
        OnColumnMoved(this, f, t);
}

int TCustomDBGridEx::StdDefaultRowHeight()
{
    const QFontMetrics fm = metrics(font_);
    // "Wg" covers both ascent and descent. Three pixels and, with row lines, the grid line are
    // added.
    return fm.boundingRect(QStringLiteral("Wg")).height() + 3 + (has(options_, dgRowLines) ? GridLineWidth() : 0);
}

THeadTreeNode* TCustomDBGridEx::TitleLeaf(int dataCol) const
{
    // Returns null when multi-titles are off or the index lies outside the leaf array.
    return useMultiTitle_ && dataCol >= 0 && dataCol < int(LeafFieldArr.size()) ? LeafFieldArr[size_t(dataCol)] : nullptr;
}

// Children form a ring through Next back to Child. Each child needs its subtree height plus its
// own text height, and the tallest sibling need becomes m. A 1×1 scratch canvas is used only for
// measuring.
int TCustomDBGridEx::SetChildTreeHeight(THeadTreeNode* node)
{
    if (!node->Child)
        return 0;
    QImage scratch(1, 1, QImage::Format_RGB32);
    gfx::TCanvas measure(&scratch);
    int m = 0;
    THeadTreeNode* c = node->Child;
    do {
        const int s = c->Child ? SetChildTreeHeight(c) : 0;
        const gfx::TFont& font = c->Column ? c->Column->Title().GetFont() : titleFont_;
        measure.Font().Assign(font);
        // Empty text is measured as a space, so it still gets one line.
        const QString text = c->Text.isEmpty() ? QStringLiteral(" ") : c->Text;
        int t = 0;
        if (c->Column && c->Column->Title().Orientation() == tohVertical) {
            // Vertical titles need their text width plus 6 as height. Zero-width nodes need
            // nothing.
            t = c->Width < 1 ? 0 : measure.TextWidth(text) + 6;
        } else {
            if (c->Width >= 1) {
                // Horizontal titles are word-wrapped to the node width minus 4 and the marker
                // space, then get vTitleMargin_.
                gfx::TRect r(0, 0, std::max(1, c->Width - 4 - c->MarkerSpace), 0);
                t = measure.DrawText(text, r, gfx::DT_CALCRECT | gfx::DT_WORDBREAK | gfx::DT_NOPREFIX);
            }
            t += vTitleMargin_;
        }
        m = std::max(m, s + t);
        c = c->Next;
    } while (c != node->Child);
    c = node->Child;
    do {
        // A parent child's Height already holds its subtree height from the recursion, so it gets
        // the remainder. Example: m=40 with a subtree of 25 gives 15. Leaves take all of m.
        c->Height = c->Child ? m - c->Height : m;
        c = c->Next;
    } while (c != node->Child);
    node->Height = m;
    return m;
}

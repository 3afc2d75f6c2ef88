// TCustomDBGridEx: construction, options and properties, the data source, and the reactions to the data
// link. Layout, painting and input live in DBGridExLayout.cpp, DBGridExPaint.cpp and DBGridExInput.cpp.
#include "grid/DBGridEx.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/ToolTipsWindow.h"
#include "grid/FollowedFont.h"
#include "grid/GridError.h"
#include "platform/controls/InplaceEdit.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>

// The columns collection is made only after the grid options are set. The font and sum-list hooks
// are set before the first LayoutChanged.
TCustomDBGridEx::TCustomDBGridEx(QWidget* parent)
    : TCustomGrid(parent),
      columnDefValues_(std::make_unique<TDBGridExColumnDefValuesEx>(this)),
      dataLink_(this),
      selectedRows_(this),
      selection_(this),
      sumList_(this)
{
    horzScrollBar_ = CreateScrollBar(TDBGridExScrollBar::sbHorizontal);
    vertScrollBar_ = CreateScrollBar(TDBGridExScrollBar::sbVertical);
    TCustomGrid::SetDefaultDrawing(false);
    loadGlyphs();
    SetScrollBars(ssHorizontal);
    // The default options: all grid lines, column sizing and moving, editing and tabs. No row
    // selection and no row sizing.
    SetGridOptions(gridOpt(goFixedVertLine) | gridOpt(goFixedHorzLine) | gridOpt(goVertLine) | gridOpt(goHorzLine)
                   | gridOpt(goColSizing) | gridOpt(goColMoving) | gridOpt(goEditing) | gridOpt(goTabs));
    columns_ = std::make_unique<TDBGridColumnsEx>(this);
    // Two rows and two columns exist before any data is linked.
    SetRowCount(2);
    SetColCount(2);
    font_.OnChange = [this] { fontChanged(); };
    titleFont_.OnChange = [this] { TitleFontChanged(); };
    // A change of the sums repaints only the footer. A full recalculation is passed on to
    // OnSumListRecalcAll.
    sumList_.SumListChanged = [this](TDBSumListProducer*) { InvalidateFooter(); };
    sumList_.OnRecalcAll = [this](TDBSumListProducer*) { SumListRecalcAll(); };
    LayoutChanged();
    hookParentFont();
}

// Vertical bars get their own class; every other kind gets the base scroll bar.
std::unique_ptr<TDBGridExScrollBar> TCustomDBGridEx::CreateScrollBar(TDBGridExScrollBar::Kind kind)
{
    if (kind == TDBGridExScrollBar::sbVertical)
        return std::make_unique<TVertDBGridExScrollBar>(this);
    return std::make_unique<TDBGridExScrollBar>(this, kind);
}

// Only ExternalRecalc, VirtualRecords and Active are copied from v.
void TCustomDBGridEx::SetSumList(TDBGridExSumList& v)
{
    // The sums belong to the footers and the data set to the data link: only the settings are taken.
    sumList_.SetExternalRecalc(v.ExternalRecalc());
    sumList_.SetVirtualRecords(v.VirtualRecords());
    sumList_.SetActive(v.Active());
}

// The title font affects layout only while titles are shown.
void TCustomDBGridEx::TitleFontChanged()
{
    if (has(options_, dgTitles))
        LayoutChanged();
}

void TCustomDBGridEx::FooterFontChanged()
{
    // Once set, followFooterFont stops making the footer font follow the grid's font.
    footerFontSet_ = true;
    LayoutChanged();
}

void TCustomDBGridEx::SumListRecalcAll()
{
    if (OnSumListRecalcAll)
        OnSumListRecalcAll(this);
}

// Without dgConfirmDelete this answers true without asking. With it, the answer is true only when
// the user picks OK.
bool TCustomDBGridEx::ConfirmDelete(const QString& text) const
{
    return !has(options_, dgConfirmDelete)
           || ctl::MessageBox(text, QStringLiteral("Confirm"), ctl::MB_OKCANCEL | ctl::MB_ICONQUESTION) == ctl::IDOK;
}

std::unique_ptr<TColumnDefValuesEx> TCustomDBGridEx::CreateColumnDefValues()
{
    return std::make_unique<TDBGridExColumnDefValuesEx>(this);
}

// Makes an object of the kind CreateColumnDefValues gives, copies the current default values into
// it, then replaces the old object and lays out again.
void TCustomDBGridEx::RecreateColumnDefValues()
{
    std::unique_ptr<TColumnDefValuesEx> made = CreateColumnDefValues();
    made->Assign(*columnDefValues_);
    columnDefValues_ = std::move(made);
    LayoutChanged();
}

TCustomDBGridEx::~TCustomDBGridEx()
{
    // The data link and the sum list are detached first, so the data set stops reaching the grid
    // while it is torn down.
    dataLink_.SetDataSource(nullptr);
    sumList_.SetDataSet(nullptr);
    // The columns are destroyed here, while the grid's other members still exist.
    columns_.reset();
}

// ---- options ----

void TCustomDBGridEx::SetOptions(TDBGridOptions value)
{
    // Row selection excludes editing and the always-shown editor. For example, dgRowSelect plus
    // dgEditing becomes dgRowSelect alone before the comparison with options_.
    if (has(value, dgRowSelect))
        value &= ~(bit(dgEditing) | bit(dgAlwaysShowEditor));
    if (value == options_)
        return;
    // The grid options are rebuilt from nothing. Row sizing comes from rowSizingAllowed_, since no
    // dg option carries it.
    TGridOptions g = 0;
    if (rowSizingAllowed_) g |= gridOpt(goRowSizing);
    if (has(value, dgColLines)) g |= gridOpt(goFixedVertLine) | gridOpt(goVertLine);
    if (has(value, dgRowLines)) g |= gridOpt(goFixedHorzLine) | gridOpt(goHorzLine);
    if (has(value, dgColumnResize)) g |= gridOpt(goColSizing) | gridOpt(goColMoving);
    if (has(value, dgTabs)) g |= gridOpt(goTabs);
    if (has(value, dgRowSelect)) g |= gridOpt(goRowSelect);
    if (has(value, dgEditing)) g |= gridOpt(goEditing);
    if (has(value, dgAlwaysShowEditor)) g |= gridOpt(goAlwaysShowEditor);
    // Runs before options_ changes, so ClearSelection still sees dgMultiSelect set and can clear
    // the selected rows.
    if (has(options_, dgMultiSelect) && !has(value, dgMultiSelect))
        ClearSelection();
    // Only these bits change the layout. Toggling only dgTabs, dgMultiSelect or dgConfirmDelete
    // sets the new options without a LayoutChanged.
    const unsigned layoutBits = bit(dgEditing) | bit(dgAlwaysShowEditor) | bit(dgTitles) | bit(dgIndicator)
                                | bit(dgColLines) | bit(dgRowLines) | bit(dgRowSelect) | bit(dgAlwaysShowSelection);
    const bool relayout = (options_ ^ value) & layoutBits;
    options_ = value;
    SetGridOptions(g);
    if (relayout)
        LayoutChanged();
    if (EditorMode())
        InvalidateEditor();
}

void TCustomDBGridEx::SetOptionsEx(TDBGridExOptions value)
{
    if (value == optionsEx_)
        return;
    // When multi-sort marking is turned off, every marked column after the first loses its marker.
    // The first keeps it.
    const bool multiOff = has(optionsEx_, dghMultiSortMarking) && !has(value, dghMultiSortMarking);
    optionsEx_ = value;
    if (multiOff)
        for (int i = 1; i < sortMarkedColumns_.size(); ++i)
            sortMarkedColumns_[i]->Title().SetSortMarker(smNoneEx);
    LayoutChanged();
}

void TCustomDBGridEx::SetAllowedSelections(TDBGridExAllowedSelections v)
{
    allowedSelections_ = v;
    // When the allowed kinds are narrowed, a current selection of a kind no longer allowed is
    // dropped.
    if (selection_.SelectionType() != gstNon && !CanSelectType(selection_.SelectionType()))
        selection_.Clear();
}

bool TCustomDBGridEx::CanSelectType(TDBGridExSelectionType t) const
{
    // No selection is always allowed. Any other kind needs dgMultiSelect and must be in
    // allowedSelections_. Rectangles and columns are also barred while rows are selected whole.
    if (t == gstNon)
        return true;
    if (!has(options_, dgMultiSelect) || !has(allowedSelections_, t))
        return false;
    if (t == gstRectangle || t == gstColumns)
        return !has(options_, dgRowSelect);
    return true;
}

void TCustomDBGridEx::WriteAutoFitColWidths(bool v)
{
    if (v == autoFitColWidths_)
        return;
    // Turning fitting on records each column's current width as its initial width. Turning it off
    // puts those widths back once the flag is already false.
    if (v)
        for (int i = 0; i < columns_->Count(); ++i)
            columns_->Items(i)->SetInitialWidth(columns_->Items(i)->Width());
    autoFitColWidths_ = v;
    if (!v)
        for (int i = 0; i < columns_->Count(); ++i)
            columns_->Items(i)->SetWidth(columns_->Items(i)->InitialWidth());
    LayoutChanged();
}

void TCustomDBGridEx::WriteMinAutoFitWidth(int v) { minAutoFitWidth_ = v; LayoutChanged(); }
void TCustomDBGridEx::SetColor(gfx::TColor c)
{
    // The footer colour follows the grid colour until SetFooterColor sets one of its own.
    color_ = c;
    if (!footerColorSet_)
        footerColor_ = c;
    InvalidateGrid();
}
void TCustomDBGridEx::SetFixedColor(gfx::TColor c) { fixedColor_ = c; InvalidateGrid(); }
void TCustomDBGridEx::SetFooterColor(gfx::TColor c)
{
    footerColorSet_ = true;
    footerColor_ = c;
    InvalidateGrid();
}

void TCustomDBGridEx::followFooterFont()
{
    // Once FooterFontChanged has set footerFontSet_, the footer font no longer follows the grid
    // font.
    if (!footerFontSet_)
        gridfont::Follow(footerFont_, font_, footerFontFollowed_);
}
// A negative count is ignored, while a negative frozen-column count is raised to 0.
void TCustomDBGridEx::SetFooterRowCount(int n) { if (n >= 0) { footerRowCount_ = n; LayoutChanged(); } }
void TCustomDBGridEx::SetFrozenCols(int n) { frozenCols_ = std::max(0, n); LayoutChanged(); }
void TCustomDBGridEx::SetFlat(bool v)
{
    flat_ = v;
    applyBorder();
    LayoutChanged();
}

void TCustomDBGridEx::SetBorderStyle(TBorderStyle s)
{
    borderStyle_ = s;
    applyBorder();
}

void TCustomDBGridEx::applyBorder()
{
    // A flat grid has a one-pixel sunken border; otherwise the usual sunken frame, or none.
    if (borderStyle_ == bsNone)
        setFrameStyle(QFrame::NoFrame);
    else if (flat_)
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The line width is set only for a flat grid. Otherwise it is left as it is.
    if (flat_)
        setLineWidth(1);
}

gfx::TRect TCustomDBGridEx::DataRect() const
{
    const TGridRect b = DataBox();
    return gfx::TRect::fromQRect(BoxRect(b.Left, b.Top, b.Right, b.Bottom));
}

// Spans from the first column after the indicator to the last column, and from the first data row.
// It always covers at least one row: with titleOffset_ 1 and no data rows, the last row is 1.
TGridRect TCustomDBGridEx::DataBox() const
{
    const int lastDataRow = titleOffset_ + std::max(1, DataRowCount()) - 1;
    return {indicatorOffset_, titleOffset_, ColCount() - 1, lastDataRow};
}
void TCustomDBGridEx::SetReadOnly(bool v) { readOnly_ = v; InvalidateGrid(); }
void TCustomDBGridEx::SetDrawMemoText(bool v) { drawMemoText_ = v; InvalidateGrid(); }
void TCustomDBGridEx::SetRowHeight(int v)
{
    // Negative heights become 0. An unchanged value causes no layout.
    v = std::max(0, v);
    if (v == rowHeight_)
        return;
    rowHeight_ = v;
    LayoutChanged();
}

void TCustomDBGridEx::SetRowLines(int v)
{
    v = std::max(0, v);
    if (v == rowLines_)
        return;
    rowLines_ = v;
    LayoutChanged();
}
void TCustomDBGridEx::SetTitleHeight(int v) { titleHeight_ = v; LayoutChanged(); }
void TCustomDBGridEx::SetTitleLines(int v) { titleLines_ = v; LayoutChanged(); }
void TCustomDBGridEx::SetUseMultiTitle(bool v) { useMultiTitle_ = v; LayoutChanged(); }
void TCustomDBGridEx::SetVTitleMargin(int v) { vTitleMargin_ = v; LayoutChanged(); }
void TCustomDBGridEx::SetHTitleMargin(int v) { hTitleMargin_ = v; LayoutChanged(); }

void TCustomDBGridEx::SetRowSizingAllowed(bool v)
{
    // Remembered so that SetOptions, which rebuilds the grid options from scratch, keeps row
    // sizing.
    rowSizingAllowed_ = v;
    SetGridOptions(v ? GridOptions() | gridOpt(goRowSizing) : GridOptions() & ~gridOpt(goRowSizing));
}

void TCustomDBGridEx::fontChanged()
{
    // Holds the layout so that all the columns' default fonts are refreshed under one layout pass.
    BeginLayout();
    for (int i = 0; i < columns_->Count(); ++i)
        columns_->Items(i)->RefreshDefaultFont();
    EndLayout();
}

void TCustomDBGridEx::changeEvent(QEvent* e)
{
    TCustomGrid::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        parentFontEvent();
}

// ---- data source and fields ----

TDataSource* TCustomDBGridEx::GetDataSource() const { return dataLink_.DataSource(); }

void TCustomDBGridEx::SetDataSource(TDataSource* source)
{
    // Setting the same source again does nothing. Otherwise the selection is cleared before the
    // link changes, and the sum list follows the new source's data set, or none.
    if (source == dataLink_.DataSource())
        return;
    ClearSelection();
    dataLink_.SetDataSource(source);
    LinkActive(dataLink_.Active());
    sumList_.SetDataSet(source ? source->DataSet() : nullptr);
}

TField* TCustomDBGridEx::SelectedField()
{
    const int i = SelectedIndex();
    // Null when no column is selected or the column has no field.
    if (i < 0 || i >= columns_->Count())
        return nullptr;
    return columns_->Items(i)->GetField();
}

void TCustomDBGridEx::SetSelectedField(TField* field)
{
    if (!field)
        return;
    // Moves to each column showing the field in turn, so the last such column ends up selected. A
    // null field does nothing.
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->GetField() == field)
            MoveCol(DataToRawColumn(i), 0, false);
}

void TCustomDBGridEx::SetSelectedIndex(int i) { MoveCol(DataToRawColumn(i), 0, false); }

TColumnEx* TCustomDBGridEx::GetFieldColumns(const QString& fieldName)
{
    // The first column whose field name matches, ignoring case. When none matches,
    // EInvalidGridOperation is raised.
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return columns_->Items(i);
    throw EInvalidGridOperation(QStringLiteral("Field name '%1' is not found").arg(fieldName));
}

void TCustomDBGridEx::SetSortMarkedColumns()
{
    // The list is indexed by SortIndex - 1, and gaps are null. For example, SortIndex 3 on column
    // A and 1 on column B gives [B, null, A]. When two columns share an index, the later one takes
    // the slot.
    sortMarkedColumns_.clear();
    for (int i = 0; i < columns_->Count(); ++i) {
        const int si = columns_->Items(i)->Title().SortIndex();
        if (si > 0) {
            while (sortMarkedColumns_.size() < si)
                sortMarkedColumns_.append(nullptr);
            sortMarkedColumns_[si - 1] = columns_->Items(i);
        }
    }
}

// ---- selection ----

void TCustomDBGridEx::ClearSelection()
{
    // Selected rows are dropped only with both dgMultiSelect and dghClearSelection. Other
    // selections need only dghClearSelection.
    if (has(options_, dgMultiSelect) && has(optionsEx_, dghClearSelection))
        selectedRows_.Clear();
    selecting_ = false;
    if (has(optionsEx_, dghClearSelection) && selection_.SelectionType() != gstNon) {
        selection_.Clear();
        InvalidateGrid();
    }
}

bool TCustomDBGridEx::AcquireFocus()
{
    // With acquireFocus_ off, this succeeds without taking the focus. A hidden grid also counts as
    // success.
    if (!acquireFocus_)
        return true;
    if (!GridFocused() && isVisible() && isEnabled())
        setFocus();
    if (GridFocused() || !isVisible())
        return true;
    // A press on a window not yet active comes before the window manager's activation: the grid has the
    // focus once it is its window's focus widget.
    const QWidget* f = window()->focusWidget();
    return f && (f == this || isAncestorOf(f));
}

bool TCustomDBGridEx::IsActiveControl() const
{
    // The window's focus widget stays while another window is active.
    const QWidget* form = window();
    // Inside a window, only the grid itself as that window's focus widget counts, not a child such
    // as its editor. A grid that is its own window counts when it or a descendant has the
    // application's focus.
    if (form != this)
        return form->focusWidget() == this;
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void TCustomDBGridEx::InvalidateCurrentRow()
{
    // The raw row of the active record, counted past the title rows.
    if (linkActive())
        InvalidateRow(titleOffset_ + dataLink_.ActiveRecord());
}

// ---- edit actions and the saved place ----

bool TCustomDBGridEx::CheckCopyAction()
{
    // Copying needs an active link and some selection.
    return linkActive() && selection_.SelectionType() != gstNon;
}

bool TCustomDBGridEx::CheckDeleteAction()
{
    if (!linkActive() || readOnly_)
        return false;
    TDataSet* ds = dataLink_.DataSet();
    if (ds->IsEmpty() || !ds->CanModify())
        return false;
    // Deleting a rectangle or whole columns needs update permission. Any other selection, or none,
    // needs delete permission.
    switch (selection_.SelectionType()) {
    case gstRectangle:
    case gstColumns: return has(allowedOperations_, alopUpdateEx);
    default: return has(allowedOperations_, alopDeleteEx);
    }
}

bool TCustomDBGridEx::CheckCutAction() { return CheckCopyAction() && CheckDeleteAction(); }

bool TCustomDBGridEx::CheckPasteAction(bool clipboardHasGridData)
{
    if (!linkActive() || readOnly_ || !dataLink_.DataSet()->CanModify() || !clipboardHasGridData)
        return false;
    return AllowedOperationUpdate();
}

bool TCustomDBGridEx::AllowedOperationUpdate()
{
    // A record being inserted can be edited even without update permission.
    return linkActive() && (has(allowedOperations_, alopUpdateEx) || dataLink_.DataSet()->State() == dsInsert);
}

bool TCustomDBGridEx::CheckSelectAllAction()
{
    return linkActive() && !dataLink_.DataSet()->IsEmpty() && has(allowedSelections_, gstAll);
}

void TCustomDBGridEx::SaveBookmark()
{
    if (!linkActive())
        return;
    const int count = dataLink_.RecordCount();
    // The bookmark is taken at the middle row of the buffer rather than at the active record. With
    // 10 records and the active one at 7, the offset is 7 - 5 + 1 = 3, so record 4 is marked.
    // RestoreBookmark moves the same 3 rows forward again, putting the active row back in its
    // place.
    savedRowOffset_ = dataLink_.ActiveRecord() - count / 2 + (count + 1) % 2;
    TDataSet* ds = dataLink_.DataSet();
    ds->MoveBy(-savedRowOffset_);
    savedBookmark_ = ds->GetBookmark();
    ds->MoveBy(savedRowOffset_);
}

void TCustomDBGridEx::RestoreBookmark()
{
    TDataSet* ds = dataLink_.DataSet();
    // Does nothing when the link is inactive, nothing was saved, or the data set no longer accepts
    // the bookmark.
    if (!linkActive() || savedBookmark_.isEmpty() || !ds->BookmarkValid(savedBookmark_))
        return;
    ds->GotoBookmark(savedBookmark_);
    ds->MoveBy(savedRowOffset_);
}

// ---- reactions to the data link ----

void TCustomDBGridEx::LinkActive(bool value)
{
    // Losing the link hides the editor and forgets the incremental search.
    if (!value) {
        HideEditor();
        searchIndex_.Clear();
    }
    selection_.LinkActive(value);
    sumList_.SetDataSet(value ? dataLink_.DataSet() : nullptr);
    LayoutChanged();
    // The editor is shown only after the new layout and only when editor mode can start.
    if (value && CanEditorMode())
        ShowEditor();
    UpdateScrollBar();
}

void TCustomDBGridEx::DataChanged()
{
    // Changes arriving during a sum recalculation are ignored.
    if (inSumRecalc_)
        return;
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateEditor();
    InvalidateGrid();
}

void TCustomDBGridEx::RecordChanged(TField* field)
{
    // A null field repaints the whole grid. Otherwise, each column showing the field is repainted
    // in the current row.
    if (!field) {
        InvalidateGrid();
    } else {
        for (int i = 0; i < columns_->Count(); ++i)
            if (columns_->Items(i)->GetField() == field)
                InvalidateCell(DataToRawColumn(i), Row());
    }
    // The editor compares what the column shows for the field: the pick of a key, a memo's whole text.
    TField* sel = SelectedField();
    // The editor is refreshed only for the selected field, and only when the column's text for the
    // field differs from what the editor holds.
    if ((!field || field == sel) && sel && EditorMode() && InplaceEditor()
        && GetEditText(Col(), Row()) != InplaceEditor()->text())
        InvalidateEditor();
}

void TCustomDBGridEx::Scroll(int distance)
{
    if (!linkActive())
        return;
    // Only the search's own moves keep it going.
    if (inplaceSearching_ && !InplaceSearchingInProcess)
        StopInplaceSearch();
    // Repaints the indicator cell of the row the grid is leaving.
    InvalidateCell(0, Row());
    // The row count grows when the active record lies past the rows the grid has.
    if (dataLink_.ActiveRecord() >= RowCount() - titleOffset_)
        UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    if (distance != 0) {
        HideEditor();
        // A jump larger than the visible rows repaints everything.
        if (std::abs(distance) > VisibleDataRowCount()) {
            InvalidateGrid();
        } else {
            // Only the rows that come into view are painted; the rest of the data area moves.
            const int rowExtent = DefaultRowHeight() + (has(options_, dgRowLines) ? GridLineWidth() : 0);
            // For example, a distance of 2 with rows 18 pixels high and a 1-pixel line shifts the
            // data area by -38 pixels. The indicator column is repainted because its marks do not
            // move with the data.
            ScrollDataArea(-distance * rowExtent);
            InvalidateCol(0);
        }
        if (has(options_, dgAlwaysShowEditor))
            ShowEditor();
    }
    // The footer is repainted after every scroll.
    InvalidateFooter();
}

void TCustomDBGridEx::UpdateActive()
{
    // Nothing moves while the grid is loading.
    if (!linkActive() || loading_)
        return;
    const int rawRow = titleOffset_ + dataLink_.ActiveRecord();
    // The current row follows the active record only when that raw row exists in the grid.
    if (rawRow != Row() && rawRow < RowCount()) {
        if (!has(options_, dgAlwaysShowEditor))
            HideEditor();
        const int oldRow = Row();
        MoveColRow(Col(), rawRow, true, false);
        InvalidateRow(oldRow);
        InvalidateRow(rawRow);
        InvalidateEditor();
    }
}

void TCustomDBGridEx::EditingChanged()
{
    if (has(options_, dgIndicator))
        InvalidateCell(0, Row());
}

// Writes the editor's text into the selected column's field in one of four ways: a lookup key, a
// key-list pick, a pick-list text the handler resolves, or the plain text.
void TCustomDBGridEx::UpdateData()
{
    const int i = SelectedIndex();
    if (i < 0 || i >= columns_->Count() || !InplaceEditor())
        return;
    TColumnEx* c = columns_->Items(i);
    const QString text = InplaceEditor()->text();
    // A lookup column stores the text it shows together with the key that lookupKeyOf finds for
    // it.
    if (c->GetColumnType() == ctLookupField) {
        c->UpdateDataValues(text, lookupKeyOf(c, text), false);
        return;
    }
    if (c->HasKeyList() && !c->KeyList().isEmpty()) {
        // A key pick list shows the pick and stores its key.
        const auto keyOf = [c](const QString& t) {
            return c->HasPickList() ? int(c->PickList().indexOf(t)) : -1;
        };
        // With PickList ["Yes", "No"] and KeyList ["1", "0"], the text "No" gives k = 1, and "0"
        // is stored both as the text and as the value.
        int k = keyOf(text);
        if (k >= 0 && k < c->KeyList().size()) {
            c->UpdateDataValues(c->KeyList()[k], c->KeyList()[k], true);
            return;
        }
        // Clearing the text stores a null.
        if (text.isEmpty()) {
            c->UpdateDataValues(QString(), QVariant(), false);
            return;
        }
        // A text that is no pick: the column's handler says what it stands for; without one the field
        // keeps its value rather than losing it to a null.
        if (!c->OnNotInList)
            return;
        QVariant value;
        bool recheck = false;
        c->OnNotInList(c, text, value, recheck);
        // With recheck set, the text is looked up in the pick list again. If the handler added it,
        // the key at that place is stored instead of the handler's value.
        if (recheck && (k = keyOf(text)) >= 0 && k < c->KeyList().size())
            value = c->KeyList()[k];
        c->UpdateDataValues(value.toString(), value, false);
        return;
    }
    // A pick-list column with a handler asks it about text that is not in the list. Empty text,
    // and text that is in the list, are stored as typed.
    if (c->GetColumnType() == ctPickList && c->OnNotInList && !text.isEmpty() && !c->PickList().contains(text)) {
        QVariant value = text;
        bool recheck = false;
        c->OnNotInList(c, text, value, recheck);
        if (recheck && c->PickList().contains(text))
            value = text;
        c->UpdateDataValues(value.toString(), value, false);
        return;
    }
    c->UpdateDataValues(text, text, true);
}

QVariant TCustomDBGridEx::lookupKeyOf(TColumnEx* c, const QString& text)
{
    // The key chosen with this text, else the list record showing the text, else what the column's
    // not-in-list handler gives.
    if (text == editKeyText_ && !editKeyValue_.isNull())
        return editKeyValue_;
    // Empty text, a field without a lookup data set, or an inactive list gives a null key.
    TField* f = c->GetField();
    TDataSet* list = f ? f->LookupDataSet() : nullptr;
    if (text.isEmpty() || !list || !list->Active())
        return {};
    // Finds the list record whose result field matches the text, ignoring case, and returns the
    // values of its key fields.
    if (list->Locate(f->LookupResultField(), text, TLocateOptions(loCaseInsensitive)))
        return FieldValues(list, f->LookupKeyFields());
    QVariant value;
    if (c->OnNotInList) {
        bool recheck = false;
        c->OnNotInList(c, text, value, recheck);
    }
    return value;
}

// ---- editing hooks ----

bool TCustomDBGridEx::CanEditShow() const
{
    // No editor is shown during a layout lock, without dgEditing, with whole-row selection,
    // outside editor mode, or during an incremental search.
    if (layoutLock_ > 0 || !has(options_, dgEditing) || has(options_, dgRowSelect) || !EditorMode()
        || inplaceSearching_)
        return false;
    const int i = RawToDataColumn(Col());
    if (i < 0 || i >= columns_->Count())
        return false;
    const TColumnExType t = columns_->Items(i)->GetColumnType();
    // Key-image and checkbox columns get no text editor.
    return t != ctKeyImageList && t != ctCheckboxes;
}

bool TCustomDBGridEx::CanEditModify()
{
    const int i = SelectedIndex();
    if (i < 0 || i >= columns_->Count())
        return false;
    TColumnEx* c = columns_->Items(i);
    // A cell the cell-parameter events made read-only takes no text, whatever the column allows.
    if (auto* e = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
        e && e->isVisible() && e->ReadOnlyChanged() && e->isReadOnly())
        return false;
    // Searching and checkbox columns block typing. After that, it comes down to
    // CanEditModifyColumn.
    return !inplaceSearching_ && c->GetColumnType() != ctCheckboxes && CanEditModifyColumn(i);
}

bool TCustomDBGridEx::CanEditModifyColumn(int index)
{
    return has(options_, dgEditing) && columns_->Items(index)->CanModify(true);
}

TColumnEx* TCustomDBGridEx::editedColumn(int rawCol, TField*& field) const
{
    // Gives null, and a null field, when the raw column is not a data column or its column has no
    // field.
    const int i = RawToDataColumn(rawCol);
    TColumnEx* col = i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
    field = col ? col->GetField() : nullptr;
    return field ? col : nullptr;
}

QString TCustomDBGridEx::GetEditText(int c, int)
{
    TField* f = nullptr;
    TColumnEx* col = editedColumn(c, f);
    if (!col)
        return {};
    if (col->HasKeyList() && !col->KeyList().isEmpty()) {
        // Shows the pick at the same place as the field's key. With KeyList ["1", "0"] and
        // PickList ["Yes", "No"], the field text "0" shows "No". A key that is not in the list, or
        // has no pick at its place, shows empty text.
        const int k = col->KeyList().indexOf(f->Text());
        return k >= 0 && k < col->PickList().size() ? col->PickList()[k] : QString();
    }
    // With drawMemoText_, a memo is edited as its whole text instead of its display text.
    if (drawMemoText_ && f->DataType() == ftMemo)
        return f->AsString();
    return f->Text();
}

void TCustomDBGridEx::SetEditText(int, int, const QString&)
{
    // Only marks the record modified. The text itself is taken from the editor later by
    // UpdateData.
    dataLink_.Modified();
}

int TCustomDBGridEx::GetEditLimit()
{
    const int i = SelectedIndex();
    if (i < 0 || i >= columns_->Count())
        return 0;
    TColumnEx* c = columns_->Items(i);
    TField* f = c->GetField();
    // Only string fields without a key list get a limit, which is the field's size. Every other
    // case gives 0.
    if (!f || (c->HasKeyList() && !c->KeyList().isEmpty()) || f->DataType() != ftString)
        return 0;
    return f->Size();
}

void TCustomDBGridEx::keyPressEvent(QKeyEvent* e)
{
    // An exception from key handling is shown in a message box. The key is marked handled, so the
    // exception does not go further.
    try {
        TCustomGrid::keyPressEvent(e);
    } catch (const std::exception& ex) {
        e->accept();
        ctl::MessageBox(QString::fromUtf8(ex.what()), QStringLiteral("Error"), ctl::MB_OK | ctl::MB_ICONSTOP);
    }
}

void TCustomDBGridEx::focusOutEvent(QFocusEvent* e)
{
    // Leaving the grid for another control: an untouched new record is dropped, edits are posted.
    QWidget* to = QApplication::focusWidget();
    // Focus moving to the grid's own children, such as its editor, does not count as leaving.
    const bool inside = to && (to == this || isAncestorOf(to));
    if (!inside && linkActive()) {
        TDataSet* ds = dataLink_.DataSet();
        try {
            // An untouched insert is cancelled only with dgCancelOnExit, and not while the data
            // link is already updating data.
            if (has(options_, dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified()
                && !dataLink_.InUpdateData())
                ds->Cancel();
            else if (ds->State() == dsEdit || ds->State() == dsInsert)
                dataLink_.UpdateRecord();
        } catch (const std::exception& ex) {
            // The data set refused the post: say so, as the platform shows a data set's error.
            ctl::MessageBox(QString::fromUtf8(ex.what()), QStringLiteral("Error"), ctl::MB_OK | ctl::MB_ICONSTOP);
        }
    }
    // Losing the focus ends any gesture under way.
    if (dbState_ != dgsNormal || trackingTitle_ || GridState() != gsNormal) {
        dbState_ = dgsNormal;
        StopTracking();
        CancelGesture();
    }
    TCustomGrid::focusOutEvent(e);
}

void TCustomDBGridEx::GridFocusChanged(bool)
{
    // With whole-row selection, the current row is repainted when the focus changes.
    if (has(options_, dgRowSelect))
        InvalidateRow(Row());
}

// TDBLookupGridEx and TPopupDataGridEx: the data grid as a lookup list and as a drop-down window.
#include "grid/DBLookupGridsEx.h"
#include "platform/rtl/ScopeGuard.h"
#include "grid/ColumnEx.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/data/DatabaseError.h"
#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace {
// A pause longer than this between two typed characters starts the incremental search afresh: keys
// at 0 ms and 2500 ms search for the second character alone.
constexpr int kSearchPauseMs = 2000;
// Once the search text reaches 32 units, further characters are ignored until a pause, backspace
// or escape clears it.
constexpr int kMaxSearch = 32;
// Both SetRowCount and the height snapping in resizeEvent cap the row count at this.
constexpr int kMaxRows = 100;
} // namespace

// Clock can be replaced so search pauses can be timed without real waiting. lastSearchKey_ is
// static, so the pause is measured across every lookup grid, not per grid.
std::function<qint64()> TDBLookupGridEx::Clock = SteadyClockMs;
qint64 TDBLookupGridEx::lastSearchKey_ = 0;

// ---- the data link ----

void TLookupGridDataLinkEx::ActiveChanged() { grid_->UpdateDataFields(); }

// A layout change re-reads the data fields exactly as activation does.
void TLookupGridDataLinkEx::LayoutChanged() { grid_->UpdateDataFields(); }

// Each record change of the data set copies that record's key into the grid through
// DataLinkRecordChanged.
void TLookupGridDataLinkEx::RecordChanged(TField*) { grid_->DataLinkRecordChanged(); }

// The request is taken only when the field to be focused is one of this grid's data fields and the
// grid can take focus. The grid then focuses itself and clears *field, so the caller sees the
// request as handled; any other field is left for other controls.
void TLookupGridDataLinkEx::FocusControl(TField** field)
{
    if (!field || !*field)
        return;
    const auto& fields = grid_->dataFields_;
    if (std::find(fields.begin(), fields.end(), *field) != fields.end() && grid_->focusPolicy() != Qt::NoFocus) {
        grid_->setFocus();
        *field = nullptr;
    }
}

// ---- the special row's cells ----

const TSpecRowEx* TGridColumnSpecCellEx::specRow() const
{
    // Only a TDBLookupGridEx has a special row. In any other grid, or for a cell without a column,
    // the getters below return the cell's own stored values.
    TCustomDBGridEx* g = column_ ? column_->Grid() : nullptr;
    auto* lookup = dynamic_cast<TDBLookupGridEx*>(g);
    return lookup ? &lookup->SpecRow() : nullptr;
}

// A text set on the cell wins. Otherwise the special row's text at the column's index is used.
QString TGridColumnSpecCellEx::Text() const
{
    if (textAssigned_ || !specRow())
        return text_;
    return specRow()->GetCellText(column_->Index());
}

void TGridColumnSpecCellEx::SetText(const QString& text)
{
    text_ = text;
    textAssigned_ = true;
}

// The colour resolves in three steps: the cell's own, then the special row's if assigned, then the
// grid's.
gfx::TColor TGridColumnSpecCellEx::Color() const
{
    if (colorAssigned_ || !specRow())
        return color_;
    return specRow()->ColorAssigned() ? specRow()->Color() : column_->Grid()->Color();
}

void TGridColumnSpecCellEx::SetColor(gfx::TColor color)
{
    color_ = color;
    colorAssigned_ = true;
}

// The font falls back in the same three steps as the colour.
const gfx::TFont& TGridColumnSpecCellEx::Font() const
{
    if (fontAssigned_ || !specRow())
        return font_;
    return specRow()->FontAssigned() ? specRow()->Font() : column_->Grid()->Font();
}

void TGridColumnSpecCellEx::SetFont(const gfx::TFont& font)
{
    font_.Assign(font);
    fontAssigned_ = true;
}

// Only the parts assigned on the source are copied. The target's unassigned parts keep falling
// back to the special row and the grid.
void TGridColumnSpecCellEx::Assign(const TGridColumnSpecCellEx& source)
{
    if (source.textAssigned_)
        SetText(source.text_);
    if (source.colorAssigned_)
        SetColor(source.color_);
    if (source.fontAssigned_)
        SetFont(source.font_);
}

// ---- the lookup grid ----

TDBLookupGridEx::TDBLookupGridEx(QWidget* parent) : TCustomDBGridEx(parent)
{
    // Every column made by this grid is a TDBLookupGridColumnEx, so LookupColumn and SpecCell can
    // rely on that type.
    Columns().SetItemFactory([](TDBGridColumnsEx* columns, bool stored) -> std::unique_ptr<TColumnEx> {
        return std::make_unique<TDBLookupGridColumnEx>(columns, stored);
    });
    // The options are replaced outright, not added to: only column lines and row select stay on.
    SetOptions(bit(dgColLines) | bit(dgRowSelect));
    SetOptionsEx(OptionsEx() | bit(dghTraceColSizing));
    VertScrollBar().SetTracking(true);
    HorzScrollBar().SetTracking(true);
    SetFlat(true);
    SetDrawMemoText(true);
    SetVTitleMargin(5);
    // The defaults are made again so they come from this class's CreateColumnDefValues.
    RecreateColumnDefValues();
    setFocusPolicy(Qt::ClickFocus);
    // A change to the special row can alter the layout, whether the key matches the row, and the
    // height, since the row may appear or vanish. The three steps are therefore rerun in this
    // order.
    specRow_.OnChange = [this] {
        LayoutChanged();
        KeyValueChanged();
        applyHeight();
    };
}

// A list that exists but is inactive counts as no list. Every caller treats null as "nothing to
// show or choose".
TDataSet* TDBLookupGridEx::listSet() const
{
    TDataSource* s = DataSource();
    TDataSet* ds = s ? s->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

TDBLookupGridEx::~TDBLookupGridEx()
{
    // The data field link is detached first, before the grid's members are torn down.
    dataLink_.SetDataSource(nullptr);
}

void TDBLookupGridEx::checkNotCircular(TDataSource* list) const
{
    // The list and the data field must not share one data set: choosing a key would move the very
    // records the list shows.
    if (list && list->DataSet() && dataLink_.DataSource() && list->DataSet() == dataLink_.DataSource()->DataSet())
        throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
}

void TDBLookupGridEx::checkNotLookupMode() const
{
    if (lookupMode_)
        throw EDatabaseError(QStringLiteral("Property already defined by lookup field"));
}

void TDBLookupGridEx::SetDataFieldSource(TDataSource* source)
{
    // This is the same circular check, made from the data side against the current list source. It
    // is skipped in lookup mode, where the list source is the internal one fed by the lookup
    // field.
    if (source && source->DataSet() && DataSource() && DataSource()->DataSet() == source->DataSet() && !lookupMode_)
        throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
    dataLink_.SetDataSource(source);
    UpdateDataFields();
}

void TDBLookupGridEx::SetDataField(const QString& names)
{
    dataField_ = names;
    UpdateDataFields();
}

// The field list is rebuilt from scratch. For a single lookup field, the key is written to that
// field's KeyFields in the data set. Otherwise it is written to the named data fields themselves.
// The mode is then switched and the current record's key copied.
void TDBLookupGridEx::UpdateDataFields()
{
    dataFields_.clear();
    keyFieldNames_.clear();
    TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
    if (ds && !dataField_.isEmpty()) {
        if (!lookupMode_)
            checkNotCircular(DataSource());
        // An unknown name in dataField_ surfaces here as an error from GetFieldsProperty.
        dataFields_ = GetFieldsProperty(ds, objectName(), dataField_);
        const bool lookup = dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup;
        keyFieldNames_ = lookup ? dataFields_[0]->KeyFields() : dataField_;
    }
    setLookupMode(dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup);
    DataLinkRecordChanged();
}

void TDBLookupGridEx::setLookupMode(bool on)
{
    if (on) {
        TField* f = dataFields_[0];
        // The flag is cleared before the setters run, because checkNotLookupMode would otherwise
        // refuse SetListField. It is set again at the end.
        lookupMode_ = false;  // the list is set up through the ordinary setters once
        internalSource_.SetDataSet(f->LookupDataSet());
        // SetDataSource is used rather than SetListSource, so neither the lookup-mode check nor
        // the circular check applies to the internal source.
        SetDataSource(&internalSource_);
        keyField_ = f->LookupKeyFields();
        // The result field is shown first.
        QStringList names = listField_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& n : names)
            n = n.trimmed();
        names.removeIf([&](const QString& n) { return n.compare(f->LookupResultField(), Qt::CaseInsensitive) == 0; });
        names.prepend(f->LookupResultField());
        SetListField(names.join(QLatin1Char(';')));
        // Index 0 makes the shown text the lookup's result field.
        listFieldIndex_ = 0;
        lookupMode_ = true;
    } else if (lookupMode_) {
        // Leaving lookup mode clears the list source, key, list fields and columns that the mode
        // had set. It happens only when the mode was on, so ordinary use keeps its own settings.
        lookupMode_ = false;
        SetDataSource(nullptr);
        internalSource_.SetDataSet(nullptr);
        keyField_.clear();
        listField_.clear();
        Columns().Clear();
    }
}

void TDBLookupGridEx::DataLinkRecordChanged()
{
    TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
    // An inactive link or a missing key field leaves the key as it is. An empty data set gives a
    // null key.
    if (!ds || keyFieldNames_.isEmpty())
        return;
    SetKeyValue(ds->IsEmpty() ? QVariant() : FieldValues(ds, keyFieldNames_));
}

void TDBLookupGridEx::SetListSource(TDataSource* source)
{
    // The check order matters: in lookup mode the error names the lookup field, before any
    // circular complaint.
    checkNotLookupMode();
    checkNotCircular(source);
    SetDataSource(source);
    KeyValueChanged();
}

void TDBLookupGridEx::SetKeyField(const QString& names)
{
    checkNotLookupMode();
    if (TDataSet* ds = listSet())
        GetFieldsProperty(ds, objectName(), names);  // an unknown name is an error now, not at the first pick
    keyField_ = names;
    // Default columns show the key fields while no list field is named, so new key fields change
    // them.
    if (Columns().State() == csDefault)
        LayoutChanged();  // default columns show the key fields while no list field is named
    KeyValueChanged();
}

void TDBLookupGridEx::SetListField(const QString& names)
{
    checkNotLookupMode();
    if (TDataSet* ds = listSet())
        GetFieldsProperty(ds, objectName(), names);
    listField_ = names;
    // Columns set up by the user (a column's drop-down box) stay; only the ones made here from the list
    // fields are made again.
    if (Columns().State() != csCustomized || madeFromListField()) {
        Columns().Clear();
        for (const QString& name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Columns().Add()->SetFieldName(name.trimmed());
        // The column collection's make counter and count are recorded right after building, for
        // madeFromListField to compare later.
        madeAt_ = Columns().MadeCount();
        madeCount_ = std::size_t(Columns().Count());
    }
    updateText();
    applyHeight();
}

// Suppose two columns were made when the counter stood at 7. Adding a third gives count 3, so the
// columns are no longer this grid's own. Moving one changes neither number.
bool TDBLookupGridEx::madeFromListField()
{
    // Moving a made column is not setting the columns up; adding or removing one is.
    return Columns().MadeCount() == madeAt_ && std::size_t(Columns().Count()) == madeCount_;
}

void TDBLookupGridEx::SetListFieldIndex(int i)
{
    listFieldIndex_ = i;
    updateText();
}

bool TDBLookupGridEx::CanModify() const
{
    // Without an active list, or when read-only, nothing can be chosen.
    if (!listSet() || readOnly_)
        return false;
    // With data fields, the key is chosen only when they can take it.
    if (dataLink_.Active() && !dataFields_.empty()) {
        if (dataLink_.ReadOnly())
            return false;
        // Every key field of the data set must be modifiable. Otherwise a choice could not be
        // written back.
        const std::vector<TField*> keys = GetFieldsProperty(dataLink_.DataSet(), objectName(), keyFieldNames_);
        return std::all_of(keys.begin(), keys.end(), [](TField* f) { return f->CanModify(); });
    }
    return true;
}

void TDBLookupGridEx::SetLookupOptions(TDBLookupGridExOptions o)
{
    lookupOptions_ = o;
    // The three grid options are cleared first, so a lookup option that is off removes its grid
    // option. All other option bits stay as they were.
    TDBGridOptions g = Options() & ~(bit(dgColumnResize) | bit(dgColLines) | bit(dgRowLines));
    if (o & (1u << dlgColumnResizeEx))
        g |= bit(dgColumnResize);
    if (o & (1u << dlgColLinesEx))
        g |= bit(dgColLines);
    if (o & (1u << dlgRowLinesEx))
        g |= bit(dgRowLines);
    SetOptions(g);
    TDBGridExOptions ex = OptionsEx() & ~(bit(dghAutoSortMarking) | bit(dghMultiSortMarking));
    if (o & (1u << dlgAutoSortMarkingEx))
        ex |= bit(dghAutoSortMarking);
    if (o & (1u << dlgMultiSortMarkingEx))
        ex |= bit(dghMultiSortMarking);
    SetOptionsEx(ex);
    // Row lines change the row height, so the height is reapplied.
    applyHeight();
}

void TDBLookupGridEx::SetShowTitles(bool v)
{
    SetOptions(v ? Options() | bit(dgTitles) : Options() & ~bit(dgTitles));
    applyHeight();
}

std::unique_ptr<TColumnDefValuesEx> TDBLookupGridEx::CreateColumnDefValues()
{
    return std::make_unique<TDBLookupGridColumnDefValuesEx>(this);
}

// The flag keeps resizeEvent from snapping while the base class shows or hides the horizontal bar.
// applyHeight clears it again when it finishes.
void TDBLookupGridEx::WriteAutoFitColWidths(bool v)
{
    // The horizontal bar comes or goes meanwhile: the rows stay as many, the height follows.
    adjustingHeight_ = true;
    TCustomDBGridEx::WriteAutoFitColWidths(v);
    applyHeight();
}

// Multi-line titles change the title height, so the height is redone the same way.
void TDBLookupGridEx::SetUseMultiTitle(bool v)
{
    adjustingHeight_ = true;
    TCustomDBGridEx::SetUseMultiTitle(v);
    applyHeight();
}

void TDBLookupGridEx::ColWidthsChanged()
{
    // A column the user sized in a fitting list keeps its width: the list grows or shrinks around its
    // columns instead of squeezing the others.
    int wanted = -1;
    // The wanted width is the sum of the visible columns' widths plus one grid line each. It is
    // taken before the base class refits the columns. For example, columns of 80 and 60 with
    // 1-pixel lines want 142; a viewport of 150 makes the window 8 pixels narrower.
    if (sizedByUser_ && AutoFitColWidths()) {
        wanted = 0;
        const int lines = has(Options(), dgColLines) ? GridLineWidth() : 0;
        // The loop stops at the first data column that has no raw grid column yet.
        for (int i = 0; i < Columns().Count() && DataToRawColumn(i) < ColCount(); ++i)
            if (TColumnEx* c = Columns().Items(i); c->Visible())
                wanted += c->AllowableWidth(ColWidths(DataToRawColumn(i))) + lines;
    }
    TCustomDBGridEx::ColWidthsChanged();
    if (wanted >= 0 && wanted != viewport()->width())
        resize(width() - viewport()->width() + wanted, height());
}

int TDBLookupGridEx::GetDataRowHeight() const
{
    // A record's row counts its line, so heights built from it cover whole rows with their
    // separators.
    return DefaultRowHeight() + (has(Options(), dgRowLines) ? GridLineWidth() : 0);
}

// This sums the visible columns' widths, plus one grid line each when column lines are shown.
int TDBLookupGridEx::ColumnsWidth()
{
    int w = 0;
    for (int i = 0; i < Columns().Count(); ++i)
        if (Columns().Items(i)->Visible())
            w += Columns().Items(i)->Width() + (has(Options(), dgColLines) ? GridLineWidth() : 0);
    return w;
}

// The special row is as high as a record's row.
int TDBLookupGridEx::GetSpecRowHeight() const { return GetDataRowHeight(); }

void TDBLookupGridEx::SetRowCount(int n)
{
    // For example, 0 becomes 1 and 500 becomes 100.
    rowCount_ = std::clamp(n, 1, kMaxRows);
    applyHeight();
}

int TDBLookupGridEx::titlesHeight() const
{
    // Without titles, or before the grid has any rows, the titles add no height.
    return ShowTitles() && TCustomGrid::RowCount() > 0 ? RowHeights(0) + GridLineWidth() : 0;
}

int TDBLookupGridEx::GetBorderSize() const
{
    // Asked of the policy, not of the bar: a list not yet shown has its bar hidden as well.
    return 2 * frameWidth()
           + (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? horizontalScrollBar()->sizeHint().height() : 0);
}

// For example, titles of 20, a border of 4, 5 rows of 18 and no special row give 20 + 4 + 90 =
// 114.
int TDBLookupGridEx::heightForRows(int rows) const
{
    return titlesHeight() + GetBorderSize() + GetDataRowHeight() * rows + specRowShownHeight();
}

void TDBLookupGridEx::applyHeight()
{
    // The flag keeps resizeEvent from re-snapping the height applyHeight sets itself.
    adjustingHeight_ = true;
    resize(width(), heightForRows(rowCount_));
    adjustingHeight_ = false;
}

void TDBLookupGridEx::resizeEvent(QResizeEvent* e)
{
    TCustomDBGridEx::resizeEvent(e);
    if (adjustingHeight_)
        return;
    // A height from outside (a layout, the size grip) is snapped to whole rows.
    const int rows = std::max(1, (height() - GetBorderSize() - titlesHeight() - specRowShownHeight()) / std::max(1, GetDataRowHeight()));
    rowCount_ = std::min(rows, kMaxRows);
    if (heightForRows(rows) != height()) {
        adjustingHeight_ = true;
        resize(width(), heightForRows(rows));
        adjustingHeight_ = false;
    }
}

int TDBLookupGridEx::CalcTitleOffset() const
{
    // The titles and the special row are both fixed rows above the records. The special row
    // follows the titles.
    return (ShowTitles() ? 1 : 0) + (specRow_.Visible() ? 1 : 0);
}

void TDBLookupGridEx::UpdateRowCount()
{
    TCustomDBGridEx::UpdateRowCount();
    // The special row is as high as a record's row, not as the titles.
    if (specRow_.Visible() && specRowIndex() < TCustomGrid::RowCount())
        SetRowHeights(specRowIndex(), DefaultRowHeight());
}

void TDBLookupGridEx::DrawSubTitleCell(int c, int r, const gfx::TRect& rect, TGridDrawState state)
{
    // Every other fixed cell is drawn by the base grid.
    if (!specRow_.Visible() || r != specRowIndex()) {
        TCustomDBGridEx::DrawSubTitleCell(c, r, rect, state);
        return;
    }
    const int dc = RawToDataColumn(c);
    // A raw column that is not a data column has no lookup column. The special row's own text and
    // settings are used there.
    TDBLookupGridColumnEx* column = dc >= 0 && dc < Columns().Count() ? LookupColumn(dc) : nullptr;
    gfx::TCanvas& canvas = Canvas();
    canvas.Font().Assign(column ? column->SpecCell().Font() : specRow_.FontAssigned() ? specRow_.Font() : Font());
    canvas.Brush().SetColor(column ? column->SpecCell().Color() : specRow_.ColorAssigned() ? specRow_.Color() : Color());
    // A chosen special row is painted in the highlight colours with a focus rectangle, as a chosen
    // record would be.
    if (specRowSelected_) {
        canvas.Brush().SetColor(gfx::clHighlight);
        canvas.Font().SetColor(gfx::clHighlightText);
    }
    WriteCellText(rect, true, 2, 1, column ? column->SpecCell().Text() : specRow_.GetCellText(dc),
                  column ? column->Alignment() : taLeftJustify, tlTop, false, false, 0, 0);
    if (specRowSelected_)
        canvas.DrawFocusRect(rect);
}

bool TDBLookupGridEx::HighlightCell(int, int, const QString&, TGridDrawState& state)
{
    // The chosen record is highlighted, wherever the list's cursor stands.
    if (specRowSelected_ || keyValue_.isNull() || keyField_.isEmpty())
        return false;
    TDataSet* ds = listSet();
    if (!ds)
        return false;
    // The record is compared by key, so the highlight stays on the chosen record even after the
    // list's cursor scrolls away from it.
    const bool chosen = VarEquals(FieldValues(ds, keyField_), keyValue_);
    if (chosen)
        state |= gdSelected;
    return chosen;
}

QVariant TDBLookupGridEx::currentKey() const
{
    TDataSet* ds = listSet();
    // This is the key of the record at the list's cursor. It is null when there is no list, no
    // record or no key field.
    if (!ds || ds->IsEmpty() || keyField_.isEmpty())
        return {};
    return FieldValues(ds, keyField_);
}

void TDBLookupGridEx::updateText()
{
    // With the special row chosen, the text is the special row's cell at the list field index.
    if (specRowSelected_) {
        text_ = specRow_.GetCellText(listFieldIndex_);
        return;
    }
    TDataSet* ds = listSet();
    const QStringList shown = shownFieldNames();
    if (!ds || ds->IsEmpty() || shown.isEmpty() || keyValue_.isNull()) {
        text_.clear();
        return;
    }
    // An out-of-range index falls back to the first shown field.
    const int i = listFieldIndex_ >= 0 && listFieldIndex_ < shown.size() ? listFieldIndex_ : 0;
    TField* f = ds->FindField(shown[i]);
    text_ = f ? f->DisplayText() : QString();
}

bool TDBLookupGridEx::LocateKey()
{
    TDataSet* ds = listSet();
    if (!ds || keyField_.isEmpty() || keyValue_.isNull())
        return false;
    // Only the list's cursor moves here. keyValue_ is left unchanged whether or not the key is
    // found.
    try {
        return ds->Locate(keyField_, keyValue_, {});
    } catch (...) {
        return false;  // a locate that raises counts as not found, by design, and leaves the key as it is
    }
}

void TDBLookupGridEx::KeyValueChanged()
{
    // listChanging_ keeps LinkActive and ListLinkDataChanged from re-entering while Locate or
    // First move the list.
    listChanging_ = true;
    // The special row is tried first. Failing it, the key is located. If the key is not in the
    // list, the special row is chosen when it shows in that case; otherwise the list goes back to
    // its first record.
    specRowSelected_ = specRow_.Visible() && VarEquals(keyValue_, specRow_.Value());
    if (!specRowSelected_ && listSet()) {
        const bool found = LocateKey();
        if (!found && specRow_.Visible() && specRow_.ShowIfNotInKeyList())
            specRowSelected_ = true;
        else if (!found && !listSet()->IsEmpty())
            listSet()->First();
    }
    listChanging_ = false;
    updateText();
    InvalidateGrid();
}

void TDBLookupGridEx::SetKeyValue(const QVariant& value)
{
    // An equal non-null key is skipped. A null key is always re-evaluated, because the special
    // row's value can itself be null.
    if (VarEquals(value, keyValue_) && !keyValue_.isNull())
        return;
    keyValue_ = value;
    KeyValueChanged();
}

void TDBLookupGridEx::SelectKeyValue(const QVariant& value)
{
    // With data fields, the key is written to them first. If the record cannot be put into edit,
    // nothing changes and no event fires.
    if (dataLink_.Active() && !dataFields_.empty()) {
        if (!dataLink_.Edit())
            return;
        DataSetSetFieldValues(dataLink_.DataSet(), keyFieldNames_, value);
    }
    keyValue_ = value;
    KeyValueChanged();
    if (OnKeyValueChanged)
        OnKeyValueChanged(this);
}

void TDBLookupGridEx::SelectCurrent()
{
    const QVariant key = currentKey();
    // Choosing is also needed when the key is unchanged but the special row was chosen, since a
    // record with the same key is a different choice.
    if (!VarEquals(key, keyValue_) || specRowSelected_)
        SelectKeyValue(key);
}

void TDBLookupGridEx::SelectSpecRow()
{
    // The special row is chosen even when its value equals the key, as long as it was not already
    // the choice.
    if (!VarEquals(specRow_.Value(), keyValue_) || !specRowSelected_)
        SelectKeyValue(specRow_.Value());
}

void TDBLookupGridEx::LinkActive(bool value)
{
    TCustomDBGridEx::LinkActive(value);
    // Outside a key change, the list's position is fixed again on activation.
    if (value && !listChanging_)
        KeyValueChanged();
}

void TDBLookupGridEx::DataChanged()
{
    TCustomDBGridEx::DataChanged();
    ListLinkDataChanged();
}

void TDBLookupGridEx::ListLinkDataChanged()
{
    // During KeyValueChanged the text is updated once, at its end, rather than at each move.
    if (!listChanging_)
        updateText();
}

void TDBLookupGridEx::UpdateScrollBar()
{
    TDataSet* ds = listSet();
    if (!ds || !ds->IsSequenced()) {
        TCustomDBGridEx::UpdateScrollBar();
        return;
    }
    // The bar stands for the list's records: the thumb is the first shown record, the page the rows shown.
    const int count = ds->RecordCount();
    const int page = std::max(1, VisibleDataRowCount());
    SetVerticalScrollInfo(0, std::max(0, count - 1), page, DataLink()->FirstRecord());
    verticalScrollBar()->setEnabled(count > page);
    // The bar's shown state follows the grid's own scroll bar object, not the toolkit's automatic
    // policy.
    const Qt::ScrollBarPolicy policy = VertScrollBar().Visible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

void TDBLookupGridEx::UpdateScrollRange()
{
    const Qt::ScrollBarPolicy before = horizontalScrollBarPolicy();
    TCustomDBGridEx::UpdateScrollRange();
    // The horizontal bar came or went: the rows stay as many and whole, the height follows.
    if (horizontalScrollBarPolicy() != before && !adjustingHeight_)
        applyHeight();
}

void TDBLookupGridEx::VerticalScrollAction(int action, int trackPos)
{
    TDataSet* ds = listSet();
    if (!ds || !ds->IsSequenced()) {
        TCustomDBGridEx::VerticalScrollAction(action, trackPos);
        return;
    }
    // Scrolling moves the list, not the key.
    const int active = DataLink()->ActiveRecord(), shown = DataLink()->RecordCount();
    switch (action) {
    case SB_LINEUP: ds->MoveBy(-active - 1); break;
    case SB_LINEDOWN: ds->MoveBy(shown - active); break;
    case SB_PAGEUP: ds->MoveBy(-active - VisibleDataRowCount()); break;
    case SB_PAGEDOWN: ds->MoveBy(shown - active - 1 + VisibleDataRowCount()); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The record at the thumb becomes the first shown.
        const int first = std::clamp(trackPos, 0, std::max(0, ds->RecordCount() - 1));
        const int current = DataLink()->FirstRecord() + active, last = first + VisibleDataRowCount() - 1;
        // Going up, the cursor is put on the thumb's record and the window starts there.
        if (first < DataLink()->FirstRecord()) {
            ds->MoveBy(first - current);
        } else if (first > DataLink()->FirstRecord()) {
            // Going down, the cursor first goes to the window's would-be last record, so the
            // window scrolls just far enough for its first row to be the thumb's. The cursor is
            // then brought back to that first row.
            ds->MoveBy(last - current);  // the window follows down until its first row is the thumb's
            ds->MoveBy(first - (DataLink()->FirstRecord() + DataLink()->ActiveRecord()));
        }
        break;
    }
    default:
        break;
    }
    UpdateScrollBar();
}

int TDBLookupGridEx::dataTop() const
{
    // This is the pixel just below the last fixed row, titles or special row, or 0 when there is
    // none.
    return TitleOffset() > 0 ? CellRect(DataToRawColumn(0), TitleOffset() - 1).bottom() + 1 : 0;
}

int TDBLookupGridEx::dataBottom() const
{
    return dataTop() + VisibleDataRowCount() * GetDataRowHeight();
}

void TDBLookupGridEx::WMTimer(int id)
{
    // While the pointer drags, timer 1 drives the list's own stepping.
    if (id == 1 && tracking_) {
        TimerScroll();
        return;
    }
    TCustomDBGridEx::WMTimer(id);
}

int TDBLookupGridEx::dragDistance() const
{
    // The special row lies above dataTop yet counts as inside. For example, with top 40 a pointer
    // at 30 gives −10; with bottom 130 a pointer at 130 gives 1.
    const int top = dataTop() - specRowShownHeight(), bottom = dataBottom();
    return lastY_ < top ? lastY_ - top : lastY_ >= bottom ? lastY_ - bottom + 1 : 0;
}

void TDBLookupGridEx::TimerScroll()
{
    TDataSet* ds = listSet();
    if (!tracking_ || !ds) {
        TCustomDBGridEx::TimerScroll();
        return;
    }
    // One row a tick toward the pointer, faster the farther it is beyond the edge.
    const int distance = dragDistance();
    if (distance < 0) {
        // Going up from the first record, or from the special row, lands on the special row. Going
        // down from the special row lands on the first record.
        if (specRow_.Visible() && (specRowSelected_ || ds->RecNo() <= 1)) {
            SelectSpecRow();
        } else {
            ds->MoveBy(-1);
            SelectCurrent();
        }
    } else if (distance > 0) {
        if (specRowSelected_)
            ds->First();
        else
            ds->MoveBy(1);
        SelectCurrent();
    } else {
        StopTimer();
        return;
    }
    // For example, 10 pixels beyond the edge gives 50 ms. Anything from 14 pixels on gives 0.
    ResetTimer(std::max(0, 200 - 15 * std::abs(distance)));
}

void TDBLookupGridEx::ColumnMoved(int from, int to)
{
    TCustomDBGridEx::ColumnMoved(from, to);
    if (listField_.isEmpty())
        return;
    // The shown fields and the special row's texts follow the columns' new order.
    QStringList names, texts;
    for (int i = 0; i < Columns().Count(); ++i) {
        names << Columns().Items(i)->FieldName();
        const QString t = LookupColumn(i)->SpecCell().TextAssigned() ? LookupColumn(i)->SpecCell().Text() : QString();
        texts << t;
    }
    QStringList oldTexts;
    for (int i = 0; i < specRow_.CellCount(); ++i)
        oldTexts << specRow_.GetCellText(i);
    // The special row's texts take the same move as the columns. They are written back as a
    // quoted, semicolon-joined list with quotes doubled, so a"b becomes "a""b".
    if (oldTexts.size() > std::max(from, to)) {
        oldTexts.move(from, to);
        QStringList quoted;
        for (const QString& t : oldTexts)
            quoted << QLatin1Char('"') + QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        specRow_.SetCellsText(quoted.join(QLatin1Char(';')));
    }
    // The list fields now follow the columns' order.
    listField_ = names.join(QLatin1Char(';'));
}

void TDBLookupGridEx::ProcessSearchKey(QChar ch)
{
    TDataSet* ds = listSet();
    const QStringList shown = shownFieldNames();
    if (!ds || !CanModify() || shown.isEmpty())
        return;
    const int i = listFieldIndex_ >= 0 && listFieldIndex_ < shown.size() ? listFieldIndex_ : 0;
    TField* f = ds->FindField(shown[i]);
    // Only a stored (or internally calculated) text is searched: a lookup or calculated field has no
    // values in the list's records to locate.
    if (!f || f->DataType() != ftString || (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc))
        return;
    // Backspace and escape clear the search, along with any pending surrogate.
    if (ch == QChar(8) || ch == QChar(27)) {
        searchText_.clear();
        searchLead_ = QChar();
        return;
    }
    // Any other control character leaves the search as it is.
    if (ch.unicode() < 32)
        return;
    // The first unit of a surrogate pair waits for the second, so the search always sees whole characters.
    if (ch.isHighSurrogate()) {
        searchLead_ = ch;
        return;
    }
    QString typed(ch);
    if (ch.isLowSurrogate()) {
        // A low surrogate with no high one before it is dropped.
        if (searchLead_.isNull())
            return;
        typed.prepend(searchLead_);
    }
    searchLead_ = QChar();
    const qint64 now = Clock();
    if (now - lastSearchKey_ > kSearchPauseMs)
        searchText_.clear();
    lastSearchKey_ = now;
    // At the limit the key is dropped, but the timestamp above is still updated.
    if (searchText_.size() >= kMaxSearch)
        return;
    const QString wanted = searchText_ + typed;
    // A failed locate leaves the search text unchanged. If "ab" is found but "abx" is not, the
    // next key extends "ab".
    if (ds->Locate(f->FieldName(), wanted, TLocateOptions(loCaseInsensitive) | loPartialKey)) {
        searchText_ = wanted;
        SelectCurrent();
    }
}

void TDBLookupGridEx::KeyPress(QChar& ch)
{
    ProcessSearchKey(ch);
    // The character is always consumed, so the grid's own key handling never sees it.
    ch = QChar();
}

void TDBLookupGridEx::KeyDown(int& key, TShiftState shift)
{
    TDataSet* ds = listSet();
    if (!ds || !CanModify()) {
        TCustomDBGridEx::KeyDown(key, shift);
        return;
    }
    const int page = std::max(1, VisibleDataRowCount());
    int delta = 0;
    bool first = false, last = false;
    switch (key) {
    case vk::Up: delta = -1; break;
    case vk::Down: delta = 1; break;
    // Paging moves one row less than a page, so one row stays in view: with 10 rows the move is 9.
    case vk::Prior: delta = 1 - page; break;
    case vk::Next: delta = page - 1; break;
    case vk::Home: first = true; break;
    case vk::End: last = true; break;
    case vk::Left:
    case vk::Right:
        // With the horizontal bar shown they scroll the columns.
        if (HorzScrollBar().IsScrollBarVisible()) {
            TCustomDBGridEx::KeyDown(key, shift);
            return;
        }
        delta = key == vk::Left ? -1 : 1;
        break;
    default:
        TCustomDBGridEx::KeyDown(key, shift);
        return;
    }
    key = 0;
    // Home, or moving up from the special row, chooses the special row. Down from it goes to the
    // first record.
    if (specRow_.Visible() && (first || (delta < 0 && specRowSelected_))) {
        SelectSpecRow();
        return;
    }
    if (specRowSelected_ && delta > 0) {
        ds->First();
        SelectCurrent();
        return;
    }
    // Moves start from the chosen record, wherever the list was scrolled; a choice the window does not
    // show brings the list back to it and goes no further.
    if (!first && !last && !specRowSelected_ && !moveToChosenRecord()) {
        KeyValueChanged();
        SelectCurrent();
        return;
    }
    // Up from the first record reaches the special row, when there is one.
    if (delta < 0 && ds->RecNo() <= 1 && specRow_.Visible()) {
        SelectSpecRow();
        return;
    }
    if (first)
        ds->First();
    else if (last)
        ds->Last();
    else
        ds->MoveBy(delta);
    SelectCurrent();
}

bool TDBLookupGridEx::moveToChosenRecord()
{
    TDataSet* ds = listSet();
    TGridDataLinkEx* link = DataLink();
    if (!ds || keyField_.isEmpty() || keyValue_.isNull() || !link->Active())
        return false;
    const int active = link->ActiveRecord();
    int found = -1;
    {
        // The scope guard puts the active record back even if reading a key throws.
        const rtl::TScopeGuard back([&] { link->SetActiveRecord(active); });
        // Only the records in the window are scanned. A chosen record scrolled out of view is
        // reported as not found.
        for (int i = 0; i < link->RecordCount() && found < 0; ++i) {
            link->SetActiveRecord(i);
            if (VarEquals(FieldValues(ds, keyField_), keyValue_))
                found = i;
        }
    }
    if (found < 0)
        return false;
    // The cursor goes to the chosen record, so the following move starts from it.
    if (found != active)
        ds->MoveBy(found - active);
    return true;
}

QStringList TDBLookupGridEx::shownFieldNames() const
{
    // Without list fields, the key fields are shown.
    QStringList names = (listField_.isEmpty() ? keyField_ : listField_).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

void TDBLookupGridEx::GetDatasetFieldList(std::vector<TField*>& list)
{
    TDataSet* ds = listSet();
    // The list is appended to, not cleared. Names with no field in the list are skipped.
    if (!ds)
        return;
    for (const QString& name : shownFieldNames())
        if (TField* f = ds->FindField(name))
            list.push_back(f);
}

bool TDBLookupGridEx::CellHave3DRect(int c, int r, TGridDrawState state) const
{
    // The special row has no 3-D frame.
    if (specRow_.Visible() && r == specRowIndex())
        return false;
    return TCustomDBGridEx::CellHave3DRect(c, r, state);
}

QCursor TDBLookupGridEx::CursorAt(int x, int y)
{
    // Over the special row the cursor is always an arrow.
    if (specRow_.Visible() && MouseCoord(x, y).Y == specRowIndex())
        return QCursor(Qt::ArrowCursor);
    return TCustomDBGridEx::CursorAt(x, y);
}

gfx::TRect TDBLookupGridEx::DataRect() const
{
    gfx::TRect r = TCustomDBGridEx::DataRect();
    if (specRow_.Visible()) {
        // The data area starts at the special row, so it counts as part of the records.
        const QRect spec = BoxRect(DataToRawColumn(0), specRowIndex(), TCustomGrid::ColCount() - 1, specRowIndex());
        if (!spec.isEmpty())
            r.Top = spec.top();
    }
    return r;
}

bool TDBLookupGridEx::SelectItemAt(int x, int y)
{
    if (specRow_.Visible()) {
        const QRect spec = CellRect(DataToRawColumn(0), specRowIndex());
        // Only the vertical band is checked, so a click anywhere across the special row's height
        // chooses it.
        if (y >= spec.top() && y <= spec.bottom()) {
            SelectSpecRow();
            return true;
        }
    }
    // A y value below the viewport is clamped to its last pixel, so a pointer dragged below the
    // list picks the last row in view.
    const TGridCoord cell = MouseCoord(x, std::min(y, viewport()->height() - 1));
    const int dr = cell.Y - TitleOffset();
    TDataSet* ds = listSet();
    // Titles, empty space below the records, and points outside any column choose nothing.
    if (!ds || dr < 0 || dr >= DataLink()->RecordCount() || cell.X < 0)
        return false;
    ds->MoveBy(dr - DataLink()->ActiveRecord());
    SelectCurrent();
    return true;
}

void TDBLookupGridEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    const TGridCoord cell = MouseCoord(x, y);
    const bool onSpec = specRow_.Visible() && cell.Y == specRowIndex();
    // Clicks on the titles go to the base grid, except on the special row.
    if (cell.Y < TitleOffset() && !onSpec) {
        TCustomDBGridEx::MouseDown(button, shift, x, y);
        return;
    }
    if (button == mbLeft)
        searchText_.clear();
    // A drag starts only when a choice can be written, and the row under the pointer is chosen at
    // once.
    if (button == mbLeft && CanModify()) {
        tracking_ = true;
        SelectItemAt(x, y);
    }
}

void TDBLookupGridEx::MouseMove(TShiftState shift, int x, int y)
{
    if (!tracking_) {
        TCustomDBGridEx::MouseMove(shift, x, y);
        return;
    }
    lastY_ = y;
    // Beyond the rows the list scrolls on a timer; over them the pointer chooses.
    if (const int distance = dragDistance(); distance != 0) {
        // With no scroll interval set, a step is taken at once. Otherwise the timer is reset for
        // the new distance.
        if (ScrollTimerInterval() < 0)
            TimerScroll();
        else
            ResetTimer(std::max(0, 200 - 15 * std::abs(distance)));
        return;
    }
    StopTimer();
    SelectItemAt(x, y);
}

void TDBLookupGridEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!tracking_) {
        TCustomDBGridEx::MouseUp(button, shift, x, y);
        return;
    }
    // The release makes a last choice at the point where the button was let go.
    tracking_ = false;
    StopTimer();
    SelectItemAt(x, y);
}

TPopupDataGridEx::TPopupDataGridEx(QWidget* parent) : TDBLookupGridEx(parent)
{
    // A window of its own that leaves the focus with the editor, which hands it its keys.
    // Placed and shown by the program alone, as the X platform's own pop-ups are: a window manager that frames it
    // lags behind a close and an open at once, and the toolkit is then left with its place wrong or its window unshown.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    grip_ = new TSizeGripEx(this);
    // resized_ records that the user resized the window with the grip.
    grip_->OnParentResized = [this] { resized_ = true; };
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The window cannot shrink below the width of a scroll bar.
    setMinimumSize(extent, extent);
    applyBorder();
}

void TPopupDataGridEx::applyBorder()
{
    // The window's own border: one line of the frame colour on every side, as the pick list has; the
    // flat sunken frame of the grid leaves the bottom and right edges white on a white list.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // Any border set by the grid is replaced by this one.
    setLineWidth(1);
}

void TPopupDataGridEx::MouseMove(TShiftState shift, int x, int y)
{
    // Without a button held the item under the pointer is selected (unless read-only).
    if (QApplication::mouseButtons() == Qt::NoButton && !ReadOnly()) {
        SelectItemAt(x, y);
        return;
    }
    TDBLookupGridEx::MouseMove(shift, x, y);
}

void TPopupDataGridEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TDBLookupGridEx::MouseUp(button, shift, x, y);
    // A release outside the rows closes the list without taking the choice.
    if (!viewport()->rect().contains(x, y)) {
        if (OnCloseUp)
            OnCloseUp(this, false);
        return;
    }
    const TGridCoord cell = MouseCoord(x, y);
    // The special row sits right after the titles, at row 1 with titles shown and at row 0 without
    // them.
    const bool onSpec = SpecRow().Visible() && cell.Y == (ShowTitles() ? 1 : 0);
    const int dr = cell.Y - TitleOffset();
    // A release on the special row or on a record closes the list, taking the choice. A release on
    // the titles or below the records leaves it open.
    if ((onSpec || (dr >= 0 && dr < DataLink()->RecordCount())) && OnCloseUp)
        OnCloseUp(this, true);
}

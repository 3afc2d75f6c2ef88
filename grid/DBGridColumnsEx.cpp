/*
 * Keeps the grid's columns as owned objects in order, makes them through an optional factory
 * (stored ones by Add, field-following ones by InternalAdd) and reports every change to the grid.
 * Changes made inside BeginUpdate and EndUpdate are held and become one full layout pass when the
 * outermost EndUpdate runs. Update either relays out the whole grid (null item) or adjusts one
 * column's grid width, then moves the selection off a hidden column and refreshes the editor. The
 * collection counts as customized only when its first column is stored.
 */
#include "grid/DBGridColumnsEx.h"
#include "grid/DBGridEx.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "grid/GridMath.h"
#include "platform/rtl/ScopeGuard.h"
#include <algorithm>

TDBGridColumnsEx::~TDBGridColumnsEx()
{
    // A non-zero counter makes Changed only set the pending flag, so no update reaches the grid
    // while the columns are destroyed.
    updateCount_ = 1;  // no notifications while the columns go
    items_.clear();
}

std::unique_ptr<TColumnEx> TDBGridColumnsEx::make(bool stored)
{
    ++made_;
    std::unique_ptr<TColumnEx> c = factory_ ? factory_(this, stored) : std::make_unique<TDBGridColumnEx>(this, stored);
    // Parts are made after construction so that a derived column's Create overrides are the ones
    // used.
    c->MakeParts();
    return c;
}

TColumnEx* TDBGridColumnsEx::Add()
{
    items_.push_back(make(true));
    Changed(nullptr);
    return items_.back().get();
}

TColumnEx* TDBGridColumnsEx::InternalAdd()
{
    items_.push_back(make(false));
    Changed(nullptr);
    return items_.back().get();
}

int TDBGridColumnsEx::IndexOf(const TColumnEx* c) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == c)
            return int(i);
    return -1;
}

void TDBGridColumnsEx::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    // The column stays alive until the grid's sort list, visible list and selection have forgotten
    // its pointer.
    std::unique_ptr<TColumnEx> gone = std::move(items_[size_t(i)]);
    items_.erase(items_.begin() + i);
    if (grid_) {
        grid_->SortMarkedColumns().removeAll(gone.get());
        grid_->visibleColumns_.removeAll(gone.get());
        grid_->Selection().Columns().Forget(gone.get());
    }
    gone.reset();
    Changed(nullptr);
}

void TDBGridColumnsEx::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Deleting from the end shifts nothing, and the update bracket folds the per-column changes
    // into one layout pass.
    while (!items_.empty())
        Delete(Count() - 1);
    EndUpdate();
}

void TDBGridColumnsEx::Move(int from, int to)
{
    // Equal or out-of-range indexes do nothing; with [A,B,C], from 0 to 2 erases A to give [B,C]
    // and inserts it at 2 to give [B,C,A].
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count())
        return;
    std::unique_ptr<TColumnEx> c = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(c));
    Changed(nullptr);
}

TDBGridColumnsState TDBGridColumnsEx::State() const
{
    // An empty collection counts as default.
    return !items_.empty() && items_.front()->Stored() ? csCustomized : csDefault;
}

void TDBGridColumnsEx::SetState(TDBGridColumnsState s)
{
    if (s == State())
        return;
    if (s == csCustomized)
        RebuildColumns();
    else
        Clear();
}

void TDBGridColumnsEx::AddAllColumns(bool deleteExisting)
{
    TDataSet* ds = grid_ ? grid_->DataLink()->DataSet() : nullptr;
    if (!ds) {
        if (deleteExisting)
            Clear();
        return;
    }
    grid_->BeginLayout();
    // The guard ends the layout however the function leaves.
    const rtl::TScopeGuard endLayout([this] { grid_->EndLayout(); });
    if (deleteExisting)
        Clear();
    const QStringList names = ds->FieldNames();
    for (const QString& n : names)
        Add()->SetFieldName(n);
}

void TDBGridColumnsEx::RestoreDefaults()
{
    BeginUpdate();
    for (auto& c : items_)
        c->RestoreDefaults();
    EndUpdate();
}

bool TDBGridColumnsEx::ExistFooterValueType(TFooterValueType t) const
{
    for (const auto& c : items_)
        if (c->Footer().ValueType() == t)
            return true;
    return false;
}

void TDBGridColumnsEx::Assign(TDBGridColumnsEx& source)
{
    BeginUpdate();
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        // Each copy keeps the stored kind of its source column.
        TColumnEx* c = source.Items(i)->Stored() ? Add() : InternalAdd();
        c->Assign(*source.Items(i));
    }
    EndUpdate();
}

void TDBGridColumnsEx::EndUpdate()
{
    // Only the outermost EndUpdate runs the pass, and only when a change was held; a call at zero
    // does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0 && pendingAll_) {
        pendingAll_ = false;
        Update(nullptr);
    }
}

void TDBGridColumnsEx::Changed(TColumnEx* item)
{
    if (updateCount_ > 0) {
        pendingAll_ = true;
        return;
    }
    Update(item);
}

void TDBGridColumnsEx::Update(TColumnEx* item)
{
    TCustomDBGridEx* g = grid_;
    if (!g || g->Loading())
        return;
    if (!item) {
        g->LayoutChanged();
    } else {
        const int raw = g->DataToRawColumn(IndexOf(item));
        if (raw < g->ColCount()) {
            g->InvalidateCol(raw);
            const int gridWidth = g->ColWidths(raw);
            if (!g->AutoFitColWidths()) {
                // A hidden column gets width -1 when column lines are drawn, 0 otherwise.
                const int want = item->Visible() ? item->Width() : (has(g->Options(), dgColLines) ? -1 : 0);
                if (gridWidth != want)
                    g->SetColWidths(raw, want);
                else if (g->UseMultiTitle())
                    g->LayoutChanged();
            } else {
                // A hidden column has no width to scale from.
                if (gridWidth > 0) {
                    const int oldInitial = item->InitialWidth();
                    // For example, initial 100, width 120 and grid width 150 give 80 here, and the
                    // right neighbour's initial width grows by 20, so the pair keeps its total
                    // (never below zero).
                    item->SetInitialWidth(gridmath::MulDiv(oldInitial, item->Width(), gridWidth));
                    const int idx = IndexOf(item);
                    if (idx + 1 < Count()) {
                        TColumnEx* right = Items(idx + 1);
                        right->SetInitialWidth(std::max(0, right->InitialWidth() + oldInitial - item->InitialWidth()));
                    }
                }
                g->LayoutChanged();
            }
        } else {
            g->LayoutChanged();
        }
    }
    // A hidden selected column hands the selection to the first visible column; with none visible
    // the selection stays.
    if (g->Col() < g->ColCount()) {
        TColumnEx* sel = g->SelectedIndex() >= 0 && g->SelectedIndex() < Count() ? Items(g->SelectedIndex()) : nullptr;
        if (sel && !sel->Visible())
            for (int i = 0; i < Count(); ++i)
                if (Items(i)->Visible()) {
                    g->SetSelectedIndex(i);
                    break;
                }
    }
    if (!g->inLayout_)
        g->InvalidateEditor();
}

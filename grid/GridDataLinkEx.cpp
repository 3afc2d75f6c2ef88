/*
 * Passes the data link's notifications on to the grid and keeps a map from grid columns to field
 * indexes, with -1 where no field matches. modified_ marks edits made in the grid that are not yet
 * written; each reload from the data set clears it.
 */
#include "grid/GridDataLinkEx.h"
#include "grid/DBGridEx.h"
#include "grid/GridError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"

bool TGridDataLinkEx::AddMapping(const QString& fieldName)
{
    if (count_ >= MaxMapSize)
        throw EInvalidGridOperation("Grid requested to display more than 256 columns");
    TDataSet* ds = DataSet();
    TField* field = nullptr;
    if (ds)
        field = sparse_ ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
    if (count_ == capacity_) {
        // Capacity grows 0, 8, 16, 32 and so on, never past MaxMapSize.
        int cap = capacity_ == 0 ? 8 : capacity_ * 2;
        if (count_ > cap)
            cap = count_ + 1;
        capacity_ = std::min(cap, MaxMapSize);
        map_.reserve(size_t(capacity_));
    }
    map_.push_back(field ? field->Index() : -1);
    ++count_;
    return true;
}

void TGridDataLinkEx::ClearMapping()
{
    map_.clear();
    map_.shrink_to_fit();
    capacity_ = count_ = 0;
}

int TGridDataLinkEx::GetMappedIndex(int column) const
{
    return column >= 0 && column < count_ ? map_[size_t(column)] : -1;
}

TField* TGridDataLinkEx::GetFields(int i) const
{
    const int idx = GetMappedIndex(i);
    TDataSet* ds = DataSet();
    return idx >= 0 && ds ? ds->Fields(idx) : nullptr;
}

bool TGridDataLinkEx::GetDefaultFields() const
{
    TDataSet* ds = DataSet();
    if (!ds)
        return true;
    if (sparse_)
        for (int i = 0; i < count_; ++i)
            if (map_[size_t(i)] < 0)
                return false;
    return ds->DefaultFields();
}

void TGridDataLinkEx::Reset()
{
    // With grid edits pending, the record is shown again from the data set; otherwise the data
    // set's own edit is cancelled.
    if (modified_)
        RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet())
        ds->Cancel();
}

void TGridDataLinkEx::ActiveChanged()
{
    grid_->LinkActive(Active());
    modified_ = false;
}

void TGridDataLinkEx::DataSetChanged()
{
    grid_->DataChanged();
    modified_ = false;
}

void TGridDataLinkEx::DataSetScrolled(int distance) { grid_->Scroll(distance); }

void TGridDataLinkEx::EditingChanged() { grid_->EditingChanged(); }

void TGridDataLinkEx::FocusControl(TField** field)
{
    if (!field || !*field)
        return;
    grid_->SetSelectedField(*field);
    // Focus moves only if the grid actually selected that field; *field is then set to null and
    // the editor opened.
    if (grid_->SelectedField() == *field && grid_->AcquireFocus()) {
        *field = nullptr;
        grid_->ShowEditor();
    }
}

void TGridDataLinkEx::LayoutChanged()
{
    {
        const bool saved = grid_->layoutFromDataSet_;
        grid_->layoutFromDataSet_ = true;
        // The flag tells the grid that the layout change comes from the data set, and it is
        // restored even if LayoutChanged throws.
        const rtl::TScopeGuard back([this, saved] { grid_->layoutFromDataSet_ = saved; });
        grid_->LayoutChanged();
    }
    TDataLink::LayoutChanged();
}

void TGridDataLinkEx::RecordChanged(TField* field)
{
    grid_->RecordChanged(field);
    modified_ = false;
}

void TGridDataLinkEx::UpdateData()
{
    inUpdateData_ = true;
    // The flag is cleared even if the grid's UpdateData throws.
    const rtl::TScopeGuard done([this] { inUpdateData_ = false; });
    if (modified_)
        grid_->UpdateData();
    modified_ = false;
}

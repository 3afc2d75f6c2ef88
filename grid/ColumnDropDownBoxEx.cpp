/*
 * Holds a column's drop-down list settings and passes them through to the column's popup list.
 * AutoFitColWidths and UseMultiTitle are kept here and pushed to the list at once if it has been
 * made, or later through ApplyTo. Columns, default values and options go to the owner's lookup
 * grid. Assign copies another box's settings without making either popup list.
 */
#include "grid/ColumnDropDownBoxEx.h"
#include "grid/ColumnEx.h"
#include "grid/DBLookupGridsEx.h"

TColumnDropDownBoxEx::TColumnDropDownBoxEx(TColumnEx* owner) : owner_(owner), specRow_(std::make_unique<TSpecRowEx>()) {}

TDBLookupGridEx& TColumnDropDownBoxEx::list()
{
    return *static_cast<ILookupGridOwner*>(owner_)->GetLookupGrid();
}

void TColumnDropDownBoxEx::SetAutoFitColWidths(bool v)
{
    autoFitColWidths_ = v;
    if (TPopupDataGridEx* made = owner_->DataListIfMade())
        made->WriteAutoFitColWidths(v);
}

void TColumnDropDownBoxEx::SetUseMultiTitle(bool v)
{
    useMultiTitle_ = v;
    if (TPopupDataGridEx* made = owner_->DataListIfMade())
        made->SetUseMultiTitle(v);
}

TDBGridColumnsEx& TColumnDropDownBoxEx::Columns() { return list().Columns(); }

TDBLookupGridColumnDefValuesEx& TColumnDropDownBoxEx::ColumnDefValues() { return list().ColumnDefValues(); }

TDBLookupGridExOptions TColumnDropDownBoxEx::Options() { return static_cast<ILookupGridOwner*>(owner_)->GetOptions(); }

void TColumnDropDownBoxEx::SetOptions(TDBLookupGridExOptions options)
{
    static_cast<ILookupGridOwner*>(owner_)->SetOptions(options);
}

void TColumnDropDownBoxEx::Assign(TColumnDropDownBoxEx& source)
{
    if (&source == this)
        return;
    SetAutoFitColWidths(source.autoFitColWidths_);
    SetUseMultiTitle(source.useMultiTitle_);
    SetSpecRow(*source.specRow_);
    // A list not made yet has its first values: none is made here just to copy them.
    TPopupDataGridEx* from = source.owner_->DataListIfMade();
    TPopupDataGridEx* to = owner_->DataListIfMade();
    if (!from) {
        // The source list was never made, so a made target list goes back to grid lines as its
        // only lookup option and to no columns.
        if (to) {
            to->SetLookupOptions(bit(dlgColLinesEx));
            to->Columns().Clear();
        }
        return;
    }
    ColumnDefValues().Assign(from->ColumnDefValues());
    SetOptions(from->LookupOptions());
    // Only customized columns are copied; for a source with default columns the target's columns
    // are cleared instead.
    if (from->Columns().State() == csCustomized)
        Columns().Assign(from->Columns());
    else
        Columns().Clear();
}

void TColumnDropDownBoxEx::ApplyTo(TDBLookupGridEx& list) const
{
    // Pushes the two values kept here into a list that has just been made, so it matches what was
    // set before it existed.
    list.WriteAutoFitColWidths(autoFitColWidths_);
    list.SetUseMultiTitle(useMultiTitle_);
}

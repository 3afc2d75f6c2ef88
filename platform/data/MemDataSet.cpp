/*
 * Keeps rows column by column with a movable gap: at maps a row to its slot, deletes grow the gap
 * at the deleted row, and an append first closes the gap so it can push onto the ends.
 */
#include "platform/data/MemDataSet.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

#include <algorithm>

void TMemDataSet::AddFieldDef(const QString& name, TFieldType dataType, int size)
{
    // Definitions take effect only at the next open.
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    defs_.push_back({name, dataType, size});
}

void TMemDataSet::AppendRecord(const std::vector<QVariant>& values)
{
    Append();
    for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < FieldCount(); ++i)
        Fields(static_cast<int>(i))->SetValue(values[i]);
    Post();
}

std::vector<TFieldDef> TMemDataSet::InternalOpen()
{
    columns_.assign(defs_.size(), {});
    gapStart_ = gapLength_ = 0;
    return defs_;
}

void TMemDataSet::InternalClose()
{
    ids_.clear();
    columns_.clear();
    gapStart_ = gapLength_ = 0;
}

int TMemDataSet::InternalPost(int row, const std::vector<QVariant>& values, const std::vector<bool>& changed)
{
    if (row < 0) {
        closeGap();
        // InternalClose does not reset nextId_, so this object never reuses a row id.
        ids_.push_back(nextId_++);
        for (std::size_t i = 0; i < columns_.size(); ++i)
            columns_[i].push_back(i < values.size() ? values[i] : QVariant());
        return RowCount() - 1;
    }
    for (std::size_t i = 0; i < values.size() && i < columns_.size(); ++i)
        if (changed[i])
            columns_[i][at(row)] = values[i];
    return row;
}

void TMemDataSet::InternalDelete(int row)
{
    const auto r = static_cast<std::size_t>(row);
    // Example: gap at slots 5–6, delete row 4: row 4 moves to slot 6, the gap starts at 4, and
    // clearing slot 6 makes the gap 4–6.
    moveGapTo(r);
    // The row now stands just past the gap, which takes it in.
    for (auto& column : columns_)
        column[r + gapLength_] = QVariant();
    ++gapLength_;
}

void TMemDataSet::moveGapTo(std::size_t row)
{
    if (gapLength_ == 0) {
        gapStart_ = row;
        return;
    }
    auto shift = [&](auto& v) {
        // Example: a gap at 2 of length 3 moved to 4 brings the rows in slots 5–6 down to 2–3,
        // leaving the gap at 4–6.
        if (row < gapStart_)
            std::move_backward(v.begin() + std::ptrdiff_t(row), v.begin() + std::ptrdiff_t(gapStart_),
                               v.begin() + std::ptrdiff_t(gapStart_ + gapLength_));
        else
            std::move(v.begin() + std::ptrdiff_t(gapStart_ + gapLength_), v.begin() + std::ptrdiff_t(row + gapLength_),
                      v.begin() + std::ptrdiff_t(gapStart_));
    };
    shift(ids_);
    for (auto& column : columns_)
        shift(column);
    gapStart_ = row;
}

void TMemDataSet::closeGap()
{
    if (gapLength_ == 0)
        return;
    // Moving the gap past the last live row puts it at the end, where resize drops it.
    moveGapTo(ids_.size() - gapLength_);
    ids_.resize(ids_.size() - gapLength_);
    for (auto& column : columns_)
        column.resize(column.size() - gapLength_);
    gapLength_ = 0;
}

#pragma once
// An in-memory data set: define fields, open, then add rows with Append/Post or AppendRecord. Used for
// look-up lists and by tests of controls that read data sets.
#include "platform/data/DataSet.h"

class TMemDataSet : public TDataSet {
public:
    void AddFieldDef(const QString& name, TFieldType dataType, int size = 0);
    void ClearFieldDefs() { defs_.clear(); }
    // Append, the values in field order (missing ones NULL), Post: the new row becomes current.
    void AppendRecord(const std::vector<QVariant>& values);

protected:
    std::vector<TFieldDef> InternalOpen() override;
    void InternalClose() override;
    int RowCount() const override { return static_cast<int>(ids_.size() - gapLength_); }
    quint64 RowId(int row) const override { return ids_[at(row)]; }
    QVariant RowValue(int row, int field) const override { return columns_[field][at(row)]; }
    const QVariant* PeekRowValue(int row, int field) const override { return &columns_[field][at(row)]; }
    int InternalPost(int row, const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void InternalDelete(int row) override;

private:
    // Where a row is kept: the rows from gapStart_ on stand gapLength_ places further on.
    std::size_t at(int row) const
    {
        const auto r = static_cast<std::size_t>(row);
        return r < gapStart_ ? r : r + gapLength_;
    }
    void moveGapTo(std::size_t row);
    void closeGap();

    std::vector<TFieldDef> defs_;
    // Kept by column: a search down one field reads its values one after another. Deleted rows leave a gap
    // that the next delete moves to its own row, so deleting many rows in order (marked rows, last to first)
    // moves each row kept at most once rather than once a delete; an append closes it.
    std::vector<quint64> ids_;
    std::vector<std::vector<QVariant>> columns_;
    std::size_t gapStart_ = 0;
    std::size_t gapLength_ = 0;
    quint64 nextId_ = 1;
};

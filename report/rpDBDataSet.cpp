#include "report/rpDBDataSet.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/rtl/ScopeGuard.h"

#include <utility>

void TrpDBDataSet::SetDataSet(TDataSet* dataSet)
{
    dataSet_ = dataSet;
    dataSource_ = nullptr;
}

void TrpDBDataSet::SetDataSource(TDataSource* source)
{
    dataSource_ = source;
    if (source)
        dataSet_ = nullptr;
}

TDataSet* TrpDBDataSet::GetDataSet() const
{
    if (dataSource_ && dataSource_->DataSet())
        return dataSource_->DataSet();
    if (dataSet_)
        return dataSet_;
    throw EDatabaseError(QStringLiteral("Unable to open dataset ") + Name());
}

void TrpDBDataSet::Open()
{
    if (OpenDataSource)
        GetDataSet()->Open();
    if (OnOpen)
        OnOpen(this);
}

void TrpDBDataSet::Close()
{
    if (OnClose)
        OnClose(this);
    if (CloseDataSource)
        GetDataSet()->Close();
}

void TrpDBDataSet::Init()
{
    Open();
    TDataSet* d = GetDataSet();
    bookmark_ = d->GetBookmark();
    atBookmark_ = false;
    holdControls(d);
}

void TrpDBDataSet::Exit()
{
    const rtl::TScopeGuard released([this] { releaseControls(); });
    if (!bookmark_.isEmpty()) {
        if (RangeBegin == rbCurrent || RangeEnd == reCurrent) {
            TDataSet* d = GetDataSet();
            if (d->BookmarkValid(bookmark_))
                d->GotoBookmark(bookmark_);
        }
        bookmark_.clear();
    }
    Close();
}

// A grid bound to the same rows would otherwise scroll to and paint every record the report reads.
void TrpDBDataSet::holdControls(TDataSet* d)
{
    if (holds_++ > 0)
        return;
    held_ = d;
    heldAt_ = d->Active() ? d->GetBookmark() : TBookmark();
    d->DisableControls();
}

void TrpDBDataSet::releaseControls()
{
    if (holds_ == 0 || --holds_ > 0)
        return;
    TDataSet* d = std::exchange(held_, nullptr);
    const TBookmark at = std::exchange(heldAt_, TBookmark());
    const rtl::TScopeGuard enable([d] { d->EnableControls(); });
    if (!at.isEmpty() && d->Active() && d->BookmarkValid(at))
        d->GotoBookmark(at);
}

void TrpDBDataSet::First()
{
    TDataSet* d = GetDataSet();
    if (RangeBegin == rbFirst)
        d->First();
    else if (!bookmark_.isEmpty() && d->BookmarkValid(bookmark_))
        d->GotoBookmark(bookmark_);
    atBookmark_ = false;
    TrpDataset::First();
}

void TrpDBDataSet::Next()
{
    atBookmark_ = false;
    TDataSet* d = GetDataSet();
    if (RangeEnd != reCurrent) {
        d->Next();
        TrpDataset::Next();
    } else {
        atBookmark_ = d->CompareBookmarks(d->GetBookmark(), bookmark_) == 0;
    }
}

bool TrpDBDataSet::Eof()
{
    return TrpDataset::Eof() || GetDataSet()->Eof() || atBookmark_;
}

void TrpDBDataSet::Notification(TDataSet* removed)
{
    if (removed && removed == dataSet_)
        dataSet_ = nullptr;
}

void TrpDBDataSet::Notification(TDataSource* removed)
{
    if (removed && removed == dataSource_)
        dataSource_ = nullptr;
}

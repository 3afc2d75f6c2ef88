/*
 * Binds the report's dataset walk to a platform data set, given directly or through a data source
 * whose data set takes precedence. Init opens it, records the current bookmark and disables its
 * controls. First, Next and Eof then walk either the whole set or from or up to that bookmark, by
 * RangeBegin and RangeEnd. Exit returns to the bookmark, re-enables controls and closes. follow
 * keeps free notifications on the objects currently pointed at, so the Notification overloads can
 * clear pointers when those objects are freed.
 */
#include "report/rpDBDataSet.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/rtl/ScopeGuard.h"

#include <algorithm>
#include <utility>

TrpDBDataSet::~TrpDBDataSet()
{
    // With every pointer cleared, follow drops each notification it registered.
    dataSet_ = nullptr;
    dataSource_ = nullptr;
    held_ = nullptr;
    follow();
}

void TrpDBDataSet::follow()
{
    // The data set it points at and the one whose controls it holds (the source's, maybe) are heard of.
    std::vector<TDataSet*> sets;
    // The data set and the held set are followed once even when they are the same object.
    for (TDataSet* d : {dataSet_, held_})
        if (d && std::find(sets.begin(), sets.end(), d) == sets.end())
            sets.push_back(d);
    for (TDataSet* d : followedSets_)
        if (std::find(sets.begin(), sets.end(), d) == sets.end())
            d->RemoveFreeNotification(this);
    for (TDataSet* d : sets)
        d->FreeNotification(this);
    followedSets_ = std::move(sets);
    if (followedSource_ && followedSource_ != dataSource_)
        followedSource_->RemoveFreeNotification(this);
    if (dataSource_)
        dataSource_->FreeNotification(this);
    followedSource_ = dataSource_;
}

void TrpDBDataSet::SetDataSet(TDataSet* dataSet)
{
    dataSet_ = dataSet;
    dataSource_ = nullptr;
    follow();
}

void TrpDBDataSet::SetDataSource(TDataSource* source)
{
    dataSource_ = source;
    // A null source keeps the data set given before.
    if (source)
        dataSet_ = nullptr;
    follow();
}

TDataSet* TrpDBDataSet::GetDataSet() const
{
    if (dataSource_ && dataSource_->DataSet())
        return dataSource_->DataSet();
    if (dataSet_)
        return dataSet_;
    // With neither the source's set nor its own set there is nothing to walk; Name() identifies
    // the dataset in the message.
    throw EDatabaseError(QStringLiteral("Unable to open dataset ") + Name());
}

void TrpDBDataSet::Open()
{
    // The data set is opened only when OpenDataSource is set, but OnOpen always runs.
    if (OpenDataSource)
        GetDataSet()->Open();
    if (OnOpen)
        OnOpen(this);
}

TDataSet* TrpDBDataSet::current() const
{
    if (dataSource_ && dataSource_->DataSet())
        return dataSource_->DataSet();
    // Unlike GetDataSet this returns null instead of throwing.
    return dataSet_;
}

void TrpDBDataSet::Close()
{
    if (OnClose)
        OnClose(this);
    // A data set that went while the walk ran has nothing left to close.
    if (CloseDataSource)
        if (TDataSet* d = current())
            d->Close();
}

void TrpDBDataSet::Init()
{
    Open();
    TDataSet* d = GetDataSet();
    // The bookmark is the range start or end for rbCurrent and reCurrent, and the place Exit
    // returns to.
    bookmark_ = d->GetBookmark();
    atBookmark_ = false;
    holdControls(d);
}

void TrpDBDataSet::Exit()
{
    // The guard gives the controls back even if GotoBookmark or Close throws.
    const rtl::TScopeGuard released([this] { releaseControls(); });
    if (!bookmark_.isEmpty()) {
        // Returning to the bookmark matters only when the range was tied to the current record.
        if (RangeBegin == rbCurrent || RangeEnd == reCurrent) {
            TDataSet* d = current();
            if (d && d->BookmarkValid(bookmark_))
                d->GotoBookmark(bookmark_);
        }
        bookmark_.clear();
    }
    Close();
}

// A grid bound to the same rows would otherwise scroll to and paint every record the report reads.
void TrpDBDataSet::holdControls(TDataSet* d)
{
    // Holds nest: only the first disables controls, and only the matching last release enables
    // them.
    if (holds_++ > 0)
        return;
    held_ = d;
    // No position is recorded for an inactive set.
    heldAt_ = d->Active() ? d->GetBookmark() : TBookmark();
    d->DisableControls();
    follow();
}

void TrpDBDataSet::releaseControls()
{
    if (holds_ == 0 || --holds_ > 0)
        return;
    TDataSet* d = std::exchange(held_, nullptr);
    const TBookmark at = std::exchange(heldAt_, TBookmark());
    // follow runs first, so the set is no longer followed as the held one.
    follow();
    // The controls are re-enabled even if the jump back throws.
    const rtl::TScopeGuard enable([d] { d->EnableControls(); });
    if (!at.isEmpty() && d->Active() && d->BookmarkValid(at))
        d->GotoBookmark(at);
}

void TrpDBDataSet::First()
{
    TDataSet* d = GetDataSet();
    // rbFirst starts at the first record; otherwise the walk starts at the saved bookmark if it is
    // still valid, else where the set already stands.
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
    // With reCurrent, Next does not move the cursor or call the base Next; it only sets
    // atBookmark_ when the current record is the bookmarked one, which Eof then reports.
    if (RangeEnd != reCurrent) {
        d->Next();
        TrpDataset::Next();
    } else {
        atBookmark_ = d->CompareBookmarks(d->GetBookmark(), bookmark_) == 0;
    }
}

bool TrpDBDataSet::Eof()
{
    // The walk ends at the base walk's end, the set's own end, or the bookmark.
    return TrpDataset::Eof() || GetDataSet()->Eof() || atBookmark_;
}

void TrpDBDataSet::Notification(TDataSet* removed)
{
    if (!removed)
        return;
    if (removed == dataSet_)
        dataSet_ = nullptr;
    // holds_ drops to zero so later releaseControls calls return at once, and the saved bookmark
    // is cleared because it belonged to that set.
    if (removed == held_) {
        // Its controls went with it: nothing is left to give back.
        held_ = nullptr;
        heldAt_ = TBookmark();
        holds_ = 0;
        bookmark_.clear();
    }
    // A freed set is also removed from followedSets_, so follow never calls into it again.
    if (std::find(followedSets_.begin(), followedSets_.end(), removed) != followedSets_.end()) {
        removed->RemoveFreeNotification(this);
        followedSets_.erase(std::remove(followedSets_.begin(), followedSets_.end(), removed), followedSets_.end());
    }
}

void TrpDBDataSet::Notification(TDataSource* removed)
{
    if (!removed)
        return;
    if (removed == dataSource_)
        dataSource_ = nullptr;
    // The freed source stops being followed too.
    if (removed == followedSource_) {
        removed->RemoveFreeNotification(this);
        followedSource_ = nullptr;
    }
}

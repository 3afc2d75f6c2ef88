/*
 * Keeps the grid's selected records as bookmarks in two containers that always change together:
 * list_, ordered by the data set's own bookmark comparison, and members_, a set for identity
 * tests. Find binary-searches list_ and caches its last answer, and changed() drops that cache
 * after every change to the list. SetCurrentRowSelected inserts at the position Find returns, so
 * the order holds, and switches the grid's selection to record bookmarks. Delete and Refresh
 * remove entries whose records are gone, and LinkActive empties the list before the link state
 * changes.
 */
#include "grid/BookmarkListEx.h"
#include "grid/DBGridEx.h"
#include "grid/GridError.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"
#include <algorithm>

TBookmarkListEx::~TBookmarkListEx()
{
    list_.clear();
    members_.clear();
}

void TBookmarkListEx::changed()
{
    cacheKey_.clear();
    cacheIndex_ = -1;
}

// With no data set every pair compares equal (0), so a search stops at its first probe.
int TBookmarkListEx::Compare(const QByteArray& a, const QByteArray& b) const
{
    TDataSet* ds = grid_->DataLink()->DataSet();
    return ds ? ds->CompareBookmarks(a, b) : 0;
}

bool TBookmarkListEx::Find(const QByteArray& bookmark, int& index)
{
    // The cache is only used while cacheIndex_ is not negative; changed() sets it to -1 after any
    // insert or removal, so a stale position is never returned.
    if (bookmark == cacheKey_ && cacheIndex_ >= 0) {
        index = cacheIndex_;
        return cacheFound_;
    }
    int lo = 0, hi = Count() - 1;
    bool found = false;
    // On a match hi drops below mid and lo moves to mid, which ends the loop at once. Without a
    // match lo ends as the insertion point: for [A, C, E] and D, mid 1 (C < D) gives lo 2, mid 2
    // (E > D) gives hi 1, so index 2.
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int c = Compare(list_[size_t(mid)], bookmark);
        if (c < 0)
            lo = mid + 1;
        else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    index = lo;
    cacheKey_ = bookmark;
    cacheIndex_ = index;
    cacheFound_ = found;
    return found;
}

int TBookmarkListEx::IndexOf(const QByteArray& bookmark)
{
    int i;
    return Find(bookmark, i) ? i : -1;
}

QByteArray TBookmarkListEx::CurrentRow() const
{
    // Throws rather than answering while the link is inactive, so every caller that selects the
    // current row needs an active link.
    if (!linkActive_)
        throw EInvalidGridOperation("Cannot perform this operation on a closed dataset");
    return grid_->DataLink()->DataSet()->GetBookmark();
}

bool TBookmarkListEx::GetCurrentRowSelected()
{
    // Bookmarks name records one to one; the ordered search could miss an entry once a stale bookmark,
    // which the data set can only order by identity, sits among the live ones.
    return Contains(CurrentRow());
}

void TBookmarkListEx::SetCurrentRowSelected(bool value)
{
    const QByteArray current = CurrentRow();
    // A record not posted yet has no bookmark: nothing could find it again.
    if (current.isEmpty())
        return;
    // Selecting a row that is already selected, or deselecting one that is not, changes nothing
    // and repaints nothing.
    if (Contains(current) == value)
        return;
    if (value) {
        int index;
        // The insertion point comes from the ordered search, so list_ stays in record order;
        // changed() runs afterwards because this Find has just cached a position that the insert
        // makes stale.
        Find(current, index);
        list_.insert(list_.begin() + index, current);
        members_.insert(current);
    } else {
        members_.remove(current);
        // Removal finds the entry by identical bytes, not by the ordered search, so a stale
        // bookmark in the list cannot misdirect it.
        list_.erase(std::find(list_.begin(), list_.end(), current));
    }
    changed();
    grid_->InvalidateCurrentRow();
    TDBGridExSelection& sel = grid_->Selection();
    // The first selected record clears any other kind of selection in the grid and makes this list
    // the selection.
    if (sel.SelectionType() != gstRecordBookmarks && !list_.empty()) {
        sel.ClearOthers();
        sel.SetSelectionType(gstRecordBookmarks);
    }
    sel.UpdateState();
}

void TBookmarkListEx::Clear()
{
    // An empty list returns early, so clearing it twice repaints nothing.
    if (list_.empty())
        return;
    list_.clear();
    members_.clear();
    changed();
    grid_->Selection().UpdateState();
    grid_->InvalidateGrid();
}

void TBookmarkListEx::Delete()
{
    TDataSet* ds = grid_->DataLink()->DataSet();
    if (!ds)
        return;
    // Controls come back on whatever happens, and a bookmark whose record is gone deletes nothing. The
    // entries dealt with leave the list together at the end (or where a failure stopped the walk).
    size_t left = list_.size();
    ds->DisableControls();
    const rtl::TScopeGuard restore([&] {
        if (left == 0) {
            members_.clear();
        } else {
            for (size_t i = left; i < list_.size(); ++i)
                members_.remove(list_[i]);
        }
        list_.resize(left);
        changed();
        ds->EnableControls();
        grid_->Selection().UpdateState();
    });
    // Walks from the end so that left always counts the entries not yet done. If a delete throws
    // at entry left - 1, that entry and those before it stay: for five entries and a failure at
    // index 2, left is 3, and only entries 3 and 4 leave.
    for (; left > 0; --left) {
        const QByteArray& bm = list_[left - 1];
        if (ds->BookmarkValid(bm)) {
            ds->GotoBookmark(bm);
            ds->Delete();
        }
    }
}

bool TBookmarkListEx::Refresh()
{
    TDataSet* ds = grid_->DataLink()->DataSet();
    if (!ds)
        return false;
    ds->CheckBrowseMode();
    bool removed = false;
    // Walks backwards so that erasing an entry does not shift the ones still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (!ds->BookmarkValid(list_[size_t(i)])) {
            members_.remove(list_[size_t(i)]);
            list_.erase(list_.begin() + i);
            removed = true;
        }
    if (removed)
        changed();
    grid_->Selection().UpdateState();
    ds->UpdateCursorPos();
    if (removed)
        grid_->InvalidateGrid();
    return removed;
}

void TBookmarkListEx::SelectAll()
{
    if (!linkActive_)
        return;
    TDataSet* ds = grid_->DataLink()->DataSet();
    ds->DisableControls();
    const QByteArray here = ds->GetBookmark();
    // The guard re-enables controls however the walk ends; the earlier position is only returned
    // to if it still names a valid record.
    const rtl::TScopeGuard enable([ds] { ds->EnableControls(); });
    ds->First();
    while (!ds->Eof()) {
        SetCurrentRowSelected(true);
        ds->Next();
    }
    if (!here.isEmpty() && ds->BookmarkValid(here))
        ds->GotoBookmark(here);
}

void TBookmarkListEx::LinkActive(bool active)
{
    // The list is emptied while linkActive_ still holds the old state, before the new one is
    // stored.
    Clear();
    grid_->Selection().UpdateState();
    linkActive_ = active;
}

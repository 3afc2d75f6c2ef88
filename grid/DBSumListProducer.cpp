/*
 * Keeps each sum in the collection current by hooking the data set's events. SetDataSetEvents
 * saves the set's handlers and installs its own; each of these updates the sums by one record's
 * part and calls the saved handler before or after. RecalcAll rebuilds all sums with one pass over
 * the set. With virtual records on a set without record numbers, the same pass also gathers every
 * record's bookmark in order into records_. An edit keeps the record's old part, a post takes it
 * out and puts the new part in, and a delete takes the record out. While loading, hooking and
 * recalculation wait until Loaded.
 */
#include "grid/DBSumListProducer.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <cmath>

namespace {
// Calls a saved handler if there was one, so the set's earlier handler still runs alongside this
// producer's.
void chain(const TDataSet::TDataSetNotifyEvent& h, TDataSet* ds)
{
    if (h)
        h(ds);
}
// A counted record adds One to a count, so three records give 30000.
constexpr std::int64_t One = 10000;
} // namespace

TDBSumListProducer::TDBSumListProducer(QObject* owner) : owner_(owner), sums_(this) {}

TDBSumListProducer::~TDBSumListProducer()
{
    Deactivate(false);
}

void TDBSumListProducer::SetActive(bool v)
{
    if (v == active_)
        return;
    // Turning on recalculates from scratch; turning off clears every sum.
    v ? Activate(true) : Deactivate(true);
}

void TDBSumListProducer::Activate(bool recalc)
{
    active_ = true;
    // While loading only the flag is kept; Loaded hooks and recalculates later.
    if (loading_)
        return;
    SetDataSetEvents();
    if (recalc)
        RecalcAll();
}

void TDBSumListProducer::Deactivate(bool clear)
{
    active_ = false;
    if (loading_)
        return;
    ReturnEvents();
    if (clear)
        ClearSumValues();
}

void TDBSumListProducer::Loaded()
{
    loading_ = false;
    // Activation asked for while loading happens here, with a recalculation, once a data set is
    // set.
    if (dataSet_ && active_)
        Activate(true);
}

void TDBSumListProducer::SetDataSet(TDataSet* ds)
{
    if (ds == dataSet_)
        return;
    // While loading no handlers are installed, so the set is only swapped.
    if (loading_) {
        dataSet_ = ds;
        return;
    }
    const bool wasActive = active_;
    // The handlers go back into the old set and the sums are cleared before the switch. They are
    // then installed in the new set with a full recalculation if the producer was active.
    Deactivate(true);
    dataSet_ = ds;
    if (wasActive)
        Activate(true);
}

void TDBSumListProducer::DataSetGone()
{
    // The set is being destroyed: its own handlers go back into it, and it is forgotten before anyone hears
    // of the change, so that no handler meets a data set that is half gone.
    ReturnEvents();
    dataSet_ = nullptr;
    if (!loading_)
        ClearSumValues();
}

void TDBSumListProducer::SetExternalRecalc(bool v)
{
    if (v == externalRecalc_)
        return;
    externalRecalc_ = v;
    // The sums are rebuilt under the new mode either way.
    RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool v)
{
    if (v == virtualRecords_)
        return;
    virtualRecords_ = v;
    // Turning on needs a pass to gather bookmarks; turning off recalculates nothing.
    if (v)
        RecalcAll();
}

void TDBSumListProducer::SetDataSetEvents()
{
    // hooked_ stops a second install. A second install would save this producer's own handlers as
    // the old ones, and each handler would then call itself.
    if (!dataSet_ || hooked_)
        return;
    TDataSet* ds = dataSet_;
    oldAfterCancel_ = ds->AfterCancel;
    oldAfterClose_ = ds->AfterClose;
    oldAfterEdit_ = ds->AfterEdit;
    oldAfterInsert_ = ds->AfterInsert;
    oldAfterOpen_ = ds->AfterOpen;
    oldAfterPost_ = ds->AfterPost;
    oldAfterScroll_ = ds->AfterScroll;
    oldBeforeDelete_ = ds->BeforeDelete;
    ds->AfterCancel = [this](TDataSet* d) { afterCancel(d); };
    ds->AfterClose = [this](TDataSet* d) { afterClose(d); };
    ds->AfterEdit = [this](TDataSet* d) { afterEdit(d); };
    ds->AfterInsert = [this](TDataSet* d) { afterInsert(d); };
    ds->AfterOpen = [this](TDataSet* d) { afterOpen(d); };
    ds->AfterPost = [this](TDataSet* d) { afterPost(d); };
    ds->AfterScroll = [this](TDataSet* d) { afterScroll(d); };
    ds->BeforeDelete = [this](TDataSet* d) { beforeDelete(d); };
    hooked_ = true;
}

void TDBSumListProducer::ReturnEvents()
{
    if (!hooked_)
        return;
    if (TDataSet* ds = dataSet_) {
        // The saved handlers go back unchanged; with no data set left they are only dropped.
        ds->AfterCancel = std::move(oldAfterCancel_);
        ds->AfterClose = std::move(oldAfterClose_);
        ds->AfterEdit = std::move(oldAfterEdit_);
        ds->AfterInsert = std::move(oldAfterInsert_);
        ds->AfterOpen = std::move(oldAfterOpen_);
        ds->AfterPost = std::move(oldAfterPost_);
        ds->AfterScroll = std::move(oldAfterScroll_);
        ds->BeforeDelete = std::move(oldBeforeDelete_);
    }
    oldAfterCancel_ = oldAfterClose_ = oldAfterEdit_ = oldAfterInsert_ = oldAfterOpen_ = oldAfterPost_ =
        oldAfterScroll_ = oldBeforeDelete_ = nullptr;
    hooked_ = false;
    // Bookmarks are dropped along with the hooks, since without the handlers records_ would not
    // follow inserts and deletes.
    records_.clear();
}

TField* TDBSumListProducer::fieldOf(const TDBSum& s) const
{
    return s.fieldName_.isEmpty() || !dataSet_ ? nullptr : dataSet_->FindField(s.fieldName_);
}

std::int64_t TDBSumListProducer::contribution(TField* f)
{
    // A null value (or no such field) contributes nothing.
    return f && !f->IsNull() ? TDBSum::ToFixed(f->AsFloat()) : 0;
}

void TDBSumListProducer::recomputeAvg(TDBSum& s)
{
    // Rounds the total over the count to the nearest value: a total of 25000 over 2 records gives
    // 12500. With no counted record the average is 0.
    s.sumValue_ = s.count_ ? std::int64_t(std::nearbyint(double(s.total_) / s.count_)) : 0;
}

void TDBSumListProducer::account(TDBSum& s, int sign, std::int64_t part, bool counted)
{
    // A sum ignores whether the record counts, and a count ignores its part. A record whose field
    // holds a value adds One to a count, not that value.
    switch (s.op_) {
    case goSum: s.sumValue_ += sign * part; break;
    case goAvg:
        s.total_ += sign * part;
        if (counted)
            s.count_ += sign;
        break;
    case goCount:
        if (counted)
            s.sumValue_ += sign * One;
        break;
    }
}

void TDBSumListProducer::ClearSumValues()
{
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum* s = sums_.Items(i);
        s->sumValue_ = s->oldContribution_ = s->total_ = 0;
        s->count_ = 0;
    }
    DoSumListChanged();
}

void TDBSumListProducer::DoSumListChanged()
{
    if (SumListChanged)
        SumListChanged(this);
}

void TDBSumListProducer::RecalcAll()
{
    // Does nothing unless hooked to an open data set while active and not loading, so the sums
    // never include records whose changes this producer would not hear of.
    if (loading_ || !active_ || !dataSet_ || !dataSet_->Active() || !hooked_)
        return;
    ClearSumValues();
    cursor_ = -1;
    // OnRecalcAll runs after the sums are cleared, so with ExternalRecalc on, that handler alone
    // fills them.
    if (OnRecalcAll)
        OnRecalcAll(this);
    if (!externalRecalc_) {
        // A pass is needed to gather bookmarks or to aggregate any sum; with neither, the sums
        // stay cleared.
        bool needPass = virtualRecords_ && noRecordNumbers();
        for (int i = 0; i < sums_.Count(); ++i)
            needPass = needPass || aggregated(*sums_.Items(i));
        if (needPass) {
            TDataSet* ds = dataSet_;
            ds->DisableControls();
            records_.clear();
            inRecalc_ = true;
            // If the pass throws, the guard still clears inRecalc_ and enables controls again. On
            // success it is dismissed and the controls are enabled below.
            rtl::TScopeGuard failed([&] {
                inRecalc_ = false;
                ds->EnableControls();
            });
            ds->First();
            while (!ds->Eof()) {
                // Each record adds its part. A null field adds 0 and counts only in a count
                // without a field.
                forEachAggregated([](TDBSum& s, TField* f) {
                    account(s, +1, contribution(f), counts(s, !f || f->IsNull()));
                });
                if (virtualRecords_ && noRecordNumbers())
                    records_.push_back(ds->GetBookmark());
                ds->Next();
            }
            // Leaves the set on its first record, where the pass began.
            ds->First();
            failed.Dismiss();
            // Averages are divided once at the end, from the totals and counts gathered over all
            // records.
            for (int i = 0; i < sums_.Count(); ++i)
                if (sums_.Items(i)->op_ == goAvg)
                    recomputeAvg(*sums_.Items(i));
            ds->EnableControls();
        }
    }
    inRecalc_ = false;
    DoSumListChanged();
}

void TDBSumListProducer::afterOpen(TDataSet* ds)
{
    // Opening rebuilds the sums before the earlier handler runs.
    if (active_)
        RecalcAll();
    chain(oldAfterOpen_, ds);
}

void TDBSumListProducer::afterClose(TDataSet* ds)
{
    if (active_) {
        ClearSumValues();
        DoSumListChanged();
        inRecalc_ = false;
    }
    chain(oldAfterClose_, ds);
}

void TDBSumListProducer::afterInsert(TDataSet* ds)
{
    if (active_) {
        // A new record has no old value. A count with a field keeps One if the field already holds
        // a value, and every other sum keeps 0 and a null old value, so on post it counts as
        // absent.
        for (int i = 0; i < sums_.Count(); ++i) {
            TDBSum& s = *sums_.Items(i);
            if (s.op_ == goCount) {
                TField* f = fieldOf(s);
                s.oldContribution_ = (!s.fieldName_.isEmpty() && f && !f->IsNull()) ? One : 0;
            } else {
                s.oldContribution_ = 0;
                s.oldValue_ = QVariant();
            }
        }
        // The bookmark is added on post, once the record has one; a cancel clears this flag.
        if (virtualRecords_ && noRecordNumbers())
            pendingInsert_ = true;
    }
    chain(oldAfterInsert_, ds);
}

void TDBSumListProducer::afterEdit(TDataSet* ds)
{
    // The earlier handler runs first. Then each sum keeps the record's current part and value,
    // which afterPost takes out.
    chain(oldAfterEdit_, ds);
    if (!active_)
        return;
    forEachAggregated([](TDBSum& s, TField* f) {
        const bool isNull = !f || f->IsNull();
        if (s.op_ == goCount) {
            s.oldContribution_ = counts(s, isNull) ? One : 0;
        } else {
            s.oldContribution_ = contribution(f);
            s.oldValue_ = f ? f->Value() : QVariant();
        }
    });
}

void TDBSumListProducer::afterPost(TDataSet* ds)
{
    if (active_) {
        // The record's part before the edit (or nothing for a new record) goes out, its part now comes in.
        forEachAggregated([this](TDBSum& s, TField* f) {
            // Whether the old part counted: for a count, a non-zero old part; otherwise a non-null
            // old value. An average whose field went from null to a value takes out nothing, then
            // adds the new part and one to its count.
            const bool wasCounted = s.op_ == goCount ? s.oldContribution_ != 0 : !s.oldValue_.isNull();
            account(s, -1, s.oldContribution_, wasCounted);
            account(s, +1, contribution(f), counts(s, !f || f->IsNull()));
            if (s.op_ == goAvg)
                recomputeAvg(s);
        });
        if (virtualRecords_ && noRecordNumbers() && pendingInsert_) {
            const QByteArray bm = ds->GetBookmark();
            // Starts from the last found position. It walks back while the earlier bookmark sorts
            // after the new one, then forward while the current one sorts before it, so records_
            // stays in order. With [a,c,d], cursor_ 2 and a new b, pos goes from 2 to 1 and b
            // lands between a and c.
            int pos = (cursor_ < 0 || cursor_ >= int(records_.size())) ? 0 : cursor_;
            while (pos > 0 && ds->CompareBookmarks(records_[size_t(pos - 1)], bm) > 0)
                --pos;
            while (pos < int(records_.size()) && ds->CompareBookmarks(records_[size_t(pos)], bm) < 0)
                ++pos;
            records_.insert(records_.begin() + pos, bm);
            pendingInsert_ = false;
        }
        DoSumListChanged();
    }
    chain(oldAfterPost_, ds);
}

void TDBSumListProducer::beforeDelete(TDataSet* ds)
{
    // The earlier handler runs first. Then the record's current part is taken out while the record
    // still exists.
    chain(oldBeforeDelete_, ds);
    if (!active_)
        return;
    forEachAggregated([this](TDBSum& s, TField* f) {
        account(s, -1, contribution(f), counts(s, !f || f->IsNull()));
        if (s.op_ == goAvg)
            recomputeAvg(s);
    });
    if (virtualRecords_ && noRecordNumbers()) {
        // Found by bookmark while the record is still current; a bookmark not in the list removes
        // nothing.
        const int at = FindVirtualRecord(ds->GetBookmark());
        if (at >= 0)
            records_.erase(records_.begin() + at);
    }
    DoSumListChanged();
}

void TDBSumListProducer::afterCancel(TDataSet* ds)
{
    chain(oldAfterCancel_, ds);
    // A cancelled insert leaves no bookmark to add on a later post.
    pendingInsert_ = false;
}

void TDBSumListProducer::afterScroll(TDataSet* ds)
{
    // The data sets here have no filter of their own: nothing changes the record set on a scroll.
    chain(oldAfterScroll_, ds);
}

int TDBSumListProducer::FindVirtualRecord(const QByteArray& bookmark)
{
    if (records_.empty() || !dataSet_)
        return -1;
    // cursor_ keeps the last found position, so lookups near it need few comparisons.
    if (cursor_ < 0 || cursor_ >= int(records_.size()))
        cursor_ = 0;
    int c = dataSet_->CompareBookmarks(records_[size_t(cursor_)], bookmark);
    // Walks back while the bookmark there sorts after the one sought, then forward while it sorts
    // before. With [a,b,c], cursor_ 2 and a as the target, c and b sort after it, the cursor stops
    // at 0, and 0 is returned.
    while (c > 0 && cursor_ > 0)
        c = dataSet_->CompareBookmarks(records_[size_t(--cursor_)], bookmark);
    while (c < 0 && cursor_ < int(records_.size()) - 1)
        c = dataSet_->CompareBookmarks(records_[size_t(++cursor_)], bookmark);
    // Returns -1 when the walk stops on a different bookmark, for one that lies between two
    // neighbours or past either end.
    return c == 0 ? cursor_ : -1;
}

bool TDBSumListProducer::IsSequenced() const
{
    if (dataSet_ && dataSet_->IsSequenced())
        return true;
    if (!dataSet_ || !virtualRecords_ || !active_)
        return false;
    // With virtual records, the set counts as sequenced once bookmarks are gathered or when it is
    // empty (both Bof and Eof).
    return !records_.empty() || (dataSet_->Bof() && dataSet_->Eof());
}

int TDBSumListProducer::RecordCount() const
{
    // Sets without record numbers report the number of gathered bookmarks instead.
    if (noRecordNumbers() && virtualRecords_ && active_)
        return int(records_.size());
    return dataSet_ ? dataSet_->RecordCount() : 0;
}

int TDBSumListProducer::GetRecNo() const
{
    if (noRecordNumbers() && virtualRecords_ && active_)
        return const_cast<TDBSumListProducer*>(this)->FindVirtualRecord(dataSet_->GetBookmark()) + 1;
    return dataSet_ ? dataSet_->RecNo() : 0;
}

void TDBSumListProducer::SetRecNo(int n)
{
    if (noRecordNumbers() && virtualRecords_ && active_) {
        // Numbers outside 1..count are ignored.
        if (n >= 1 && n <= int(records_.size()))
            dataSet_->GotoBookmark(records_[size_t(n - 1)]);
        return;
    }
    if (dataSet_)
        dataSet_->SetRecNo(n);
}

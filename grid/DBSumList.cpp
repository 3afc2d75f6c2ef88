/*
 * Wraps one producer so that its two events reach this list's handlers with this list as the
 * sender. It also watches the data set's destruction so that the producer drops that set.
 */
#include "grid/DBSumList.h"

TDBSumList::TDBSumList(QObject* owner) : QObject(owner), producer_(this)
{
    producer_.SumListChanged = [this](TDBSumListProducer*) {
        if (SumListChanged)
            SumListChanged(this);
    };
    producer_.OnRecalcAll = [this](TDBSumListProducer*) {
        if (OnRecalcAll)
            OnRecalcAll(this);
    };
}

TDBSumList::~TDBSumList()
{
    // Also stops the data set's free notification to this list, which is gone after this.
    SetDataSet(nullptr);
}

void TDBSumList::SetDataSet(TDataSet* ds)
{
    TDataSet* old = producer_.DataSet();
    if (ds == old)
        return;
    if (old)
        old->RemoveFreeNotification(this);
    producer_.SetDataSet(ds);
    if (ds)
        ds->FreeNotification(this);
}

void TDBSumList::FreeNotification(TDataSet* removed)
{
    if (removed == producer_.DataSet()) {
        // The notification is removed before the producer drops the set, since the set is already
        // being destroyed.
        removed->RemoveFreeNotification(this);
        producer_.DataSetGone();
    }
}

/*
 * Binds one data set to its data links and passes the set's events on to them. SetDataSet detaches
 * from the old set and attaches to the new one before sending deUpdateState, so that links and
 * OnStateChange see the new state. While disabled, State reports dsInactive and only deUpdateState
 * reaches the links.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"

#include <algorithm>

TDataSource::TDataSource(TDataSet* dataSet)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    freeNotifies_.NotifyAll(this);
    if (dataSet_)
        dataSet_->DetachDataSource(this);
    dataSet_ = nullptr;
    // A copy is walked because links_ may change while the links are unbound.
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->DetachDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AttachDataSource(this);
    // Sent even for a null data set, so that links see State fall to dsInactive.
    DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const
{
    return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deUpdateState && OnStateChange)
        OnStateChange(this);
    if (!enabled_ && event != deUpdateState)
        return;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataEvent(event, info);
    if (OnDataChange && (event == deFieldChange || event == deRecordChange || event == deDataSetChange || event == deDataSetScroll))
        OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
}

void TDataSource::AddDataLink(TDataLink* link)
{
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void TDataSource::RemoveDataLink(TDataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

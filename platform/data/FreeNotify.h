#pragma once
// Destruction notices of data sets and data sources: whoever keeps a pointer to one it does not own asks
// to be told when it is destroyed, and lets go of it then.
#include <algorithm>
#include <vector>

class TDataSet;
class TDataSource;

class TFreeNotifyTarget {
public:
    virtual void FreeNotification(TDataSet* removed) { (void)removed; }
    virtual void FreeNotification(TDataSource* removed) { (void)removed; }

protected:
    ~TFreeNotifyTarget() = default;
};

// The targets an object tells as it goes; each once, whatever they add or remove while being told.
class TFreeNotifyList {
public:
    void Add(TFreeNotifyTarget* target)
    {
        if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
            targets_.push_back(target);
    }
    void Remove(TFreeNotifyTarget* target) { targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end()); }
    bool Contains(const TFreeNotifyTarget* target) const
    {
        return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
    }
    template <class T>
    void NotifyAll(T* removed)
    {
        while (!targets_.empty()) {
            TFreeNotifyTarget* target = targets_.front();
            targets_.erase(targets_.begin());
            target->FreeNotification(removed);
        }
    }

private:
    std::vector<TFreeNotifyTarget*> targets_;
};

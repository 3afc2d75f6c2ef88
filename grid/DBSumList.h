#pragma once
// Running sums to place beside any data set: a component that owns one producer and hands everything to it.
// It lets go of its data set when that data set goes, so the producer never reaches one that is gone.
#include "grid/DBSumListProducer.h"
#include "platform/data/FreeNotify.h"
#include <QObject>
#include <functional>

class TDBSumList : public QObject, private TFreeNotifyTarget {
public:
    explicit TDBSumList(QObject* owner = nullptr);
    ~TDBSumList() override;
    TDBSumList(const TDBSumList&) = delete;
    TDBSumList& operator=(const TDBSumList&) = delete;

    bool Active() const { return producer_.Active(); }
    void SetActive(bool v) { producer_.SetActive(v); }
    TDataSet* DataSet() const { return producer_.DataSet(); }
    void SetDataSet(TDataSet* ds);
    bool ExternalRecalc() const { return producer_.ExternalRecalc(); }
    void SetExternalRecalc(bool v) { producer_.SetExternalRecalc(v); }
    TDBSumCollection& SumCollection() { return producer_.SumCollection(); }
    bool VirtualRecords() const { return producer_.VirtualRecords(); }
    void SetVirtualRecords(bool v) { producer_.SetVirtualRecords(v); }

    void Activate(bool recalc) { producer_.Activate(recalc); }
    void Deactivate(bool clear) { producer_.Deactivate(clear); }
    void SetLoading(bool v) { producer_.SetLoading(v); }
    void Loaded() { producer_.Loaded(); }
    void RecalcAll() { producer_.RecalcAll(); }
    void ClearSumValues() { producer_.ClearSumValues(); }
    void SetDataSetEvents() { producer_.SetDataSetEvents(); }
    void ReturnEvents() { producer_.ReturnEvents(); }
    int FindVirtualRecord(const QByteArray& bookmark) { return producer_.FindVirtualRecord(bookmark); }
    bool IsSequenced() const { return producer_.IsSequenced(); }
    int RecordCount() const { return producer_.RecordCount(); }
    int GetRecNo() const { return producer_.GetRecNo(); }
    void SetRecNo(int n) { producer_.SetRecNo(n); }
    QObject* GetOwner() const { return parent(); }

    // Said with this list as the sender.
    std::function<void(TDBSumList*)> SumListChanged;
    std::function<void(TDBSumList*)> OnRecalcAll;

private:
    using TFreeNotifyTarget::FreeNotification;
    void FreeNotification(TDataSet* removed) override;
    TDBSumListProducer producer_;
};

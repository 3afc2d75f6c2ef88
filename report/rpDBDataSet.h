#pragma once
// A report data set over a database data set, given directly or through a data source.
#include "platform/data/DataSetTypes.h"
#include "platform/data/FreeNotify.h"
#include "report/rpDataset.h"

#include <vector>

class TDataSet;
class TDataSource;

// It hears when the data set or data source it points at is destroyed and lets go of it: a build after that
// fails with "Unable to open dataset".
class TrpDBDataSet : public TrpDataset, private TFreeNotifyTarget {
public:
    using TrpDataset::TrpDataset;
    ~TrpDBDataSet() override;

    // The last one set wins: setting one clears the other.
    void SetDataSet(TDataSet* dataSet);
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return dataSet_; }
    TDataSource* DataSource() const { return dataSource_; }
    // The source's data set, else DataSet; "Unable to open dataset <name>" with neither.
    TDataSet* GetDataSet() const;

    void Open();
    void Close();
    void Init() override;
    void Exit() override;
    void First() override;
    void Next() override;
    bool Eof() override;

    // The component named is going away: forget it.
    void Notification(TDataSet* removed);
    void Notification(TDataSource* removed);

    bool OpenDataSource = true;
    bool CloseDataSource = false;
    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;

private:
    void FreeNotification(TDataSet* removed) override { Notification(removed); }
    void FreeNotification(TDataSource* removed) override { Notification(removed); }
    // Hears of the end of what it points at now, and no longer of what it pointed at before.
    void follow();
    // GetDataSet without the error: none when there is none.
    TDataSet* current() const;
    void holdControls(TDataSet* d);
    void releaseControls();

    TDataSet* dataSet_ = nullptr;
    TDataSource* dataSource_ = nullptr;
    TBookmark bookmark_;
    bool atBookmark_ = false;
    // From the first Init to the last Exit the controls bound to the data set neither follow the report's
    // cursor nor repaint; then they show the record that was current before, and the rows around it.
    TDataSet* held_ = nullptr;
    TBookmark heldAt_;
    int holds_ = 0;
    std::vector<TDataSet*> followedSets_;
    TDataSource* followedSource_ = nullptr;
};

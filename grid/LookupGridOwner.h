#pragma once
// What a drop-down box asks of the one it belongs to: the pop-up grid whose columns and column defaults it
// shows, and that grid's options.
#include "grid/DBGridExTypes.h"

class TPopupDataGridEx;

class ILookupGridOwner {
public:
    virtual TPopupDataGridEx* GetLookupGrid() = 0;
    virtual TDBLookupGridExOptions GetOptions() = 0;
    virtual void SetOptions(TDBLookupGridExOptions options) = 0;

protected:
    ~ILookupGridOwner() = default;
};

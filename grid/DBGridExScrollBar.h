#pragma once
// The grid's HorzScrollBar and VertScrollBar settings: shown automatically or never, and whether the
// thumb moves the grid while it is dragged.
#include "grid/DBGridExTypes.h"
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <vector>

class TCustomDBGridEx;

class TDBGridExScrollBar {
public:
    enum Kind { sbHorizontal, sbVertical };
    TDBGridExScrollBar(TCustomDBGridEx* grid, Kind kind) : grid_(grid), kind_(kind) {}
    bool Tracking() const { return tracking_; }
    void SetTracking(bool v) { tracking_ = v; }
    bool Visible() const { return mode_ != sbNeverShowEx; }
    void SetVisible(bool v) { SetVisibleMode(v ? sbAutoShowEx : sbNeverShowEx); }
    TScrollBarVisibleModeEx VisibleMode() const { return mode_; }
    void SetVisibleMode(TScrollBarVisibleModeEx m);
    void Assign(const TDBGridExScrollBar& source);
    virtual ~TDBGridExScrollBar();

    // A scroll bar elsewhere on the form that stands in for this one: it mirrors Visible and its
    // requests scroll the grid. One bar serves one grid; null detaches it.
    QScrollBar* ExtScrollBar() const { return ext_; }
    void SetExtScrollBar(QScrollBar* bar);
    bool IsScrollBarVisible() const;
    // The bar's range, page and position in the platform's terms (the maximum counts the page): the
    // external bar's when one stands in, else the grid's own. False when there is no bar to ask.
    struct TScrollInfo {
        int Min = 0, Max = 0, Page = 0, Pos = 0, TrackPos = 0;
        bool operator==(const TScrollInfo&) const = default;
    };
    bool GetScrollInfo(TScrollInfo& info) const;

protected:
    // The grid follows a change of the visible mode.
    virtual void VisibleModeChanged();
    TCustomDBGridEx* grid_;

private:
    void detach();
    QPointer<QScrollBar> ext_;
    std::vector<QMetaObject::Connection> connections_;
    Kind kind_;
    bool tracking_ = false;
    TScrollBarVisibleModeEx mode_ = sbAutoShowEx;
};

// The vertical bar: the grid's record bar is told of its visible mode before the layout.
class TVertDBGridExScrollBar : public TDBGridExScrollBar {
public:
    explicit TVertDBGridExScrollBar(TCustomDBGridEx* grid) : TDBGridExScrollBar(grid, sbVertical) {}

protected:
    void VisibleModeChanged() override;
};

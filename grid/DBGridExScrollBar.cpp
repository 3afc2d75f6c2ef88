/*
 * Holds one of the grid's scroll bar settings and, optionally, an external QScrollBar that stands
 * in for the grid's own bar. Changing the visible mode pushes visibility to the external bar and
 * then lets the grid redo its layout. Attaching a bar marks it with a dynamic property so that no
 * second grid can take it. Its slider signals are wired to the grid's ExtScrollAction, and the
 * grid is refreshed. detach runs before a new bar is taken and on destruction, so no connection
 * outlives this object.
 */
#include "grid/DBGridExScrollBar.h"
#include "grid/DBGridEx.h"
#include "grid/GridError.h"

void TDBGridExScrollBar::SetVisibleMode(TScrollBarVisibleModeEx m)
{
    // Setting the same mode returns here, so a no-op change causes no relayout.
    if (m == mode_)
        return;
    mode_ = m;
    // The external bar follows Visible: sbNeverShowEx hides it and any other mode shows it.
    if (ext_)
        ext_->setVisible(Visible());
    VisibleModeChanged();
}

void TDBGridExScrollBar::VisibleModeChanged() { grid_->LayoutChanged(); }

void TVertDBGridExScrollBar::VisibleModeChanged()
{
    // The record bar is updated before the base class asks the grid for a new layout.
    grid_->UpdateScrollBar();
    TDBGridExScrollBar::VisibleModeChanged();
}

void TDBGridExScrollBar::Assign(const TDBGridExScrollBar& source)
{
    // Only visibility is copied, so a visible source always gives sbAutoShowEx here.
    SetVisible(source.Visible());
    tracking_ = source.tracking_;
    SetExtScrollBar(source.ext_);
}

namespace {
// Name of the dynamic property set to true on a bar while a grid holds it.
const char* const AttachedProperty = "velt.grid.attached";
}

// The lambdas connected in SetExtScrollBar capture this, so they must be disconnected before the
// object goes away.
TDBGridExScrollBar::~TDBGridExScrollBar() { detach(); }

void TDBGridExScrollBar::detach()
{
    for (auto& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    // ext_ is a QPointer and reads null once the bar is destroyed; an empty QVariant removes the
    // mark so another grid may attach the bar.
    if (ext_)
        ext_->setProperty(AttachedProperty, QVariant());
    ext_ = nullptr;
}

void TDBGridExScrollBar::SetExtScrollBar(QScrollBar* bar)
{
    // Re-attaching the same bar, or passing null when none is attached, does nothing.
    if (bar == ext_)
        return;
    // The throw comes before any state changes, so the bar held so far stays attached.
    if (bar && bar->property(AttachedProperty).toBool())
        throw EInvalidGridOperation(QStringLiteral("Possible %1 already attached to the other control.").arg(bar->objectName()));
    detach();
    ext_ = bar;
    if (!bar)
        return;
    bar->setProperty(AttachedProperty, true);
    const bool vertical = kind_ == sbVertical;
    connections_.push_back(QObject::connect(bar, &QAbstractSlider::actionTriggered, grid_, [this, vertical](int a) {
        // Drags arrive through sliderMoved, so SliderMove is skipped here to avoid reporting it
        // twice.
        if (ext_ && a != QAbstractSlider::SliderMove && a != QAbstractSlider::SliderNoAction)
            grid_->ExtScrollAction(vertical, a, ext_->sliderPosition());
    }));
    connections_.push_back(QObject::connect(bar, &QAbstractSlider::sliderMoved, grid_, [this, vertical](int pos) {
        grid_->ExtScrollAction(vertical, QAbstractSlider::SliderMove, pos);
    }));
    // The end of a drag is reported with action -1 and the slider's last position.
    connections_.push_back(QObject::connect(bar, &QAbstractSlider::sliderReleased, grid_, [this, vertical] {
        if (ext_)
            grid_->ExtScrollAction(vertical, -1, ext_->sliderPosition());
    }));
    bar->setVisible(Visible());
    if (vertical)
        grid_->UpdateScrollBar();
    else
        grid_->UpdateHorzExtScrollBar();
    grid_->LayoutChanged();
}

bool TDBGridExScrollBar::IsScrollBarVisible() const
{
    // With an external bar only its own visibility counts, since it already mirrors Visible.
    if (ext_)
        return ext_->isVisible();
    return Visible()
           && (kind_ == sbVertical ? grid_->verticalScrollBar()->isVisible() : grid_->horizontalScrollBar()->isVisible());
}

bool TDBGridExScrollBar::GetScrollInfo(TScrollInfo& info) const
{
    const QScrollBar* bar = ext_ ? ext_.data()
                                 : (kind_ == sbVertical ? grid_->verticalScrollBar() : grid_->horizontalScrollBar());
    if (!bar)
        return false;
    // The grid's own vertical bar takes its range, page and position from VertScrollInfo; only the
    // track position comes from the bar.
    if (!ext_ && kind_ == sbVertical) {
        // The grid's own record bar keeps the platform's description itself.
        const TCustomDBGridEx::ScrollInfo si = grid_->VertScrollInfo();
        info = {si.min, si.max, si.page, si.pos, bar->sliderPosition()};
        return true;
    }
    const int page = bar->pageStep();
    info.Min = bar->minimum();
    // Qt's maximum is the last value the top can take, while the platform's maximum counts the
    // page. For example, maximum 90 with page 10 gives Max 99. A page of 0 leaves the maximum as
    // it is.
    info.Max = page > 0 ? bar->maximum() + page - 1 : bar->maximum();
    info.Page = page;
    info.Pos = bar->value();
    info.TrackPos = bar->sliderPosition();
    return true;
}

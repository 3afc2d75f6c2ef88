/*
 * Shows a report's prepared pages in a scrollable, zoomable preview and routes mouse, wheel,
 * scroll-bar, page-button and menu input to it. TrpPBox is the painted surface: its paint and
 * resize events call back into the view, a left drag moves both scroll bars, a right click opens a
 * menu and the wheel scrolls. TrpPageView takes the prepared pages from a report in Connect and
 * hands them back in ConnectBack. FormResize works out every page's box from the zoom mode and the
 * widget size and sets the scroll ranges, and paintPages draws the boxes that touch the repainted
 * area. Boxes are kept unscrolled; OffsetX and OffsetY, the negated scroll values, shift them when
 * painting.
 */
#include "report/rpPageView.h"

#include "platform/controls/DialogPort.h"
#include "platform/graphics/Canvas.h"
#include "report/rpEMFPages.h"
#include "report/rpGlobals.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QActionGroup>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

// Set by N3Click after the layout, so a fitted factor is kept too, and read back by RedrawAll for
// the next preview.
double TrpPageView::LastZoom = 1.0;
int TrpPageView::LastZoomMode = 0;

namespace {

const QColor kGray(128, 128, 128);

int roundEven(double v)
{
    return int(std::nearbyint(v));
}

} // namespace

// ---- paint box ----------------------------------------------------------------------------------------

TrpPBox::TrpPBox(TrpPageView* view) : QWidget(view), view_(view)
{
    // paintPages fills the whole repainted area itself, grey around the pages and the pages on
    // top, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TrpPBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    view_->paintPages(painter, event->rect());
}

void TrpPBox::resizeEvent(QResizeEvent*)
{
    view_->FormResize();
}

void TrpPBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        down_ = true;
        // A left press starts a drag from this point; mouseMoveEvent works from it until the
        // release.
        last_ = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        view_->RightClick(event->globalPosition().toPoint());
    }
}

void TrpPBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!down_)
        return;
    const QPoint p = event->position().toPoint();
    // Moving the mouse 5 pixels right lowers the horizontal value by 5, so the pages follow the
    // cursor; the bars clamp to their ranges and their valueChanged does the actual shifting.
    const QPoint d = p - last_;
    last_ = p;
    view_->HScrollBar->setValue(view_->HScrollBar->value() - d.x());
    view_->VScrollBar->setValue(view_->VScrollBar->value() - d.y());
}

void TrpPBox::mouseReleaseEvent(QMouseEvent*)
{
    down_ = false;
}

void TrpPBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && view_->EditPageEnabled())
        view_->OnEditPage();
}

void TrpPBox::wheelEvent(QWheelEvent* event)
{
    // Each event with a vertical delta scrolls one wheel step whatever the delta's size; a purely
    // horizontal delta does nothing but is still accepted.
    if (event->angleDelta().y() > 0)
        view_->FormMouseWheelUp();
    else if (event->angleDelta().y() < 0)
        view_->FormMouseWheelDown();
    event->accept();
}

// ---- page view ----------------------------------------------------------------------------------------

TrpPageView::TrpPageView(QWidget* parent) : QWidget(parent)
{
    PBox = new TrpPBox(this);
    VScrollBar = new QScrollBar(Qt::Vertical, this);
    HScrollBar = new QScrollBar(Qt::Horizontal, this);
    PgUp = new QToolButton(this);
    PgUp->setArrowType(Qt::UpArrow);
    PgDown = new QToolButton(this);
    PgDown->setArrowType(Qt::DownArrow);
    PageLabel = new QLabel(this);
    VScrollBar->setSingleStep(8);
    HScrollBar->setSingleStep(8);

    // The paint box fills the stretching top-left cell, the vertical bar and the page buttons
    // stand in a fixed column to its right, and the page label and horizontal bar form a fixed row
    // across both columns.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(PBox, 0, 0);
    auto* side = new QWidget(this);
    auto* sideLayout = new QGridLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(VScrollBar, 0, 0);
    sideLayout->addWidget(PgUp, 1, 0);
    sideLayout->addWidget(PgDown, 2, 0);
    grid->addWidget(side, 0, 1);
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(4);
    bottomLayout->addWidget(PageLabel);
    bottomLayout->addWidget(HScrollBar, 1);
    grid->addWidget(bottom, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    ProcMenu = new QMenu(this);
    // The group makes the zoom items exclusive; each item carries its tag (a per cent, or 1 to 3
    // for a mode), which N3Click receives and checkZoomItem matches.
    auto* group = new QActionGroup(ProcMenu);
    auto add = [&](const QString& text, int tag) {
        QAction* a = ProcMenu->addAction(text);
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { N3Click(tag); });
    };
    for (int p : {200, 150, 100, 75, 50, 25, 10})
        add(QString::number(p) + QLatin1Char('%'), p);
    add(rpLoadStr(53020), 1);
    add(rpLoadStr(53021), 2);
    add(rpLoadStr(53022), 3);
    EditSeparator = ProcMenu->addSeparator();
    EditPageItem = ProcMenu->addAction(rpLoadStr(53029));
    AddPageItem = ProcMenu->addAction(rpLoadStr(53030));
    DeletePageItem = ProcMenu->addAction(rpLoadStr(53031));
    // The lambdas below read OnEditPage and the others when triggered, so a handler set after
    // construction is used; an unset one does nothing.
    auto run = [](const std::function<void()>& handler) {
        if (handler)
            handler();
    };
    connect(EditPageItem, &QAction::triggered, this, [this, run] { run(OnEditPage); });
    connect(AddPageItem, &QAction::triggered, this, [this, run] { run(OnAddPage); });
    connect(DeletePageItem, &QAction::triggered, this, [this, run] { run(OnDeletePage); });
    // The editing items stay hidden until PopupProcMenu is asked for them.
    for (QAction* a : {EditSeparator, EditPageItem, AddPageItem, DeletePageItem})
        a->setVisible(false);

    connect(VScrollBar, &QScrollBar::valueChanged, this, [this] { VScrollBarChange(); });
    connect(HScrollBar, &QScrollBar::valueChanged, this, [this] { HScrollBarChange(); });
    connect(PgUp, &QToolButton::clicked, this, [this] { PgUpClick(); });
    connect(PgDown, &QToolButton::clicked, this, [this] { PgDownClick(); });
}

TrpPageView::~TrpPageView()
{
    // Returns the pages to the report so that it keeps them after the view is gone.
    ConnectBack();
}

int TrpPageView::PageCount() const
{
    return Pages ? Pages->Count() : 0;
}

gfx::TRect TrpPageView::PageRect(int index) const
{
    return index >= 0 && index < boxes_.size() ? boxes_[index].r : gfx::TRect();
}

bool TrpPageView::PageVisible(int index) const
{
    return index >= 0 && index < boxes_.size() && boxes_[index].visible;
}

void TrpPageView::Connect(TrpReport* report)
{
    // Connected again with nothing prepared since: the report holds only the empty store it was given, and
    // taking it would throw the pages shown away.
    if (Report == report && Pages && report->ConnectedView == this && report->EMFPages->Count() == 0) {
        EditEnabled = false;
        return;
    }
    // The report connected before gets its own pages back before this one's are taken.
    if (Report && Report != report)
        ConnectBack();
    // Pages shown in another view come back from it first: they follow the latest view.
    if (report->ConnectedView && report->ConnectedView != this)
        report->ConnectedView->ConnectBack();
    Report = report;
    Pages = std::move(report->EMFPages);
    // The report gets a fresh empty store, which its next build fills and a later Connect takes.
    report->EMFPages = std::make_unique<TrpEMFPages>(report);
    report->ConnectedView = this;
    EditEnabled = false;
}

void TrpPageView::ConnectBack()
{
    if (!Report || !Pages)
        return;
    Report->EMFPages = std::move(Pages);
    if (Report->ConnectedView == this)
        Report->ConnectedView = nullptr;
    Report = nullptr;
    // With no pages FormResize returns early, so LayoutValid stays false and paintPages draws
    // nothing until pages are connected again.
    boxes_.clear();
    LayoutValid = false;
    update();
}

void TrpPageView::checkZoomItem()
{
    // In per cent mode 0.75 checks the 75% item; a factor such as 0.83 matches no item, so none is
    // checked.
    const int tag = ZoomMode == 0 ? roundEven(ZoomFactor * 100) : ZoomMode;
    for (QAction* a : ProcMenu->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == tag);
}

void TrpPageView::RedrawAll()
{
    ZoomFactor = LastZoom;
    ZoomMode = LastZoomMode;
    checkZoomItem();
    CurrentPage = 1;
    ShowPageNum();
    OffsetX = OffsetY = 0;
    lastV_ = lastH_ = 0;
    {
        // Blocked so the reset neither scrolls the painted pixels by the old offset nor picks a
        // page through VScrollBarChange.
        const QSignalBlocker bv(VScrollBar), bh(HScrollBar);
        VScrollBar->setValue(0);
        HScrollBar->setValue(0);
    }
    FormResize();
    for (int i = 0; i < PageCount(); ++i) {
        // Every page is marked unseen and its Page reset; the next paint decides afresh which ones
        // show.
        Pages->Pages(i).Visible = false;
        Pages->Pages(i).Page.reset();
        if (i < boxes_.size())
            boxes_[i].visible = false;
    }
    PBox->update();
}

void TrpPageView::FormResize()
{
    const int count = PageCount();
    if (count == 0)
        return;
    LayoutValid = false;
    const int W = PBox->width();
    const int H = PBox->height();
    auto pageW = [&](int i) { return Pages->Pages(i).PrnInfo.Pgw; };
    auto pageH = [&](int i) { return Pages->Pages(i).PrnInfo.Pgh; };
    const int cur = std::clamp(CurrentPage - 1, 0, count - 1);
    // Fit width with W = 820 and a page 800 wide gives 1.0; mode 3 leaves 10 pixels left, between
    // and right of the two pages. A page size of zero keeps the previous factor.
    if (ZoomMode == 1 && pageW(cur) > 0)
        ZoomFactor = double(W - 20) / pageW(cur);
    else if (ZoomMode == 2 && pageH(cur) > 0)
        ZoomFactor = double(H - 20) / pageH(cur);
    else if (ZoomMode == 3 && pageW(cur) > 0)
        ZoomFactor = double(W - 30) / (2.0 * pageW(cur));
    // A view narrower than the margins would give a factor of zero or less; 0.01 keeps the sizes
    // positive.
    if (ZoomFactor <= 0)
        ZoomFactor = 0.01;
    ZoomCaption = QString::number(roundEven(ZoomFactor * 100)) + QLatin1Char('%');

    int perRow = 0;
    // Counts how many pages fit side by side, taking the first pages' widths: W = 1000 and pages
    // 400 wide at 1.0 give x = 420, 830, then 1240 > 1000, so two per row.
    for (int x = 10; perRow < count; ++perRow) {
        x += roundEven(pageW(perRow) * ZoomFactor) + 10;
        if (x > W)
            break;
    }
    // At least one per row even when the first page is wider than the view; modes 2 and 3 fix the
    // count whatever fits.
    perRow = std::max(1, perRow);
    if (ZoomMode == 2)
        perRow = 1;
    else if (ZoomMode == 3)
        perRow = 2;

    boxes_.resize(count);
    int y = 10;
    int maxRight = 0, maxBottom = 0;
    for (int first = 0; first < count; first += perRow) {
        int x = 10;
        int rowHeight = 0;
        for (int i = first; i < std::min(count, first + perRow); ++i) {
            const int w = roundEven(pageW(i) * ZoomFactor);
            const int h = roundEven(pageH(i) * ZoomFactor);
            int left = x;
            // A lone page narrower than the view is centred: W = 1000 and w = 600 put it at 200.
            if (perRow == 1 && w < W)
                left = (W - w) / 2;
            boxes_[i].r = gfx::TRect(left, y, left + w, y + h);
            maxRight = std::max(maxRight, left + w);
            maxBottom = std::max(maxBottom, y + h);
            x += w + 10;
            rowHeight = std::max(rowHeight, h);
        }
        // Rows are as tall as their tallest page, with 10 pixels between.
        y += rowHeight + 10;
    }
    // The ranges cover the pages plus a 10 pixel margin: a bottom at 2500 in a view 800 high gives
    // 1710.
    const int hRange = std::max(0, maxRight - W + 10);
    const int vRange = std::max(0, maxBottom - H + 10);
    {
        // setRange may clamp the value; with signals blocked the offsets and the last values are
        // taken from the clamped value here, and the full repaint below replaces the shifted
        // pixels.
        const QSignalBlocker bv(VScrollBar), bh(HScrollBar);
        HScrollBar->setRange(0, hRange);
        VScrollBar->setRange(0, vRange);
        HScrollBar->setPageStep(std::max(1, W));
        VScrollBar->setPageStep(std::max(1, H));
        HScrollBar->setEnabled(hRange > 0);
        VScrollBar->setEnabled(vRange > 0);
        OffsetX = -HScrollBar->value();
        OffsetY = -VScrollBar->value();
        lastH_ = HScrollBar->value();
        lastV_ = VScrollBar->value();
    }
    SetToCurPage();
    LayoutValid = true;
    PBox->update();
}

void TrpPageView::SetToCurPage()
{
    if (CurrentPage < 1 || CurrentPage > boxes_.size())
        return;
    // Puts the 10 pixel gap above the page at the view's top, so the first row scrolls to 0.
    const int top = boxes_[CurrentPage - 1].r.Top - 10;
    if (VScrollBar->value() != top) {
        const int keep = CurrentPage;
        // setValue runs VScrollBarChange, which picks the page at the top; a value clamped at the
        // end of the range can land on a page above, hence the restore.
        VScrollBar->setValue(top);
        CurrentPage = keep; // the scroll may have picked the page above a short last row
        ShowPageNum();
    }
}

void TrpPageView::ShowPageNum()
{
    // Shows 0 as the current page when there are none.
    PageLabel->setText(rpLoadStr(55004) + QLatin1Char(' ') + QString::number(PageCount() ? CurrentPage : 0) +
                       QLatin1Char('/') + QString::number(PageCount()));
}

void TrpPageView::VScrollBarChange()
{
    const int pos = VScrollBar->value();
    // Moves the pixels already painted by the change, so the repaint only has to fill what was
    // uncovered.
    PBox->scroll(0, lastV_ - pos);
    lastV_ = pos;
    OffsetY = -pos;
    const int y = 11 - OffsetY;
    for (int i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].r.Top <= y && boxes_[i].r.Bottom >= y) {
            CurrentPage = i + 1;
            break;
        }
    ShowPageNum();
    PBox->update();
}

void TrpPageView::HScrollBarChange()
{
    const int pos = HScrollBar->value();
    PBox->scroll(lastH_ - pos, 0);
    lastH_ = pos;
    OffsetX = -pos;
    PBox->update();
}

void TrpPageView::PgUpClick()
{
    if (CurrentPage > 1)
        --CurrentPage;
    SetToCurPage();
    ShowPageNum();
}

void TrpPageView::PgDownClick()
{
    if (CurrentPage < PageCount())
        ++CurrentPage;
    SetToCurPage();
    ShowPageNum();
}

void TrpPageView::N3Click(int tag)
{
    if (tag >= 1 && tag <= 3) {
        ZoomMode = tag;
    } else {
        ZoomMode = 0;
        ZoomFactor = tag / 100.0;
    }
    checkZoomItem();
    // Starts the new layout at the left edge; this call is not blocked, so HScrollBarChange moves
    // the pixels too.
    HScrollBar->setValue(0);
    FormResize();
    LastZoom = ZoomFactor;
    LastZoomMode = ZoomMode;
    PBox->update();
}

void TrpPageView::ZoomBtnClick()
{
    // The point is the view's bottom-left corner; the zoom button never shows the editing items.
    PopupProcMenu(mapToGlobal(QPoint(0, height())), false);
}

bool TrpPageView::EditPageEnabled() const
{
    return EditEnabled && rpDesigner && OnEditPage;
}

void TrpPageView::PopupProcMenu(const QPoint& globalPos, bool editItems)
{
    // Visibility needs the request, a registered designer and an edit handler; EditEnabled only
    // greys the items. They stay so until the next pop-up.
    const bool shown = editItems && rpDesigner && OnEditPage;
    for (QAction* a : {EditSeparator, EditPageItem, AddPageItem, DeletePageItem}) {
        a->setVisible(shown);
        a->setEnabled(EditEnabled);
    }
    ctl::PopupMenu(*ProcMenu, globalPos);
}

void TrpPageView::RightClick(const QPoint& globalPos)
{
    // The host's menu is tried first; only when it opens none does ProcMenu appear.
    if (OnHostMenu && OnHostMenu(globalPos))
        return;
    PopupProcMenu(globalPos, true);
}

void TrpPageView::FormMouseWheelUp()
{
    // One step of 8 pixels times WheelFactor: a factor of 3 scrolls 24 pixels.
    VScrollBar->setValue(VScrollBar->value() - VScrollBar->singleStep() * WheelFactor);
}

void TrpPageView::FormMouseWheelDown()
{
    VScrollBar->setValue(VScrollBar->value() + VScrollBar->singleStep() * WheelFactor);
}

void TrpPageView::SetScrollBars(TrpScrollStyle style)
{
    VScrollBar->setVisible(style == ssVertical || style == ssBoth);
    HScrollBar->setVisible(style == ssHorizontal || style == ssBoth);
}

void TrpPageView::paintPages(QPainter& painter, const QRect& clip)
{
    if (!LayoutValid)
        return;
    if (PageCount() == 0) {
        painter.fillRect(clip, palette().button());
        return;
    }
    QRegion background(clip);
    // A page counts as visible only when it lies between the view's top and this cutoff and
    // touches the clip; the others have their Page reset.
    const int cutoff = std::max(2000, PBox->height());
    for (int i = 0; i < boxes_.size(); ++i) {
        const gfx::TRect& r = boxes_[i].r;
        const QRect shifted(r.Left + OffsetX, r.Top + OffsetY, r.Width(), r.Height());
        // One pixel is added right and below for the shadow lines drawn past the box.
        bool visible = !(shifted.top() > cutoff || shifted.bottom() < 0) && shifted.adjusted(0, 0, 1, 1).intersects(clip);
        boxes_[i].visible = visible;
        Pages->Pages(i).Visible = visible;
        if (visible)
            background -= QRegion(shifted.adjusted(0, 0, 1, 1));
        else
            Pages->Pages(i).Page.reset();
    }
    // What is left of the clip once visible pages and shadows are taken out is filled grey.
    for (const QRect& r : background)
        painter.fillRect(r, kGray);
    for (int i = 0; i < boxes_.size(); ++i) {
        if (!boxes_[i].visible)
            continue;
        const gfx::TRect& r = boxes_[i].r;
        const QRect page(r.Left + OffsetX, r.Top + OffsetY, r.Width(), r.Height());
        painter.fillRect(page, Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(page.adjusted(0, 0, -1, -1));
        // The shadow runs one pixel beyond the right and bottom edges, offset by one from the
        // corner.
        painter.drawLine(page.right() + 1, page.top() + 1, page.right() + 1, page.bottom() + 1);
        painter.drawLine(page.left() + 1, page.bottom() + 1, page.right() + 1, page.bottom() + 1);
        const TrpPageInfo& info = Pages->Pages(i);
        gfx::TRect target(page.left(), page.top(), page.left() + page.width(), page.top() + page.height());
        // Without pgMargins the content goes into the printable area: Ofx 50 at zoom 0.5 starts it
        // 25 pixels in, sized by Pw and Ph.
        if (!info.pgMargins) {
            const int ox = page.left() + roundEven(info.PrnInfo.Ofx * ZoomFactor);
            const int oy = page.top() + roundEven(info.PrnInfo.Ofy * ZoomFactor);
            target = gfx::TRect(ox, oy, ox + roundEven(info.PrnInfo.Pw * ZoomFactor),
                                oy + roundEven(info.PrnInfo.Ph * ZoomFactor));
        }
        painter.save();
        // Keeps the page's drawing from spilling over its edge or outside the repainted area.
        painter.setClipRect(page.intersected(clip));
        gfx::TCanvas canvas(&painter);
        Pages->Draw(i, &canvas, target);
        painter.restore();
    }
}

/*
 * Draws the current report page for the designer and takes its mouse input. The page's objects,
 * the grid, the margins and the column frames are drawn into an off-screen image, `cache_`. Each
 * paint copies that image to the widget, then draws the transient overlays on top: the drag layer,
 * the selection marks, shapes, outline, splitter and line. Regions handed to `requestRepaint` are
 * both painted and gathered until `TakeRepaints` collects them. Qt mouse events go to `MDown`,
 * `MMove` and `MUp`, and a drag whose release went elsewhere is ended through `EndLostDrag`. The
 * grid, corner and group helpers turn raw pointer coordinates into page positions.
 */
#include "report/designer/rpDesignerPage.h"

#include "platform/graphics/Canvas.h"
#include "report/designer/rpDesignerForm.h"
#include "report/rpBandView.h"
#include "report/rpPage.h"
#include "report/rpView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QScrollArea>
#include <cmath>

namespace {

// What the inverting inks of the platform leave on the white page: the overlays take those colours.
const QColor markColor(0, 0, 0);
const QColor groupMarkColor(0, 128, 128);
const QColor outlineColor(63, 63, 63);

// Builds an 8×8 tile once per kind and keeps it in a static. Grid size 4 puts a black dot every 4
// pixels, and any other size shares the tile with one dot every 8 pixels.
const QImage& gridBrush(int gridSize)
{
    static QImage brush8, brush4;
    QImage& b = gridSize == 4 ? brush4 : brush8;
    if (b.isNull()) {
        b = QImage(8, 8, QImage::Format_RGB32);
        b.fill(Qt::white);
        b.setPixel(0, 0, qRgb(0, 0, 0));
        if (gridSize == 4) {
            b.setPixel(4, 0, qRgb(0, 0, 0));
            b.setPixel(0, 4, qRgb(0, 0, 0));
            b.setPixel(4, 4, qRgb(0, 0, 0));
        }
    }
    return b;
}

} // namespace

// The paint event covers every dirty rectangle from `cache_`, so no background fill is needed.
// Mouse tracking lets `MMove` see hover moves with no button held.
TrpDesignerPage::TrpDesignerPage(TrpDesignerForm* designer, QWidget* parent) : QWidget(parent), FDesigner(designer)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAutoFillBackground(false);
}

// Assumes the designer has a current page; there is no null check here.
TrpViewList& TrpDesignerPage::CurPageObjects() const
{
    return FDesigner->Page->Objects;
}

TrpDesignerSession& TrpDesignerPage::session() const
{
    return FDesigner->Session;
}

void TrpDesignerPage::Init()
{
    Pressed = false;
    skip_ = false;
    RFlag = false;
    Handle = 0;
    SetDesignCursor(dcDefault);
}

// Sizes the widget to the page in pixels and centres it when it is narrower than the viewport;
// with a viewport of 800 and a page of 600, left is 100. A wider page sits 10 pixels in. The cache
// is only remade, white, when the size changed, and it is at least 1×1.
void TrpDesignerPage::SetPage()
{
    TrpPage* page = FDesigner->Page;
    if (!page)
        return;
    const int w = page->PrnInfo.Pgw;
    const int h = page->PrnInfo.Pgh;
    resize(w, h);
    QWidget* holder = parentWidget();
    const int parentWidth = FDesigner->ScrollBox1 ? FDesigner->ScrollBox1->viewport()->width() : (holder ? holder->width() : w);
    const int left = w > parentWidth ? 10 : (parentWidth - w) / 2;
    move(left, 10);
    // The scroll range reaches 10 pixels beyond the page.
    if (holder)
        holder->resize(std::max(left + w + 10, parentWidth), h + 20);
    if (cache_.size() != QSize(w, h)) {
        cache_ = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
        cache_.fill(Qt::white);
    }
}

// Regions build up in `pending_` until `TakeRepaints`, while `update` schedules the widget paint.
void TrpDesignerPage::requestRepaint(const QRegion& region)
{
    pending_ += region;
    update(region);
}

QRegion TrpDesignerPage::TakeRepaints()
{
    QRegion r = pending_;
    pending_ = QRegion();
    return r;
}

// With the grid hidden the area is filled white. Size 18 is drawn dot by dot: the start is rounded
// up to the next multiple of 18, so a left edge of 20 starts at 36. Other sizes tile the brush
// from origin 0,0, so the dots keep to page coordinates whatever rectangle is filled.
void TrpDesignerPage::fillBackground(QPainter& p, const QRegion& area)
{
    const int g = FDesigner->GridSize;
    if (!FDesigner->GridShow) {
        for (const QRect& r : area)
            p.fillRect(r, Qt::white);
        return;
    }
    if (g != 18) {
        p.setBrushOrigin(0, 0);
        const QBrush brush(gridBrush(g));
        for (const QRect& r : area)
            p.fillRect(r, brush);
        return;
    }
    for (const QRect& r : area) {
        p.fillRect(r, Qt::white);
        const int x0 = (r.left() + 17) / 18 * 18;
        const int y0 = (r.top() + 17) / 18 * 18;
        for (int yy = y0; yy <= r.bottom(); yy += 18)
            for (int xx = x0; xx <= r.right(); xx += 18)
                cache_.setPixel(xx, yy, qRgb(0, 0, 0));
    }
}

// `n` is the highest object index drawn, and 10000 draws them all. Without a region the whole page
// is redrawn; with one, only its part inside the cache is redrawn and repainted. The marks come
// back on unless a mouse press is in progress.
void TrpDesignerPage::Draw(int n, const QRegion* region)
{
    TrpPage* page = FDesigner->Page;
    if (!page)
        return;
    if (cache_.size() != QSize(page->PrnInfo.Pgw, page->PrnInfo.Pgh))
        SetPage();
    // Painted for the designer even inside a build's event (a preview building): its names are put back.
    const TrpStateScope designing;
    DocMode = dmDesigning;
    DisableDrawing = false;
    CurPage = page;
    const QRegion whole(cache_.rect());
    const QRegion repaint = region ? region->intersected(whole) : whole;
    drawObjects(n, repaint, false);
    if (!Pressed)
        marks_ = true;
    requestRepaint(region ? repaint : whole);
}

// Walks from the last object to the first, so a higher index lies on top. Each object's area is
// taken out of `freeArea`, and objects drawn later are clipped to what is still free. Objects
// above `n` are not drawn but still claim their area, so their old pixels stay. A selected object
// is drawn over all its free area, not just the repaint region. With `skipSelected`, selected
// objects keep their area free and get the background instead.
void TrpDesignerPage::drawObjects(int n, const QRegion& repaint, bool skipSelected)
{
    TrpPage* page = FDesigner->Page;
    QRegion freeArea(cache_.rect());
    {
        gfx::TCanvas canvas(&cache_);
        TrpViewList& objs = CurPageObjects();
        for (int i = int(objs.size()) - 1; i >= 0; --i) {
            TrpView* v = objs[i];
            v->FitToPage(page->PrnInfo.Pgw, page->PrnInfo.Pgh);
            const QRegion area = v->GetClipRgn(rtNormal);
            if (skipSelected && v->Selected)
                continue;
            if (i <= n && (v->Selected || area.intersects(repaint))) {
                canvas.SetClipRegion(v->Selected ? freeArea : repaint.intersected(freeArea));
                v->Draw(&canvas, TrpRenderState{});
            }
            freeArea -= area;
        }
        canvas.Release();
    }
    QPainter p(&cache_);
    // Only the pixels no object covers get the grid or white background.
    fillBackground(p, freeArea.intersected(repaint));
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(Qt::NoBrush);
    if (page->UseMargins) {
        const QRect m(QPoint(page->LeftMargin(), page->TopMargin()), QPoint(page->RightMargin() - 1, page->BottomMargin() - 1));
        p.drawRect(m);
    }
    if (page->ColCount > 1) {
        // `ColWidth` is recomputed on each draw; margins 40..760 with 3 columns give 240. Each
        // frame starts `ColWidth + ColGap` after the previous one, and it runs from -1 to the page
        // height, so its top and bottom edges fall outside the page.
        page->ColWidth = (page->RightMargin() - page->LeftMargin()) / page->ColCount;
        p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
        int x = page->LeftMargin();
        for (int i = 0; i < page->ColCount; ++i) {
            p.drawRect(QRect(QPoint(x, -1), QPoint(x + page->ColWidth, page->PrnInfo.Pgh)));
            x += page->ColWidth + page->ColGap;
        }
    }
}

// Redraws the cache without the selected objects and draws those onto a transparent layer. A drag
// then only moves `layerOffset_` and repaints, instead of redrawing the page.
void TrpDesignerPage::buildDragLayer()
{
    layerBounds_ = selectionArea().boundingRect();
    const TrpStateScope designing;
    DocMode = dmDesigning;
    DisableDrawing = false;
    CurPage = FDesigner->Page;
    drawObjects(10000, QRegion(cache_.rect()), true);
    layer_ = QImage(cache_.size(), QImage::Format_ARGB32_Premultiplied);
    layer_.fill(Qt::transparent);
    {
        gfx::TCanvas canvas(&layer_);
        for (TrpView* v : CurPageObjects())
            if (v->Selected)
                v->Draw(&canvas, TrpRenderState{});
        canvas.Release();
    }
    layerOffset_ = QPoint();
    layerActive_ = true;
}

void TrpDesignerPage::dropDragLayer()
{
    layerActive_ = false;
    layer_ = QImage();
}

// `dmAll` redraws every object; the other two modes flip the marks or the shapes on or off.
void TrpDesignerPage::DrawPage(TrpDesignerDrawMode mode)
{
    if (DisableDrawing || !FDesigner->Page)
        return;
    switch (mode) {
    case dmAll: Draw(10000); break;
    case dmSelection: ShowMarks(!marks_); break;
    case dmShape: ShowShapes(!shapes_); break;
    }
}

// The extended clip regions are used so the union also covers the handles drawn around each
// object.
QRegion TrpDesignerPage::selectionArea() const
{
    QRegion r;
    for (TrpView* v : CurPageObjects())
        if (v->Selected)
            r += v->GetClipRgn(rtExtended);
    return r;
}

// Nothing is repainted when the state does not change.
void TrpDesignerPage::ShowMarks(bool show)
{
    if (marks_ == show)
        return;
    marks_ = show;
    requestRepaint(selectionArea());
}

void TrpDesignerPage::ShowShapes(bool show)
{
    if (shapes_ == show)
        return;
    shapes_ = show;
    requestRepaint(selectionArea());
}

// Hiding twice is skipped, but showing always repaints, since `OldRect` may have moved. Only the
// rectangle's current place is repainted, one pixel wider on each side. So the old place is
// cleared only by a call made before `OldRect` moves.
void TrpDesignerPage::ShowOutline(bool show)
{
    if (outline_ == show && !show)
        return;
    outline_ = show;
    gfx::TRect r = session().OldRect;
    NormalizeRect(r);
    requestRepaint(QRegion(r.Left - 1, r.Top - 1, r.Width() + 3, r.Height() + 3));
}

void TrpDesignerPage::ShowLine(bool show)
{
    if (line_ == show && !show)
        return;
    line_ = show;
    gfx::TRect r = session().OldRect;
    NormalizeRect(r);
    // The margin is the line width plus 2 on every side; a width of 3 gives a margin of 5.
    const int w = std::max(1, rpRound(session().LastStyle.LineWidth)) + 2;
    requestRepaint(QRegion(r.Left - w, r.Top - w, r.Width() + 2 * w + 1, r.Height() + 2 * w + 1));
}

void TrpDesignerPage::ShowSplitter(bool show)
{
    if (splitter_ == show && !show)
        return;
    splitter_ = show;
    const gfx::TRect& r = splitterLine_;
    requestRepaint(QRegion(std::min(r.Left, r.Right) - 1, r.Top - 1, std::abs(r.Right - r.Left) + 3, r.Height() + 3));
}

// Overlays are stacked in a fixed order: the drag layer, then marks, shapes, outline, splitter and
// line. The object at `RightBottom` gets the group-coloured handle.
void TrpDesignerPage::paintOverlays(QPainter& p) const
{
    TrpPage* page = FDesigner->Page;
    if (!page)
        return;
    const TrpViewList& objs = page->Objects;
    if (layerActive_)
        p.drawImage(layerOffset_, layer_);
    if (marks_)
        for (int i = 0; i < objs.size(); ++i)
            DrawSelection(p, objs[i], i == RightBottom);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outlineColor, 1));
    if (shapes_)
        for (const TrpView* v : objs)
            DrawShape(p, v);
    if (outline_)
        DrawFocusRect(p, session().OldRect);
    if (splitter_)
        DrawHSplitter(p, splitterLine_);
    if (line_)
        DrawRectLine(p, session().OldRect);
}

// Draws a 5×5 mark centred on each corner. When one object is selected, the four mid-edge marks
// are added. The lower-right mark takes the group colour for the group's `RightBottom` object.
void TrpDesignerPage::DrawSelection(QPainter& p, const TrpView* v, bool groupHandle) const
{
    if (!v->Selected)
        return;
    auto mark = [&p](int x, int y, const QColor& c) { p.fillRect(x - 2, y - 2, 5, 5, c); };
    mark(v->x, v->y, markColor);
    mark(v->x + v->dx, v->y, markColor);
    mark(v->x, v->y + v->dy, markColor);
    mark(v->x + v->dx, v->y + v->dy, groupHandle ? groupMarkColor : markColor);
    if (session().SelectedCount == 1) {
        mark(v->x + v->dx / 2, v->y, markColor);
        mark(v->x + v->dx / 2, v->y + v->dy, markColor);
        mark(v->x, v->y + v->dy / 2, markColor);
        mark(v->x + v->dx, v->y + v->dy / 2, markColor);
    }
}

void TrpDesignerPage::DrawShape(QPainter& p, const TrpView* v)
{
    // The extra pixel offsets `DrawFocusRect`, which stops at `Right - 1` and `Bottom - 1`.
    if (v->Selected)
        DrawFocusRect(p, gfx::Rect(v->x, v->y, v->x + v->dx + 1, v->y + v->dy + 1));
}

void TrpDesignerPage::DrawFocusRect(QPainter& p, gfx::TRect r)
{
    NormalizeRect(r);
    // A rectangle one pixel thin or less is drawn as a line, so it stays visible.
    if (r.Width() <= 1 || r.Height() <= 1)
        p.drawLine(r.Left, r.Top, std::max(r.Left, r.Right - 1), std::max(r.Top, r.Bottom - 1));
    else
        p.drawRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
}

void TrpDesignerPage::DrawRectLine(QPainter& p, const gfx::TRect& r) const
{
    p.setPen(QPen(Qt::black, std::max(1, rpRound(session().LastStyle.LineWidth)), Qt::SolidLine, Qt::FlatCap));
    // The line goes from `Left`,`Top` along the longer side only: horizontal when wider than tall,
    // otherwise vertical.
    if (std::abs(r.Right - r.Left) > std::abs(r.Bottom - r.Top))
        p.drawLine(r.Left, r.Top, r.Right, r.Top);
    else
        p.drawLine(r.Left, r.Top, r.Left, r.Bottom);
}

void TrpDesignerPage::DrawHSplitter(QPainter& p, const gfx::TRect& r)
{
    p.drawLine(r.Left, r.Top, r.Right, r.Bottom);
}

// The cache as the user sees it, with the overlays, without touching the widget.
QImage TrpDesignerPage::Snapshot() const
{
    QImage image = cache_.copy();
    QPainter p(&image);
    paintOverlays(p);
    return image;
}

void TrpDesignerPage::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only the dirty rectangles are copied from the cache; the overlays are drawn after them.
    for (const QRect& r : event->region())
        p.drawImage(r.topLeft(), cache_, r);
    paintOverlays(p);
}

void TrpDesignerPage::NormalizeRect(gfx::TRect& r)
{
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
}

// A drag up or left leaves a negative size. For example x 100 with dx -30 becomes x 70 with dx 30.
void TrpDesignerPage::NormalizeCoord(TrpView* v)
{
    if (v->dx < 0) {
        v->dx = -v->dx;
        v->x -= v->dx;
    }
    if (v->dy < 0) {
        v->dy = -v->dy;
        v->y -= v->dy;
    }
}

void TrpDesignerPage::RoundCoord(int& x, int& y) const
{
    // Truncates toward zero: with grid 4, 7 becomes 4 and -7 becomes -4. Without grid alignment
    // the point is left as it is.
    if (!FDesigner->GridAlign)
        return;
    const int g = FDesigner->GridSize;
    x = x / g * g;
    y = y / g * g;
}

bool TrpDesignerPage::GridStep(int& dx, int& dy) const
{
    if (!FDesigner->GridAlign)
        return true;
    const int g = FDesigner->GridSize;
    // Returns false, so no move happens, while both distances are below one step. Otherwise each
    // distance is cut toward zero to whole steps: dx 10 with grid 4 moves 8, and dy 2 moves 0.
    if (std::abs(dx) < g && std::abs(dy) < g)
        return false;
    dx -= dx % g;
    dy -= dy % g;
    return true;
}

// Snaps to the corner of any object that lies closer than one grid size; the closest one wins.
// With grid 4, the point 10,10 snaps to a corner at 12,11, which is about 2.24 away. When none is
// that close, the point stays and the result is false.
bool TrpDesignerPage::FindNearestEdge(int& x, int& y) const
{
    double best = FDesigner->GridSize;
    gfx::TPoint point(x, y);
    bool found = false;
    for (const TrpView* v : CurPageObjects()) {
        const gfx::TPoint corners[4] = {{v->x, v->y}, {v->x + v->dx, v->y}, {v->x + v->dx, v->y + v->dy}, {v->x, v->y + v->dy}};
        for (const gfx::TPoint& c : corners) {
            const double d = std::hypot(double(c.X - x), double(c.Y - y));
            if (d < best) {
                best = d;
                point = c;
                found = true;
            }
        }
    }
    x = point.X;
    y = point.Y;
    return found;
}

// Resets the group state and returns at once for one or no selected object. Otherwise each
// selected object's place is saved in `groupSaved_`. `RightBottom` becomes the index with the
// largest right edge, with ties going to the larger bottom. `OldRect` and `OldRect1` get the group
// frame from `LeftTop` to that corner.
void TrpDesignerPage::GetMultipleSelected()
{
    LeftTop = gfx::TPoint(10000, 10000);
    RightBottom = -1;
    session().GroupFrame = false;
    groupSaved_.clear();
    if (session().SelectedCount <= 1)
        return;
    const TrpViewList& objs = CurPageObjects();
    int bestRight = 0, bestBottom = 0;
    for (int i = 0; i < objs.size(); ++i) {
        TrpView* v = objs[i];
        if (!v->Selected)
            continue;
        groupSaved_.insert(v, gfx::Rect(v->x, v->y, v->dx, v->dy));
        const int r = v->x + v->dx, b = v->y + v->dy;
        if (RightBottom < 0 || r > bestRight || (r == bestRight && b > bestBottom)) {
            RightBottom = i;
            bestRight = r;
            bestBottom = b;
        }
        LeftTop.X = std::min(LeftTop.X, v->x);
        LeftTop.Y = std::min(LeftTop.Y, v->y);
    }
    if (RightBottom < 0)
        return;
    session().OldRect = session().OldRect1 = gfx::Rect(LeftTop.X, LeftTop.Y, bestRight, bestBottom);
    session().GroupFrame = true;
}

int TrpDesignerPage::topSelectedIndex() const
{
    return FDesigner->TopSelectedIndex();
}

// The first selected object in list order, or null.
TrpView* TrpDesignerPage::singleSelected() const
{
    for (TrpView* v : CurPageObjects())
        if (v->Selected)
            return v;
    return nullptr;
}

QCursor rpPencilCursor()
{
    // A pencil lying from the upper right down to its point at the lower left, where the hot spot is.
    static const QCursor pencil = [] {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPolygon body{{6, 21}, {19, 8}, {23, 12}, {10, 25}};     // the painted wood
        const QPolygon eraser{{19, 8}, {22, 5}, {26, 9}, {23, 12}};    // the end with the eraser
        const QPolygon point{{1, 30}, {6, 21}, {10, 25}};             // the sharpened point
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 215, 0));
        p.drawPolygon(body);
        p.setBrush(QColor(230, 120, 140));
        p.drawPolygon(eraser);
        p.setBrush(QColor(240, 200, 150));
        p.drawPolygon(point);
        // The lead: the last pixels of the point, black down to the hot spot.
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(1, 30, 3, 27);
        p.end();
        return QCursor(picture, 1, 30);
    }();
    return pencil;
}

void TrpDesignerPage::SetDesignCursor(TrpDesignCursor c)
{
    // `cursor_` keeps the choice, so the handlers can tell which handle or tool the pointer shows.
    cursor_ = c;
    switch (c) {
    case dcDefault: setCursor(Qt::ArrowCursor); break;
    case dcCross: setCursor(Qt::CrossCursor); break;
    case dcPencil: setCursor(rpPencilCursor()); break;
    case dcSizeNWSE: setCursor(Qt::SizeFDiagCursor); break;
    case dcSizeNESW: setCursor(Qt::SizeBDiagCursor); break;
    case dcSizeNS: setCursor(Qt::SizeVerCursor); break;
    case dcSizeWE: setCursor(Qt::SizeHorCursor); break;
    case dcHSplit: setCursor(Qt::SplitHCursor); break;
    }
}

// ---- Qt events, handed to the handlers ----------------------------------------------------------------

void TrpDesignerPage::mousePressEvent(QMouseEvent* e)
{
    // Only the first button of a press is remembered, so a second button during a drag does not
    // replace it.
    if (!Pressed)
        pressedButton_ = e->button();
    MDown(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TrpDesignerPage::mouseMoveEvent(QMouseEvent* e)
{
    // The release went elsewhere (a box opened during the drag took it): the drag ends here, where the
    // pointer is, and the move is a hover.
    if (Pressed && pressedButton_ != Qt::NoButton && !(e->buttons() & pressedButton_))
        EndLostDrag(e->modifiers(), int(e->position().x()), int(e->position().y()));
    MMove(e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TrpDesignerPage::mouseReleaseEvent(QMouseEvent* e)
{
    // Only the release of the remembered button clears it; other buttons leave the drag being
    // tracked.
    if (e->button() == pressedButton_)
        pressedButton_ = Qt::NoButton;
    MUp(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TrpDesignerPage::mouseDoubleClickEvent(QMouseEvent*)
{
    DClick();
}

void TrpDesignerPage::leaveEvent(QEvent*)
{
    // A lost drag is ended before `MouseLeave` hides the insert outline.
    CheckLostDrag();
    MouseLeave();
}

void TrpDesignerPage::enterEvent(QEnterEvent*)
{
    CheckLostDrag();
}

void TrpDesignerPage::focusOutEvent(QFocusEvent* e)
{
    CheckLostDrag();
    QWidget::focusOutEvent(e);
}

bool TrpDesignerPage::event(QEvent* e)
{
    // The window's activation reaches every widget in it (the change of it only the window itself).
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        CheckLostDrag();
    return QWidget::event(e);
}

void TrpDesignerPage::CheckLostDrag()
{
    // No release event arrived, so the global button state decides whether the press is over. The
    // drag ends where the pointer is now.
    if (Pressed && pressedButton_ != Qt::NoButton && !(QGuiApplication::mouseButtons() & pressedButton_)) {
        const QPoint at = mapFromGlobal(QCursor::pos());
        EndLostDrag(QGuiApplication::keyboardModifiers(), at.x(), at.y());
    }
}

void TrpDesignerPage::EndLostDrag(Qt::KeyboardModifiers shift, int x, int y)
{
    // The remembered button is cleared before `MUp`, so a check made while `MUp` runs finds no
    // drag to end. `Pressed` is cleared afterwards whatever `MUp` did.
    const Qt::MouseButton button = pressedButton_;
    pressedButton_ = Qt::NoButton;
    MUp(button, shift, x, y);
    // A button other than the left one only ends its own drag.
    Pressed = false;
}

void TrpDesignerPage::MouseLeave()
{
    // In insert mode with no press, the outline that follows the pointer is hidden at its current
    // place. `OldRect` is then moved 10000 pixels up and left, off the page.
    if (Mode == mdInsert && !Pressed) {
        ShowOutline(false);
        gfx::OffsetRect(session().OldRect, -10000, -10000);
    }
}

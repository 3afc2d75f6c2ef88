/*
 * Docks along a window's edges hold tool bars in rows RowSize thick, counted from the dock's top
 * or left, or from its bottom or right for bottom and right docks. A bar is dragged by its grip
 * along or across the rows, pulled off into a frameless floating window, and dropped back onto a
 * dock by dragging that window's caption. After every change a dock closes its empty rows and
 * resizes to fit its bars, and each bar lays its controls end to end in the dock's direction. Bars
 * and forms save their place, size and visibility under rpDockRegRoot and restore them from there;
 * floating bars are listed so rpFreeFloatingToolBars can delete them.
 */
#include "report/designer/rpDock.h"

#include "platform/system/Registry.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QVariant>
#include <algorithm>

QString rpDockRegRoot = QStringLiteral("Software\\ReportEngine");

namespace {

QList<TrpToolBar*>& floatingBars()
{
    // Holds the bars now floating: FloatTo adds them, while DockTo and the destructor take them
    // out.
    static QList<TrpToolBar*> bars;
    return bars;
}

void raisedFrame(QPainter& p, const QRect& r, const QPalette& pal)
{
    // Light on the top and left and dark on the right and bottom, which draws a raised edge.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left(), r.bottom(), r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

} // namespace

// Booleans are stored as "1" and "0".
QString rpRegBoolText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

int rpRegReadInt(const sys::TRegIniFile& reg, const QString& section, const QString& name, int def)
{
    // A missing or non-numeric entry returns def.
    bool ok = false;
    const int v = reg.ReadString(section, name, QString()).toInt(&ok);
    return ok ? v : def;
}

bool rpRegReadBool(const sys::TRegIniFile& reg, const QString& section, const QString& name, bool def)
{
    // Any stored integer other than 0 reads as true.
    return rpRegReadInt(reg, section, name, def ? 1 : 0) != 0;
}

// ---- dock ---------------------------------------------------------------------------------------------

TrpDock::TrpDock(Qt::Alignment align, QWidget* parent) : QWidget(parent), align_(align)
{
    // Tool bars read the alignment from this property, so ParentAlign works with any parent
    // widget.
    setProperty("rpAlign", int(align));
}

QList<TrpToolBar*> TrpDock::ToolBars() const
{
    QList<TrpToolBar*> bars;
    for (QObject* o : children())
        if (auto* bar = dynamic_cast<TrpToolBar*>(o))
            bars.append(bar);
    return bars;
}

void TrpDock::AdjustBounds()
{
    // Only shown bars count.
    QList<TrpToolBar*> kids;
    for (TrpToolBar* bar : ToolBars())
        if (!bar->isHidden())
            kids.append(bar);
    // row means the dock lays bars in horizontal rows; far means its rows are counted from the
    // bottom or right edge.
    const bool row = IsRow();
    const bool far = align_ == Qt::AlignBottom || align_ == Qt::AlignRight;
    auto nearEdge = [row](QWidget* w) { return row ? w->y() : w->x(); };
    auto length = [row](QWidget* w) { return row ? w->height() : w->width(); };
    auto shift = [row](QWidget* w, int d) { row ? w->move(w->x(), w->y() + d) : w->move(w->x() + d, w->y()); };
    const QSize before = size();
    if (kids.isEmpty()) {
        // An empty dock stays one pixel thick, so FindDock can still catch a bar dropped near it.
        row ? resize(width(), 1) : resize(1, height());
    } else {
        const int farEdge = row ? height() : width();
        // Each row line p, taken from the counting edge outwards, is in use when a bar's
        // counting-side edge lies on it or the line passes through a bar.
        int rows = farEdge / RowSize;
        int extent = RowSize * rows + 1;
        for (int r = 0; r < rows;) {
            const int p = far ? farEdge - r * RowSize : r * RowSize;
            bool used = false;
            for (QWidget* w : kids) {
                const int edge = far ? nearEdge(w) + length(w) : nearEdge(w);
                if (edge == p || (nearEdge(w) < p && p < nearEdge(w) + length(w))) {
                    used = true;
                    break;
                }
            }
            if (used) {
                ++r;
                continue;
            }
            // For an unused row, the bars beyond it move back one row, the extent loses a row, and
            // r stays put so the same line is tested again. E.g. a top dock 2*RowSize+1 thick
            // whose only bar sits at RowSize: row 0 is empty, so the bar moves to 0 and the extent
            // becomes RowSize+1.
            for (QWidget* w : kids)
                if ((far ? nearEdge(w) + length(w) : nearEdge(w)) > p)
                    shift(w, -RowSize);
            extent -= RowSize;
            --rows;
        }
        // In a far dock, a bar lying above the dock's origin (AddToDock places a new one at
        // 1-height) shifts every bar down so that it starts at 1, which grows the extent. The
        // extent then also covers the end of every bar.
        if (far) {
            for (QWidget* w : kids) {
                const int pos = row ? w->y() : w->x();
                if (pos < 0) {
                    const int d = 1 - pos;
                    for (QWidget* k : kids)
                        shift(k, d);
                    extent += d;
                    break;
                }
            }
            for (QWidget* w : kids)
                extent = std::max(extent, nearEdge(w) + length(w));
        } else {
            // In a near dock the extent grows to one past the end of the first bar found
            // overrunning it.
            for (QWidget* w : kids)
                if (nearEdge(w) + length(w) > extent) {
                    extent = nearEdge(w) + length(w) + 1;
                    break;
                }
        }
        row ? resize(width(), extent) : resize(extent, height());
    }
    // OnResize is called only when the size really changed.
    if (size() != before && OnResize)
        OnResize();
}

// Rows are counted from the dock's counting edge: in a bottom dock of height H, a bar whose bottom
// is at H is in row 0, and one ending RowSize higher is in row 1.
int TrpDock::rowOf(const QWidget* bar) const
{
    const bool row = IsRow();
    const int nearEdge = row ? bar->y() : bar->x();
    if (align_ == Qt::AlignBottom || align_ == Qt::AlignRight)
        return ((row ? height() : width()) - nearEdge - (row ? bar->height() : bar->width())) / RowSize;
    return nearEdge / RowSize;
}

void TrpDock::HideBar(TrpToolBar* bar)
{
    if (bar->parentWidget() != this)
        return;
    // The row and the place along it are saved only from a shown bar, so hiding it twice keeps the
    // first place.
    if (!bar->isHidden())
        places_.insert(bar, QPoint(rowOf(bar), IsRow() ? bar->x() : bar->y()));
    bar->hide();
    AdjustBounds();
}

void TrpDock::ShowBar(TrpToolBar* bar)
{
    if (bar->parentWidget() != this || !bar->isHidden())
        return;
    // A bar that was never hidden through HideBar is added as a new outer row.
    if (!places_.contains(bar)) {
        bar->AddToDock(this);
        return;
    }
    const QPoint place = places_.take(bar);
    const bool row = IsRow();
    const bool far = align_ == Qt::AlignBottom || align_ == Qt::AlignRight;
    const int extent = row ? height() : width();
    const int thickness = row ? bar->height() : bar->width();
    const int length = row ? bar->width() : bar->height();
    // The remembered row is turned back into a pixel position from the counting edge.
    const int across = far ? extent - place.x() * RowSize - thickness : place.x() * RowSize;
    const int along = place.y();
    auto nearEdge = [row](const QWidget* w) { return row ? w->y() : w->x(); };
    bool taken = false;
    QList<TrpToolBar*> shown;
    for (TrpToolBar* other : ToolBars())
        if (other != bar && !other->isHidden()) {
            shown.append(other);
            const int a0 = row ? other->x() : other->y(), a1 = a0 + (row ? other->width() : other->height());
            const int c0 = nearEdge(other), c1 = c0 + (row ? other->height() : other->width());
            if (a0 < along + length && along < a1 && c0 < across + thickness && across < c1)
                taken = true;
        }
    // If a shown bar overlaps the returning place, every bar in that row or further out moves one
    // row outward to free it; AdjustBounds then closes any gap this leaves.
    if (taken)
        for (TrpToolBar* other : shown) {
            const int c = nearEdge(other);
            if (far ? c <= across : c >= across)
                row ? other->move(other->x(), c + (far ? -RowSize : RowSize))
                    : other->move(c + (far ? -RowSize : RowSize), other->y());
        }
    row ? bar->move(along, across) : bar->move(across, along);
    bar->show();
    AdjustBounds();
}

void TrpDock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

// ---- grip ---------------------------------------------------------------------------------------------

TrpDragBox::TrpDragBox(TrpToolBar* bar) : QWidget(bar), bar_(bar)
{
    // Starts as an 11-pixel square; DoResize stretches it across the bar.
    resize(11, 11);
    setCursor(Qt::SizeAllCursor);
}

void TrpDragBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // On a floating bar only the background is painted. On a docked bar two raised strips run
    // across it: vertical ones in a row, horizontal ones in a column.
    if (bar_->IsFloat)
        return;
    if (bar_->ParentAlign() == 1) {
        raisedFrame(p, QRect(2, 0, 3, height()), palette());
        raisedFrame(p, QRect(5, 0, 3, height()), palette());
    } else {
        raisedFrame(p, QRect(0, 2, width(), 3), palette());
        raisedFrame(p, QRect(0, 5, width(), 3), palette());
    }
}

void TrpDragBox::mousePressEvent(QMouseEvent* e)
{
    // The grip hands drags to its bar, which moves within the dock.
    if (e->button() == Qt::LeftButton)
        bar_->DoMouseDown(e->globalPosition().toPoint());
}

void TrpDragBox::mouseMoveEvent(QMouseEvent* e)
{
    bar_->DoMouseMove(e->globalPosition().toPoint());
}

void TrpDragBox::mouseReleaseEvent(QMouseEvent*)
{
    bar_->DoMouseUp();
}

// ---- tool bar -----------------------------------------------------------------------------------------

TrpToolBar::TrpToolBar(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // The bar starts 26 pixels thick; AdjustBounds sets its length.
    resize(width(), 26);
    Grip = new TrpDragBox(this);
    Grip->move(0, 0);
}

TrpToolBar::~TrpToolBar()
{
    // Stops DoResize from touching the grip while the bar is being torn down.
    destroying_ = true;
    floatingBars().removeAll(this);
    // The floating window owns the bar as its child. The bar is taken out and both pointers are
    // cleared before the window is deleted, so the deletion neither deletes the bar a second time
    // nor writes to it.
    if (float_) {
        TrpFloatWindow* w = float_;
        float_ = nullptr;
        w->bar_ = nullptr;
        setParent(nullptr);
        w->hide();
        delete w;
    }
}

int TrpToolBar::ParentAlign() const
{
    const QWidget* p = parentWidget();
    const int a = p ? p->property("rpAlign").toInt() : 0;
    // Returns 1 for a row, meaning a top or bottom dock or a parent with no rpAlign such as the
    // floating window, and 3 for a column.
    if (a == Qt::AlignBottom || a == Qt::AlignTop || a == 0)
        return 1;
    return 3;
}

TrpDock* TrpToolBar::Dock() const
{
    return dynamic_cast<TrpDock*>(parentWidget());
}

bool TrpToolBar::GetVisible() const
{
    // A floating bar's visibility is that of its window.
    return IsFloat && float_ ? !float_->isHidden() : !isHidden();
}

void TrpToolBar::SetVisible(bool visible)
{
    // The dock keeps its rows: whoever hides bars to save their places or shows them again lays it out.
    if (IsFloat && float_)
        float_->setVisible(visible);
    else
        setVisible(visible);
}

void TrpToolBar::RealignControls()
{
    QList<QWidget*> kids;
    // Collects the child widgets of the bar, grip included, leaving out top-level windows.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            kids.append(w);
    const bool row = ParentAlign() == 1;
    // laidInRow_ remembers the last direction, so the controls are turned only once per change.
    if (row != laidInRow_) {
        // Turned from a row into a column or back: each control turns with it, keeping its length.
        for (QWidget* w : kids)
            w->resize(w->height(), w->width());
        laidInRow_ = row;
    }
    // Sorted by place along the bar, stable so controls at equal places keep their order. The bar
    // itself is then turned so that its longer side runs in the dock's direction.
    std::stable_sort(kids.begin(), kids.end(), [row](QWidget* a, QWidget* b) { return row ? a->x() < b->x() : a->y() < b->y(); });
    if (row && width() < height())
        resize(height(), width());
    if (!row && height() < width())
        resize(height(), width());
    const QRect c = GetClientRect();
    int pos = row ? c.left() : c.top();
    // The grip keeps its 11 pixels along the bar even while hidden (floating): a hidden bar gets no resize
    // event that would set it, and the bar's length counts it.
    DoResize();
    // Shown controls are placed end to end from the client edge, each filling the bar's thickness;
    // a control with no length gets 22 pixels.
    for (QWidget* w : kids) {
        if (w->isHidden())
            continue;
        if (w == Grip)
            w->setGeometry(row ? QRect(pos, c.top(), 11, c.height()) : QRect(c.left(), pos, c.width(), 11));
        else if (row)
            w->setGeometry(pos, c.top(), w->width() > 0 ? w->width() : 22, c.height());
        else
            w->setGeometry(c.left(), pos, c.width(), w->height() > 0 ? w->height() : 22);
        pos += row ? w->width() : w->height();
    }
}

QRect TrpToolBar::GetClientRect() const
{
    // One pixel in on each side, inside the raised frame.
    return rect().adjusted(1, 1, -1, -1);
}

void TrpToolBar::AdjustBounds()
{
    RealignControls();
    const bool row = ParentAlign() == 1;
    // The bar's length is the sum of all its child lengths, hidden ones included, plus 4.
    int sum = 0;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            sum += row ? w->width() : w->height();
    row ? resize(sum + 4, height()) : resize(width(), sum + 4);
    // A floating window is refitted to the bar's new size.
    if (float_)
        float_->FitBar();
}

void TrpToolBar::DockTo(TrpDock* dock, int x, int y)
{
    hide();
    // The floating window is deleted later, not at once. DockTo can be reached from that window's
    // own mouse handling (DragMove, through FindDock), and that handling still runs after this
    // returns.
    if (IsFloat && float_) {
        TrpFloatWindow* w = float_;
        w->hide();
        float_ = nullptr;
        w->bar_ = nullptr;
        setParent(nullptr);
        w->deleteLater();
    }
    // The old dock closes the bar's row once it has left.
    TrpDock* old = Dock();
    setParent(dock);
    if (old && old != dock)
        old->AdjustBounds();
    IsFloat = false;
    Grip->show();
    // Turned from a row into a column or back, it takes the length of its controls.
    AdjustBounds();
    move(x, y);
    show();
    // Placed beyond the dock's outer row, the bar becomes a new row when the dock recomputes its
    // bounds.
    dock->AdjustBounds();
    floatingBars().removeAll(this);
}

void TrpToolBar::AddToDock(TrpDock* dock)
{
    // Places the bar one pixel into the space past the outer row: y = height-1 in a top dock, and
    // 1-height in a bottom one, where AdjustBounds then shifts all bars down. Left and right docks
    // work the same way, and any other alignment is treated as right.
    switch (int(dock->Align())) {
    case Qt::AlignTop: DockTo(dock, 0, dock->height() - 1); break;
    case Qt::AlignBottom: DockTo(dock, 0, 1 - height()); break;
    case Qt::AlignLeft: DockTo(dock, dock->width() - 1, 0); break;
    default: DockTo(dock, 1 - width(), 0); break;
    }
}

void TrpToolBar::FloatTo(int x, int y)
{
    IsFloat = true;
    // When the bar is already floating, only the window moves.
    if (float_) {
        float_->move(x, y);
        return;
    }
    hide();
    Grip->hide();
    TrpDock* old = Dock();
    // The window is owned by the old dock's window, so it belongs to the same form.
    QWidget* owner = old ? old->window() : window();
    float_ = new TrpFloatWindow(this, owner);
    float_->move(x, y);
    float_->setWindowTitle(Caption);
    // The bar becomes the window's child before AdjustBounds runs, so ParentAlign sees no dock and
    // lays it out as a row, and the window is then fitted to it.
    setParent(float_);
    AdjustBounds();
    if (old)
        old->AdjustBounds();
    move(float_->ClientRect().topLeft());
    show();
    float_->show();
    if (!floatingBars().contains(this))
        floatingBars().append(this);
}

void TrpToolBar::MakeFloat()
{
    IsFloat = true;
    // Floats the bar at the cursor and hands the drag to the window, which keeps the mouse grab so
    // the same drag goes on moving it.
    const QPoint at = QCursor::pos();
    FloatTo(at.x(), at.y());
    dragging_ = false;
    if (float_)
        float_->Capture();
}

bool TrpToolBar::MoveTo(int x, int y)
{
    TrpDock* dock = Dock();
    if (!dock)
        return false;
    const bool row = dock->IsRow();
    bool toFloat = false;
    int needed = 4;
    // Up to four passes clamp the place across the rows into the dock and push it past any bar
    // sharing its span along the rows. The search ends on a pass that changes nothing, or when the
    // bar is pulled more than 20 pixels off the near side.
    for (int pass = 0; pass < 4; ++pass) {
        const int ox = x, oy = y;
        // a: position along the rows, b: across them.
        int& b = row ? y : x;
        // b is bound above to y or x, so its clamping writes back into the place; a is the place
        // along the rows.
        const int a = row ? x : y;
        const int len = row ? width() : height();
        const int thick = row ? height() : width();
        const int limit = row ? dock->height() : dock->width();
        if (b < -20)
            toFloat = true;
        if (b < 0)
            b = 0;
        if (b + thick > limit)
            b = limit - thick;
        for (TrpToolBar* o : dock->ToolBars()) {
            if (o == this || o->isHidden())
                continue;
            const int oa = row ? o->x() : o->y();
            const int olen = row ? o->width() : o->height();
            const int ob = row ? o->y() : o->x();
            const int othick = row ? o->height() : o->width();
            if (!((oa <= a && oa + olen > a) || (oa >= a && oa < a + len)))
                continue;
            if (b >= ob && b < ob + othick)
                b = ob + othick;
            else if (ob > b && ob < b + thick)
                b = ob - thick;
        }
        if (toFloat || (x == ox && y == oy)) {
            needed = pass + 1;
            break;
        }
    }
    // A bar that may not float stays docked.
    if (!CanFloat)
        toFloat = false;
    if (toFloat) {
        MakeFloat();
        return true;
    }
    // A place that took three or more passes to settle, or never settled, is refused, and the bar
    // stays where it was.
    if (needed >= 3)
        return false;
    const int thick = row ? height() : width();
    const int across = row ? y : x;
    const int extent = row ? dock->height() : dock->width();
    // When the settled place still lies outside the dock, noted holds the dock's thickness; if the
    // dock still has that thickness after AdjustBounds, the bar floats instead.
    const int noted = (across + thick > extent || across < 0) ? extent : 0;
    move(x, y);
    dock->AdjustBounds();
    if (CanFloat && (row ? dock->height() : dock->width()) == noted) {
        MakeFloat();
    }
    return true;
}

bool TrpToolBar::FindDock(QWidget* form, QPoint point)
{
    TrpDock* dock = nullptr;
    for (QObject* o : form->children())
        // A dock with no bar is a pixel thin: it catches a window dropped a few pixels off it.
        if (auto* d = dynamic_cast<TrpDock*>(o); d && d->geometry().adjusted(-8, -8, 9, 9).contains(point)) {
            dock = d;
            break;
        }
    if (!dock)
        return false;
    // Orientation limits which docks the bar accepts.
    if (Orientation == toHorzOnly && !dock->IsRow())
        return false;
    if (Orientation == toVertOnly && dock->IsRow())
        return false;
    int x, y;
    // In a row dock the bar goes under the point along the row, kept inside the dock, and is
    // placed past the outer row as in AddToDock; column docks work the same way with x and y
    // swapped.
    if (dock->IsRow()) {
        x = point.x() - dock->x();
        y = dock->height() - 1;
        x = std::max(0, std::min(x, dock->width() - width()));
        if (dock->Align() == Qt::AlignBottom)
            y = 1 - height();
    } else {
        x = dock->width() - 1;
        y = point.y() - dock->y();
        y = std::max(0, std::min(y, dock->height() - height()));
        if (dock->Align() == Qt::AlignRight)
            x = 1 - height();
    }
    DockTo(dock, x, y);
    // Docked in the middle of a drag, the bar takes the mouse and starts its own drag, so the same
    // press goes on moving it within the dock.
    grabMouse();
    DoMouseDown(QCursor::pos());
    return true;
}

void TrpToolBar::DoMouseDown(QPoint screen)
{
    dragPos_ = screen;
    dragging_ = true;
}

void TrpToolBar::DoMouseMove(QPoint screen)
{
    // A floating bar is dragged by its window, not here.
    if (IsFloat) {
        unsetCursor();
        dragging_ = false;
        return;
    }
    TrpDock* dock = Dock();
    if (!dragging_ || !dock)
        return;
    // Moves snap to whole RowSize steps across the rows and go pixel by pixel along them. Integer
    // division truncates, so a pull across shorter than RowSize does nothing.
    const int stepX = dock->IsRow() ? 1 : dock->RowSize;
    const int stepY = dock->IsRow() ? dock->RowSize : 1;
    int dx = (screen.x() - dragPos_.x()) / stepX * stepX;
    int dy = (screen.y() - dragPos_.y()) / stepY * stepY;
    if (dx == 0 && dy == 0)
        return;
    // The drag anchor advances only on an axis that moved, and only when MoveTo accepted the
    // place; after a refused move, distance is still counted from the old anchor.
    if (MoveTo(x() + dx, y() + dy)) {
        if (dx)
            dragPos_.setX(screen.x());
        if (dy)
            dragPos_.setY(screen.y());
    }
}

void TrpToolBar::DoMouseUp()
{
    dragging_ = false;
    releaseMouse();
}

void TrpToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // Only docked bars draw the raised frame.
    if (!IsFloat)
        raisedFrame(p, rect().adjusted(0, 0, -1, -1), palette());
}

void TrpToolBar::resizeEvent(QResizeEvent*)
{
    DoResize();
}

// The grip across the bar's thickness at its leading end.
void TrpToolBar::DoResize()
{
    if (destroying_)
        return;
    const QRect c = GetClientRect();
    // In a row the grip is 11 wide and spans the height, at least 11; in a column it is the other
    // way round.
    if (ParentAlign() == 1)
        Grip->setGeometry(c.left(), c.top(), 11, std::max(11, c.height()));
    else
        Grip->setGeometry(c.left(), c.top(), std::max(11, c.width()), 11);
}

void TrpToolBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        DoMouseDown(e->globalPosition().toPoint());
}

void TrpToolBar::mouseMoveEvent(QMouseEvent* e)
{
    DoMouseMove(e->globalPosition().toPoint());
}

void TrpToolBar::mouseReleaseEvent(QMouseEvent*)
{
    DoMouseUp();
}

// ---- floating window ----------------------------------------------------------------------------------

// The window draws its own caption: dragged by it, the window is moved by its own mouse handling and can
// dock the bar again, which a window manager's move of a title bar would not let it see. As a tool window
// of its owner it stays above the owner, not above other programs.
TrpFloatWindow::TrpFloatWindow(TrpToolBar* bar, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), bar_(bar), owner_(owner)
{
    // Showing the window does not take the focus from its owner.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

QRect TrpFloatWindow::CaptionRect() const
{
    // The caption is a strip one text line plus 2 pixels high, the close box is a square at its
    // right end, and the bar fills the rest of the window.
    return QRect(1, 1, std::max(1, width() - 2), fontMetrics().height() + 2);
}

QRect TrpFloatWindow::CloseRect() const
{
    const QRect c = CaptionRect();
    return QRect(c.right() - c.height() + 2, c.top() + 1, c.height() - 2, c.height() - 2);
}

QRect TrpFloatWindow::ClientRect() const
{
    const QRect c = CaptionRect();
    return QRect(1, c.bottom() + 1, std::max(1, width() - 2), std::max(1, height() - c.bottom() - 2));
}

void TrpFloatWindow::FitBar()
{
    if (!bar_)
        return;
    // The grip is hidden while floating: the window is as wide as the bar without it.
    const int caption = fontMetrics().height() + 2;
    // The window is as wide as the bar less its 11-pixel grip, or as the title plus a caption-high
    // close box and 8 pixels, whichever is more, plus 2 for the borders.
    const int minWidth = fontMetrics().horizontalAdvance(windowTitle()) + caption + 8;
    resize(std::max(bar_->width() - 11, minWidth) + 2, bar_->height() + caption + 2);
}

void TrpFloatWindow::paintEvent(QPaintEvent*)
{
    rpPaintToolWindow(*this, CaptionRect(), CloseRect());
}

TrpFloatWindow::~TrpFloatWindow()
{
    // The rubber band has no parent, so it is deleted here; a bar that is still set is told it no
    // longer floats.
    delete band_;
    if (bar_)
        bar_->float_ = nullptr;
}

void TrpFloatWindow::Capture()
{
    // Grabbing the mouse lets the drag started by the bar's press go on after the window appears
    // under the cursor.
    grabMouse();
    DragStart(QCursor::pos());
}

void TrpFloatWindow::DragStart(QPoint screen)
{
    // grab_ is the cursor's offset from the window's corner. Only the rubber-band outline follows
    // the mouse; the window itself moves on release.
    grab_ = screen - pos();
    outline_ = QRect(screen - grab_, frameGeometry().size());
    if (!band_)
        band_ = new QRubberBand(QRubberBand::Rectangle);
    band_->setGeometry(outline_);
    band_->show();
    dragging_ = true;
}

void TrpFloatWindow::DragMove(QPoint screen)
{
    if (!dragging_)
        return;
    outline_.moveTopLeft(screen - grab_);
    // Every move tries to dock the bar at the cursor, in the owner's coordinates.
    if (owner_ && bar_) {
        const QPoint local = owner_->mapFromGlobal(screen);
        // Kept in a local because a successful FindDock clears bar_ through DockTo.
        TrpToolBar* bar = bar_;
        if (bar->FindDock(owner_, local)) {
            // Docked: this window goes (DockTo released it).
            dragging_ = false;
            if (band_)
                band_->hide();
            releaseMouse();
            return;
        }
    }
    if (band_)
        band_->setGeometry(outline_);
}

void TrpFloatWindow::DragEnd()
{
    if (!dragging_)
        return;
    if (band_)
        band_->hide();
    // The window moves to the outline's last place.
    move(outline_.topLeft());
    show();
    dragging_ = false;
    releaseMouse();
}

void TrpFloatWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (CloseRect().contains(e->position().toPoint())) {
        // The close box hides the tool bar; the Toolbars menu shows it again.
        hide();
        return;
    }
    DragStart(e->globalPosition().toPoint());
}

void TrpFloatWindow::mouseMoveEvent(QMouseEvent* e)
{
    DragMove(e->globalPosition().toPoint());
}

void TrpFloatWindow::mouseReleaseEvent(QMouseEvent*)
{
    DragEnd();
}

void TrpFloatWindow::showEvent(QShowEvent*)
{
    // Raised when shown, so it appears above its owner's other windows.
    raise();
}

// ---- registry -----------------------------------------------------------------------------------------

void SaveToolbarPosition(TrpToolBar* bar)
{
    sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = QStringLiteral("ToolBar\\") + bar->objectName();
    // Floating bars save their window's place; docked ones save their place in the dock and the
    // dock's name.
    const bool floating = bar->IsFloat && bar->GetFloatWindow();
    reg.WriteString(section, QStringLiteral("isFloat"), rpRegBoolText(floating));
    reg.WriteString(section, QStringLiteral("isVisible"), rpRegBoolText(bar->GetVisible()));
    const QPoint at = floating ? bar->GetFloatWindow()->pos() : bar->pos();
    reg.WriteString(section, QStringLiteral("XPosition"), QString::number(at.x()));
    reg.WriteString(section, QStringLiteral("YPosition"), QString::number(at.y()));
    reg.WriteString(section, QStringLiteral("Width"), QString::number(bar->width()));
    reg.WriteString(section, QStringLiteral("Height"), QString::number(bar->height()));
    if (TrpDock* dock = bar->Dock())
        reg.WriteString(section, QStringLiteral("DockName"), dock->objectName());
}

void RestoreToolbarPosition(TrpToolBar* bar)
{
    const sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = QStringLiteral("ToolBar\\") + bar->objectName();
    const bool wasVisible = bar->GetVisible();
    Q_UNUSED(wasVisible);
    bar->hide();
    // Each value falls back to the bar's current one when its entry is missing.
    const int x = rpRegReadInt(reg, section, QStringLiteral("XPosition"), bar->x());
    const int y = rpRegReadInt(reg, section, QStringLiteral("YPosition"), bar->y());
    const int w = rpRegReadInt(reg, section, QStringLiteral("Width"), bar->width());
    const int h = rpRegReadInt(reg, section, QStringLiteral("Height"), bar->height());
    bar->resize(w, h);
    // A bar saved as floating floats at its saved place. A docked one looks up its dock by name
    // among its window's descendants and is moved only if that is a different dock.
    if (rpRegReadBool(reg, section, QStringLiteral("isFloat"), false)) {
        bar->FloatTo(x, y);
    } else {
        bar->move(x, y);
        const QString present = bar->parentWidget() ? bar->parentWidget()->objectName() : QString();
        const QString name = reg.ReadString(section, QStringLiteral("DockName"), present);
        QWidget* owner = bar->window();
        TrpDock* dock = nullptr;
        if (owner)
            for (QWidget* child : owner->findChildren<QWidget*>(name))
                if ((dock = dynamic_cast<TrpDock*>(child)))
                    break;
        if (dock && dock != bar->parentWidget())
            bar->DockTo(dock, x, y);
    }
    // The controls are laid out for the bar's final direction before its saved visibility is
    // applied, visible by default.
    bar->AdjustBounds();
    bar->SetVisible(rpRegReadBool(reg, section, QStringLiteral("isVisible"), true));
}

// A window's place is its frame's top-left corner and its size the client's, saved and restored alike:
// mixing the frame's place with the client's moved it by the title bar at every start.
void SaveFormPosition(QWidget* form)
{
    sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = QStringLiteral("Form\\") + form->objectName();
    reg.WriteString(section, QStringLiteral("isVisible"), rpRegBoolText(form->isVisible()));
    reg.WriteString(section, QStringLiteral("XPosition"), QString::number(form->x()));
    reg.WriteString(section, QStringLiteral("YPosition"), QString::number(form->y()));
    reg.WriteString(section, QStringLiteral("Width"), QString::number(form->width()));
    reg.WriteString(section, QStringLiteral("Height"), QString::number(form->height()));
}

void RestoreFormPosition(QWidget* form)
{
    const sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = QStringLiteral("Form\\") + form->objectName();
    // The form is hidden while it is moved and resized, then shown only if it was visible when
    // saved (visible by default).
    form->hide();
    form->move(rpRegReadInt(reg, section, QStringLiteral("XPosition"), form->x()),
               rpRegReadInt(reg, section, QStringLiteral("YPosition"), form->y()));
    form->resize(rpRegReadInt(reg, section, QStringLiteral("Width"), form->width()),
                 rpRegReadInt(reg, section, QStringLiteral("Height"), form->height()));
    if (rpRegReadBool(reg, section, QStringLiteral("isVisible"), true))
        form->show();
}

void rpFreeFloatingToolBars()
{
    // The list is copied and cleared first, because each bar's destructor removes itself from it
    // while qDeleteAll walks the copy.
    const QList<TrpToolBar*> bars = floatingBars();
    floatingBars().clear();
    qDeleteAll(bars);
}

void rpPaintToolWindow(QWidget& window, const QRect& caption, const QRect& closeBox)
{
    QPainter p(&window);
    const QPalette& pal = window.palette();
    p.fillRect(window.rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Shadow));
    p.drawRect(window.rect().adjusted(0, 0, -1, -1));
    p.fillRect(caption, pal.color(QPalette::Highlight));
    p.setPen(pal.color(QPalette::HighlightedText));
    // The title is cut with an ellipsis so that it stops before the close box.
    p.drawText(caption.adjusted(3, 0, -caption.height(), 0), Qt::AlignLeft | Qt::AlignVCenter,
               window.fontMetrics().elidedText(window.windowTitle(), Qt::ElideRight,
                                               caption.width() - caption.height() - 3));
    // The close box is an X drawn two pixels inside its square.
    const QRect x = closeBox.adjusted(2, 2, -2, -2);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
}

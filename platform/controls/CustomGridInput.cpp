// TCustomGrid: the in-place editor, window timers, moving columns and rows, and input from keys and mouse.
#include "platform/controls/CustomGrid.h"
#include "platform/controls/EditMask.h"
#include "platform/controls/InplaceEdit.h"
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

namespace {
// Any button other than right or middle, including no button at all, maps to the platform's left
// button.
TMouseButton buttonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}
} // namespace

// ---- editor ----

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this, viewport()); }

// ShowEditor sets editorMode_ before it asks here, so within ShowEditor this test rests only on
// the two options: editing on and whole-row selection off.
bool TCustomGrid::CanEditShow() const
{
    return HasOption(goEditing) && !HasOption(goRowSelect) && editorMode_;
}

bool TCustomGrid::EditorMode() const { return editorMode_; }

// A request for the mode the grid is already in does nothing, so repeating it neither reopens the
// editor nor rereads the cell's text.
void TCustomGrid::SetEditorMode(bool v)
{
    if (v == editorMode_)
        return;
    editorMode_ = v;
    if (v)
        ShowEditor();
    else
        HideEditor();
}

// The mode is set before CanEditShow is asked, because that test reads it; when the options forbid
// the editor, HideEditor clears the mode again. The editor is created on the first show and kept
// afterwards, and what is typed into it goes back to the current cell through SetEditText.
void TCustomGrid::ShowEditor()
{
    editorMode_ = true;
    if (!CanEditShow()) {
        HideEditor();
        return;
    }
    if (!editor_) {
        editor_ = CreateEditor();
        // The lambda reads currentCol_ and currentRow_ when the text arrives, not when it is
        // connected, so the text lands in whichever cell is current at that moment.
        connect(editor_, &TInplaceEdit::textTyped, this, [this](const QString& t) {
            SetEditText(currentCol_, currentRow_, t);
        });
    }
    // The mask first: dropping the previous cell's mask resets the length limit. Then the limit, so that
    // the previous cell's does not cut the text; no limit means none at all, not the line editor's own
    // default. The text last, read through the cell's own mask.
    editor_->setInputMask(ctl::InputMaskOf(GetEditMask(currentCol_, currentRow_)));
    // A limit of zero or below means no limit, which maps to the largest int rather than the line
    // editor's own default.
    const int limit = GetEditLimit();
    editor_->setMaxLength(limit > 0 ? limit : std::numeric_limits<int>::max());
    editor_->SetTextQuietly(GetEditText(currentCol_, currentRow_));
    editor_->UpdateContents();
    updateEditorGeometry();
    // Focus moves to the editor only when the grid itself holds it, so opening the editor from
    // code leaves another widget's focus alone.
    if (hasFocus())
        editor_->setFocus();
}

// The mode is cleared even when no editor exists yet. If the editor had the focus when it was
// hidden, the grid takes the focus back so keys keep reaching the grid.
void TCustomGrid::HideEditor()
{
    editorMode_ = false;
    if (editor_ && editor_->isVisible()) {
        const bool hadFocus = editor_->hasFocus();
        editor_->Hide();
        if (hadFocus)
            setFocus();
    }
}

void TCustomGrid::UpdateEditorText()
{
    if (editor_ && editor_->isVisible())
        editor_->SetTextQuietly(GetEditText(currentCol_, currentRow_));
}

// Called after the current cell moved or its text changed: the visible editor is placed on the
// cell again and then reloads the cell's text.
void TCustomGrid::InvalidateEditor()
{
    if (editor_ && editor_->isVisible()) {
        updateEditorGeometry();
        UpdateEditorText();
    }
}

// The editor follows the current cell. An empty CellRect hides the editor; otherwise the cell's
// rectangle is mirrored into the viewport's coordinates under right-to-left reading.
void TCustomGrid::updateEditorGeometry()
{
    if (!editor_ || !editorMode_)
        return;
    const QRect r = CellRect(currentCol_, currentRow_);
    if (r.isEmpty())
        editor_->Hide();
    else
        editor_->Move(MirroredRect(r));
}

// While a cell is being edited the keyboard focus sits in the editor child, so the editor's focus
// counts as the grid's.
bool TCustomGrid::GridFocused() const
{
    return hasFocus() || (editor_ && editor_->hasFocus());
}

// ---- timers ----

void TCustomGrid::SetTimer(int id, int intervalMs)
{
    // timers_[id] creates the entry on first use. Negative intervals are clamped to zero. The Qt
    // timer id is mapped back to the grid's identifier so timerEvent can route the tick.
    QBasicTimer& t = timers_[id];
    t.start(std::max(0, intervalMs), this);
    timerIdsByQt_[t.timerId()] = id;
}

void TCustomGrid::KillTimer(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    // The reverse entry is erased before stop(), because QBasicTimer::timerId() returns -1 once
    // the timer is stopped.
    timerIdsByQt_.erase(it->second.timerId());
    it->second.stop();
    timers_.erase(it);
}

// A timer counts as active only if it is registered and still running.
bool TCustomGrid::TimerActive(int id) const
{
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.isActive();
}

// Qt timers that were not started through SetTimer go to the base class; the grid's own timers go
// to WMTimer under the grid's identifier.
void TCustomGrid::timerEvent(QTimerEvent* e)
{
    auto it = timerIdsByQt_.find(e->timerId());
    if (it == timerIdsByQt_.end()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    WMTimer(it->second);
}

// Timer 1 is the auto-scroll timer that MouseDown starts for a selecting drag. Each tick works
// from the last pointer position, so a pointer held still beyond an edge keeps scrolling.
void TCustomGrid::WMTimer(int id)
{
    if (id == 1 && gridState_ == gsSelecting)
        timedScrollFromPoint(lastMouseX_, lastMouseY_);
}

// A pointer left of the fixed columns asks to scroll left, and one right of the last fully visible
// column asks to scroll right; the vertical test is the same, and both axes may combine. Example
// with FixedBoundary 65 and FullVisBoundary 400: x=30 gives sdLeft, x=450 gives sdRight, x=200
// gives nothing.
void TCustomGrid::timedScrollFromPoint(int x, int y)
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    unsigned dir = 0;
    if (x < di.Horz.FixedBoundary) dir |= sdLeft;
    else if (x > di.Horz.FullVisBoundary) dir |= sdRight;
    if (y < di.Vert.FixedBoundary) dir |= sdUp;
    else if (y > di.Vert.FullVisBoundary) dir |= sdDown;
    if (dir)
        TimedScroll(dir);
}

// Each requested direction scrolls by one cell, then the selection extends to the new edge without
// moving the anchor. Left and up stop at the first scrolling cell and make the new left column or
// top row current. Right and down move the current cell one further, capped at the last index.
void TCustomGrid::TimedScroll(unsigned direction)
{
    int c = currentCol_, r = currentRow_;
    if ((direction & sdLeft) && leftCol_ > fixedCols_) { SetLeftCol(leftCol_ - 1); c = leftCol_; }
    if ((direction & sdRight)) { SetLeftCol(leftCol_ + 1); c = std::min(ColCount() - 1, c + 1); }
    if ((direction & sdUp) && topRow_ > fixedRows_) { SetTopRow(topRow_ - 1); r = topRow_; }
    if ((direction & sdDown)) { SetTopRow(topRow_ + 1); r = std::min(RowCount() - 1, r + 1); }
    MoveColRow(c, r, false, false);
}

// ---- moving columns and rows ----

void TCustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    // Equal or out-of-range indices do nothing. Only the widths move here; ColumnMoved lets a
    // subclass move its own column data. The current column follows only when it is the moved
    // column. Example: widths {20,30,40} with MoveColumn(0,2) become {30,40,20}.
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= ColCount() || toIndex >= ColCount())
        return;
    const int w = colWidths_[size_t(fromIndex)];
    colWidths_.erase(colWidths_.begin() + fromIndex);
    colWidths_.insert(colWidths_.begin() + toIndex, w);
    ColumnMoved(fromIndex, toIndex);
    if (currentCol_ == fromIndex)
        currentCol_ = toIndex;
    InvalidateGrid();
}

// Works the same as MoveColumn, on row heights and RowMoved.
void TCustomGrid::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= RowCount() || toIndex >= RowCount())
        return;
    const int h = rowHeights_[size_t(fromIndex)];
    rowHeights_.erase(rowHeights_.begin() + fromIndex);
    rowHeights_.insert(rowHeights_.begin() + toIndex, h);
    RowMoved(fromIndex, toIndex);
    if (currentRow_ == fromIndex)
        currentRow_ = toIndex;
    InvalidateGrid();
}

// ---- input ----

int TCustomGrid::VirtualKeyOf(int qtKey)
{
    // Function keys are offsets from 0x70, so F2 gives 0x71, which is vk::F2. Qt's codes for
    // digits and letters equal their ASCII values and are kept as they are. Any other key gives 0,
    // which keyPressEvent does not pass to KeyDown.
    switch (qtKey) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Clear: return vk::Clear;
    case Qt::Key_Return: case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}

// The double-click flag is never set here; mouseDoubleClickEvent adds it.
TShiftState TCustomGrid::ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b)
{
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// QWidget::event treats Tab and Backtab as focus moves before keyPressEvent would see them. With
// goTabs off, they fall through to that behaviour.
bool TCustomGrid::event(QEvent* e)
{
    // Tab is a grid key, not a focus move.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && HasOption(goTabs)) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// KeyDown runs first, then the characters go to KeyPress. Backtab is Qt's Shift+Tab, so Shift is
// forced on and KeyDown sees a backward tab. Text typed with Ctrl or Alt held is not typed into
// cells. Control characters other than CR and Escape are dropped. The event is always accepted, so
// it never reaches the parent.
void TCustomGrid::keyPressEvent(QKeyEvent* e)
{
    int key = VirtualKeyOf(e->key());
    TShiftState shift = ShiftOf(e->modifiers());
    if (e->key() == Qt::Key_Backtab)
        shift |= ssShift;
    if (key)
        KeyDown(key, shift);
    const QString text = e->text();
    // Each UTF-16 unit of the key's text is a character of its own, in order: an input method may commit
    // several characters at once, and a character outside the Basic Multilingual Plane is two units.
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar ch : text) {
            if (ch.unicode() >= 32 || ch == QChar('\r') || ch == QChar(27))
                KeyPress(ch);
        }
    }
    e->accept();
}

void TCustomGrid::keyReleaseEvent(QKeyEvent* e)
{
    int key = VirtualKeyOf(e->key());
    if (key)
        KeyUp(key, ShiftOf(e->modifiers()));
    e->accept();
}

// Nothing happens when editing is off, when the character is not printable, or when the editor is
// already visible and takes keys itself. ShowEditor may still leave the editor hidden, hence the
// second check; a subclass that forbids changes gets the editor closed again.
void TCustomGrid::KeyPress(QChar& ch)
{
    if (!HasOption(goEditing) || !ch.isPrint() || (editor_ && editor_->isVisible()))
        return;
    ShowEditor();
    if (!editor_ || !editor_->isVisible())
        return;
    if (!CanEditModify()) {
        HideEditor();
        return;
    }
    // The character goes to the editor as a key of its own: it takes it as any key typed into it.
    editor_->selectAll();
    QKeyEvent typed(QEvent::KeyPress, int(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
    QApplication::sendEvent(editor_, &typed);
    ch = QChar();
}

// Works out the target cell, then makes one MoveColRow call. With Ctrl, Up and PageUp go to the
// top visible row, and Down and PageDown go to the last visible row. Example: topRow_ 5 with 10
// visible rows gives row 14 for Ctrl+Down; PageDown from row 7 gives row 17.
void TCustomGrid::KeyDown(int& key, TShiftState shift)
{
    const bool ctrl = shift & ssCtrl;
    const int page = std::max(1, VisibleRowCount());
    int c = currentCol_, r = currentRow_;
    switch (key) {
    case vk::Up: r = ctrl ? topRow_ : r - 1; break;
    case vk::Down: r = ctrl ? topRow_ + page - 1 : r + 1; break;
    case vk::Left: c = ctrl ? leftCol_ : c - 1; break;
    case vk::Right: c = ctrl ? leftCol_ + VisibleColCount() - 1 : c + 1; break;
    case vk::Prior: r = ctrl ? topRow_ : r - page; break;
    case vk::Next: r = ctrl ? topRow_ + page - 1 : r + page; break;
    // Home always goes to the first scrolling column and, with Ctrl, also to the first scrolling
    // row; End does the same with the last column and row.
    case vk::Home: if (ctrl) r = fixedRows_; c = fixedCols_; break;
    case vk::End: if (ctrl) r = RowCount() - 1; c = ColCount() - 1; break;
    // Tab wraps from the last column to the first scrolling column of the next row, and Shift+Tab
    // does the reverse. Leaving the rows entirely does nothing. Example with 5 columns, 1 fixed:
    // Tab at (4,2) goes to (1,3).
    case vk::Tab:
        if (!HasOption(goTabs))
            return;
        if (shift & ssShift) {
            if (--c < fixedCols_) { c = ColCount() - 1; --r; }
        } else if (++c >= ColCount()) {
            c = fixedCols_;
            ++r;
        }
        if (r < fixedRows_ || r >= RowCount())
            return;
        break;
    case vk::F2: if (HasOption(goEditing)) ShowEditor(); return;
    case vk::Escape: HideEditor(); return;
    default: return;
    }
    // Shift extends the selection only with goRangeSelect and never for Tab, where Shift means
    // backward; otherwise the anchor moves along with the cell.
    const bool extend = (shift & ssShift) && HasOption(goRangeSelect) && key != vk::Tab;
    MoveColRow(c, r, !extend, true);
}

// Columns are sized only inside the fixed rows' band, and rows only inside the fixed columns'
// band. The borders are found by summing each extent plus the line width, and a pointer within 2
// pixels of a line's centre hits it. sizingOfs keeps the grab offset: with 64-pixel columns and a
// 1-pixel line, the first centre is 64, and x=63 hits column 0 with offset 1.
void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                  int& sizingOfs, const TGridDrawInfo& di)
{
    state = gsNormal;
    index = -1;
    auto hit = [](const TGridAxisDrawInfo& a, int pos, int& idx, int& line, int& ofs) {
        // The border of each visible cell is a hot zone a few pixels wide.
        int p = 0;
        auto test = [&](int i) {
            p += a.extent(i);
            const int centre = p + a.EffectiveLineWidth / 2;
            p += a.EffectiveLineWidth;
            if (std::abs(pos - centre) <= 2) {
                idx = i;
                line = centre;
                ofs = centre - pos;
                return true;
            }
            return false;
        };
        for (int i = 0; i < a.FixedCellCount; ++i)
            if (test(i)) return true;
        // p carries on from the fixed cells, so the positions match the screen; the loop stops
        // once p passes the grid extent, so borders of cells out of view never hit.
        for (int i = a.FirstGridCell; i < a.GridCellCount && p <= a.GridExtent; ++i)
            if (test(i)) return true;
        return false;
    };
    if (HasOption(goColSizing) && y >= 0 && y < di.Vert.FixedBoundary) {
        if (hit(di.Horz, x, index, sizingPos, sizingOfs))
            state = gsColSizing;
    } else if (HasOption(goRowSizing) && x >= 0 && x < di.Horz.FixedBoundary) {
        if (hit(di.Vert, y, index, sizingPos, sizingOfs))
            state = gsRowSizing;
    }
}

// Repaints a band 3 pixels wide around sizingPos_, mirrored for columns. Callers invoke it before
// and after changing the position, so both the old band and the new one are redrawn.
void TCustomGrid::DrawSizingLine(const TGridDrawInfo&)
{
    if (gridState_ == gsColSizing)
        viewport()->update(MirroredRect(QRect(sizingPos_ - 1, 0, 3, ClientHeight())));
    else if (gridState_ == gsRowSizing)
        viewport()->update(QRect(0, sizingPos_ - 1, ClientWidth(), 3));
}

// Ends any gesture: a sizing band is repainted, the auto-scroll timer stops and the state returns
// to normal.
void TCustomGrid::CancelGesture()
{
    if (gridState_ == gsColSizing || gridState_ == gsRowSizing) {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        const TGridState s = gridState_;
        DrawSizingLine(di);
        gridState_ = gsNormal;
        (void)s;
    }
    KillTimer(1);
    gridState_ = gsNormal;
}

// Any button focuses the grid unless the grid or its editor already has the focus; only the left
// button starts a gesture. The order of tests is: a sizing border, then a header drag that moves a
// column or row, then a data cell that starts selecting. A negative X from MouseCoord starts
// nothing. Shift-click keeps the anchor.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!hasFocus() && !(editor_ && editor_->hasFocus()))
        setFocus();
    if (button != mbLeft)
        return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridState st;
    CalcSizingState(x, y, st, sizingIndex_, sizingPos_, sizingOfs_, di);
    if (st != gsNormal) {
        gridState_ = st;
        DrawSizingLine(di);
        return;
    }
    const TGridCoord hit = MouseCoord(x, y);
    if (hit.X < 0)
        return;
    if (hit.Y < fixedRows_ && hit.X >= fixedCols_ && HasOption(goColMoving)) {
        gridState_ = gsColMoving;
        moveIndex_ = movePos_ = hit.X;
        return;
    }
    if (hit.X < fixedCols_ && hit.Y >= fixedRows_ && HasOption(goRowMoving)) {
        gridState_ = gsRowMoving;
        moveIndex_ = movePos_ = hit.Y;
        return;
    }
    if (hit.X >= fixedCols_ && hit.Y >= fixedRows_) {
        MoveColRow(hit.X, hit.Y, !(shift & ssShift), true);
        gridState_ = gsSelecting;
        // A 60 ms timer drives auto-scrolling while the button stays down.
        SetTimer(1, 60);
        if (HasOption(goEditing) && HasOption(goAlwaysShowEditor))
            ShowEditor();
    }
}

// While sizing, the band is repainted before and after the position changes, and the grab offset
// is kept. While moving, the pointer is clamped into the header band, so only the other axis picks
// the target. While selecting, the selection extends without moving the anchor.
void TCustomGrid::MouseMove(TShiftState, int x, int y)
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    switch (gridState_) {
    case gsColSizing: case gsRowSizing:
        DrawSizingLine(di);
        sizingPos_ = (gridState_ == gsColSizing ? x : y) + sizingOfs_;
        DrawSizingLine(di);
        break;
    case gsColMoving: {
        const TGridCoord hit = MouseCoord(x, std::max(0, std::min(y, di.Vert.FixedBoundary - 1)));
        if (hit.X >= fixedCols_)
            movePos_ = hit.X;
        break;
    }
    case gsRowMoving: {
        const TGridCoord hit = MouseCoord(std::max(0, std::min(x, di.Horz.FixedBoundary - 1)), y);
        if (hit.Y >= fixedRows_)
            movePos_ = hit.Y;
        break;
    }
    case gsSelecting: {
        const TGridCoord hit = MouseCoord(x, y);
        if (hit.X >= fixedCols_ && hit.Y >= fixedRows_)
            MoveColRow(hit.X, hit.Y, false, false);
        break;
    }
    default:
        break;
    }
}

void TCustomGrid::MouseUp(TMouseButton, TShiftState, int x, int y)
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    switch (gridState_) {
    case gsColSizing: {
        DrawSizingLine(di);
        int start = 0;
        const int lw = di.Horz.EffectiveLineWidth;
        if (sizingIndex_ < fixedCols_)
            for (int i = 0; i < sizingIndex_; ++i) start += colWidths_[size_t(i)] + lw;
        else {
            start = di.Horz.FixedBoundary;
            for (int i = leftCol_; i < sizingIndex_; ++i) start += colWidths_[size_t(i)] + lw;
        }
        gridState_ = gsNormal;
        sizedByUser_ = true;
        SetColWidths(sizingIndex_, std::max(0, x + sizingOfs_ - start - lw / 2));
        sizedByUser_ = false;
        break;
    }
    case gsRowSizing: {
        DrawSizingLine(di);
        int start = 0;
        const int lw = di.Vert.EffectiveLineWidth;
        if (sizingIndex_ < fixedRows_)
            for (int i = 0; i < sizingIndex_; ++i) start += rowHeights_[size_t(i)] + lw;
        else {
            start = di.Vert.FixedBoundary;
            for (int i = topRow_; i < sizingIndex_; ++i) start += rowHeights_[size_t(i)] + lw;
        }
        gridState_ = gsNormal;
        sizedByUser_ = true;
        SetRowHeights(sizingIndex_, std::max(0, y + sizingOfs_ - start - lw / 2));
        sizedByUser_ = false;
        break;
    }
    // Dropping a column or row back on its starting cell moves nothing.
    case gsColMoving:
        gridState_ = gsNormal;
        if (movePos_ != moveIndex_)
            MoveColumn(moveIndex_, movePos_);
        break;
    case gsRowMoving:
        gridState_ = gsNormal;
        if (movePos_ != moveIndex_)
            MoveRow(moveIndex_, movePos_);
        break;
    default:
        break;
    }
    // Whatever the state, a release stops auto-scrolling and returns the grid to normal.
    KillTimer(1);
    gridState_ = gsNormal;
}

// Uses the same hit test as MouseDown, so the cursor shows what a press at that point would start.
QCursor TCustomGrid::CursorAt(int x, int y)
{
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridState st;
    int idx, pos, ofs;
    CalcSizingState(x, y, st, idx, pos, ofs, di);
    return QCursor(st == gsColSizing ? Qt::SplitHCursor : st == gsRowSizing ? Qt::SplitVCursor : Qt::ArrowCursor);
}

// Positive steps, from the wheel turned away from the user, scroll up by that many rows.
bool TCustomGrid::MouseWheel(int steps, TShiftState)
{
    SetTopRow(topRow_ - steps);
    return true;
}

// Under right-to-left reading x is mirrored, so the handlers work in the grid's own coordinates;
// the last position is kept for the timer's ticks.
void TCustomGrid::mousePressEvent(QMouseEvent* e)
{
    lastMouseX_ = MirroredX(int(e->position().x()));
    lastMouseY_ = int(e->position().y());
    MouseDown(buttonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), lastMouseX_, lastMouseY_);
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* e)
{
    lastMouseX_ = MirroredX(int(e->position().x()));
    lastMouseY_ = int(e->position().y());
    MouseMove(ShiftOf(e->modifiers(), e->buttons()), lastMouseX_, lastMouseY_);
    // The cursor is updated only when no gesture runs, so it keeps its shape while the user drags.
    if (gridState_ == gsNormal)
        viewport()->setCursor(CursorAt(lastMouseX_, lastMouseY_));
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* e)
{
    lastMouseX_ = MirroredX(int(e->position().x()));
    lastMouseY_ = int(e->position().y());
    MouseUp(buttonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), lastMouseX_, lastMouseY_);
}

void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The platform reports a double click as a press with the double flag, then the click event.
    lastMouseX_ = MirroredX(int(e->position().x()));
    lastMouseY_ = int(e->position().y());
    MouseDown(buttonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()) | ssDouble, lastMouseX_, lastMouseY_);
    DblClick();
}

void TCustomGrid::wheelEvent(QWheelEvent* e)
{
    // One step is 120 units of angle delta; the integer division truncates, so a delta of 60 gives
    // 0 and the event is ignored, while 240 gives 2.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0 && MouseWheel(steps, ShiftOf(e->modifiers())))
        e->accept();
    else
        e->ignore();
}

// The wheel over either scroll bar goes through the grid's own wheel handling, so it scrolls by
// rows just as it does over the cells.
bool TCustomGrid::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Wheel && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

void TCustomGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
}

// The base runs first, so the viewport already has its new size. inViewportResize_ blocks reentry
// while the grid reacts to this resize or show.
bool TCustomGrid::viewportEvent(QEvent* e)
{
    const bool res = QAbstractScrollArea::viewportEvent(e);
    // The client area is the viewport: its size decides how many cells show.
    if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) && !inViewportResize_) {
        inViewportResize_ = true;
        GridResized();
        UpdateScrollRange();
        updateEditorGeometry();
        inViewportResize_ = false;
    }
    return res;
}

// The base's handling of focus repaints the whole widget, every cell of the grid with it, at each activation of
// its window (a dialog closing gives the focus back): only the frame around the cells and the cells that show
// the focus are repainted.
void TCustomGrid::focusInEvent(QFocusEvent* e)
{
    // The focus is passed on to an open editor, and the current cell is repainted so it shows the
    // focus.
    e->accept();
    update(QRegion(rect()).subtracted(viewport()->geometry()));
    if (editorMode_ && editor_ && editor_->isVisible())
        editor_->setFocus();
    GridFocusChanged(true);
    InvalidateCell(currentCol_, currentRow_);
}

void TCustomGrid::focusOutEvent(QFocusEvent* e)
{
    e->accept();
    update(QRegion(rect()).subtracted(viewport()->geometry()));
    GridFocusChanged(false);
    InvalidateCell(currentCol_, currentRow_);
}

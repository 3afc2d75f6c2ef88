// TCustomDBGridEx: the cell tool tips. A title or data cell whose text does not fit shows the whole text
// over the cell, at once and in the cell's font.
#include "grid/ColumnEx.h"
#include "grid/DBGridEx.h"
#include "grid/HeadTreeNode.h"
#include "grid/ToolTipsWindow.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
// The text stands this far in from the cell's left edge, as the cells draw it.
constexpr int kTextMargin = 2;

// Where the drawn text starts, as the cell writers place it.
int textStart(const QRect& cell, int width, int textWidth, TAlignment a)
{
    // width can be less than the cell's own because of a sort marking or an edit button, so right
    // and centre alignment measure from the left edge by width; with left 100, width 80 and text
    // 50, right gives 100 + 80 - 50 - 3 = 127 and centre 100 + 40 - 25 = 115.
    switch (a) {
    case taRightJustify: return cell.left() + width - textWidth - 3;
    case taCenter: return cell.left() + width / 2 - textWidth / 2;
    default: return cell.left();
    }
}
} // namespace

// Returns the pause before a hint: 0 for a cell whose text may show as a tool tip, so it shows at
// once, otherwise the pause passed in.
int TCustomDBGridEx::CMHintsShowPause(const QPoint& pos, int pause)
{
    // pos is where the pointer is in the viewport; reading right to left the cells lie mirrored there.
    const TGridCoord cell = MouseCoord(MirroredX(pos.x()), pos.y());
    const int dc = RawToDataColumn(cell.X);
    // A point outside the cells, or a raw column with no data column behind it, keeps the pause it
    // was given.
    if (cell.X < 0 || cell.Y < 0 || dc < 0 || dc >= columns_->Count())
        return pause;
    TColumnEx* column = columns_->Items(dc);
    const int dr = cell.Y - titleOffset_;
    if (has(options_, dgTitles) && cell.Y == 0)
        return column->Title().ToolTips() && column->Title().Hint().isEmpty() ? 0 : pause;
    // A data cell qualifies only on a row within the window's records, with the link active and
    // the column's tool tips on.
    if (dr >= 0 && dr < dataLink_.RecordCount() && linkActive() && column->ToolTips())
        return 0;
    return pause;
}

// Fills info for the hint at the pointer and answers whether one is shown: a title's own hint as
// it is, otherwise the cell's text only when it does not fit, laid over the text's place in the
// cell and drawn in the cell's font.
bool TCustomDBGridEx::CMHintShow(THintInfo& info)
{
    if (!isVisible() || !isEnabled())
        return false;
    const TGridCoord cell = MouseCoord(MirroredX(info.CursorPos.x()), info.CursorPos.y());
    const int dc = RawToDataColumn(cell.X);
    if (cell.X < 0 || cell.Y < 0 || dc < 0 || dc >= columns_->Count())
        return false;
    TColumnEx* column = columns_->Items(dc);
    const QRect cellRect = MirroredRect(CellRect(cell.X, cell.Y));
    const bool title = has(options_, dgTitles) && cell.Y == 0;
    const int dr = cell.Y - titleOffset_;
    if (title && !column->Title().Hint().isEmpty()) {
        info.HintStr = column->Title().Hint();
        info.CursorRect = cellRect;
        info.HintPos = viewport()->mapToGlobal(cellRect.bottomLeft());
        // A null HintData makes showHint measure the text in the grid's own font.
        info.HintData = nullptr;
        info.HintMaxWidth = 0;
        return true;
    }
    if (title ? !column->Title().ToolTips()
              : !(dr >= 0 && dr < dataLink_.RecordCount() && linkActive() && column->ToolTips()))
        return false;
    // No overflow tip while a mouse button is held or Ctrl is down.
    if (info.Buttons != Qt::NoButton || (info.Modifiers & Qt::ControlModifier))
        return false;

    gfx::TFont font;
    QString text;
    TAlignment alignment = taLeftJustify;
    bool wrap = false, neverFits = false;
    QRect rect = cellRect;
    int width = rect.width();
    if (title) {
        TColumnTitleEx& t = column->Title();
        font.Assign(t.GetFont());
        alignment = t.Alignment();
        // The sort marking takes room from the text, less 2 pixels; a marking of 12 leaves width -
        // 10.
        const int marking = t.GetSortMarkingWidth();
        if (marking > 2)
            width -= marking - 2;
        // With multi-level titles the text is the bottom leaf's, and its room is only the lowest
        // leaf->Height pixels of the cell.
        if (THeadTreeNode* leaf = useMultiTitle_ ? TitleLeaf(dc) : nullptr) {
            text = leaf->Text;
            rect.setTop(std::max(rect.top(), rect.bottom() + 1 - leaf->Height));
            wrap = true;
        } else {
            text = t.Caption();
            // A set title height or line count lets the caption wrap.
            wrap = titleHeight_ != 0 || titleLines_ != 0;
        }
    } else {
        // The cell's record is made active to read its value; the scope guard puts the previous
        // record back on every way out, an exception included.
        const int saved = dataLink_.ActiveRecord();
        dataLink_.SetActiveRecord(dr);
        const rtl::TScopeGuard activeBack([&] { dataLink_.SetActiveRecord(saved); });
        const TColumnExType type = column->GetColumnType();
        // Checkbox and key-pick-list cells show a pick list entry, indexed by the checkbox state
        // or by the field's place in the key list; with no such entry the text is empty. neverFits
        // makes the tip show whenever there is text.
        if (type == ctCheckboxes || type == ctKeyPickList) {
            TField* f = column->Field();
            const int index = type == ctCheckboxes ? int(column->GetCheckboxState())
                                                   : int(column->KeyList().indexOf(f ? f->AsString() : QString()));
            text = index >= 0 && index < column->PickList().size() ? column->PickList()[index] : QString();
            neverFits = true;
        } else {
            alignment = column->Alignment();
            if (column->Field())
                text = column->DisplayText();
        }
        // An edit button shown at all times takes its width from the text's room.
        if (column->AlwaysShowEditButton())
            width -= column->EditButtonsWidth();
        wrap = column->WordWrap() && multiLineRows_;
        font.Assign(column->Font());
        gfx::TColor background = column->Color();
        // The grid's cell-parameter handling may change the font the text is drawn in; the
        // background is only filled here, not used.
        GetCellParams(column, font, background, 0);
    }
    if (text.isEmpty())
        return false;
    int height = rect.height();
    // Vertical title text runs along the cell's height, so room and height change places.
    if (title && column->Title().Orientation() == tohVertical)
        std::swap(width, height);

    const QFontMetrics fm(font.ToQFont());
    // The text's room is width less 2 and the margin; a width of 80 leaves 76.
    const int room = width - 2 - kTextMargin;
    // Wrapped text is measured in a column of that room with an unbounded height, a single line by
    // its advance and the font's height; max(1, room) keeps the width positive in a very narrow
    // cell.
    const QRect measured = wrap ? fm.boundingRect(QRect(0, 0, std::max(1, room), 1 << 20), Qt::TextWordWrap, text)
                                : QRect(0, 0, fm.horizontalAdvance(text), fm.height());
    bool fits = !neverFits && measured.width() <= room && measured.height() <= height;
    // Centred text that comes within 2 pixels of the width counts as clipped.
    if (fits && alignment == taCenter && measured.width() >= width - 2)
        fits = false;
    if (fits)
        return false;

    // The font is kept in the grid because info only carries a pointer to it, read later by
    // showHint.
    if (!hintFont_)
        hintFont_ = std::make_unique<gfx::TFont>();
    hintFont_->Assign(font);
    // Reading right to left the text's room lies at the cell's right and left and right alignment exchange.
    const bool rtl = RightToLeftReading();
    if (rtl)
        alignment = mirrored(alignment);
    const QRect textRoom = rtl ? QRect(rect.right() + 1 - width, rect.top(), width, rect.height()) : rect;
    // The tip starts where the text itself starts, so its letters lie over the cell's own.
    const QPoint pos(textStart(textRoom, width, measured.width(), alignment), rect.top());
    info.HintStr = text;
    info.CursorRect = cellRect;
    info.HintPos = viewport()->mapToGlobal(pos);
    info.HintData = hintFont_.get();
    // A wrapped tip is held to the cell's width less 4; 0 is passed for a single line.
    info.HintMaxWidth = wrap ? cellRect.width() - 4 : 0;
    return true;
}

// Creates the tip window on first use, sizes it for the text in the hint's font and shows it at
// HintPos.
void TCustomDBGridEx::showHint(const THintInfo& info)
{
    if (!toolTip_) {
        toolTip_ = std::make_unique<TToolTipsWindow>(this);
        // Moves over the tip, where a window system gives it the pointer, are the grid's (see eventFilter).
        toolTip_->setMouseTracking(true);
        toolTip_->installEventFilter(this);
    }
    QRect r = toolTip_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData ? *info.HintData : Font());
    r.moveTopLeft(info.HintPos);
    toolTip_->ActivateHint(r, info.HintStr);
    // hintRect_ holds the cell the tip belongs to; trackHint keeps the tip up while the pointer
    // stays in it.
    hintRect_ = info.CursorRect;
}

void TCustomDBGridEx::hideHint()
{
    if (toolTip_)
        toolTip_->hide();
    // With hintRect_ emptied, the next move anywhere builds the tip anew.
    hintRect_ = QRect();
}

TToolTipsWindow* TCustomDBGridEx::ToolTipWindow() const
{
    // Null while no tip is shown.
    return toolTip_ && toolTip_->isVisible() ? toolTip_.get() : nullptr;
}

void TCustomDBGridEx::trackHint(const QMouseEvent& e)
{
    const QPoint pos = e.position().toPoint();
    // Moves inside the tipped cell with no button and no Ctrl leave the tip as it is.
    if (hintRect_.contains(pos) && e.buttons() == Qt::NoButton && !(e.modifiers() & Qt::ControlModifier))
        return;
    hideHint();
    // Passing -1 separates a cell that shows its tip at once (0) from any other; only the former
    // gets a tip while the pointer moves, the rest wait for the delayed tool tip event.
    if (CMHintsShowPause(pos, -1) != 0)
        return;
    THintInfo info;
    info.CursorPos = pos;
    info.Buttons = e.buttons();
    info.Modifiers = e.modifiers();
    if (CMHintShow(info))
        showHint(info);
}

bool TCustomDBGridEx::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ToolTip: {
        THintInfo info;
        info.CursorPos = static_cast<QHelpEvent*>(e)->pos();
        info.Buttons = QApplication::mouseButtons();
        info.Modifiers = QApplication::keyboardModifiers();
        if (CMHintShow(info))
            showHint(info);
        // The tool tip event is taken here in all cases, so the base class shows no tip of its
        // own.
        return true;
    }
    case QEvent::MouseMove:
        trackHint(*static_cast<QMouseEvent*>(e));
        break;
    case QEvent::Leave:
        // Leaving the viewport onto the tip that lies over the cell keeps it.
        if (!pointerOnTip())
            hideHint();
        break;
    // A press or the wheel closes the tip.
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        hideHint();
        break;
    default:
        break;
    }
    return TCustomGrid::viewportEvent(e);
}

bool TCustomDBGridEx::pointerOnTip() const
{
    if (!toolTip_ || !toolTip_->isVisible())
        return false;
    const QPoint global = QCursor::pos();
    // Both must hold: the pointer is over the tip window and, mapped into the viewport, inside the
    // cell the tip belongs to.
    return toolTip_->geometry().contains(global) && hintRect_.contains(viewport()->mapFromGlobal(global));
}

bool TCustomDBGridEx::eventFilter(QObject* watched, QEvent* e)
{
    // Events of any object but the tip go to the base class.
    if (!toolTip_ || watched != toolTip_.get())
        return TCustomGrid::eventFilter(watched, e);
    // A window system that gives the tip the pointer all the same: what the pointer does over the tip it does to
    // the grid under it, and leaving the tip off its cell closes it.
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<QMouseEvent*>(e);
        // Sent again to the viewport with the point in its own coordinates, so the grid handles it
        // as an event over the cell beneath; true keeps it from the tip.
        QMouseEvent under(m->type(), viewport()->mapFromGlobal(m->globalPosition()), m->globalPosition(), m->button(),
                          m->buttons(), m->modifiers());
        QApplication::sendEvent(viewport(), &under);
        return true;
    }
    case QEvent::Wheel: {
        const auto* w = static_cast<QWheelEvent*>(e);
        QWheelEvent under(viewport()->mapFromGlobal(w->globalPosition()), w->globalPosition(), w->pixelDelta(),
                          w->angleDelta(), w->buttons(), w->modifiers(), w->phase(), w->inverted());
        QApplication::sendEvent(viewport(), &under);
        return true;
    }
    case QEvent::Leave:
        // The Leave is not consumed; the tip closes only when the pointer has left it and its
        // cell.
        if (!pointerOnTip())
            hideHint();
        return false;
    default:
        return false;
    }
}

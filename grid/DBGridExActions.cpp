// TCustomDBGridEx: the window's standard edit actions, the keys they own, the focus of frozen columns and
// the wheel while the editor's list is open.
#include "grid/DBGridEx.h"
#include "grid/DBGridExClipboard.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBLookupGridsEx.h"
#include "grid/PopupListbox.h"
#include "grid/ToolCtrlsEx.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

// The edit action a grid key stands for, by the grid's own key handling; -1 for none.
int editActionOfKey(const QKeyEvent* e)
{
    // Only Shift, Ctrl and Alt are compared, and the mask must equal one exact set. So Ctrl+C maps
    // to copy, Ctrl+Alt+C maps to nothing, and a held Meta key does not stop a match.
    const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int k = e->key();
    if (m == Qt::ControlModifier) {
        switch (k) {
        case Qt::Key_C:
        case Qt::Key_Insert: return geaCopyEx;
        case Qt::Key_X: return geaCutEx;
        case Qt::Key_V: return geaPasteEx;
        case Qt::Key_A: return geaSelectAllEx;
        case Qt::Key_Delete: return geaDeleteEx;
        default: return -1;
        }
    }
    // Shift+Insert pastes and Shift+Delete cuts, alongside Ctrl+Insert for copy.
    if (m == Qt::ShiftModifier && k == Qt::Key_Insert)
        return geaPasteEx;
    if (m == Qt::ShiftModifier && k == Qt::Key_Delete)
        return geaCutEx;
    return -1;
}

// Maps a TEditAction's kind onto the grid's action numbers. Any other QAction, or a kind not
// listed in the switch, gives -1.
int editActionOf(QAction* action)
{
    auto* e = qobject_cast<TEditAction*>(action);
    if (!e)
        return -1;
    switch (e->Kind()) {
    case TEditAction::eaCut: return geaCutEx;
    case TEditAction::eaCopy: return geaCopyEx;
    case TEditAction::eaPaste: return geaPasteEx;
    case TEditAction::eaSelectAll: return geaSelectAllEx;
    case TEditAction::eaDelete: return geaDeleteEx;
    }
    return -1;
}

} // namespace

bool TCustomDBGridEx::editActionAllowed(int action)
{
    switch (action) {
    case geaCopyEx: return CheckCopyAction();
    case geaCutEx: return CheckCutAction();
    // Paste depends on the clipboard as well, so whether it holds grid data is passed in to the
    // check.
    case geaPasteEx: return CheckPasteAction(DBGridEx_ClipboardHasGridData());
    case geaSelectAllEx: return CheckSelectAllAction();
    case geaDeleteEx: return CheckDeleteAction();
    default: return false;
    }
}

bool TCustomDBGridEx::ExecuteAction(QAction* action)
{
    const int a = editActionOf(action);
    // Returning false leaves an action that is not an edit action, or one left out of
    // editActions_, to other handlers.
    if (a < 0 || !has(editActions_, TDBGridExEditAction(a)))
        return false;
    // An owned action that is not allowed now still returns true, so it counts as handled and does
    // nothing.
    if (!editActionAllowed(a))
        return true;
    switch (a) {
    case geaCopyEx: DBGridEx_DoCopyAction(this, false); break;
    case geaCutEx: DBGridEx_DoCutAction(this, false); break;
    case geaPasteEx: DBGridEx_DoPasteAction(this, false); break;
    case geaSelectAllEx: selection_.SelectAll(); break;
    case geaDeleteEx: DBGridEx_DoDeleteAction(this, false); break;
    default: break;
    }
    return true;
}

bool TCustomDBGridEx::UpdateAction(QAction* action)
{
    const int a = editActionOf(action);
    if (a < 0 || !has(editActions_, TDBGridExEditAction(a)))
        return false;
    // The enabled state follows the same check that ExecuteAction and the shortcut claim use, so
    // the three agree.
    action->setEnabled(editActionAllowed(a));
    return true;
}

bool TCustomDBGridEx::event(QEvent* e)
{
    // Accepting ShortcutOverride makes Qt deliver the key to the grid as a key press instead of
    // firing a window shortcut bound to it. Only keys whose action is enabled and allowed at that
    // moment are claimed.
    if (e->type() == QEvent::ShortcutOverride) {
        const int a = editActionOfKey(static_cast<QKeyEvent*>(e));
        if (a >= 0 && has(editActions_, TDBGridExEditAction(a)) && editActionAllowed(a)) {
            e->accept();
            return true;
        }
    }
    return TCustomGrid::event(e);
}

void TCustomDBGridEx::SetCol(int c)
{
    // Asking for the current column again does nothing.
    if (c == Col())
        return;
    // Columns from indicatorOffset_ up to FixedCols are frozen. They take focus through
    // FocusFixedCol rather than through the base grid's column move.
    if (c >= indicatorOffset_ && c < FixedCols())
        FocusFixedCol(c);
    else
        TCustomGrid::SetCol(c);
}

void TCustomDBGridEx::wheelEvent(QWheelEvent* e)
{
    auto* editor = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
    // While the in-place editor shows its drop-down, the wheel scrolls that list instead of the
    // grid.
    if (editor && editor->isVisible() && editor->ListVisible()) {
        QWidget* list = nullptr;
        switch (editor->EditStyle()) {
        case TDBGridInplaceEdit::esPickList: list = editor->PickList(); break;
        case TDBGridInplaceEdit::esDataList: list = editor->DataList(); break;
        case TDBGridInplaceEdit::esDateCalendar: list = editor->Calendar(); break;
        default: break;
        }
        if (list && list->isVisible()) {
            // A scrolling list takes the wheel through its viewport.
            auto* area = qobject_cast<QAbstractScrollArea*>(list);
            QWidget* target = area ? area->viewport() : list;
            // The copy gets a position in the target's own coordinates, while the global position,
            // deltas, buttons and phase are kept.
            QWheelEvent copy(target->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                             e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted());
            QApplication::sendEvent(target, &copy);
            // Accepting the original stops the grid from also scrolling under the open list.
            e->accept();
            return;
        }
    }
    TCustomGrid::wheelEvent(e);
}

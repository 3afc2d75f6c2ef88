// Undo and redo: two bounded histories of changes to the views of the design pages, kept by the
// window's session; the window shows what they hold.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpCtrls.h"

#include <QAction>

void TrpDesignerForm::AddUndoAction(TrpUndoAction action)
{
    historyChanged(Session.AddUndoAction(action));
}

void TrpDesignerForm::AddAction(TrpUndoBuffer& buffer, TrpUndoAction action, const QList<TrpUndoRec1>& list)
{
    Session.AddAction(buffer, action, list);
    historyChanged(true);
}

void TrpDesignerForm::Undo(TrpUndoBuffer& buffer)
{
    if (!Session.Undo(buffer))
        return;
    historyChanged(true);
    ResetSelection();
    RedrawPage();
}

void TrpDesignerForm::historyChanged(bool recorded)
{
    N46->setEnabled(UndoBufferLength >= 1);
    UndoB->setEnabled(N46->isEnabled());
    N48->setEnabled(RedoBufferLength >= 1);
    RedoB->setEnabled(N48->isEnabled());
    if (recorded) {
        Modified = true;
        FileModified = true;
    }
}

void TrpDesignerForm::ReleaseAction(TrpUndoRec& rec)
{
    rec.Release();
}

void TrpDesignerForm::ClearBuffer(TrpUndoBuffer& buffer, int& length)
{
    TrpDesignerSession::ClearBuffer(buffer, length);
}

void TrpDesignerForm::ClearUndoBuffer()
{
    Session.ClearUndoBuffer();
    historyChanged(false);
}

void TrpDesignerForm::ClearRedoBuffer()
{
    Session.ClearRedoBuffer();
    historyChanged(false);
}

void TrpDesignerForm::BeforeChange()
{
    AddUndoAction(acEdit);
}

void TrpDesignerForm::AfterChange()
{
    PageSurface->ShowMarks(false);
    PageSurface->Draw(TopSelectedIndex());
    // The style tool bars show the changed objects (a font chosen in a dialog, not on the tool bar).
    SelectionChanged();
}

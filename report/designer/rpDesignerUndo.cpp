// Undo and redo: two bounded histories of changes to the views of the design pages.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpCtrls.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpView.h"

#include <QAction>

#include <algorithm>
#include <vector>

TrpUndoRec& TrpUndoRec::operator=(TrpUndoRec&& other) noexcept
{
    if (this != &other) {
        Release();
        Action = other.Action;
        Page = other.Page;
        Objects = std::move(other.Objects);
    }
    return *this;
}

TrpUndoRec::TrpUndoRec() = default;
TrpUndoRec::TrpUndoRec(TrpUndoRec&& other) noexcept = default;

TrpUndoRec::~TrpUndoRec()
{
    Release();
}

void TrpUndoRec::Release() noexcept
{
    while (Objects)
        Objects = std::move(Objects->Next);
}

void TrpDesignerForm::AddUndoAction(TrpUndoAction action)
{
    ClearRedoBuffer();
    if (!Page)
        return;
    QList<TrpUndoRec1> list;
    const TrpViewList& objs = objects();
    for (int i = 0; i < objs.size(); ++i)
        if (action == acZOrder || objs[i]->Selected)
            list.append({objs[i], i});
    AddAction(UndoBuffer, action, list);
}

void TrpDesignerForm::AddAction(TrpUndoBuffer& buffer, TrpUndoAction action, const QList<TrpUndoRec1>& list)
{
    int& length = &buffer == &UndoBuffer ? UndoBufferLength : RedoBufferLength;
    int n = length;
    if (n >= rpUndoDepth) {
        for (int i = 1; i < rpUndoDepth; ++i)
            buffer[i - 1] = std::move(buffer[i]);
        buffer[rpUndoDepth - 1] = TrpUndoRec();
        n = rpUndoDepth - 1;
    }
    TrpUndoRec& rec = buffer[n];
    rec = TrpUndoRec();
    rec.Action = action;
    rec.Page = CurPage;
    std::unique_ptr<TrpUndoObj>* tail = &rec.Objects;
    for (const TrpUndoRec1& item : list) {
        auto entry = std::make_unique<TrpUndoObj>();
        entry->ObjectID = item.View->ID;
        entry->Index = item.Index;
        if (action == acDelete || action == acEdit) {
            entry->Copy = rpCreateObject(item.View->Typ, item.View->ClassName());
            entry->Copy->Assign(*item.View);
            entry->Copy->ID = item.View->ID;
        }
        *tail = std::move(entry);
        tail = &(*tail)->Next;
    }
    length = n + 1;
    if (&buffer == &UndoBuffer) {
        N46->setEnabled(true);
        UndoB->setEnabled(true);
    } else {
        N48->setEnabled(true);
        RedoB->setEnabled(true);
    }
    Modified = true;
    FileModified = true;
}

void TrpDesignerForm::Undo(TrpUndoBuffer& buffer)
{
    const bool undoing = &buffer == &UndoBuffer;
    int& length = undoing ? UndoBufferLength : RedoBufferLength;
    TrpUndoBuffer& other = undoing ? RedoBuffer : UndoBuffer;
    if (length < 1 || !Page)
        return;
    TrpUndoRec& r = buffer[length - 1];
    if (r.Page != CurPage)
        return;
    TrpViewList& objs = objects();

    QList<TrpUndoRec1> inverse;
    TrpUndoAction inverseAction = r.Action;
    for (TrpUndoObj* e = r.Objects.get(); e; e = e->Next.get()) {
        TrpUndoRec1 item{e->Copy.get(), e->Index};
        switch (r.Action) {
        case acInsert:
            item.Index = Page->FindObjectByID(e->ObjectID);
            item.View = item.Index >= 0 ? objs[item.Index] : nullptr;
            inverseAction = acDelete;
            break;
        case acDelete: inverseAction = acInsert; break;
        case acEdit: item.View = e->Index < objs.size() ? objs[e->Index] : nullptr; break;
        case acZOrder:
            item.Index = Page->FindObjectByID(e->ObjectID);
            item.View = item.Index >= 0 ? objs[item.Index] : nullptr;
            e->View = item.View;
            break;
        }
        if (item.View)
            inverse.append(item);
    }
    AddAction(other, inverseAction, inverse);

    // A z-order record names every view with its old slot: filled from the first slot on, each view is
    // moved down to its slot from below the slots already filled.
    if (r.Action == acZOrder) {
        std::vector<const TrpUndoObj*> order;
        for (const TrpUndoObj* e = r.Objects.get(); e; e = e->Next.get())
            if (e->View)
                order.push_back(e);
        std::stable_sort(order.begin(), order.end(), [](const TrpUndoObj* a, const TrpUndoObj* b) { return a->Index < b->Index; });
        for (const TrpUndoObj* e : order)
            if (const int at = objs.indexOf(e->View); at >= 0 && e->Index < objs.size())
                objs.move(at, std::max(int(e->Index), 0));
    }
    for (TrpUndoObj* e = r.Objects.get(); e; e = e->Next.get()) {
        switch (r.Action) {
        case acInsert:
            if (const int i = Page->FindObjectByID(e->ObjectID); i >= 0) {
                if (ReferenceView == objs[i])
                    ReferenceView = nullptr;
                objs.removeAt(i);
            }
            break;
        case acDelete:
            objs.insert(std::clamp(int(e->Index), 0, objs.size()), std::move(e->Copy));
            break;
        case acEdit:
            if (e->Index >= 0 && e->Index < objs.size())
                objs[e->Index]->Assign(*e->Copy);
            break;
        case acZOrder: break;
        }
    }
    r = TrpUndoRec();
    --length;
    ResetSelection();
    RedrawPage();
    N46->setEnabled(UndoBufferLength >= 1);
    UndoB->setEnabled(UndoBufferLength >= 1);
    N48->setEnabled(RedoBufferLength >= 1);
    RedoB->setEnabled(RedoBufferLength >= 1);
}

void TrpDesignerForm::ReleaseAction(TrpUndoRec& rec)
{
    rec.Release();
}

void TrpDesignerForm::ClearBuffer(TrpUndoBuffer& buffer, int& length)
{
    for (int i = 0; i < length; ++i)
        ReleaseAction(buffer[i]);
    length = 0;
}

void TrpDesignerForm::ClearUndoBuffer()
{
    ClearBuffer(UndoBuffer, UndoBufferLength);
    N46->setEnabled(false);
    UndoB->setEnabled(N46->isEnabled());
}

void TrpDesignerForm::ClearRedoBuffer()
{
    ClearBuffer(RedoBuffer, RedoBufferLength);
    N48->setEnabled(false);
    RedoB->setEnabled(N48->isEnabled());
}

void TrpDesignerForm::BeforeChange()
{
    AddUndoAction(acEdit);
}

void TrpDesignerForm::AfterChange()
{
    PageSurface->ShowMarks(false);
    PageSurface->Draw(TopSelectedIndex());
}

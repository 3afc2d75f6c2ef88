/*
 * Keeps one designer's editing state and the page commands that act on it, with sessions forming a
 * chain through the static innermost pointer and each session's outer_ link. Active() returns the
 * newest living session, or a process-wide session when none is linked. A new session copies
 * LastStyle from the active one and shares its clipboard through the same shared_ptr, so a copy in
 * any nested designer pastes everywhere. SetPage must come before the commands do anything; each
 * command returns early when page_ is null. Undo records keep view IDs, indices and owned copies,
 * and Undo writes the inverse record into the other buffer before it changes the page.
 */
#include "report/designer/rpDesignerSession.h"

#include "report/rpBandType.h"
#include "report/rpMemoView.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpView.h"

#include <algorithm>
#include <vector>

namespace {

// The innermost session living (main thread only, as the designer).
TrpDesignerSession* innermost = nullptr;

bool isBand(const TrpView* v)
{
    return v->Typ == gtBand;
}

int bandTypeOf(const TrpView* v)
{
    // The band type is kept in the low byte of FrameTyp.
    return v->FrameTyp & 0xFF;
}

// Band types that may stand more than once on a page.
bool repeatable(int bandType)
{
    return (bandType >= btMasterHeader && bandType <= btSubDetailFooter) || bandType == btGroupHeader ||
           bandType == btGroupFooter;
}

} // namespace

// The process session owns a fresh clipboard and is never linked, so its destructor leaves the
// chain alone.
TrpDesignerSession::TrpDesignerSession(ProcessTag) : pasteList_(std::make_shared<TrpPasteList>()) {}

TrpDesignerSession::TrpDesignerSession()
{
    // Active() is read before this session links itself, so it yields the enclosing session, or
    // the process session when the chain is empty.
    const TrpDesignerSession& outer = Active();
    LastStyle = outer.LastStyle;
    pasteList_ = outer.pasteList_;
    // outer_ may be null when the enclosing session is the process session, which never stands in
    // the chain.
    outer_ = innermost;
    innermost = this;
    linked_ = true;
}

TrpDesignerSession::~TrpDesignerSession()
{
    if (linked_) {
        // Sessions end in the reverse order of their making, but one that does not leaves the chain whole.
        if (innermost == this) {
            innermost = outer_;
        } else {
            // Splices this session out from the middle. For a chain C→B→A where B ends first, C's
            // outer_ becomes A.
            for (TrpDesignerSession* s = innermost; s; s = s->outer_)
                if (s->outer_ == this) {
                    s->outer_ = outer_;
                    break;
                }
        }
    }
    ClearUndoBuffer();
    ClearRedoBuffer();
}

TrpDesignerSession& TrpDesignerSession::Active()
{
    if (innermost)
        return *innermost;
    // Kept to the end of the process: its clipboard outlives every designer.
    static TrpDesignerSession* const process = new TrpDesignerSession(ProcessTag{});
    return *process;
}

void TrpDesignerSession::SetPage(TrpReport* report, TrpPage* page, int pageNo)
{
    report_ = report;
    page_ = page;
    pageNo_ = pageNo;
}

TrpViewList& TrpDesignerSession::CurPageObjects() const
{
    return page_->Objects;
}

void TrpDesignerSession::ClearPasteList()
{
    // The list is shared, so this empties the clipboard for every session that shares it.
    pasteList_->clear();
}

// ---- selection ----------------------------------------------------------------------------------------

void TrpDesignerSession::Unselect()
{
    if (page_)
        for (TrpView* v : CurPageObjects())
            v->Selected = false;
    SelectedCount = 0;
}

void TrpDesignerSession::SelectAll()
{
    SelectedCount = 0;
    if (page_)
        for (TrpView* v : CurPageObjects()) {
            v->Selected = true;
            ++SelectedCount;
        }
}

TrpSelectionStatus TrpDesignerSession::SelStatus() const
{
    TrpSelectionStatus s = 0;
    // When SelectedCount says one but no view carries Selected, s stays 0 apart from the clipboard
    // bit.
    if (SelectedCount == 1 && page_) {
        for (const TrpView* v : CurPageObjects())
            if (v->Selected) {
                s = isBand(v) ? ssBand : dynamic_cast<const TrpMemoView*>(v) ? ssMemo : ssOther;
                break;
            }
    } else if (SelectedCount > 1) {
        s = ssMultiple;
    }
    // The clipboard bit is ORed onto whichever selection status was found.
    if (!pasteList_->empty())
        s |= ssClipboardFull;
    return s;
}

bool TrpDesignerSession::HasBand(int bandType) const
{
    if (page_)
        for (const TrpView* v : CurPageObjects())
            if (isBand(v) && bandTypeOf(v) == bandType)
                return true;
    return false;
}

// ---- clipboard and order ------------------------------------------------------------------------------

void TrpDesignerSession::CopyToClipboard()
{
    if (!page_)
        return;
    // The copies are built first and then replace the clipboard whole, so with nothing selected
    // the clipboard ends up empty.
    TrpPasteList copies;
    for (TrpView* v : CurPageObjects())
        if (v->Selected)
            copies.push_back(rpCopyObject(*v));
    *pasteList_ = std::move(copies);
}

void TrpDesignerSession::CutToClipboard()
{
    CopyToClipboard();
    // The copy has to come first, because the delete removes exactly the views being copied.
    DeleteSelected();
}

void TrpDesignerSession::DeleteSelected()
{
    if (!page_)
        return;
    TrpViewList& objs = CurPageObjects();
    // Walking backwards keeps removals from shifting the indices still to be visited.
    for (int i = objs.size() - 1; i >= 0; --i)
        if (objs[i]->Selected)
            objs.removeAt(i);
    SelectedCount = 0;
    // ReferenceView could point at a removed view.
    ReferenceView = nullptr;
}

int TrpDesignerSession::Paste(int x, int y, bool bandsAllowed)
{
    if (!page_)
        return 0;
    int refused = 0;
    Unselect();
    // The offset comes from the top-left of all clipboard views, refused ones included. Views at
    // (40,30) and (60,50) pasted at (100,100) land at (100,100) and (120,120).
    int minX = 32767, minY = 32767;
    for (const auto& c : *pasteList_) {
        minX = std::min(minX, c->x);
        minY = std::min(minY, c->y);
    }
    for (const auto& c : *pasteList_) {
        if (!bandsAllowed && (isBand(c.get()) || c->Typ == gtSubReport)) {
            ++refused;
            continue;
        }
        // A single-use band already on the page is skipped without being counted as refused.
        // HasBand sees bands pasted earlier in this loop, so a second copy of the same band is
        // skipped too.
        if (isBand(c.get()) && !repeatable(bandTypeOf(c.get())) && HasBand(bandTypeOf(c.get())))
            continue;
        // The clipboard entry itself is shifted before it is copied, so it keeps the pasted
        // position.
        c->x = c->x - minX + x;
        c->y = c->y - minY + y;
        ++SelectedCount;
        std::unique_ptr<TrpView> v = rpCopyObject(*c);
        v->Selected = true;
        // A new name is made only when the copied name already exists in the report.
        if (report_ && report_->FindObject(v->Name))
            v->CreateUniqueName();
        CurPageObjects().append(std::move(v));
    }
    return refused;
}

void TrpDesignerSession::BringToFront()
{
    moveSelected(true);
}

void TrpDesignerSession::SendToBack()
{
    moveSelected(false);
}

void TrpDesignerSession::moveSelected(bool toFront)
{
    if (!page_)
        return;
    TrpViewList& objs = CurPageObjects();
    const int n = int(objs.size());
    // Each selected view goes to the far end, keeping the order of the selected among themselves.
    for (int step = 0, i = toFront ? 0 : n - 1; step < n; ++step) {
        if (objs[i]->Selected)
            objs.move(i, toFront ? n - 1 : 0);
        else
            i += toFront ? 1 : -1;
    }
    // Bands are pushed under the views again, so raising a selection never lifts a view below a
    // band.
    SendBandsToBack();
}

void TrpDesignerSession::SendBandsToBack()
{
    if (!page_)
        return;
    TrpViewList& objs = CurPageObjects();
    const int n = int(objs.size());
    int bands = 0;
    // Each band found is moved to slot 0 while i stays where it is. The step limit stops the scan
    // before it reaches bands it has already moved. [X,B1,Y,B2] becomes [B1,B2,X,Y], with bands =
    // 2.
    for (int step = 0, i = n - 1; step < n && i >= 0; ++step) {
        if (isBand(objs[i])) {
            objs.move(i, 0);
            ++bands;
        } else {
            --i;
        }
    }
    // Only the first overlay band found goes to the very bottom.
    for (int i = 0; i < bands; ++i)
        if (bandTypeOf(objs[i]) == btOverlay) {
            objs.move(i, 0);
            break;
        }
    // Cross bands are moved to the top slot of the band block. The step limit bounds the loop when
    // a cross band already sits there and is found again.
    for (int step = 0, j = 0; step < n && j < n; ++step) {
        const int t = isBand(objs[j]) ? bandTypeOf(objs[j]) : -1;
        if (t >= btCrossHeader && t <= btCrossFooter)
            objs.move(j, bands - 1);
        else
            ++j;
    }
}

// ---- undo and redo ------------------------------------------------------------------------------------

bool TrpDesignerSession::AddUndoAction(TrpUndoAction action)
{
    // The redo history is emptied even when there is no page and false is returned.
    ClearRedoBuffer();
    if (!page_)
        return false;
    QList<TrpUndoRec1> list;
    const TrpViewList& objs = CurPageObjects();
    for (int i = 0; i < objs.size(); ++i)
        if (action == acZOrder || objs[i]->Selected)
            list.append({objs[i], i});
    AddAction(UndoBuffer, action, list);
    return true;
}

void TrpDesignerSession::AddAction(TrpUndoBuffer& buffer, TrpUndoAction action, const QList<TrpUndoRec1>& list)
{
    int& length = &buffer == &UndoBuffer ? UndoBufferLength : RedoBufferLength;
    int n = length;
    // When the buffer is full, the oldest record at slot 0 is dropped and the rest shift down one,
    // so the new record takes the last slot.
    if (n >= rpUndoDepth) {
        for (int i = 1; i < rpUndoDepth; ++i)
            buffer[i - 1] = std::move(buffer[i]);
        buffer[rpUndoDepth - 1] = TrpUndoRec();
        n = rpUndoDepth - 1;
    }
    TrpUndoRec& rec = buffer[n];
    rec = TrpUndoRec();
    rec.Action = action;
    rec.Page = pageNo_;
    // The tail pointer appends entries in list order, so the records stay in ascending index
    // order.
    std::unique_ptr<TrpUndoObj>* tail = &rec.Objects;
    for (const TrpUndoRec1& item : list) {
        auto entry = std::make_unique<TrpUndoObj>();
        entry->ObjectID = item.View->ID;
        entry->Index = item.Index;
        if (action == acDelete || action == acEdit) {
            entry->Copy = rpCopyObject(*item.View);
            // The copy keeps the original's ID so that the view restored by Undo can be found by
            // ID later.
            entry->Copy->ID = item.View->ID;
        }
        *tail = std::move(entry);
        tail = &(*tail)->Next;
    }
    length = n + 1;
}

bool TrpDesignerSession::Undo(TrpUndoBuffer& buffer)
{
    const bool undoing = &buffer == &UndoBuffer;
    int& length = undoing ? UndoBufferLength : RedoBufferLength;
    TrpUndoBuffer& other = undoing ? RedoBuffer : UndoBuffer;
    if (length < 1 || !page_)
        return false;
    TrpUndoRec& r = buffer[length - 1];
    // A record for another page is refused and stays in the buffer.
    if (r.Page != pageNo_)
        return false;
    TrpViewList& objs = CurPageObjects();

    QList<TrpUndoRec1> inverse;
    TrpUndoAction inverseAction = r.Action;
    // The inverse is recorded before the page changes. For acDelete its View is the saved copy,
    // whose ID is read before the copy is moved into the page below. Views that can no longer be
    // found are left out of the inverse.
    for (TrpUndoObj* e = r.Objects.get(); e; e = e->Next.get()) {
        TrpUndoRec1 item{e->Copy.get(), e->Index};
        switch (r.Action) {
        case acInsert:
            item.Index = page_->FindObjectByID(e->ObjectID);
            item.View = item.Index >= 0 ? objs[item.Index] : nullptr;
            inverseAction = acDelete;
            break;
        case acDelete: inverseAction = acInsert; break;
        // The inverse of an edit copies the view's current state at the saved index, so a redo
        // restores it.
        case acEdit: item.View = e->Index < objs.size() ? objs[e->Index] : nullptr; break;
        case acZOrder:
            item.Index = page_->FindObjectByID(e->ObjectID);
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
        // Restoring in ascending old index fills slots from the bottom up, so each move leaves the
        // slots already filled untouched.
        std::stable_sort(order.begin(), order.end(), [](const TrpUndoObj* a, const TrpUndoObj* b) { return a->Index < b->Index; });
        for (const TrpUndoObj* e : order)
            if (const int at = objs.indexOf(e->View); at >= 0 && e->Index < objs.size())
                objs.move(at, std::max(int(e->Index), 0));
    }
    for (TrpUndoObj* e = r.Objects.get(); e; e = e->Next.get()) {
        switch (r.Action) {
        case acInsert:
            if (const int i = page_->FindObjectByID(e->ObjectID); i >= 0) {
                if (ReferenceView == objs[i])
                    ReferenceView = nullptr;
                objs.removeAt(i);
            }
            break;
        case acDelete:
            // Entries go back in ascending index order, so the positions line up again. Deleting
            // slots 1 and 3 of [A,B,C,D] leaves [A,C], then B goes back to 1 and D to 3. The page
            // list takes ownership of the copy.
            objs.insert(std::clamp(int(e->Index), 0, objs.size()), std::move(e->Copy));
            break;
        case acEdit:
            if (e->Index >= 0 && e->Index < objs.size())
                objs[e->Index]->Assign(*e->Copy);
            break;
        case acZOrder: break;
        }
    }
    // The spent record is emptied and dropped from the buffer. The selection is cleared, since
    // restored views keep whatever Selected flag they were copied with.
    r = TrpUndoRec();
    --length;
    Unselect();
    ReferenceView = nullptr;
    return true;
}

void TrpDesignerSession::ClearBuffer(TrpUndoBuffer& buffer, int& length)
{
    // Only the first length records are released, since records beyond it are empty.
    for (int i = 0; i < length; ++i)
        buffer[i].Release();
    length = 0;
}

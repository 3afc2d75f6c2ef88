#pragma once
// One designer window's state: its selection on the page it shows, the rectangles of a drag, the style new
// objects take, its undo and redo histories and the clipboard it pastes from, with the commands that work
// on them and need no window.
//
// A session is active from its making to its end, the innermost one living being the active one: the
// designer's names (SelectedCount(), ReferenceView(), LastStyle(), PasteList() ...) reach that one, so a
// designer opened inside another works on its own state, and the outer one finds its own again when the
// inner ends, however it ends.
#include "report/designer/rpDesignerState.h"
#include "platform/graphics/Geometry.h"

#include <QList>
#include <memory>

class TrpPage;
class TrpReport;
class TrpView;
class TrpViewList;

class TrpDesignerSession {
public:
    // Active from here on. It starts from the active session's style and pastes from its clipboard.
    TrpDesignerSession();
    ~TrpDesignerSession();
    TrpDesignerSession(const TrpDesignerSession&) = delete;
    TrpDesignerSession& operator=(const TrpDesignerSession&) = delete;

    // The innermost session living; before the first one (and after the last) one of the process.
    static TrpDesignerSession& Active();

    // The page the commands work on: page number pageNo of report (none: no page).
    void SetPage(TrpReport* report, TrpPage* page, int pageNo);
    TrpReport* Report() const { return report_; }
    TrpPage* Page() const { return page_; }
    int PageNo() const { return pageNo_; }

    // Selected objects of the page.
    int SelectedCount = 0;
    // The object last clicked while it alone was selected; null when nothing is.
    TrpView* ReferenceView = nullptr;
    // The group rectangle (OldRect) is valid: more than one object is selected.
    bool GroupFrame = false;
    // After an insertion the insert tool stays active.
    bool StickyInsert = false;
    // The rectangle being drawn or the group rectangle; OldRect1 its copy at the start of a drag.
    gfx::TRect OldRect;
    gfx::TRect OldRect1;
    // Set by a press; the first real move records the undo step.
    bool FirstMove = false;
    // The position box shows the rectangle being drawn rather than the selected object.
    bool PositionOnly = false;
    TrpLastStyle LastStyle;
    TrpUndoBuffer UndoBuffer{};
    TrpUndoBuffer RedoBuffer{};
    int UndoBufferLength = 0;
    int RedoBufferLength = 0;

    TrpPasteList& PasteList() const { return *pasteList_; }
    void ClearPasteList();

    // Selection.
    void Unselect();
    void SelectAll();
    TrpSelectionStatus SelStatus() const;
    // A band of the type stands on the page.
    bool HasBand(int bandType) const;

    // Clipboard and order. Paste puts copies of the clipboard's views on the page, selected, the top left
    // of them at (x, y); a band that may stand only once and stands already is left out, and so are bands
    // and subreports where their tools are not allowed (bandsAllowed false). The count of those refused.
    void CopyToClipboard();
    void CutToClipboard();
    int Paste(int x, int y, bool bandsAllowed = true);
    void DeleteSelected();
    void BringToFront();
    void SendToBack();
    // Bands under every other view, an overlay band the lowest, cross bands the highest of them.
    void SendBandsToBack();

    // Undo and redo. AddUndoAction records the selected views (all of them for acZOrder) before a change
    // and empties the redo history; false when there is no page. Undo takes back the last record of
    // buffer (UndoBuffer or RedoBuffer), recording its inverse in the other; false when there was none
    // for this page.
    bool AddUndoAction(TrpUndoAction action);
    void AddAction(TrpUndoBuffer& buffer, TrpUndoAction action, const QList<TrpUndoRec1>& list);
    bool Undo(TrpUndoBuffer& buffer);
    static void ClearBuffer(TrpUndoBuffer& buffer, int& length);
    void ClearUndoBuffer() { ClearBuffer(UndoBuffer, UndoBufferLength); }
    void ClearRedoBuffer() { ClearBuffer(RedoBuffer, RedoBufferLength); }

private:
    struct ProcessTag {};
    explicit TrpDesignerSession(ProcessTag);
    TrpViewList& CurPageObjects() const;
    void moveSelected(bool toFront);

    TrpDesignerSession* outer_ = nullptr;
    bool linked_ = false;
    std::shared_ptr<TrpPasteList> pasteList_;
    TrpReport* report_ = nullptr;
    TrpPage* page_ = nullptr;
    int pageNo_ = 0;
};

// The designer's names, in the active session.
inline int& SelectedCount() { return TrpDesignerSession::Active().SelectedCount; }
inline TrpView*& ReferenceView() { return TrpDesignerSession::Active().ReferenceView; }
inline bool& GroupFrame() { return TrpDesignerSession::Active().GroupFrame; }
inline bool& StickyInsert() { return TrpDesignerSession::Active().StickyInsert; }
inline gfx::TRect& OldRect() { return TrpDesignerSession::Active().OldRect; }
inline gfx::TRect& OldRect1() { return TrpDesignerSession::Active().OldRect1; }
inline bool& FirstMove() { return TrpDesignerSession::Active().FirstMove; }
inline bool& PositionOnly() { return TrpDesignerSession::Active().PositionOnly; }
inline TrpLastStyle& LastStyle() { return TrpDesignerSession::Active().LastStyle; }
inline TrpPasteList& PasteList() { return TrpDesignerSession::Active().PasteList(); }
inline void rpClearPasteList() { TrpDesignerSession::Active().ClearPasteList(); }

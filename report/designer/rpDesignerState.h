#pragma once
// What a designer session is made of: the style that new objects receive, the records of its undo and redo
// histories, and the designer's private clipboard.
#include "platform/graphics/Color.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TrpView;

enum TrpShapeMode { smFrame = 0, smAll = 1 };

// What new objects take: updated by the style controls.
struct TrpLastStyle {
    QString FontName;
    int FontSize = 10;
    gfx::TColor FontColor = gfx::clBlack;
    quint16 FontStyle = 0;
    qint32 Adjust = 0;
    double FrameWidth = 1.0;
    double LineWidth = 2.0;
    quint16 FrameTyp = 0;
    gfx::TColor FrameColor = gfx::clBlack;
    gfx::TColor FillColor = gfx::clNone;
};

// Copies of the views last copied or cut; they outlive the report, so views can be pasted into another.
using TrpPasteList = std::vector<std::unique_ptr<TrpView>>;

enum TrpUndoAction : quint8 { acInsert = 0, acDelete = 1, acEdit = 2, acZOrder = 3 };

// One view of an undo record; a record owns its chain.
struct TrpUndoObj {
    std::unique_ptr<TrpUndoObj> Next;
    qint32 ObjectID = 0;
    std::unique_ptr<TrpView> Copy; // acDelete, acEdit: the view as it was
    TrpView* View = nullptr;        // acZOrder: the view itself, filled in while undoing (not owned)
    qint32 Index = 0;
};
struct TrpUndoRec {
    TrpUndoAction Action = acInsert;
    qint32 Page = 0;
    std::unique_ptr<TrpUndoObj> Objects;

    TrpUndoRec();
    TrpUndoRec(TrpUndoRec&& other) noexcept;
    TrpUndoRec& operator=(TrpUndoRec&& other) noexcept;
    ~TrpUndoRec();
    // Frees the chain (entry by entry: a record of many views holds a long one).
    void Release() noexcept;
};
constexpr int rpUndoDepth = 100;
using TrpUndoBuffer = std::array<TrpUndoRec, rpUndoDepth>;
// What is handed to AddAction: a view and its place in the page's list.
struct TrpUndoRec1 {
    TrpView* View;
    int Index;
};

enum TrpSelectionType { ssBand = 1, ssMemo = 2, ssOther = 4, ssMultiple = 8, ssClipboardFull = 16 };
using TrpSelectionStatus = unsigned;

// The base of the names of new bands of a type: its name without blanks ("MasterData").
QString rpBandBaseName(int bandType);

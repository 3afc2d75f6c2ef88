/*
 * Moves and frees undo records; each record owns a singly linked chain of view entries, which is
 * released whenever the record is reassigned or destroyed.
 */
#include "report/designer/rpDesignerState.h"

#include "report/rpView.h"

TrpUndoRec::TrpUndoRec() = default;
TrpUndoRec::TrpUndoRec(TrpUndoRec&& other) noexcept = default;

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

TrpUndoRec::~TrpUndoRec()
{
    Release();
}

void TrpUndoRec::Release() noexcept
{
    // Unlinks one entry per pass, freeing the chain front to back.
    while (Objects)
        Objects = std::move(Objects->Next);
}

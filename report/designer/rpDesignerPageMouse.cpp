// Mouse editing on the design surface: inserting, drawing lines, selecting, moving and resizing.
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpBandView.h"
#include "report/rpMemoView.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "report/rpSubReportView.h"

#include <QCursor>
#include <cmath>

namespace {

// True when (px, py) lies in the square around (hx, hy) that reaches t pixels before the point and
// t + 1 after it, so for hx = 10 and t = 2 the x range is 8 to 13 inclusive.
bool near(int px, int py, int hx, int hy, int t)
{
    return px >= hx - t && px <= hx + t + 1 && py >= hy - t && py <= hy + t + 1;
}

// Only the four resize cursors count; dcHSplit is left out, so a splitter drag never takes the
// group resize path.
bool isSizeCursor(TrpDesignCursor c)
{
    return c == dcSizeNWSE || c == dcSizeNESW || c == dcSizeNS || c == dcSizeWE;
}

} // namespace

// OldRect collapses to the press point, and RightBottom = -1 with GroupFrame off drops the group
// handle along with the selection.
void TrpDesignerPage::startRectangle(int x, int y)
{
    session().OldRect = gfx::Rect(x, y, x, y);
    FDesigner->Unselect();
    RightBottom = -1;
    session().GroupFrame = false;
    session().ReferenceView = nullptr;
    session().FirstMove = false;
}

void TrpDesignerPage::MDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Set by DClick, it swallows exactly one press, the one that arrives with or after the double
    // click.
    if (skip_) {
        skip_ = false;
        return;
    }
    if (!FDesigner->Page)
        return;
    // A right press while a rectangle is pending erases its outline first, because RFlag is
    // cleared on the next line and the outline would otherwise stay on screen.
    if (button == Qt::RightButton && RFlag)
        ShowOutline(false);
    RFlag = false;
    ShowMarks(false);
    Pressed = true;
    // Ctrl+left, or any left press while inserting, starts a rectangle; MMove then stretches
    // OldRect from this anchor.
    if (button == Qt::LeftButton && ((shift & Qt::ControlModifier) || cursor_ == dcCross)) {
        RFlag = true;
        if (cursor_ == dcCross) {
            ShowOutline(false);
            RoundCoord(x, y);
            // OldRect still holds the default-size outline that followed the pointer; OldRect1
            // keeps it so a click without a drag can insert at that size (see insertObject).
            session().OldRect1 = session().OldRect;
        }
        startRectangle(x, y);
        return;
    }
    if (button == Qt::LeftButton && cursor_ == dcPencil) {
        // When no nearby edge is found, the line's start is put on a multiple of GridSize.
        if (FDesigner->GridAlign && !FindNearestEdge(x, y)) {
            const int g = FDesigner->GridSize;
            x = rpRound(double(x) / g) * g;
            y = rpRound(double(y) / g) * g;
        }
        startRectangle(x, y);
        LastX = x;
        LastY = y;
        return;
    }
    if (cursor_ == dcDefault) {
        TrpViewList& objs = CurPageObjects();
        int found = -1;
        // Scanning from the end of the list finds the object painted last, which is the one on top
        // at the point.
        for (int i = int(objs.size()) - 1; i >= 0; --i)
            if (objs[i]->GetClipRgn(rtNormal).contains(QPoint(x, y))) {
                found = i;
                break;
            }
        bool notify = true;
        if (found >= 0) {
            TrpView* v = objs[found];
            // Shift toggles one object and keeps the count in step; a plain press on an object
            // that is already selected changes nothing, so the whole selection can be dragged, and
            // no SelectionChanged is sent.
            if (shift & Qt::ShiftModifier) {
                v->Selected = !v->Selected;
                session().SelectedCount += v->Selected ? 1 : -1;
            } else if (!v->Selected) {
                FDesigner->Unselect();
                v->Selected = true;
                session().SelectedCount = 1;
            } else {
                notify = false;
            }
            // The reference view is kept consistent: it is cleared when nothing is selected, set
            // to the only selected view when there is one (which may be another view after a Shift
            // click deselects), and cleared if it was deselected out of a larger selection.
            if (session().SelectedCount == 0)
                session().ReferenceView = nullptr;
            else if (session().SelectedCount == 1)
                session().ReferenceView = v->Selected ? v : singleSelected();
            else if (session().ReferenceView && !session().ReferenceView->Selected)
                session().ReferenceView = nullptr;
        } else {
            FDesigner->Unselect();
            session().ReferenceView = nullptr;
            // A left press on empty space starts a rubber band and returns before the drag state
            // is set; a right press falls through to the popup.
            if (button == Qt::LeftButton) {
                RFlag = true;
                session().OldRect = gfx::Rect(x, y, x, y);
                session().FirstMove = false;
                return;
            }
        }
        GetMultipleSelected();
        if (notify)
            FDesigner->SelectionChanged();
    }
    if (session().SelectedCount == 0) {
        RightBottom = -1;
        session().GroupFrame = false;
    }
    LastX = x;
    LastY = y;
    DFlag = false;
    // FirstMove lets MMove record one undo action on the first movement that reaches a grid step.
    session().FirstMove = true;
    FirstBandMove = true;
    if (button == Qt::LeftButton || button == Qt::MiddleButton) {
        if (FDesigner->ShapeMode == smFrame)
            ShowShapes(true);
    } else if (button == Qt::RightButton) {
        // A right press opens the context menu at once and ends the press, so no drag follows it.
        ShowMarks(true);
        Pressed = false;
        session().FirstMove = false;
        FDesigner->ShowPopup(mapToGlobal(QPoint(x, y)));
    }
}

void TrpDesignerPage::dragAlongBand(Qt::KeyboardModifiers shift, int dx, int dy)
{
    // This runs once per press, on the first real movement of a lone selection, and Alt suppresses
    // it; FirstBandMove is cleared even when the selection is not a band.
    if (!FirstBandMove || session().SelectedCount != 1 || (dx == 0 && dy == 0) || (shift & Qt::AltModifier))
        return;
    TrpView* band = singleSelected();
    FirstBandMove = false;
    if (!band || band->Typ != gtBand)
        return;
    // Every non-band object lying wholly inside the band's rectangle joins the selection and moves
    // with the band.
    for (TrpView* v : CurPageObjects())
        if (v->Typ != gtBand && v->x >= band->x && v->y >= band->y && v->x + v->dx <= band->x + band->dx &&
            v->y + v->dy <= band->y + band->dy) {
            v->Selected = true;
            ++session().SelectedCount;
        }
    FDesigner->SelectionChanged();
    GetMultipleSelected();
}

void TrpDesignerPage::hoverCursor(int x, int y)
{
    TrpDesignCursor c = dcDefault;
    // With one object selected, the corners are tested before the edge midpoints, each within 2
    // pixels, and the result picks the resize cursor.
    if (session().SelectedCount == 1 && !FDesigner->LineToolDown()) {
        if (const TrpView* v = singleSelected()) {
            const int r = v->x + v->dx, b = v->y + v->dy, mx = v->x + v->dx / 2, my = v->y + v->dy / 2;
            if (near(x, y, v->x, v->y, 2) || near(x, y, r, b, 2))
                c = dcSizeNWSE;
            else if (near(x, y, r, v->y, 2) || near(x, y, v->x, b, 2))
                c = dcSizeNESW;
            else if (near(x, y, mx, v->y, 2) || near(x, y, mx, b, 2))
                c = dcSizeNS;
            else if (near(x, y, v->x, my, 2) || near(x, y, r, my, 2))
                c = dcSizeWE;
        }
    } else if (session().SelectedCount > 1) {
        const TrpViewList& objs = CurPageObjects();
        // With several objects selected, only the bottom-right corner of the object at index
        // RightBottom acts as the group resize handle.
        if (RightBottom >= 0 && RightBottom < objs.size()) {
            const TrpView* v = objs[RightBottom];
            if (near(x, y, v->x + v->dx, v->y + v->dy, 2))
                c = dcSizeNWSE;
        }
        if (c == dcDefault) {
            // Otherwise the code looks for two selected non-band objects that overlap vertically
            // and share a vertical edge, with the pointer within 2 pixels inside a's side of it.
            // For a at x = 100, dx = 50 and b at x = 150, a pointer x of 148 to 150 gives edge
            // 150, with a on the left and b on the right.
            for (TrpView* a : objs) {
                if (!a->Selected || a->Typ == gtBand || x < a->x || x > a->x + a->dx || y < a->y || y > a->y + a->dy)
                    continue;
                for (TrpView* b : objs) {
                    if (b == a || !b->Selected || b->Typ == gtBand || b->y > a->y + a->dy || b->y + b->dy < a->y)
                        continue;
                    int edge;
                    if (b->x + b->dx == a->x && x >= a->x && x <= a->x + 2) {
                        edge = a->x;
                        leftObject_ = b;
                        rightObject_ = a;
                    } else if (b->x == a->x + a->dx && x >= b->x - 2 && x <= b->x) {
                        edge = b->x;
                        leftObject_ = a;
                        rightObject_ = b;
                    } else {
                        continue;
                    }
                    c = dcHSplit;
                    splitterLine_ = gfx::Rect(edge, a->y, edge, a->y + a->dy);
                    splitterStartX_ = edge;
                    break;
                }
                if (c == dcHSplit)
                    break;
            }
        }
    }
    SetDesignCursor(c);
}

void TrpDesignerPage::applyChange(const std::function<void()>& change)
{
    // In frame mode the objects are outlines painted as overlays, so a full repaint request is
    // enough. Otherwise the selection's area before and after the change is repainted, which
    // covers both the area the objects left and the area they now occupy.
    if (FDesigner->ShapeMode == smFrame) {
        change();
        requestRepaint(rect());
        return;
    }
    QRegion region = selectionArea();
    change();
    region += selectionArea();
    Draw(10000, &region);
}

void TrpDesignerPage::groupResize(int dx, int dy)
{
    // OldRect is the group's current frame and OldRect1 its frame when the group was taken; the
    // scale factors are their size ratios, falling back to 1 for an empty original.
    session().OldRect.Right += dx;
    session().OldRect.Bottom += dy;
    const double kx = session().OldRect1.Width() != 0 ? double(session().OldRect.Width()) / session().OldRect1.Width() : 1.0;
    const double ky = session().OldRect1.Height() != 0 ? double(session().OldRect.Height()) / session().OldRect1.Height() : 1.0;
    for (auto it = groupSaved_.cbegin(); it != groupSaved_.cend(); ++it) {
        TrpView* v = it.key();
        const gfx::TRect& s = it.value(); // Left, Top = x0, y0; Right, Bottom = dx0, dy0
        // Each member is scaled from its saved geometry about LeftTop. The width is taken as the
        // difference of the rounded ends, so members that shared an edge still do. For kx = 1.5,
        // LeftTop.X = 0, x0 = 10 and dx0 = 20, this gives x = 15 and dx = 45 - 15 = 30.
        const double a = (s.Left - LeftTop.X) * kx, b = s.Right * kx;
        v->x = rpRound(a) + LeftTop.X;
        v->dx = rpRound(a + b) - rpRound(a);
        const double c = (s.Top - LeftTop.Y) * ky, d = s.Bottom * ky;
        v->y = rpRound(c) + LeftTop.Y;
        v->dy = rpRound(c + d) - rpRound(c);
    }
}

void TrpDesignerPage::resizeOne(int mx, int my)
{
    TrpView* v = singleSelected();
    if (!v)
        return;
    // The handle is chosen on the first resizing move. LastX/LastY still hold the press point, and
    // the cursor says which pair of opposite marks applies; a press within 3 pixels of the first
    // mark takes it, and any other press takes the opposite mark.
    if (Handle == 0) {
        const int r = v->x + v->dx, midX = v->x + v->dx / 2, midY = v->y + v->dy / 2;
        switch (cursor_) {
        case dcSizeNWSE: Handle = near(LastX, LastY, v->x, v->y, 3) ? 1 : 2; break;
        case dcSizeNESW: Handle = near(LastX, LastY, r, v->y, 3) ? 3 : 4; break;
        case dcSizeWE: Handle = near(LastX, LastY, v->x, midY, 3) ? 5 : 6; break;
        case dcSizeNS: Handle = near(LastX, LastY, midX, v->y, 3) ? 7 : 8; break;
        default: return;
        }
    }
    // A move of the left or top edge shifts the position and shrinks the size by the same amount,
    // so the opposite edge stays put; for handle 1 with mx = 5, x grows by 5 and dx shrinks by 5.
    switch (Handle) {
    case 1: v->x += mx; v->dx -= mx; v->y += my; v->dy -= my; break;
    case 2: v->dx += mx; v->dy += my; break;
    case 3: v->y += my; v->dx += mx; v->dy -= my; break;
    case 4: v->x += mx; v->dx -= mx; v->dy += my; break;
    case 5: v->x += mx; v->dx -= mx; break;
    case 6: v->dx += mx; break;
    case 7: v->y += my; v->dy -= my; break;
    case 8: v->dy += my; break;
    }
}

void TrpDesignerPage::MMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (!FDesigner->Page)
        return;
    DFlag = true;
    if (session().FirstMove && Pressed && !RFlag) {
        int dx = x - LastX, dy = y - LastY;
        // The undo action is recorded before anything moves, and only once the pointer has gone at
        // least one grid step, so a press with tiny jitter leaves no undo entry.
        if ((dx != 0 || dy != 0) && GridStep(dx, dy)) {
            session().FirstMove = false;
            // The objects a band drags along belong to the same undo step as the band.
            if (cursor_ == dcDefault && Mode == mdSelect)
                dragAlongBand(shift, dx, dy);
            FDesigner->AddUndoAction(acEdit);
        }
    }
    // With no button down, the tool chosen sets the mode. The insert tools show an outline at the
    // default size that follows the pointer; the band tool uses the page width with a height of
    // 40.
    if (!Pressed) {
        if (FDesigner->LineToolDown()) {
            Mode = mdSelect;
            SetDesignCursor(dcPencil);
        } else if (FDesigner->ArrowToolDown()) {
            Mode = mdSelect;
            if (cursor_ == dcCross || cursor_ == dcPencil)
                SetDesignCursor(dcDefault);
        } else {
            Mode = mdInsert;
            if (cursor_ != dcCross) {
                int sx = x, sy = y;
                RoundCoord(sx, sy);
                int w = width(), h = 40;
                if (!FDesigner->BandToolDown())
                    FDesigner->GetDefaultSize(w, h);
                session().OldRect = gfx::Rect(sx, sy, sx + w, sy + h);
                ShowOutline(true);
                SetDesignCursor(dcCross);
            }
        }
    }
    // While inserting, the outline is erased, moved to the snapped pointer and drawn again.
    // PositionOnly is set only around the position box repaint.
    if (Mode == mdInsert && !Pressed) {
        ShowOutline(false);
        RoundCoord(x, y);
        gfx::OffsetRect(session().OldRect, x - session().OldRect.Left, y - session().OldRect.Top);
        ShowOutline(true);
        session().PositionOnly = true;
        FDesigner->RepaintPositionBox();
        session().PositionOnly = false;
        return;
    }
    if (!Pressed) {
        if (Mode == mdSelect && !FDesigner->LineToolDown())
            hoverCursor(x, y);
        return;
    }
    if (cursor_ == dcPencil) {
        int dx = x - LastX, dy = y - LastY;
        // The line's end moves by whole grid steps, and LastX/LastY advance by the same cut
        // amount, so the remainder below a step carries into the next move.
        if (!GridStep(dx, dy))
            return;
        ShowLine(false);
        session().OldRect.Right += dx;
        session().OldRect.Bottom += dy;
        ShowLine(true);
        LastX += dx;
        LastY += dy;
        return;
    }
    if (RFlag) {
        ShowOutline(false);
        if (cursor_ == dcCross)
            RoundCoord(x, y);
        // The rubber band or insert rectangle runs from its fixed anchor to the pointer, which is
        // snapped only when inserting.
        session().OldRect = gfx::Rect(session().OldRect.Left, session().OldRect.Top, x, y);
        ShowOutline(true);
        if (cursor_ == dcCross) {
            session().PositionOnly = true;
            FDesigner->RepaintPositionBox();
            session().PositionOnly = false;
        }
        return;
    }
    if (Mode != mdSelect)
        return;
    int dx = x - LastX, dy = y - LastY;
    if (session().GroupFrame && cursor_ == dcHSplit) {
        // The splitter moves only sideways. The objects change only on release, when the total
        // shift is applied.
        dy = 0;
        if (!GridStep(dx, dy))
            return;
        ShowSplitter(false);
        gfx::OffsetRect(splitterLine_, dx, 0);
        ShowSplitter(true);
        LastX += dx;
        return;
    }
    if (session().GroupFrame && isSizeCursor(cursor_)) {
        if (!GridStep(dx, dy))
            return;
        applyChange([&] { groupResize(dx, dy); });
    } else if (cursor_ == dcDefault && session().SelectedCount > 0) {
        if (!GridStep(dx, dy))
            return;
        // The band drag-along runs again here for presses whose first move came before FirstMove
        // was set; after this, FirstBandMove is cleared so it cannot run later in the drag.
        dragAlongBand(shift, dx, dy);
        FirstBandMove = false;
        auto move = [&] {
            for (TrpView* v : CurPageObjects())
                if (v->Selected) {
                    v->x += dx;
                    v->y += dy;
                }
        };
        // In smAll mode the selected objects are painted once into a layer, and each step only
        // shifts that layer and repaints its old and new bounds.
        if (FDesigner->ShapeMode == smAll) {
            // The moved objects look the same: their picture moves instead of being painted again.
            if (!layerActive_)
                buildDragLayer();
            const QRect before = layerBounds_.translated(layerOffset_);
            move();
            layerOffset_ += QPoint(dx, dy);
            requestRepaint(QRegion(before) + QRegion(layerBounds_.translated(layerOffset_)));
        } else {
            applyChange(move);
        }
    } else if (session().SelectedCount == 1 && isSizeCursor(cursor_)) {
        if (!GridStep(dx, dy))
            return;
        applyChange([&] { resizeOne(dx, dy); });
    } else {
        return;
    }
    // LastX/LastY advance by the movement applied, not to the pointer, so the part below a grid
    // step is kept for later moves.
    LastX += dx;
    LastY += dy;
    FDesigner->RepaintPositionBox();
}

void TrpDesignerPage::insertObject()
{
    Mode = mdSelect;
    ShowOutline(false);
    // A click without a drag leaves OldRect empty, so the default-size outline saved at the press
    // is used instead.
    if (session().OldRect.Width() == 0 && session().OldRect.Height() == 0)
        session().OldRect = session().OldRect1;
    NormalizeRect(session().OldRect);
    RFlag = false;
    TrpReport* report = FDesigner->Report();
    const int tag = FDesigner->InsertToolTag();
    std::unique_ptr<TrpView> made;
    if (tag == gtBand) {
        int bandType = FDesigner->FirstFreeBandType();
        // When no band type is chosen, made stays empty: nothing is inserted, but the tool is
        // still reset below.
        if (FDesigner->ChooseBandType(bandType)) {
            auto band = std::make_unique<TrpBandView>();
            band->SetBandType(bandType);
            band->BaseName = rpBandBaseName(bandType);
            made = std::move(band);
        }
    } else if (tag == gtSubReport) {
        auto sub = std::make_unique<TrpSubReportView>();
        // The sub-report refers to the page that Add appends, whose index is the page count before
        // the call.
        sub->SubPage = report->Pages->Count();
        report->Pages->Add();
        made = std::move(sub);
    } else if (tag >= 0 && tag < gtAddIn) {
        made = rpCreateObject(tag, QString());
    } else if (tag >= gtAddIn && tag - gtAddIn < rpAddInsCount()) {
        made = rpCreateObject(gtAddIn, rpAddIns()[tag - gtAddIn].ClassName);
    }
    if (made) {
        TrpView* v = CurPageObjects().append(std::move(made));
        v->CreateUniqueName();
        // A rectangle that is flat in either direction becomes 40 by 40, or the default size for a
        // memo.
        if (session().OldRect.Width() == 0 || session().OldRect.Height() == 0) {
            int w = 40, h = 40;
            if (v->Typ == gtMemo)
                FDesigner->GetDefaultSize(w, h);
            session().OldRect.Right = session().OldRect.Left + w;
            session().OldRect.Bottom = session().OldRect.Top + h;
        }
        FDesigner->Unselect();
        v->SetBounds(session().OldRect.Left, session().OldRect.Top, session().OldRect.Width(), session().OldRect.Height());
        // A cross band wider than the page minus 10 pixels is narrowed to 40.
        if (auto* band = dynamic_cast<TrpBandView*>(v); band && band->IsCross() && v->dx > width() - 10)
            v->dx = 40;
        v->FrameWidth = session().LastStyle.FrameWidth;
        v->FrameColor = session().LastStyle.FrameColor;
        v->FillColor = session().LastStyle.FillColor;
        v->Selected = true;
        // Bands take the last frame width and colours but not the frame type; memos also take the
        // last font and alignment, and the font name only when one is stored.
        if (v->Typ != gtBand)
            v->FrameTyp = session().LastStyle.FrameTyp;
        if (auto* memo = dynamic_cast<TrpMemoView*>(v)) {
            if (!session().LastStyle.FontName.isEmpty())
                memo->Font.SetName(session().LastStyle.FontName);
            memo->Font.SetSize(session().LastStyle.FontSize);
            memo->Font.SetColor(session().LastStyle.FontColor);
            memo->Font.SetStyle(rpSetFontStyle(session().LastStyle.FontStyle));
            memo->Adjust = session().LastStyle.Adjust;
        }
        session().SelectedCount = 1;
        session().ReferenceView = v;
        FDesigner->SendBandsToBack();
        GetMultipleSelected();
        // A new band is redrawn on the whole page, since SendBandsToBack has just reordered the
        // objects; any other object repaints only its extended clip region.
        if (v->Typ == gtBand) {
            Draw(10000);
        } else {
            const QRegion area = v->GetClipRgn(rtExtended);
            Draw(10000, &area);
        }
        FDesigner->SelectionChanged();
        FDesigner->AddUndoAction(acInsert);
        if (FDesigner->EditAfterInsert)
            FDesigner->ShowEditor();
    }
    // Unless sticky insert is on, the tool returns to the arrow; otherwise the outline is shown
    // again for the next insert.
    if (!session().StickyInsert) {
        FDesigner->PressArrowTool();
        SetDesignCursor(dcDefault);
    } else {
        ShowOutline(true);
    }
}

void TrpDesignerPage::insertLine()
{
    ShowLine(false);
    TrpView* v = CurPageObjects().append(rpCreateObject(gtLine, QString()));
    v->CreateUniqueName();
    const int x1 = session().OldRect.Left, y1 = session().OldRect.Top, x2 = session().OldRect.Right, y2 = session().OldRect.Bottom;
    v->SetBounds(x1, y1, x2 - x1, y2 - y1);
    // The longer extent decides the orientation, and negative extents are made positive. A
    // horizontal line drawn leftwards starts at the end point's x: from (100, 50) to (40, 52), dx
    // = -60 becomes 60 and x becomes 40.
    const bool horizontal = std::abs(v->dx) > std::abs(v->dy);
    if (v->dx < 0) {
        v->dx = -v->dx;
        if (horizontal)
            v->x = x2;
    }
    if (v->dy < 0) {
        v->dy = -v->dy;
        if (!horizontal)
            v->y = y2;
    }
    FDesigner->Unselect();
    v->Selected = true;
    // A line takes the last line width, not the last frame width.
    v->FrameWidth = session().LastStyle.LineWidth;
    v->FrameColor = session().LastStyle.FrameColor;
    session().SelectedCount = 1;
    session().ReferenceView = v;
    GetMultipleSelected();
    const QRegion area = v->GetClipRgn(rtExtended);
    Draw(10000, &area);
    FDesigner->SelectionChanged();
    FDesigner->AddUndoAction(acInsert);
}

void TrpDesignerPage::MUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (!FDesigner->Page)
        return;
    const bool wasPressed = Pressed;
    if (button != Qt::LeftButton) {
        // Only the left button edits; a middle drag just ends.
        if (button == Qt::MiddleButton && wasPressed) {
            Pressed = false;
            dropDragLayer();
            ShowShapes(false);
            Draw(topSelectedIndex());
        }
        return;
    }
    Pressed = false;
    if (FDesigner->ShapeMode == smFrame)
        ShowShapes(false);
    // The page was painted without the dragged objects. When no drag happened or nothing is
    // selected, the page is painted again in full once the layer is dropped.
    if (layerActive_) {
        dropDragLayer();
        if (!DFlag || session().SelectedCount == 0)
            Draw(10000);
    }
    // A press that was swallowed, or that never set Pressed, ends here without editing.
    if (!wasPressed) {
        DFlag = false;
        return;
    }
    if (cursor_ == dcCross) {
        insertObject();
    } else if (cursor_ == dcPencil) {
        insertLine();
    } else if (RFlag) {
        ShowOutline(false);
        RFlag = false;
        NormalizeRect(session().OldRect);
        // The rubber band selects each non-band object that touches or crosses the normalized
        // rectangle; objects selected before stay selected and are added to the count.
        for (TrpView* v : CurPageObjects())
            if (v->Typ != gtBand && v->x <= session().OldRect.Right && v->x + v->dx >= session().OldRect.Left && v->y <= session().OldRect.Bottom &&
                v->y + v->dy >= session().OldRect.Top) {
                v->Selected = true;
                ++session().SelectedCount;
            }
        GetMultipleSelected();
        FDesigner->SelectionChanged();
        ShowMarks(true);
    } else if (session().GroupFrame && cursor_ == dcHSplit) {
        ShowSplitter(false);
        // The shared edge moves by the total splitter travel, but only when both widths stay
        // positive. With d = 10, the left dx goes from 50 to 60 and the right x from 150 to 160 as
        // its dx goes from 40 to 30.
        const int d = splitterLine_.Left - splitterStartX_;
        if (leftObject_ && rightObject_ && leftObject_->dx + d > 0 && rightObject_->dx - d > 0) {
            leftObject_->dx += d;
            rightObject_->x += d;
            rightObject_->dx -= d;
        }
        GetMultipleSelected();
        Draw(topSelectedIndex());
    } else if (session().GroupFrame && isSizeCursor(cursor_)) {
        Draw(topSelectedIndex());
    } else if (!DFlag) {
        ShowMarks(true);
    } else if (session().SelectedCount == 1) {
        TrpView* v = singleSelected();
        NormalizeCoord(v);
        // Resized is sent only when a handle changed the size, not after a plain move.
        if (Handle != 0)
            v->Resized();
        Draw(topSelectedIndex());
        FDesigner->ShowPosition();
    } else if (session().SelectedCount > 1) {
        Draw(topSelectedIndex());
        GetMultipleSelected();
        FDesigner->ShowPosition();
    } else {
        ShowMarks(true);
    }
    DFlag = false;
    // Handle is cleared so the next resize picks its handle afresh.
    Handle = 0;
}

void TrpDesignerPage::DClick()
{
    // Pressed is cleared so moving after a double click does not drag. With several objects
    // selected, nothing opens and skip_ is left as it was.
    Pressed = false;
    if (session().SelectedCount == 0) {
        skip_ = true;
        FDesigner->PageOptions();
    } else if (session().SelectedCount == 1) {
        skip_ = true;
        FDesigner->ShowEditor();
    }
}

// "Master data" gives "MasterData".
QString rpBandBaseName(int bandType)
{
    QString name = rpBandNames(bandType);
    const int space = name.indexOf(QLatin1Char(' '));
    // Only the first space is removed, and the letter after it is uppercased when there is one.
    if (space >= 0) {
        name.remove(space, 1);
        if (space < name.size())
            name[space] = name[space].toUpper();
    }
    return name;
}

/*
 * Keeps a design page's owned views and its paper. TrpViewList holds the views as unique pointers
 * in z-order; it hands out raw pointers for reading, while insertion, removal and moves go through
 * its own operations. TrpPage passes its paper to the shared printer in ChangePaper and copies
 * back what the printer chose, with the printable geometry in PrnInfo. Its margins come from that
 * geometry unless the page sets its own. The stream record is read and range-checked before the
 * paper is applied, and it is written in the same field order without the legacy bytes.
 */
#include "report/rpPage.h"

#include "report/rpStream.h"
#include "report/rpView.h"

#include <algorithm>
#include <utility>

TrpViewList::TrpViewList() = default;

TrpViewList::~TrpViewList()
{
    clear();
}

// std::exchange leaves other's vector empty, so other's destructor frees nothing.
TrpViewList::TrpViewList(TrpViewList&& other) noexcept : views_(std::exchange(other.views_, {})) {}

TrpViewList& TrpViewList::operator=(TrpViewList&& other) noexcept
{
    if (this != &other) {
        // This list's own views are freed before other's are taken over; the self check keeps a
        // list from freeing what it is about to take.
        clear();
        views_ = std::exchange(other.views_, {});
    }
    return *this;
}

int TrpViewList::indexOf(const TrpView* view) const
{
    for (size_t i = 0; i < views_.size(); ++i)
        if (views_[i].get() == view)
            return int(i);
    return -1;
}

QList<TrpView*> TrpViewList::toList() const
{
    QList<TrpView*> out;
    out.reserve(size());
    for (const auto& v : views_)
        out.append(v.get());
    return out;
}

void TrpViewList::insertView(int index, std::unique_ptr<TrpView> view)
{
    Q_ASSERT(view && index >= 0 && index <= size());
    views_.insert(views_.begin() + index, std::move(view));
}

std::unique_ptr<TrpView> TrpViewList::takeAt(int index)
{
    // There is no bounds check, so index must lie in 0 to size()-1.
    std::unique_ptr<TrpView> taken = std::move(views_[size_t(index)]);
    views_.erase(views_.begin() + index);
    return taken;
}

void TrpViewList::removeAt(int index)
{
    takeAt(index);
}

void TrpViewList::move(int from, int to)
{
    // rotate carries the one view from its slot to the target slot and shifts the views between by
    // one. On A B C D, from 1 to 3 gives A C D B, and from 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(views_.begin() + from, views_.begin() + from + 1, views_.begin() + to + 1);
    else if (to < from)
        std::rotate(views_.begin() + to, views_.begin() + from, views_.begin() + from + 1);
}

void TrpViewList::clear()
{
    // Out of the list before they are freed: no view's end meets a list holding freed ones.
    Store gone = std::exchange(views_, {});
}

TrpPage::TrpPage(int size, int width, int height, int orientation)
{
    ChangePaper(size, width, height, orientation);
}

TrpPage::~TrpPage()
{
    Clear();
    // The global current-page pointer is cleared so it never points at a freed page.
    if (CurPage == this)
        CurPage = nullptr;
}

void TrpPage::ChangePaper(int size, int width, int height, int orientation)
{
    TrpPrinter& prn = Prn();
    prn.SetPrinterInfo(size, width, height, orientation);
    prn.FillPrnInfo(PrnInfo);
    pgSize = prn.PaperSize;
    pgWidth = prn.PaperWidth;
    pgHeight = prn.PaperHeight;
    pgOr = quint8(prn.Orientation);
}

int TrpPage::TopMargin() const
{
    if (!UseMargins)
        return 0;
    // A zero margin falls back to the printer's offset: Top 0 with Ofy 50 gives 50, while Top 30
    // gives 30.
    return pgMargins.Top != 0 ? pgMargins.Top : PrnInfo.Ofy;
}

int TrpPage::LeftMargin() const
{
    if (!UseMargins)
        return 0;
    return pgMargins.Left != 0 ? pgMargins.Left : PrnInfo.Ofx;
}

int TrpPage::RightMargin() const
{
    if (!UseMargins)
        return PrnInfo.Pgw;
    // The right edge is returned as an x position. A set margin counts in from the paper width, so
    // Pgw 2100 with Right 100 gives 2000; otherwise the edge is the end of the printable area, Ofx
    // + Pw.
    return pgMargins.Right != 0 ? PrnInfo.Pgw - pgMargins.Right : PrnInfo.Ofx + PrnInfo.Pw;
}

int TrpPage::ColumnWidth() const
{
    // Edges at 100 and 1900 with ColCount 3 give 600 per column; a ColCount of 0 or below divides
    // by 1.
    return (RightMargin() - LeftMargin()) / std::max(1, int(ColCount));
}

int TrpPage::BottomMargin() const
{
    if (!UseMargins)
        return PrnInfo.Pgh;
    // This is a y position like RightMargin: Pgh less a set bottom margin, otherwise Ofy + Ph.
    return pgMargins.Bottom != 0 ? PrnInfo.Pgh - pgMargins.Bottom : PrnInfo.Ofy + PrnInfo.Ph;
}

void TrpPage::Clear()
{
    Objects.clear();
}

void TrpPage::Delete(int index)
{
    Objects.removeAt(index);
}

int TrpPage::FindObjectByID(int id) const
{
    for (int i = 0; i < Objects.size(); ++i)
        if (Objects[i]->ID == id)
            return i;
    return -1;
}

TrpView* TrpPage::FindObject(const QString& name) const
{
    for (TrpView* v : Objects)
        if (v->Name.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return nullptr;
}

void TrpPage::LoadFromStream(QIODevice& s)
{
    pgSize = rpReadInt(s);
    pgWidth = rpReadInt(s);
    pgHeight = rpReadInt(s);
    pgMargins = rpReadRect(s);
    pgOr = rpReadByte(s);
    // Records older than version 23 carry six bytes here, and they are skipped.
    if (rpVersion < 23)
        rpSkip(s, 6);
    PrintToPrevPage = rpReadBool(s);
    UseMargins = rpReadBool(s);
    ColCount = rpReadInt(s);
    ColGap = rpReadInt(s);
    // The margins and the column gap must be sane coordinates before any of them is used.
    for (qint32 v : {pgMargins.Left, pgMargins.Top, pgMargins.Right, pgMargins.Bottom, ColGap})
        if (!rpSaneCoordinate(v))
            throw ErpStreamError("Page margins out of range");
    // A paper of no size divides the layout by zero, one of kilometres overflows it, and every column
    // is a pass of the page formation.
    if (pgSize < 0 || pgSize > rplimits::PaperCode || pgWidth < 0 || pgWidth > rplimits::PaperExtent || pgHeight < 0 ||
        pgHeight > rplimits::PaperExtent || (pgSize == rpCustomPaper && (pgWidth == 0 || pgHeight == 0)) || pgOr > 1)
        throw ErpStreamError("Page paper out of range");
    if (ColCount < 0 || ColCount > rplimits::Columns)
        throw ErpStreamError("Page columns out of range");
    // The paper is applied only after every check passes, so a rejected record never reaches the
    // printer. After this call, pgSize, pgWidth, pgHeight and pgOr hold what the printer reports,
    // not the raw values read.
    ChangePaper(pgSize, pgWidth, pgHeight, pgOr);
}

void TrpPage::SaveToStream(QIODevice& s) const
{
    rpWriteInt(s, pgSize);
    rpWriteInt(s, pgWidth);
    rpWriteInt(s, pgHeight);
    rpWriteRect(s, pgMargins);
    rpWriteByte(s, pgOr);
    // The skipped legacy bytes are never written back.
    rpWriteBool(s, PrintToPrevPage);
    rpWriteBool(s, UseMargins);
    rpWriteInt(s, ColCount);
    rpWriteInt(s, ColGap);
}

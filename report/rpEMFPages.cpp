/*
 * Keeps prepared pages as a list of TrpPageInfo records, each holding paper settings and a byte
 * stream of objects. The stream is a version byte, then for each object its kind byte, a class
 * name when the kind is gtAddIn, and its saved data. ObjectsToPage turns a stream into a TrpPage
 * for drawing, PageToObjects rewrites the stream from it, and Draw builds the page on demand.
 * SaveToStream and LoadFromStream handle the file form: a compression flag, the printer name, the
 * page count, then a record per page headed by its absolute end offset. LoadOldForm reads the
 * older form, in which each page is one vector picture.
 */
#include "report/rpEMFPages.h"

#include "platform/graphics/Canvas.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpPages.h"
#include "report/rpPrinter.h"
#include "report/rpStream.h"
#include "report/rpView.h"

#include <QPaintDevice>

namespace {

// Reads the next object record of a page stream; null at its end.
std::unique_ptr<TrpView> readObject(QIODevice& s)
{
    // End of stream is the normal stop. An unknown kind throws, and callers take that as the end
    // of the readable objects.
    if (s.pos() >= s.size())
        return nullptr;
    const quint8 typ = rpReadByte(s);
    const QString className = typ == gtAddIn ? rpReadStringV(s) : QString();
    std::unique_ptr<TrpView> view = rpCreateObject(typ, className);
    if (!view)
        throw ErpStreamError("Unknown object kind");
    // Objects load in printing mode; ObjectsToPage switches them to designing once they are read.
    view->StreamMode = smPrinting;
    view->LoadFromStream(s);
    return view;
}

std::unique_ptr<QBuffer> newStream()
{
    auto b = std::make_unique<QBuffer>();
    b->open(QIODevice::ReadWrite);
    return b;
}

} // namespace

// Each page info starts with an open, empty read-write buffer.
TrpPageInfo::TrpPageInfo() : Stream(newStream()) {}
TrpPageInfo::~TrpPageInfo() = default;

TrpCompressor& rpCompressor()
{
    static TrpCompressor compressor;
    return compressor;
}

TrpEMFPages::TrpEMFPages(TrpReportBody* report) : report_(report) {}

TrpEMFPages::~TrpEMFPages()
{
    Clear();
}

void TrpEMFPages::Clear()
{
    while (!pages_.empty())
        Delete(0);
}

void TrpEMFPages::Delete(int i)
{
    pages_.erase(pages_.begin() + i);
}

void TrpEMFPages::Insert(int index, TrpPage* page)
{
    // The stream starts with only the version byte, so a page nothing was added to reads back as
    // no objects. Any out-of-range index, negative included, appends.
    auto info = std::make_unique<TrpPageInfo>();
    rpWriteByte(*info->Stream, rpCurrentVersion);
    info->pgSize = quint16(page->pgSize);
    info->pgWidth = page->pgWidth;
    info->pgHeight = page->pgHeight;
    info->pgOr = page->pgOr;
    info->pgMargins = page->UseMargins;
    info->PrnInfo = page->PrnInfo;
    if (index < 0 || index >= Count())
        pages_.push_back(std::move(info));
    else
        pages_.insert(pages_.begin() + index, std::move(info));
}

void TrpEMFPages::ObjectsToPage(int i)
{
    TrpPageInfo& p = *pages_[i];
    // The page is rebuilt from the stream on each call, replacing any earlier Page.
    p.Page = std::make_unique<TrpPage>(p.pgSize, p.pgWidth, p.pgHeight, p.pgOr);
    TrpRecordSource s(p.Stream->buffer());
    try {
        // An empty stream gives a page with no objects; this return also skips the seek below.
        if (s.size() == 0)
            return;
        // The global rpVersion takes the page's version byte before its records are read.
        rpVersion = rpReadByte(s);
        while (auto view = readObject(s)) {
            view->StreamMode = smDesigning;
            p.Page->Objects.append(std::move(view));
            ++ObjectsMade;
        }
    } catch (const std::exception&) {
        // A damaged page keeps the objects read before the damage.
    }
    // Leaves the stream at its end, so later records are appended after the existing ones.
    p.Stream->seek(p.Stream->size());
}

void TrpEMFPages::PageToObjects(int i)
{
    TrpPageInfo& p = *pages_[i];
    // A fresh buffer replaces the old stream, so the page is written anew, not appended to; with
    // no Page it holds only the version byte.
    p.Stream = newStream();
    QBuffer& s = *p.Stream;
    rpWriteByte(s, rpCurrentVersion);
    if (!p.Page)
        return;
    for (TrpView* v : p.Page->Objects) {
        v->StreamMode = smPrinting;
        rpWriteByte(s, v->Typ);
        if (v->Typ == gtAddIn)
            rpWriteString(s, v->ClassName());
        v->Memo1 = v->Memo;
        v->SaveToStream(s);
        v->StreamMode = smDesigning;
    }
}

void TrpEMFPages::Draw(int i, gfx::TCanvas* canvas, const gfx::TRect& drawRect)
{
    TrpPageInfo& p = *pages_[i];
    QPainter* painter = canvas->Painter();
    // Printing is recognised by the painter drawing on the printer device; only then are objects
    // drawn without the clip test.
    const bool printing = painter && painter->device() && painter->device() == Prn().PrintingOn;
    // Drawn as printed even inside a designer's event: the engine's names are put back.
    const TrpStateScope drawing;
    DocMode = dmPrinting;
    DisableDrawing = false;
    // A hidden page drops its objects; they are made again from the stream when it is shown.
    if (!p.Visible) {
        p.Page.reset();
        return;
    }
    if (!p.Page)
        ObjectsToPage(i);
    // Scale from page units to the target rect: with a PrnInfo width of 2000 and a rect 1000
    // pixels wide, kx is 0.5. A zero page size keeps the scale at 1.
    const double kx = p.PrnInfo.Pgw ? double(drawRect.Width()) / p.PrnInfo.Pgw : 1.0;
    const double ky = p.PrnInfo.Pgh ? double(drawRect.Height()) / p.PrnInfo.Pgh : 1.0;
    const TrpRenderState render{kx, ky, drawRect.Left, drawRect.Top, printing};
    const gfx::TRect clip = canvas->ClipRect();
    for (TrpView* v : p.Page->Objects) {
        // On screen, each object's box is grown by 10 pixels on every side and tested against the
        // clip rect; objects wholly outside it are skipped.
        if (!printing) {
            const gfx::TRect box(rpRound(v->x * kx + drawRect.Left - 10), rpRound(v->y * ky + drawRect.Top - 10),
                                 rpRound((v->x + v->dx) * kx + drawRect.Left + 10),
                                 rpRound((v->y + v->dy) * ky + drawRect.Top + 10));
            gfx::TRect common;
            if (!gfx::IntersectRect(common, box, clip))
                continue;
        }
        v->Draw(canvas, render);
    }
}

void TrpEMFPages::ExportData(int i)
{
    // Objects are made from the stream only to export their data and are dropped right after. A
    // read error ends the page without an error.
    TrpRecordSource s(pages_[i]->Stream->buffer());
    try {
        if (s.size() > 0) {
            rpVersion = rpReadByte(s);
            while (auto view = readObject(s))
                view->ExportData();
        }
    } catch (const std::exception&) {
    }
    pages_[i]->Stream->seek(pages_[i]->Stream->size());
}

void TrpEMFPages::SaveToStream(QIODevice& s)
{
    // Compression is off, so the flag byte is 0 and the page stream bytes are written as they are.
    const bool compressed = rpCompressor().Enabled;
    rpWriteByte(s, compressed ? 1 : 0);
    rpWriteString(s, Prn().Printers.value(Prn().PrinterIndex));
    rpWriteInt(s, Count());
    for (auto& p : pages_) {
        // A zero placeholder for the record's end offset is written first and patched once the
        // record is complete; the offset is absolute within s.
        const qint64 patch = s.pos();
        rpWriteInt(s, 0);
        rpWriteWord(s, p->pgSize);
        rpWriteInt(s, p->pgWidth);
        rpWriteInt(s, p->pgHeight);
        rpWriteByte(s, p->pgOr);
        rpWriteByte(s, p->pgMargins ? 1 : 0);
        p->Stream->seek(0);
        if (compressed)
            rpCompressor().Compress(*p->Stream, s);
        else
            rpWriteBytes(s, p->Stream->data());
        // The page stream goes back to its end for later appends.
        p->Stream->seek(p->Stream->size());
        const qint64 end = s.pos();
        s.seek(patch);
        rpWriteInt(s, qint32(end));
        s.seek(end);
    }
}

namespace {

// A page's record head in both file forms: where the record ends, then its paper.
qint32 readPageHeader(QIODevice& s, TrpPageInfo& p)
{
    // The end offset is checked against the position after the paper fields, and against the
    // stream size, before any byte of the record's body is read.
    const qint32 end = rpReadInt(s);
    p.pgSize = rpReadWord(s);
    p.pgWidth = rpReadInt(s);
    p.pgHeight = rpReadInt(s);
    p.pgOr = rpReadByte(s);
    p.pgMargins = rpReadByte(s) != 0;
    if (end < s.pos())
        throw ErpStreamError("Page end before its start");
    if (end > s.size())
        throw ErpStreamCutShort();
    return end;
}

} // namespace

void TrpEMFPages::LoadFromStream(QIODevice& s)
{
    Clear();
    const qint64 start = s.pos();
    const quint8 compressed = rpReadByte(s);
    // Flag 0, 1 or 255 means the current form. Any other first byte is taken as the start of the
    // older form, which is read again from start.
    if (compressed >= 2 && compressed != 255) {
        s.seek(start);
        LoadOldForm(s);
        return;
    }
    report_->SetPrinterTo(rpReadString(s));
    const qint32 count = rpReadInt(s);
    for (qint32 k = 0; k < count; ++k) {
        auto p = std::make_unique<TrpPageInfo>();
        const qint32 end = readPageHeader(s, *p);
        const QByteArray bytes = rpReadBytes(s, end - s.pos());
        // Only uncompressed bytes are kept. With flag 1 or 255 the bytes are read but dropped, and
        // the page stream stays empty, so the page shows no objects.
        if (compressed == 0)
            p->Stream->write(bytes);
        // PrnInfo comes from the printer set to the page's paper, not from the file.
        Prn().SetPrinterInfo(p->pgSize, p->pgWidth, p->pgHeight, p->pgOr);
        Prn().FillPrnInfo(p->PrnInfo);
        s.seek(end);
        pages_.push_back(std::move(p));
    }
}

void TrpEMFPages::LoadOldForm(QIODevice& s)
{
    QStringList printer;
    // The older form begins with a string list whose first line is the printer name.
    rpReadMemo22(s, printer);
    if (!printer.isEmpty())
        report_->SetPrinterTo(printer.first());
    const qint32 count = rpReadInt(s);
    for (qint32 k = 0; k < count; ++k) {
        auto p = std::make_unique<TrpPageInfo>();
        const qint32 end = readPageHeader(s, *p);
        const QByteArray metafile = rpReadBytes(s, end - s.pos());
        Prn().SetPrinterInfo(p->pgSize, p->pgWidth, p->pgHeight, p->pgOr);
        Prn().FillPrnInfo(p->PrnInfo);
        // The page becomes one picture of its full size holding the vector picture.
        TrpPictureView picture;
        picture.SetBounds(0, 0, p->PrnInfo.Pgw, p->PrnInfo.Pgh);
        picture.SetStoredPicture(TrpPictureView::pkMetafile, metafile);
        picture.StreamMode = smPrinting;
        // Written as an ordinary object stream (version byte, picture kind, picture data), so
        // ObjectsToPage reads it like any page.
        rpWriteByte(*p->Stream, rpCurrentVersion);
        rpWriteByte(*p->Stream, gtPicture);
        picture.SaveToStream(*p->Stream);
        pages_.push_back(std::move(p));
    }
}

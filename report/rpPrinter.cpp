/*
 * Keeps the engine's single printer state: the installed printers of the print service followed by
 * one default entry, the chosen index, and the paper code, orientation and dimensions of that
 * choice. Dimensions are held in tenths of a millimetre. For a service printer they are read back
 * from the toolkit printer after each change, so the fields show what it accepted. The default
 * entry takes its papers from the built-in table. Each question to the print service waits on the
 * service gate first, and FillPrnInfo and the PDF writer turn the same fields into design-pixel
 * page metrics and a full-page PDF layout.
 */
#include "report/rpPrinter.h"

#include "platform/system/PrintService.h"
#include "report/rpGlobals.h"
#include "report/rpStrings.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Paper codes with upright width and height in tenths of a millimetre (pageSizeOf divides by 10
// into millimetres). The default entry's paper list is this table in order, so a position here is
// also the index given to rpPaperName.
constexpr TrpPaper kPapers[] = {
    {1, 2159, 2794},
    {2, 2159, 2794},
    {3, 2794, 4318},
    {4, 4318, 2794},
    {5, 2159, 3556},
    {6, 1397, 2159},
    {7, 1842, 2667},
    {8, 2970, 4200},
    {9, 2100, 2970},
    {10, 2100, 2970},
    {11, 1480, 2100},
    {12, 2500, 3540},
    {13, 1820, 2570},
    {14, 2159, 3302},
    {15, 2150, 2750},
    {16, 2540, 3556},
    {17, 2794, 4318},
    {18, 2159, 2794},
    {19, 984, 2254},
    {20, 1048, 2413},
    {21, 1143, 2635},
    {22, 1207, 2794},
    {23, 1270, 2921},
    {24, 4318, 5588},
    {25, 5588, 8636},
    {26, 8636, 11176},
    {27, 1100, 2200},
    {28, 1620, 2290},
    {29, 3240, 4580},
    {30, 2290, 3240},
    {31, 1140, 1620},
    {32, 1140, 2290},
    {33, 2500, 3530},
    {34, 1760, 2500},
    {35, 1760, 1250},
    {36, 1100, 2300},
    {37, 984, 1905},
    {38, 921, 1651},
    {39, 3778, 2794},
    {40, 2159, 3048},
    {41, 2159, 3302},
    {42, 2500, 3530},
    {43, 1000, 1480},
    {44, 2286, 2794},
    {45, 2540, 2794},
    {46, 3810, 2794},
    {47, 2200, 2200},
    {50, 2413, 3048},
    {51, 2413, 3810},
    {52, 2969, 4572},
    {53, 2355, 3223},
    {54, 2159, 2794},
    {55, 2100, 2970},
    {56, 2413, 3048},
    {57, 2270, 3560},
    {58, 3050, 4870},
    {59, 2159, 3223},
    {60, 2100, 3300},
    {61, 1480, 2100},
    {62, 1820, 2570},
    {63, 3220, 4450},
    {64, 1740, 2350},
    {65, 2010, 2760},
    {66, 4200, 5940},
    {67, 2970, 4200},
    {68, 3220, 4450},
    {256, 0, 0},
};

// A code the toolkit knows gives its standard size, else the table's size for that code. Failing
// both, or for the custom code, the given width and height are used, each raised to at least 1 so
// the page is never empty: width 0 and height 2970 give 0.1 × 297 mm.
QPageSize pageSizeOf(int code, int width, int height)
{
    if (code != rpCustomPaper) {
        const QPageSize::PageSizeId id = QPageSize::id(code);
        if (id != QPageSize::Custom)
            return QPageSize(id);
        for (const TrpPaper& p : kPapers)
            if (p.Code == code)
                return QPageSize(QSizeF(p.Width / 10.0, p.Height / 10.0), QPageSize::Millimeter);
    }
    return QPageSize(QSizeF(qMax(1, width) / 10.0, qMax(1, height) / 10.0), QPageSize::Millimeter);
}

} // namespace

// Built once, on first call, in the table's order; ApplyDefaultSettings indexes kPapers with this
// table's positions, so the two must stay aligned.
const QList<TrpPaper>& rpPaperTable()
{
    static const QList<TrpPaper> table(std::begin(kPapers), std::end(kPapers));
    return table;
}

QString rpPaperName(int index)
{
    return rpLoadStr(55008 + index);
}

// With no toolkit printer the list holds only the default entry, which is chosen and takes its
// paper from the table.
TrpPrinter::TrpPrinter()
{
    SetPrinter(nullptr, {}, -1);
}

TrpPrinter::~TrpPrinter() = default;

// Installed printers come first and the default entry always last, so DefaultIndex is the list
// size minus one. The selection is clamped into the installed range: -1 with three printers gives
// 0. With no printer object or no names, only the default entry is listed and chosen.
void TrpPrinter::SetPrinter(QPrinter* printer, const QStringList& installed, int selected)
{
    Printers.clear();
    Printer = printer;
    if (printer && !installed.isEmpty()) {
        Printers = installed;
        PrinterIndex = qBound(0, selected, int(installed.size()) - 1);
        // The printer object asks the service for the printer it is given.
        if (sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
            Printer->setPrinterName(Printers[PrinterIndex]);
        // Reads the fields back even when the gate kept the printer's old name.
        ReadSettings();
    }
    Printers.append(rpLoadStr(55007));
    DefaultIndex = int(Printers.size()) - 1;
    if (!printer || installed.isEmpty()) {
        PrinterIndex = DefaultIndex;
        ApplyDefaultSettings();
    }
}

// An out-of-range index throws and leaves the choice as it was. Without a printer object a service
// entry only moves the index.
void TrpPrinter::SetPrinterIndex(int index)
{
    if (index < 0 || index >= Printers.size())
        throw ErpError(QStringLiteral("Printer index out of range: ") + QString::number(index));
    PrinterIndex = index;
    if (index == DefaultIndex) {
        ApplyDefaultSettings();
    } else if (Printer) {
        // A printer the service cannot be asked about now stays chosen; its job is told as not taken.
        if (sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
            Printer->setPrinterName(Printers[index]);
        ReadSettings();
    }
}

// A standard code fixes its own size, so only two custom papers also need equal dimensions.
bool TrpPrinter::IsEqual(int pgSize, int pgWidth, int pgHeight, int pgOr) const
{
    if (pgSize == rpCustomPaper && PaperSize == rpCustomPaper)
        return pgWidth == PaperWidth && pgHeight == PaperHeight && pgOr == Orientation;
    return pgSize == PaperSize && pgOr == Orientation;
}

// An unchanged paper returns before ApplySettings, so ApplyCount grows only on real changes.
void TrpPrinter::SetPrinterInfo(int pgSize, int pgWidth, int pgHeight, int pgOr)
{
    if (IsEqual(pgSize, pgWidth, pgHeight, pgOr))
        return;
    PaperSize = pgSize;
    PaperWidth = pgWidth;
    PaperHeight = pgHeight;
    Orientation = pgOr;
    ApplySettings();
}

// An unknown code falls to the last position; an empty list gives -1.
int TrpPrinter::GetArrayPos(int pgSize) const
{
    for (int i = 0; i < PaperSizesNum; ++i)
        if (PaperSizes[i] == pgSize)
            return i;
    return PaperSizesNum - 1;
}

// Orientation 1 means landscape, any other value portrait. The copy count goes back to 1, and
// reading back afterwards shows any size the printer did not take.
void TrpPrinter::ApplySettings()
{
    ++ApplyCount;
    if (IsDefault() || !Printer) {
        ApplyDefaultSettings();
        return;
    }
    Printer->setPageSize(pageSizeOf(PaperSize, PaperWidth, PaperHeight));
    Printer->setPageOrientation(Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    Printer->setCopyCount(1);
    ReadSettings();
}

// The paper list becomes the whole table. A custom paper keeps its dimensions; a table code takes
// the table's, swapped for landscape (2100 × 2970 becomes width 2970, height 2100). A code not in
// the table keeps its old dimensions.
void TrpPrinter::ApplyDefaultSettings()
{
    PaperNames.clear();
    PaperSizes.clear();
    for (int i = 0; i < rpPaperTable().size(); ++i) {
        PaperNames.append(rpPaperName(i));
        PaperSizes.append(quint16(kPapers[i].Code));
    }
    PaperSizesNum = int(PaperSizes.size());
    if (PaperSize == rpCustomPaper)
        return;
    for (const TrpPaper& p : kPapers) {
        if (p.Code == PaperSize) {
            PaperWidth = Orientation == 1 ? p.Height : p.Width;
            PaperHeight = Orientation == 1 ? p.Width : p.Height;
            return;
        }
    }
}

// A page size without a system code is recorded as custom. Dimensions come from device pixels:
// pixels / dpi × 254 gives tenths of a millimetre, so 4960 pixels at 600 dpi give about 2100.
void TrpPrinter::ReadSettings()
{
    Device = Printer->printerName();
    Driver.clear();
    Port.clear();
    const QPageLayout layout = Printer->pageLayout();
    const int id = layout.pageSize().windowsId();
    PaperSize = id > 0 ? id : rpCustomPaper;
    Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    const QRectF paper = Printer->paperRect(QPrinter::DevicePixel);
    const int res = qMax(1, Printer->resolution());
    PaperWidth = rpRound(paper.width() / res * 254);
    PaperHeight = rpRound(paper.height() / res * 254);
    const TPapers papers = papersOf(Device);
    PaperSizes = papers.Sizes;
    PaperNames = papers.Names;
    PaperSizesNum = int(PaperSizes.size());
}

// The list is cached by printer name only when the service supplied it. The standard fallback is
// rebuilt on each call, so a later answer can replace it. At most rplimits::PrinterPapers sizes
// are taken.
TrpPrinter::TPapers TrpPrinter::papersOf(const QString& printer)
{
    if (const auto known = papers_.constFind(printer); known != papers_.cend())
        return *known;
    TPapers papers;
    // Its own list when the service tells it (a printer information object asks it), else the standard one,
    // asked again next time.
    if (sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None) {
        for (const QPageSize& size : QPrinterInfo(*Printer).supportedPageSizes()) {
            if (papers.Sizes.size() >= rplimits::PrinterPapers)
                break;
            const int code = size.windowsId();
            papers.Sizes.append(quint16(code > 0 ? code : rpCustomPaper));
            papers.Names.append(size.name());
        }
    }
    if (!papers.Sizes.isEmpty())
        return *papers_.insert(printer, papers);
    for (int i = 0; i < rpPaperTable().size(); ++i) {
        papers.Sizes.append(quint16(kPapers[i].Code));
        papers.Names.append(rpPaperName(i));
    }
    return papers;
}

// Without a service printer the page comes from the stored paper, with a margin of 50 (5 mm) on
// each side, and the device-pixel P fields are left untouched. Otherwise the printer's paper and
// page rectangles fill the P fields and are scaled by design pixels per printer dot.
void TrpPrinter::FillPrnInfo(TrpPrnInfo& p) const
{
    if (IsDefault() || !Printer) {
        p.Pgw = rpRound(PaperWidth * rpDesignPixelsX / 254);
        p.Pgh = rpRound(PaperHeight * rpDesignPixelsY / 254);
        p.Ofx = rpRound(50 * rpDesignPixelsX / 254);
        p.Ofy = rpRound(50 * rpDesignPixelsY / 254);
        p.Pw = p.Pgw - 2 * p.Ofx;
        p.Ph = p.Pgh - 2 * p.Ofy;
        return;
    }
    const int res = qMax(1, Printer->resolution());
    const double kx = rpDesignPixelsX / res;
    const double ky = rpDesignPixelsY / res;
    const QRect paper = Printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = Printer->pageRect(QPrinter::DevicePixel).toRect();
    p.PPgw = paper.width();
    p.PPgh = paper.height();
    p.POfx = page.left() - paper.left();
    p.POfy = page.top() - paper.top();
    p.PPw = page.width();
    p.PPh = page.height();
    p.Pgw = rpRound(p.PPgw * kx);
    p.Pgh = rpRound(p.PPgh * ky);
    p.Ofx = rpRound(p.POfx * kx);
    p.Ofy = rpRound(p.POfy * ky);
    p.Pw = rpRound(p.PPw * kx);
    p.Ph = rpRound(p.PPh * ky);
}

// Stored dimensions are already turned for landscape, so they are swapped back here: landscape
// 2970 × 2100 is passed as 2100 × 2970. Full-page mode with zero margins lets each PDF page cover
// the whole paper.
QPageLayout TrpPrinter::PdfPageLayout() const
{
    // The page size is given upright; the orientation turns it.
    const int w = Orientation == 1 ? PaperHeight : PaperWidth;
    const int h = Orientation == 1 ? PaperWidth : PaperHeight;
    QPageLayout layout(pageSizeOf(PaperSize, w, h), Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

std::unique_ptr<QPdfWriter> TrpPrinter::NewPdfWriter(const QString& fileName) const
{
    auto writer = std::make_unique<QPdfWriter>(fileName);
    // As fine as the toolkit's high-resolution printer.
    writer->setResolution(1200);
    writer->setPageLayout(PdfPageLayout());
    return writer;
}

// The current choice is kept by name across a new list. A name that is gone falls back to the
// service's default printer, and a name still not found falls back to index 0. The gate is asked
// again before each further query, and if the service goes silent partway through, nothing is
// changed.
void TrpPrinter::TakeInstalledPrinters()
{
    // Every question below is the toolkit's, asked on this thread with waits of its own.
    if (sys::TPrintServiceGate::Pass() != sys::TPrintServiceFault::None)
        return;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty())
        return;
    // The same printers as before: the choice and its settings stay as they are.
    if (takenOnce_ && Printer && names == Printers.mid(0, DefaultIndex))
        return;
    const bool keepDefault = takenOnce_ && IsDefault();
    QString keep = IsDefault() ? QString() : Printers.value(PrinterIndex);
    if (!keepDefault && !names.contains(keep) && sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
        keep = QPrinterInfo::defaultPrinterName();
    if (sys::TPrintServiceGate::Pass() != sys::TPrintServiceFault::None)
        return;
    // Never freed: a static printer would be destroyed after the application object is gone.
    static QPrinter* const system = new QPrinter(QPrinter::HighResolution);
    // Saved because SetPrinter reads the new printer's paper over these fields; the default entry
    // gets them back below.
    const int paper[] = {PaperSize, PaperWidth, PaperHeight, Orientation};
    SetPrinter(Printer ? Printer : system, names, qMax(0, int(names.indexOf(keep))));
    takenOnce_ = true;
    if (keepDefault) {
        // The "Default printer" with the paper it had.
        SetPrinterIndex(DefaultIndex);
        SetPrinterInfo(paper[0], paper[1], paper[2], paper[3]);
    }
}

// Created on first call and never freed. That first call fills the list from the print service.
TrpPrinter& Prn()
{
    static TrpPrinter* prn = [] {
        auto* p = new TrpPrinter;
        p->TakeInstalledPrinters();
        return p;
    }();
    return *prn;
}

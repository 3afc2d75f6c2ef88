// RTF exporter.
#include "grid/DBGridExExportRTF.h"
#include "grid/ColumnEx.h"
#include "grid/DBGridEx.h"
#include "grid/DBGridExExportTitles.h"
#include "grid/GridError.h"
#include "grid/HeadTreeNode.h"
#include "platform/rtl/ScopeGuard.h"
#include <QIODevice>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

namespace {
// Bits for one cell's borders in putRow. kAll is all four sides; a title block's top-left cell,
// for example, gets kLeft | kTop = 3.
constexpr unsigned kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAll = 15;

// Anything other than right or centre alignment becomes left-aligned.
const char* alignWord(TAlignment a)
{
    switch (a) {
    case taRightJustify: return "\\qr";
    case taCenter: return "\\qc";
    default: return "\\ql";
    }
}

// True for RTF's syntax characters and for any byte with its high bit set.
bool needsEscape(char ch)
{
    return ch == '\\' || ch == '{' || ch == '}' || static_cast<unsigned char>(ch) >= 0x80;
}

// Backslashes and braces are RTF's own syntax: in a text they must be escaped or the document breaks.
// Bytes above 127 go as \'hh in the declared code page: RTF is 7-bit text, and readers drop raw ones.
QByteArray escaped(QByteArray bytes)
{
    // A text with nothing to escape is returned as it came, with no second array built.
    if (std::none_of(bytes.cbegin(), bytes.cend(), needsEscape))
        return bytes;
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // The worst case is four bytes out for each byte in, as \'hh.
    out.reserve(bytes.size() * 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A byte of 0xE9, for example, goes out as \'e9: the high nibble first, then the low one,
        // in lowercase hex.
        if (b >= 0x80) {
            out.append("\\'", 2);
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
            continue;
        }
        if (needsEscape(ch))
            out.append('\\');
        out.append(ch);
    }
    return out;
}
} // namespace

// Any hook on the grid or on a column can change fonts and colours from one record to the next.
// When one is set, the tables cannot be learned from a single record, so the answer is false.
bool TDBGridExExportAsRTF::TablesKnownBeforehand() const
{
    if (DBGridEx->OnGetCellParams || DBGridEx->OnGetFooterParams)
        return false;
    for (int i = 0; i < DBGridEx->Columns().Count(); ++i)
        if (DBGridEx->Columns()[i]->OnGetCellParams())
            return false;
    return true;
}

// Black is registered first, so it is always colour 0, which WriteCellBorder's \brdrcf0 refers to.
// White and button face follow, unless their RGB is already in the table.
void TDBGridExExportAsRTF::ResetTables()
{
    colors_.clear();
    colorIndex_.clear();
    fonts_.clear();
    GetColorIndex(gfx::clBlack);
    GetColorIndex(gfx::clWhite);
    GetColorIndex(gfx::clBtnFace);
}

// With the cached pieces gone, the next row definition and the next text rebuild their control
// words, and with them their GetColorIndex and GetFontIndex calls. rowBorders_ may stay as it is,
// because an empty rowDefinition_ forces a rebuild anyway.
void TDBGridExExportAsRTF::ResetRepeats()
{
    rowShading_.clear();
    rowDefinition_.clear();
    fontPart_.clear();
    lastBackgroundIndex_ = -1;
}

// Every \cf, \cb, \clcfpat and \f index used in the body points into these two tables, so they
// must hold every entry before they are written.
void TDBGridExExportAsRTF::WriteTables(QIODevice& stream)
{
    SetStream(&stream);
    // The brace opened here is closed by WriteSuffix after the last footer.
    Put("{\\rtf0\\ansi\\ansicpg");
    PutInt(CodePage());
    PutL("");
    Put("{\\colortbl");
    for (gfx::TColor c : colors_) {
        Put("\\red");
        PutInt(gfx::GetRValue(c));
        Put("\\green");
        PutInt(gfx::GetGValue(c));
        Put("\\blue");
        PutInt(gfx::GetBValue(c));
        Put(";");
    }
    PutL("}");
    Put("{\\fonttbl");
    // Font i here is the \f i that PutText takes from GetFontIndex.
    for (int i = 0; i < fonts_.size(); ++i) {
        Put("\\f");
        PutInt(i);
        // The font's character set says the code page once more, for readers that go by the font.
        Put(CodePage() == 1251 ? "\\fnil\\fcharset204 " : "\\fnil ");
        Put(escaped(Encode(fonts_[i])));
        Put(";");
    }
    PutL("}");
    Flush();
}

void TDBGridExExportAsRTF::ExportToStream(QIODevice& stream, bool exportAll)
{
    // Nothing selected writes nothing at all, not even a header without its closing brace.
    if (!exportAll && DBGridEx->Selection().SelectionType() == gstNon)
        return;
    // The tables are emptied on every way out, throws included, so nothing carries over to the
    // next export.
    const rtl::TScopeGuard cleanup([this] {
        colors_.clear();
        colorIndex_.clear();
        fonts_.clear();
    });
    ResetTables();
    ResetRepeats();
    if (TablesKnownBeforehand()) {
        // Without per-record hooks every record uses the colours and fonts of the first one: a walk over
        // the titles, one record and the footers, its output dropped, fills the tables, and the body then
        // goes straight to the stream after them.
        ExportWalk(nullptr, exportAll, 1);
        ResetRepeats();
        // The second walk must meet only colours and fonts the first walk already met. If the
        // counts grow, the body would name indexes the tables already written do not hold, and the
        // export fails instead.
        const qsizetype colors = qsizetype(colors_.size()), fonts = fonts_.size();
        WriteTables(stream);
        ExportWalk(&stream, exportAll);
        if (qsizetype(colors_.size()) != colors || fonts_.size() != fonts)
            throw EInvalidGridOperation(QStringLiteral("RTF tables changed while the body was written"));
        return;
    }
    // The body waits in a temporary file while the tables it needs are collected: a large export then
    // costs no memory of its size.
    QTemporaryFile body;
    if (!body.open())
        throw EInvalidGridOperation(QStringLiteral("Cannot create a temporary file. %1").arg(body.errorString()));
    ExportWalk(&body, exportAll);
    // The tables are written only now, because walking the body is what filled them. The body is
    // then copied after them in 1 MiB pieces.
    WriteTables(stream);
    body.seek(0);
    QByteArray chunk;
    // An empty read ends the copy.
    while (!(chunk = body.read(1 << 20)).isEmpty())
        WriteBytes(stream, chunk.constData(), chunk.size());
}

// System colours are resolved to RGB and masked to 24 bits, so equal RGB values share one entry. A
// new colour gets the next position: the three calls in ResetTables give 0, 1 and 2.
int TDBGridExExportAsRTF::GetColorIndex(gfx::TColor color)
{
    const gfx::TColor rgb = gfx::ColorToRGB(color) & 0xFFFFFF;
    auto it = colorIndex_.constFind(rgb);
    if (it != colorIndex_.constEnd())
        return *it;
    colors_.push_back(rgb);
    colorIndex_.insert(rgb, int(colors_.size()) - 1);
    return int(colors_.size()) - 1;
}

// Looks the font up by its exact name and appends it when it is new; the index is its position in
// the list.
int TDBGridExExportAsRTF::GetFontIndex(const QString& name)
{
    int i = int(fonts_.indexOf(name));
    if (i < 0) {
        fonts_.append(name);
        i = int(fonts_.size()) - 1;
    }
    return i;
}

// Every side that is set gets a single black line (colour 0), written in the order left, top,
// bottom, right.
void TDBGridExExportAsRTF::WriteCellBorder(bool left, bool top, bool right, bool bottom)
{
    const struct { bool on; const char* word; } sides[] = {
        {left, "\\clbrdrl"}, {top, "\\clbrdrt"}, {bottom, "\\clbrdrb"}, {right, "\\clbrdrr"}};
    for (const auto& s : sides) {
        if (!s.on)
            continue;
        Put(s.word);
        Put("\\brdrs");
        PutL("\\brdrcf0");
    }
}

// The font's control words are rebuilt only when size, style, colour or name differ from the last
// text. A 10 pt bold font at font 0 in colour 0, for example, gives "\fs20\b\f0\cf0\cb", since \fs
// counts half-points. The background index is cached separately and appended after \cb.
void TDBGridExExportAsRTF::PutText(const gfx::TFont& font, const QString& text, gfx::TColor background)
{
    if (fontPart_.isEmpty() || font.Size() != fontSize_ || font.Style() != fontStyle_ || font.Color() != fontColor_
        || font.Name() != fontName_) {
        fontName_ = font.Name();
        fontSize_ = font.Size();
        fontStyle_ = font.Style();
        fontColor_ = font.Color();
        fontPart_ = "\\fs" + QByteArray::number(fontSize_ * 2);
        if (fontStyle_ & gfx::fsBold) fontPart_ += "\\b";
        if (fontStyle_ & gfx::fsItalic) fontPart_ += "\\i";
        if (fontStyle_ & gfx::fsStrikeOut) fontPart_ += "\\strike";
        if (fontStyle_ & gfx::fsUnderline) fontPart_ += "\\ul";
        fontPart_ += "\\f" + QByteArray::number(GetFontIndex(fontName_)) + "\\cf"
                     + QByteArray::number(GetColorIndex(fontColor_)) + "\\cb";
    }
    if (lastBackgroundIndex_ < 0 || background != lastBackground_) {
        lastBackground_ = background;
        lastBackgroundIndex_ = GetColorIndex(background);
    }
    Put(fontPart_);
    PutInt(lastBackgroundIndex_);
    // The space ends the last control word, so the text's first character is not read as part of
    // it.
    Put(" ");
    Put(escaped(Encode(text)));
}

void TDBGridExExportAsRTF::WriteSuffix()
{
    Put("}");
}

void TDBGridExExportAsRTF::putRow(const std::vector<gfx::TColor>& shading, const std::vector<unsigned>& borders,
                                  const std::function<void()>& cells)
{
    // The row definition (\trowd with one \cellx per cell) is rebuilt only when the shading or
    // borders differ from the last row. It is built in an emptied out() and then swapped back, so
    // the buffered output is left untouched.
    if (rowDefinition_.isEmpty() || shading != rowShading_ || borders != rowBorders_) {
        rowShading_ = shading;
        rowBorders_ = borders;
        std::string saved;
        saved.swap(out());
        Put("\\trowd");
        PutL("\\trgaph40");
        // Pixel widths become twips (1440 per inch) at the grid's logical DPI, or 96 when none is
        // reported. \cellx takes the cumulative right edge, so widths of 120 and 60 px at 96 dpi
        // give \cellx1800 and then \cellx2700.
        const double ppi = DBGridEx->logicalDpiX() > 0 ? DBGridEx->logicalDpiX() : 96;
        qint64 right = 0;
        for (size_t c = 0; c < shading.size(); ++c) {
            const unsigned b = borders[c];
            WriteCellBorder(b & kLeft, b & kTop, b & kRight, b & kBottom);
            right += qint64(std::nearbyint(ExpCols[qsizetype(c)]->Width() / ppi * 1440.0));
            // Shading of 10000 is 100 %, so the pattern colour fills the whole cell as its
            // background.
            Put("\\clshdng10000\\clcfpat");
            PutInt(GetColorIndex(shading[c]));
            Put("\\cellx");
            PutInt(right);
            PutL("");
        }
        // This brace opens the row's group; the "\row}" after the cells closes it.
        PutL("{\\trrh0");
        rowDefinition_ = QByteArray(out().data(), qsizetype(out().size()));
        out().swap(saved);
    }
    Put(rowDefinition_);
    cells();
    PutL("\\pard\\intbl\\row}");
}

void TDBGridExExportAsRTF::putCell(TAlignment alignment, const gfx::TFont& font, const QString& text,
                                   gfx::TColor background)
{
    // A flat grid gets 12 twips of space before and after each paragraph instead of 24.
    const char* spacing = DBGridEx->Flat() ? "12" : "24";
    Put("\\pard\\intbl{");
    Put(alignWord(alignment));
    Put("\\sb");
    Put(spacing);
    Put("\\sa");
    Put(spacing);
    PutText(font, text, background);
    PutL("\\cell}");
}

void TDBGridExExportAsRTF::WriteTitle(const TColumnsExList& columns)
{
    const size_t n = size_t(columns.size());
    // With a single title row, each column gets its own title colour and all four borders.
    if (!DBGridEx->UseMultiTitle()) {
        std::vector<gfx::TColor> shading(n);
        for (size_t c = 0; c < n; ++c)
            shading[c] = columns[qsizetype(c)]->Title().Color();
        putRow(shading, std::vector<unsigned>(n, kAll), [&] {
            for (TColumnEx* column : columns)
                putCell(column->Title().Alignment(), column->Title().Font(), column->Title().Caption(),
                        column->Title().Color());
        });
        return;
    }
    const TDBGridExExportTitles titles(DBGridEx, columns);
    // Title rows go from the top level down to level 0. Upper levels use the grid's fixed colour
    // and title font. A cell outside any block keeps all four borders.
    for (int level = titles.LevelCount() - 1; level >= 0; --level) {
        std::vector<gfx::TColor> shading(n);
        std::vector<unsigned> borders(n, kAll);
        for (size_t c = 0; c < n; ++c) {
            shading[c] = level > 0 ? DBGridEx->FixedColor() : columns[qsizetype(c)]->Title().Color();
            const TDBGridExExportTitles::Cell& cell = titles.At(level, int(c));
            if (cell.Block < 0)
                continue;
            const TDBGridExExportTitles::Block& b = titles.BlockOf(cell.Block);
            // Borders are drawn only on a block's outer edges, so a block reads as one box. For a
            // block over columns 1 to 3 and levels 2 to 1, column 2 at level 2 gets only kTop, and
            // column 1 at level 1 gets kLeft | kBottom.
            borders[c] = (int(c) == b.FirstCol ? kLeft : 0) | (int(c) == b.LastCol ? kRight : 0)
                         | (level == b.TopLevel ? kTop : 0) | (level == b.BottomLevel ? kBottom : 0);
        }
        putRow(shading, borders, [&] {
            for (size_t c = 0; c < n; ++c) {
                const TDBGridExExportTitles::Cell& cell = titles.At(level, int(c));
                const QString text = cell.Node ? cell.Node->Text : QString();
                const gfx::TFont& font = level > 0 ? DBGridEx->TitleFont() : columns[qsizetype(c)]->Title().Font();
                putCell(taCenter, font, text, shading[c]);
            }
        });
    }
}

void TDBGridExExportAsRTF::WriteRecord(const TColumnsExList& columns)
{
    const size_t n = size_t(columns.size());
    std::vector<gfx::TColor> shading(n);
    gfx::TFont font;
    for (size_t c = 0; c < n; ++c) {
        TColumnEx* column = columns[qsizetype(c)];
        shading[c] = column->Color();
        // The row's shading takes the background the hook returns. The font it returns is dropped
        // here, and the cells themselves are written by the base WriteRecord through
        // WriteDataCell.
        if (DBGridEx->OnGetCellParams) {
            font.Assign(column->Font());
            DBGridEx->OnGetCellParams(DBGridEx, column, font, shading[c], 0);
        }
    }
    putRow(shading, std::vector<unsigned>(n, kAll), [&] { TDBGridExExport::WriteRecord(columns); });
}

void TDBGridExExportAsRTF::WriteDataCell(TColumnEx*, TColCellParamsEx& params)
{
    putCell(params.Alignment, *params.Font, params.Text, params.Background);
}

void TDBGridExExportAsRTF::WriteFooter(const TColumnsExList& columns, int footerNo)
{
    const size_t n = size_t(columns.size());
    std::vector<gfx::TColor> shading(n);
    gfx::TFont font;
    for (size_t c = 0; c < n; ++c) {
        TAlignment alignment;
        QString text;
        // This call is made only for the background. Font, alignment and text are dropped here and
        // produced again when the base WriteFooter calls WriteFooterCell.
        FooterCellParams(footerNo, int(c), font, shading[c], alignment, text);
    }
    putRow(shading, std::vector<unsigned>(n, kAll), [&] { TDBGridExExport::WriteFooter(columns, footerNo); });
}

void TDBGridExExportAsRTF::WriteFooterCell(int, int, TColumnEx*, gfx::TFont& font, gfx::TColor background,
                                           TAlignment alignment, const QString& text)
{
    putCell(alignment, font, text, background);
}

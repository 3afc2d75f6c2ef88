#pragma once
// A drawing surface with the platform's rules, over a QPainter:
// - FillRect, Rectangle and Ellipse cover Left <= x < Right, Top <= y < Bottom;
// - LineTo leaves out its end point; one-pixel lines are plotted exactly, styled ones with the
//   platform's dash lengths and, in opaque background mode, the gaps in the background colour;
// - text is anchored at its top-left corner, with an opaque background while the brush is solid
//   (SetBkMode overrides until the brush changes), turned by the font's escapement;
// - the pen's mode (pmXor, pmNot, ...) mixes pixels on raster surfaces (QImage, QPixmap, widgets).
// The canvas paints a QImage or any paint device it opens itself, or a painter it is handed (a
// widget's paint event, a printer page). Coordinates are device pixels; the font's resolution
// follows the device (96 dpi on screen, the printer's on a printer).
#include "Brush.h"
#include "DrawTextFlags.h"
#include "FigureGlyphs.h"
#include "Font.h"
#include "Geometry.h"
#include "Pen.h"
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>

class QFontMetrics;
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace gfx {

class TGraphic;

// Pixel() outside the surface.
constexpr TColor CLR_INVALID = TColor(0xFFFFFFFFu);

struct TTextMetric {
    int tmHeight = 0;           // ascent + descent
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;  // tmHeight less the em size
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmOverhang = 0;
    int tmWeight = 400;
    bool tmItalic = false;
};

class TCanvas {
public:
    // A canvas with no surface yet (a bitmap binds its own).
    TCanvas();
    // Opens its own painter on the device at the first drawing call; the device must outlive it.
    explicit TCanvas(QPaintDevice* device);
    // Draws through a painter that someone else began (paint events, printer pages: a printer's
    // painter is begun and ended by the print job, never by the canvas).
    explicit TCanvas(QPainter* painter);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void SetDevice(QPaintDevice* device);
    void SetPainter(QPainter* painter);
    // Ends a painter the canvas opened itself (before the device is resized or read as a whole).
    void Release();
    // The painter in use, opened when needed; null without a surface. Ink gathered (below) is drawn first.
    QPainter* Painter();
    // Text and wide lines of one colour are gathered and drawn together, as one run of glyphs a face (a print
    // job: a PDF gets one text object a page in place of one for every line of every cell). Marks of one opaque
    // colour look the same in any order; anything else drawn, the painter asked for, or Flush draws what is
    // gathered first. Off unless set.
    void SetGatherInk(bool on);
    void Flush();
    // The image painted on, when the surface is one; null otherwise.
    QImage* Image() const;
    int PixelsPerInch() const;

    TFont& Font() { return font_; }
    TBrush& Brush() { return brush_; }
    TPen& Pen() { return pen_; }
    const TFont& Font() const { return font_; }
    TPoint PenPos() const { return penPos_; }

    // Background mode of text and styled lines; the brush resets it, and the background colour, when it changes.
    void SetBkMode(int mode);
    int BkMode() const { return bkMode_; }
    void SetTextAlign(unsigned align) { textAlign_ = align; }
    // Extra pixels after every character of text (measured and drawn).
    void SetTextCharacterExtra(int pixels) { charExtra_ = pixels; }
    int TextCharacterExtra() const { return charExtra_; }

    // Shapes.
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    // Fills r in one colour without touching the brush (edges, check boxes, markers).
    void FillSolid(const TRect& r, TColor color);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    // Inverts every other pixel of the rectangle's border; a second identical call erases it.
    void DrawFocusRect(const TRect& r);

    // Text.
    void TextOut(int x, int y, const QString& text);
    // Text at (x, y) clipped to r; r is filled with the brush first unless the brush is clear.
    void TextRect(const TRect& r, int x, int y, const QString& text);
    // The platform's text output: options ETO_OPAQUE (fill r in the background colour) and
    // ETO_CLIPPED (clip to r); dx, when given, holds the advance of each character.
    void ExtTextOut(int x, int y, unsigned options, const TRect* r, const QString& text,
                    const std::vector<int>* dx = nullptr);
    // Advances that spread the characters of text over exactly 'width' pixels (the difference to
    // the natural width shared out evenly), for ExtTextOut.
    std::vector<int> CharacterPlacement(const QString& text, int width);
    int TextWidth(const QString& text);
    // TextWidth of every beginning of the text: element i is the width of its first i + 1 characters.
    std::vector<int> PrefixWidths(const QString& text);
    int TextHeight(const QString& text);
    TSize TextExtent(const QString& text);
    TTextMetric GetTextMetrics();
    // Lays out and draws text in r by the DT_ flags; returns the height of the text (with
    // DT_VCENTER or DT_BOTTOM the offset from r.Top to the bottom of the text). With DT_CALCRECT
    // nothing is drawn and r's right and bottom edges are set to the text's extent.
    int DrawText(const QString& text, TRect& r, unsigned flags);

    // Clipping (device coordinates). ClipRect is the bounding box of the current clip, or the whole
    // surface without one.
    TRect ClipRect();
    void SetClipRect(const TRect& r);
    void SetClipRegion(const QRegion& region);
    void IntersectClipRect(const TRect& r);
    void ExcludeClipRect(const TRect& r);
    void ClearClip();
    bool HasClip();
    QRegion ClipRegion();

    // Pictures and pixels.
    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const TRect& r, const TGraphic& graphic);
    // Draws an image into r, scaled when the sizes differ; transparent pixels are left alone.
    void DrawImage(const TRect& r, const QImage& image);
    // Copies the source rectangle of another canvas (an image surface) into dest, scaled.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // The colour the surface shows for c: every colour is pure on the 32-bit surfaces used here.
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    // Called after every drawing call (a bitmap marks itself changed).
    std::function<void()> OnChange;

private:
    struct Letter {
        bool advanceKnown = false;
        qreal advance = 0;               // unrounded
        quint8 kept = 0;                 // 0 not asked yet, 1 its glyphs are not kept, 2 kept in runs
        QList<QGlyphRun> runs;           // as laid out alone
        bool single = false;             // runs hold one glyph: of rawFonts[font], at `at` from the origin
        QGlyphRun::GlyphRunFlags flags;
        quint16 font = 0;
        quint32 glyph = 0;
        QPointF at;
        bool inkKnown = false;
        QRectF ink;                      // from its origin on the baseline; empty for a blank
    };
    static constexpr char16_t kTableLetters = 0x500;
    struct FaceFont;
    static Letter& letterOf(FaceFont& face, char16_t u);
    QFont currentQFont();
    // Makes the canvas font's face current (face_) and gives its place.
    std::size_t selectFace();
    void followResolution(int ppi);
    void strokeLine(TPoint from, TPoint to, bool includeEnd, int* dashPhase);
    void plotPixels(const std::vector<QPoint>& on, const std::vector<QPoint>& gaps);
    void outlineClosed(const std::vector<TPoint>& points);
    void shapeWithQt(const std::function<void(QPainter&)>& draw);
    void setShapeBrush(QPainter& p);
    // Free runs follow the text alignment and the font's escapement; laid-out runs (DrawText) are
    // anchored top-left and never turned.
    void drawTextRun(int x, int y, const QString& text, const std::vector<int>* dx, bool opaqueBox, bool free = true,
                     const QRect* clip = nullptr);
    void changed();
    void onBrushChanged();
    QSize surfaceSize() const;
    // The part of the coordinate plane the surface shows, one pixel wider on every side; none when
    // the surface has no known size.
    std::optional<QRect> visibleArea();
    // The pixels left <= x < right, top <= y < bottom that lie near the surface (within margin).
    QRect shown(long long left, long long top, long long right, long long bottom, int margin = 0);
    QPaintDevice* surface() const;
    bool rasterOps();
    QPen shapePen() const;

    // The width of a text in the current font, measured once: a grid measures a cell's text to place it
    // and again to draw it, and paints the same texts page after page.
    int textAdvance(const QFontMetrics& metrics, const QPaintDevice* device, const QString& text);
    void forDevice(const QPaintDevice* device);
    const QFontMetrics& faceMetrics(const QPaintDevice* device);
    // The current font's metrics on the surface drawn on (the screen's without one).
    QFontMetrics surfaceMetrics();
    const QList<QGlyphRun>* faceGlyphs(const QPaintDevice* device, const QString& text);
    // The characters of text at the advances dx, as one run of glyphs a face; false (nothing drawn) where a
    // character's glyphs are not kept.
    // gatherAs: the glyphs join the gathered ink of that colour instead.
    bool drawPlacedGlyphs(QPainter& p, QPoint baseline, const QString& text, const std::vector<int>& dx,
                          const QColor* gatherAs = nullptr);
    // Widths of every beginning of a text of plain letters that neither kern nor join (at least one element).
    std::vector<int> letterSum(const QPaintDevice* device, const QString& text);
    // The last of letterSum.
    int letterTotal(const QPaintDevice* device, const QString& text);
    // A character's advance in the face, unrounded, measured once.
    static qreal letterAdvance(FaceFont& face, const QFont& font, const QPaintDevice* device, QChar c);
    // The ink of the characters at the advances dx, from the origin on the baseline; invalid where a character's
    // glyphs are not kept, empty (0 x 0) for blanks alone.
    QRectF placedInk(const QPaintDevice* device, const QString& text, const std::vector<int>& dx);
    // faceGlyphs of one character, kept by the character.
    const QList<QGlyphRun>* letterGlyphs(const QPaintDevice* device, QChar letter);
    // The current face's record of a character with its glyphs looked up; null where they are not kept.
    const Letter* keptLetter(const QPaintDevice* device, QChar letter);
    const Letter* findLetter(const QPaintDevice* device, QChar letter);
    // The current face's figures set without shaping, when it allows that and `text` is only figures.
    const FigureGlyphs* faceFigures(const QPaintDevice* device, const QString& text);

    QPaintDevice* device_ = nullptr;
    std::uint64_t qfontGeneration_ = 0;
    int qfontExtra_ = 0;
    // The Qt fonts of the last faces drawn in, and the widths measured in each: a font assigned anew with
    // a face drawn in before (a grid gives each cell its column's font, its titles another) keeps its Qt
    // font, with the glyphs it found, and its widths.
    struct Face {
        QString name;
        int height = 0, pixelsPerInch = 0;
        TFontStyles style = 0;
        TFontPitch pitch = fpDefault;
        int extra = 0;
        bool operator==(const Face&) const = default;
    };
    struct FaceFont {
        Face face;
        QFont font;
        QHash<QString, int> advances;
        QHash<QString, QList<QGlyphRun>> glyphs;  // laid out on advancesDevice_
        std::optional<QFontMetrics> metrics;  // on advancesDevice_
        int ascent = 0, descent = 0;          // metrics', once they are made
        std::shared_ptr<const FigureGlyphs> figures;  // on advancesDevice_, taken at the first figure text
        // What is known of each character drawn or measured alone: the letters of the usual alphabets in a
        // table by their code, the others by it.
        std::vector<Letter> table;
        std::unordered_map<char16_t, Letter> others;
        std::vector<QRawFont> rawFonts;  // the fonts of the letters set as one glyph
        void Clear()
        {
            table.clear();
            others.clear();
            rawFonts.clear();
        }
    };
    std::vector<FaceFont> faces_;  // the most recently made last
    std::size_t face_ = 0;         // the current font's
    const QPaintDevice* advancesDevice_ = nullptr;
    // The painter in use without drawing the gathered ink first: for what adds to it or only asks.
    QPainter* painterNow();
    // Whether a line or outline of this colour, drawn now with the current pen and brush, leaves the gathered
    // ink to be drawn later.
    bool joinsInk(const QColor& color);
    // Whether marks of this colour may join what is gathered (starting it when nothing is).
    bool gathers(const QColor& color) const;
    // A run of glyphs at the baseline joins the gathered ink; or one glyph at its place.
    void gatherGlyphs(const QColor& color, QPointF baseline, const QGlyphRun& run);
    void gatherGlyph(const QColor& color, const QRawFont& font, QGlyphRun::GlyphRunFlags flags, quint32 glyph, QPointF at);
    // The gathered run of a font, made when there is none.
    std::size_t gatheredRun(const QRawFont& font, QGlyphRun::GlyphRunFlags flags);
    struct GatheredRun {
        QRawFont font;
        QGlyphRun::GlyphRunFlags flags;
        std::vector<quint32> glyphs;
        std::vector<QPointF> at;
    };
    bool gather_ = false;
    QColor gatheredColor_;
    std::vector<GatheredRun> gathered_;
    std::size_t lastGathered_ = 0;

    QPainter* painter_ = nullptr;
    QSize paintSize_;  // the widget's, while a painter given from outside paints it
    std::unique_ptr<QPainter> own_;
    std::optional<QRegion> keptClip_;
    TFont font_;
    TBrush brush_;
    TPen pen_;
    TPoint penPos_;
    int bkMode_ = OPAQUE;
    TColor bkColor_ = clWhite;
    unsigned textAlign_ = TA_LEFT | TA_TOP;
    int charExtra_ = 0;
};

// A letter of the table already looked up is found without a call: a printed page places every letter thrice.
inline const TCanvas::Letter* TCanvas::keptLetter(const QPaintDevice* device, QChar letter)
{
    if (device == advancesDevice_ && letter.unicode() < kTableLetters && face_ < faces_.size()) {
        const FaceFont& face = faces_[face_];
        if (!face.table.empty()) {
            const Letter& l = face.table[letter.unicode()];
            if (l.kept != 0)
                return l.kept == 2 ? &l : nullptr;
        }
    }
    return findLetter(device, letter);
}

} // namespace gfx

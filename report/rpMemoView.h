#pragma once
// The text object: its text is expanded (bracketed expressions), wrapped with Russian hyphenation,
// measured, drawn on screen and paper with the same line breaks at every zoom, split across pages,
// highlighted by a condition and handed to an export filter.
//
// Layout lines (what wrapping makes and a split memo carries in its prepared record): the line's text,
// the byte 1 when the line ends a paragraph, then two bytes with its width in pixels at 96 dpi (high
// byte first). The width bytes are kept as the cp1251 characters of those bytes, so the record's bytes
// are exact.
#include "platform/graphics/Font.h"
#include "report/rpView.h"

#include <functional>

enum : quint16 { mfStretch = 1, mfWordWrap = 2, mfHyphenate = 4, mfAutoWidth = 8 };
// Adjust: bits 0-1 alignment, bit value 4 turned text, bits 3-4 vertical placement.
enum : qint32 { adLeft = 0, adRight = 1, adCenter = 2, adJustify = 3, adTurned = 4, adMiddle = 8, adBottom = 16 };

struct TrpLayoutLine {
    QString Text;
    bool ParagraphEnd = false;
    int Width = 0;
};

// Where the lines of an exported text go, with their places, in place of the canvas.
using TrpExportText = std::function<void(int x, int y, const QString& text)>;

class TrpMemoView : public TrpStretcheable {
public:
    TrpMemoView();
    QString ClassName() const override { return QStringLiteral("TrpMemoView"); }
    void Assign(const TrpView& from) override;
    void GetBlob(TField* field) override;
    void Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const override;
    // Expanding, measuring, printing and exporting (CalcHeight, ExpandVariables, Print, ExportData) are
    // defined with the building (rpViewPrint.cpp).
    void Print(QIODevice& stream) override;
    void ExportData() override;
    void LoadFromStream(QIODevice& stream) override;
    void SaveToStream(QIODevice& stream) override;
    int CalcHeight() override;
    int MinHeight() override { return LineHeight; }
    int RemainHeight() override { return int(Memo1.size()) * LineHeight; }

    // At the scale of a drawing's character spacing (a measurement for the layout is at scale 1).
    int CalcWidth(const QStringList& lines, double scaleX = 1.0) const;
    void ExpandVariables();
    // Lays out Memo1 at scale 1 into SMemo-form lines; sets LineHeight.
    QStringList WrapMemo();
    // The lines a drawing with render shows: Memo laid out at scale 1, so that every zoom and the paper break
    // them alike (a text laid out already, a split part, is shown as it is).
    QStringList LaidOutText(const TrpRenderState& render) const;
    // Draws laid-out lines as st places them, textHeight being their height at scale 1, and gives how many
    // were laid out (with clipAtBottom, those that fit above the object's bottom). With exportText the lines
    // go there with their places instead.
    int ShowMemo(const TrpDrawState& st, const QStringList& lines, int textHeight, bool clipAtBottom,
                 const TrpExportText& exportText = {}) const;

    gfx::TFont Font;
    int LineHeight = 0;
    int DrawnLines = 0; // lines of the last split part that fitted
    qint32 Adjust = 0;
    quint16 HighlightFontStyle = 2;
    gfx::TColor HighlightFontColor = gfx::clBlack;
    gfx::TColor HighlightFillColor = gfx::clWhite;
    QString HighlightStr;
    qint32 LineSpacing = 2;
    qint32 CharSpacing = 0;

    // Layout lines in and out of their text form.
    static QString EncodeLayoutLine(const TrpLayoutLine& line);
    static TrpLayoutLine DecodeLayoutLine(const QString& text);
    // The text is already laid out: its first or its last line holds the byte 1.
    static bool IsLaidOut(const QStringList& lines);
    // Break positions of a word (after its i-th character, 1-based), for Russian words of 5 or more letters.
    static QList<int> HyphenPositions(const QString& word);

private:
    // The lines of text laid out at scale 1 in a box of width by height, with the text height and the line
    // step. Without widths only the lines are found (a height needs no more).
    QList<TrpLayoutLine> layoutLines(const QStringList& text, int width, int height, bool widths, int& textHeight,
                                     int& lineHeight) const;
    void breakLine(const QString& line, int width, bool widths, QList<TrpLayoutLine>& out) const;
    // The step from line to line in a layout (at scale 1).
    int LayoutLineStep() const;
    // The box a drawing takes: on paper an auto-width memo is as wide as its text (a right-aligned one keeps
    // its right edge).
    TrpViewBox BeginDraw(const TrpRenderState& render) const;
    // Memo laid out in box for showing, with its height at scale 1.
    QStringList laidOut(const TrpViewBox& box, int& textHeight) const;
    QList<TrpLayoutLine> laidOutLines(const TrpViewBox& box, int& textHeight) const;
    int showLines(const TrpDrawState& st, const QList<TrpLayoutLine>& lines, int textHeight, bool clipAtBottom,
                  const TrpExportText& exportText) const;
    void drawText(gfx::TCanvas* canvas, const TrpRenderState& render, const TrpExportText& exportText) const;
    // Memo1 := the text to print: what the report's hand-over puts there, else Memo expanded.
    void fillText();
    void applyHighlight();

    // Memo cut at its bracketed expressions, found again only when Memo changes (every record expands it).
    struct ExpandLine {
        QStringList literals; // the text before each expression, then the text after the last one
        QStringList names;    // the expressions, without their brackets
        QStringList plain;    // a line without expressions: its lines as they stand
    };
    void findExpressions();
    QStringList expressionsOf_; // the Memo they were found in
    QList<ExpandLine> expressions_; // shared: a value's hand-over may change Memo while it is expanded
};

// Style code of the stream (1 italic, 2 bold, 4 underline) and the font's style set.
quint16 rpGetFontStyle(gfx::TFontStyles style);
gfx::TFontStyles rpSetFontStyle(quint16 code);

// The 8 x 8 bitmap whose 96-dpi canvas every layout is measured on.
gfx::TCanvas& rpLayoutCanvas();
// Lines broken at CR LF, CR or LF; a break at the very end makes no empty last line.
QStringList rpSplitLines(const QString& text);

// Finds the next "[...]" at or after from (nested brackets counted, brackets inside quotes ignored):
// the positions of '[' and its matching ']', or false.
bool rpFindBracketed(const QString& text, int from, int& open, int& close);

/*
 * Lays out, measures and draws the text object, and reads and writes its properties. Text is split
 * into lines and wrapped at scale 1 on one shared 96-dpi layout canvas by layoutLines and
 * breakLine, with text widths cached per font in LayoutWidths. Each laid-out line keeps its text,
 * paragraph mark and width, and can travel in an encoded string form. Drawing takes its box from
 * BeginDraw and its lines from laidOutLines, then showLines stretches each line to its recorded
 * width, so every zoom and the paper break lines alike.
 */
#include "report/rpMemoView.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/CodePage.h"
#include "report/rpStream.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {


// Widths of texts in the layout font, as the scratch canvas measures them. Measuring (text shaping) is
// what building a report costs: a journal's rows repeat their texts, and each object is measured for its
// height and again when it is drawn.
class LayoutWidths {
public:
    // The canvas's font and character spacing are those of the texts measured next.
    void Select(const gfx::TCanvas& c)
    {
        const gfx::TFont& f = c.Font();
        Key key{f.Name(), f.Height(), int(f.Style()), int(f.Charset()), int(f.Pitch()), c.TextCharacterExtra()};
        // The same font as the last call keeps its table, so a run of texts in one font costs one
        // key comparison each.
        if (current_ && key == key_)
            return;
        key_ = key;
        // operator[] makes an empty table for a font seen first; only the pointer just taken is
        // kept, so tables moved by that insertion are never reached through an old pointer.
        current_ = &tables_[key_.Text()];
    }
    int Of(gfx::TCanvas& c, const QString& text)
    {
        if (!current_)
            Select(c);
        if (const auto it = current_->constFind(text); it != current_->cend())
            return *it;
        // A full table is emptied whole and refilled by later texts, which bounds each font's
        // table at kMaxTexts entries.
        if (current_->size() >= kMaxTexts)
            current_->clear();
        const int w = c.TextWidth(text);
        current_->insert(text, w);
        return w;
    }

private:
    // The font properties that change widths; Text joins the name and the five numbers with bars
    // into the key of tables_.
    struct Key {
        QString name;
        int height = 0, style = 0, charset = 0, pitch = 0, extra = 0;
        bool operator==(const Key& o) const
        {
            return height == o.height && style == o.style && charset == o.charset && pitch == o.pitch &&
                   extra == o.extra && name == o.name;
        }
        QString Text() const
        {
            return name + QStringLiteral("|%1|%2|%3|%4|%5").arg(height).arg(style).arg(charset).arg(pitch).arg(extra);
        }
    };
    static constexpr qsizetype kMaxTexts = 20000; // per font; a new table starts when one is full
    QHash<QString, QHash<QString, int>> tables_;
    QHash<QString, int>* current_ = nullptr;
    Key key_;
};

LayoutWidths& layoutWidths()
{
    // Made on first use and never destroyed, so it stays in place for any measuring done while the
    // program exits.
    static LayoutWidths* widths = new LayoutWidths;
    return *widths;
}

int layoutFontHeight(int points)
{
    // Negative pixel height at 96 dpi for a point size: 10 pt gives -rpRound(13.33) = -13, and its
    // absolute value is the font part of a layout line step.
    return -rpRound(points * 96.0 / 72.0);
}

bool isRussianVowel(QChar c)
{
    return QString::fromUtf8("ЁАЕИОУЫЭЮЯ").contains(c);
}

bool isRussianLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x0410 && u <= 0x042F) || u == 0x0401;
}

bool isSign(QChar c)
{
    return c == QChar(0x042A) || c == QChar(0x042C);
}

bool isSeparator(QChar c)
{
    // The characters breakLine may end a line at: a blank is dropped at the break, while the other
    // three stay at the end of the line they close.
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}


} // namespace

gfx::TCanvas& rpLayoutCanvas()
{
    // One bitmap for the whole process, never freed; its canvas keeps whatever font and spacing
    // its last user set, so each user sets its own before measuring.
    static gfx::TBitmap* bitmap = new gfx::TBitmap(8, 8);
    return bitmap->Canvas();
}

// Runs for every object of every record, so it scans by hand.
QStringList rpSplitLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // CR, LF and CR LF each end one line; an LF right after a CR is skipped, so CR LF breaks once
    // while LF CR breaks twice.
    for (qsizetype i = 0; i < n; ++i) {
        if (!isLineBreak(text[i]))
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(start == 0 ? text : text.mid(start));
    // A break at the very end leaves an empty last piece, which is removed: "a" followed by CR LF
    // gives the one line "a", and a lone LF gives one empty line, as an empty text does.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

quint16 rpGetFontStyle(gfx::TFontStyles style)
{
    return quint16(((style & gfx::fsItalic) ? 1 : 0) | ((style & gfx::fsBold) ? 2 : 0) | ((style & gfx::fsUnderline) ? 4 : 0));
}

gfx::TFontStyles rpSetFontStyle(quint16 code)
{
    return ((code & 1) ? unsigned(gfx::fsItalic) : 0u) | ((code & 2) ? unsigned(gfx::fsBold) : 0u) | ((code & 4) ? unsigned(gfx::fsUnderline) : 0u);
}

bool rpFindBracketed(const QString& text, int from, int& open, int& close)
{
    open = int(text.indexOf(QLatin1Char('['), from));
    if (open < 0)
        return false;
    int depth = 0;
    bool quoted = false;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        // A quote toggles quoting wherever it stands, so brackets between quotes never count: in
        // [a']'b] the first ']' is quoted and the match is the last one.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']') && --depth == 0) {
            close = i;
            return true;
        }
    }
    // No matching ']' gives false, with open already set and close left as it was.
    return false;
}

TrpMemoView::TrpMemoView() : Font(QStringLiteral("Arial"), 10, 0, gfx::clBlack)
{
    Typ = gtMemo;
    BaseName = QStringLiteral("Memo");
    Flags = mfStretch | mfWordWrap;
    Font.SetCharset(gfx::TFontCharset(rpCharset));
}

void TrpMemoView::Assign(const TrpView& from)
{
    TrpView::Assign(from);
    if (auto* m = dynamic_cast<const TrpMemoView*>(&from)) {
        Font.Assign(m->Font);
        Adjust = m->Adjust;
        HighlightFontStyle = m->HighlightFontStyle;
        HighlightFontColor = m->HighlightFontColor;
        HighlightFillColor = m->HighlightFillColor;
        HighlightStr = m->HighlightStr;
        LineSpacing = m->LineSpacing;
    }
}

void TrpMemoView::GetBlob(TField* field)
{
    // No field, or a null one, empties the text; otherwise the field's string is split at its line
    // breaks.
    Memo1 = field && !field->IsNull() ? rpSplitLines(field->AsString()) : QStringList();
}

QString TrpMemoView::EncodeLayoutLine(const TrpLayoutLine& line)
{
    QString s;
    // Example: text "ab" ending a paragraph with width 300 (hex 12C) becomes "ab", byte 1, then
    // the characters for bytes 1 and 44.
    s.reserve(line.Text.size() + 3);
    s += line.Text;
    if (line.ParagraphEnd)
        s += QChar(1);
    const int w = qBound(0, line.Width, 0xFFFF);
    s += QChar(rtl::charOf(rtl::CodePage::Cp1251, uchar(w >> 8)));
    s += QChar(rtl::charOf(rtl::CodePage::Cp1251, uchar(w & 0xFF)));
    return s;
}

TrpLayoutLine TrpMemoView::DecodeLayoutLine(const QString& text)
{
    TrpLayoutLine line;
    // Below 2 characters there is no width: a lone byte 1 is an empty paragraph end, and anything
    // else stays as text with width 0 and no mark.
    if (text.size() < 2) {
        line.Text = text == QString(QChar(1)) ? QString() : text;
        line.ParagraphEnd = text.contains(QChar(1));
        return line;
    }
    const int hi = rtl::byteOf(rtl::CodePage::Cp1251, text[text.size() - 2].unicode());
    const int lo = rtl::byteOf(rtl::CodePage::Cp1251, text[text.size() - 1].unicode());
    line.Width = (qMax(0, hi) << 8) | qMax(0, lo);
    line.Text = text.left(text.size() - 2);
    if (line.Text.endsWith(QChar(1))) {
        line.ParagraphEnd = true;
        line.Text.chop(1);
    }
    return line;
}

bool TrpMemoView::IsLaidOut(const QStringList& lines)
{
    // A split part may begin with a wrapped line that carries no byte 1: its last line always does.
    return !lines.isEmpty() && (lines.first().contains(QChar(1)) || lines.last().contains(QChar(1)));
}

QList<int> TrpMemoView::HyphenPositions(const QString& word)
{
    QList<int> out;
    const QString w = word.toUpper();
    if (w.size() < 5)
        return out;
    for (QChar c : w)
        if (!isRussianLetter(c))
            return out;
    // Position i breaks between w[i-1] and w[i]; i runs from 2 to size-2, so at least two letters
    // stay on each side of a break.
    for (int i = 2; i <= w.size() - 2; ++i) {
        const QChar c1 = w[i - 1], c2 = w[i];
        const QChar c3 = i + 1 < w.size() ? w[i + 1] : QChar();
        const bool v1 = isRussianVowel(c1), v2 = isRussianVowel(c2), v3 = !c3.isNull() && isRussianVowel(c3);
        // A break falls between two vowels, or where the letter after w[i] is a vowel and w[i-1],
        // w[i] are two consonants (w[i] not a sign) or a vowel then a consonant: МОЛОКО gives 2
        // and 4.
        if ((v1 && v2) || (v3 && ((!v1 && !v2 && !isSign(c2)) || (v1 && !v2))))
            out.append(i);
    }
    return out;
}

// A line that fits goes whole after one measurement. Otherwise each piece up to a CR or LF is
// searched for its first overflowing character, and the line ends at the nearest separator before
// it, at the widest fitting hyphen position, or right before it.
void TrpMemoView::breakLine(const QString& line, int width, bool widths, QList<TrpLayoutLine>& out) const
{
    gfx::TCanvas& c = rpLayoutCanvas();
    LayoutWidths& known = layoutWidths();
    auto measure = [&](const QString& text) { return known.Of(c, text); };
    auto put = [&](const QString& text, bool para) { out.append({text, para, widths ? measure(text) : 0}); };
    const bool hasBreaks = line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'));
    if (line.size() < 2) {
        put(line, true);
        return;
    }
    // With no hard breaks, one measurement of the whole line often settles it and also gives its
    // width.
    if (!hasBreaks) {
        const int whole = measure(line);
        if (whole <= width) {
            out.append({line, true, whole});
            return;
        }
    }
    const int n = int(line.size());
    // The first character in [from, end) that is no blank and whose run from `start` is wider than the memo,
    // or end. A run grows wider with each character, so the first one is found by halving, not by measuring
    // every run in turn.
    auto firstOverflow = [&](int start, int from, int end) {
        auto over = [&](int i) { return measure(line.mid(start, i - start + 1)) > width; };
        // Trailing blanks are left out of the test, so blanks alone never make a piece overflow.
        int last = end - 1;
        while (last >= from && line[last] == QLatin1Char(' '))
            --last;
        if (last < from || !over(last))
            return end;
        int lo = from, hi = last;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (over(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        // The found character may be a blank; skipping blanks stops at last at the latest, which
        // is no blank and overflows.
        while (line[lo] == QLatin1Char(' '))
            ++lo;
        return lo;
    };
    int start = 0;
    int i = 0;
    int scanFrom = 0; // separators before this were seen before the last break and no longer count
    bool emitted = false;
    while (i < n) {
        int lineEnd = i;
        while (lineEnd < n && !isLineBreak(line[lineEnd]))
            ++lineEnd;
        // Only characters from i on are tested, each run measured from start: what lies between
        // start and i was already part of a run that fitted.
        const int over = firstOverflow(start, i, lineEnd);
        // The rest of the piece fits. The final piece is left to the put after the loop, which
        // marks the paragraph end; a piece ending at a hard break is put as a paragraph end, and
        // the whole run of break characters after it is skipped.
        if (over == lineEnd) {
            if (lineEnd == n)
                break;
            put(line.mid(start, lineEnd - start), true);
            emitted = true;
            i = lineEnd;
            while (i < n && isLineBreak(line[i]))
                ++i;
            start = scanFrom = i;
            continue;
        }
        i = over;
        // A separator that overflows belongs to the word before it: the line breaks before that word.
        int lastBreak = -1;
        for (int k = i - 1; k >= std::max(start, scanFrom); --k)
            if (isSeparator(line[k])) {
                lastBreak = k;
                break;
            }
        if (Flags & mfHyphenate) {
            const int wordStart = lastBreak >= start ? lastBreak + 1 : start;
            int wordEnd = wordStart;
            while (wordEnd < n && !isSeparator(line[wordEnd]) && !isLineBreak(line[wordEnd]))
                ++wordEnd;
            const QList<int> positions = HyphenPositions(line.mid(wordStart, wordEnd - wordStart));
            int best = -1;
            for (int p : positions) {
                const QString head = line.mid(start, wordStart + p - start) + QLatin1Char('-');
                if (measure(head) <= width)
                    best = p;
            }
            if (best > 0) {
                put(line.mid(start, wordStart + best - start) + QLatin1Char('-'), false);
                emitted = true;
                start = wordStart + best;
                i = scanFrom = start;
                continue;
            }
        }
        // Break at the separator: "one two" overflowing at the second o is cut after "one" with
        // the blank dropped, while a comma, hyphen or point stays on its line.
        if (lastBreak >= start && lastBreak < i) {
            if (line[lastBreak] == QLatin1Char(' '))
                put(line.mid(start, lastBreak - start), false);
            else
                put(line.mid(start, lastBreak - start + 1), false);
            start = lastBreak + 1;
        } else if (i > start) {
            put(line.mid(start, i - start), false);
            start = i;
        } else {
            // One character wider than the memo: it stands alone, and ends the paragraph when it is
            // the last one (nothing follows to carry the mark).
            put(line.mid(start, 1), i + 1 == n);
            start = i + 1;
            ++i;
        }
        emitted = true;
        scanFrom = i;
    }
    // What is left, or one empty line when nothing was put, closes the paragraph.
    if (start < n || !emitted)
        put(line.mid(start), true);
}

QList<TrpLayoutLine> TrpMemoView::layoutLines(const QStringList& text, int width, int height, bool widths,
                                              int& textHeight, int& lineHeight) const
{
    gfx::TCanvas& c = rpLayoutCanvas();
    // The shared canvas gets the memo's font at 96 dpi and layout height, upright even for turned
    // text, with unscaled character spacing, so layouts depend on neither zoom nor device.
    c.Font().Assign(Font);
    c.Font().SetPixelsPerInch(96);
    c.Font().SetHeight(layoutFontHeight(Font.Size()));
    c.Font().SetOrientation(0);
    c.SetTextCharacterExtra(CharSpacing);
    layoutWidths().Select(c);
    const bool turned = Adjust & adTurned;
    // Turned text runs along the height, so its lines are as long as the height minus its gaps.
    const int room = turned ? height - 2 * DesignGapY() : width - 2 * DesignGapX();
    // 10 pt with LineSpacing 2 gives a step of 13 + 2 = 15.
    const int step = LineSpacing + std::abs(c.Font().Height());
    QList<TrpLayoutLine> lines;
    for (const QString& line : text) {
        if (Flags & mfWordWrap)
            breakLine(line, room, widths, lines);
        else
            lines.append({line, true, widths ? layoutWidths().Of(c, line) : 0});
    }
    const int gap = turned ? DesignGapX() : DesignGapY();
    // Three lines with a step of 15 give 45, plus one gap at each side.
    textHeight = 2 * gap + int(lines.size()) * step;
    lineHeight = step;
    c.SetTextCharacterExtra(0);
    return lines;
}

int TrpMemoView::LayoutLineStep() const
{
    return LineSpacing + std::abs(layoutFontHeight(Font.Size()));
}

QStringList TrpMemoView::WrapMemo()
{
    QStringList out;
    int textHeight = 0;
    // Lays out within the object's own width and height, and stores the step in LineHeight.
    for (const TrpLayoutLine& l : layoutLines(Memo1, dx, dy, true, textHeight, LineHeight))
        out.append(EncodeLayoutLine(l));
    return out;
}

int TrpMemoView::ShowMemo(const TrpDrawState& st, const QStringList& lines, int textHeight, bool clipAtBottom,
                          const TrpExportText& exportText) const
{
    QList<TrpLayoutLine> decoded;
    decoded.reserve(lines.size());
    for (const QString& line : lines)
        decoded.append(DecodeLayoutLine(line));
    return showLines(st, decoded, textHeight, clipAtBottom, exportText);
}

int TrpMemoView::showLines(const TrpDrawState& st, const QList<TrpLayoutLine>& lines, int textHeight,
                           bool clipAtBottom, const TrpExportText& exportText) const
{
    if (!st.Canvas)
        return 0;
    gfx::TCanvas& c = *st.Canvas;
    c.Font().Assign(Font);
    // Paper takes the point size at the device's resolution; the screen takes a 96-dpi pixel
    // height scaled by ScaleY, so 10 pt at 1.5 gives -rpRound(20) = -20.
    if (st.IsPrinting) {
        c.Font().SetPixelsPerInch(c.PixelsPerInch());
        c.Font().SetSize(Font.Size());
    } else {
        c.Font().SetPixelsPerInch(96);
        c.Font().SetHeight(-rpRound(Font.Size() * 96.0 / 72.0 * st.ScaleY));
    }
    const bool turned = Adjust & adTurned;
    c.Font().SetOrientation(turned ? 900 : 0);
    c.SetTextCharacterExtra(rpRound(CharSpacing * st.ScaleX));
    c.Brush().SetStyle(gfx::bsClear);
    gfx::TRect clip = st.DRect;
    // Clipped one pixel in from the left, two from the right and one from the bottom.
    clip.Left += 1;
    clip.Right -= 2;
    clip.Bottom -= 1;
    const int th = rpRound(textHeight * (turned ? st.ScaleX : st.ScaleY));
    int cx = st.x, cy = st.y;
    // Vertical placement uses the text height at this scale: middle placement in a 100-pixel box
    // with 40 pixels of text moves down 30; turned text is placed along x instead.
    const int vertical = Adjust & (adMiddle | adBottom);
    if (!turned) {
        if (vertical == adMiddle)
            cy += (st.dy - th) / 2;
        else if (vertical == adBottom)
            cy += st.dy - th;
    } else {
        if (vertical == adMiddle)
            cx += (st.dx - th) / 2;
        else if (vertical == adBottom)
            cx += st.dx - th;
    }
    const int baseHeight = c.Font().Height();
    const int step = std::abs(baseHeight) + rpRound(LineSpacing * (turned ? st.ScaleX : st.ScaleY));
    int drawn = 0;
    int pos = turned ? cx + st.GapX : cy + st.GapY;
    const int align = Adjust & 3;
    for (int k = 0; k < lines.size(); ++k) {
        const TrpLayoutLine& line = lines[k];
        // With clipAtBottom, a line whose step would pass the clip's bottom ends the drawing, so
        // the count is of the lines that fit; turned text is never cut here.
        if (!turned && clipAtBottom && pos + step > clip.Bottom)
            break;
        c.Font().SetHeight(baseHeight);
        const int avail = turned ? st.dy - 2 * st.GapY : st.dx - 2 * st.GapX;
        int textWidth = c.TextWidth(line.Text);
        // An export gets each line's text and place, with no drawing and no fitting, and the line
        // still counts.
        if (exportText) {
            exportText(turned ? pos : cx + st.GapX, turned ? cy + st.dy - st.GapY : pos, line.Text);
            ++drawn;
            pos += step;
            continue;
        }
        std::vector<int> advances;
        int target = textWidth;
        int start = 0;
        if (align == adJustify) {
            // Spare pixels go to the blanks, the first ones taking the remainder; a paragraph's last line stays.
            const int spaces = int(line.Text.count(QLatin1Char(' ')));
            const int spare = avail - textWidth;
            // avail 100, text 93 and 3 blanks leave 7 spare pixels: the first blank gets 3 and the
            // others 2 each.
            if (!line.ParagraphEnd && spaces > 0 && spare > 0) {
                int given = 0;
                const std::vector<int> widths = c.PrefixWidths(line.Text);
                for (int i = 0; i < line.Text.size(); ++i) {
                    int adv = widths[size_t(i)] - (i > 0 ? widths[size_t(i - 1)] : 0);
                    if (line.Text[i] == QLatin1Char(' ')) {
                        const int extra = spare / spaces + (given < spare % spaces ? 1 : 0);
                        ++given;
                        adv += extra;
                    }
                    advances.push_back(adv);
                }
                target = avail;
            }
            start = turned ? cy + st.dy - st.GapY : cx + st.GapX;
        } else {
            // Any other alignment gives the line the width its layout recorded, scaled to this
            // zoom, so its breaks match the layout's.
            target = rpRound(line.Width * (turned ? st.ScaleY : st.ScaleX));
            // Too wide at this size: the font shrinks one pixel at a time (heights are negative)
            // until the text fits or the font is 1 pixel high.
            while (textWidth > target && c.Font().Height() < -1) {
                c.Font().SetHeight(c.Font().Height() + 1);
                textWidth = c.TextWidth(line.Text);
            }
            if (textWidth != target && !line.Text.isEmpty()) {
                // Spread the characters over exactly the width the layout gave the line.
                int prev = 0;
                const std::vector<int> widths = c.PrefixWidths(line.Text);
                for (int i = 0; i < line.Text.size(); ++i) {
                    const int natural = widths[size_t(i)];
                    // Prefix widths are scaled to the target: target 60, natural 50 and prefixes
                    // 10, 25, 50 give 12, 30, 60, so the advances are 12, 18, 30.
                    const int scaled = textWidth > 0 ? rpRound(double(natural) * target / textWidth) : 0;
                    advances.push_back(scaled - prev);
                    prev = scaled;
                }
            }
            if (!turned) {
                // Unturned starts are x positions inside the gaps; a right-aligned line ends one
                // pixel before the right gap.
                if (align == adRight)
                    start = cx + st.dx - 1 - st.GapX - target;
                else if (align == adCenter)
                    start = cx + st.GapX + (st.dx - 2 * st.GapX - target) / 2;
                else
                    start = cx + st.GapX;
            } else {
                // Turned text (orientation 900) runs upward, so a left-aligned line starts at the
                // bottom gap and a right-aligned one starts target above the top gap.
                if (align == adRight)
                    start = cy + st.GapY + target;
                else if (align == adCenter)
                    start = cy + st.dy - st.GapY - (st.dy - 2 * st.GapY - target) / 2;
                else
                    start = cy + st.dy - st.GapY;
            }
        }
        if (!DisableDrawing) {
            if (!turned)
                c.ExtTextOut(start, pos, gfx::ETO_CLIPPED, &clip, line.Text, advances.empty() ? nullptr : &advances);
            else
                c.ExtTextOut(pos, start, gfx::ETO_CLIPPED, &clip, line.Text, advances.empty() ? nullptr : &advances);
        }
        ++drawn;
        pos += step;
    }
    c.Font().SetOrientation(0);
    c.SetTextCharacterExtra(0);
    return drawn;
}

int TrpMemoView::CalcWidth(const QStringList& lines, double scaleX) const
{
    gfx::TCanvas& c = rpLayoutCanvas();
    c.Font().Assign(Font);
    c.Font().SetPixelsPerInch(96);
    c.Font().SetHeight(layoutFontHeight(Font.Size()));
    c.SetTextCharacterExtra(rpRound(CharSpacing * scaleX));
    QString text = lines.join(QStringLiteral("\r\n"));
    gfx::TRect r(0, 0, dx, dy);
    c.DrawText(text, r, gfx::DT_CALCRECT);
    c.SetTextCharacterExtra(0);
    // Both frame widths and 2 pixels are added: a text 120 pixels wide with FrameWidth 1 gives
    // 124.
    return r.Right + rpRound(2 * FrameWidth) + 2;
}

TrpViewBox TrpMemoView::BeginDraw(const TrpRenderState& render) const
{
    TrpViewBox box = Box();
    if ((Flags & mfAutoWidth) && !Memo.isEmpty() && DocMode == dmPrinting) {
        box.dx = CalcWidth(Memo, render.ScaleX);
        // A right-aligned memo keeps its right edge: dx 200 shrunk to 150 moves x by 50.
        if ((Adjust & 3) == adRight)
            box.x += dx - box.dx;
    }
    return box;
}

QStringList TrpMemoView::laidOut(const TrpViewBox& box, int& textHeight) const
{
    QStringList lines = Memo;
    textHeight = 0;
    if (lines.isEmpty())
        return lines;
    // Checked before the lone byte-1 line is removed, so a text marked only by that line still
    // counts as laid out.
    const bool laid = IsLaidOut(lines);
    if (lines.last() == QString(QChar(1)))
        lines.removeLast();
    int lineHeight = 0;
    if (!laid) {
        QStringList out;
        for (const TrpLayoutLine& l : layoutLines(lines, box.dx, box.dy, true, textHeight, lineHeight))
            out.append(EncodeLayoutLine(l));
        return out;
    }
    // Laid out when its page was formed: only the line step is wanted, as the layout takes it.
    lineHeight = LayoutLineStep();
    // Height from the stored lines: one layout step each, plus the two gaps across the lines'
    // direction.
    textHeight = 2 * ((Adjust & adTurned) ? DesignGapX() : DesignGapY()) + int(lines.size()) * lineHeight;
    return lines;
}

QList<TrpLayoutLine> TrpMemoView::laidOutLines(const TrpViewBox& box, int& textHeight) const
{
    textHeight = 0;
    if (Memo.isEmpty())
        return {};
    if (IsLaidOut(Memo)) {
        QStringList lines = laidOut(box, textHeight);
        QList<TrpLayoutLine> decoded;
        decoded.reserve(lines.size());
        for (const QString& line : lines)
            decoded.append(DecodeLayoutLine(line));
        return decoded;
    }
    // Laid out here, as laidOut does, without the lines' text form in between: the lines come out as that
    // form would give them back.
    QStringList lines = Memo;
    if (lines.last() == QString(QChar(1)))
        lines.removeLast();
    int lineHeight = 0;
    QList<TrpLayoutLine> out = layoutLines(lines, box.dx, box.dy, true, textHeight, lineHeight);
    for (TrpLayoutLine& line : out) {
        line.Width = qBound(0, line.Width, 0xFFFF);
        if (!line.ParagraphEnd && line.Text.endsWith(QChar(1))) {
            line.ParagraphEnd = true;
            line.Text.chop(1);
        }
    }
    return out;
}

QStringList TrpMemoView::LaidOutText(const TrpRenderState& render) const
{
    int textHeight = 0;
    return laidOut(BeginDraw(render), textHeight);
}

void TrpMemoView::drawText(gfx::TCanvas* canvas, const TrpRenderState& render, const TrpExportText& exportText) const
{
    const TrpViewBox box = BeginDraw(render);
    int textHeight = 0;
    const QList<TrpLayoutLine> lines = laidOutLines(box, textHeight);
    const TrpDrawState st = CalcGaps(canvas, box, render);
    if (!exportText) {
        ShowBackGround(st);
        ShowFrame(st);
    }
    if (!lines.isEmpty())
        showLines(st, lines, textHeight, false, exportText);
}

void TrpMemoView::Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const
{
    drawText(canvas, render, {});
}

void TrpMemoView::LoadFromStream(QIODevice& s)
{
    TrpView::LoadFromStream(s);
    Font.SetName(rpReadStringV(s));
    Font.SetSize(qBound(-rplimits::FontSize, rpReadInt(s), rplimits::FontSize));
    Font.SetStyle(rpSetFontStyle(rpReadWord(s)));
    Font.SetColor(rpReadInt(s));
    Adjust = rpReadInt(s);
    const quint16 charset = rpReadWord(s);
    // The charset word is always read, but streams before version 23 take rpCharset in its place.
    Font.SetCharset(gfx::TFontCharset(rpVersion < 23 ? rpCharset : charset));
    if (StreamMode == smDesigning) {
        HighlightFontStyle = rpReadWord(s);
        HighlightFontColor = rpReadInt(s);
        HighlightFillColor = rpReadInt(s);
        HighlightStr = rpReadStringV(s);
    }
    if (rpVersion == 21)
        Flags |= mfWordWrap;
}

void TrpMemoView::SaveToStream(QIODevice& s)
{
    TrpView::SaveToStream(s);
    rpWriteString(s, Font.Name());
    rpWriteInt(s, Font.Size());
    rpWriteWord(s, rpGetFontStyle(Font.Style()));
    rpWriteInt(s, Font.Color());
    rpWriteInt(s, Adjust);
    rpWriteWord(s, Font.Charset());
    // Written only for design streams, the only ones LoadFromStream reads them from.
    if (StreamMode == smDesigning) {
        rpWriteWord(s, HighlightFontStyle);
        rpWriteInt(s, HighlightFontColor);
        rpWriteInt(s, HighlightFillColor);
        rpWriteString(s, HighlightStr);
    }
}

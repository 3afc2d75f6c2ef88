#include "platform/data/DataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpMemoView.h"
#include "report/rpReport.h"
#include "report/rpStream.h"

#include <optional>

// What building a report does with its objects, and exporting its prepared pages: an object's script runs,
// the report fills in its text (and a memo's bracketed values), a memo measures its height and is split
// across pages, and the record goes into the prepared page; exported, an object is handed to the report's
// filter, a memo's lines with their places.

void TrpView::Print(QIODevice& stream)
{
    CurView = this;
    Memo1 = Memo;
    if (CurReport)
        CurReport->InternalOnEnterRect(Memo1, this);
    if (rpInterpretator)
        rpInterpretator->DoScript(Script);
    if (!Visible)
        return;
    rpWriteByte(stream, Typ);
    if (Typ == gtAddIn)
        rpWriteString(stream, ClassName());
    SaveToStream(stream);
}

void TrpView::ExportData()
{
    if (CurReport)
        CurReport->InternalOnExportData(this);
}

namespace {

// Appends text's lines as rpSplitLines gives them; most values have no break and go in whole.
void appendLines(QStringList& out, const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        out.append(text);
    else
        out.append(rpSplitLines(text));
}

} // namespace

void TrpMemoView::findExpressions()
{
    expressions_.clear();
    expressions_.reserve(Memo.size());
    for (const QString& source : Memo) {
        ExpandLine line;
        int done = 0, open = 0, close = 0;
        while (rpFindBracketed(source, done, open, close)) {
            line.literals.append(source.mid(done, open - done));
            line.names.append(source.mid(open + 1, close - open - 1));
            done = close + 1;
        }
        if (source.isEmpty())
            line.plain.append(QString());
        else if (done == 0)
            appendLines(line.plain, source);
        else
            line.literals.append(source.mid(done));
        expressions_.append(std::move(line));
    }
    expressionsOf_ = Memo;
}

void TrpMemoView::ExpandVariables()
{
    if (expressionsOf_ != Memo || expressions_.size() != Memo.size())
        findExpressions();
    const QList<ExpandLine> expressions = expressions_;
    Memo1.clear();
    for (const ExpandLine& source : expressions) {
        if (source.names.isEmpty()) {
            Memo1.append(source.plain);
            continue;
        }
        // Built piece by piece: a value is never searched for names again.
        QString line;
        for (qsizetype i = 0; i < source.names.size(); ++i) {
            QString text;
            if (CurReport)
                CurReport->InternalOnGetValue(source.names[i], text);
            if (source.literals[i].isEmpty() && line.isEmpty()) {
                line = std::move(text);
            } else {
                line += source.literals[i];
                line += text;
            }
        }
        line += source.literals.last();
        appendLines(Memo1, line);
    }
}

void TrpMemoView::fillText()
{
    // The hand-over may fill the text itself only with a handler, or a blob field to give it.
    const bool blobBound = DataSet && !Field.isEmpty() && rpIsBlob(DataSet->FindField(Field));
    bool expand = true;
    if ((CurReport && CurReport->OnEnterRect) || blobBound) {
        Memo1 = Memo;
        if (CurReport)
            CurReport->InternalOnEnterRect(Memo1, this);
        expand = Memo1 == Memo;
    }
    if (expand)
        ExpandVariables();
}

void TrpMemoView::applyHighlight()
{
    if (HighlightStr.isEmpty() || !rpParser)
        return;
    const QVariant v = rpParser->Calc(HighlightStr);
    bool isNumber = false;
    const double d = v.toDouble(&isNumber);
    if (isNumber && d == 0)
        return;
    Font.SetStyle(rpSetFontStyle(HighlightFontStyle));
    Font.SetColor(HighlightFontColor);
    FillColor = HighlightFillColor;
}

int TrpMemoView::CalcHeight()
{
    DrawMode = drAfterCalcHeight;
    CurView = this;
    if (rpInterpretator)
        rpInterpretator->DoScript(Script);
    if (!Visible)
        return 0;
    fillText();
    const bool highlight = !HighlightStr.isEmpty() && rpParser;
    std::optional<gfx::TFont> savedFont;
    const gfx::TColor savedFill = FillColor;
    if (highlight) {
        savedFont.emplace(Font);
        applyHighlight();
    }
    if ((Flags & mfAutoWidth) && !Memo1.isEmpty() && DocMode == dmPrinting)
        dx = CalcWidth(Memo1);
    int height = 0;
    if (!Memo1.isEmpty()) {
        if (Flags & mfWordWrap) {
            layoutLines(Memo1, dx, dy, false, height, LineHeight);
        } else {
            // A line each, whatever their widths: the height needs no measuring.
            LineHeight = LayoutLineStep();
            height = 2 * ((Adjust & adTurned) ? DesignGapX() : DesignGapY()) + int(Memo1.size()) * LineHeight;
        }
    }
    if (highlight) {
        Font = *savedFont;
        FillColor = savedFill;
    }
    return height;
}

void TrpMemoView::Print(QIODevice& stream)
{
    CurView = this;
    if (DrawMode == drAll && rpInterpretator)
        rpInterpretator->DoScript(Script);
    if (DrawMode == drAll)
        fillText();
    if (Visible) {
        const bool highlight = !HighlightStr.isEmpty() && rpParser;
        std::optional<gfx::TFont> savedFont;
        const gfx::TColor savedFill = FillColor;
        if (highlight) {
            savedFont.emplace(Font);
            applyHighlight();
        }
        QStringList full;
        if (DrawMode == drPart) {
            if (!IsLaidOut(Memo1))
                Memo1 = WrapMemo();
            else {
                const QStringList kept = Memo1;
                Memo1.clear();
                WrapMemo();
                Memo1 = kept;
            }
            if (!Memo1.isEmpty() && Memo1.last() == QString(QChar(1)))
                Memo1.removeLast();
            full = Memo1;
            // Only counted: the lines that fit above the object's bottom stay on this page.
            const bool saved = DisableDrawing;
            DisableDrawing = true;
            DrawnLines = ShowMemo(CalcGaps(&rpLayoutCanvas(), TrpRenderState{}), full,
                                  2 * DesignGapY() + int(full.size()) * LineHeight, true);
            DisableDrawing = saved;
            Memo1 = full.mid(0, DrawnLines);
            if (Memo1.isEmpty() || !Memo1.last().contains(QChar(1)))
                Memo1.append(QString(QChar(1)));
        }
        rpWriteByte(stream, Typ);
        if (Typ == gtAddIn)
            rpWriteString(stream, ClassName());
        SaveToStream(stream);
        if (DrawMode == drPart)
            Memo1 = full.mid(DrawnLines);
        if (highlight) {
            Font = *savedFont;
            FillColor = savedFill;
        }
    }
    DrawMode = drAll;
}

void TrpMemoView::ExportData()
{
    TrpView::ExportData();
    drawText(&rpLayoutCanvas(), TrpRenderState{}, [this](int atX, int atY, const QString& text) {
        if (CurReport)
            CurReport->InternalOnExportText(atX, atY, text, this);
    });
}

#include "platform/data/DataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpMemoView.h"
#include "report/rpReport.h"
#include "report/rpStream.h"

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

void TrpMemoView::ExpandVariables()
{
    Memo1.clear();
    for (const QString& source : Memo) {
        if (source.isEmpty()) {
            Memo1.append(QString());
            continue;
        }
        // Built piece by piece: a value is never searched for names again.
        QString line;
        int done = 0, open = 0, close = 0;
        while (rpFindBracketed(source, done, open, close)) {
            QString text;
            if (CurReport)
                CurReport->InternalOnGetValue(source.mid(open + 1, close - open - 1), text);
            line += QStringView(source).mid(done, open - done);
            line += text;
            done = close + 1;
        }
        if (done == 0)
            line = source;
        else
            line += QStringView(source).mid(done);
        Memo1.append(rpSplitLines(line));
    }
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
    Font.SetStyle(rpCodeToStyle(HighlightFontStyle));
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
    Memo1 = Memo;
    if (CurReport)
        CurReport->InternalOnEnterRect(Memo1, this);
    if (Memo1 == Memo)
        ExpandVariables();
    const gfx::TFont savedFont = Font;
    const gfx::TColor savedFill = FillColor;
    applyHighlight();
    if ((Flags & mfAutoWidth) && !Memo1.isEmpty() && DocMode == dmPrinting)
        dx = CalcWidth(Memo1);
    int height = 0;
    if (!Memo1.isEmpty())
        layoutLines(Memo1, dx, dy, false, height, LineHeight);
    Font = savedFont;
    FillColor = savedFill;
    return height;
}

void TrpMemoView::Print(QIODevice& stream)
{
    CurView = this;
    if (DrawMode == drAll && rpInterpretator)
        rpInterpretator->DoScript(Script);
    if (DrawMode == drAll) {
        bool expand = true;
        const bool blobBound = DataSet && !Field.isEmpty() && rpIsBlob(DataSet->FindField(Field));
        if ((CurReport && CurReport->OnEnterRect) || blobBound) {
            Memo1 = Memo;
            if (CurReport)
                CurReport->InternalOnEnterRect(Memo1, this);
            expand = Memo1 == Memo;
        }
        if (expand)
            ExpandVariables();
    }
    if (Visible) {
        const gfx::TFont savedFont = Font;
        const gfx::TColor savedFill = FillColor;
        applyHighlight();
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
            DrawnLines = ShowMemo(CalcGaps(&rpLayoutCanvas()), full, 2 * DesignGapY() + int(full.size()) * LineHeight, true);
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
        Font = savedFont;
        FillColor = savedFill;
    }
    DrawMode = drAll;
}

void TrpMemoView::ExportData()
{
    TrpView::ExportData();
    drawText(&rpLayoutCanvas(), [this](int atX, int atY, const QString& text) {
        if (CurReport)
            CurReport->InternalOnExportText(atX, atY, text, this);
    });
}

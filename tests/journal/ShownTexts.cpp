/*
 * Turns the prepared pages held by the preview connected to a report into text for tests.
 * ShownTexts builds each page's objects in turn, collects the text of its memo objects, then
 * empties that page again. ShownPagesText makes the report the current one and installs
 * GoldenFilter as its export filter. It then drives the engine's export page by page, so the
 * filter's callbacks add one line per page, one per object and one per drawn text line. Both the
 * current report and the filter are put back when it is done.
 */
#include "ShownTexts.h"

#include "report/rpEMFPages.h"
#include "report/rpExportFilter.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpPreview.h"
#include "report/rpReport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The prepared pages the report's preview holds while it shows them, or none.
TrpEMFPages* shownPages(TrpReport& report)
{
    // A report with no connected view, or one connected to another kind of view, yields null, and
    // both callers treat that as no pages shown.
    auto* view = dynamic_cast<TrpPageView*>(report.ConnectedView);
    return view ? view->Pages.get() : nullptr;
}

} // namespace

QStringList ShownTexts(TrpReport& report)
{
    QStringList texts;
    if (!shownPages(report))
        return texts;
    TrpEMFPages& pages = *shownPages(report);
    for (int i = 0; i < pages.Count(); ++i) {
        pages.ObjectsToPage(i);
        for (TrpView* v : pages.Pages(i).Page->Objects)
            if (dynamic_cast<TrpMemoView*>(v))
                texts << v->Memo.join(QLatin1Char('\n'));
        pages.Pages(i).Page.reset();
    }
    return texts;
}

namespace {

// Wraps the text in double quotes so leading or trailing spaces stay visible. Backslashes are
// doubled first, so the backslashes added for quotes are not doubled again. Any character below
// 0x20 then becomes \x and two hex digits, so a tab (0x09) becomes \x09.
QString quoted(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    for (int i = 0; i < out.size(); ++i)
        if (out[i].unicode() < 0x20) {
            const QString code = QStringLiteral("\\x%1").arg(out[i].unicode(), 2, 16, QLatin1Char('0'));
            out.replace(i, 1, code);
            // The four inserted characters are skipped (3 here plus the loop's 1), so the new
            // backslash is never seen again as input.
            i += code.size() - 1;
        }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Lists the set styles in a fixed order joined with '+', so bold with italic gives "bold+italic";
// with no bit set the result is "regular".
QString styleText(gfx::TFontStyles style)
{
    QStringList parts;
    for (auto [bit, name] : {std::pair{gfx::fsBold, "bold"}, {gfx::fsItalic, "italic"}, {gfx::fsUnderline, "underline"},
                             {gfx::fsStrikeOut, "strikeout"}})
        if (style & bit)
            parts << QLatin1String(name);
    return parts.isEmpty() ? QStringLiteral("regular") : parts.join(QLatin1Char('+'));
}

QString adjustText(qint32 adjust)
{
    // The low two bits choose the horizontal name: 0 left, 1 right, 2 center, 3 justify.
    static const char* const across[] = {"left", "right", "center", "justify"};
    QString s = QLatin1String(across[adjust & 3]);
    // Bottom wins when both vertical bits are set, and neither gives top; for example the low bits
    // 2 with adBottom give "center bottom".
    s += (adjust & adBottom) ? QStringLiteral(" bottom") : (adjust & adMiddle) ? QStringLiteral(" middle") : QStringLiteral(" top");
    if (adjust & adTurned)
        s += QStringLiteral(" turned");
    return s;
}

// The engine's export of prepared pages, written as text: each object as the page holds it, then each
// line of its text at the place it is drawn.
class GoldenFilter : public TrpExportFilter {
public:
    GoldenFilter(QIODevice* stream, TrpEMFPages& pages) : TrpExportFilter(stream), pages_(pages) {}

    void OnBeginPage() override
    {
        // page_ is used as the index and then incremented, so the info of page index 0 is printed
        // as "page 1". Orientation 1 prints landscape, and any other value prints portrait.
        const TrpPageInfo& p = pages_.Pages(page_++);
        out << QStringLiteral("page %1: paper %2 %3x%4 %5\n")
                   .arg(page_)
                   .arg(p.pgSize)
                   .arg(p.pgWidth)
                   .arg(p.pgHeight)
                   .arg(p.pgOr == 1 ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    }

    // x and y are the position the export passes in, and dx and dy are the object's own size.
    // Frame and fill are added only when set. The fill colour and a non-black font colour are
    // printed in hex.
    void OnData(int x, int y, TrpView* v) override
    {
        QString line = QStringLiteral("  %1 %2,%3 %4x%5").arg(v->ClassName()).arg(x).arg(y).arg(v->dx).arg(v->dy);
        if (v->FrameTyp)
            line += QStringLiteral(" frame %1 width %2").arg(v->FrameTyp).arg(v->FrameWidth);
        if (v->FillColor != gfx::clNone)
            line += QStringLiteral(" fill %1").arg(qint64(v->FillColor), 0, 16);
        if (auto* m = dynamic_cast<TrpMemoView*>(v)) {
            line += QStringLiteral(" font %1 %2 %3").arg(quoted(m->Font.Name())).arg(m->Font.Size()).arg(styleText(m->Font.Style()));
            if (m->Font.Color() != gfx::clBlack)
                line += QStringLiteral(" color %1").arg(qint64(m->Font.Color()), 0, 16);
            line += QStringLiteral(" adjust ") + adjustText(m->Adjust);
            if (m->Flags & mfWordWrap)
                line += QStringLiteral(" wrap");
        }
        if (auto* p = dynamic_cast<TrpPictureView*>(v))
            line += p->Picture.Empty() ? QStringLiteral(" picture none")
                                       : QStringLiteral(" picture %1x%2").arg(p->Picture.Width()).arg(p->Picture.Height());
        out << line + QLatin1Char('\n');
    }

    void OnText(int x, int y, const QString& text, TrpView*) override
    {
        out << QStringLiteral("    %1,%2 %3\n").arg(x).arg(y).arg(quoted(text));
    }

    // Every entry already ends in a newline, which is why ShownPagesText joins them with an empty
    // separator.
    QStringList out;

private:
    TrpEMFPages& pages_;
    int page_ = 0;
};

// The prepared pages the report's preview shows, as text.
} // namespace

// With no shown pages the test is marked failed without stopping, and an empty string is returned.
QString ShownPagesText(TrpReport& report, const QString& title)
{
    if (!shownPages(report)) {
        ADD_FAILURE() << "no pages shown for " << title.toStdString();
        return {};
    }
    TrpEMFPages& pages = *shownPages(report);
    // The text is collected in filter.out, not in this buffer.
    QBuffer none;
    GoldenFilter filter(&none, pages);
    // The export runs with this report as the current one and this filter as its filter. Both are
    // restored afterwards, in reverse order, so whatever was current before is current again.
    TrpReport* const previous = CurReport;
    CurReport = &report;
    report.CurrentFilter = &filter;
    for (int i = 0; i < pages.Count(); ++i) {
        // This loop, not the export, calls the page start and end callbacks around each page's
        // data, and that is how OnBeginPage numbers the pages.
        filter.OnBeginPage();
        pages.ExportData(i);
        filter.OnEndPage();
    }
    report.CurrentFilter = nullptr;
    CurReport = previous;
    return QStringLiteral("== %1\n").arg(title) + filter.out.join(QString());
}


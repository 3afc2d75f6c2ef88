/*
 * These helpers build a report in code over an in-memory table. The constructor registers the
 * table as "Q" and its report data set as "rpQ" on the owner, then creates the report with a
 * single page. Band and Memo append views to that page, Prepare builds the report, and PageCount,
 * Texts and TextList read the prepared pages back. A test therefore adds its rows, bands and memos
 * before calling Prepare. The global CurReport points at the fixture's report while it lives and
 * is cleared when the fixture is destroyed.
 */
#include "test_build_support.h"

#include "report/rpEMFPages.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"

#include <algorithm>

namespace buildtest {

ReportFixture::ReportFixture()
{
    // Registering both the table and its wrapper under names is what lets a band source such as
    // "rpQ" find the data.
    owner = std::make_unique<TrpOwner>(QStringLiteral("BuildForm"), TrpOwner::Form, false);
    table.AddFieldDef("N", ftInteger);
    table.AddFieldDef("GRP", ftString, 20);
    table.AddFieldDef("VAL", ftFloat);
    table.AddFieldDef("TXT", ftString, 255);
    table.AddFieldDef("LONG", ftMemo);
    table.Open();
    rpTable = std::make_unique<TrpDBDataSet>();
    rpTable->SetName("rpQ");
    rpTable->SetDataSet(&table);
    owner->Add("Q", &table);
    owner->Add("rpQ", rpTable.get());
    report = std::make_unique<TrpReport>(owner.get(), QStringLiteral("TestReport"));
    report->ShowProgress = false;
    // The global CurReport is set here and again in Band and Memo, just before CreateUniqueName is
    // called.
    CurReport = report.get();
    // Any pages the report starts with are dropped, so page is the report's page 0, the one that
    // Band and Memo fill.
    report->Pages->Clear();
    page = report->Pages->Add();
}

ReportFixture::~ReportFixture()
{
    // The report is destroyed first, and only then are the globals that may point into it cleared.
    report.reset();
    CurReport = MasterReport = nullptr;
    CurBand = nullptr;
    CurView = nullptr;
}

void ReportFixture::AddRows(int count, const std::function<QString(int)>& grp, const std::function<double(int)>& val,
                            const std::function<QString(int)>& txt)
{
    // Records are numbered from 1, and their fields follow the order N, GRP, VAL, TXT, LONG. The
    // txt callback fills both TXT and LONG. Without callbacks, GRP and TXT are empty and VAL
    // equals n.
    for (int n = 1; n <= count; ++n)
        table.AppendRecord({qlonglong(n), grp ? grp(n) : QString(), val ? val(n) : double(n),
                            txt ? txt(n) : QString(), txt ? txt(n) : QString()});
    // The table is moved back to its first record after appending.
    table.First();
}

TrpBandView* ReportFixture::Band(int type, int y, int height, const QString& source, quint16 flags)
{
    auto* b = new TrpBandView;
    b->SetBandType(type);
    // Every band spans x 0..700; a test that needs another shape calls SetBounds again afterwards.
    b->SetBounds(0, y, 700, height);
    // The band source can be a data set name such as "rpQ", a record count such as "3", or a group
    // expression such as "[GRP]".
    b->FormatStr = source;
    b->Flags = flags;
    CurReport = report.get();
    b->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(b));
    return b;
}

TrpMemoView* ReportFixture::Memo(int x, int y, int width, int height, const QString& text)
{
    auto* m = new TrpMemoView;
    m->SetBounds(x, y, width, height);
    // Each "\n" in the text starts a new memo line.
    m->Memo = text.split('\n');
    CurReport = report.get();
    m->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(m));
    return m;
}

TrpBuildResult ReportFixture::Prepare()
{
    return rpPrepareReport(report.get());
}

int ReportFixture::PageCount() const
{
    return report->EMFPages->Count();
}

std::vector<PageText> ReportFixture::Texts(int index) const
{
    std::vector<PageText> out;
    TrpEMFPages& pages = *report->EMFPages;
    pages.ObjectsToPage(index);
    for (TrpView* v : pages.Pages(index).Page->Objects) {
        // Only memo views are read; pictures and bands are skipped.
        if (!dynamic_cast<TrpMemoView*>(v))
            continue;
        QStringList lines;
        // Laid-out memos store encoded lines. A line consisting of QChar(1) alone is skipped, and
        // every other line is decoded back to its text.
        const bool laidOut = TrpMemoView::IsLaidOut(v->Memo);
        for (const QString& l : v->Memo) {
            if (laidOut) {
                if (l == QString(QChar(1)))
                    continue;
                lines << TrpMemoView::DecodeLayoutLine(l).Text;
            } else {
                lines << l;
            }
        }
        out.push_back({v->x, v->y, lines.join('\n')});
    }
    // The objects loaded by ObjectsToPage are released, so every call to Texts loads the page
    // afresh.
    pages.Pages(index).Page.reset();
    // Texts are ordered by y and then by x; the stable sort keeps page order for texts at the same
    // point.
    std::stable_sort(out.begin(), out.end(), [](const PageText& a, const PageText& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

QStringList ReportFixture::TextList(int index) const
{
    QStringList list;
    for (const PageText& t : Texts(index))
        list << t.text;
    return list;
}

// Both margins are read from the fixture's page.
int ReportFixture::TopMargin() const
{
    return page->TopMargin();
}

int ReportFixture::BottomMargin() const
{
    return page->BottomMargin();
}

} // namespace buildtest

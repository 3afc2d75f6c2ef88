/*
 * Writes a runtime band of a report build into the current prepared page at its page run's
 * CurrentY, and keeps the footer totals that data bands feed. Draw is the entry point: it runs
 * OnBeginBand and the band's script, acts on new page or column requests, measures the band, may
 * break, and then DoDraw lays the views out. DoDraw stretches views, starts a new column when the
 * band does not fit, or hands a breakable band to DrawPageBreak, which splits it over columns and
 * pages. DrawObjects passes control to the subreport code at the first subreport view and leaves
 * views that stand in cross bands to DrawCross. The code shares global state (CurBand, CurView,
 * CurReport, MasterReport, DisableDrawing, PageNo) and sets CurBand again after any call that may
 * change it. Design heights are saved in designHeights_ and restored by UnStretchObjects after
 * each drawing.
 */
#include "report/rpBandOutput.h"

#include "report/rpDataHelpers.h"
#include "report/rpDataset.h"
#include "report/rpEMFPages.h"
#include "report/rpLineView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPageFormation.h"
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"
#include "report/rpSubReportView.h"
#include "report/rpView.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// True once the master report is cancelled. DoError sets this, and the loops over views, records
// and pages stop on it.
bool cancelled()
{
    return MasterReport && MasterReport->Cancelled;
}

// The band types whose accumulators a data band feeds. DoAggregate also accepts cross footers.
bool isFooterForAggregates(int t)
{
    return t == btPageFooter || t == btMasterFooter || t == btDetailFooter || t == btSubDetailFooter ||
           t == btGroupFooter || t == btReportSummary;
}

// Room kept free at the bottom for the column footer, zero when that band has no design view.
// Every fit test here subtracts it.
int columnFooterHeight(TrpPageRun& run)
{
    TrpRunBand* cf = run.Band(btColumnFooter);
    return cf && cf->View ? cf->dy : 0;
}

} // namespace

// Typ and Parent are base-class fields, so they are set in the body; the band's page is the run's
// page.
TrpRunBand::TrpRunBand(TrpBandType typ, TrpPageRun* run) : run_(run)
{
    Typ = typ;
    Parent = run->Page;
}

// Calls Exit on each data set the band still holds.
TrpRunBand::~TrpRunBand()
{
    if (DataSet)
        DataSet->Exit();
    if (CrossDataSet)
        CrossDataSet->Exit();
}

TrpPageRun& TrpRunBand::Run() const
{
    return *run_;
}

// A group header keeps the text as its expression, which InitValues evaluates. A description
// containing ';' gets no data set here.
void TrpRunBand::InitDataSet(const QString& desc)
{
    if (Typ == btGroupHeader) {
        GroupExpression = desc;
        return;
    }
    if (!desc.contains(QLatin1Char(';')))
        DataSet = rpBandDataSource(desc.trimmed());
    // A master data band of a simple report that found no data set falls back to the report's own
    // data set, and initialises it.
    if (Typ == btMasterData && !DataSet && CurReport && CurReport->ReportType == rtSimple && CurReport->Dataset) {
        DataSet = TrpBandDataSet(CurReport->Dataset);
        DataSet->Init();
    }
}

// Marks the build as failed and stores a message whose parts are joined by '\r': a heading, each
// line of the current view's memo, the report name and the band type name. Cancelling the master
// report makes every output loop stop.
void TrpRunBand::DoError()
{
    Run().Build.BuildError = true;
    QString text = rpLoadStr(55200);
    if (CurView)
        for (const QString& line : CurView->Memo)
            text += QLatin1Char('\r') + line;
    text += QLatin1Char('\r') + rpLoadStr(55201) + QLatin1Char(' ') + (CurReport ? CurReport->Name : QString());
    text += QLatin1Char('\r') + rpLoadStr(55202) + QLatin1Char(' ') + rpBandNames(Typ);
    Run().Build.BuildErrorText = text;
    if (MasterReport)
        MasterReport->Cancelled = true;
}

// ---- measuring ----------------------------------------------------------------------------------------

int TrpRunBand::CalcHeight()
{
    // Stretched height is the largest of the design dy and the bottom of each stretchable view
    // with Flags bit 1 set. Example: dy 20 and a memo at y 5 measuring 40 give 45.
    int height = dy;
    for (TrpView* v : Objects) {
        auto* s = dynamic_cast<TrpStretcheable*>(v);
        if (!s || !(v->Flags & 1))
            continue;
        // Only the first measure records the design height, so that later stretching cannot
        // overwrite the original that UnStretchObjects restores.
        if (!designHeights_.contains(v))
            designHeights_.insert(v, v->dy);
        // CurBand is set before and after measuring because a view's measure can evaluate
        // expressions that make another band current.
        CurBand = this;
        const int h = s->CalcHeight() + v->y;
        CurBand = this;
        height = std::max(height, h);
    }
    CalculatedHeight = height;
    return height;
}

int TrpRunBand::DoCalcHeight()
{
    // A data band followed by bands without their own data set is measured together with them, up
    // to the next band that has one. Example: a plain data band of dy 20 and a stretched follower
    // measuring 30 give 50.
    if (IsDataBand() && Next && !NextBand()->DataSet) {
        int sum = 0;
        for (TrpRunBand* b = this; b; b = b->NextBand()) {
            if (b != this && b->DataSet)
                break;
            // Starts from the design height; CalcHeight overwrites it for stretched bands.
            b->CalculatedHeight = b->dy;
            sum += b->Stretched ? b->CalcHeight() : b->dy;
        }
        return sum;
    }
    CalculatedHeight = dy;
    if (!Stretched)
        return dy;
    return CalcHeight();
}

void TrpRunBand::StretchObjects(int maxHeight)
{
    // Stretchable views and lines with Flags bit 1 set grow so that their bottom reaches
    // maxHeight. Example: maxHeight 45 and a view at y 5 give dy 40.
    for (TrpView* v : Objects)
        if ((dynamic_cast<TrpStretcheable*>(v) || dynamic_cast<TrpLineView*>(v)) && (v->Flags & 1)) {
            if (!designHeights_.contains(v))
                designHeights_.insert(v, v->dy);
            v->dy = maxHeight - v->y;
        }
}

void TrpRunBand::UnStretchObjects()
{
    // Puts back each saved design height and forgets them, so the next record starts from the
    // design.
    for (auto it = designHeights_.constBegin(); it != designHeights_.constEnd(); ++it)
        it.key()->dy = it.value();
    designHeights_.clear();
}

// ---- writing views ------------------------------------------------------------------------------------

void TrpRunBand::DrawObject(TrpView* view)
{
    // Ordinary drawing is skipped during a counting pass (DisableDrawing).
    PrintView(view, false);
}

void TrpRunBand::PrintView(TrpView* view, bool evenWhenCounting)
{
    if (DisableDrawing && !evenWhenCounting)
        return;
    TrpEMFPages* pages = rpBuildPages();
    std::optional<QBuffer> scratch;
    QBuffer* stream = nullptr;
    if (DisableDrawing) {
        // The counting pass stores nothing, but a text split over pages must still advance.
        scratch.emplace();
        scratch->open(QIODevice::ReadWrite);
        stream = &*scratch;
    } else {
        // Without a prepared page for PageNo, nothing is written.
        if (!pages || PageNo < 0 || PageNo >= pages->Count())
            return;
        stream = pages->Pages(PageNo).Stream.get();
        // Views are appended at the end of the page's stream.
        stream->seek(stream->size());
    }
    // Pages and columns started on the way may have made other bands current.
    CurBand = this;
    CurView = view;
    auto* memo = dynamic_cast<TrpMemoView*>(view);
    const bool part = memo && memo->DrawMode == drPart;
    const int sx = view->x, sy = view->y;
    try {
        // The view is shifted by the column's x less the left margin, and by the band's y. Its
        // position is restored after printing, and also on an exception, so the design position is
        // never left shifted.
        view->x += Run().ColumnX - Parent->LeftMargin();
        view->y += y;
        if (view->Typ == gtMemo && !DisableDrawing) {
            // A text object's record is gathered whole, then added to its page in one write.
            TrpRecordSink& record = Run().Build.Record;
            record.Restart();
            view->Print(record);
            // A short write throws; the handler below turns that into DoError.
            if (record.size() > 0 && stream->write(record.Data(), record.size()) != record.size())
                throw std::runtime_error("Stream write error");
        } else {
            view->Print(*stream);
        }
        view->x = sx;
        view->y = sy;
        // AfterPrint follows a whole text view, but a text drawn in parts triggers it only after
        // its last part, when Memo1 is empty.
        if (memo && (!part || memo->Memo1.isEmpty()))
            Run().AfterPrint();
    } catch (const std::exception&) {
        view->x = sx;
        view->y = sy;
        DoError();
    }
}

bool TrpRunBand::DrawObjects()
{
    TrpPageRun& run = Run();
    for (int i = 0; i < Objects.size(); ++i) {
        TrpView* v = Objects[i];
        // The first subreport view ends the loop. It and the views after it are handled from
        // FirstSubReportIndex, and true tells the caller that the subreports set CurrentY.
        if (v->Typ == gtSubReport) {
            FirstSubReportIndex = i;
            PrepareSubReports();
            DoSubReports();
            return true;
        }
        // Views standing in a cross column are printed once per column by the cross output.
        bool inCross = false;
        // Relies on the cross band types being numbered in a row from btCrossHeader to
        // btCrossFooter.
        for (int t = btCrossHeader; t <= btCrossFooter && !inCross; ++t)
            inCross = run.Band(t)->Objects.contains(v);
        if (!inCross)
            DrawObject(v);
        if (cancelled())
            break;
    }
    return false;
}

// ---- output -------------------------------------------------------------------------------------------

bool TrpRunBand::CheckPageBreak(int atY, int height, bool peek)
{
    TrpPageRun& run = Run();
    // Fits when bottom plus column footer stays within BottomLimitY. Example: limit 1000, footer
    // 30, y 900, height 80 gives 1010, a break. True is returned even when no column is started
    // (peek, subreport page or fresh position).
    if (atY + height + columnFooterHeight(run) <= Run().BottomLimitY)
        return false;
    // A fresh page or column cannot give more room, and a subreport page never breaks by itself.
    if (!peek && !Run().SkipInBuild && !run.AtFreshPosition())
        run.NewColumn(this);
    return true;
}

bool TrpRunBand::HasCross() const
{
    // Page footers and the cross bands themselves never draw cross cells.
    if (Typ == btPageFooter || Typ >= btCrossHeader)
        return false;
    TrpPageRun& run = Run();
    for (int t = btCrossHeader; t <= btCrossFooter; ++t)
        for (TrpView* v : run.Band(t)->Objects)
            if (Objects.contains(v))
                return true;
    return false;
}

bool TrpRunBand::Draw()
{
    TrpPageRun& run = Run();
    CurView = View;
    CurBand = this;
    // -1 marks the band as not yet measured, so DoDraw measures it itself. The request flags are
    // cleared before the script so that the script can set them.
    CalculatedHeight = -1;
    NewPageRequested = NewColumnRequested = false;
    if (CurReport && CurReport->OnBeginBand)
        CurReport->OnBeginBand(this);
    if (!Script.isEmpty() && rpInterpretator) {
        try {
            rpInterpretator->DoScript(Script);
        } catch (const std::exception&) {
            DoError();
        }
        CurBand = this;
    }
    if (NewPageRequested) {
        // A new page request marks the current column as the last one before NewColumn is called.
        Run().ColumnIndex = run.ColCount - 1;
        run.NewColumn(this);
    }
    if (NewColumnRequested)
        run.NewColumn(this);

    bool result = false;
    if (Visible) {
        // A column header records where the tops of the columns start.
        if (Typ == btColumnHeader)
            Run().ColumnTopY = Run().CurrentY;
        // The page footer is placed at the bottom limit. It is not positional, so it never moves
        // CurrentY.
        if (Typ == btPageFooter)
            y = Run().BottomLimitY;
        if (HasViews() && Positional()) {
            int height = 0;
            try {
                height = DoCalcHeight();
            } catch (const std::exception&) {
                DoError();
            }
            CurBand = this;
            // An unbreakable band taller than the room left makes Draw return true. On a subreport
            // page it returns at once, after restoring heights and running OnEndBand.
            if (Run().CurrentY + height > Run().BottomLimitY && !Breakable) {
                result = true;
                if (Run().SkipInBuild) {
                    // The page holding this subreport plays the band again on its next page.
                    UnStretchObjects();
                    if (CurReport && CurReport->OnEndBand)
                        CurReport->OnEndBand(this);
                    return true;
                }
                // Forces the break test with a large height at y 0, so that a new column or page
                // starts unless the position is already fresh.
                CheckPageBreak(0, 10000, false);
            }
        }
        Printed = true;
        // The same chain as in DoCalcHeight is drawn band by band, each one current while it
        // draws.
        if (IsDataBand() && Next && !NextBand()->DataSet) {
            for (TrpRunBand* b = this; b; b = b->NextBand()) {
                if (b != this && b->DataSet)
                    break;
                CurBand = b;
                b->DoDraw();
            }
            CurBand = this;
        } else {
            DoDraw();
        }
        // ForceNewPage applies here only to bands other than data bands and group headers.
        if (!IsDataBand() && Typ != btGroupHeader && ForceNewPage && !cancelled())
            run.NewPage();
        // DoSubReports clears Printed when the band must wait for the next page.
        if (!Printed)
            result = true;
    } else if (IsDataBand()) {
        // An invisible data band still counts in the footers' totals.
        AggregateFooters();
    }

    if (!Repeating) {
        TrpEMFPages* pages = rpBuildPages();
        // A non-repeating band resets its totals after output. A page footer does so only when
        // PageNo is at or past the last prepared page.
        if (Typ != btPageFooter || !pages || PageNo >= pages->Count() - 1)
            InitValues();
    }
    if (CurReport && CurReport->OnEndBand)
        CurReport->OnEndBand(this);
    return result;
}

void TrpRunBand::AggregateFooters()
{
    // Every footer type aggregates, with this band as the current one.
    CurBand = this;
    Run().DoAggregate({btPageFooter, btMasterFooter, btDetailFooter, btSubDetailFooter, btGroupFooter, btReportSummary});
}

void TrpRunBand::DoDraw()
{
    if (HasViews()) {
        TrpPageRun& run = Run();
        const int savedY = y;
        // A positional band draws at the run's CurrentY; its own y is restored at the end.
        if (Positional())
            y = Run().CurrentY;
        bool tookOver = false;
        if (Stretched) {
            // Uses the height Draw measured, if any; otherwise measures now.
            int height = CalculatedHeight >= 0 ? CalculatedHeight : CalcHeight();
            if (height > dy)
                StretchObjects(height);
            DrawnHeight = height;
            if (!Breakable && Positional()) {
                CheckPageBreak(y, height, false);
                // After a possible break the band continues at the new column's CurrentY.
                y = Run().CurrentY;
            }
            if (Breakable) {
                DrawPageBreak();
                // DrawPageBreak advances CurrentY itself, so nothing is added afterwards.
                height = 0;
            } else {
                tookOver = DrawObjects();
                if (HasCross())
                    DrawCross();
            }
            UnStretchObjects();
            // When subreports took over, they have already set CurrentY.
            if (!tookOver && Positional())
                Run().CurrentY += height;
        } else {
            if (Positional()) {
                CheckPageBreak(y, dy, false);
                y = Run().CurrentY;
            }
            if (Breakable) {
                // DrawPageBreak needs DrawnHeight for its fit test and for its final advance.
                DrawnHeight = CalculatedHeight >= 0 ? CalculatedHeight : dy;
                DrawPageBreak();
            } else {
                tookOver = DrawObjects();
                if (HasCross())
                    DrawCross();
                if (Positional() && !tookOver)
                    Run().CurrentY += dy;
            }
        }
        y = savedY;
        (void)run;
    }
    // Data bands feed the footers even when they have no views.
    if (IsDataBand())
        AggregateFooters();
}

void TrpRunBand::DrawPageBreak()
{
    TrpPageRun& run = Run();
    struct Saved {
        TrpView* view;
        int x, y, dx, dy;
    };
    // The geometry of every view is saved because splitting shifts and resizes them; restore()
    // puts it back.
    std::vector<Saved> saved;
    for (TrpView* v : Objects)
        saved.push_back({v, v->x, v->y, v->dx, v->dy});
    auto restore = [&]() {
        for (const Saved& s : saved) {
            s.view->x = s.x;
            s.view->y = s.y;
            s.view->dx = s.dx;
            s.view->dy = s.dy;
        }
    };

    // When the band fits, it is drawn whole with no splitting.
    if (!CheckPageBreak(y, DrawnHeight, true)) {
        DrawObjects();
        restore();
        Run().CurrentY += DrawnHeight;
        return;
    }

    // Texts are laid out from the start and measured.
    for (TrpView* v : Objects)
        if (auto* memo = dynamic_cast<TrpMemoView*>(v)) {
            // Each text is measured except one marked drAfterCalcHeight; a text with Flags bit 1
            // set grows to its measured height.
            if (memo->DrawMode == drAfterCalcHeight)
                continue;
            CurBand = this;
            int h = 0;
            try {
                h = memo->CalcHeight();
            } catch (const std::exception&) {
                DoError();
            }
            if (memo->Flags & 1)
                v->dy = std::max(v->dy, h);
        }

    std::vector<TrpView*> pending(Objects.begin(), Objects.end());
    // Subreport views are left out of the split.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [](TrpView* v) { return v->Typ == gtSubReport; }),
                  pending.end());
    int usedOnLastPage = 0;
    bool fresh = run.AtFreshPosition(); // the part starts at the top of a fresh page or column
    while (!pending.empty() && !cancelled()) {
        // Room is measured from the band's top. Example: limit 1000, column footer 30, band y 700
        // give 268.
        const int room = Run().BottomLimitY - columnFooterHeight(run) - y - 2;
        std::vector<TrpView*> still;
        for (TrpView* v : pending) {
            // A view at the band's top on a fresh page is printed even when it is taller than the
            // room, so it cannot wait forever.
            const bool atTop = fresh && v->y <= 0;
            if (v->y >= room && !atTop) {
                still.push_back(v);
                continue;
            }
            auto* memo = dynamic_cast<TrpMemoView*>(v);
            if (v->y + v->dy <= room || (atTop && !memo)) {
                // Whole; on a fresh page even when taller than the room (clipped, never moved on again).
                PrintView(v, true);
                usedOnLastPage = std::max(usedOnLastPage, v->y + v->dy);
                continue;
            }
            if (!memo) {
                // A non-text view that does not fit is moved to start at the room, so after the
                // shift below it sits at 0 on the next page.
                v->y = room; // below the room: on to the next page
                still.push_back(v);
                continue;
            }
            const int fullHeight = v->dy;
            // The text is limited to the room, and drPart prints as many lines as fit; DrawnLines
            // counts them.
            v->dy = std::max(0, room - v->y);
            memo->DrawMode = drPart;
            PrintView(v, true);
            const int lines = memo->DrawnLines;
            if (memo->Memo1.isEmpty()) {
                // Its last part ends after its lines plus both gaps. Example: y 10, 5 lines of 12
                // and a gap of 2 end at 74.
                usedOnLastPage = std::max(usedOnLastPage, v->y + lines * memo->LineHeight + 2 * memo->DesignGapY());
                continue; // its last part
            }
            // When not one line fits even on a fresh page, the rest is printed whole here, which
            // stops the loop.
            if (lines == 0 && atTop) {
                // Not even one line fits on a fresh page: the rest goes here whole.
                memo->DrawMode = drAfterCalcHeight;
                v->dy = fullHeight;
                PrintView(v, true);
                usedOnLastPage = std::max(usedOnLastPage, v->y + v->dy);
                continue;
            }
            usedOnLastPage = std::max(usedOnLastPage, room);
            memo->DrawMode = drPart;
            // A text that goes on keeps only its remaining height plus gaps and starts at the
            // room, so it lands at 0 after the shift.
            v->dy = memo->RemainHeight() + 2 * memo->DesignGapY();
            v->y = room;
            still.push_back(v);
        }
        pending = std::move(still);
        if (pending.empty())
            break;
        // Views still pending move up by the room. A new column or page is started, and the band
        // continues at its top.
        for (TrpView* v : pending)
            v->y -= room;
        run.NewColumn(this);
        y = Run().CurrentY;
        fresh = true;
        usedOnLastPage = 0;
    }
    for (TrpView* v : Objects)
        if (auto* memo = dynamic_cast<TrpMemoView*>(v))
            memo->DrawMode = drAll;
    restore();
    // After a break, CurrentY moves by what the last page used; otherwise it moves by DrawnHeight.
    Run().CurrentY = y + (fresh ? usedOnLastPage : DrawnHeight);
}

// ---- subreports ---------------------------------------------------------------------------------------

void TrpRunBand::PrepareSubReports()
{
    TrpReport* report = CurReport;
    for (int i = FirstSubReportIndex; i < Objects.size(); ++i) {
        auto* sub = dynamic_cast<TrpSubReportView*>(Objects[i]);
        // Subreport views whose SubPage is out of range are skipped.
        if (!sub || !report || sub->SubPage < 0 || sub->SubPage >= report->Pages->Count())
            continue;
        TrpPage* page = report->Pages->Pages(sub->SubPage);
        TrpPageRun& sr = Run().Build.Run(page);
        TrpPage* savedPage = CurPage;
        sr.Mode = pmBuildList;
        sr.ClearRecList();
        sr.PlayIndex = 0;
        // Builds the subreport page's record list. CurPage is restored afterwards because forming
        // the page may change it.
        sr.FormPage();
        CurPage = savedPage;
        // The subreport starts at its view's place in this band, with one column and the host's
        // bottom limit, and plays from the first record.
        sr.CurrentY = sub->y + y;
        sr.BottomLimitY = Run().BottomLimitY;
        sr.ColumnX = Run().ColumnX + sub->x;
        sr.ColumnIndex = 0;
        sr.ColCount = 1;
        sr.PlayIndex = 0;
        sr.SubReportFinished = false;
    }
    // Clears the waiting marker; DoSubReports sets it again when the band must replay.
    Run().PendingSubReportBand = nullptr;
}

void TrpRunBand::DoSubReports()
{
    TrpPageRun& run = Run();
    TrpReport* report = CurReport;
    std::vector<TrpPage*> subs;
    for (int i = FirstSubReportIndex; i < Objects.size(); ++i)
        if (auto* sub = dynamic_cast<TrpSubReportView*>(Objects[i]))
            if (report && sub->SubPage >= 0 && sub->SubPage < report->Pages->Count())
                subs.push_back(report->Pages->Pages(sub->SubPage));
    // When this band is replayed after waiting, the subreports continue at the host's new
    // CurrentY.
    bool resume = run.PendingSubReportBand == this;
    for (;;) {
        if (resume)
            for (TrpPage* p : subs) {
                TrpPageRun& sr = run.Build.Run(p);
                sr.CurrentY = run.CurrentY;
                sr.BottomLimitY = run.BottomLimitY;
            }
        bool finished = true;
        SubReportsMaxY = Run().CurrentY;
        for (TrpPage* p : subs) {
            TrpPageRun& sr = run.Build.Run(p);
            if (sr.SubReportFinished)
                continue;
            TrpPage* savedPage = CurPage;
            CurPage = p;
            // True from PlayRecList means the subreport stopped before its end, so another page is
            // needed.
            const bool stopped = sr.PlayRecList();
            CurPage = savedPage;
            if (!stopped)
                sr.SubReportFinished = true;
            else
                finished = false;
            // SubReportsMaxY follows the lowest point any subreport reached.
            SubReportsMaxY = std::max(SubReportsMaxY, sr.CurrentY);
        }
        if (finished || cancelled())
            break;
        // On a subreport page the band marks itself as pending and as not printed, so Draw reports
        // that it did not fit and the band replays on the next page.
        if (Run().SkipInBuild) {
            run.PendingSubReportBand = this;
            Printed = false;
            return;
        }
        run.NewPage();
        resume = true;
    }
    for (TrpPage* p : subs)
        run.Build.Run(p).ClearRecList();
    // The host continues below the lowest subreport.
    Run().CurrentY = SubReportsMaxY;
    run.PendingSubReportBand = nullptr;
}

// ---- cross columns ------------------------------------------------------------------------------------

void TrpRunBand::DrawCrossCell(TrpRunBand* crossBand, int cellX)
{
    if (DisableDrawing)
        return;
    TrpEMFPages* pages = rpBuildPages();
    if (!pages || PageNo < 0 || PageNo >= pages->Count())
        return;
    // Only views that are both in this band and in the given cross band are printed, shifted by
    // cellX.
    for (TrpView* v : crossBand->Objects) {
        if (!Objects.contains(v))
            continue;
        CurBand = this;
        CurView = v;
        const int sx = v->x, sy = v->y;
        try {
            v->x += cellX + Run().ColumnX - Parent->LeftMargin();
            v->y += y;
            QBuffer& stream = *pages->Pages(PageNo).Stream;
            stream.seek(stream.size());
            v->Print(stream);
            v->x = sx;
            v->y = sy;
            if (dynamic_cast<TrpMemoView*>(v))
                Run().AfterPrint();
        } catch (const std::exception&) {
            v->x = sx;
            v->y = sy;
            DoError();
        }
    }
}

void TrpRunBand::DrawCross()
{
    if (Typ == btPageFooter)
        return;
    TrpPageRun& run = Run();
    TrpEMFPages* pages = rpBuildPages();
    const int savedPageNo = PageNo;
    TrpRunBand* header = run.Band(btCrossHeader);
    TrpRunBand* data = run.Band(btCrossData);
    TrpRunBand* footer = run.Band(btCrossFooter);
    // Columns are numbered from 1. setColumns makes every band count columns with the current
    // number.
    Run().CrossColumn = 1;
    auto setColumns = [&](bool on) {
        for (int t = 0; t < rpBandTypeCount; ++t)
            for (TrpRunBand* b = run.Band(t); b; b = b->NextBand()) {
                b->CountColumns = on;
                b->ColumnNo = Run().CrossColumn;
            }
    };
    setColumns(true);
    if (CurReport)
        CurReport->InternalOnBeginColumn(this);

    // Cells that pass the right margin go on to the following prepared page.
    auto wrap = [&](int& cellX, int width) {
        // Example: right margin 800, cellX 760, width 60 give 820, so the cell moves to the next
        // page at the left margin, after a reprinted header if one is set.
        if (cellX + width <= Parent->RightMargin() || !pages)
            return;
        ++PageNo;
        if (PageNo >= pages->Count()) {
            // A new page is added when none is prepared. CurrentY is set to the top margin only
            // while the overlay and page header are drawn there, then restored.
            const int savedY = Run().CurrentY;
            pages->Add(Parent);
            Run().CurrentY = Parent->TopMargin();
            TrpRunBand* pageHeader = run.Band(btPageHeader);
            run.ShowBand(run.Band(btOverlay));
            if (run.BandExists(pageHeader) && ((pageHeader->Flags & bfPrintOnFirstPage) || PageNo == 0))
                run.ShowBand(pageHeader);
            Run().CurrentY = savedY;
            if (CurReport)
                CurReport->InternalOnProgress(PageNo + 1);
        }
        cellX = Parent->LeftMargin();
        if (header->View && (header->Flags & bfReprintOnNewPage)) {
            DrawCrossCell(header, cellX);
            cellX += header->dx;
        }
    };

    int cellX = data->View ? data->x : Parent->LeftMargin();
    if (header->View) {
        DrawCrossCell(header, header->x);
        cellX = header->x + header->dx;
    }
    // Cells come from the band's cross data set, or else from the cross data band's set, one per
    // record.
    TrpDataset* ds = CrossDataSet ? CrossDataSet.get() : data->DataSet.get();
    if (data->View && ds) {
        for (ds->First(); !ds->Eof() && !cancelled(); ds->Next()) {
            int width = data->dx;
            if (CurReport)
                CurReport->InternalOnPrintColumn(Run().CrossColumn, width);
            wrap(cellX, width);
            DrawCrossCell(data, cellX);
            // Data bands aggregate once per column, the cross footer included.
            if (IsDataBand()) {
                setColumns(true);
                run.DoAggregate({btPageFooter, btMasterFooter, btDetailFooter, btSubDetailFooter, btGroupFooter,
                                 btReportSummary, btCrossFooter});
            }
            cellX += width;
            ++Run().CrossColumn;
            setColumns(true);
        }
    }
    if (footer->View) {
        wrap(cellX, footer->dx);
        DrawCrossCell(footer, cellX);
        // The cross footer's totals start again after they are printed.
        footer->InitValues();
    }
    // PageNo is restored so the band continues on the page it started on.
    PageNo = savedPageNo;
    setColumns(false);
}

// ---- totals -------------------------------------------------------------------------------------------

void TrpRunBand::InitValues()
{
    // Any band other than a group header only clears its own totals.
    if (Typ != btGroupHeader) {
        Values.clear();
        AggregateCount = 0;
        return;
    }
    // A group header walks its chain of group headers, clears each one's footer totals and stores
    // the current value of its expression, evaluated with that header as the current band.
    for (TrpRunBand* g = this; g; g = g->NextBand()) {
        if (TrpRunBand* f = g->FooterBand()) {
            f->Values.clear();
            f->AggregateCount = 0;
        }
        TrpBand* savedBand = CurBand;
        CurBand = g;
        try {
            g->LastGroupValue = rpParser ? rpParser->Calc(g->GroupExpression) : QVariant();
        } catch (const std::exception&) {
            DoError();
        }
        CurBand = savedBand;
    }
}

void TrpRunBand::DoAggregate()
{
    // Only footer types and the cross footer accumulate.
    if (!isFooterForAggregates(Typ) && Typ != btCrossFooter)
        return;
    // Each accumulator's flag character, the one after the last '=', is set to '0' before the
    // footer's texts are expanded.
    for (QString& entry : Values) {
        const int eq = int(entry.lastIndexOf(QLatin1Char('=')));
        if (eq >= 0 && eq + 1 < entry.size())
            entry[eq + 1] = QLatin1Char('0');
    }
    const bool visible = Visible;
    // Visible is false while the texts expand, so the footer only accumulates; the flag is
    // restored after.
    Visible = false;
    TrpView* savedView = CurView;
    for (TrpView* v : Objects)
        if (auto* memo = dynamic_cast<TrpMemoView*>(v)) {
            CurView = v;
            try {
                memo->ExpandVariables();
            } catch (const std::exception&) {
                DoError();
            }
        }
    CurView = savedView;
    Visible = visible;
    ++AggregateCount;
}

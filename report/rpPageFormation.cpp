/*
 * Runs the build of report pages. A TrpBuild nests through g_running, saves and later restores the
 * parser's callbacks, and owns one TrpPageRun for each page it touches. InitReport has a page run
 * copy the design objects into runtime views, sort them into runtime bands by type and position,
 * and link headers, footers, groups and cross bands. FormPage then lays out the title and headers,
 * the nested data loop, and the closing bands and footers. Each band is either drawn at once or,
 * in pmBuildList mode, recorded as show/first/next steps that PlayRecList replays and can pause.
 * CurPage, CurReport and MasterReport are globals shared with the rest of the report code.
 */
#include "report/rpPageFormation.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/rpBandOutput.h"
#include "report/rpBandView.h"
#include "report/rpDBDataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpDataset.h"
#include "report/rpEMFPages.h"
#include "report/rpInterpretator.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpParser.h"
#include "report/rpReport.h"
#include "report/rpSubReportView.h"
#include "report/rpView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Each constructor pushes its build here and each destructor restores the outer one, so builds
// must end in the reverse order of their start.
TrpBuild* g_running = nullptr; // the innermost build

bool cancelled()
{
    // Only MasterReport's flag counts; without a master report nothing cancels.
    return MasterReport && MasterReport->Cancelled;
}

void progress(int n)
{
    if (CurReport)
        CurReport->InternalOnProgress(n);
}

// The data loop looks at the event queue (the progress window's Cancel and paints) at its build's first record
// and then between records, but not at every one: a look costs more than a journal's row, and a person sees no
// difference under a hundredth of a second. Each new page looks anyway (its progress).
void lookAtEvents(QElapsedTimer& since)
{
    constexpr qint64 kEveryMs = 10;
    // The timer is invalid before the first look, so the first call always processes events; after
    // that, events are processed at most once per 10 ms.
    if (since.isValid() && since.elapsed() < kEveryMs)
        return;
    QCoreApplication::processEvents();
    since.start();
}

// The three data levels: (header, data, footer).
const TrpBandType kLevels[3][3] = {{btMasterHeader, btMasterData, btMasterFooter},
                                   {btDetailHeader, btDetailData, btDetailFooter},
                                   {btSubDetailHeader, btSubDetailData, btSubDetailFooter}};

// The returned guard keeps PageStartDepth raised while it lives. AtFreshPosition treats any depth
// above zero as fresh, so bands drawn while a page or column starts count as being at its top.
auto enterPageStart(TrpBuild& build)
{
    ++build.PageStartDepth;
    return rtl::TScopeGuard([&build] { --build.PageStartDepth; });
}

} // namespace

// ---- the build ----------------------------------------------------------------------------------------

TrpBuild::TrpBuild(TrpReport* report) : Report(report), outer_(g_running)
{
    // A build made inside another's runs in that one's window, if it has one.
    InProgressWindow = outer_ && outer_->InProgressWindow;
    // The parser's callbacks are saved here and put back in the destructor, so any change made to
    // them during the build is undone when the build ends.
    TrpParser& parser = rpTheParser();
    parserValues_ = parser.OnGetValue;
    parserFunctions_ = parser.OnFunction;
    g_running = this;
}

TrpBuild::~TrpBuild()
{
    // Each run frees its runtime views and bands before the parser callbacks and g_running are
    // restored.
    for (auto& [page, run] : runs_)
        run->DoneReport();
    runs_.clear();
    TrpParser& parser = rpTheParser();
    parser.OnGetValue = parserValues_;
    parser.OnFunction = parserFunctions_;
    g_running = outer_;
}

TrpBuild* TrpBuild::Current()
{
    return g_running;
}

// The page's run is created on first request; later calls return the same run until ForgetRun.
TrpPageRun& TrpBuild::Run(TrpPage* page)
{
    auto it = runs_.find(page);
    if (it == runs_.end())
        it = runs_.emplace(page, std::make_unique<TrpPageRun>(*this, page)).first;
    return *it->second;
}

void TrpBuild::ForgetRun(TrpPage* page)
{
    auto it = runs_.find(page);
    if (it == runs_.end())
        return;
    it->second->DoneReport();
    runs_.erase(it);
}

TrpPageRun* TrpBuild::FindRun(TrpPage* page) const
{
    const auto it = runs_.find(page);
    return it == runs_.end() ? nullptr : it->second.get();
}

TrpPageRun* rpCurPageRun()
{
    // Null when no build is running or no page is current.
    return g_running && CurPage ? g_running->FindRun(CurPage) : nullptr;
}

TrpEMFPages* rpBuildPages()
{
    // Pages go to the master report's collection when there is one, so nested reports add to the
    // same output.
    TrpReport* r = MasterReport ? MasterReport : CurReport;
    return r ? r->EMFPages.get() : nullptr;
}

void TrpEMFPages::Add(TrpPage* page)
{
    // The page before is formed: its stream gives back what its growth kept in reserve (up to half of it;
    // a footer appended later grows it again).
    if (!pages_.empty())
        pages_.back()->Stream->buffer().squeeze();
    Insert(Count(), page);
    if (CurReport && CurReport->OnBeginPage)
        CurReport->OnBeginPage(PageNo);
    // The master report is told as well when it differs from the current one, so both see each new
    // page.
    if (MasterReport && MasterReport != CurReport && MasterReport->OnBeginPage)
        MasterReport->OnBeginPage(PageNo);
}

TrpPageRun::TrpPageRun(TrpBuild& build, TrpPage* page) : Build(build), Page(page) {}

TrpPageRun::~TrpPageRun() = default;

TrpRunBand* TrpPageRun::Band(int type) const
{
    // There is no check here: type must lie in 0 to rpBandTypeCount-1, and every entry is null
    // outside InitReport and DoneReport's span.
    return BandsByType[type];
}

TrpRunBand* TrpPageRun::NewBand(TrpBandType type)
{
    // The run owns every band in bands_, including chained extras; bands refer to one another only
    // through raw pointers.
    bands_.push_back(std::make_unique<TrpRunBand>(type, this));
    return bands_.back().get();
}

int TrpPageRun::BottomMargin() const
{
    const TrpRunBand* footer = BandsByType[btPageFooter];
    // Room for the page footer is reserved: a page bottom of 2800 with a footer 200 high gives
    // 2600.
    return Page->BottomMargin() - (footer ? footer->dy : 0);
}

TrpView* TrpPageRun::FindRTObject(const QString& name) const
{
    for (TrpView* v : RunObjects)
        if (v->Name.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return nullptr;
}

bool TrpPageRun::BandExists(const TrpRunBand* band) const
{
    return band && band->HasViews();
}

// ---- building the runtime model --------------------------------------------------------------------

void TrpPageRun::InitReport()
{
    // Any earlier runtime model is freed first, so InitReport may be called again on the same run.
    DoneReport();
    for (int t = 0; t < rpBandTypeCount; ++t)
        BandsByType[t] = NewBand(TrpBandType(t));
    Initialised = true; // from here DoneReport frees what an interrupted TossObjects made
    TossObjects();
    RecordCount = 1;
    CrossColumn = 1;
    Mode = pmNormal;
    RecList.clear();
    PlayIndex = 0;
    PendingSubReportBand = nullptr;
    SubReportFinished = true;
    queue_.clear();
}

void TrpPageRun::DoneReport()
{
    if (!Initialised)
        return;
    // The band pointers are cleared before the bands are freed, so no pointer to a freed band is
    // left behind.
    std::fill(std::begin(BandsByType), std::end(BandsByType), nullptr);
    bands_.clear();
    // Runtime views leave the build's hook list before objects_ frees them.
    for (TrpView* v : RunObjects)
        Build.HookedViews.removeAll(v);
    RunObjects.clear();
    objects_.clear();
    RecList.clear();
    PendingSubReportBand = nullptr;
    Initialised = false;
    if (CurPage == Page)
        CurPage = nullptr;
}

void TrpPageRun::SetBand(TrpRunBand* band, TrpView* view)
{
    band->View = view;
    band->Memo = view->Memo;
    band->Script = view->Script;
    band->x = view->x;
    band->y = view->y;
    band->dx = view->dx;
    band->dy = view->dy;
    band->Flags = view->Flags;
    band->Visible = view->Visible;
    band->Stretched = band->Flags & bfStretched;
    band->PrintIfDetailEmpty = band->Flags & bfPrintIfDetailEmpty;
    // In a run marked SkipInBuild, the bands take neither page breaks nor splitting from their
    // flags.
    band->ForceNewPage = !SkipInBuild && (band->Flags & bfStartNewPage);
    band->Breakable = !SkipInBuild && (band->Flags & bfAllowSplit);
    band->InitDataSet(view->FormatStr);
}

void TrpPageRun::TossObjects()
{
    QList<TrpView*>& run = RunObjects;
    for (TrpView* v : Page->Objects) {
        // Each copy carries an ID of its own; kinds that rpCreateObject does not know are skipped.
        std::unique_ptr<TrpView> copy = rpCopyObject(*v);
        if (!copy)
            continue;
        copy->StreamMode = smPrinting; // a runtime copy writes its prepared-page record
        run.append(copy.get());
        objects_.push_back(std::move(copy));
        // A design view with flag bit 0x8000 puts its copy on the build's hook list, and
        // AfterPrint calls OnHook on every view in that list.
        if (v->Flags & 0x8000)
            Build.HookedViews.append(run.last());
    }

    QHash<TrpView*, bool> placed;
    for (TrpView* v : run) {
        // Bands start out as placed, so only non-band views are sorted into bands.
        placed[v] = v->Typ == gtBand;
        v->Parent = nullptr;
        if (!v->Script.isEmpty() && rpInterpretator) {
            // A script that does not compile is dropped; the view prints without it and the build's caller
            // is told.
            QStringList compiled;
            if (TrpScriptFault fault; !rpInterpretator->CompileScript(v->Script, compiled, fault)) {
                fault.View = v->Name;
                if (!Build.ScriptErrors.contains(fault))
                    Build.ScriptErrors.append(fault);
            }
            v->Script = compiled;
        }
        if (auto* sub = dynamic_cast<TrpSubReportView*>(v)) {
            TrpReport* r = CurReport;
            // The sub-report's target page is marked SkipInBuild, so when that page's run sets up
            // its bands, they take no page breaks or splits.
            if (r && sub->SubPage >= 0 && sub->SubPage < r->Pages->Count())
                Build.Run(r->Pages->Pages(sub->SubPage)).SkipInBuild = true;
        }
    }
    auto bandType = [](TrpView* v) { return static_cast<TrpBandView*>(v)->GetBandType(); };

    // Cross bands and the views standing in their columns.
    QList<TrpView*> inCross;
    for (TrpView* v : run) {
        if (v->Typ != gtBand)
            continue;
        const int t = bandType(v);
        if (t < btCrossHeader || t > btCrossFooter)
            continue;
        TrpRunBand* b = Band(t);
        SetBand(b, v);
        // Cross bands are columns, so their vertical position is set to 0.
        b->y = 0;
    }
    for (int t = btCrossHeader; t <= btCrossFooter; ++t) {
        TrpRunBand* b = Band(t);
        if (!b->View)
            continue;
        for (TrpView* v : run)
            if (!placed[v] && v->Typ != gtSubReport && v->x >= b->x && v->x + v->dx <= b->x + b->dx) {
                v->x -= b->x;
                b->Objects.append(v);
                placed[v] = true;
                inCross.append(v);
            }
    }

    // Horizontal bands in type order; further bands of a type are chained.
    for (int t = 0; t < btCrossHeader; ++t) {
        for (TrpView* bv : run) {
            if (bv->Typ != gtBand || bandType(bv) != t)
                continue;
            TrpRunBand* b = Band(t);
            // A second band of the same type is appended to the chain as an extra; chain order is
            // fixed by y further on.
            if (b->View) {
                TrpRunBand* extra = NewBand(TrpBandType(t));
                TrpRunBand* last = b;
                while (last->Next)
                    last = last->NextBand();
                last->Next = extra;
                b = extra;
            }
            SetBand(b, bv);
            auto take = [&](TrpView* v) {
                // Only the view's top is tested, inclusive at both ends: a band at y 100 with dy
                // 50 takes a view at y 150 and sets its y to 50. A view on the boundary goes to
                // whichever band is tried first.
                if (v->y >= b->y && v->y <= b->y + b->dy) {
                    v->y -= b->y;
                    v->Parent = b;
                    b->Objects.append(v);
                    placed[v] = true;
                    return true;
                }
                return false;
            };
            for (TrpView* v : run)
                if (!placed[v] && v->Typ != gtBand && v->Typ != gtSubReport)
                    take(v);
            // Views already in cross columns also get a horizontal band, judged by their unchanged
            // y; a null Parent means no horizontal band has taken them yet.
            for (TrpView* v : inCross)
                if (v->Parent == nullptr)
                    take(v);
            // Sub-reports are placed last, after ordinary views and cross-column views.
            for (TrpView* v : run)
                if (!placed[v] && v->Typ == gtSubReport)
                    take(v);
        }
    }

    // Chains sorted by y and linked both ways; the first band knows the last.
    for (int t = 0; t < rpBandTypeCount; ++t) {
        std::vector<TrpRunBand*> chain;
        for (TrpRunBand* b = Band(t); b; b = b->NextBand())
            chain.push_back(b);
        // stable_sort keeps bands of equal y in the order they were found.
        std::stable_sort(chain.begin(), chain.end(), [](TrpRunBand* a, TrpRunBand* b) { return a->y < b->y; });
        for (size_t i = 0; i < chain.size(); ++i) {
            chain[i]->Prev = i > 0 ? chain[i - 1] : nullptr;
            chain[i]->Next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
            chain[i]->LastBand = nullptr;
        }
        // The topmost band becomes the head of its chain, and only the head holds LastBand.
        BandsByType[t] = chain.front();
        chain.front()->LastBand = chain.back();
    }

    // Views outside every band go to the band of no type.
    TrpRunBand* none = Band(btNone);
    none->y = 0;
    for (TrpView* v : run)
        if (!placed[v]) {
            v->Parent = none;
            none->Objects.append(v);
        }

    // Headers and footers of each data level; chained data bands count their records in the first.
    for (const auto& level : kLevels) {
        for (TrpRunBand* h = Band(level[0]); h && h->View; h = h->NextBand())
            for (TrpRunBand* d = Band(level[1]); d && d->View; d = d->NextBand())
                if (d->y >= h->y + h->dy && !d->Header) {
                    d->Header = h;
                    h->Outer = d;
                    break;
                }
        for (TrpRunBand* f = Band(level[2]); f && f->View; f = f->NextBand()) {
            TrpRunBand* found = nullptr;
            for (TrpRunBand* d = Band(level[1]); d && d->View; d = d->NextBand())
                if (d->y + d->dy <= f->y && !d->Footer)
                    found = d;
            if (found) {
                found->Footer = f;
                f->Outer = found;
            }
        }
        TrpRunBand* withData = nullptr;
        // A data band without a data set gets, as Outer, the nearest band above it in the chain
        // that has one.
        for (TrpRunBand* d = Band(level[1]); d; d = d->NextBand()) {
            if (d->DataSet)
                withData = d;
            else
                d->Outer = withData;
        }
    }
    TrpRunBand* master = Band(btMasterData);
    // Detail bands left with neither an owner nor data are tied to the first master data band.
    for (TrpRunBand* d = Band(btDetailData); d; d = d->NextBand())
        if (!d->Outer && !d->DataSet)
            d->Outer = master;

    // Group headers and footers pair from the inside out.
    std::vector<TrpRunBand*> headers, footers;
    for (TrpRunBand* h = Band(btGroupHeader); h && h->View; h = h->NextBand())
        headers.push_back(h);
    for (TrpRunBand* f = Band(btGroupFooter); f && f->View; f = f->NextBand())
        footers.push_back(f);
    // Pairing runs from the inside out: the last header takes the first footer. Headers G1 G2 G3
    // with footers F1 F2 give G3 with F1 and G2 with F2, leaving G1 without a footer.
    for (size_t i = 0; i < headers.size() && i < footers.size(); ++i)
        headers[headers.size() - 1 - i]->Footer = footers[i];
    for (TrpRunBand* h : headers)
        h->Outer = master;
    for (TrpRunBand* f : footers)
        f->Outer = master;

    // Cross data sets per band: "band=dataset;band=dataset;".
    TrpRunBand* cross = Band(btCrossData);
    if (cross->View && cross->View->FormatStr.contains(QLatin1Char(';'))) {
        // "A=x; B=y;" gives two entries. An entry without '=' is skipped, band names match
        // ignoring case, and a band keeps the first source given to it.
        const QStringList entries = cross->View->FormatStr.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& entry : entries) {
            const int eq = int(entry.indexOf(QLatin1Char('=')));
            if (eq < 0)
                continue;
            const QString bandName = entry.left(eq).trimmed();
            const QString source = entry.mid(eq + 1).trimmed();
            for (int t = btMasterHeader; t <= btGroupFooter; ++t)
                for (TrpRunBand* b = Band(t); b; b = b->NextBand())
                    if (b->View && b->View->Name.compare(bandName, Qt::CaseInsensitive) == 0 && !b->CrossDataSet)
                        b->CrossDataSet = rpBandDataSource(source);
        }
    }

    // A column count of zero or below becomes one column.
    ColCount = std::max(1, int(Page->ColCount));
}

void TrpPageRun::PrepareObjects()
{
    CurPage = Page;
    for (TrpView* v : RunObjects) {
        v->DataSet = nullptr;
        v->Field.clear();
        if (v->Memo.isEmpty())
            continue;
        const QString& first = v->Memo[0];
        // Only a memo whose first line starts with '[' and has at least three characters is bound.
        // The name is what lies between the '[' and the last ']': "[Orders.Total] sum" gives
        // Orders.Total.
        if (first.size() < 3 || first[0] != u'[')
            continue;
        const int close = int(first.lastIndexOf(QLatin1Char(']')));
        if (close < 1)
            continue;
        const QString name = first.mid(1, close - 1);
        // A report variable of that name takes precedence. Only a database-field variable binds
        // the view, and any other variable ends the lookup.
        if (TrpValue* value = CurReport ? CurReport->Values.FindVariable(name) : nullptr) {
            if (value->Typ == vtDBField) {
                v->DataSet = value->DSet ? value->DSet : rpGetDataSet(value->DataSet);
                v->Field = value->Field;
            }
            continue;
        }
        TDataSet* d = nullptr;
        if (v->Parent) {
            // Otherwise the parent band's database data set is the default; an error while getting
            // it leaves none.
            if (auto* db = dynamic_cast<TrpDBDataSet*>(v->Parent->DataSet.get())) {
                try {
                    d = db->GetDataSet();
                } catch (const std::exception&) {
                    d = nullptr;
                }
            }
        }
        TField* field = nullptr;
        try {
            // A failed lookup leaves the view unbound rather than stopping the build.
            rpGetDataSetAndField(name, d, field);
        } catch (const std::exception&) {
            field = nullptr;
        }
        if (field) {
            v->DataSet = d;
            v->Field = field->FieldName();
        }
    }
}

// ---- forming pages ------------------------------------------------------------------------------------

void TrpPageRun::MarkFresh()
{
    // Records where the current column begins, so AtFreshPosition can tell whether anything has
    // been drawn since.
    freshY_ = CurrentY;
    freshPage_ = PageNo;
    freshColumn_ = ColumnIndex;
}

bool TrpPageRun::AtFreshPosition() const
{
    return Build.PageStartDepth > 0 ||
           (CurrentY == freshY_ && PageNo == freshPage_ && ColumnIndex == freshColumn_);
}

void TrpPageRun::FormPage()
{
    CurPage = Page;
    TrpEMFPages* pages = rpBuildPages();
    // A continued page whose saved position equals its saved limit was full, so the build goes on
    // to a fresh page and numbers it from the pages already made.
    if (Build.ContinuePage && Build.SavedCurrentY == Build.SavedBottomLimitY) {
        Build.ContinuePage = false;
        Build.PageFooterDrawn = false;
        PageNo = pages ? pages->Count() : 0;
    }
    // When continuing a page whose footer was already drawn, the saved limit is kept; otherwise
    // the limit is the margin above the page footer.
    BottomLimitY = Build.ContinuePage && Build.PageFooterDrawn ? Build.SavedBottomLimitY : BottomMargin();
    ColumnIndex = 0;
    ColumnX = Page->LeftMargin();
    if (Build.ContinuePage) {
        CurrentY = Build.SavedCurrentY;
    } else {
        // A page is added only in normal mode; in pmBuildList the bands are recorded instead of
        // drawn.
        if (Mode == pmNormal && pages)
            pages->Add(Page);
        CurrentY = Page->TopMargin();
        MarkFresh();
        ShowBand(Band(btOverlay));
        ShowBand(Band(btNone));
    }

    const int pageBefore = PageNo;
    ShowBand(Band(btReportTitle));
    // If the title broke the page, NewPage has already drawn the page and column headers, so they
    // are not drawn again here.
    if (PageNo == pageBefore) {
        TrpRunBand* header = Band(btPageHeader);
        if (BandExists(header) && (header->Flags & bfPrintOnFirstPage))
            ShowBand(header);
        // Columns start here unless a column header says otherwise.
        ColumnTopY = CurrentY;
        ShowBand(Band(btColumnHeader));
    }

    // deepest_ becomes the deepest level whose data band has a view, so a sub-detail band alone
    // still gives 3.
    deepest_ = 0;
    for (int l = 0; l < 3; ++l)
        if (Band(kLevels[l][1])->View)
            deepest_ = l + 1;
    grouping_ = BandExists(Band(btGroupHeader));
    queue_.clear();
    if (deepest_ > 0)
        DataLoop(1);

    // Outside normal mode FormPage stops after the data loop, drawing no closing bands or page
    // footers.
    if (Mode != pmNormal)
        return;
    ShowBand(Band(btColumnFooter));
    ShowBand(Band(btReportSummary));
    const int pageBeforeFooters = PageNo;
    // When columns were used, a continuation starts from the bottom margin; otherwise it starts
    // where the summary ended.
    Build.SavedCurrentY = ColumnIndex > 0 ? BottomMargin() : CurrentY;
    Build.SavedBottomLimitY = BottomLimitY;
    ColumnIndex = 0;
    ColumnX = Page->LeftMargin();
    TrpRunBand* footer = Band(btPageFooter);
    Build.PageFooterDrawn = BandExists(footer) && (footer->Flags & bfPrintOnLastPage);
    if (Build.PageFooterDrawn)
        DrawPageFooters();
    // PageNo is set from its value before the footers, not from the page count that
    // DrawPageFooters left.
    PageNo = pageBeforeFooters + 1;
}

void TrpPageRun::ShowQueue()
{
    // shown_ counts the flushes, which lets DataLoop tell whether a deeper level printed anything.
    ++shown_;
    // The queue is taken out before drawing, so bands queued while drawing start a fresh queue.
    const std::vector<TrpRunBand*> bands = std::move(queue_);
    queue_.clear();
    for (TrpRunBand* b : bands)
        if (b->HasViews())
            ShowBand(b);
}

void TrpPageRun::DataLoop(int level)
{
    for (TrpRunBand* b = Band(kLevels[level - 1][1]); b; b = b->NextBand()) {
        TrpDataset* ds = b->DataSet.get();
        if (!ds || !b->View)
            continue;
        ds->First();
        // In pmBuildList the First is recorded for playback as well as done now.
        if (Mode == pmBuildList)
            AddRecord(b, rtFirst);
        else
            b->RecordNo[psLocal] = 1;
        for (TrpRunBand* g = Band(btGroupHeader); g; g = g->NextBand())
            g->RecordNo[psLocal] = g->RecordNo[psGlobal] = 1;
        // An empty data set prints neither the header nor the footer.
        if (ds->Eof())
            continue;

        std::vector<TrpRunBand*> groups;
        // Groups apply only at the master level, and each group header shows once before the first
        // record.
        if (level == 1 && grouping_) {
            for (TrpRunBand* g = Band(btGroupHeader); g && g->View; g = g->NextBand())
                groups.push_back(g);
            for (TrpRunBand* g : groups) {
                ShowBand(g);
                ++g->RecordNo[psLocal];
                ++g->RecordNo[psGlobal];
            }
        }
        const int shownBefore = shown_;
        if (b->Header)
            queue_.push_back(b->HeaderBand());
        if (b->Footer)
            b->FooterBand()->InitValues();

        while (!ds->Eof() && !cancelled()) {
            lookAtEvents(Build.EventsLooked);
            b->Printed = false;
            queue_.push_back(b);
            // When a master record has no details, shown_ does not change. The queue is then shown
            // only with PrintIfDetailEmpty; otherwise only the last queued band, the record
            // itself, is taken off.
            if (level < deepest_) {
                const int before = shown_;
                DataLoop(level + 1);
                if (shown_ == before && !queue_.empty()) {
                    // The deeper level printed nothing.
                    if (b->PrintIfDetailEmpty)
                        ShowQueue();
                    else
                        queue_.pop_back();
                }
            } else {
                ShowQueue();
            }
            ds->Next();

            if (!groups.empty()) {
                // changed is the outermost group whose expression value differs. End of data
                // counts as a change of group 0, which closes every group. With groups Region and
                // City, a change in City gives 1.
                int changed = -1;
                if (ds->Eof()) {
                    changed = 0;
                } else {
                    for (size_t i = 0; i < groups.size(); ++i) {
                        CurBand = groups[i];
                        // CurBand is set so that the expression is evaluated for that group band.
                        const QVariant v = rpParser ? rpParser->Calc(groups[i]->GroupExpression) : QVariant();
                        if (v != groups[i]->LastGroupValue) {
                            changed = int(i);
                            break;
                        }
                    }
                }
                if (changed >= 0) {
                    ShowBand(b->FooterBand());
                    // Group footers close innermost first, down to the changed level, and each
                    // closed group's local count restarts.
                    for (int i = int(groups.size()) - 1; i >= changed; --i) {
                        ShowBand(groups[size_t(i)]->FooterBand());
                        groups[size_t(i)]->RecordNo[psLocal] = 1;
                    }
                    if (!ds->Eof()) {
                        if (groups[size_t(changed)]->ForceNewPage)
                            NewPage();
                        for (size_t i = size_t(changed); i < groups.size(); ++i) {
                            ShowBand(groups[i]);
                            ++groups[i]->RecordNo[psLocal];
                            ++groups[i]->RecordNo[psGlobal];
                        }
                        // Here the data header is drawn at once rather than queued, and the local
                        // record number restarts at 0 before the count below.
                        ShowBand(b->HeaderBand());
                        b->RecordNo[psLocal] = 0;
                    }
                }
            }

            if (Mode == pmBuildList) {
                AddRecord(b, rtNext);
            } else if (b->Printed) {
                ++RecordCount;
                ++b->RecordNo[psGlobal];
                ++b->RecordNo[psLocal];
                if (b->ForceNewPage && !ds->Eof())
                    NewPage();
            }
        }
        if (shown_ == shownBefore) {
            // The header was never followed by data.
            if (b->Header && !queue_.empty() && queue_.back() == b->Header)
                queue_.pop_back();
        } else if (groups.empty()) {
            // With groups the closing of the last group has shown the footer already.
            ShowBand(b->FooterBand());
        }
    }
}

void TrpPageRun::ShowBand(TrpRunBand* band)
{
    if (!band)
        return;
    // In pmBuildList nothing is drawn; the band is recorded for PlayRecList.
    if (Mode == pmBuildList)
        AddRecord(band, rtShowBand);
    else
        band->Draw();
}

void TrpPageRun::ShowBandByType(TrpBandType type)
{
    ShowBand(Band(type));
}

void TrpPageRun::ShowBandByName(const QString& name)
{
    // Band types are searched in order, each through its chain; the first band of that name,
    // ignoring case, is shown.
    for (int t = 0; t < rpBandTypeCount; ++t)
        for (TrpRunBand* b = Band(t); b; b = b->NextBand())
            if (b->View && b->View->Name.compare(name, Qt::CaseInsensitive) == 0) {
                ShowBand(b);
                return;
            }
}

void TrpPageRun::AddRecord(TrpRunBand* band, TrpBandRecType action)
{
    RecList.push_back({band, action});
}

bool TrpPageRun::PlayRecList()
{
    // Playback resumes at PlayIndex. Returning true leaves PlayIndex on the record that paused, so
    // the next call starts there again.
    while (PlayIndex < int(RecList.size())) {
        const TrpBandRec rec = RecList[size_t(PlayIndex)];
        switch (rec.Action) {
        case rtShowBand:
            // A pending sub-report band is carried on before any further record, and playback
            // pauses for as long as it stays pending.
            if (PendingSubReportBand) {
                PendingSubReportBand->DoSubReports();
                if (PendingSubReportBand)
                    return true;
            } else if (rec.Band->Draw()) {
                return true;
            }
            break;
        case rtFirst:
            if (rec.Band->DataSet)
                rec.Band->DataSet->First();
            rec.Band->RecordNo[psLocal] = 1;
            break;
        case rtNext:
            if (rec.Band->DataSet)
                rec.Band->DataSet->Next();
            ++RecordCount;
            ++rec.Band->RecordNo[psLocal];
            ++rec.Band->RecordNo[psGlobal];
            break;
        }
        ++PlayIndex;
    }
    return false;
}

void TrpPageRun::DrawPageFooters()
{
    ColumnIndex = 0;
    ColumnX = Page->LeftMargin();
    TrpEMFPages* pages = rpBuildPages();
    const int count = pages ? pages->Count() : 0;
    TrpRunBand* footer = Band(btPageFooter);
    // Without bfPrintOnFirstPage, a call at page 0 draws no footers and only moves PageNo to the
    // page count.
    if (PageNo == 0 && !(footer->Flags & bfPrintOnFirstPage)) {
        PageNo = count;
        return;
    }
    // Each page from PageNo up to the count gets its footer after the end-page callbacks: PageNo 2
    // with 5 pages draws footers for pages 2, 3 and 4.
    for (; PageNo < count; ++PageNo) {
        if (Build.ContinuePage && Build.PageFooterDrawn)
            continue;
        if (CurReport && CurReport->OnEndPage)
            CurReport->OnEndPage(PageNo);
        if (MasterReport && MasterReport != CurReport && MasterReport->OnEndPage)
            MasterReport->OnEndPage(PageNo);
        ShowBand(footer);
    }
    PageNo = count;
}

void TrpPageRun::NewPage()
{
    // The guard keeps the whole page change, including the bands drawn on the new page, counted as
    // being at a fresh position.
    const auto started = enterPageStart(Build);
    // The progress report shows the number of the coming page.
    progress(PageNo + 1);
    ShowBand(Band(btColumnFooter));
    DrawPageFooters();
    BottomLimitY = BottomMargin();
    if (TrpEMFPages* pages = rpBuildPages())
        pages->Add(Page);
    Build.ContinuePage = false;
    ShowBand(Band(btOverlay));
    CurrentY = Page->TopMargin();
    ColumnIndex = 0;
    ColumnX = Page->LeftMargin();
    ShowBand(Band(btPageHeader));
    ColumnTopY = CurrentY;
    ShowBand(Band(btColumnHeader));
    MarkFresh();
}

void TrpPageRun::NewColumn(TrpRunBand* band)
{
    {
        const auto started = enterPageStart(Build);
        // While columns remain, the position moves right by one column width plus the gap: a left
        // margin of 100, width 600 and gap 50 put column 1 at 750. Past the last column a new page
        // starts.
        if (ColumnIndex < ColCount - 1) {
            ShowBand(Band(btColumnFooter));
            ++ColumnIndex;
            ColumnX += Page->ColumnWidth() + Page->ColGap;
            CurrentY = ColumnTopY;
            ShowBand(Band(btColumnHeader));
            MarkFresh();
        } else {
            NewPage();
        }
    }
    // Headers marked to show on every page come again (without resetting their totals).
    for (TrpRunBand* g = Band(btGroupHeader); g && g->View && g != band; g = g->NextBand())
        if (g->Flags & bfReprintOnNewPage) {
            g->Repeating = true;
            ShowBand(g);
            g->Repeating = false;
        }
    if (band && band->IsDataBand() && band->Header && (band->Header->Flags & bfReprintOnNewPage)) {
        TrpRunBand* h = band->HeaderBand();
        h->Repeating = true;
        ShowBand(h);
        h->Repeating = false;
    }
    // The position is marked fresh again after the repeated headers, so they do not count as
    // content.
    MarkFresh();
}

void TrpPageRun::DoAggregate(std::initializer_list<TrpBandType> types)
{
    for (TrpBandType t : types)
        for (TrpRunBand* b = Band(t); b; b = b->NextBand())
            if (b->View)
                b->DoAggregate();
}

void TrpPageRun::AfterPrint()
{
    // Every view flagged in TossObjects gets OnHook with the current view.
    for (TrpView* v : Build.HookedViews)
        v->OnHook(CurView);
}

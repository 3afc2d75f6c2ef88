#pragma once
// Page formation: a design page becomes, once per build pass, a set of runtime bands (each carrying
// its views) linked to their headers and footers; then the data sets are walked, the bands shown in
// the order their types demand, pages and columns started and page footers drawn. Each output sheet
// goes to the prepared pages of the report being built.
#include "report/rpBandType.h"

#include "report/rpGlobals.h"
#include "report/rpStream.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

class TrpBuild;
class TrpPage;
class TrpRunBand;
class TrpView;
class TrpEMFPages;
class TrpReport;

enum TrpPageMode { pmNormal, pmBuildList };
enum TrpBandRecType { rtShowBand, rtFirst, rtNext };

struct TrpBandRec {
    TrpRunBand* Band;
    TrpBandRecType Action;
};

// The runtime side of a design page in one build: its bands and runtime objects, and where its output
// stands. The design page keeps only what is stored.
class TrpPageRun {
public:
    TrpPageRun(TrpBuild& build, TrpPage* page);
    ~TrpPageRun();
    TrpPageRun(const TrpPageRun&) = delete;
    TrpPageRun& operator=(const TrpPageRun&) = delete;

    TrpRunBand* Band(int type) const;

    void InitReport();
    void DoneReport();
    void TossObjects();
    void PrepareObjects();
    void FormPage();
    void ShowBand(TrpRunBand* band);
    void ShowBandByName(const QString& name);
    void ShowBandByType(TrpBandType type);
    void AddRecord(TrpRunBand* band, TrpBandRecType action);
    void ClearRecList() { RecList.clear(); }
    // True when it stopped for lack of room.
    bool PlayRecList();
    void DrawPageFooters();
    void NewPage();
    void NewColumn(TrpRunBand* band);
    void DoAggregate(std::initializer_list<TrpBandType> types);
    bool BandExists(const TrpRunBand* band) const;
    void AfterPrint();
    // Where bands start after a fresh page or column: a band there cannot gain room by breaking.
    bool AtFreshPosition() const;
    void MarkFresh();
    // The page's bottom margin less its page footer's height: the lowest y for other bands.
    int BottomMargin() const;
    // A runtime object by its name (compared ignoring case).
    TrpView* FindRTObject(const QString& name) const;

    TrpBuild& Build;
    TrpPage* Page;
    bool Initialised = false;
    TrpPageMode Mode = pmNormal;
    std::vector<TrpBandRec> RecList;
    int PlayIndex = 0;
    TrpRunBand* PendingSubReportBand = nullptr;
    bool SubReportFinished = true;
    int ColCount = 1;
    // First band of each type's chain (the run owns every band of every chain).
    TrpRunBand* BandsByType[rpBandTypeCount] = {};
    QList<TrpView*> RunObjects; // the design objects' runtime copies, owned by the run
    bool SkipInBuild = false;   // the page is shown by a subreport
    int ColumnIndex = 0;
    int ColumnTopY = 0;
    int ColumnX = 0;
    int CrossColumn = 1;
    int RecordCount = 0;
    int CurrentY = 0;
    int BottomLimitY = 0;

private:
    TrpRunBand* NewBand(TrpBandType type);
    void DataLoop(int level);
    void ShowQueue();
    void SetBand(TrpRunBand* band, TrpView* view);
    std::vector<std::unique_ptr<TrpRunBand>> bands_;
    std::vector<std::unique_ptr<TrpView>> objects_;
    std::vector<TrpRunBand*> queue_;
    int shown_ = 0; // queue flushes so far: tells a level whether any of its records printed
    int deepest_ = 0;
    bool grouping_ = false;
    int freshY_ = -1;
    int freshPage_ = -1;
    int freshColumn_ = -1;
};

// One build of a report: the state page formation, band output and the preparation flow share while it
// runs, and the runtime side of each page it forms. The engine-wide names (CurReport, CurPage, PageNo,
// DocMode, ...) and the parser's look-ups hold the build's own only while it runs: what they held is put
// back when it ends, so that a build made inside another's event (a value asked for, a designer's
// command) leaves the other as it found it.
class TrpBuild {
public:
    explicit TrpBuild(TrpReport* report);
    ~TrpBuild();
    TrpBuild(const TrpBuild&) = delete;
    TrpBuild& operator=(const TrpBuild&) = delete;

    // The innermost build running, or none; the one it runs inside.
    static TrpBuild* Current();
    TrpBuild* Outer() const { return outer_; }

    // The runtime side of a page (made on first use), or of one made already.
    TrpPageRun& Run(TrpPage* page);
    TrpPageRun* FindRun(TrpPage* page) const;
    // Drops the runtime side of a page (after its DoneReport).
    void ForgetRun(TrpPage* page);

    TrpReport* Report;
    bool BuildError = false;
    QString BuildErrorText;
    bool ContinuePage = false;
    bool AppendNextReport = false;
    bool PageFooterDrawn = false;
    int SavedCurrentY = 0;
    int SavedBottomLimitY = 0;
    QList<TrpView*> HookedViews;
    // Scripts that did not compile, each once (a second pass meets them again); their objects run without.
    QList<TrpScriptFault> ScriptErrors;
    // The build runs inside the shown progress window, whose Cancel a long script looks for.
    bool InProgressWindow = false;
    // How deep page and column starts run inside each other: one must not start again from inside itself
    // (a page header that does not fit on its own page).
    int PageStartDepth = 0;
    // A text object's record is gathered here whole before it goes into its page.
    TrpRecordSink Record;
    // When the data loop last looked at the event queue.
    QElapsedTimer EventsLooked;

private:
    TrpBuild* outer_;
    TrpStateScope state_;
    std::function<void(const QString&, QVariant&)> parserValues_;
    std::function<void(const QString&, const QVariant&, const QVariant&, const QVariant&, QString&)> parserFunctions_;
    std::unordered_map<TrpPage*, std::unique_ptr<TrpPageRun>> runs_;
};

// The runtime side of CurPage in the running build, or none (outside a build).
TrpPageRun* rpCurPageRun();

// The prepared pages the build writes into (those of MasterReport).
TrpEMFPages* rpBuildPages();

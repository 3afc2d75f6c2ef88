#pragma once
// The report component: design pages, prepared pages, variables and values, settings and events, and
// its stored forms (stream, file, table blob, template, the form property), variable look-up, object
// look-up and printer selection. Building, showing and printing are defined with the building flow.
#include "report/rpGlobals.h"
#include "report/rpPages.h"
#include "report/rpValues.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace gfx {
class TBitmap;
}
class TDataSet;
class TField;
class TrpDataset;
class TrpEMFPages;
class TrpExportFilter;
class TrpOwner;
class TrpPage;
class TrpPrintPort;
class TrpView;
class TrpBand;

enum TrpPreviewZoom { pzDefault, pzPageWidth, pzOnePage, pzTwoPages };
enum TrpPreviewButton { pbZoom = 1, pbLoad = 2, pbSave = 4, pbPrint = 8, pbFind = 16, pbHelp = 32, pbExit = 64 };
constexpr unsigned rpAllPreviewButtons = 127;
enum TrpReportType { rtSimple, rtMultiple };

// A stored report (a form, a template, prepared pages) that could not be read, and why; nothing of it was
// taken. The message names the file when there is one.
class ErpLoadError : public ErpError {
public:
    enum TReason { lrEmpty, lrCutShort, lrNotReportForm, lrUnsupportedVersion, lrDamaged };
    ErpLoadError(TReason reason, const QString& detail, const QString& fileName = QString());
    // The reason in words: "file is cut short", "not a report form", "unsupported version 24", ...
    static QString ReasonText(TReason reason, const QString& detail);
    TReason Reason;
    QString Detail;
    QString FileName;
};

// How a build ended. A build that failed says why (BuildErrorText: the expression, the report, the band);
// one refused says why it was not begun (the report is being built already, by the build it would run
// inside). Scripts that did not compile are listed whatever the end, for the caller to tell in its language:
// their views ran without them.
struct TrpBuildResult {
    enum TEnd { brBuilt, brFailed, brCancelled, brRefused };
    TEnd End = brBuilt;
    QString ErrorText;
    QList<TrpScriptFault> ScriptErrors;
    // True only when built whole.
    explicit operator bool() const { return End == brBuilt; }
};

// Holds a report's prepared pages while it shows them (a preview's page view); asked, it gives them back.
class TrpPagesHolder {
public:
    virtual void ConnectBack() = 0;

protected:
    ~TrpPagesHolder() = default;
};

// The report's own fields that its pages body carries (PrintToDefault, TwoPass, Values, Variables) and its
// printer choice come from TrpReportBody (rpPages.h).
class TrpReport : public TrpReportBody {
public:
    explicit TrpReport(TrpOwner* owner = nullptr, const QString& name = QString());
    virtual ~TrpReport();
    TrpReport(const TrpReport&) = delete;
    TrpReport& operator=(const TrpReport&) = delete;

    // Stored forms. One that cannot be read raises ErpLoadError with the reason, and the report keeps what
    // it held; a file that cannot be opened raises ErpError. Whoever loads tells the user.
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream);
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    // The table's first field is an integer document number, its second a blob with the stream. False when
    // no record has the number (nothing is loaded).
    void SaveToDB(TDataSet* dataSet, int docN);
    bool LoadFromDB(TDataSet* dataSet, int docN);
    void SaveTemplate(const QString& fileName, const QStringList& desc, const gfx::TBitmap* bmp);
    // With load false only the description and picture are read.
    void LoadTemplate(const QString& fileName, QStringList& desc, gfx::TBitmap* bmp, bool load);
    // The form property: int32 23, then, with StoreInDFM, the length and bytes of the stream.
    QByteArray ReportForm();
    void SetReportForm(const QByteArray& bytes);
    // The prepared pages of the file replace the report's only when they were read whole.
    void LoadPreparedReport(const QString& fileName);
    void SavePreparedReport(const QString& fileName);
    // The XML form (".rp3"): the file name takes that extension.
    void SaveToRP3File(const QString& fileName);
    // The XML form on a stream, what SaveToStream writes in XML mode (defined with the XML export).
    void SaveToRP3Stream(QIODevice& stream);

    void DesignReport();
    // Prepared page pageIndex (0-based) in a designer: the design is set aside, the page's objects become
    // the only design page, and what the designer keeps goes back into the prepared page. True when the
    // page was changed.
    bool EditPreparedReport(int pageIndex);

    // Variables: a line without a leading blank is a category, " name" a variable of it.
    void SetVars(const QStringList& list);
    void GetCategoryList(QStringList& list) const;
    // Raises ErpError when catNo names no category.
    void GetVarList(int catNo, QStringList& list) const;
    int FindVariable(const QString& name) const;
    // Over all pages in order, names compared ignoring case.
    TrpView* FindObject(const QString& name) const;

    // The printer of newIndex becomes the engine's and every page takes its paper again; one that cannot be
    // taken raises ErpError ("Printer selected is not valid") with the printer of oldIndex back.
    void ChangePrinter(int oldIndex, int newIndex);

    // Building, showing and printing (the flow lives in rpPrepare.cpp).
    // Hands the installed data manager the database data sets of the report's Dataset and of its bands'
    // report data sets (each a TrpDBDataSet), between its BeforePreparing and AfterPreparing.
    void FillQueryParams();
    // False when the build failed, was cancelled or refused; the result says why.
    TrpBuildResult PrepareReport();
    // Prepares, then shows the pages in Preview (or a window of their own); a failed build is told
    // through PrintPort and leaves no pages. The build's result.
    TrpBuildResult ShowReport();
    void ShowPreparedReport();
    // PageNumbers: "" for all pages, else numbers and ranges ("1,3-5"); copies of a page print together.
    // True when printed whole into a file, or taken whole by the printer's queue (then followed to its end
    // there); where it went, or why it was not, has been told through PrintPort.
    bool PrintPreparedReport(const QString& PageNumbers, int copies);
    // Hands every prepared page to a new filter made on the file (created anew); the filter goes when done.
    void ExportTo(const std::function<std::unique_ptr<TrpExportFilter>(QIODevice*)>& filterClass,
                  const QString& fileName);

    // Value look-up: OnGetValue, the value table, a data-set field, "VALUE" and the special names, a
    // script variable, else the name evaluated as an expression. A name met again while it is being
    // worked out raises "Undefined symbol \"name\"".
    void GetVariableValue(const QString& name, QVariant& value);
    // The text of a bracketed expression with its format suffix (" #N0.00") applied.
    void InternalOnGetValue(const QString& ParName, QString& text);
    // The value of special value kind (PAGE#, DATE, ...).
    virtual QVariant SpecialValue(int kind);
    // A field's value: its own display text when it has a text handler, a memo's text, else its value.
    static QVariant FieldValue(TField* field);
    // The default data set of the current band's type.
    TDataSet* DefaultDataSet() const;

    // Hand-overs used by the objects and the building.
    void InternalOnEnterRect(QStringList& memo, TrpView* view);
    void InternalOnExportData(TrpView* view);
    void InternalOnExportText(int x, int y, const QString& text, TrpView* view);
    void InternalOnBeginColumn(TrpBand* band);
    void InternalOnPrintColumn(int ColNo, int& width);
    void InternalOnProgress(int n);
    void InternalOnFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                            QString& val);

    TrpOwner* Owner;
    QString Name;

    QPointer<TrpDataset> Dataset;
    bool GrayedButtons = false;
    TrpPreviewZoom InitialZoom = pzDefault;
    bool ModalPreview = true;
    bool ModifyPrepared = true;
    QPointer<QObject> Preview;
    // The page view holding the prepared pages while they are shown (set by the view, which clears it when it
    // gives them back or goes); the report takes them back when it goes first.
    TrpPagesHolder* ConnectedView = nullptr;
    unsigned PreviewButtons = rpAllPreviewButtons;
    TrpReportType ReportType = rtSimple;
    bool ShowProgress = true;
    bool StoreInDFM = false;
    QString Title;

    std::function<void()> OnBeginDoc, OnEndDoc;
    std::function<void(int)> OnBeginPage, OnEndPage;
    std::function<void(TrpBand*)> OnBeginBand, OnEndBand;
    std::function<void(const QString& ParName, QVariant& ParValue)> OnGetValue;
    std::function<void(QStringList&, TrpView*)> OnEnterRect;
    std::function<void(const QString&, const QVariant&, const QVariant&, const QVariant&, QString&)> OnUserFunction;
    std::function<void(int)> OnProgress;
    std::function<void(TrpBand*)> OnBeginColumn;
    std::function<void(int ColNo, int& Width)> OnPrintColumn;
    std::function<void(TrpPage*)> OnManualBuild;
    // What a print asks the user and tells of its end, in the language of whoever prints the report; none:
    // the engine's own (rpPrintOutput.h). Not owned.
    const TrpPrintPort* PrintPort = nullptr;

    std::unique_ptr<TrpPages> Pages;
    std::unique_ptr<TrpEMFPages> EMFPages;
    QString FileName;
    bool Rebuildable = true;
    bool Cancelled = false;
    bool LastPass = false;
    bool XmlMode = false;
    TrpExportFilter* CurrentFilter = nullptr;

    // Build state the values read (set by the building).
    double BuildMoment = 0;      // DATE and TIME; the present moment while 0
    int FirstPassPageCount = 0;  // TOTALPAGES
    bool ExportInProgress = false;
    QString StageCaption;        // progress text before the page number
    QString PageRangeText;       // the page list of the print under way
    QVariant CurrentValue;       // "VALUE": the value being formatted
    QString LastParName;

    // Where the progress text goes when no OnProgress handler is set (the progress window).
    std::function<void(const QString&)> ProgressLabel;

private:
    QSet<QString> evaluating_;
};

#pragma once
// Engine-wide state of the report engine (one of each per process, main thread only), the registries of
// add-in objects, export filters and designer tools, and the seams through which the expression parser,
// the script interpreter and the designer plug in. (The object factory is rpObjects.h, the function
// libraries' registry rpStdFunctionLibrary.h.)
#include "report/rpLimits.h"
#include "platform/graphics/Color.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

class TrpReport;
class TrpPage;
class TrpView;
class TrpBand;
class TrpExportFilter;
class TrpCompressor;
class TrpReportDesigner;
class TDataSet;
class QIODevice;

enum TrpDocMode { dmDesigning, dmPrinting };

// Object kind codes (Typ).
enum : quint8 { gtMemo = 0, gtPicture = 1, gtBand = 2, gtSubReport = 3, gtLine = 4, gtAddIn = 10 };

// Errors the engine raises with its fixed texts ("Не найден класс ", "Undefined symbol \"x\"", ...).
class ErpError : public std::runtime_error {
public:
    explicit ErpError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// Expression evaluation (the parser of the build part implements it and sets rpParser).
class TrpParserBase {
public:
    virtual ~TrpParserBase() = default;
    virtual QVariant Calc(const QString& expression) = 0;
};

// A script that does not compile: where the compiler stopped (line from 1, column from 0) and what it
// wanted there. The build adds whose script it is. Whoever tells the author words it in its language.
struct TrpScriptFault {
    enum TWanted {
        swSemicolonOrEnd,    // ";" or "end"
        swThen,              // "then"
        swSemicolonOrUntil,  // ";" or "until"
        swDo,                // "do"
        swLabelNumber,       // a goto's label is a number
        swAssignment,        // ":="
        swCloseParenthesis,  // ")"
        swCloseBracket,      // "]"
        swCommaOrClose,      // "," or ")"
        swExpression,        // a condition or a value
        swShorter            // more compiled lines than a jump can reach
    };
    QString View; // the object (or band) whose script it is; empty from the compiler alone
    int Line = 1;
    int Column = 0;
    TWanted Wanted = swSemicolonOrEnd;
    bool operator==(const TrpScriptFault&) const = default;
};

// Script compiling and running (the interpreter of the build part implements it and sets rpInterpretator).
class TrpInterpretatorBase {
public:
    virtual ~TrpInterpretatorBase() = default;
    virtual void PrepareScript(const QStringList& memoFrom, QStringList& memoTo, QStringList& memoErr) = 0;
    // Compiles memoFrom into memoTo; false (memoTo empty) with the first fault when it does not compile.
    virtual bool CompileScript(const QStringList& memoFrom, QStringList& memoTo, TrpScriptFault& fault) = 0;
    virtual void DoScript(const QStringList& script) = 0;
};

// The script variables (rpVariables): a value by name, when there is one.
class TrpScriptVariablesBase {
public:
    virtual ~TrpScriptVariablesBase() = default;
    virtual bool Find(const QString& name, QVariant& value) const = 0;
};

// What the engine asks of a registered designer.
class TrpReportDesigner {
public:
    virtual ~TrpReportDesigner() = default;
    virtual void RegisterObject(const QImage& bitmap, const QString& hint, int buttonTag) = 0;
    virtual void RegisterTool(const QString& caption, const QImage& bitmap, const std::function<void()>& onClick) = 0;
    virtual void ShowModal() = 0;
    // Runs a designer of its own, modally, on CurReport, whose only design page holds the objects of
    // prepared page pageNo (1-based; the registered designer may be designing the report whose preview
    // asks); true when it was closed to keep the edits.
    virtual bool DesignPreparedPage(int pageNo)
    {
        (void)pageNo;
        return false;
    }
    // The engine's own code calls these around a change of design objects (an undo step, a redraw).
    virtual void BeforeChange() {}
    virtual void AfterChange() {}
    virtual void RedrawPage() {}

    TrpPage* Page = nullptr; // the design page shown
    bool Modified = false;
};

// The data-manager hook: one that is installed (rpDataManager) hears of each build's data sets before it
// runs, may ask the user for query parameters (a false answer skips the build) and stores its own section
// after tag 0xFD of the report's pages body. Every operation does nothing by default; none is installed
// in the program.
class TrpDataManager {
public:
    virtual ~TrpDataManager() = default;
    // Around the data sets of one report handed over before its build, and at the end of a final pass.
    virtual void BeforePreparing() {}
    virtual void AfterPreparing() {}
    // The database data set under a report data set the report or one of its bands uses.
    virtual void PrepareDataSet(TDataSet* dataSet) { (void)dataSet; }
    // False skips the build.
    virtual bool ShowParamsDialog() { return true; }
    virtual void AfterParamsDialog() {}
    // The manager's section of the pages body: read from where tag 0xFD left the stream, written after it.
    virtual void LoadFromStream(QIODevice& stream) { (void)stream; }
    virtual void SaveToStream(QIODevice& stream) { (void)stream; }
};

// The engine-wide names below hold the values of whatever runs (a build, a preview drawing its pages, a
// designer painting its page) only while it runs: each puts back what it found when it ends
// (TrpStateScope), so that one run inside another's event leaves the other's as it was.
extern TrpReport* CurReport;
extern TrpReport* MasterReport;
extern TrpView* CurView;
extern TrpBand* CurBand;
extern TrpPage* CurPage;
extern int PageNo;
extern TrpDocMode DocMode;
extern bool DisableDrawing;
extern TrpReportDesigner* rpDesigner;
extern TrpParserBase* rpParser;
extern TrpInterpretatorBase* rpInterpretator;
extern TrpScriptVariablesBase* rpVariables;
extern TrpDataManager* rpDataManager;
extern int rpVersion;
extern int rpCharset;
extern bool ShowBandTitles;
extern const gfx::TColor rpColors[16];

// CurReport, MasterReport, CurView, CurBand, CurPage, PageNo, DocMode and DisableDrawing as one value.
struct TrpEngineState {
    TrpReport* CurReport;
    TrpReport* MasterReport;
    TrpView* CurView;
    TrpBand* CurBand;
    TrpPage* CurPage;
    int PageNo;
    TrpDocMode DocMode;
    bool DisableDrawing;

    static TrpEngineState Current();
    void Restore() const;
};

// Puts back, when it goes, the engine-wide names as they were when it was made.
class TrpStateScope {
public:
    TrpStateScope() : saved_(TrpEngineState::Current()) {}
    ~TrpStateScope() { saved_.Restore(); }
    TrpStateScope(const TrpStateScope&) = delete;
    TrpStateScope& operator=(const TrpStateScope&) = delete;

private:
    TrpEngineState saved_;
};

constexpr int rpCurrentVersion = 23;
// The oldest stream form, which has no version byte of its own.
constexpr int rpOldestVersion = 21;
constexpr int rpRegistryCapacity = rplimits::Registry;

// The shared compressor of prepared pages (Enabled false; its operations copy nothing).
TrpCompressor& rpCompressor();

// Band names (22), special-value shown names (9), Boolean pairs, date and time formats (4 each),
// from the string table.
QString rpBandNames(int bandType);
QString rpSpecialValueName(int kind);
QString rpBoolFormat(int kind);
QString rpDateFormats(int kind);
QString rpTimeFormats(int kind);

// Banker's rounding, as everywhere in the engine: round(0.5) = 0, round(1.5) = 2.
int rpRound(double v);

// Registries of 32 entries each; a 33rd registration raises ErpError.
class TrpObjEditorForm;
class QWidget;
struct TrpAddInObjectInfo {
    QString ClassName;
    std::function<std::unique_ptr<TrpView>()> Create;
    QImage ButtonBmp;
    QString ButtonHint;
    // The object's editor in the designer; none: the designer opens its memo editor.
    std::function<std::unique_ptr<TrpObjEditorForm>(QWidget* parent)> EditorForm;
};
struct TrpExportFilterInfo {
    std::function<std::unique_ptr<TrpExportFilter>()> Create;
    QString FilterExt;
    QString FilterDesc;
};
struct TrpToolsInfo {
    QString Caption;
    QImage ButtonBmp;
    std::function<void()> OnClick;
};

const QList<TrpAddInObjectInfo>& rpAddIns();
const QList<TrpExportFilterInfo>& rpFilters();
const QList<TrpToolsInfo>& rpTools();
int rpAddInsCount();
int rpFiltersCount();
int rpToolsCount();

void rpRegisterObject(const TrpAddInObjectInfo& info);
void rpRegisterExportFilter(const TrpExportFilterInfo& info);
void rpRegisterTool(const TrpToolsInfo& info);
void rpRegisterDesigner(TrpReportDesigner* designer);
// Raises ErpError when a registry of count entries has no room for another ("what" names the registry).
void rpCheckRegistryRoom(qsizetype count, const char* what);

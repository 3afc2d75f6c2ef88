/*
 * Resolves a name to a value by trying, in a fixed order, the report's handler, its value table, a
 * data-set field, "VALUE", the special names, script variables and finally the name as an
 * expression. The evaluating_ set, filled through scoped guards, holds every name being worked
 * out, so a table entry or expression that leads back to itself ends in an error instead of
 * endless recursion. InternalOnGetValue wraps that look-up for bracketed text: it splits off a
 * format suffix, records the name and the value, and formats the result. The remaining hand-overs
 * only pass their arguments on when a handler or the current export filter is set.
 */
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/rpBand.h"
#include "report/rpBandOutput.h"
#include "report/rpDBDataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpExportFilter.h"
#include "report/rpFormat.h"
#include "report/rpLimits.h"
#include "report/rpPage.h"
#include "report/rpPageFormation.h"
#include "report/rpParser.h"
#include "report/rpReport.h"
#include "report/rpScriptNames.h"
#include "report/rpStdFunctionLibrary.h"
#include "report/rpView.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>

// The report's value look-up and the hand-overs its objects and bands use while it is built or exported:
// a name's value (the report's handler, its value table, a data-set field, the special values, a script
// variable, an expression), a bracketed expression's text, the enter-rectangle, export, column, progress
// and function hand-overs.

namespace {

// Marks a name as being worked out for as long as the guard returned lives.
auto evaluating(QSet<QString>& set, const QString& name)
{
    // Upper-cased, so "Total" and "TOTAL" count as the same name in progress.
    QString key = name.toUpper();
    // A chain of names that never repeats exactly (each one a blank longer, say) must end too.
    if (set.contains(key) || set.size() >= rplimits::NameDepth)
        throw ErpError(QStringLiteral("Undefined symbol \"") + name + QLatin1Char('"'));
    set.insert(key);
    // The guard copies the key and refers to the set; the name leaves the set when the guard is
    // destroyed, so callers keep it in a named local for the whole evaluation.
    return rtl::TScopeGuard([&set, key] { set.remove(key); });
}

// The engine's parser, script interpreter and script variables are made when a value is first asked for;
// a parser installed in their place answers instead.
QVariant calc(const QString& expression)
{
    TrpParserBase* parser = rpParser ? rpParser : &rpTheParser();
    rpTheInterpretator();
    return parser->Calc(expression);
}

} // namespace

QVariant TrpReport::FieldValue(TField* field)
{
    // A text handler wins even over a memo field: its display text is returned.
    if (field->OnGetText)
        return field->DisplayText();
    // A memo's value is the bytes of the table's code page; its text form decodes them.
    if (field->DataType() == ftMemo || field->DataType() == ftFmtMemo)
        return field->IsNull() ? QVariant() : QVariant(field->AsString());
    return field->Value();
}

TDataSet* TrpReport::DefaultDataSet() const
{
    if (!CurBand || !CurPage)
        return nullptr;
    // Each band type maps to the data band that feeds it: a group footer reads from the master
    // data band; a type not listed, such as a page header, has no default data set.
    TrpBandType source = btNone;
    switch (CurBand->Typ) {
    case btReportSummary:
    case btMasterData:
    case btMasterFooter:
    case btGroupHeader:
    case btGroupFooter:
        source = btMasterData;
        break;
    case btDetailData:
    case btDetailFooter:
        source = btDetailData;
        break;
    case btSubDetailData:
    case btSubDetailFooter:
        source = btSubDetailData;
        break;
    case btCrossData:
    case btCrossFooter:
        source = btCrossData;
        break;
    default:
        return nullptr;
    }
    const TrpPageRun* run = rpCurPageRun();
    TrpBand* band = run ? run->BandsByType[source] : nullptr;
    auto* db = band ? dynamic_cast<TrpDBDataSet*>(band->DataSet.get()) : nullptr;
    if (!db)
        return nullptr;
    // A data set that cannot be given is swallowed here, so the name look-up goes on to its other
    // sources.
    try {
        return db->GetDataSet();
    } catch (const std::exception&) {
        return nullptr;
    }
}

QVariant TrpReport::SpecialValue(int kind)
{
    // While the build has set no moment, each call reads the clock again.
    const double moment = BuildMoment != 0 ? BuildMoment : rtl::Now();
    switch (kind) {
    case svPage:
        // PageNo counts from 0 and is shown from 1: PageNo 4 gives 5.
        return PageNo + 1;
    case svDate: {
        int y, m, d;
        rtl::DecodeDate(moment, y, m, d);
        return QDate(y, m, d);
    }
    case svTime: {
        int h, n, s, ms;
        rtl::DecodeTime(moment, h, n, s, ms);
        return QTime(h, n, s, ms);
    }
    case svLine:
    case svLineThrough: {
        TrpBand* band = CurBand;
        // Stops at the first band with a data set, or at the outermost band; the latter's RecordNo
        // is used even without a data set, and 0 comes only with no current band.
        while (band && !band->DataSet && band->Outer)
            band = band->Outer;
        if (!band)
            return 0;
        return band->RecordNo[kind == svLine ? psLocal : psGlobal];
    }
    case svColumn:
        // ColumnIndex counts from 0; column 1 when no page run is under way.
        return rpCurPageRun() ? rpCurPageRun()->ColumnIndex + 1 : 1;
    case svCurrent:
        return rpCurPageRun() ? rpCurPageRun()->RecordCount : 0;
    case svTotalPages:
        return FirstPassPageCount;
    default:
        return QVariant();
    }
}

void TrpReport::GetVariableValue(const QString& name, QVariant& value)
{
    // A handler that leaves the value invalid passes the name on to the next source.
    value = QVariant();
    if (OnGetValue) {
        OnGetValue(name, value);
        if (value.isValid())
            return;
    }
    if (TrpValue* v = Values.FindVariable(name)) {
        // Guards the whole entry, so an expression entry that names itself raises "Undefined
        // symbol".
        const auto guard = evaluating(evaluating_, name);
        switch (v->Typ) {
        case vtNotAssigned:
            value = QString();
            return;
        case vtDBField: {
            // DSet when set, otherwise found by name; a closed data set is opened before its field
            // is sought.
            TDataSet* d = v->DSet ? v->DSet : rpGetDataSet(v->DataSet);
            TField* f = nullptr;
            if (d) {
                if (!d->Active())
                    d->Open();
                f = d->FindField(v->Field);
            }
            if (!f)
                throw ErpError(QStringLiteral("Undefined symbol \"") + name + QLatin1Char('"'));
            value = FieldValue(f);
            return;
        }
        case vtOther:
            value = v->OtherKind == svExpression ? calc(v->Field) : SpecialValue(v->OtherKind);
            return;
        case vtRPVar:
            value = calc(v->Field);
            return;
        }
    }
    TDataSet* d = DefaultDataSet();
    TField* f = nullptr;
    rpGetDataSetAndField(name, d, f);
    if (f) {
        value = FieldValue(f);
        return;
    }
    if (name == QLatin1String("VALUE")) {
        value = CurrentValue;
        return;
    }
    // Exact, case-sensitive comparison; svExpression is skipped because it is reached only through
    // a value table entry.
    for (int kind = 0; kind <= svTotalPages; ++kind)
        if (kind != svExpression && name == rpSpecFuncs(kind)) {
            value = SpecialValue(kind);
            return;
        }
    const TrpScriptVariablesBase* variables = rpVariables ? rpVariables : &rpTheVariables();
    if (variables->Find(name, value))
        return;
    // Only this last step needs the guard: an expression that evaluates its own name.
    const auto guard = evaluating(evaluating_, name);
    value = calc(name);
}

void TrpReport::InternalOnGetValue(const QString& ParName, QString& text)
{
    qint32 format = CurView ? CurView->Format : 0;
    QString formatStr = CurView ? CurView->FormatStr : QString();
    QString name = ParName;
    // The first " #" splits the text: "Sum #N0.00" gives name "Sum" and suffix "N0.00", applied
    // over the view's own format.
    const int hash = int(ParName.indexOf(QStringLiteral(" #")));
    if (hash >= 0) {
        rpApplyFormatSuffix(ParName.mid(hash + 2), format, formatStr);
        name = ParName.left(hash);
    }
    LastParName = ParName;
    // Cleared before the look-up, so "VALUE" asked during it is empty rather than the previous
    // expression's value.
    CurrentValue = QVariant();
    QVariant value;
    GetVariableValue(name, value);
    CurrentValue = value;
    text = rpFormatValue(value, format, formatStr);
}

void TrpReport::InternalOnEnterRect(QStringList& memo, TrpView* view)
{
    if (view->DataSet && !view->Field.isEmpty()) {
        TField* f = view->DataSet->FindField(view->Field);
        // A blob field is loaded into the view before the handler sees it.
        if (rpIsBlob(f))
            view->GetBlob(f);
    }
    if (OnEnterRect)
        OnEnterRect(memo, view);
}

void TrpReport::InternalOnExportData(TrpView* view)
{
    if (CurrentFilter)
        CurrentFilter->OnData(view->x, view->y, view);
}

void TrpReport::InternalOnExportText(int x, int y, const QString& text, TrpView* view)
{
    if (CurrentFilter)
        CurrentFilter->OnText(x, y, text, view);
}

void TrpReport::InternalOnBeginColumn(TrpBand* band)
{
    if (OnBeginColumn)
        OnBeginColumn(band);
}

void TrpReport::InternalOnPrintColumn(int ColNo, int& width)
{
    if (OnPrintColumn)
        OnPrintColumn(ColNo, width);
}

void TrpReport::InternalOnProgress(int n)
{
    if (OnProgress) {
        OnProgress(n);
        return;
    }
    if (!ShowProgress)
        return;
    const bool finalPass = MasterReport && MasterReport->TwoPass && MasterReport->LastPass;
    QString text = StageCaption + QStringLiteral("  ") + QString::number(n);
    // On the last pass of a two-pass master or during export the total is added: "caption  3 from
    // 12".
    if (finalPass || ExportInProgress)
        text += QStringLiteral(" from ") + QString::number(FirstPassPageCount);
    if (ProgressLabel)
        ProgressLabel(text);
    // Lets the progress window repaint during a long build.
    QCoreApplication::processEvents();
}

void TrpReport::InternalOnFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                                   QString& val)
{
    // "0" stays when no library or handler answers; libraries are asked in order and the first
    // that answers ends the search.
    val = QStringLiteral("0");
    for (TrpFunctionLibrary* lib : rpFunctions())
        if (lib->OnFunction(name, p1, p2, p3, val))
            return;
    // The user's handler is skipped for a band that is not visible.
    if ((!CurBand || CurBand->Visible) && OnUserFunction)
        OnUserFunction(name, p1, p2, p3, val);
}

/*
 * Implements the engine's standard script functions and keeps the list of function libraries that
 * expressions can call. DoFunction picks the function by its number and evaluates the text
 * arguments through the global parser. Results are returned as expression text for the parser to
 * read again. The five aggregates share aggregate, which either scans a whole data set or keeps a
 * running value, as a text entry, in the Values of the footer band holding the expression. The
 * library list lives in a function-local static that owns its members.
 */
#include "report/rpStdFunctionLibrary.h"

#include "platform/controls/DialogPort.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/FormatDateTime.h"
#include "platform/rtl/FormatFloat.h"
#include "report/rpBand.h"
#include "report/rpDataHelpers.h"
#include "report/rpFormat.h"
#include "report/rpGlobals.h"
#include "report/rpView.h"

#include <QInputDialog>
#include <memory>

// The dialog runs through ctl::ExecDialog. value changes only when the dialog is accepted, so a
// cancelled prompt leaves the default in place.
bool rpInputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    if (ctl::ExecDialog(dialog) != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

namespace {

// These values follow the order of the names registered in the constructor, and DoFunction relies
// on the two lining up.
enum { fnAvg, fnCount, fnFormatDateTime, fnFormatFloat, fnInput, fnLowerCase, fnMax, fnMin, fnNameCase,
       fnStrToDate, fnStrToTime, fnSum, fnUpperCase };

// Each argument arrives as expression text and is computed by the global parser. Without a parser,
// ErpError reports the argument as an undefined symbol.
QVariant eval(const QVariant& p)
{
    if (!rpParser)
        throw ErpError(QStringLiteral("Undefined symbol \"") + p.toString() + QLatin1Char('"'));
    return rpParser->Calc(p.toString());
}

// The result is read back as an expression: a quote inside the text is doubled, or it would end the
// literal (a name such as "O'Neil" would break the report).
QString quoted(QString s)
{
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Numbers come back as plain FloatToStr text, which the parser reads again as a number.
QString numberText(double v)
{
    return rtl::FloatToStr(v);
}

double numberOf(const QVariant& v)
{
    // Null or invalid values, such as an empty field, count as 0.
    return v.isNull() || !v.isValid() ? 0.0 : rpVarToFloat(v);
}

// Band-form aggregates gather values only when written in one of these summary or footer bands.
bool isFooterType(int t)
{
    switch (t) {
    case btReportSummary:
    case btPageFooter:
    case btMasterFooter:
    case btDetailFooter:
    case btSubDetailFooter:
    case btGroupFooter:
    case btCrossFooter:
        return true;
    default:
        return false;
    }
}

} // namespace

TrpStdFunctionLibrary::TrpStdFunctionLibrary()
{
    for (const char* name : {"AVG", "COUNT", "FORMATDATETIME", "FORMATFLOAT", "INPUT", "LOWERCASE", "MAX", "MIN",
                             "NAMECASE", "STRTODATE", "STRTOTIME", "SUM", "UPPERCASE"})
        AddFunction(QString::fromLatin1(name));
}

void TrpStdFunctionLibrary::DoFunction(int fNo, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                                       QString& value)
{
    // Aggregates get their argument texts unevaluated. The data-set form treats p1 as a name, and
    // the band form evaluates p1 itself for each record.
    switch (fNo) {
    case fnAvg: aggregate(akAvg, QStringLiteral("AVG"), p1.toString(), p2.toString(), p3.toString(), value); break;
    case fnCount: aggregate(akCount, QStringLiteral("COUNT"), p1.toString(), p2.toString(), p3.toString(), value); break;
    case fnMax: aggregate(akMax, QStringLiteral("MAX"), p1.toString(), p2.toString(), p3.toString(), value); break;
    case fnMin: aggregate(akMin, QStringLiteral("MIN"), p1.toString(), p2.toString(), p3.toString(), value); break;
    case fnSum: aggregate(akSum, QStringLiteral("SUM"), p1.toString(), p2.toString(), p3.toString(), value); break;
    case fnFormatDateTime: {
        // The date argument is passed to rtl::FormatDateTime as a number, through rpVarToFloat.
        const QVariant date = eval(p2);
        value = quoted(rtl::FormatDateTime(eval(p1).toString(), rpVarToFloat(date)));
        break;
    }
    case fnFormatFloat:
        value = quoted(rtl::FormatFloat(eval(p1).toString(), rpVarToFloat(eval(p2))));
        break;
    case fnInput: {
        QString text = eval(p2).toString();
        // The dialog's result is not checked. On Cancel, text still holds the evaluated default,
        // and that becomes the result.
        rpInputQuery(QString(), eval(p1).toString(), text);
        value = quoted(text);
        break;
    }
    case fnLowerCase:
        value = quoted(eval(p1).toString().toLower());
        break;
    case fnUpperCase:
        value = quoted(eval(p1).toString().toUpper());
        break;
    case fnNameCase: {
        // Everything is lowered and then only the first character is raised, so "jOHN smith" gives
        // 'John smith'.
        QString s = eval(p1).toString().toLower();
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        value = quoted(s);
        break;
    }
    case fnStrToDate:
        // Nothing is converted here. The text X becomes the literal %d'X', which the parser reads;
        // STRTOTIME makes %t'X' in the same way.
        value = QStringLiteral("%d'") + eval(p1).toString() + QLatin1Char('\'');
        break;
    case fnStrToTime:
        value = QStringLiteral("%t'") + eval(p1).toString() + QLatin1Char('\'');
        break;
    default:
        break;
    }
}

void TrpStdFunctionLibrary::aggregate(TrpAggregateKind kind, const QString& fName, const QString& p1,
                                      const QString& p2, const QString& p3, QString& value)
{
    // Data-set form: p1 names a field of a data set (COUNT: a data set).
    TDataSet* dataSet = nullptr;
    TField* field = nullptr;
    // COUNT names only a data set, and the others name a data set with a field. A name that gives
    // no data set falls through to the band form.
    if (kind == akCount)
        dataSet = rpGetDataSet(p1);
    else
        rpGetDataSetAndField(p1, dataSet, field);
    if (dataSet) {
        // When the band being output is hidden, value is left as it was.
        if (CurBand && !CurBand->Visible)
            return;
        // Seeds for the minimum and maximum. With no records, MIN gives the text of 1e200 and MAX
        // that of -1e200, while SUM and AVG give 0.
        double sum = 0, mn = 1e200, mx = -1e200;
        int count = 0;
        // Walks the whole data set from First and leaves it at Eof. COUNT has no field, so its
        // records add 0 to the sums.
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            const double v = field ? numberOf(field->Value()) : 0.0;
            sum += v;
            mn = qMin(mn, v);
            mx = qMax(mx, v);
            ++count;
        }
        switch (kind) {
        case akSum: value = numberText(sum); break;
        case akMin: value = numberText(mn); break;
        case akMax: value = numberText(mx); break;
        // AVG divides the sum by the record count, so records 2, 4 and 9 give 15 / 3 = 5.
        case akAvg: value = numberText(count ? sum / count : 0.0); break;
        case akCount: value = numberText(count); break;
        }
        return;
    }

    // Band form: the footer holding the expression keeps a running value per record of the named band.
    TrpBand* aggBand = CurView ? CurView->Parent : nullptr;
    if (!aggBand || !CurBand || !isFooterType(aggBand->Typ))
        return;
    // An empty band name means the band now being output. COUNT takes its flag from p2, the same
    // argument that names the band; the others take it from p3.
    const QString bandName = p2.isEmpty() ? CurBand->Name() : p2;
    const QString flag = kind == akCount ? p2 : p3;
    // A flag of "1" also counts records of a hidden current band. Otherwise a hidden current band
    // adds nothing.
    if (flag != QLatin1String("1") && !CurBand->Visible)
        return;
    // The key is the function name plus the argument text, then "00" in a cross footer or the
    // column number in a multi-column footer, so each column keeps its own total. An entry is the
    // key, '=', a state character, then the number.
    QString key = fName + p1;
    if (aggBand->Typ == btCrossFooter)
        key += QStringLiteral("00");
    else if (aggBand->CountColumns)
        key += QString::number(aggBand->ColumnNo);
    const QString prefix = key + QLatin1Char('=');
    int index = -1;
    for (int i = 0; i < aggBand->Values.size(); ++i)
        if (aggBand->Values[i].startsWith(prefix)) {
            index = i;
            break;
        }
    const QString stored = index >= 0 ? aggBand->Values[index].mid(prefix.size()) : QString();
    // A hidden footer gathers values, and a visible one reports them.
    if (!aggBand->Visible) {
        // Only records of the named band (compared without case) are counted. While the stored
        // state is '1', nothing more is added, and each addition writes '1'.
        if (CurBand->Name().compare(bandName, Qt::CaseInsensitive) != 0 || stored.startsWith(QLatin1Char('1')))
            return;
        const QString rest = stored.mid(1);
        // An entry with no number yet starts from the neutral value of its kind.
        double running = kind == akMin ? 1e200 : kind == akMax ? -1e200 : 0.0;
        if (!rest.isEmpty())
            running = rtl::StrToFloat(rest);
        if (kind == akCount) {
            running += 1;
        } else {
            // The expression text p1 is evaluated now, for the current record.
            const double v = numberOf(eval(p1));
            if (kind == akMin)
                running = qMin(running, v);
            else if (kind == akMax)
                running = qMax(running, v);
            else
                running += v;
        }
        // For example, key "SUMPrice" with running 150 gives the entry "SUMPrice=1150": '=', state
        // '1', then 150.
        const QString entry = prefix + QLatin1Char('1') + numberText(running);
        if (index >= 0)
            aggBand->Values[index] = entry;
        else
            aggBand->Values.append(entry);
        return;
    }
    QString result = stored.mid(1);
    // When nothing has been gathered, value is left untouched.
    if (result.isEmpty())
        return;
    // The entry keeps AVG as a plain sum, and the division uses the band's AggregateCount. For
    // example, a stored 30 with AggregateCount 4 gives 7.5.
    if (kind == akAvg) {
        const double v = rtl::StrToFloat(result);
        result = numberText(aggBand->AggregateCount ? v / aggBand->AggregateCount : 0.0);
    }
    value = result;
}

namespace {

// Owns every library in list and deletes them when the static is destroyed at program end.
struct FunctionLibraries {
    QList<TrpFunctionLibrary*> list;
    FunctionLibraries() { list.append(new TrpStdFunctionLibrary); }
    ~FunctionLibraries() { qDeleteAll(list); }
};

FunctionLibraries& libraries()
{
    // Created on first use, so the standard library is in the list before any registered one.
    static FunctionLibraries l;
    return l;
}

} // namespace

const QList<TrpFunctionLibrary*>& rpFunctions()
{
    return libraries().list;
}

int rpFunctionsCount()
{
    return int(libraries().list.size());
}

void rpRegisterFunctionLibrary(TrpFunctionLibrary* library)
{
    // Held in a unique_ptr so that the library is still deleted if rpCheckRegistryRoom throws.
    // release hands it to the list only after the check passes.
    std::unique_ptr<TrpFunctionLibrary> owned(library);
    rpCheckRegistryRoom(rpFunctionsCount(), "function libraries");
    libraries().list.append(owned.release());
}

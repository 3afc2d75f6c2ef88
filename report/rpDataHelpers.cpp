/*
 * Resolves the names report templates use to database data sets and fields, lists the components
 * the designer can offer, and builds the data sources of bands. One- and two-part names are looked
 * up on the owner of CurReport; three-part names are looked up on a global owner matched by name,
 * ignoring case. A component counts as a data set either through its own DataSet or through a
 * TrpDBDataSet report data set. The bookmark and field-name helpers pass straight to TDataSet.
 */
#include "report/rpDataHelpers.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpGlobals.h"
#include "report/rpLimits.h"
#include "report/rpReport.h"

namespace {

// A component's own DataSet wins. Otherwise a TrpDBDataSet yields the data set it reaches, and a
// std::exception from GetDataSet, such as its "Unable to open dataset" error, becomes null, so
// lookups do not throw for an unbound report data set.
TDataSet* dataSetOf(const TrpComponent* c)
{
    if (!c)
        return nullptr;
    if (c->DataSet)
        return c->DataSet;
    if (auto* db = dynamic_cast<TrpDBDataSet*>(c->RpDataSet)) {
        try {
            return db->GetDataSet();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return nullptr;
}

const TrpOwner* reportOwner()
{
    // With no current report the owner is null.
    return CurReport ? CurReport->Owner : nullptr;
}

QString unquote(QString name)
{
    // Strips only one pair of surrounding double quotes; a lone quote character (size 1) is kept
    // as it is.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Splits at dots outside double quotes.
QStringList splitName(const QString& name)
{
    QStringList parts;
    QString cur;
    bool quoted = false;
    // Quote characters stay in the parts and unquote removes them later. Example: Query."A.B"
    // gives Query and "A.B"; a.b.c gives three parts; an empty name gives one empty part.
    for (QChar c : name) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char('.') && !quoted) {
            parts.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.append(cur);
    return parts;
}

} // namespace

bool rpIsBlob(const TField* field)
{
    if (!field)
        return false;
    switch (field->DataType()) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

TBookmark rpGetBookmark(TDataSet* d)
{
    return d->GetBookmark();
}

void rpGotoBookmark(TDataSet* d, const TBookmark& b)
{
    d->GotoBookmark(b);
}

void rpFreeBookmark(TDataSet*, TBookmark& b)
{
    // The data set is not needed; clearing the bookmark is all it takes.
    b.clear();
}

bool rpIsBookmarksEqual(TDataSet* d, const TBookmark& b1, const TBookmark& b2)
{
    return d->CompareBookmarks(b1, b2) == 0;
}

void rpGetFieldNames(TDataSet* d, QStringList& list)
{
    d->GetFieldNames(list);
}

TDataSet* rpGetDataSet(const QString& name)
{
    return dataSetOf(rpFindComponent(reportOwner(), name));
}

void rpGetDataSetAndField(const QString& complexName, TDataSet*& dataSet, TField*& field)
{
    field = nullptr;
    const QStringList parts = splitName(complexName);
    QString fieldName;
    // Three parts or more: owner, component, and the rest joined back with dots as the field, so
    // Form.Query.a.b asks for field a.b. If several global owners match, the last one wins; if
    // none matches, dataSet stays null.
    if (parts.size() >= 3) {
        dataSet = nullptr;
        for (TrpOwner* o : TrpOwner::Globals())
            if (o->Name().compare(parts[0], Qt::CaseInsensitive) == 0)
                dataSet = dataSetOf(o->Find(parts[1].left(rplimits::ShortString)));
        fieldName = parts.mid(2).join(QLatin1Char('.')).left(rplimits::ShortString);
    } else if (parts.size() == 2) {
        // Two parts: the data set found on CurReport's owner replaces whatever the caller passed
        // in.
        dataSet = dataSetOf(rpFindComponent(reportOwner(), parts[0]));
        fieldName = parts[1].left(rplimits::ShortString);
    } else {
        // One part: the caller's dataSet is kept, and the whole name, not truncated, is the field
        // name.
        fieldName = complexName;
    }
    fieldName = unquote(fieldName);
    // With no data set, field stays null.
    if (dataSet)
        field = dataSet->FindField(fieldName);
}

namespace {

template <typename Take>
void listComponents(const QList<const TrpOwner*>& owners, const TrpOwner* owner, QStringList& list, Take take)
{
    // The list is cleared first, then filled owner by owner in the given order; names are
    // qualified only for components outside owner.
    list.clear();
    for (const TrpOwner* o : owners)
        for (const TrpComponent& c : o->Components())
            if (take(c))
                list.append(o == owner ? c.Name : o->Name() + QLatin1Char('.') + c.Name);
}

} // namespace

void rpGetComponents(const TrpOwner* owner, QStringList& list, const TrpDataset* skip)
{
    listComponents(rpDesignOwners(owner), owner, list,
                   [skip](const TrpComponent& c) { return c.RpDataSet && c.RpDataSet != skip; });
}

QList<const TrpOwner*> rpDesignOwners(const TrpOwner* owner)
{
    QList<const TrpOwner*> owners;
    // owner comes first and is not repeated when it is also global; a null owner gives only the
    // global owners.
    if (owner)
        owners.append(owner);
    for (const TrpOwner* o : TrpOwner::Globals())
        if (o != owner)
            owners.append(o);
    return owners;
}

void rpGetDataSets(const TrpOwner* owner, QStringList& list)
{
    listComponents(rpDesignOwners(owner), owner, list, [](const TrpComponent& c) { return c.DataSet != nullptr; });
}

TrpBandDataSet rpBandDataSource(const QString& name)
{
    if (name.isEmpty())
        return {};
    TrpBandDataSet result;
    // A leading digit 1 to 9 makes a counted user data set that the result owns. toInt reads the
    // whole name, so "5" gives five records, but "5x" fails to convert and gives zero. A name
    // starting with "0" is looked up as a component.
    if (name[0].unicode() >= '1' && name[0].unicode() <= '9') {
        auto d = std::make_unique<TrpUserDataset>();
        d->RangeEnd = reCount;
        d->RangeEndCount = name.toInt();
        result = TrpBandDataSet(std::move(d));
    } else {
        const TrpComponent* c = rpFindComponent(reportOwner(), name);
        if (!c)
            return {};
        // A component that is not a report data set is an error rather than none.
        if (!c->RpDataSet)
            throw ErpError(QStringLiteral("Invalid class typecast"));
        result = TrpBandDataSet(c->RpDataSet);
    }
    // Both kinds are Init-ed here; empty and unknown names return earlier without it.
    result->Init();
    return result;
}

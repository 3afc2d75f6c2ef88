#include "db/JournalTableCheck.h"

#include "core/Debug.h"
#include "db/JournalSchemas.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DbfTable.h"
#include "platform/data/DbtFile.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/Utf8.h"

#include <QFileInfo>

namespace db {

namespace {

using rtl::b;

// Whether a generation has a column of that name. The first generation is known by fragments only: a
// name ending in DATA, or holding one of its other names.
bool ofGeneration(const QString& name, int g)
{
    for (const QString& n : GenerationNames(g))
        if (n.endsWith(QLatin1String("\r\n")) ? name.endsWith(n.chopped(2)) : g == 1 ? name.contains(n) : name == n)
            return true;
    return false;
}

// A column that the generation has and no older one.
bool onlyOfGeneration(const QString& name, int generation)
{
    if (!ofGeneration(name, generation))
        return false;
    for (int g = kFirstGeneration; g < generation; ++g)
        if (ofGeneration(name, g))
            return false;
    return true;
}

// The memo file beside a table: the same name with the extension DBT, of any case.
QString memoOf(const QString& table)
{
    return rtl::resolveCaseInsensitive(table.left(table.size() - QFileInfo(table).suffix().size()) + QStringLiteral("DBT"));
}

} // namespace

TJournalTableCheck TJournalTableCheck::ofColumns(const QStringList& columns, int appTypeCode)
{
    using V = Verdict;
    TJournalTableCheck check;
    const int required = check.Required = RequiredGeneration(appTypeCode);
    const int detected = check.Detected = DetectGeneration(columns);
    // A table that looks older only because damage hides one of its columns still has columns that
    // only the required generation has: it is told as damaged, never converted.
    QStringList newer;
    if (required > detected)
        for (const QString& name : columns)
            if (onlyOfGeneration(name, required))
                newer << name;
    if (!newer.isEmpty())
        Dbg().Print("Проверка типа БД - столбцы поколения %i в таблице, найденной как %i: %s", required, detected, b(newer.join(", ")).constData());
    if (detected == 0 || !newer.isEmpty()) {
        // No column set of any generation: damaged or of another program. Conversion could only fail,
        // and the journal controller could file nothing into it.
        Dbg().Print("Проверка типа БД - Найденная БД имеет Неизвестную структуру/ Она либо повреждена либо имеет новый формат [c%i,%di]", required, detected);
        check.verdict = V::Unknown;
        return check;
    }
    // A newer table serves the journal only when it holds every column the journal files into. The one of
    // generation 6 under "default" lacks the info mark and is converted; any other is refused.
    const QStringList missing = required < detected ? MissingJournalColumns(required, columns) : QStringList();
    const bool sixToDefault = !missing.isEmpty() && required == GenerationOf(Schema::Default) && detected == 6;
    if (required > detected || sixToDefault) {
        Dbg().Print("Проверка типа БД - Обнаруженная БД использует устаревший формат хранения данных [c%i,%di]", required, detected);
        check.verdict = sixToDefault ? V::ConvertLeaving : V::Convert;
        return check;
    }
    if (!missing.isEmpty()) {
        Dbg().Print("Проверка типа БД - в найденной БД [c%i,%di] нет столбцов журнала: %s", required, detected, b(missing.join(", ")).constData());
        check.verdict = V::Unfit;
        check.Missing = missing;
        return check;
    }
    if (required < detected) {
        Dbg().Print("Проверка типа БД - Найденная БД имеет Неизвестную структуру/ Она либо повреждена либо имеет новый формат [c%i,%di]", required, detected);
        check.verdict = V::OpenNewer;
        return check;
    }
    check.verdict = V::Open;
    return check;
}

TJournalTableCheck TJournalTableCheck::Examine(TADOConnection& connection, int appTypeCode)
{
    using V = Verdict;
    const QString name = QStringLiteral("Base");
    const QString path = connection.TablePath(name);
    const auto finding = [&](V verdict) {
        TJournalTableCheck check;
        check.verdict = verdict;
        check.Required = RequiredGeneration(appTypeCode);
        check.TablePath = path;
        return check;
    };

    if (!connection.TableExists(name)) {
        const QString memo = memoOf(path);
        // A memo file with entries holds the photos of a journal whose table is gone: a new journal is never
        // made over them (the data layer refuses).
        if (appTypeCode != kAppDefaultMp || !QFileInfo::exists(memo) || dbf::DbtFile::holdsNothing(memo))
            return finding(V::Create);
        Dbg().Print("Проверка БД - есть файл фотографий журнала %s без самого журнала", b(memo).constData());
        TJournalTableCheck check = finding(V::OrphanMemo);
        check.MemoPath = memo;
        return check;
    }

    std::shared_ptr<dbf::Table> table;
    try {
        table = connection.openTable(name);
    } catch (const EDamagedTable& e) {
        Dbg().Print("Проверка БД - журнал повреждён: %s", e.what());
        TJournalTableCheck check = finding(V::Damaged);
        check.Reason = QString::fromUtf8(e.what());
        return check;
    } catch (const EDatabaseError& e) {
        Dbg().Print("Проверка БД - журнал не открывается: %s", e.what());
        TJournalTableCheck check = finding(V::Unopenable);
        check.Reason = QString::fromUtf8(e.what());
        return check;
    }
    if (!table->writable()) {
        // Every measurement would be lost: none could be filed.
        Dbg().Print("Проверка БД - журнал %s открыт только для чтения", b(path).constData());
        return finding(V::ReadOnly);
    }
    if (table->cutOnOpen() > 0)
        Dbg().Print("Проверка БД - в конце журнала отрезано %lld байт незавершённой записи", static_cast<long long>(table->cutOnOpen()));
    if (table->missingOnOpen() > 0)
        Dbg().Print("Проверка БД - файл журнала обрезан: не хватает %u записей, целых записей %u",
                    table->missingOnOpen(), table->recordCount());

    QStringList columns;
    for (const dbf::Column& c : table->columns())
        columns << c.name;
    TJournalTableCheck check = ofColumns(columns, appTypeCode);
    check.TablePath = path;
    check.MissingRecords = table->missingOnOpen();
    check.WholeRecords = table->recordCount();
    return check;
}

} // namespace db

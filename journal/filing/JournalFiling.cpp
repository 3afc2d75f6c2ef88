/*
 * Files measurements into a journal table through two caller-supplied queries, a view behind the
 * grid and a search query, guarded by one shared lock. A TFilingSchema per table layout says which
 * columns are inserted, which texts an update may set, and how STAT and OPER are formed.
 * MergeRecord turns a measurement into a record with RecordOf and looks for duplicates with up to
 * three FindRecord searches. It then inserts a new record, updates the found one, or only moves
 * the grid to it. PrepareStatements belongs to the opening of the journal, so the fixed statements
 * are set before the first filing.
 */
#include "journal/filing/JournalFiling.h"

#include "core/Debug.h"
#include "core/CriticalSection.h"
#include "core/Measurement.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/BlobStream.h"
#include "platform/data/DbfCollation.h"
#include "platform/data/Field.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatDateTime.h"
#include "platform/rtl/ScopeGuard.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Grid positioning during a burst at most once per 100 ms per kind (first search, exact search, end of
// the exact path), for the whole process.
Clock::time_point g_throttle[3];

// True the first time a kind is checked, while its time point is still default, or once more than
// 100 ms have passed since it was last stamped. Callers do the stamping themselves.
bool throttleElapsed(int which)
{
    const Clock::time_point now = Clock::now();
    return g_throttle[which] == Clock::time_point() || now - g_throttle[which] > std::chrono::milliseconds(100);
}

// Used for both the measurement time and the filing time. The duplicate search compares DATA_IZM
// as exactly this text.
const QString kDateFormat = QStringLiteral("yyyy.mm.dd hh:nn:ss");

// A text is below another in the journal's case-insensitive letter order (the one its queries sort by:
// Cyrillic by alphabet, Ё just after Е).
bool below(const QString& stored, const QString& incoming)
{
    // Both sides are trimmed, so padding does not change the order, and an equal text is not
    // below.
    const QVector<quint16> a = dbf::textWeights(stored.trimmed(), rtl::CodePage::Cp1251);
    const QVector<quint16> b = dbf::textWeights(incoming.trimmed(), rtl::CodePage::Cp1251);
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Reads a fixed char array as Cp1251 text up to its first zero byte, or its whole length when it
// has none, so an unterminated field is not overrun. The text is then cut to width characters.
template <std::size_t N>
QString probeText(const char (&bytes)[N], int width)
{
    const std::size_t n = strnlen(bytes, N);
    return rtl::fromCp1251(QByteArray(bytes, qsizetype(n))).left(width);
}

// The measurement's text for a journal text column.
QString measurementText(const TVELTProbe& p, const char* column, int width)
{
    const std::string_view c(column);
    if (c == "OBSL_FAM") return probeText(p.SurvLastName, width);
    if (c == "OBSL_NAME") return probeText(p.SurvName, width);
    if (c == "OBSL_PAT") return probeText(p.SurvPatronymic, width);
    if (c == "MEAS_PLACE") return probeText(p.SurvPlace, width);
    if (c == "OBSL_NAUTO") return probeText(p.NumberAuto, width);
    if (c == "INSP_FAM") return probeText(p.InsLastName, width);
    if (c == "INSP_NAME") return probeText(p.InsName, width);
    if (c == "INSP_PAT") return probeText(p.InsPatronymic, width);
    if (c == "INSP_DEPR") return probeText(p.InsDepartment, width);
    if (c == "INSP_NUMB") return probeText(p.InsNumber, width);
    // A column with no probe field gives an empty text.
    return QString();
}

// Text columns come from the record's text members, and a text column it does not hold gives an
// empty string. STAT and PAGE_FOOT go as one-character strings and the three values rounded to
// thousandths. The remaining listed columns go as 64-bit integers, and any other name gives a null
// QVariant.
QVariant columnValue(const TJournalRecord& r, const TFilingColumn& c)
{
    const std::string_view n(c.Name);
    if (c.Kind == TColumnKind::Text)
        return r.Text(c.Name) ? *r.Text(c.Name) : QString();
    if (n == "STAT") return QString(r.STAT);
    if (n == "PAGE_FOOT") return QString(r.PAGE_FOOT);
    if (n == "IZM") return TJournalFiling::RoundIzm(r.IZM);
    if (n == "NORMA") return TJournalFiling::RoundIzm(r.NORMA);
    if (n == "IZM_AIR") return TJournalFiling::RoundIzm(r.IZM_AIR);
    if (n == "ID") return qlonglong(r.ID);
    if (n == "TYPE_PRIB") return qlonglong(r.TYPE_PRIB);
    if (n == "PRIBOR") return qlonglong(r.PRIBOR);
    if (n == "NUM_VIDOH") return qlonglong(r.NUM_VIDOH);
    if (n == "SATURDATA") return qlonglong(r.SATURDATA);
    if (n == "TYPERECORD") return qlonglong(r.TYPERECORD);
    return QVariant();
}

// Copies one column into the update record: any column Text knows through its member, SATURDATA
// and TYPERECORD by name. Any other name is ignored.
void carry(TJournalRecord& to, const TJournalRecord& from, const char* column)
{
    const std::string_view n(column);
    if (QString* t = to.Text(column))
        *t = *from.Text(column);
    else if (n == "SATURDATA")
        to.SATURDATA = from.SATURDATA;
    else if (n == "TYPERECORD")
        to.TYPERECORD = from.TYPERECORD;
}

} // namespace

// The non-const overload reuses the const lookup. The object is non-const here, so the cast only
// gives back the access it already had.
QString* TJournalRecord::Text(const char* column)
{
    return const_cast<QString*>(static_cast<const TJournalRecord*>(this)->Text(column));
}

const QString* TJournalRecord::Text(const char* column) const
{
    // Maps the thirteen text column names to members, comparing by content. A name outside the
    // table gives null, so callers that dereference the result must pass a listed name.
    static const std::pair<const char*, QString TJournalRecord::*> kTexts[] = {
        {"DATA_IZM", &TJournalRecord::DATA_IZM},     {"DATA_POVER", &TJournalRecord::DATA_POVER},
        {"MEAS_PLACE", &TJournalRecord::MEAS_PLACE}, {"OBSL_FAM", &TJournalRecord::OBSL_FAM},
        {"OBSL_NAME", &TJournalRecord::OBSL_NAME},   {"OBSL_PAT", &TJournalRecord::OBSL_PAT},
        {"OBSL_NAUTO", &TJournalRecord::OBSL_NAUTO}, {"INSP_FAM", &TJournalRecord::INSP_FAM},
        {"INSP_NAME", &TJournalRecord::INSP_NAME},   {"INSP_PAT", &TJournalRecord::INSP_PAT},
        {"INSP_DEPR", &TJournalRecord::INSP_DEPR},   {"INSP_NUMB", &TJournalRecord::INSP_NUMB},
        {"OPER", &TJournalRecord::OPER},
    };
    for (const auto& [name, member] : kTexts)
        if (std::strcmp(name, column) == 0)
            return &(this->*member);
    return nullptr;
}

// The extended table, built once on the first call. Every measurement text is written on insert,
// and inspector columns keep their own texts. Fields not set here keep TFilingSchema's defaults.
const TFilingSchema& DefaultMpFiling()
{
    static const TFilingSchema schema = [] {
        TFilingSchema s;
        s.Table = db::Schema::DefaultMp;
        const db::SchemaWidths w = db::WidthsOf(s.Table);
        s.NameWidth = w.maxFam;
        s.OtherWidth = w.maxPat;
        s.OperWidth = w.maxOper;
        using K = TColumnKind;
        s.InsertColumns = {
            {"ID", K::Integer},        {"TYPE_PRIB", K::Integer}, {"PRIBOR", K::Integer},    {"DATA_IZM", K::Text},
            {"NUM_VIDOH", K::Integer}, {"IZM", K::Value},         {"STAT", K::Char},         {"NORMA", K::Value},
            {"IZM_AIR", K::Value},     {"DATA_POVER", K::Text},   {"MEAS_PLACE", K::Text},   {"OBSL_FAM", K::Text},
            {"OBSL_NAME", K::Text},    {"OBSL_PAT", K::Text},     {"OBSL_NAUTO", K::Text},   {"INSP_FAM", K::Text},
            {"INSP_NAME", K::Text},    {"INSP_PAT", K::Text},     {"INSP_DEPR", K::Text},    {"INSP_NUMB", K::Text},
            {"SATURDATA", K::Integer}, {"TYPERECORD", K::Integer}, {"DATA_REC", K::Text},    {"OPER", K::Text},
        };
        s.UpdateTextsBeforeNumber = {"OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "MEAS_PLACE", "OBSL_NAUTO"};
        s.UpdateTextsAfterNumber = {"INSP_FAM", "INSP_NAME", "INSP_PAT", "INSP_DEPR", "INSP_NUMB"};
        s.TextsOnInsert = {"MEAS_PLACE", "OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "OBSL_NAUTO",
                           "INSP_FAM",   "INSP_NAME", "INSP_PAT", "INSP_DEPR", "INSP_NUMB"};
        s.TextsThatUpdate = {"OBSL_NAME", "OBSL_PAT", "MEAS_PLACE", "OBSL_NAUTO"};
        s.CarriedOnUpdate = {"SATURDATA", "TYPERECORD", "OPER"};
        return s;
    }();
    return schema;
}

// The plain table. OPER holds the inspector's surname, STAT is only 0 or 1, and only the surname
// is written on insert. A changed surname blanks name and patronymic, positioning is unthrottled,
// and searches are logged.
const TFilingSchema& DefaultFiling()
{
    static const TFilingSchema schema = [] {
        TFilingSchema s;
        s.Table = db::Schema::Default;
        using K = TColumnKind;
        s.InsertColumns = {
            {"ID", K::Integer},  {"PRIBOR", K::Integer}, {"DATA_IZM", K::Text}, {"OBSL_FAM", K::Text},
            {"OBSL_NAME", K::Text}, {"OBSL_PAT", K::Text}, {"IZM", K::Value},   {"STAT", K::Char},
            {"OPER", K::Text},   {"NUM_VIDOH", K::Integer}, {"PAGE_FOOT", K::Char},
        };
        s.UpdateTextsBeforeNumber = {"OBSL_FAM", "OBSL_NAME", "OBSL_PAT"};
        s.OperAlways = false;
        const db::SchemaWidths w = db::WidthsOf(s.Table);
        s.NameWidth = w.maxFam;
        s.OtherWidth = w.maxPat;
        s.OperWidth = w.maxOper;
        s.StatIsDigit = false;
        s.OperFromInspector = true;
        s.InspectorColumn = "OPER";
        s.TextsOnInsert = {"OBSL_FAM"};
        s.BlankedOnSurnameChange = {"OBSL_NAME", "OBSL_PAT"};
        s.WindowAfterInsert = false;
        s.ThrottlePositioning = false;
        s.LogSearches = true;
        return s;
    }();
    return schema;
}

void TJournalFiling::CreateBase()
{
    TCritLock lock(*B.Lock);
    // The view query is closed and reused to run the table's CREATE text.
    B.View->Close();
    B.View->ClearSQL();
    B.View->SetSQL(db::CreateTableText(Schema.Table));
    B.View->ExecSQL();
    // The table must be on disk before its header is patched.
    if (B.View->Connection())
        B.View->Connection()->ReleaseFiles();
}

// Overwrites the single code-page byte at db::kCodePageByteOffset of an existing file and forces
// it to disk with fsync. The file is never created. A missing file, one no longer than the offset,
// or a failed seek, write, flush or sync is logged with its reason and returns false.
bool TJournalFiling::PatchDbfHeader(const QString& path)
{
    Dbg().Print("Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы) на 0x57, т.е. на 'ascii' ANSI...");
    QFile file(path);
    const char byte = char(db::kCodePageByteAnsi);
    QString error;
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        error = file.errorString();
    else if (file.size() <= db::kCodePageByteOffset)
        error = QStringLiteral("the file holds no header (%1 bytes)").arg(file.size());
    else if (!file.seek(db::kCodePageByteOffset) || file.write(&byte, 1) != 1 || !file.flush())
        error = file.errorString();
    else if (::fsync(file.handle()) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    if (!error.isEmpty()) {
        Dbg().Print("Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы): %s: %s", path.toUtf8().constData(),
                    error.toUtf8().constData());
        return false;
    }
    file.close();
    Dbg().Print("Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы) на 0x57, т.е. на 'ascii' ANSI - Выполнено");
    return true;
}

// Rounds to thousandths by adding 0.5 in thousandths and truncating, clamped to the int32 range
// before converting. So 2.0006 gives trunc(2001.1) = 2001, that is 2.001, while -2.0006 gives
// trunc(-2000.1) = -2000, that is -2.0. Searches, inserts and acts all pass their values through
// it.
double TJournalFiling::RoundIzm(double v)
{
    const double scaled = std::trunc(v * 1000.0 + 0.5);
    const int32_t k = scaled >= 2147483647.0 ? 2147483647 : scaled <= -2147483648.0 ? int32_t(-2147483647 - 1)
                                                                                      : int32_t(scaled);
    return double(k) / 1000.0;
}

// Builds an unsaved record with ID left unset, dates as text, and texts cut to the schema widths:
// OBSL_FAM to NameWidth, the others to OtherWidth.
TJournalRecord TJournalFiling::RecordOf(const TVELTMeasurement& m) const
{
    TJournalRecord r;
    r.DATA_IZM = rtl::FormatDateTime(kDateFormat, m.Probe.Timestamp);
    r.DATA_POVER = rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), m.VerificationDate);
    r.PRIBOR = m.SerialNumber;
    r.IZM = m.Probe.AlcResult;
    r.IZM_AIR = m.Probe.AirResult;
    // A digit schema stores the exhale count capped at 9, so 12 gives '9'; the other kind stores
    // '1' for any nonzero count.
    if (Schema.StatIsDigit)
        r.STAT = QChar(char16_t(u'0' + (m.Probe.Exhale <= 9 ? m.Probe.Exhale : 9)));
    else
        r.STAT = m.Probe.Exhale != 0 ? QLatin1Char('1') : QLatin1Char('0');
    // Interlock events carry 0x80000001.. codes: the column and every search hold them as signed values.
    r.NUM_VIDOH = static_cast<int32_t>(m.Probe.nMeasure);
    // Only the schema's insert texts are filled; every name listed must be one Text knows.
    for (const char* column : Schema.TextsOnInsert)
        *r.Text(column) =
            measurementText(m.Probe, column, std::strcmp(column, "OBSL_FAM") == 0 ? Schema.NameWidth : Schema.OtherWidth);
    r.TYPE_PRIB = int32_t(m.DeviceType);
    r.SATURDATA = int32_t(m.ModelCode);
    r.TYPERECORD = int32_t(m.Probe.RecordType);
    // OPER is the inspector's surname where the schema takes it from the inspector, otherwise the
    // operator's own text.
    r.OPER = Schema.OperFromInspector ? probeText(m.Probe.InsLastName, Schema.OperWidth) : OperatorText();
    // Interlock events are marked as such: the drivers set no flag for them, only their record type.
    r.PAGE_FOOT = m.Probe.Flag || m.Probe.RecordType == 2 ? QLatin1Char('1') : QLatin1Char('0');
    r.NORMA = 0;
    return r;
}

// Copies a measurement into an act the operator may already have edited. The number fields and the
// date are always copied, with IZM values rounded to thousandths, but texts only when the
// measurement brings them.
void TJournalFiling::FillAct(TJournalRecord& act, const TVELTMeasurement& m, int id) const
{
    const TJournalRecord v = RecordOf(m);
    act.ID = id;
    act.PRIBOR = v.PRIBOR;
    act.DATA_IZM = v.DATA_IZM;
    act.IZM = RoundIzm(v.IZM);
    act.IZM_AIR = RoundIzm(v.IZM_AIR);
    act.STAT = v.STAT;
    act.NUM_VIDOH = v.NUM_VIDOH;
    act.SATURDATA = v.SATURDATA;
    act.PAGE_FOOT = v.PAGE_FOOT;
    // An instrument that sends no text for a field has nothing to say about it: an empty text erasing what the
    // operator typed while the act waited would lose it.
    auto take = [](QString& typed, const QString& measured) {
        if (!measured.isEmpty())
            typed = measured;
    };
    for (const char* column : Schema.TextsOnInsert)
        take(*act.Text(column), *v.Text(column));
    take(act.OPER, v.OPER);
}

namespace {

// Every value of the duplicate search is bound: its statements are the same texts for every measurement and
// instrument, so they are parsed once, when the journal opens, not in the first filing after it.
QString searchCondition(bool withNumber)
{
    // With the number the match also needs NUM_VIDOH; MergeRecord searches with number 0 to find
    // records filed without one.
    return QStringLiteral(" WHERE DATA_IZM = :DATAp AND PRIBOR = :PRIBORp AND IZM = :IZMp AND STAT = :STATp") +
           (withNumber ? QStringLiteral(" AND NUM_VIDOH = :NUMp") : QString());
}

const QString& countStatement(bool withNumber)
{
    // Built once per process and indexed by the flag, so every search reuses the same two texts.
    static const QString texts[2] = {QStringLiteral("SELECT COUNT (*) AS POISK FROM Base") + searchCondition(false),
                                     QStringLiteral("SELECT COUNT (*) AS POISK FROM Base") + searchCondition(true)};
    return texts[withNumber];
}

const QString& idStatement(bool withNumber)
{
    static const QString texts[2] = {
        QStringLiteral("SELECT ID FROM Base") + searchCondition(false) + QStringLiteral(" ORDER BY ID"),
        QStringLiteral("SELECT ID FROM Base") + searchCondition(true) + QStringLiteral(" ORDER BY ID")};
    return texts[withNumber];
}

const QString kMaxIdStatement = QStringLiteral("SELECT max(ID) as maxid FROM Base");

// The INSERT of every filing: each column of the schema bound by its own name.
QString insertStatement(const TFilingSchema& schema)
{
    // Names and placeholders are built in the same order. For example, columns ID and PRIBOR give
    // INSERT INTO Base ( ID, PRIBOR ) VALUES ( :ID, :PRIBOR ).
    QString names, params;
    for (const TFilingColumn& c : schema.InsertColumns) {
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(c.Name);
        params += (params.isEmpty() ? QStringLiteral(":") : QStringLiteral(", :")) + QLatin1String(c.Name);
    }
    return QStringLiteral("INSERT INTO Base ( ") + names + QStringLiteral(" ) VALUES ( ") + params + QStringLiteral(" )");
}

} // namespace

// The insert text is built once for each filing object, from its schema.
TJournalFiling::TJournalFiling(const TFilingSchema& schema) : Schema(schema), InsertStatement(insertStatement(schema))
{
}

void TJournalFiling::PrepareStatements()
{
    TCritLock lock(*B.Lock);
    TADOQuery* q = B.Search;
    if (q->Active())
        return;
    for (const QString& text : {countStatement(false), idStatement(false), countStatement(true), idStatement(true),
                                kMaxIdStatement, InsertStatement})
        q->SetSQL(text);
    q->ClearSQL();
}

// Counts records matching date, serial, rounded IZM and STAT, plus NUM_VIDOH when withNumber, and
// returns the count as text. A count other than "0" leads to a second query for the lowest
// matching ID, which is 0 when that query finds nothing.
void TJournalFiling::FindRecord(const QString& date, int serial, bool withNumber, int32_t number, QChar stat,
                                double izm, QString& count, int& id)
{
    TCritLock lock(*B.Lock);
    TADOQuery* q = B.Search;
    // The date is bound as a parameter: it is a text the journal made, but a parameter never breaks the text.
    auto bind = [&] {
        q->Parameters().ParamByName(QStringLiteral("DATAp"))->SetValue(date);
        q->Parameters().ParamByName(QStringLiteral("PRIBORp"))->SetValue(qlonglong(serial));
        q->Parameters().ParamByName(QStringLiteral("IZMp"))->SetValue(RoundIzm(izm));
        q->Parameters().ParamByName(QStringLiteral("STATp"))->SetValue(QString(stat));
        if (withNumber)
            q->Parameters().ParamByName(QStringLiteral("NUMp"))->SetValue(qlonglong(number));
    };
    q->Close();
    q->ClearSQL();
    // bind runs after SetSQL, whose text defines the parameters it fills.
    q->SetSQL(countStatement(withNumber));
    bind();
    q->Open();
    count = q->FieldByName(QStringLiteral("POISK"))->AsString();
    q->Close();
    // Nothing found has no identifier to look up: a new measurement runs one search, not two.
    if (count == QLatin1String("0")) {
        id = 0;
        return;
    }

    q->ClearSQL();
    q->SetSQL(idStatement(withNumber));
    bind();
    q->Open();
    id = q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("ID"))->AsInteger();
    q->Close();
}

// Moves the grid through the caller's hook when one is set; otherwise it locates in the view
// itself.
void TJournalFiling::position(int id)
{
    if (B.Position)
        B.Position(id);
    else
        Locate(id);
}

bool TJournalFiling::Locate(int id)
{
    TADOQuery* q = B.View;
    if (!q->Active() || q->IsEmpty())
        return false;
    // Found through the identifiers' index; the cursor stays (and the grid is not repainted) when the view
    // does not hold the record yet, as while its read waits after a filing.
    return q->Locate(QStringLiteral("ID"), id, TLocateOptions(loPartialKey));
}

// Writes one log line for a measurement: its record fields, the non-empty texts quoted, and the
// whole measurement structure as hex bytes.
QString TJournalFiling::Describe(const TVELTMeasurement& m) const
{
    const TJournalRecord v = RecordOf(m);
    QString text = QStringLiteral("TYPE_PRIB=%1 PRIBOR=%2 DATA_IZM=%3 NUM_VIDOH=%4 IZM=%5 IZM_AIR=%6 STAT=%7 SATURDATA=%8 TYPERECORD=%9")
                       .arg(v.TYPE_PRIB)
                       .arg(v.PRIBOR)
                       .arg(v.DATA_IZM)
                       .arg(v.NUM_VIDOH)
                       .arg(QString::number(v.IZM, 'f', 3), QString::number(v.IZM_AIR, 'f', 3), QString(v.STAT))
                       .arg(v.SATURDATA)
                       .arg(v.TYPERECORD);
    for (const char* column : {"DATA_POVER", "MEAS_PLACE", "OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "OBSL_NAUTO", "INSP_FAM",
                               "INSP_NAME", "INSP_PAT", "INSP_DEPR", "INSP_NUMB", "OPER"})
        if (const QString* t = v.Text(column); t && !t->isEmpty())
            text += QStringLiteral(" %1='%2'").arg(QLatin1String(column), *t);
    text += QStringLiteral(" record=") +
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&m), sizeof m).toHex());
    return text;
}

void TJournalFiling::log(const char* what, const TJournalRecord& v, const QString& tail) const
{
    // Only schemas that log searches print. IZM here is the unrounded value, with six decimals.
    if (!Schema.LogSearches)
        return;
    const QString line = QString::fromLatin1(what) + QStringLiteral(" date_izm: ") + v.DATA_IZM +
                         QStringLiteral(", prib_SN: ") + QString::number(v.PRIBOR) + QStringLiteral(", izm: ") +
                         QString::number(v.IZM, 'f', 6) + QStringLiteral(", stat: ") + QString(v.STAT) + tail;
    Dbg().Print("%s", line.toUtf8().constData());
}

// Files a measurement without duplicating repeats. The first search ignores the number, and
// finding nothing means a new record. Otherwise an exact-number search marks an exact match;
// failing that, a search for number 0 finds a record filed without one, and a nonzero incoming
// number updates it. When neither matches, the measurement is new after all. Example: stored
// number 0, repeat with number 5. The searches count 1, 0, 1, so the record is updated to number
// 5. Returns the new or found ID.
int TJournalFiling::MergeRecord(const TVELTMeasurement& m, int* rowNo, bool* inserted)
{
    if (inserted)
        *inserted = false;
    const TJournalRecord values = RecordOf(m);
    const int32_t number = values.NUM_VIDOH;
    // Throttled positioning: kind `which` of the three, or always when the schema does not throttle.
    auto throttled = [&](int which, int id) {
        if (Schema.ThrottlePositioning && !throttleElapsed(which))
            return;
        position(id);
        g_throttle[which] = Clock::now();
    };

    QString count;
    int foundId = 0;
    FindRecord(values.DATA_IZM, values.PRIBOR, false, 0, values.STAT, values.IZM, count, foundId);
    bool isNew = count == QLatin1String("0");
    bool update = false;
    bool exact = false;
    if (isNew) {
        log("nofind", values, QStringLiteral(", numzapis = -1"));
    } else {
        // With throttling, the first jump needs an open view and 100 ms since the last one, and
        // the stamp is renewed either way.
        if (!Schema.ThrottlePositioning || (throttleElapsed(0) && B.View->Active()))
            position(foundId);
        g_throttle[0] = Clock::now();
        log("find", values, QStringLiteral(", no_numberzapis,  id: ") + QString::number(foundId));

        FindRecord(values.DATA_IZM, values.PRIBOR, true, number, values.STAT, values.IZM, count, foundId);
        if (count != QLatin1String("0")) {
            exact = true;
            log("find_", values, QStringLiteral(", number_zapis: %1,  id: %2").arg(number).arg(foundId));
            throttled(1, foundId);
        } else {
            FindRecord(values.DATA_IZM, values.PRIBOR, true, 0, values.STAT, values.IZM, count, foundId);
            if (count != QLatin1String("0")) {
                log("find_", values, QStringLiteral(", numzapis0: 0,  id: %1").arg(foundId));
                position(foundId);
                update = number != 0;
            } else {
                log("find_not", values, QStringLiteral(", numzapis0: 0,  id: %1").arg(foundId));
                isNew = true;
            }
        }
    }

    // foundId is the ID of the last search, which is 0 when it matched nothing.
    int resultId = foundId;
    if (isNew) {
        // ID and NORMA are cleared; InsertRecord assigns the ID.
        TJournalRecord r = values;
        r.ID = 0;
        r.NORMA = 0;
        resultId = InsertRecord(r);
        if (inserted)
            *inserted = true;
        position(resultId);
    } else {
        // The found record's stored texts, read by its ID (the view may not hold it, or hold another
        // record in its current row).
        const char* inspector = Schema.InspectorColumn;
        // Every name read here must be a Text column, because the reading loop dereferences Text's
        // result.
        std::vector<const char*> read = {"OBSL_FAM", inspector};
        read.insert(read.end(), Schema.BlankedOnSurnameChange.begin(), Schema.BlankedOnSurnameChange.end());
        TJournalRecord stored;
        {
            TCritLock lock(*B.Lock);
            TADOQuery* q = B.Search;
            QString names;
            for (const char* c : read)
                names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(c);
            q->Close();
            q->ClearSQL();
            q->SetSQL(QStringLiteral("SELECT ") + names + QStringLiteral(" FROM Base WHERE ID = :ID"));
            q->Parameters().ParamByName(QStringLiteral("ID"))->SetValue(foundId);
            q->Open();
            if (!q->IsEmpty())
                for (const char* c : read)
                    *stored.Text(c) = q->FieldByName(QString::fromLatin1(c))->AsString();
            q->Close();
        }
        const QString& incomingInspector = *values.Text(inspector);
        // Only a non-empty incoming text that sorts after the stored one counts. Stored "А" with
        // incoming "Б" replaces it; an equal or earlier text keeps the stored one.
        const bool famBelow = !values.OBSL_FAM.isEmpty() && below(stored.OBSL_FAM, values.OBSL_FAM);
        const bool inspBelow = !incomingInspector.isEmpty() && below(*stored.Text(inspector), incomingInspector);
        if (famBelow || inspBelow)
            update = true;
        // Any non-empty text in TextsThatUpdate forces an update even when the surname stays.
        for (const char* c : Schema.TextsThatUpdate)
            if (!values.Text(c)->isEmpty())
                update = true;
        if (update) {
            // A fresh record holds only what the update writes, because UpdateRecord skips empty
            // texts. A later surname or inspector also brings the incoming inspector.
            TJournalRecord r;
            r.ID = foundId;
            r.OBSL_FAM = famBelow ? values.OBSL_FAM : stored.OBSL_FAM;
            *r.Text(inspector) = (inspBelow || famBelow) ? incomingInspector : *stored.Text(inspector);
            // Blanked columns get a single space rather than an empty text, so UpdateRecord writes
            // them instead of skipping them.
            for (const char* c : Schema.BlankedOnSurnameChange)
                *r.Text(c) = famBelow ? QStringLiteral(" ") : *stored.Text(c);
            // A nonzero number is written; UpdateRecord leaves the stored number when this is 0.
            r.NUM_VIDOH = number;
            for (const char* c : Schema.CarriedOnUpdate)
                carry(r, values, c);
            UpdateRecord(r);
            position(foundId);
        } else if (exact || Schema.ThrottlePositioning) {
            if (Schema.LogSearches)
                Dbg().Print("Locate record id:%i", foundId);
            throttled(2, foundId);
        }
    }
    // The view's row after positioning, or 0 when the view is closed.
    if (rowNo)
        *rowNo = B.View->Active() ? B.View->RecNo() : 0;
    return resultId;
}

int TJournalFiling::InsertRecord(TJournalRecord r)
{
    // The lock covers both the max(ID) read and the insert, so two filings under this lock cannot
    // take the same ID.
    TCritLock lock(*B.Lock);
    // Through the search query: the view and the grid over it stay as they are until the view is read again.
    TADOQuery* q = B.Search;
    q->Close();
    q->ClearSQL();
    q->SetSQL(kMaxIdStatement);
    q->Open();
    TField* maxid = q->FieldByName(QStringLiteral("maxid"));
    // One above the largest stored ID, or 1 for an empty table.
    r.ID = maxid->IsNull() ? 1 : maxid->AsInteger() + 1;
    q->Close();
    const QString dataRec = rtl::FormatDateTime(kDateFormat, rtl::Now());

    // One statement for every record, parsed when the journal opens: an empty text is bound as null, and the
    // column stays null as if it were not listed.
    q->SetSQL(InsertStatement);
    // Its parameters stand in the order of the columns.
    for (std::size_t i = 0; i < Schema.InsertColumns.size(); ++i) {
        const TFilingColumn& c = Schema.InsertColumns[i];
        // DATA_REC takes the time of filing, not the time of the measurement.
        QVariant value = std::strcmp(c.Name, "DATA_REC") == 0 ? QVariant(dataRec) : columnValue(r, c);
        if (c.Kind == TColumnKind::Text && value.toString().isEmpty())
            value = QVariant();
        // Bound by position: parameter i is column i, as insertStatement built them.
        q->Parameters().Items(int(i))->SetValue(value);
    }
    q->ExecSQL();
    // The Inserted hook takes precedence. Otherwise Refresh gets the new ID, or -1 when the schema
    // does not position after an insert.
    if (B.Inserted)
        B.Inserted(r.ID);
    else if (B.Refresh)
        B.Refresh(Schema.WindowAfterInsert ? r.ID : -1);
    return r.ID;
}

// Builds an UPDATE of only the non-empty texts and a nonzero number, in the schema's order, and
// runs it through the view query. An ID of 0 does nothing.
void TJournalFiling::UpdateRecord(const TJournalRecord& r)
{
    if (r.ID == 0)
        return;
    TCritLock lock(*B.Lock);
    TADOQuery* q = B.View;
    int counter = 0;
    std::vector<std::pair<QString, QString>> texts;
    // The first text adds " SET name = :name " and each later one ", name = :name ". Each is kept
    // for binding, and an empty text adds nothing.
    auto item = [&](const char* name, const QString& value) -> QString {
        if (value.isEmpty())
            return QString();
        const QString n = QString::fromLatin1(name);
        texts.push_back({n, value});
        const QString s = (counter == 0 ? QStringLiteral(" SET") : QStringLiteral(",")) + QLatin1Char(' ') + n +
                          QStringLiteral(" = :") + n + QLatin1Char(' ');
        ++counter;
        return s;
    };
    QString sql = QStringLiteral("UPDATE Base ");
    for (const char* c : Schema.UpdateTextsBeforeNumber)
        sql += item(c, *r.Text(c));
    // NUM_VIDOH goes into the text as a literal number, not as a parameter.
    if (r.NUM_VIDOH != 0) {
        sql += (counter == 0 ? QStringLiteral(" SET ") : QStringLiteral(" , ")) + QStringLiteral(" NUM_VIDOH = ") +
               QString::number(r.NUM_VIDOH);
        ++counter;
    }
    for (const char* c : Schema.UpdateTextsAfterNumber)
        sql += item(c, *r.Text(c));
    // The operator is bound as a parameter: a name with an apostrophe must not break the statement.
    const bool withOper = Schema.OperAlways || !r.OPER.isEmpty() || counter == 0;
    // OPER is also set when nothing else is, so the statement always has a SET. With no texts, a
    // zero number and an empty OPER, the text reads UPDATE Base  SET  OPER = :OPER  WHERE ID =
    // :ID.
    if (withOper) {
        sql += (counter == 0 ? QStringLiteral(" SET ") : QStringLiteral(" , ")) + QStringLiteral(" OPER = :OPER ");
        ++counter;
    }
    sql += QStringLiteral(" WHERE") + QStringLiteral(" ID = :ID");

    // The row is saved before the view is closed for the update, so the guard can return to it.
    const int row = q->Active() ? q->RecNo() : 0;
    q->Close();
    q->ClearSQL();
    q->SetSQL(sql);
    for (const auto& [name, value] : texts)
        q->Parameters().ParamByName(name)->SetValue(value);
    if (withOper)
        q->Parameters().ParamByName(QStringLiteral("OPER"))->SetValue(r.OPER);
    q->Parameters().ParamByName(QStringLiteral("ID"))->SetValue(qlonglong(r.ID));
    // A refused update (a text the table cannot hold) must not leave the journal's view closed behind the
    // act: the view comes back, then the caller gets the update's error.
    const rtl::TScopeGuard backToView([&] {
        if (B.Refresh)
            B.Refresh(-1);
        // The saved row is clamped to the count: row 7 in a view that now holds 5 records goes to
        // row 5.
        if (row > 0 && q->RecordCount() > 0)
            q->SetRecNo(std::min(row, q->RecordCount()));
    });
    // The guard runs when the method leaves, after success or a thrown error alike.
    q->ExecSQL();
}

// Stores the bytes in OBSL_PHOTO of the record with this ID, and returns false when no record has
// it.
bool TJournalFiling::WritePhoto(int id, const QByteArray& jpeg)
{
    TCritLock lock(*B.Lock);
    // Written through a look-up of the record itself: the view may be filtered and not hold it.
    TADOQuery* q = B.Search;
    q->Close();
    q->ClearSQL();
    q->SetSQL(QStringLiteral("SELECT * FROM Base WHERE ID = :ID"));
    q->Parameters().ParamByName(QStringLiteral("ID"))->SetValue(qlonglong(id));
    q->Open();
    const bool found = !q->IsEmpty();
    if (found) {
        q->Edit();
        {
            // The stream lives in its own block, so it is finished before Post writes the record.
            auto blob = q->CreateBlobStream(q->FieldByName(QStringLiteral("OBSL_PHOTO")), bmWrite);
            blob->write(jpeg);
        }
        q->Post();
    }
    q->Close();
    return found;
}

/*
 * Reads the journal table Base through the engine's own query and writes the consolidated report
 * into the workbook open in the spreadsheet client. FirstDate, Instruments, DateRange and
 * WholeJournal give the window what it needs to offer instruments and settle a period. Write then
 * puts the head and, for each serial in turn, runs Collect and writes that instrument's rows at
 * once. put writes a label to column 1 and a value to column 2 of the current Row and always moves
 * Row on. Each query method closes the query before and after its use, and Excel is set only while
 * Write runs.
 */
#include "journal/reports/ConsReportEngine.h"

#include "core/Debug.h"
#include "db/DBInfoPribors.h"
#include "journal/reports/Excel.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"

#include <algorithm>

namespace {

// The interlock events by their code in NUM_VIDOH (0x80000001 .. 0x80000006 read as signed).
constexpr int32_t kFirstEvent = int32_t(0x80000001u);
// Maps an event code to its number 1..kEvents, so kFirstEvent + 2 gives 3. Any other value,
// ordinary exhalation numbers included, gives 0, which Collect takes as "no event".
int eventNo(int32_t code)
{
    return code >= kFirstEvent && code < kFirstEvent + TConsInstrument::kEvents ? int(code - kFirstEvent) + 1 : 0;
}

// Reads exactly n decimal digits from position at into value and fails at the first non-digit. The
// caller must make sure the text holds at+n characters; four digits cannot overflow an int.
bool digits(const QString& t, int at, int n, int& value)
{
    value = 0;
    for (int i = at; i < at + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// "yyyy.mm.dd" with an optional " hh:nn:ss"; false for anything else.
bool readDate(const QString& t, int& y, int& m, int& d)
{
    // The length check runs first, so the character tests and digits calls never read past the
    // text. QDate::isValid turns away a day such as the 30th of month 2.
    if (t.size() < 10 || t[4] != u'.' || t[7] != u'.' || !digits(t, 0, 4, y) || !digits(t, 5, 2, m) ||
        !digits(t, 8, 2, d) || !QDate::isValid(y, m, d))
        return false;
    // A bare date is exactly 10 characters; any other length must be the full 19-character
    // date-time.
    if (t.size() == 10)
        return true;
    int h = 0, n = 0, s = 0;
    // The time is read only to check its ranges; only the date parts go back to the caller.
    return t.size() == 19 && t[10] == u' ' && t[13] == u':' && t[16] == u':' && digits(t, 11, 2, h) &&
           digits(t, 14, 2, n) && digits(t, 17, 2, s) && h < 24 && n < 60 && s < 60;
}

QString dayText(const QDate& d)
{
    // Zero padding gives the fixed "yyyy.mm.dd" form that readDate accepts and that the period
    // condition compares DATA_IZM against.
    return QStringLiteral("%1.%2.%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// When the items are listed as rows below the count, the count is marked, so 3 gives "3 (см.
// ниже)" while 0 gives "0".
QString countText(int n, bool listed)
{
    return listed ? QStringLiteral("%1 (см. ниже)").arg(n) : QString::number(n);
}

} // namespace

int TConsPeriod::Days() const
{
    // Both ends are included, so day 1 to day 10 of one month gives 10 - 1 + 1 = 10.
    return TConsReportEngine::DayNumber(end) - TConsReportEngine::DayNumber(start) + 1;
}

TConsReportEngine::TConsReportEngine()
    : ADOQuery(std::make_unique<TADOQuery>())
{
}

TConsReportEngine::~TConsReportEngine() = default;

void TConsReportEngine::SetDatabase(TADOConnection* connection, TDBInfoPribors* infoPribors)
{
    // Only stores the connection and table; it must come before any query.
    ADOQuery->SetConnection(connection);
    InfoPribors = infoPribors;
}

void TConsReportEngine::Close()
{
    ADOQuery->Close();
}

int TConsReportEngine::DayNumber(const QString& dateText)
{
    int y = 0, m = 0, d = 0;
    // Day 15 of month 2 of year 2020 gives 15 + 60 + 737300 = 737375. Every date readDate accepts
    // gives a positive number, so -1 marks a text that is no date.
    return readDate(dateText, y, m, d) ? d + m * 30 + y * 365 : -1;
}

QDate TConsReportEngine::FirstDate()
{
    ADOQuery->Close();
    ADOQuery->SetSQL(QStringLiteral("SELECT min(DATA_IZM) as mindate FROM Base"));
    ADOQuery->Open();
    // An empty journal gives an empty text and a null date without a log line; only a non-empty
    // text that is no date is logged.
    const QString text = ADOQuery->FieldByName(QStringLiteral("mindate"))->AsString();
    ADOQuery->Close();
    int y = 0, m = 0, d = 0;
    if (readDate(text, y, m, d))
        return QDate(y, m, d);
    if (!text.isEmpty())
        Dbg().Print("ConsReport: the first date of the journal '%s' is no date", qUtf8Printable(text));
    return QDate();
}

std::vector<int> TConsReportEngine::Instruments()
{
    std::vector<int> serials;
    ADOQuery->Close();
    // DISTINCT gives each serial once, in whatever order the table returns them.
    ADOQuery->SetSQL(QStringLiteral("SELECT DISTINCT PRIBOR FROM Base"));
    ADOQuery->Open();
    TField* pribor = ADOQuery->FieldByName(QStringLiteral("PRIBOR"));
    for (ADOQuery->First(); !ADOQuery->Eof(); ADOQuery->Next())
        serials.push_back(pribor->AsInteger());
    ADOQuery->Close();
    return serials;
}

TConsPeriod TConsReportEngine::DateRange(const QDate& from, const QDate& to)
{
    TConsPeriod p;
    // The period covers whole days, from midnight of the first to the last second of the last.
    p.start = dayText(from) + QStringLiteral(" 00:00:00");
    p.end = dayText(to) + QStringLiteral(" 23:59:59");
    // The condition ends in " AND " because Collect appends its PRIBOR clause straight after it.
    p.condition = QStringLiteral(" ( DATA_IZM >= '%1' AND DATA_IZM <= '%2' ) AND ").arg(p.start, p.end);
    return p;
}

bool TConsReportEngine::WholeJournal(TConsPeriod& period, QString& badDate)
{
    ADOQuery->Close();
    ADOQuery->SetSQL(QStringLiteral("SELECT min(DATA_IZM) as mindate, max(DATA_IZM) as maxdate FROM Base"));
    ADOQuery->Open();
    period.start = ADOQuery->FieldByName(QStringLiteral("mindate"))->AsString();
    period.end = ADOQuery->FieldByName(QStringLiteral("maxdate"))->AsString();
    ADOQuery->Close();
    // With no condition Collect reads every record of the instrument.
    period.condition.clear();
    // An empty journal gets today as both ends so the report still has a period. If only one end
    // were empty, it would fail the check below with an empty badDate.
    if (period.start.isEmpty() && period.end.isEmpty()) {
        period.start = dayText(QDate::currentDate()) + QStringLiteral(" 00:00:00");
        period.end = dayText(QDate::currentDate()) + QStringLiteral(" 23:59:59");
    }
    // Both ends must read as dates because Days and the head use them; the first that does not is
    // handed back.
    for (const QString& t : {period.start, period.end}) {
        if (DayNumber(t) < 0) {
            Dbg().Print("ConsReport: the journal holds a date that is no date: '%s'", qUtf8Printable(t));
            badDate = t;
            return false;
        }
    }
    return true;
}

TConsInstrument TConsReportEngine::Collect(int serial, const TConsPeriod& period)
{
    TConsInstrument s;
    ADOQuery->Close();
    // Ordering by DATA_IZM makes first, last and the day count below follow the records in time.
    ADOQuery->SetSQL(QStringLiteral("SELECT * FROM Base WHERE ") + period.condition +
                     QStringLiteral(" (PRIBOR = :PRB) ORDER BY DATA_IZM"));
    // The serial goes in as the PRB parameter, not as text in the SQL.
    ADOQuery->Parameters().ParamByName(QStringLiteral("PRB"))->SetValue(serial);
    ADOQuery->Open();
    TField* date = ADOQuery->FieldByName(QStringLiteral("DATA_IZM"));
    TField* pribor = ADOQuery->FieldByName(QStringLiteral("PRIBOR"));
    TField* type = ADOQuery->FieldByName(QStringLiteral("TYPERECORD"));
    TField* izm = ADOQuery->FieldByName(QStringLiteral("IZM"));
    TField* stat = ADOQuery->FieldByName(QStringLiteral("STAT"));
    TField* number = ADOQuery->FieldByName(QStringLiteral("NUM_VIDOH"));

    s.count = ADOQuery->RecordCount();
    if (s.count == 0) {
        // No record in the period: the look-up gets no instrument and no date, which gives 0.
        s.lifetime = InfoPribors ? InfoPribors->AllLifeZapis(0, QString()) : 0;
        ADOQuery->Close();
        return s;
    }
    // The last record's instrument and date feed the lifetime look-up; without a table the
    // lifetime is -1, which the report shows as unknown.
    ADOQuery->Last();
    s.lifetime = InfoPribors ? InfoPribors->AllLifeZapis(uint32_t(pribor->AsInteger()), date->AsString()) : -1;

    std::vector<int32_t> numbers;
    int lastCounted = 0;
    for (ADOQuery->First(); !ADOQuery->Eof(); ADOQuery->Next()) {
        const QString when = date->AsString();
        const int day = DayNumber(when);
        // A day counts when its number exceeds the last one counted, so with ordered records each
        // distinct day counts once: days 737375, 737375, 737377 give 2.
        if (s.first.isNull()) {
            s.first = when;
            s.daysInUse = 1;
            lastCounted = day;
        } else if (day > lastCounted) {
            ++s.daysInUse;
            lastCounted = day;
        }
        s.last = when;
        // NUM_VIDOH is read before the switch because both kinds of record use it: the exhalation
        // number of a test, or the code of an event.
        const int32_t code = number->AsInteger();
        switch (type->AsInteger()) {
        // Type 1 is an alcohol test. Without a table the norm is 0, so any positive reading counts
        // as an exceedance.
        case 1: {
            ++s.tests;
            const double norm = InfoPribors ? InfoPribors->Norma(uint32_t(pribor->AsInteger()), when) : 0.0;
            // Both sides are compared as float, so a reading equal to the norm in float precision
            // is no exceedance.
            if (float(izm->AsFloat()) > float(norm)) {
                // Each exceedance is kept twice: once for the list under the exceedance count and
                // once for the list of engine blockings.
                s.exceedances << QStringLiteral("- ") + when;
                s.exceedanceBlockings << when + QStringLiteral(" - превышение");
            }
            const QString state = stat->AsString();
            // Any other STAT value counts only as a test.
            if (state == QLatin1String("1"))
                ++s.interrupted;
            else if (state == QLatin1String("2"))
                ++s.refusals;
            // A zero number is kept out of the gap count.
            if (code != 0)
                numbers.push_back(code);
            break;
        }
        // Type 2 is an interlock event; a code outside the event range is ignored. Events 5 and 6
        // also count as blockings.
        case 2:
            if (const int e = eventNo(code)) {
                ++s.events[e];
                if (e == 5)
                    s.eventBlockings << when + QStringLiteral(" - макс. прерван выдох");
                else if (e == 6)
                    s.eventBlockings << when + QStringLiteral(" - отказ от выдоха");
            }
            break;
        // Records of other types count only in the totals, the days and the first and last dates.
        default:
            break;
        }
    }
    ADOQuery->Close();

    // Exhalation numbers in order: the gaps between them are the measurements the instrument did not keep.
    // An equal or lower number (the counter restarted after the memory was cleared) adds nothing.
    std::sort(numbers.begin(), numbers.end());
    // Numbers 5, 6 and 9 give 0 + 2 = 2 missing. The difference is taken in 64 bits so that
    // numbers far apart cannot overflow.
    for (size_t i = 1; i < numbers.size(); ++i)
        s.missing += std::max<int64_t>(0, int64_t(numbers[i]) - 1 - numbers[i - 1]);
    return s;
}

void TConsReportEngine::Write(TExcel& excel, const TConsPeriod& period, const std::vector<int>& serials)
{
    Excel = &excel;
    // The guard clears Excel even when a query in Collect throws, so the engine never keeps the
    // workbook past this call.
    const rtl::TScopeGuard done([this] { Excel = nullptr; });
    writeHead(period);
    const int days = period.Days();
    for (int serial : serials)
        writeInstrument(serial, Collect(serial, period), days);
}

void TConsReportEngine::put(const QString& label, const QVariant& value)
{
    // A row that cannot be written (past the sheet's last row, say) is left out and the report goes on; the
    // rows left out are counted, and told once the report is saved.
    bool written = true;
    // An empty label leaves column 1 alone and an invalid value leaves column 2 alone, so
    // put(QString()) makes a blank row.
    if (!label.isEmpty())
        written = Excel->SetCell(Row, 1, label) && written;
    if (value.isValid())
        written = Excel->SetCell(Row, 2, value) && written;
    // The post-increment makes only the first failure reach the log; later ones are only counted.
    if (!written && LeftOutRows++ == 0)
        Dbg().Print("ConsReport: row %i is not written, nor any row after it that fails: %s", Row,
                    qUtf8Printable(Excel->LastError()));
    // Row moves on even for a row left out, so the rows after it keep their places and Rows()
    // counts it too.
    ++Row;
}

void TConsReportEngine::writeHead(const TConsPeriod& period)
{
    // Each Write starts again at row 1 with nothing left out.
    Row = 1;
    LeftOutRows = 0;
    put(QStringLiteral("Обработанная статистика измерений"));
    put(QString());
    put(QStringLiteral("Диапазон анализа записей:"), QStringLiteral("с  ") + period.start);
    put(QString(), QStringLiteral("по  ") + period.end);
    put(QStringLiteral("Количество дней в диапазоне(месяц*30,год*365):"), period.Days());
}

void TConsReportEngine::writeInstrument(int serial, const TConsInstrument& s, int periodDays)
{
    // Three blank rows separate instruments; skipping them writes nothing, so they are never
    // counted as left out.
    Row += 3;
    // The serial is padded to four digits, so 42 gives "0042".
    put(QString::asprintf("Серийный номер прибора: %04i", serial));
    put(QStringLiteral("За всё время работы прибора им было произведено записей:"),
        s.lifetime < 0 ? QStringLiteral("Неизвестно") : QString::number(s.lifetime));
    put(QStringLiteral("Всего записей в приборе внутри данного диапазона:"), s.count);
    // An instrument with no records in the period ends after its count.
    if (s.count == 0)
        return;
    put(QStringLiteral("Фактическое начало и конец записей в диапазоне:"), QStringLiteral("с  ") + s.first);
    put(QString(), QStringLiteral("по  ") + s.last);
    put(QStringLiteral("Количество дней в эксплуатации:"), s.daysInUse);
    // A 30-day period with 12 days in use shows 18.
    put(QStringLiteral("Количество дней в отключенном состоянии:"), periodDays - s.daysInUse);
    put(QStringLiteral("Тестов алкоголя в памяти:"), s.tests);
    put(QStringLiteral("Превышений нормы:"), countText(int(s.exceedances.size()), !s.exceedances.isEmpty()));
    for (const QString& e : s.exceedances)
        put(QString(), e);
    put(QStringLiteral("Кол-во измерений менее 0.05 мг/л от первой и до последней записи измерений:"), s.missing);
    // Refusals come both from tests with STAT 2 and from event 6, and interrupted exhalations from
    // STAT 1 and event 5.
    put(QStringLiteral("Отказов от выдоха:"), s.refusals + s.events[6]);
    put(QStringLiteral("Индикация максимального количества прерванных выдохов:"), s.interrupted + s.events[5]);
    put(QStringLiteral("Отключение датчика от коробки блокиратора:"), s.events[4]);
    put(QStringLiteral("Подключение датчика к коробке блокиратора:"), s.events[3]);
    put(QStringLiteral("Включение зажигания:"), s.events[2]);
    put(QStringLiteral("Пропадание питания/Отключение зажигания:"), s.events[1]);
    // Exceedance blockings come first and then event blockings, each group in date order.
    const QStringList blockings = s.exceedanceBlockings + s.eventBlockings;
    put(QStringLiteral("Количество блокировок двигателя:"), countText(int(blockings.size()), !blockings.isEmpty()));
    for (const QString& b : blockings)
        put(QString(), b);
}

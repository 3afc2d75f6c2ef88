/*
 * Builds and runs the journal's view query: the statement starts from every row of Base,
 * optionally keeps only an identifier window, appends the filter's conditions and sorts by
 * DATA_IZM. Refresh binds the parameters, opens the query and, for a whole-table view, parses the
 * windowed statement ahead of time. The Show methods pick a filter, run the whole view, move to
 * its last row and return the caption. Norma answers the painter from a one-entry cache keyed by
 * serial and date.
 */
#include "journal/views/JournalView.h"

#include "db/DBInfoPribors.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/SqlParser.h"

const QString TJournalView::kCaptionAll = QStringLiteral("вся база");
const QString TJournalView::kCaptionToday = QStringLiteral("измерения, сделанные сегодня");
const QString TJournalView::kCaptionFilter = QStringLiteral("фильтр: ");

QString TJournalView::statement(bool window, TFilter& filter, TViewConditions& used)
{
    QString sql = QStringLiteral("SELECT * FROM Base");
    int count = 0;
    if (window) {
        sql += QStringLiteral(" WHERE ID >= :IDp_min AND ID <= :IDp_max");
        // Counting the window condition makes the filter's first condition join with " AND"
        // instead of a second " WHERE".
        ++count;
    }
    used = AppendFilterConditions(filter, sql, count);
    sql += QStringLiteral(" ORDER BY DATA_IZM");
    return sql;
}

void TJournalView::Refresh(int maxId)
{
    normaSerial_ = -1; // instruments may have been recorded since the last view
    Filter_.Description = QStringLiteral(" ");
    TViewConditions used;
    const QString sql = statement(maxId >= 0, Filter_, used);

    Query->Close();
    Query->ClearSQL();
    Query->SetSQL(sql);
    SetFilterParameters(Filter_, used, *Query);
    if (maxId >= 0) {
        // With maxId 500 and IdentWindow 10, only rows with ID 490 to 500 that also pass the
        // filter are read.
        Query->Parameters().ParamByName(QStringLiteral("IDp_min"))->SetValue(qlonglong(maxId) - IdentWindow);
        Query->Parameters().ParamByName(QStringLiteral("IDp_max"))->SetValue(qlonglong(maxId));
    }
    Query->Open();
    if (maxId < 0) {
        // The read after the next filing runs the same view limited to the newest identifiers: that
        // statement is parsed now, not in the filing.
        TFilter filter = Filter_;
        sql::parseKept(statement(true, filter, used));
    }
}

QString TJournalView::showWhole(const QString& caption)
{
    Query->Close();
    Refresh(-1);
    // Rows are ordered by DATA_IZM, so the view stands on the row with the latest measurement
    // date.
    Query->Last();
    return caption;
}

QString TJournalView::ShowAll()
{
    ClearFilter();
    return showWhole(kCaptionAll);
}

QString TJournalView::ShowToday()
{
    ClearFilter();
    SetTodayFilter(Filter_);
    return showWhole(kCaptionToday);
}

QString TJournalView::ShowFilter(const TFilter& filter)
{
    Filter_ = filter;
    showWhole(QString());
    // Refresh rebuilt Filter_.Description from the conditions, so the caption reflects the filter
    // that was just run.
    return kCaptionFilter + Filter_.Description;
}

double TJournalView::Norma(int serial, const QString& date)
{
    if (!Info)
        return 0.0;
    // A new lookup runs only when the serial or date differs from the previous call; Refresh sets
    // the serial to -1, which forces one.
    if (serial != normaSerial_ || date != normaDate_) {
        normaValue_ = Info->Norma(uint32_t(serial), date);
        normaSerial_ = serial;
        normaDate_ = date;
    }
    return normaValue_;
}

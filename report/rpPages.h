#pragma once
// The report's design pages in order, and the pages body of the template stream.
#include "report/rpValues.h"

#include <QIODevice>
#include <QList>
#include <QStringList>
#include <optional>

class TrpPage;
class TrpReport;

class TrpPages {
public:
    explicit TrpPages(TrpReport* report);
    ~TrpPages();
    TrpPages(const TrpPages&) = delete;
    TrpPages& operator=(const TrpPages&) = delete;

    int Count() const { return int(pages_.size()); }
    TrpPage* Pages(int i) const { return pages_[i]; }
    // A new page of paper code 9 (A4), portrait, fitted to the printer.
    TrpPage* Add();
    void Delete(int i);
    void Clear();

    // Raises on a damaged body, and on one of neither a page nor the end mark; the report and its pages
    // are then as they were.
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;

private:
    // The records after the header: pages, objects, and the values and variables after the end mark.
    void readBody(QIODevice& stream, std::optional<TrpValues>& values, QStringList& variables);
    TrpReport* report_;
    QList<TrpPage*> pages_;
};

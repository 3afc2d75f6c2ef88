#pragma once
// The report's design pages in order, and the pages body of the template stream.
#include "report/rpValues.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TrpPage;

// What a report's pages body carries of the report besides its pages: its printer choice, its two-pass
// mark, its value table and its variable list (TrpReport is one).
class TrpReportBody {
public:
    // Chooses the printer of that name, unless the report prints to the default printer; a name no printer
    // has changes nothing.
    void SetPrinterTo(const QString& printerName);

    bool PrintToDefault = false;
    bool TwoPass = false;
    TrpValues Values;
    QStringList Variables;

protected:
    ~TrpReportBody() = default;
};

class TrpPages {
public:
    explicit TrpPages(TrpReportBody* report);
    ~TrpPages();
    TrpPages(const TrpPages&) = delete;
    TrpPages& operator=(const TrpPages&) = delete;

    int Count() const { return int(pages_.size()); }
    TrpPage* Pages(int i) const { return pages_[size_t(i)].get(); }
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
    TrpReportBody* report_;
    std::vector<std::unique_ptr<TrpPage>> pages_;
};

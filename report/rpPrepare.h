#pragma once
// Preparing, showing and printing a report: builds the prepared pages (in two passes when the report
// asks, the first only counting pages), shows them in the report's embedded preview, and prints a
// page list with copies. Long operations run inside the progress window, whose Cancel stops them.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "report/rpReport.h"

class QIODevice;
class QLabel;
class QPushButton;
class TrpExportFilter;

// Builds the prepared pages; the result says whether it built whole, and why not.
TrpBuildResult rpPrepareReport(TrpReport* report);
// One build pass, inside a build (rpPrepareReport).
void DoBuildReport(TrpReport* report);
// Prepares, then shows the pages; a failed build is told through the report's print port, in its language
// (the pages are then dropped); a build refused is told the same way and leaves the pages to the build
// under way. The build's result.
TrpBuildResult rpShowReport(TrpReport* report);
// The second half of rpShowReport, for a caller that looks at the build's result first (its scripts that
// did not compile): tells a failed or refused build, else shows the pages. The build's result.
TrpBuildResult rpShowBuiltReport(TrpReport* report, const TrpBuildResult& built);
// Tells a failed or refused build through the report's print port; any other end tells nothing.
void rpTellBuildFailed(const TrpReport& report, const TrpBuildResult& built);
void rpShowPreparedReport(TrpReport* report);
// PageNumbers: "" for all pages, else numbers and ranges ("1,3-5"); copies of a page print together.
// With no prepared pages, or none in the list, nothing is printed. The "Default printer" writes a PDF
// file (rpPrintOutput.h); where it went, or why nothing was printed, is told. True when printed whole.
bool rpPrintPreparedReport(TrpReport* report, const QString& PageNumbers, int copies);
// Hands every prepared page to a new filter made on the file (created anew); the filter goes when done.
void rpExportTo(TrpReport* report, const std::function<std::unique_ptr<TrpExportFilter>(QIODevice*)>& filterClass,
                const QString& fileName);
// Page numbers of a page list in their order ("5-3" adds nothing); empty for "".
QList<int> rpParsePageNumbers(const QString& text);

// A report made of member reports built one after another into its prepared pages; a member whose
// first page prints on the previous page continues the page the member before it ended. The members
// are not owned.
class TrpCompositeReport : public TrpReport {
public:
    using TrpReport::TrpReport;
    QList<TrpReport*> Reports;
};

// The progress window of long operations.
class TrpProgressForm : public QDialog {
public:
    explicit TrpProgressForm(QWidget* parent = nullptr);
    // Runs worker inside the window's modal loop (the worker closes it); the modal result: 1 done,
    // 2 cancelled.
    int Show_Modal(TrpReport* report, const std::function<void()>& worker);
    void Button1Click();

    QLabel* Label1;
    QPushButton* Button1;
    TrpReport* Report = nullptr;
    QString StageCaption;
    // The operation's worker, run from inside the window's modal loop once it is entered.
    std::function<void()> BeforeModalHandler;
};

// The one progress window (made on first use).
TrpProgressForm& rpProgressForm();

/*
 * Opens a work folder's journal and binds it to the report window of the folder's journal variant,
 * so the designer can run on that window's journal report. The constructor checks the folder and
 * reads AppType from VELT.ini. It then opens the database through connect.udl and opens the
 * journal query through a journal view. Last, it creates and binds the window. Any failure stops
 * the sequence at that point, with the reason in Error. The destructor takes the window down
 * before the data it is bound to.
 */
#include "journal/reports/JournalReportDesign.h"

#include "db/DBInfoPribors.h"
#include "journal/reports/Default_MP_Report.h"
#include "journal/reports/Default_Report.h"
#include "journal/views/JournalView.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/IniFile.h"
#include "report/rpReport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <exception>

namespace {

// Names under the work folder are resolved without regard to letter case.
QString workFile(const QString& workDir, const QString& name)
{
    return rtl::resolveCaseInsensitive(QDir(workDir).filePath(name));
}

} // namespace

TJournalReportDesign::TJournalReportDesign(const QString& workDir)
{
    if (!QFileInfo(workDir).isDir()) {
        Error = QStringLiteral("no work folder %1").arg(workDir);
        return;
    }
    const rtl::TIniFile ini(workFile(workDir, QStringLiteral("VELT.ini")));
    // An ini file without AppType is treated as default_mp.
    const QString appType = ini.ReadString(QStringLiteral("Methods"), QStringLiteral("AppType"), QStringLiteral("default_mp"));
    if (appType != QLatin1String("default_mp") && appType != QLatin1String("default")) {
        Error = QStringLiteral("AppType=%1 of %2 has no journal report").arg(appType, ini.FileName());
        return;
    }
    const QString udl = workFile(workDir, QStringLiteral("connect.udl"));
    try {
        connection_ = std::make_unique<TADOConnection>();
        connection_->SetLoginPrompt(false);
        connection_->SetConnectionString(QStringLiteral("FILE NAME=") + udl);
        connection_->SetProvider(udl);
        // Opening would make a missing database folder: a mistyped work folder must stay untouched.
        QString provider, dataSource;
        // Only a udl with no data link is checked for DATABASE/Base.DBF before Open is called.
        const bool linked = TADOConnection::ReadDataLink(udl, &provider, &dataSource);
        if (!linked && !rtl::existsCaseInsensitive(QDir(workDir).filePath(QStringLiteral("DATABASE/Base.DBF")))) {
            Error = QStringLiteral("no journal in %1 (DATABASE/Base.DBF)").arg(workDir);
            return;
        }
        connection_->Open();
        if (!connection_->TableExists(QStringLiteral("Base"))) {
            Error = QStringLiteral("no journal %1").arg(connection_->TablePath(QStringLiteral("Base")));
            return;
        }
        query_ = std::make_unique<TADOQuery>(connection_.get());
        source_ = std::make_unique<TDataSource>(query_.get());
        info_ = std::make_unique<TDBInfoPribors>(workDir);
        // The view serves only to bind query_ with info_ and open all of the journal's rows, as
        // the program's own view does.
        TJournalView view;
        view.Bind(query_.get(), info_.get());
        view.ShowAll();
    } catch (const std::exception& e) {
        Error = QStringLiteral("the journal %1 cannot be read: %2")
                    .arg(connection_->TablePath(QStringLiteral("Base")), QString::fromUtf8(e.what()));
        return;
    }
    const QString operatorName = ini.ReadString(QStringLiteral("Methods"), QStringLiteral("Operator"), QString());
    // Each variant binds through its own signature (the default_mp one also takes info_) and takes
    // its template name from its own class.
    if (appType == QLatin1String("default_mp")) {
        auto window = std::make_unique<TfmDefault_MP_Report>();
        window->BindJournal(query_.get(), source_.get(), info_.get(), workDir, operatorName);
        templateFile_ = workFile(workDir, QStringLiteral("REPORTS/") + TfmDefault_MP_Report::JournalTemplate);
        window_ = std::move(window);
    } else {
        auto window = std::make_unique<TfmDefault_Report>();
        window->BindJournal(query_.get(), source_.get(), workDir, operatorName);
        templateFile_ = workFile(workDir, QStringLiteral("REPORTS/") + TfmDefault_Report::JournalTemplate);
        window_ = std::move(window);
    }
}

TJournalReportDesign::~TJournalReportDesign()
{
    // Reset in this order so the window goes before the source and query it uses, and those go
    // before info_ and connection_, which member destruction then removes.
    window_.reset();
    source_.reset();
    query_.reset();
}

TrpReport* TJournalReportDesign::Report() const
{
    return window_ ? window_->rpRep.get() : nullptr;
}

void TJournalReportDesign::Design()
{
    TrpReport* report = Report();
    if (!report)
        return;
    // The window stays hidden: the pages go to the engine's preview window.
    const QPointer<QObject> preview = report->Preview;
    // Preview is cleared during the designer run so built pages do not go to the hidden window's
    // preview. The QPointer restores null if that widget was deleted meanwhile.
    report->Preview = nullptr;
    report->DesignReport();
    report->Preview = preview;
}

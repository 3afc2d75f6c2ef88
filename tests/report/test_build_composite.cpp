// Composite reports built member after member, and prepared pages handed to an export filter.
#include "test_build_support.h"

#include "platform/rtl/FormatSettings.h"
#include "report/rpEMFPages.h"
#include "report/rpGlobals.h"
#include "report/rpExportFilter.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using buildtest::ReportFixture;

namespace {

// Adds a report-title band 20 high at the top, with one memo that fills it, so each member yields
// one 20-high text.
void title(ReportFixture& f, const QString& text)
{
    f.Band(btReportTitle, 0, 20);
    f.Memo(0, 0, 100, 20, text);
}

// Two members with only a title build one page each; with PrintToPrevPage set on the second
// member's page, B goes on A's page instead.
TEST(BuildCompositeTest, MembersFollowEachOtherOrShareAPage)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    ReportFixture a, b;
    title(a, "A");
    title(b, "B");
    TrpCompositeReport composite(a.owner.get(), "Both");
    composite.ShowProgress = false;
    // The order of Reports is the order on the pages, A before B.
    composite.Reports = {a.report.get(), b.report.get()};
    ASSERT_TRUE(rpPrepareReport(&composite));
    ASSERT_EQ(composite.EMFPages->Count(), 2);

    // The same composite is built again; only the flag on B's page differs.
    b.page->PrintToPrevPage = true;
    ASSERT_TRUE(rpPrepareReport(&composite));
    ASSERT_EQ(composite.EMFPages->Count(), 1);
    TrpEMFPages& pages = *composite.EMFPages;
    // The objects of page 0 are filled in before Objects is read.
    pages.ObjectsToPage(0);
    QStringList texts;
    QList<int> ys;
    for (TrpView* v : pages.Pages(0).Page->Objects) {
        texts << v->Memo.value(0);
        ys << v->y;
    }
    EXPECT_EQ(texts, (QStringList{"A", "B"}));
    // A's band is 20 high, so B starts 20 below A: if A is at y 0, B is at y 20.
    EXPECT_EQ(ys[1], ys[0] + 20); // B continues under A
    EXPECT_EQ(a.PageCount(), 0);  // the members keep no pages of their own
}

// A data manager installed for the life of a test, writing down each call.
class RecordingManager : public TrpDataManager {
public:
    // Installs itself as the global manager and keeps the one before, so the destructor can
    // restore it; nested managers must end in reverse order.
    RecordingManager() : previous_(rpDataManager) { rpDataManager = this; }
    ~RecordingManager() override { rpDataManager = previous_; }
    void BeforePreparing() override { log << "before"; }
    void AfterPreparing() override { log << "after"; }
    // A data set with no name given is logged as "?".
    void PrepareDataSet(TDataSet* d) override { log << "data " + names.value(d, "?"); }
    bool ShowParamsDialog() override
    {
        log << "params";
        // Each call takes the next queued answer; an empty queue answers true.
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    void AfterParamsDialog() override { log << "after params"; }
    // These three bytes are what the stream test expects after the report's own data.
    void SaveToStream(QIODevice& s) override { s.write("MGR"); }
    void LoadFromStream(QIODevice& s) override { loaded = s.readAll(); }

    QStringList log;
    QList<bool> answers;
    QHash<TDataSet*, QString> names;
    QByteArray loaded;

private:
    TrpDataManager* previous_;
};

// One row, a master-data band on "rpQ" and a memo whose text gets the row number, e.g. "R1".
void dataBand(ReportFixture& f, const QString& text)
{
    f.AddRows(1);
    f.Band(btMasterData, 100, 20, "rpQ", 0);
    f.Memo(0, 100, 100, 20, text + "[N]");
}

TEST(DataManagerTest, SeesEachReportsDataSetsAndDecidesWhetherItIsBuilt)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    // The expected calls up to the dialog: before, one per data set, after, then the dialog.
    const QStringList plain = {"before", "data Q", "data Q", "after", "params"};
    // One pass and two passes must give the same log.
    for (bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass);
        ReportFixture f;
        dataBand(f, "R");
        f.report->Dataset = f.rpTable.get(); // the report's own and its band's: the same table twice
        f.report->TwoPass = twoPass;
        RecordingManager manager;
        manager.names[&f.table] = "Q";
        // A false answer builds nothing.
        manager.answers = {false};
        // A refused dialog ends the build as cancelled, with one "after params" and no second
        // "after".
        EXPECT_EQ(f.Prepare().End, TrpBuildResult::brCancelled);
        EXPECT_EQ(f.PageCount(), 0);
        EXPECT_EQ(manager.log, plain + QStringList{"after params"});
        manager.log.clear();
        ASSERT_TRUE(f.Prepare());
        EXPECT_EQ(f.TextList(0), QStringList{"R1"});
        // The step after the build comes once, at the end of the final pass.
        EXPECT_EQ(manager.log, plain + (QStringList{"after", "after params"}));
    }

    // A composite report: the composite's own turn, then each member's; a member refused is not built.
    ReportFixture a, b;
    dataBand(a, "A");
    dataBand(b, "B");
    TrpCompositeReport composite(a.owner.get(), "Both");
    composite.ShowProgress = false;
    composite.Reports = {a.report.get(), b.report.get()};
    RecordingManager manager;
    manager.names[&a.table] = "A";
    manager.names[&b.table] = "B";
    ASSERT_TRUE(rpPrepareReport(&composite));
    // The calls each member gets; %1 stands for its table's name.
    const QStringList member = {"before", "data %1", "after", "params", "after", "after params"};
    // Joining, filling %1 and splitting gives, for A, "before", "data A", "after", "params",
    // "after", "after params"; the composite's own calls come first and its closing call last.
    const QStringList whole = QStringList{"before", "after", "params"} + member.join('|').arg("A").split('|') +
                              member.join('|').arg("B").split('|') + QStringList{"after params"};
    EXPECT_EQ(manager.log, whole);
    EXPECT_EQ(composite.EMFPages->Count(), 2);
    // The first answer is the composite's, the second A's, the third B's, so only A is built and
    // one page remains.
    manager.answers = {true, true, false};
    ASSERT_TRUE(rpPrepareReport(&composite));
    ASSERT_EQ(composite.EMFPages->Count(), 1);
}

TEST(DataManagerTest, KeepsItsOwnSectionInTheReportsStream)
{
    ReportFixture f;
    dataBand(f, "R");
    QBuffer without;
    without.open(QIODevice::ReadWrite);
    // Saved before any manager is installed, as the baseline.
    f.report->SaveToStream(without);
    RecordingManager manager;
    QBuffer with;
    with.open(QIODevice::ReadWrite);
    f.report->SaveToStream(with);
    // With a manager installed, the stream is the baseline, then the byte 0xFD, then what the
    // manager wrote.
    EXPECT_EQ(with.data(), without.data() + "\xFD" "MGR");
    with.seek(0);
    TrpReport loaded(f.owner.get(), "Loaded");
    // Loading hands the bytes after the report's own data to the installed manager.
    loaded.LoadFromStream(with);
    EXPECT_EQ(manager.loaded, QByteArray("MGR"));
    EXPECT_EQ(loaded.Pages->Count(), 1);
}

// Logs each event and, at the end of the document, writes the joined log to its stream, so the
// test reads the order back from the file.
class RecordingFilter : public TrpExportFilter {
public:
    using TrpExportFilter::TrpExportFilter;
    void OnBeginDoc() override { log << "doc"; }
    void OnEndDoc() override
    {
        log << "end";
        Stream->write(log.join(' ').toUtf8());
    }
    void OnBeginPage() override { log << "page"; }
    void OnEndPage() override { log << "/page"; }
    void OnText(int, int, const QString& text, TrpView*) override { log << text; }
    QStringList log;
};

TEST(BuildCompositeTest, ExportHandsEveryPageToTheFilterInOrder)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    ReportFixture f;
    f.AddRows(2);
    // bfStartNewPage puts each of the two rows on a page of its own.
    f.Band(btMasterData, 100, 20, "rpQ", bfStartNewPage);
    f.Memo(0, 100, 100, 20, "R[N]");
    ASSERT_TRUE(f.Prepare());
    QTemporaryDir dir;
    const QString file = dir.filePath("export.txt");
    // The factory makes the filter on the stream that rpExportTo opens for the file.
    rpExportTo(f.report.get(), [](QIODevice* s) { return std::make_unique<RecordingFilter>(s); }, file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(in.readAll()), "doc page R1 /page page R2 /page end");
    // Once the export ends, the report holds no filter.
    EXPECT_EQ(f.report->CurrentFilter, nullptr);
}

} // namespace

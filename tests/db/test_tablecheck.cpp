// What start-up may do with the journal table, without a window: a table of every generation under each
// application type, damaged and refused tables, a table cut inside its records, and no table at all.
#include "DbFixture.h"

#include "db/JournalSchemas.h"
#include "db/JournalTableCheck.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/DbfTable.h"
#include "platform/data/LockedFile.h"
#include "platform/rtl/CaseInsensitivePath.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

using dbfixture::MainWindowDb;
using dbfixture::WorkFolder;
using Check = db::TJournalTableCheck;
using V = Check::Verdict;

namespace {

// Turns a verdict into its name, so a failing EXPECT_STREQ prints which verdict came out instead
// of a number; any value outside the listed ones gives "?".
const char* name(V v)
{
    switch (v) {
    case V::Create: return "Create";
    case V::Open: return "Open";
    case V::OpenNewer: return "OpenNewer";
    case V::Convert: return "Convert";
    case V::ConvertLeaving: return "ConvertLeaving";
    case V::Unopenable: return "Unopenable";
    case V::Damaged: return "Damaged";
    case V::ReadOnly: return "ReadOnly";
    case V::Unknown: return "Unknown";
    case V::Unfit: return "Unfit";
    case V::OrphanMemo: return "OrphanMemo";
    }
    return "?";
}

QStringList namesOf(int generation)
{
    // Generation 1 takes its column names from the fixture and every later generation from
    // db::GenerationNames; the table each case builds carries exactly these names.
    return generation == 1 ? dbfixture::gen1Names() : db::GenerationNames(generation);
}

// The photo journal as the program makes it, with three rows and a photo in its memo file.
QString makePhotoJournal(const WorkFolder& work)
{
    {
        // The connection lives only inside this block, so it is gone before the caller opens the
        // folder with a MainWindowDb of its own.
        MainWindowDb main(work.path());
        // Row i gets ID i and date 2024.01.0i, so the three rows differ only in those two values;
        // each row stores the same OBSL_PHOTO text.
        main.exec(db::CreateTableText(db::Schema::DefaultMp));
        for (int i = 1; i <= 3; ++i)
            main.exec(QStringLiteral("INSERT INTO Base (ID, DATA_IZM, OBSL_PHOTO) VALUES (%1, '2024.01.0%1 03:04:05', 'photo')").arg(i));
    }
    // The name on disk may differ in case from Base.DBF, so the real path is looked up; tests
    // compare it with TablePath and spoil that very file.
    return rtl::resolveCaseInsensitive(work.database("Base.DBF"));
}

} // namespace

TEST(JournalTableCheck, EveryGenerationUnderEachApplicationType)
{
    // Verdicts for generations 1 to 7, in order.
    struct Case {
        int appType;
        // verdicts[g - 1] is the expected verdict for generation g, so index 0 is generation 1.
        V verdicts[7];
    };
    // Reading across a row, one generation opens plainly, newer ones give OpenNewer or, under the
    // default type, ConvertLeaving and then Unfit, and every older one gives Convert.
    const Case cases[] = {
        {db::kAppDefault, {V::Convert, V::Convert, V::Open, V::OpenNewer, V::OpenNewer, V::ConvertLeaving, V::Unfit}},
        {db::kAppDefaultMp, {V::Convert, V::Convert, V::Convert, V::Convert, V::Convert, V::Convert, V::Open}},
        {db::kAppMedic, {V::Convert, V::Convert, V::Convert, V::Open, V::OpenNewer, V::OpenNewer, V::OpenNewer}},
        {db::kAppPolice, {V::Convert, V::Convert, V::Convert, V::Convert, V::Open, V::OpenNewer, V::OpenNewer}},
    };
    for (int g = db::kFirstGeneration; g <= db::kLastGeneration; ++g) {
        // One folder per generation; all four application types examine the same bytes, which is
        // why the file is compared only once the inner loop is done.
        WorkFolder work;
        dbfixture::createWithNames(work.database("BASE.DBF"), namesOf(g));
        const QByteArray before = testutil::readFile(work.database("BASE.DBF"));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "generation " << g << ", application type " << c.appType);
            // Each application type opens its own connection on the same folder.
            MainWindowDb main(work.path());
            const Check check = Check::Examine(main.connection, c.appType);
            EXPECT_STREQ(name(check.verdict), name(c.verdicts[g - 1]));
            // Detected is the generation recognised from the columns, so it equals g whatever the
            // verdict, Unfit included.
            EXPECT_EQ(check.Detected, g);
            EXPECT_EQ(check.Required, db::RequiredGeneration(c.appType));
            // Even when the verdict refuses the table, TablePath names the file the connection
            // uses for Base.
            EXPECT_EQ(check.TablePath, main.connection.TablePath("Base"));
            // A photo journal under "default" lacks the info mark the journal files into.
            EXPECT_EQ(check.Missing, check.verdict == V::Unfit ? QStringList{"PAGE_FOOT"} : QStringList());
            // No table here is cut, so no record is counted as lost.
            EXPECT_EQ(check.MissingRecords, 0u);
        }
        // Examining writes nothing.
        EXPECT_EQ(testutil::readFile(work.database("BASE.DBF")), before);
    }
}

TEST(JournalTableCheck, DamagedRefusedAndCutTables)
{
    struct Case {
        const char* what;
        // Receives the resolved table path and changes that file on disk after the photo journal
        // has been made.
        std::function<void(const QString& base)> spoil;
        V verdict;
        // 0 where the check could tell no generation.
        int detected;
        const char* reason; // in the data layer's text, for the log
    };
    const Case cases[] = {
        {"record length that disagrees with the fields", dbfixture::spoil::recordLength, V::Damaged, 0, "records of"},
        {"count that leaves records uncounted", dbfixture::spoil::recordCount, V::Damaged, 0, "more bytes after them"},
        {"a folder where the file should be",
         [](const QString& base) {
             // The table file is replaced by a directory of the same name; opening it then fails
             // with the system's "Is a directory" text.
             QFile::remove(base);
             QDir().mkpath(base);
         },
         V::Unopenable, 0, "Is a directory"},
        // Generation 7 read as 2: the columns only 7 has show it for damaged, never for older.
        {"a damaged name that would make it look older",
         [](const QString& base) { dbfixture::spoil::columnName(base, "INSP_NUMB", "INSP_NUMC"); }, V::Unknown, 2, nullptr},
        {"columns of no generation",
         [](const QString& base) {
             // Table and memo are both deleted and a fresh table is made with only A (numeric) and
             // B (text), so no generation's names match.
             QFile::remove(base);
             QFile::remove(QString(base).replace(".DBF", ".DBT"));
             dbf::Table::create(base, {{"A", 'N', 5, 0}, {"B", 'C', 10, 0}});
         },
         V::Unknown, 0, nullptr},
        {"cut inside its last record",
         [](const QString& base) {
             const QByteArray b = testutil::readFile(base);
             // Dropping the last 100 bytes leaves the first two of the three records whole and the
             // third partial; the table still opens, with 2 whole records and 1 missing.
             testutil::writeFile(base, b.left(b.size() - 100));
         },
         V::Open, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder work;
        // Each case starts from a new folder holding an unspoiled three-row photo journal.
        const QString base = makePhotoJournal(work);
        c.spoil(base);
        // A directory has no bytes to keep, so before stays empty and the unchanged-file check
        // below skips that case.
        const QByteArray before = QFileInfo(base).isFile() ? testutil::readFile(base) : QByteArray();
        MainWindowDb main(work.path());
        // Every case is examined as a photo journal, whose own generation 7 opens plainly in the
        // test above.
        const Check check = Check::Examine(main.connection, db::kAppDefaultMp);
        EXPECT_STREQ(name(check.verdict), name(c.verdict));
        EXPECT_EQ(check.Detected, c.detected);
        EXPECT_EQ(check.TablePath, base);
        // Reason is matched by fragment because the rest is the data layer's own wording; cases
        // with no reason must leave it empty.
        if (c.reason)
            EXPECT_TRUE(check.Reason.contains(c.reason)) << check.Reason.toStdString();
        else
            EXPECT_TRUE(check.Reason.isEmpty()) << check.Reason.toStdString();
        // Cut: the lost record told beside the whole ones, which open.
        EXPECT_EQ(check.MissingRecords, c.verdict == V::Open ? 1u : 0u);
        if (c.verdict == V::Open) {
            // 3 records made minus the one cut leaves 2 whole.
            EXPECT_EQ(check.WholeRecords, 2u);
        }
        // Only refused tables must stay byte for byte as they were; the cut table that opens is
        // not held to this.
        if (!before.isEmpty() && c.verdict != V::Open) {
            EXPECT_EQ(testutil::readFile(base), before);
        }
    }

    {
        // Held by another program.
        WorkFolder work;
        const QString base = makePhotoJournal(work);
        // The lock is kept for the whole block, so Examine meets the table while another holder
        // has it open.
        dbf::LockedFile other(base, dbf::LockedFile::Mode::OpenExisting);
        MainWindowDb main(work.path());
        const Check check = Check::Examine(main.connection, db::kAppDefaultMp);
        EXPECT_STREQ(name(check.verdict), name(V::Unopenable));
        EXPECT_TRUE(check.Reason.contains("in use by another program")) << check.Reason.toStdString();
    }
    if (::geteuid() != 0) {
        // Open for reading only: nothing could be filed (the superuser writes whatever the mode).
        WorkFolder work;
        const QString base = makePhotoJournal(work);
        // Only the owner may read and nobody may write; the ASSERT ends the case if the mode
        // cannot be set.
        ASSERT_TRUE(QFile::setPermissions(base, QFile::ReadOwner));
        MainWindowDb main(work.path());
        EXPECT_STREQ(name(Check::Examine(main.connection, db::kAppDefaultMp).verdict), name(V::ReadOnly));
    }
}

TEST(JournalTableCheck, NoTableIsMadeUnlessPhotosWouldBeLost)
{
    struct Case {
        const char* what;
        int appType;
        bool photos; // the memo file left behind holds entries
        V verdict;
    };
    // Photos left without a table stop creation only for the photo journal type; the default type
    // still gets Create, and an empty memo never blocks it.
    const Case cases[] = {
        {"photo journal, photos left behind", db::kAppDefaultMp, true, V::OrphanMemo},
        {"photo journal, an empty memo file", db::kAppDefaultMp, false, V::Create},
        {"default journal, photos left behind", db::kAppDefault, true, V::Create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder work;
        if (c.photos) {
            // The photo journal's memo holds the three rows' photos; removing only the table
            // leaves that memo behind.
            QFile::remove(makePhotoJournal(work));
        } else {
            {
                MainWindowDb main(work.path());
                main.exec(db::CreateTableText(db::Schema::DefaultMp));
            }
            // The table was made empty, so its memo holds no entries once the table alone is
            // removed.
            QFile::remove(rtl::resolveCaseInsensitive(work.database("Base.DBF")));
        }
        const QString memo = rtl::resolveCaseInsensitive(work.database("Base.DBT"));
        // Both branches must leave a memo on disk, or the case would test nothing.
        ASSERT_TRUE(QFileInfo::exists(memo));
        const QByteArray photos = testutil::readFile(memo);
        MainWindowDb main(work.path());
        const Check check = Check::Examine(main.connection, c.appType);
        EXPECT_STREQ(name(check.verdict), name(c.verdict));
        // MemoPath is filled only for OrphanMemo, with the resolved memo path.
        EXPECT_EQ(check.MemoPath, c.verdict == V::OrphanMemo ? memo : QString());
        // Even with no table, TablePath names where Base would be.
        EXPECT_EQ(check.TablePath, main.connection.TablePath("Base"));
        EXPECT_EQ(testutil::readFile(memo), photos);
    }
    // Nothing in the folder at all.
    WorkFolder work;
    MainWindowDb main(work.path());
    // With neither table nor memo, the photo type gets Create.
    EXPECT_STREQ(name(Check::Examine(main.connection, db::kAppDefaultMp).verdict), name(V::Create));
}

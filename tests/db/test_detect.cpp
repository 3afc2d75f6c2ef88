/*
 * Checks how the converter finds a journal's generation from the column names of BASE.DBF in the
 * work folder's DATABASE folder. Each test writes or creates a table, opens a MainWindowDb on the
 * folder and asks its converter. Detection gives 0 when no generation matches, when the file is
 * missing and when it cannot be read, and it leaves the window's query inactive and its SQL as it
 * was. The schema tests create fresh journals from the program's own SQL and check their columns
 * and the generation they are detected as. The last test cuts a table short to show that only the
 * header is read.
 */
#include "DbFixture.h"

#include "db/JournalConverter.h"
#include "db/JournalSchemas.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DbfTable.h"
#include "platform/rtl/CaseInsensitivePath.h"

#include <QFile>

#include <gtest/gtest.h>

using dbfixture::MainWindowDb;
using dbfixture::WorkFolder;
using dbfixture::createWithNames;
using dbfixture::gen1Names;

// Each case writes a table with just the listed column names. An extra column keeps generation 6.
// Generation 4 without PRIZNAKI is read as 3, so a missing column lowers the match rather than
// voiding it. Generation 1 names with DATA_IZM in place of DATA match nothing and give 0. The
// mixed-case file name shows the table is found whatever the case of its name.
TEST(DetectFormat, TablesOfEveryGeneration)
{
    struct Case {
        const char* what;
        const char* file;
        QStringList names;
        int expected;
    };
    const Case cases[] = {
        {"gen 1", "BASE.DBF", gen1Names(), 1},
        {"gen 2", "BASE.DBF", db::GenerationNames(2), 2},
        {"gen 3", "BASE.DBF", db::GenerationNames(3), 3},
        {"gen 4", "BASE.DBF", db::GenerationNames(4), 4},
        {"gen 5", "BASE.DBF", db::GenerationNames(5), 5},
        {"gen 6", "BASE.DBF", db::GenerationNames(6), 6},
        {"gen 7", "BASE.DBF", db::GenerationNames(7), 7},
        {"gen 6 with an extra column", "BASE.DBF", dbfixture::plus(db::GenerationNames(6), "REMARK"), 6},
        {"gen 4 missing PRIZNAKI", "BASE.DBF", dbfixture::minus(db::GenerationNames(4), "PRIZNAKI"), 3},
        {"gen 1 with DATA renamed DATA_IZM", "BASE.DBF",
         {"ID", "PRIBOR", "DATA_IZM", "IZM", "STAT", "OPER", "FAM", "NAME", "PAT"}, 0},
        {"no journal columns", "BASE.DBF", {"A", "B"}, 0},
        {"file named in mixed case", "Base.dbf", db::GenerationNames(3), 3},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so no table from an earlier case can be found.
        WorkFolder work;
        createWithNames(work.database(QString::fromLatin1(c.file)), c.names);
        MainWindowDb main(work.path());
        EXPECT_EQ(main.converter.DetectFormat(), c.expected) << c.what;
        // Detection must not leave the window's query open on the table it looked at.
        EXPECT_FALSE(main.query.Active()) << c.what;
    }
}

TEST(DetectFormat, MissingFileGivesZeroWithoutTouchingTheQuery)
{
    WorkFolder work;
    MainWindowDb main(work.path());
    // The SQL is set beforehand so that any change made by detection would show in the check
    // below.
    main.query.SetSQL(QStringLiteral("SELECT * FROM Other"));
    EXPECT_EQ(main.converter.DetectFormat(), 0);
    EXPECT_EQ(main.query.SQL(), "SELECT * FROM Other");
}

// A file that is not a table gives 0: the call returns instead of throwing.
TEST(DetectFormat, UnreadableTableGivesZero)
{
    WorkFolder work;
    testutil::writeFile(work.database("BASE.DBF"), QByteArray("not a table"));
    MainWindowDb main(work.path());
    EXPECT_EQ(main.converter.DetectFormat(), 0);
}

// Tables written by python3-dbf rather than by the program's own writer, so detection is shown not
// to depend on that writer's layout. The fields strings use that module's "NAME
// TYPE(length,decimals)" form.
TEST(DetectFormat, TablesWrittenByAnotherWriter)
{
    if (!dbfixture::havePythonDbf())
        GTEST_SKIP() << "python3-dbf is not installed";
    struct Case {
        const char* what;
        const char* fields;
        int expected;
    };
    const Case cases[] = {
        {"gen 1", "ID N(11,0); PRIBOR N(11,0); DATA C(19); IZM N(19,6); STAT C(1); OPER C(19); FAM C(20); "
                  "NAME C(19); PAT C(19)", 1},
        {"gen 2", "ID N(11,0); PRIBOR N(11,0); DATA_IZM C(19); IZM N(19,6); STAT C(1); OPER C(19); "
                  "OBSL_FAM C(20); OBSL_NAME C(19); OBSL_PAT C(19)", 2},
        {"gen 6", "ID N(11,0); PRIBOR N(11,0); DATA_IZM C(19); IZM N(19,6); STAT C(1); NUM_VIDOH N(11,0); "
                  "OBSL_FAM C(20); OBSL_NAME C(19); OBSL_PAT C(19); OBSLPLACE C(30); NUM_AUTO C(12); "
                  "INSP_FAM C(20); INSP_NAME C(19); INSP_PAT C(19); INSP_DEPR C(30); INSP_NUMB C(10); OPER C(19)", 6},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        ASSERT_TRUE(dbfixture::writeWithPythonDbf(work.database("BASE.DBF"), QString::fromLatin1(c.fields),
                                                  "[]"));
        MainWindowDb main(work.path());
        EXPECT_EQ(main.converter.DetectFormat(), c.expected) << c.what;
    }
}

// A journal created from each schema is detected as exactly the generation RequiredGeneration
// gives for its app type.
TEST(DetectFormat, FreshJournalsMeetTheirRequirement)
{
    struct Case {
        db::Schema schema;
        int appType;
    };
    for (const Case& c : {Case{db::Schema::Default, db::kAppDefault}, Case{db::Schema::DefaultMp, db::kAppDefaultMp}}) {
        WorkFolder work;
        MainWindowDb main(work.path());
        main.exec(db::CreateTableText(c.schema));
        EXPECT_EQ(main.converter.DetectFormat(), db::RequiredGeneration(c.appType));
    }
}

// Only name, type and length are compared, in column order, for both schemas: 11 columns for
// Default and 25 for DefaultMp.
TEST(Schemas, CreatedTablesHaveTheListedColumns)
{
    struct Col {
        const char* name;
        char type;
        int length;
    };
    const std::vector<Col> def = {{"ID", 'N', 11},        {"PRIBOR", 'N', 11},   {"DATA_IZM", 'C', 19},
                                  {"OBSL_FAM", 'C', 20},  {"OBSL_NAME", 'C', 19}, {"OBSL_PAT", 'C', 19},
                                  {"IZM", 'N', 19},       {"STAT", 'C', 1},       {"OPER", 'C', 19},
                                  {"NUM_VIDOH", 'N', 11}, {"PAGE_FOOT", 'C', 1}};
    const std::vector<Col> mp = {
        {"ID", 'N', 11},         {"TYPE_PRIB", 'N', 11},  {"PRIBOR", 'N', 11},     {"DATA_IZM", 'C', 19},
        {"NUM_VIDOH", 'N', 11},  {"IZM", 'N', 19},        {"STAT", 'C', 1},        {"NORMA", 'N', 19},
        {"IZM_AIR", 'N', 19},    {"DATA_POVER", 'C', 19}, {"MEAS_PLACE", 'C', 23}, {"OBSL_FAM", 'C', 23},
        {"OBSL_NAME", 'C', 23},  {"OBSL_PAT", 'C', 23},   {"OBSL_NAUTO", 'C', 23}, {"OBSL_PHOTO", 'M', 10},
        {"INSP_FAM", 'C', 23},   {"INSP_NAME", 'C', 23},  {"INSP_PAT", 'C', 23},   {"INSP_DEPR", 'C', 23},
        {"INSP_NUMB", 'C', 23},  {"SATURDATA", 'N', 11},  {"TYPERECORD", 'N', 11}, {"DATA_REC", 'C', 19},
        {"OPER", 'C', 19}};
    struct Case {
        db::Schema schema;
        const std::vector<Col>* columns;
    };
    for (const Case& c : {Case{db::Schema::Default, &def}, Case{db::Schema::DefaultMp, &mp}}) {
        WorkFolder work;
        MainWindowDb main(work.path());
        main.exec(db::CreateTableText(c.schema));
        // The created file is read back through the dbf reader, not through the SQL connection
        // that wrote it.
        auto table = main.connection.openTable(QStringLiteral("Base"));
        ASSERT_EQ(table->columns().size(), c.columns->size());
        for (std::size_t i = 0; i < c.columns->size(); ++i) {
            const dbf::Column& got = table->columns()[i];
            const Col& want = (*c.columns)[i];
            EXPECT_EQ(got.name, QString::fromLatin1(want.name)) << i;
            EXPECT_EQ(got.type, want.type) << want.name;
            EXPECT_EQ(got.length, want.length) << want.name;
        }
    }
}

// Every colon becomes a dot, so a time such as "10:22:33" becomes "10.22.33"; leading, doubled and
// trailing colons are replaced alike, and an empty string stays empty.
TEST(JournalConverter, ReplaceColons)
{
    EXPECT_EQ(db::TJournalConverter::ReplaceColons("2009.05.12 10:22:33"), "2009.05.12 10.22.33");
    EXPECT_EQ(db::TJournalConverter::ReplaceColons(":a::b:"), ".a..b.");
    EXPECT_EQ(db::TJournalConverter::ReplaceColons(""), "");
}

TEST(DetectFormat, ReadsOnlyTheHeader)
{
    // A journal whose records cannot be read (its memo file gone, its record area cut short) still tells
    // its generation: nothing past the field descriptors is touched.
    WorkFolder work;
    {
        // The inner scope destroys this MainWindowDb before its files are removed and cut below.
        MainWindowDb main(work.path());
        main.exec(db::CreateTableText(db::Schema::DefaultMp));
        // The photo goes into the memo, so Base.DBT exists and can be removed.
        main.exec("INSERT INTO Base (ID, OBSL_PHOTO) VALUES (1, 'photo')");
    }
    ASSERT_TRUE(QFile::remove(rtl::resolveCaseInsensitive(work.database("Base.DBT"))));
    QFile table(rtl::resolveCaseInsensitive(work.database("Base.DBF")));
    ASSERT_TRUE(table.open(QIODevice::ReadWrite));
    // Dropping the last 40 bytes leaves the header whole but the record area short.
    ASSERT_TRUE(table.resize(table.size() - 40));
    table.close();
    MainWindowDb main(work.path());
    // A full open of the table fails, yet the generation is still read from the field descriptors.
    EXPECT_THROW(main.connection.openTable("Base"), std::exception);
    EXPECT_EQ(main.converter.DetectFormat(), 7);
}

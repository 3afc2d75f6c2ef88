// Grid import: tab-separated text and GRIDBIF into a data set, by the selection or from the current cell,
// in overwrite and insert modes; the Yes/No/All question on a value that cannot be stored; damaged input
// refused before any value is written; export-import round trips.
#include "GridIOFixture.h"
#include "grid/DBGridExExportGRIDBIF.h"
#include "grid/DBGridExExportText.h"
#include "grid/DBGridExImportGRIDBIF.h"
#include "grid/DBGridExImportText.h"
#include "grid/GridError.h"
#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/rtl/CodePage.h"
#include <gtest/gtest.h>
#include <tuple>

using namespace gridio;

namespace {
const std::vector<std::vector<QVariant>> kThree = {
    {1, QStringLiteral("a"), 0.5}, {2, QStringLiteral("b"), 1.5}, {3, QStringLiteral("c"), QVariant()}};

QString importError(IOGrid& g, TDBGridExImportClass cls, const QByteArray& bytes)
{
    try {
        g.import(cls, bytes);
    } catch (const EInvalidGridOperation& e) {
        return e.Message();
    }
    return {};
}
} // namespace

// From the current record and column on; rows beyond the data are appended when appending is allowed.
TEST(GridImport, TextPlacesCellsFromTheCurrentCell)
{
    const struct {
        const char* name;
        QByteArray text;
        int recNo;
        int col;
        bool append;
        QStringList rows;
    } cases[] = {
        {"overwrite and append", "9\tx\t2,5\r\n8\ty\t3", 2, 0, true, {"1|a|0.5", "9|x|2.5", "8|y|3"}},
        {"no append", "9\tx\r\n8\ty\r\n7\tz", 2, 0, false, {"1|a|0.5", "9|x|1.5", "8|y|null"}},
        {"empty cells and extra cells", "\t\tq\tr\r\n", 1, 1, true, {"1||null", "2|b|1.5", "3|c|null"}},
        {"trailing line end adds nothing", "x\r\n", 3, 1, true, {"1|a|0.5", "2|b|1.5", "3|x|null"}},
    };
    for (const auto& c : cases) {
        IOGrid g(kThree, true);
        if (!c.append)
            g.grid.SetAllowedOperations(g.grid.AllowedOperations() & ~bit(alopAppendEx));
        g.ds.SetRecNo(c.recNo);
        g.grid.SetSelectedIndex(c.col);
        g.import(&TDBGridExImportAsText::Create, c.text);
        EXPECT_EQ(g.rows(), c.rows) << c.name;
        EXPECT_EQ(g.ds.State(), dsBrowse) << c.name;
    }
}

TEST(GridImport, TextByTheSelectionAndInInsertMode)
{
    {
        IOGrid g(kThree, true);
        g.ds.SetRecNo(1);
        g.grid.SelectedRows().SetCurrentRowSelected(true);
        g.ds.SetRecNo(3);
        g.grid.SelectedRows().SetCurrentRowSelected(true);
        g.import(&TDBGridExImportAsText::Create, "7\tp\r\n8\tq");
        EXPECT_EQ(g.rows(), (QStringList{"7|p|0.5", "2|b|1.5", "8|q|null"}));
    }
    {
        // Load-to-all starts at the first record whatever is current; the row left over is appended.
        IOGrid g(kThree, true);
        g.ds.SetRecNo(3);
        g.import(&TDBGridExImportAsText::Create, "5\r\n6\r\n7\r\n8", true);
        EXPECT_EQ(g.rows(), (QStringList{"5|a|0.5", "6|b|1.5", "7|c|null", "8|null|null"}));
    }
    {
        // A data set that is inserting takes the rows as new records.
        IOGrid g(kThree, true);
        g.ds.SetRecNo(2);
        g.grid.SetSelectedIndex(0);
        g.ds.Insert();
        g.import(&TDBGridExImportAsText::Create, "10\tn\r\n11\to");
        EXPECT_EQ(g.ds.RecordCount(), 5);
        EXPECT_TRUE(g.rows().contains("10|n|null"));
        EXPECT_TRUE(g.rows().contains("11|o|null"));
    }
}

// A CR without LF is refused with the format's message before any value is written.
TEST(GridImport, DamagedTextIsRefusedWhole)
{
    IOGrid g(kThree, true);
    g.grid.SetSelectedIndex(0);
    EXPECT_EQ(importError(g, &TDBGridExImportAsText::Create, "9\tx\r\n8\ry"),
              QStringLiteral("TDBGridExImportAsText.CheckState: Invalid text format"));
    EXPECT_EQ(g.rows(), (QStringList{"1|a|0.5", "2|b|1.5", "3|c|null"}));
    EXPECT_EQ(importError(g, &TDBGridExImportAsText::Create, "9\r"),
              QStringLiteral("TDBGridExImportAsText.CheckState: Invalid text format"));
}

// A value the field refuses asks Yes (go on), No (stop, the record in hand keeps nothing) or All (no more
// questions), through the message-box port.
TEST(GridImport, ValueErrorsAskYesNoAll)
{
    const QByteArray text = "x\tp\r\ny\tq\r\nz\tr";
    {
        ctl::TScriptedMessageBoxPort port;
        port.Answer(ctl::IDYES);
        port.Answer(ctl::IDALL);
        IOGrid g(kThree, true);
        g.grid.SetSelectedIndex(0);
        g.import(&TDBGridExImportAsText::Create, text);
        ASSERT_EQ(port.Count(), 2);
        const auto asked = port.AskedSoFar();
        EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Error during insert value:\n")));
        EXPECT_TRUE(asked[0].text.endsWith(QStringLiteral("\n\nIgnore error?")));
        EXPECT_EQ(asked[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(asked[0].buttons(), ctl::MB_YESNOALL);
        EXPECT_EQ(g.rows(), (QStringList{"1|p|0.5", "2|q|1.5", "3|r|null"}));
    }
    {
        ctl::TScriptedMessageBoxPort port;
        port.Answer(ctl::IDYES);
        port.Answer(ctl::IDNO);
        IOGrid g(kThree, true);
        g.grid.SetSelectedIndex(0);
        EXPECT_NO_THROW(g.import(&TDBGridExImportAsText::Create, text));
        EXPECT_EQ(port.Count(), 2);
        EXPECT_EQ(g.rows(), (QStringList{"1|p|0.5", "2|b|1.5", "3|c|null"}));
        EXPECT_EQ(g.ds.State(), dsBrowse);
    }
}

// A text longer than its field is asked about as other value errors are, naming the input's row and
// column; Yes leaves the field as it was rather than storing the text cut, No stops the import. A text
// that fits once its trailing blanks go is stored without a question.
TEST(GridImport, ATextLongerThanItsFieldIsAskedAboutNotCut)
{
    const QString fits = QString(40, QLatin1Char('x')), tooLong = QString::fromUtf8("Ж").repeated(41);
    const QByteArray text = "7\t" + fits.toLatin1() + "  \r\n8\t" + rtl::toCp1251(tooLong) + "\r\n9\tz";
    auto gridbifString = [](const QString& s) {
        const QByteArray b = rtl::toCp1251(s);
        const quint32 n = quint32(b.size());
        return QByteArray("\x05", 1) + char(n & 0xFF) + char(n >> 8) + QByteArray(2, '\0') + b;
    };
    auto gridbifInt = [](char v) { return QByteArray("\x03", 1) + v + QByteArray(3, '\0'); };
    const QByteArray gridbif = QByteArray("GRIDBIF\x01\x02\0\0\0\x01\0\x01\0", 16) + gridbifInt(7)
                               + gridbifString(fits + QStringLiteral("  ")) + gridbifInt(8) + gridbifString(tooLong)
                               + gridbifInt(9) + gridbifString(QStringLiteral("z")) + QByteArray(1, '\0');
    const QString kept = QStringLiteral("7|") + fits + QStringLiteral("|0.5");
    const struct {
        const char* name;
        TDBGridExImportClass cls;
        QByteArray bytes;
    } formats[] = {{"text", &TDBGridExImportAsText::Create, text}, {"gridbif", &TDBGridExImportAsGRIDBIF::Create, gridbif}};
    for (const auto& f : formats) {
        for (const int answer : {ctl::IDYES, ctl::IDNO}) {
            ctl::TScriptedMessageBoxPort port;
            port.Answer(answer);
            IOGrid g(kThree, true);
            g.grid.SetSelectedIndex(0);
            g.import(f.cls, f.bytes);
            ASSERT_EQ(port.Count(), 1) << f.name;
            const QString asked = port.AskedSoFar()[0].text;
            EXPECT_TRUE(asked.startsWith(QStringLiteral("Error during insert value:\nRow 2, column 2: a value of 41 characters "
                                                        "is longer than field NAME (40 characters)")))
                << f.name << ": " << asked.toStdString();
            const QStringList rows = answer == ctl::IDYES ? QStringList{kept, "8|b|1.5", "9|z|null"}
                                                          : QStringList{kept, "2|b|1.5", "3|c|null"};
            EXPECT_EQ(g.rows(), rows) << f.name << (answer == ctl::IDYES ? " yes" : " no");
        }
    }
}

// A number wider than its numeric column (1e300 into N(19,6)) is asked about with its row and column under the
// same question as a text too long, as text or as GRIDBIF: Yes leaves the field as it was, No stops the import,
// and nothing escapes the import as an error of its own.
TEST(GridImport, ANumberWiderThanItsColumnIsAskedAboutWithItsRowAndColumn)
{
    const QByteArray gridbif = QByteArray("GRIDBIF\x01\x03\0\0\0\x01\0\x01\0\x01\0", 18) + QByteArray("\x03\x07\0\0\0", 5)
                               + QByteArray("\x05\x01\0\0\0z", 6) + QByteArray("\x04", 1) + QByteArray::fromHex("9c7500883ce4377e")
                               + QByteArray("\x03\x08\0\0\0", 5) + QByteArray("\x05\x01\0\0\0y", 6) + QByteArray("\x04", 1)
                               + QByteArray::fromHex("0000000000000440") + QByteArray(1, '\0');
    const struct {
        const char* name;
        TDBGridExImportClass cls;
        QByteArray bytes;
    } formats[] = {{"text", &TDBGridExImportAsText::Create, "7\tz\t1e300\r\n8\ty\t2.5"}, {"gridbif", &TDBGridExImportAsGRIDBIF::Create, gridbif}};
    for (const auto& f : formats) {
        for (const int answer : {ctl::IDYES, ctl::IDNO}) {
            SCOPED_TRACE(std::string(f.name) + (answer == ctl::IDYES ? " yes" : " no"));
            testutil::TempDir dir;
            TADOConnection conn;
            conn.SetConnectionString("FILE NAME=" + dir.file("connect.udl"));
            conn.SetLoginPrompt(false);
            conn.Open();
            TADOQuery q(&conn);
            q.SetSQL(QStringLiteral("CREATE TABLE T (ID INTEGER, NAME CHAR(40), VAL FLOAT)"));
            q.ExecSQL();
            for (const auto& [id, name, val] : {std::tuple{1, "a", 0.5}, std::tuple{2, "b", 1.5}}) {
                q.SetSQL(QStringLiteral("INSERT INTO T ( ID, NAME, VAL ) VALUES ( :ID, :NAME, :VAL )"));
                q.Parameters().ParamByName(QStringLiteral("ID"))->SetValue(id);
                q.Parameters().ParamByName(QStringLiteral("NAME"))->SetValue(QString::fromLatin1(name));
                q.Parameters().ParamByName(QStringLiteral("VAL"))->SetValue(val);
                q.ExecSQL();
            }
            q.SetSQL(QStringLiteral("SELECT * FROM T"));
            q.Open();
            TDataSource source;
            source.SetDataSet(&q);
            TDBGridEx grid;
            grid.SetOptions(bit(dgTitles) | bit(dgColLines) | bit(dgRowLines) | bit(dgEditing));
            grid.SetAllowedOperations(bit(alopUpdateEx));
            grid.SetDataSource(&source);
            grid.SetSelectedIndex(0);
            ctl::TScriptedMessageBoxPort port;
            port.Answer(answer);
            QByteArray bytes = f.bytes;
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            EXPECT_NO_THROW(ReadDBGridExFromImportStream(f.cls, &grid, in, false));
            ASSERT_EQ(port.Count(), 1);
            const QString asked = port.AskedSoFar()[0].text;
            EXPECT_TRUE(asked.startsWith(QStringLiteral("Error during insert value:\nRow 1, column 3: The value 1e+300 does not fit "
                                                        "field VAL N(19,6)")))
                << asked.toStdString();
            EXPECT_TRUE(asked.endsWith(QStringLiteral("\n\nIgnore error?")));
            EXPECT_EQ(q.State(), dsBrowse);
            QStringList rows;
            for (q.First(); !q.Eof(); q.Next())
                rows << QStringLiteral("%1|%2|%3").arg(q.FieldByName("ID")->AsString(), q.FieldByName("NAME")->AsString(),
                                                       q.FieldByName("VAL")->Value().toString());
            const QStringList expected = answer == ctl::IDYES ? QStringList{"7|z|0.5", "8|y|2.5"} : QStringList{"1|a|0.5", "2|b|1.5"};
            EXPECT_EQ(rows, expected);
        }
    }
}

TEST(GridImport, GridbifValuesByPosition)
{
    const QByteArray header = QByteArray("GRIDBIF\x01\x03\0\0\0\x01\0\x01\0\x01\0", 18);
    const struct {
        const char* name;
        QByteArray values;
        QStringList rows;
    } cases[] = {
        {"values", QByteArray("\x03\x09\0\0\0\x05\x01\0\0\0z\x04\0\0\0\0\0\0\x04\x40\0", 21), {"9|z|2.5", "2|b|1.5", "3|c|null"}},
        {"null clears, unassigned and unknown tags leave", QByteArray("\x02\x01\x07\0", 4), {"null|a|0.5", "2|b|1.5", "3|c|null"}},
    };
    for (const auto& c : cases) {
        IOGrid g(kThree, true);
        g.grid.SetSelectedIndex(0);
        g.import(&TDBGridExImportAsGRIDBIF::Create, header + c.values);
        EXPECT_EQ(g.rows(), c.rows) << c.name;
    }
}

// A wrong signature, a short header, a cut value or a missing end tag: refused before any value is written.
TEST(GridImport, DamagedGridbifIsRefusedWhole)
{
    IOGrid source(kThree, true);
    const QByteArray good = source.exportAll(&TDBGridExExportAsGRIDBIF::Create);
    const QByteArray damaged[] = {"GRIDBIX" + good.mid(7), good.left(11), good.left(good.size() - 3),
                                  good.left(good.size() - 1), QByteArray("GRIDBIF\x01\0\0\0\0\x03\x01\0\0\0\0", 17),
                                  // a text whose length claims 2 GB the data does not hold
                                  QByteArray("GRIDBIF\x01\x03\0\0\0\x01\0\x01\0\x01\0\x05\xF0\xFF\xFF\x7F" "ab", 25)};
    for (const QByteArray& bytes : damaged) {
        IOGrid g({{5, QStringLiteral("e"), 2.0}}, true);
        g.grid.SetSelectedIndex(0);
        EXPECT_EQ(importError(g, &TDBGridExImportAsGRIDBIF::Create, bytes),
                  QStringLiteral("TDBGridExImportAsGRIDBIF.ReadPrefix: Invalid GRIDBIF format"));
        EXPECT_EQ(g.rows(), (QStringList{"5|e|2"}));
    }
}

// Exporting all and importing into an empty data set restores the values by position.
TEST(GridImport, ExportImportRoundTrip)
{
    const std::vector<std::vector<QVariant>> rows = {{1, QString::fromUtf8("Иванов"), 0.125},
                                                     {QVariant(), QStringLiteral("x\"y"), -2.5},
                                                     {3000000000LL, QString(), QVariant()}};
    for (TDBGridExExportClass ex : {&TDBGridExExportAsGRIDBIF::Create, &TDBGridExExportAsText::Create}) {
        IOGrid source(rows, true);
        source.grid.SetOptions(source.grid.Options() & ~bit(dgTitles));
        const QByteArray bytes = source.exportAll(ex);
        IOGrid target({}, true);
        target.grid.SetSelectedIndex(0);
        target.import(ex == &TDBGridExExportAsGRIDBIF::Create ? &TDBGridExImportAsGRIDBIF::Create
                                                              : &TDBGridExImportAsText::Create,
                      bytes);
        QStringList expected = source.rows();
        if (ex == &TDBGridExExportAsText::Create)
            expected.replaceInStrings(QStringLiteral("null"), QString());
        QStringList got = target.rows();
        if (ex == &TDBGridExExportAsText::Create)
            got.replaceInStrings(QStringLiteral("null"), QString());
        EXPECT_EQ(got, expected);
    }
}

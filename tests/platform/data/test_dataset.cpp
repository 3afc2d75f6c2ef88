/*
 * Tests of an in-memory data set: moving between rows, reading and converting field values,
 * editing, bookmarks, searching, blob streams, and how data sources and links follow the set.
 * MemFixture gives each test a fresh set with four fields and ten rows, with the cursor on the
 * first row. RecordingLink writes each notification a link receives into a list of short texts, so
 * a test can compare whole sequences of notifications. Number and currency format settings are
 * process-wide, so each test that changes them saves them first and sets them back at its end.
 */
#include "BookmarkWalk.h"
#include "platform/data/BlobStream.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FloatField.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/data/MemDataSet.h"
#include "platform/rtl/CodePage.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// A link that writes down what it hears.
class RecordingLink : public TDataLink {
public:
    // One text per notification, in the order received; tests clear it just before the step they
    // check.
    QStringList heard;

protected:
    // The tests expect "active 1" and "active 0", so the flag appears as a number.
    void ActiveChanged() override { heard << QStringLiteral("active %1").arg(Active()); }
    void DataSetChanged() override { heard << QStringLiteral("changed"); }
    void DataSetScrolled(int distance) override { heard << QStringLiteral("scrolled %1").arg(distance); }
    void EditingChanged() override { heard << QStringLiteral("editing %1").arg(Editing()); }
    void LayoutChanged() override { heard << QStringLiteral("layout"); }
    // A notification without a field is written as "-".
    void RecordChanged(TField* field) override { heard << QStringLiteral("record %1").arg(field ? field->FieldName() : "-"); }
    void UpdateData() override { heard << QStringLiteral("update"); }
};

// Row i holds ID i, NAME "Имя" followed by i, and V i * 0.5, so row 7 has V 3.5. PHOTO is not
// among the appended values.
struct MemFixture : ::testing::Test {
    TMemDataSet ds;
    void SetUp() override
    {
        ds.AddFieldDef("ID", ftInteger);
        // The width of 10 is what cuts the long text in FieldAccessAndConversions to ten letters.
        ds.AddFieldDef("NAME", ftString, 10);
        ds.AddFieldDef("V", ftFloat);
        ds.AddFieldDef("PHOTO", ftBlob);
        ds.Open();
        for (int i = 1; i <= 10; ++i)
            ds.AppendRecord({i, QStringLiteral("Имя%1").arg(i), i * 0.5});
        // AppendRecord leaves the cursor on the last appended row, so each test starts again from
        // row 1.
        ds.First();
    }
};

} // namespace

TEST_F(MemFixture, NavigationRecNoAndEof)
{
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(ds.Bof());
    int seen = 0;
    // The loop ends when Eof is set by a step past the last row; the cursor stays on row 10, as
    // the next check shows.
    for (ds.First(); !ds.Eof(); ds.Next())
        ++seen;
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(ds.RecNo(), 10);
    ds.SetRecNo(4);
    // Field names are matched without regard to case.
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 4);
    // MoveBy returns the distance actually moved: from row 4 only 6 rows remain, and from row 10
    // at most 9 rows can be gone back.
    EXPECT_EQ(ds.MoveBy(100), 6);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(-100), -9);
    EXPECT_TRUE(ds.Bof());
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 10);
}

TEST_F(MemFixture, FieldAccessAndConversions)
{
    // Row 3: ID 3, V 1.5.
    ds.SetRecNo(3);
    TField* id = ds.FieldByName("ID");
    TField* v = ds.FieldByName("v");
    TField* name = ds.FindField("Name");
    EXPECT_EQ(id->AsString(), "3");
    EXPECT_DOUBLE_EQ(v->AsFloat(), 1.5);
    // AsInteger of 1.5 gives 1.
    EXPECT_EQ(v->AsInteger(), 1);
    EXPECT_EQ(name->AsString(), QString::fromUtf8("Имя3"));
    EXPECT_EQ(ds.FindField("NOPE"), nullptr);
    EXPECT_THROW(ds.FieldByName("NOPE"), EDatabaseError);
    EXPECT_EQ(id->Alignment(), taRightJustify);
    EXPECT_EQ(name->Alignment(), taLeftJustify);
    // An integer field takes digits and a minus sign but no comma; a float field also takes a
    // comma and an exponent letter.
    EXPECT_TRUE(id->IsValidChar('5') && id->IsValidChar('-') && !id->IsValidChar('a') && !id->IsValidChar(','));
    EXPECT_TRUE(v->IsValidChar(',') && v->IsValidChar('e') && !v->IsValidChar('x'));
    EXPECT_TRUE(name->IsValidChar(QChar(0x0416)));

    // The settings are process-wide, so they are saved here and set back at 177 for the tests that
    // follow.
    const rtl::TFormatSettings saved = rtl::formatSettings();
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    EXPECT_EQ(v->DisplayText(), "1,5");
    rtl::setFormatSettings(rtl::TFormatSettings::english());
    EXPECT_EQ(v->DisplayText(), "1.5");
    // The display format changes only DisplayText; AsString still gives the plain number.
    static_cast<TFloatField*>(v)->SetDisplayFormat("0.000");
    EXPECT_EQ(v->DisplayText(), "1.500");
    EXPECT_EQ(v->AsString(), "1.5");
    rtl::setFormatSettings(saved);

    ds.Edit();
    // A comma is read as the decimal separator.
    v->SetAsString("0,123");
    EXPECT_DOUBLE_EQ(v->AsFloat(), 0.123);
    // Once cleared, the field is null: AsInteger gives 0 and AsString an empty text.
    id->Clear();
    EXPECT_TRUE(id->IsNull());
    EXPECT_EQ(id->AsInteger(), 0);
    EXPECT_EQ(id->AsString(), "");
    EXPECT_THROW(id->SetAsString("12a"), EDatabaseError);
    // The text is cut to the width of 10, and the blanks after it go with the cut.
    name->SetAsString("ABCDEFGHIJKLMN   ");
    EXPECT_EQ(name->AsString(), "ABCDEFGHIJ");
    // The null is stored, and Post leaves the cursor on the same row.
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
    EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(MemFixture, MoneyIsShownInTheCurrencyFormatAndEditedAsANumber)
{
    const rtl::TFormatSettings saved = rtl::formatSettings();
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    auto* v = static_cast<TFloatField*>(ds.FieldByName("V"));
    // The currency flag belongs to this field object and is set back at 219.
    v->SetCurrency(true);
    const rtl::TFormatSettings& fs = rtl::formatSettings();
    // Row 7 holds 3.5.
    ds.SetRecNo(7);  // 3.5
    EXPECT_EQ(v->DisplayText(), QString::fromUtf8("3,50 р."));
    // Text is the form used for editing: a plain number without the currency format.
    EXPECT_EQ(v->Text(), "3,5");
    for (double value : {0.0, 1234567.125, -2.5, 0.005}) {
        ds.Edit();
        v->SetAsFloat(value);
        // The display must equal what FloatToStrF gives with the currency format, 15 digits and
        // the current settings' CurrencyDecimals, across zero, a large value, a negative value and
        // a half cent.
        EXPECT_EQ(v->DisplayText(), rtl::FloatToStrF(value, rtl::TFloatFormat::ffCurrency, 15, fs.CurrencyDecimals)) << value;
        EXPECT_EQ(v->Text(), rtl::FloatToStr(value)) << value;
        // Cancel brings back 3.5, which the display format check at 213 relies on.
        ds.Cancel();
    }
    // A display format still wins; a null shows nothing.
    v->SetDisplayFormat("0.000");
    EXPECT_EQ(v->DisplayText(), "3,500");
    v->SetDisplayFormat(QString());
    ds.Edit();
    v->Clear();
    EXPECT_EQ(v->DisplayText(), "");
    ds.Cancel();
    v->SetCurrency(false);
    rtl::setFormatSettings(saved);
}

TEST_F(MemFixture, FloatsBeyondTheIntegerRangeAreNoIntegers)
{
    // A wide numeric field of a damaged or foreign table can hold such values.
    TField* v = ds.FieldByName("V");
    // 1e20 and -1e20 lie far outside a 64-bit integer, and 9.3e18 lies just above its largest
    // value; all three are also far beyond the int range.
    for (double value : {1e20, -1e20, 9.3e18}) {
        SCOPED_TRACE(value);
        ds.Edit();
        v->SetAsFloat(value);
        EXPECT_THROW(v->AsLargeInt(), EDatabaseError);
        EXPECT_THROW(v->AsInteger(), EDatabaseError);
        ds.Cancel();
    }
    ds.Edit();
    // -9.0e18 fits in a 64-bit integer and is read back exactly.
    v->SetAsFloat(-9.0e18);
    EXPECT_EQ(v->AsLargeInt(), qint64(-9000000000000000000LL));
    ds.Cancel();
}

TEST_F(MemFixture, WritingOutsideEditAndOnClosedSetRaises)
{
    // The set is open but not in edit state, so writing raises.
    EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(5), EDatabaseError);
    TField* f = ds.FieldByName("ID");
    ds.Close();
    // The field object outlives Close, but reading it afterwards raises, as does counting rows of
    // a closed set.
    EXPECT_THROW(f->AsInteger(), EDatabaseError);
    EXPECT_THROW(ds.RecordCount(), EDatabaseError);
}

TEST_F(MemFixture, BookmarksSurviveDeletesOfOtherRecords)
{
    ds.SetRecNo(7);
    const TBookmark seven = ds.GetBookmark();
    ds.SetRecNo(2);
    const TBookmark two = ds.GetBookmark();
    // Bookmarks compare by position: row 2 comes before row 7.
    EXPECT_LT(ds.CompareBookmarks(two, seven), 0);
    EXPECT_GT(ds.CompareBookmarks(seven, two), 0);
    EXPECT_EQ(ds.CompareBookmarks(seven, seven), 0);
    // Record numbers shift after each delete: from IDs 1 to 10 this removes ID 1, then ID 4 (now
    // row 3), then ID 6 (now row 4), leaving 2 3 5 7 8 9 10.
    for (int recNo : {1, 3, 4}) {
        ds.SetRecNo(recNo);
        ds.Delete();
    }
    ASSERT_TRUE(ds.BookmarkValid(seven));
    ds.GotoBookmark(seven);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    // Removing the row with ID 2 leaves six rows, and its bookmark becomes invalid.
    ds.GotoBookmark(two);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(two));
    EXPECT_THROW(ds.GotoBookmark(two), EDatabaseError);
    // A bookmark the set never gave out is not valid.
    EXPECT_FALSE(ds.BookmarkValid(TBookmark("xx")));
    EXPECT_EQ(ds.RecordCount(), 6);
}

TEST_F(MemFixture, BookmarksFollowDeletesAndAppendsInEveryOrder)
{
    // walkBookmarks drives the sequence of deletes and checks; this callback is how it appends a
    // row with a given ID and a fixed NAME, leaving V unset.
    fixtures::walkBookmarks(ds, [&](int id) { ds.AppendRecord({id, QStringLiteral("Новый")}); });
}

// Runs of deletes going down and up (marked rows), single deletes, edits of rows on either side of the last
// delete and appends, mixed: after each step the rows read in order are the ones a plain list holds.
TEST_F(MemFixture, RowsKeepTheirOrderAndValuesThroughDeletesEditsAndAppends)
{
    // A plain list of (ID, NAME) pairs that holds the expected rows in order and is changed
    // alongside the data set at every step.
    std::vector<std::pair<int, QString>> model;
    for (int i = 1; i <= 10; ++i)
        model.emplace_back(i, QStringLiteral("Имя%1").arg(i));
    // The table grows to 200 rows, so the deletes have many rows to work on.
    for (int i = 11; i <= 200; ++i) {
        ds.AppendRecord({i, QStringLiteral("Имя%1").arg(i)});
        model.emplace_back(i, QStringLiteral("Имя%1").arg(i));
    }
    // A linear congruential generator with a fixed seed gives the same steps on every run; next(n)
    // takes bits above the lowest 8 and returns 0 to n-1.
    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(n));
    };
    // row counts from 0 and RecNo from 1, hence the + 1.
    auto removeRow = [&](int row) {
        ds.SetRecNo(row + 1);
        ds.Delete();
        model.erase(model.begin() + row);
    };
    int nextId = 1000;
    // 120 steps go through the five kinds of change in turn, chosen by step % 5.
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const int n = int(model.size());
        switch (step % 5) {
        case 0:  // a run of marked rows deleted from the last to the first
            // Starts 0 to 4 rows before the end and goes back 1 to 9 rows each time; deleting
            // stops once only 20 rows are left.
            for (int row = n - 1 - next(5); row >= 0 && model.size() > 20; row -= 1 + next(9))
                removeRow(row);
            break;
        case 1:  // and from the first to the last
            // The step forward can be 0, and then the row that moved into the deleted row's place
            // goes too, so neighbouring rows get deleted.
            for (int row = next(5); row < int(model.size()) && model.size() > 20; row += next(9))
                removeRow(row);
            break;
        case 2: {  // one row deleted, then the rows on either side of it edited
            // next(n) picks any row of the table as it stood before this step; the deletes of
            // cases 0 and 1 never take it below 20 rows.
            const int row = next(n);
            removeRow(row);
            // After the delete, row - 1 and row are the rows that were on either side of the
            // deleted one, plus the first and last rows; a position outside the table is skipped.
            for (int r : {row - 1, row, 0, int(model.size()) - 1}) {
                if (r < 0 || r >= int(model.size()))
                    continue;
                ds.SetRecNo(r + 1);
                ds.Edit();
                ds.FieldByName("NAME")->SetAsString(QStringLiteral("Правка%1").arg(step));
                ds.Post();
                model[size_t(r)].second = QStringLiteral("Правка%1").arg(step);
            }
            break;
        }
        case 3:
            removeRow(next(n));
            break;
        default:
            // 1 + next(40) is drawn afresh before each pass, so the loop ends at the first pass
            // whose new draw is not above k; the first pass always runs.
            for (int k = 0; k < 1 + next(40); ++k) {
                ds.AppendRecord({nextId, QStringLiteral("Новый%1").arg(nextId)});
                model.emplace_back(nextId, QStringLiteral("Новый%1").arg(nextId));
                ++nextId;
            }
            break;
        }
        // After every step, the row count and each row's ID and NAME, read from first to last,
        // must equal the list.
        ASSERT_EQ(ds.RecordCount(), int(model.size()));
        int i = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
            ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), model[size_t(i)].first) << i;
            ASSERT_EQ(ds.FieldByName("NAME")->AsString(), model[size_t(i)].second) << i;
        }
    }
}

TEST_F(MemFixture, LocateAndLookup)
{
    struct Case {
        const char* field;
        QVariant value;
        TLocateOptions options;
        // 0 means the search must fail.
        int expectId;  // 0: not found
    };
    // Notes on the cases: the text "6" finds an integer ID; 2.5 is row 5's V; 4.0 finds ID 4; a
    // non-number such as "abc" finds nothing and raises no error; a null value finds only row 7,
    // whose NAME and V are cleared below.
    const Case cases[] = {
        {"ID", 5, {}, 5},
        {"ID", "6", loPartialKey, 6},  // partial key does nothing to numbers
        {"ID", 60, loPartialKey, 0},
        {"NAME", QString::fromUtf8("имя4"), loCaseInsensitive, 4},
        {"NAME", QString::fromUtf8("имя4"), {}, 0},
        {"NAME", QString::fromUtf8("ИМЯ1"), TLocateOptions(loCaseInsensitive) | loPartialKey, 1},
        {"V", 2.5, {}, 5},
        {"NAME", QString::fromUtf8("Имя3   "), {}, 3},  // the wanted text's trailing blanks do not count
        {"NAME", QString::fromUtf8("имя1"), TLocateOptions(loCaseInsensitive) | loPartialKey, 1},  // first in order
        {"NAME", QString::fromUtf8("иМЯ2"), loCaseInsensitive, 2},  // the first letter's case too
        {"NAME", QString::fromUtf8("   "), loPartialKey, 1},  // an empty beginning: every text has it
        {"NAME", QVariant(), {}, 7},  // null finds null only
        {"V", QVariant(), {}, 7},
        {"ID", 4.0, {}, 4},
        {"ID", "abc", {}, 0},
    };
    // Row 7's NAME and V are cleared, so that the null cases have a row to find.
    ds.Locate("ID", 7, {});
    ds.Edit();
    ds.FieldByName("NAME")->Clear();
    ds.FieldByName("V")->Clear();
    ds.Post();
    for (const Case& c : cases) {
        // Each case starts at the first row; when a row is found, the cursor is left on it and its
        // ID is checked.
        ds.First();
        const bool found = ds.Locate(c.field, c.value, c.options);
        EXPECT_EQ(found, c.expectId != 0) << c.field << " " << c.value.toString().toStdString();
        if (found) {
            EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.expectId) << c.field;
        }
    }
    // Lookup returns NAME from the row whose ID is 9.
    EXPECT_EQ(ds.Lookup("ID", 9, "NAME").toString(), QString::fromUtf8("Имя9"));
    // Several fields are joined by ';', with their values in a list in the same order.
    EXPECT_TRUE(ds.Locate("ID;NAME", QVariantList{8, QString::fromUtf8("Имя8")}, {}));
}

TEST_F(MemFixture, BlobStreamsReadAndWrite)
{
    // The length is given explicitly because the bytes contain a NUL.
    const QByteArray jpeg("\xFF\xD8\x1A\x1A\x1F\x00\x41\xFF\xD9", 9);
    ds.SetRecNo(2);
    ds.Edit();
    {
        auto out = ds.CreateBlobStream(ds.FieldByName("PHOTO"), bmWrite);
        out->write(jpeg);
    }
    ds.Post();
    auto in = ds.CreateBlobStream(ds.FieldByName("PHOTO"), bmRead);
    EXPECT_EQ(in->readAll(), jpeg);
    // A write stream outside edit state raises, and so does a blob stream on a field that is not a
    // blob.
    EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("PHOTO"), bmWrite), EDatabaseError);
    EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("ID"), bmRead), EDatabaseError);
}

TEST_F(MemFixture, LinkHearsStateScrollAndEditing)
{
    TDataSource source(&ds);
    RecordingLink link;
    // The link's window holds four rows.
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    // Attaching to an open set is heard as the set becoming active.
    EXPECT_EQ(link.heard, QStringList{"active 1"});
    EXPECT_EQ(link.RecordCount(), 4);

    link.heard.clear();
    // From row 1, where the window shows rows 1 to 4, row 3 is still inside the window: heard as a
    // scroll of 0. Row 6 then lies past it, so the window moves just far enough to show rows 3 to
    // 6 with row 6 last: FirstRecord 2 and ActiveRecord 3, counting from 0.
    ds.MoveBy(2);  // inside the window: nothing scrolls
    ds.MoveBy(3);  // row 5: the window moves by 2
    EXPECT_EQ(link.heard, (QStringList{"scrolled 0", "scrolled 2"}));
    EXPECT_EQ(link.ActiveRecord(), 3);
    EXPECT_EQ(link.FirstRecord(), 2);

    // Painting another row of the window reads that row's fields.
    link.SetActiveRecord(0);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    link.SetActiveRecord(3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 6);

    link.heard.clear();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("x");
    ds.Post();
    // In order: edit state begins, the change to NAME, the request for data, edit state ends, the
    // set has changed.
    EXPECT_EQ(link.heard, (QStringList{"editing 1", "record NAME", "update", "editing 0", "changed"}));

    link.heard.clear();
    ds.Close();
    EXPECT_EQ(link.heard, QStringList{"active 0"});
    // A closed set leaves the link with an empty window.
    EXPECT_EQ(link.RecordCount(), 0);
}

TEST_F(MemFixture, ARecordBeingInsertedIsAnExtraRowBeforeTheCurrentOne)
{
    TDataSource source(&ds);
    RecordingLink link;
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    // A jump to record 3 places it second in the window, which then shows records 2 to 5, as
    // checked at 457.
    ds.SetRecNo(3);
    const TBookmark third = ds.GetBookmark();
    // Reads the ID shown in each row of the window by moving the active record through them, then
    // goes back to the row it started from, so the check itself leaves the link as it was.
    auto window = [&] {
        QStringList ids;
        const int active = link.ActiveRecord();
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            ids << (ds.FieldByName("ID")->IsNull() ? QStringLiteral("new") : ds.FieldByName("ID")->AsString());
        }
        link.SetActiveRecord(active);
        return ids.join(' ');
    };
    ASSERT_EQ(window(), "2 3 4 5");

    // The links hear of the new row; it stands where the current record stood, which moves down a row.
    link.heard.clear();
    ds.Insert();
    EXPECT_TRUE(link.heard.contains("changed"));
    EXPECT_EQ(window(), "2 new 3 4");
    EXPECT_EQ(link.ActiveRecord(), 1);
    // The row being inserted is not counted until it is posted.
    EXPECT_EQ(ds.RecordCount(), 10);
    ds.FieldByName("ID")->SetAsInteger(99);
    EXPECT_EQ(window(), "2 99 3 4");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 99);
    // The rows after it are the records they show: their bookmarks too.
    link.SetActiveRecord(2);
    EXPECT_EQ(ds.ActiveBookmark(), third);
    link.SetActiveRecord(1);
    // The row being inserted has no bookmark yet.
    EXPECT_TRUE(ds.ActiveBookmark().isEmpty());

    // Cancelled: the current record is back in its place.
    ds.Cancel();
    EXPECT_EQ(window(), "2 3 4 5");
    EXPECT_EQ(ds.GetBookmark(), third);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);

    // At the window's last row the new row pushes the current record out of the window.
    ds.MoveBy(2);
    ASSERT_EQ(link.ActiveRecord(), 3);
    ds.Insert();
    EXPECT_EQ(window(), "2 3 4 new");
    ds.FieldByName("ID")->SetAsInteger(11);
    ds.Post();
    // Posting adds the row: 11 in all.
    EXPECT_EQ(ds.RecordCount(), 11);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 11);

    // Into an empty data set.
    TMemDataSet empty;
    empty.AddFieldDef("ID", ftInteger);
    empty.Open();
    TDataSource emptySource(&empty);
    RecordingLink emptyLink;
    emptyLink.SetBufferCount(4);
    emptyLink.SetDataSource(&emptySource);
    empty.Insert();
    EXPECT_EQ(emptyLink.RecordCount(), 1);
    EXPECT_TRUE(empty.FieldByName("ID")->IsNull());
    empty.Cancel();
    EXPECT_EQ(emptyLink.RecordCount(), 0);
}

TEST_F(MemFixture, DisableControlsHoldsNotificationsUntilTheLastEnable)
{
    TDataSource source(&ds);
    RecordingLink link;
    link.SetDataSource(&source);
    link.heard.clear();
    // Disabling is counted: two calls need two EnableControls before the links hear anything
    // again.
    ds.DisableControls();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    ds.EnableControls();
    EXPECT_TRUE(link.heard.isEmpty());
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    // All the moves while disabled come out as a single "changed".
    EXPECT_EQ(link.heard, QStringList{"changed"});
}

TEST_F(MemFixture, FieldsSurviveReopenAndFreeNotificationReachesHolders)
{
    TField* id = ds.FieldByName("ID");
    ds.Close();
    ds.Open();
    // When the columns are the same, reopening keeps the same field objects.
    EXPECT_EQ(ds.FieldByName("ID"), id);  // same columns: same field objects

    bool told = false;
    // The callback gets the field that goes away and records whether it is the ID field.
    id->AddFreeNotification([&](TField* f) { told = f == id; });
    ds.Close();
    // New columns mean the old ID field goes away, and its holders are told.
    ds.ClearFieldDefs();
    ds.AddFieldDef("OTHER", ftString, 5);
    ds.Open();
    EXPECT_TRUE(told);
}

TEST(DataSource, DestroyingTheDataSetUnbindsSourceAndLinks)
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef("A", ftInteger);
    ds->Open();
    TDataSource source(ds.get());
    RecordingLink link;
    link.SetDataSource(&source);
    EXPECT_TRUE(link.Active());
    // Destroying the data set clears the source's pointer to it and leaves the link inactive.
    ds.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

TEST(DataLink, JumpsCentreTheRecordAndStepsMoveTheWindowLeast)
{
    TMemDataSet ds;
    ds.AddFieldDef("ID", ftInteger);
    ds.Open();
    for (int i = 1; i <= 20; ++i)
        ds.AppendRecord({i});
    ds.First();
    TDataSource source(&ds);
    RecordingLink link;
    link.SetBufferCount(5);
    link.SetDataSource(&source);

    struct Step {
        const char* what;
        std::function<void()> act;
        int first;
        int active;
    };
    // Twenty rows in a window of five, positions from 0. A jump puts the record in the middle
    // (record 10, index 9, gives first 7, active 2) unless the table's end prevents it (index 18
    // can only sit in a window starting at 15; index 1 gives first 0). A step moves the window
    // only as far as it must (index 13 becomes the last row, with first 9).
    const Step steps[] = {
        {"locate 10", [&] { ds.Locate("ID", 10, {}); }, 7, 2},
        {"one down", [&] { ds.Next(); }, 7, 3},
        {"three down", [&] { ds.MoveBy(3); }, 9, 4},
        {"record 19", [&] { ds.SetRecNo(19); }, 15, 3},
        {"record 2", [&] { ds.SetRecNo(2); }, 0, 1},
        {"last", [&] { ds.Last(); }, 15, 4},
        {"first", [&] { ds.First(); }, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(link.FirstRecord(), s.first);
        EXPECT_EQ(link.ActiveRecord(), s.active);
        EXPECT_EQ(link.RecordCount(), 5);
    }
    const TBookmark five = (ds.SetRecNo(5), ds.GetBookmark());
    ds.Last();
    // A bookmark jump also centres: index 4 gives first 2, and links hear "changed".
    ds.GotoBookmark(five);
    EXPECT_EQ(link.FirstRecord(), 2);
    EXPECT_EQ(link.heard.back(), "changed");
}

TEST(MemoField, TextValuesAreStoredAsCp1251AndFoundByLocate)
{
    TMemDataSet ds;
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NOTE", ftMemo);
    ds.Open();
    const QString text = QString::fromUtf8("Итог: ИВАНОВ");
    ds.AppendRecord({1, text});
    ds.AppendRecord({2, QByteArray("\xCF\xC5\xD2\xD0\xCE\xC2")}); // ПЕТРОВ as a memo file holds it
    ds.First();
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), text);
    // AsBytes gives the cp1251 bytes of the text given at 602.
    EXPECT_EQ(ds.FieldByName("NOTE")->AsBytes(), rtl::toCp1251(text));
    // A case-insensitive search finds the row whose bytes were stored directly in cp1251.
    ASSERT_TRUE(ds.Locate("NOTE", QString::fromUtf8("петров"), TLocateOptions(loCaseInsensitive)));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST(LookupField, ShowsTheListRecordOfItsKeyAndWritesTheKeyBack)
{
    TMemDataSet list;
    list.AddFieldDef("ID", ftInteger);
    list.AddFieldDef("NAME", ftString, 20);
    list.Open();
    list.AppendRecord({1, QStringLiteral("Alpha")});
    list.AppendRecord({2, QStringLiteral("Beta")});
    TMemDataSet acts;
    acts.AddFieldDef("ID", ftInteger);
    acts.AddFieldDef("LIST_ID", ftInteger);
    acts.AddFieldDef("DAY", ftDate, 10);
    // The lookup field exists only once the set is opened, so nothing is returned yet.
    TField* name = acts.AddLookupField("NAME", ftString, 20, "LIST_ID", &list, "ID", "NAME");
    EXPECT_EQ(name, nullptr) << "made when the set opens";
    acts.Open();
    acts.AppendRecord({1, 2, QDate(2026, 12, 11)});
    // Key 7 is not in the list, and the third row has no key at all.
    acts.AppendRecord({2, 7});
    acts.AppendRecord({3});
    acts.First();
    name = acts.FieldByName("NAME");
    EXPECT_EQ(name->FieldKind(), fkLookup);
    EXPECT_EQ(name->Index(), 3) << "after the data fields";
    EXPECT_EQ(name->AsString(), "Beta");
    EXPECT_EQ(acts.FieldByName("DAY")->DataType(), ftDate);
    EXPECT_EQ(acts.FieldByName("DAY")->Value().toDate(), QDate(2026, 12, 11));
    acts.Next();
    EXPECT_TRUE(name->IsNull()) << "a key the list does not hold";
    acts.Next();
    EXPECT_TRUE(name->IsNull()) << "no key";
    acts.Edit();
    // Writing a name finds it in the list and stores that row's ID in the key field.
    name->SetValue(QStringLiteral("Alpha"));
    EXPECT_EQ(acts.FieldByName("LIST_ID")->Value(), 1) << "writing the name writes its key";
    acts.Post();
    EXPECT_EQ(name->AsString(), "Alpha");
    acts.Close();
    acts.Open();
    // The lookup definition survives Close and Open.
    ASSERT_TRUE(acts.FindField("NAME")) << "the lookup field outlives a close";
    EXPECT_EQ(acts.FindField("NAME")->FieldKind(), fkLookup);
    // Searching on a lookup field raises, and so does defining the same lookup field twice.
    EXPECT_THROW(acts.Locate("NAME", QStringLiteral("Alpha"), {}), EDatabaseError);
    EXPECT_THROW(acts.AddLookupField("NAME", ftString, 20, "LIST_ID", &list, "ID", "NAME"), EDatabaseError);
}

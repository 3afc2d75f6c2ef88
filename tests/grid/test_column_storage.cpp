// Columns written to their stored form and read back into another grid, what is written and what is not,
// streams and files that are refused, and the grid's loading step that reads them.
#include "GridFixture.h"
#include "grid/DBLookupGridsEx.h"
#include "grid/GridError.h"
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// A grid over the journal with three columns: one set up in many ways, one left to its defaults, one
// with a few values set to what they would be anyway.
struct Stored : JournalGrid {
    // The fixture's own columns are cleared first, so the stream holds exactly these three in this
    // order: FIO with nearly every attribute set, IZM with nothing set, and DATA_IZM with values
    // equal to what it would follow anyway.
    Stored()
    {
        grid.Columns().Clear();
        TColumnEx* fio = grid.Columns().Add();
        fio->SetFieldName("FIO");
        fio->SetWidth(170);
        fio->SetColor(gfx::clYellow);
        fio->SetAlignment(taCenter);
        fio->SetReadOnly(true);
        fio->SetImeMode(imSAlpha);
        fio->SetImeName("latin");
        fio->SetEndEllipsis(true);
        fio->SetWordWrap(false);  // a string field wraps by default
        fio->SetIncrement(2.5);
        fio->SetDropDownRows(3);
        fio->SetMaxWidth(300);
        fio->SetTag(42);
        fio->SetButtonStyle(cbsEllipsis);
        fio->SetNotInKeyListIndex(1);
        const QStringList picks{"один", "два"}, keys{"1", "2"};
        fio->SetPickList(&picks);
        fio->SetKeyList(&keys);
        gfx::TFont font("Arial", 11, gfx::fsItalic);
        fio->SetFont(font);
        fio->Title().SetCaption("Ф.И.О.");
        fio->Title().SetSortMarker(smDownEx);
        fio->Title().SetSortIndex(1);
        fio->Title().SetHint("фамилия");
        fio->Footer().SetValueType(fvtCount);
        fio->Footers().Add()->SetValue("итого");
        fio->EditButtons().Add()->SetHint("ещё");
        fio->DropDownSpecRow().SetCellsText("нет");

        TColumnEx* izm = grid.Columns().Add();
        izm->SetFieldName("IZM");

        TColumnEx* date = grid.Columns().Add();
        date->SetFieldName("DATA_IZM");
        date->SetWidth(date->Width());          // its default: nothing of its own
        date->SetColor(grid.Color());           // set, but equal to what it follows
        date->SetImeMode(imDontCare);           // the grid's mode: not taken
    }
    // The buffer writes straight into bytes, so once SaveToStream returns the array holds the
    // whole stream. Tests read it back with load or inspect it as JSON through columnsOf.
    QByteArray save()
    {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        grid.Columns().SaveToStream(b);
        return bytes;
    }
};

// The bytes are taken by value because QBuffer needs a non-const array to point at. Any EReadError
// from LoadFromStream reaches the caller, which the damaged-stream test relies on.
void load(TDBGridEx& g, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    g.Columns().LoadFromStream(b);
}

// Reads the top-level TColumnsWrapper object and its Columns array. If the bytes do not parse or a
// key is missing, Qt's value and conversion calls give an empty array rather than failing.
QJsonArray columnsOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object().value("TColumnsWrapper").toObject().value("Columns").toArray();
}

} // namespace

// Saves the Stored grid and reads it into a separate journal grid. Every assigned attribute must
// come back, and the unassigned columns must keep following the grid, the column defaults and the
// field.
TEST(ColumnStorage, AssignedAttributesComeBackAndTheRestFollowTheirDefaults)
{
    Stored s;
    const QByteArray bytes = s.save();
    JournalGrid other;
    // The target is cleared first, so the count of three can only come from the stream.
    other.grid.Columns().Clear();
    load(other.grid, bytes);
    TDBGridColumnsEx& cols = other.grid.Columns();
    ASSERT_EQ(cols.Count(), 3);
    EXPECT_EQ(cols.State(), csCustomized) << "read columns are the grid's own";

    TColumnEx* fio = cols[0];
    EXPECT_EQ(fio->FieldName(), "FIO");
    // The name is bound again in the target's own data set, so the field pointer belongs to
    // other.ds, not to the saving grid.
    EXPECT_EQ(fio->GetField(), other.ds->FieldByName("FIO"));
    EXPECT_EQ(fio->Width(), 170);
    EXPECT_EQ(fio->Color(), gfx::clYellow);
    EXPECT_EQ(fio->Alignment(), taCenter);
    EXPECT_TRUE(fio->ReadOnly());
    EXPECT_EQ(fio->ImeMode(), imSAlpha);
    EXPECT_EQ(fio->ImeName(), "latin");
    EXPECT_TRUE(fio->EndEllipsis());
    EXPECT_FALSE(fio->WordWrap());
    EXPECT_EQ(fio->Increment(), 2.5);
    EXPECT_EQ(fio->DropDownRows(), 3u);
    EXPECT_EQ(fio->MaxWidth(), 300);
    EXPECT_EQ(fio->Tag(), 42);
    EXPECT_EQ(fio->ButtonStyle(), cbsEllipsis);
    EXPECT_EQ(fio->NotInKeyListIndex(), 1);
    EXPECT_EQ(fio->PickList(), QStringList({"один", "два"}));
    EXPECT_EQ(fio->KeyList(), QStringList({"1", "2"}));
    EXPECT_EQ(fio->Font().Name(), "Arial");
    EXPECT_EQ(fio->Font().Size(), 11);
    EXPECT_EQ(fio->Font().Style(), gfx::TFontStyles(gfx::fsItalic));
    EXPECT_EQ(fio->Title().Caption(), "Ф.И.О.");
    EXPECT_EQ(fio->Title().SortMarker(), smDownEx);
    EXPECT_EQ(fio->Title().SortIndex(), 1);
    EXPECT_EQ(fio->Title().Hint(), "фамилия");
    EXPECT_EQ(fio->Footer().ValueType(), fvtCount);
    ASSERT_EQ(fio->Footers().Count(), 1);
    EXPECT_EQ(fio->Footers().Items(0)->Value(), "итого");
    ASSERT_EQ(fio->EditButtons().Count(), 1);
    EXPECT_EQ(fio->EditButtons().Items(0)->Hint(), "ещё");
    EXPECT_EQ(fio->DropDownSpecRow().CellsText(), "нет");

    // What no column set keeps following its default after reading: the grid's colour, font, column
    // defaults and input method, and the field's alignment, width and caption.
    for (TColumnEx* c : {cols[1], cols[2]}) {
        // DATA_IZM's width and colour were set equal to their defaults, so neither was stored and
        // no flag comes back for them.
        EXPECT_FALSE(has(c->AssignedValues(), cvWidth)) << c->FieldName().toStdString();
        EXPECT_FALSE(has(c->AssignedValues(), cvColor)) << c->FieldName().toStdString();
        EXPECT_FALSE(has(c->AssignedValues(), cvEndEllipsis)) << c->FieldName().toStdString();
    }
    TColumnEx* izm = cols[1];
    // These changes are made after reading. Columns with no value of their own must pick them up
    // without being touched again.
    other.grid.SetColor(gfx::clAqua);
    other.grid.ColumnDefValues().SetEndEllipsis(true);
    other.grid.SetImeMode(imDisable);
    other.grid.Font().SetName("DejaVu Sans");
    other.ds->FieldByName("IZM")->SetAlignment(taRightJustify);
    other.ds->FieldByName("IZM")->SetDisplayLabel("мг/л");
    // The width is captured before the display width grows by three characters. The check below
    // expects those characters to add at least ten pixels.
    const int wider = izm->Width() + 10;
    other.ds->FieldByName("IZM")->SetDisplayWidth(other.ds->FieldByName("IZM")->DisplayWidth() + 3);
    EXPECT_EQ(izm->Color(), gfx::clAqua);
    EXPECT_EQ(cols[2]->Color(), gfx::clAqua);
    EXPECT_TRUE(izm->EndEllipsis());
    EXPECT_EQ(izm->ImeMode(), imDisable);
    EXPECT_EQ(cols[2]->ImeMode(), imDisable);
    EXPECT_EQ(izm->Font().Name(), "DejaVu Sans");
    EXPECT_EQ(izm->Alignment(), taRightJustify);
    EXPECT_EQ(izm->Title().Caption(), "мг/л");
    EXPECT_GE(izm->Width(), wider) << "the width follows the field's display width";
    // FIO's stored yellow overrides the aqua now set on the grid.
    EXPECT_EQ(fio->Color(), gfx::clYellow) << "an assigned colour stays";
}

// Checks which keys the writer emits by reading the JSON directly, instead of reloading it.
TEST(ColumnStorage, WritesOnlyWhatDiffersFromTheDefaults)
{
    Stored s;
    const QJsonArray cols = columnsOf(s.save());
    ASSERT_EQ(cols.size(), 3);
    // The array order matches the order in which Stored added the columns.
    const QJsonObject fio = cols[0].toObject(), izm = cols[1].toObject(), date = cols[2].toObject();
    // Always written, also at their defaults.
    for (const QJsonObject& o : {fio, izm, date})
        for (const char* always : {"FieldName", "DropDownBox", "DropDownSpecRow", "EditButtons", "Footer", "Footers",
                                   "KeyList", "PickList", "Title"})
            EXPECT_TRUE(o.contains(always)) << always;
    // Values with a fixed default appear only when they differ from it.
    for (const char* name : {"Increment", "DropDownRows", "MaxWidth", "Tag", "ButtonStyle", "NotInKeyListIndex"}) {
        // FIO sets each of these away from its fixed default, and IZM sets none of them.
        EXPECT_TRUE(fio.contains(name)) << name;
        EXPECT_FALSE(izm.contains(name)) << name;
    }
    EXPECT_EQ(fio.value("Increment").toDouble(), 2.5);
    EXPECT_EQ(fio.value("DropDownRows").toInt(), 3);
    // Flagged values: only when the column holds them and they differ from what they would follow.
    for (const char* name : {"Width", "Color", "Alignment", "ReadOnly", "ImeMode", "ImeName", "EndEllipsis", "WordWrap",
                             "Font"}) {
        EXPECT_TRUE(fio.contains(name)) << name;
        EXPECT_FALSE(izm.contains(name)) << name;
        // DATA_IZM set its width, colour and input method only to the values they already
        // followed, so the writer leaves them out.
        EXPECT_FALSE(date.contains(name)) << name << ": set to its own default";
    }
    // FIO's caption was set explicitly. IZM's caption comes from the field, so it is not written.
    EXPECT_TRUE(fio.value("Title").toObject().contains("Caption"));
    EXPECT_FALSE(izm.value("Title").toObject().contains("Caption"));
}

// Each damaged stream goes into a fresh journal grid. The load must throw EReadError with the
// expected text in its message, and the grid's existing columns must stay the same objects with
// the same values.
TEST(ColumnStorage, DamagedStreamsAreRefusedWithTheirReasonAndTheColumnsStay)
{
    Stored s;
    const QByteArray good = s.save();
    QByteArray wrongKind = good;
    // The patterns depend on the writer's "key": value spacing. If a pattern is not found, replace
    // leaves the bytes unchanged, the load succeeds, and ADD_FAILURE reports that case.
    wrongKind.replace("\"Width\": 170", "\"Width\": \"wide\"");
    QByteArray unknown = good;
    unknown.replace("\"Tag\": 42", "\"Tagg\": 42");
    QByteArray specCell = good;
    // SpecCell is a property of lookup-grid columns. On a plain grid's column the reader must
    // refuse it and name its path.
    specCell.replace("\"Tag\": 42", "\"SpecCell\": {}, \"Tag\": 42");
    QByteArray badEnum = good;
    // This pattern expects the ellipsis style set in Stored to be written as the number 1.
    badEnum.replace("\"ButtonStyle\": 1", "\"ButtonStyle\": 9");
    struct Case { const char* what; QByteArray bytes; const char* reason; };
    // Each reason is a substring searched for in the message: offset for cut-off input, empty for
    // no bytes, the wrapper name for the wrong top-level object, and a Columns[i].Name path for a
    // bad property.
    const Case cases[] = {
        {"cut in half", good.left(good.size() / 2), "offset"},
        {"cut before its end", good.left(good.size() - 3), "offset"},
        {"empty", QByteArray(), "empty"},
        {"not columns", QByteArray("{\"Other\": {}}"), "TColumnsWrapper"},
        {"a width that is no number", wrongKind, "Columns[0].Width"},
        {"a property no column has", unknown, "Columns[0].Tagg"},
        {"a button style out of range", badEnum, "Columns[0].ButtonStyle"},
        {"a special-row cell on a column of a plain grid", specCell, "Columns[0].SpecCell"},
    };
    for (const Case& c : cases) {
        // A new grid for each case means one case's load cannot affect the next.
        JournalGrid target;
        const int before = target.grid.Columns().Count();
        // The first column's pointer is kept so the check can prove the object was not replaced,
        // not merely rebuilt with equal values.
        TColumnEx* first = target.grid.Columns()[0];
        try {
            load(target.grid, c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << c.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(target.grid.Columns().Count(), before) << c.what;
        EXPECT_EQ(target.grid.Columns()[0], first) << c.what;
        EXPECT_EQ(first->FieldName(), "DATA_IZM") << c.what;
        EXPECT_EQ(first->Width(), 130) << c.what;
    }
}

TEST(ColumnStorage, FilesRoundTripAndTheirErrorsReachTheCaller)
{
    // QTemporaryDir removes the folder and the saved file when the test ends.
    QTemporaryDir dir;
    Stored s;
    const QString path = dir.filePath("columns.json");
    s.grid.Columns().SaveToFile(path);
    JournalGrid other;
    other.grid.Columns().LoadFromFile(path);
    ASSERT_EQ(other.grid.Columns().Count(), 3);
    EXPECT_EQ(other.grid.Columns()[0]->Width(), 170);

    // A missing file raises EFOpenError. The following checks show the grid's columns are left as
    // they were.
    EXPECT_THROW(other.grid.Columns().LoadFromFile(dir.filePath("none.json")), EFOpenError);
    try {
        s.grid.Columns().SaveToFile(dir.filePath("no/such/folder/columns.json"));
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const EFCreateError& e) {
        // The create error's message must include the file name, so the caller can tell which file
        // failed.
        EXPECT_TRUE(e.Message().contains("columns.json")) << e.Message().toStdString();
    }
    EXPECT_EQ(other.grid.Columns().Count(), 3) << "a file that does not open changes nothing";
}

// BeginLoading holds back layout, sort announcements and sum recalculation. Loaded must then apply
// all of them in one pass.
TEST(ColumnStorage, LoadingStepFinishesTheStoredGrid)
{
    Stored s;
    const QByteArray bytes = s.save();
    // Gives DATA_IZM an up marker with index 2 next to FIO's index 1. Qt's JSON objects are
    // values, so each edited level is written back into its parent in turn.
    QByteArray withTwoMarks = bytes;
    // A second sort mark on the date column.
    {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QJsonObject wrapper = doc.object().value("TColumnsWrapper").toObject();
        QJsonArray cols = wrapper.value("Columns").toArray();
        QJsonObject date = cols[2].toObject();
        QJsonObject title = date.value("Title").toObject();
        title["SortMarker"] = int(smUpEx);
        title["SortIndex"] = 2;
        date["Title"] = title;
        cols[2] = date;
        wrapper["Columns"] = cols;
        withTwoMarks = QJsonDocument(QJsonObject{{"TColumnsWrapper", wrapper}}).toJson();
    }
    auto ds = makeJournal();
    TDataSource source;
    source.SetDataSet(ds.get());
    TDBGridEx g;
    g.resize(600, 200);
    int announced = 0;
    g.OnSortMarkingChanged = [&](TCustomDBGridEx*) { ++announced; };

    // Recorded before loading starts, so the check after ReadColumns can show that nothing was
    // laid out.
    const int colsBefore = g.ColCount();
    g.BeginLoading();
    // Multi-sort marking is needed for both stored marks to survive. In single mode, setting a
    // second marker clears the first.
    g.SetOptionsEx(g.OptionsEx() | bit(dghAutoSortMarking) | bit(dghMultiSortMarking));
    g.WriteAutoFitColWidths(true);
    g.SetDataSource(&source);
    int recalcs = 0;
    // The handler is installed before the sum list is activated, so any recalculation during
    // loading would be counted.
    g.OnSumListRecalcAll = [&](TCustomDBGridEx*) { ++recalcs; };
    g.SumList().SetActive(true);
    QBuffer in(&withTwoMarks);
    in.open(QIODevice::ReadOnly);
    // ReadColumns is the property reader a form uses. Here it runs while the grid is still
    // loading.
    g.ReadColumns(in);
    EXPECT_EQ(g.ColCount(), colsBefore) << "no layout while loading";
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(recalcs, 0) << "no sums while loading";
    g.Loaded();
    EXPECT_GE(recalcs, 1) << "the sum list finished loading and counted";

    EXPECT_FALSE(g.Loading());
    EXPECT_EQ(g.Columns().Count(), 3);
    // DataToRawColumn turns the three data columns into the raw column count, which also includes
    // any columns placed before the data.
    EXPECT_EQ(g.ColCount(), g.DataToRawColumn(3));
    EXPECT_EQ(announced, 1) << "the sort marks are announced once";
    ASSERT_EQ(g.SortMarkedColumns().size(), 2);
    EXPECT_EQ(g.SortMarkedColumns()[0]->FieldName(), "FIO");
    EXPECT_EQ(g.SortMarkedColumns()[1]->FieldName(), "DATA_IZM");
    // Auto-fit keeps the stored 170 as the width it fits from.
    EXPECT_EQ(g.Columns()[0]->InitialWidth(), 170) << "fitting starts from the stored width";
    EXPECT_EQ(g.ScrollBars(), ssNone);
    // The deferred layout runs once events are handled: the columns share the client width.
    g.show();
    // Polls for up to five seconds. It sums the data columns' widths plus one grid line each, and
    // stops once that sum is within three pixels of the client width minus column 0 and its line.
    QElapsedTimer t;
    t.start();
    int sum = 0;
    do {
        QApplication::processEvents();
        sum = 0;
        for (int i = 1; i < g.ColCount(); ++i)
            sum += g.ColWidths(i) + g.GridLineWidth();
    } while (std::abs(g.ClientWidth() - g.ColWidths(0) - g.GridLineWidth() - sum) > 3 && t.elapsed() < 5000);
    EXPECT_LE(std::abs(g.ClientWidth() - g.ColWidths(0) - g.GridLineWidth() - sum), 3);

    // The form stores its own columns only, and writes them through the same property.
    EXPECT_TRUE(g.StoreColumns());
    // WriteColumns is the form's writer. Its output must parse back to the three columns that were
    // read.
    QByteArray again;
    QBuffer out(&again);
    out.open(QIODevice::WriteOnly);
    g.WriteColumns(out);
    EXPECT_EQ(columnsOf(again).size(), 3);
}

// A lookup list's column keeps its own cell of the special row: text, colour and font come back; a column
// that was given none follows the special row after reading as before.
TEST(ColumnStorage, ALookupColumnsSpecialRowCellComesBack)
{
    // Columns of a lookup grid carry a special-row cell. Only one column here sets text, colour
    // and font on it.
    TDBLookupGridEx source;
    // Add returns the base column type, so the cast checks that the lookup grid made its own
    // column class.
    auto* own = dynamic_cast<TDBLookupGridColumnEx*>(source.Columns().Add());
    ASSERT_NE(own, nullptr);
    own->SetFieldName("FIO");
    own->SpecCell().SetText("не указан");
    own->SpecCell().SetColor(gfx::clAqua);
    own->SpecCell().SetFont(gfx::TFont("Arial", 15, gfx::fsBold));
    source.Columns().Add()->SetFieldName("PRIBOR");
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    source.Columns().SaveToStream(out);
    // The second column set nothing on its special-row cell, so no SpecCell key is written for it.
    EXPECT_FALSE(columnsOf(bytes)[1].toObject().contains("SpecCell")) << "nothing of its own, nothing written";

    TDBLookupGridEx target;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    target.Columns().LoadFromStream(in);
    ASSERT_EQ(target.Columns().Count(), 2);
    // The reading grid makes lookup columns too, so the cast must succeed before the cell is
    // checked.
    auto* read = dynamic_cast<TDBLookupGridColumnEx*>(target.Columns()[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->SpecCell().Text(), QString::fromUtf8("не указан"));
    EXPECT_EQ(read->SpecCell().Color(), gfx::clAqua);
    EXPECT_EQ(read->SpecCell().Font().Name(), "Arial");
    EXPECT_EQ(read->SpecCell().Font().Size(), 15);
    EXPECT_EQ(read->SpecCell().Font().Style(), gfx::fsBold);
    auto* other = dynamic_cast<TDBLookupGridColumnEx*>(target.Columns()[1]);
    ASSERT_NE(other, nullptr);
    // With nothing read for it, every part of the cell remains unassigned and keeps following the
    // special row.
    EXPECT_FALSE(other->SpecCell().TextAssigned());
    EXPECT_FALSE(other->SpecCell().ColorAssigned());
    EXPECT_FALSE(other->SpecCell().FontAssigned());
}

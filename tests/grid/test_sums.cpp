// Running sums over a data set and the footers that show them.
#include "GridFixture.h"
#include "grid/DBSumList.h"
#include "platform/data/FloatField.h"
#include "platform/data/NumericField.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/FormatSettings.h"
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// Builds a float field V from the given values (an empty QVariant makes a null) and an integer N
// numbered 1, 2, 3…, and leaves the cursor on the first record.
std::unique_ptr<TMemDataSet> values(const std::vector<QVariant>& vs)
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef("V", ftFloat);
    ds->AddFieldDef("N", ftInteger);
    ds->Open();
    int i = 0;
    for (const QVariant& v : vs)
        ds->AppendRecord({v, ++i});
    ds->First();
    return ds;
}

// Each call adds one sum to the collection, set to the given operation and field; an empty field
// name is used for counting all records.
struct Producer : TDBSumListProducer {
    TDBSum* sum(TGroupOperation op, const QString& field)
    {
        TDBSum* s = SumCollection().Add();
        s->SetGroupOperation(op);
        s->SetFieldName(field);
        return s;
    }
};

} // namespace

TEST(Sums, AggregatesSkipNullsAndNeverDrift)
{
    auto ds = values({1.0, 2.0, QVariant()});
    Producer p;
    p.SetDataSet(ds.get());
    TDBSum* avg = p.sum(goAvg, "V");
    TDBSum* sum = p.sum(goSum, "V");
    TDBSum* countAll = p.sum(goCount, "");
    TDBSum* countV = p.sum(goCount, "V");
    // Sum values are integers in ten-thousandths. The average of 1 and 2 is 1.5, giving 15000, and
    // their sum of 3 gives 30000.
    EXPECT_EQ(avg->SumValue(), 15000);
    EXPECT_EQ(sum->SumValue(), 30000);
    // A count with no field counts all three records, giving 30000; a count over V skips the null,
    // giving 20000.
    EXPECT_EQ(countAll->SumValue(), 30000);
    EXPECT_EQ(countV->SumValue(), 20000);
    // Ten thousand additions of 0.1 give exactly 1000.
    std::vector<QVariant> tenths(10000, 0.1);
    auto many = values(tenths);
    Producer q;
    q.SetDataSet(many.get());
    // Ten thousand tenths total 1000, scaled by 10000, and are compared as an integer, so the
    // result must be exact.
    EXPECT_EQ(q.sum(goSum, "V")->SumValue(), 1000LL * 10000);
}

TEST(Sums, IncrementalUpkeepEqualsAFullPass)
{
    auto ds = values({1.0, 2.0, QVariant(), 4.5});
    int previousPosts = 0;
    // The handler is installed before the producer attaches, so the counts below show the producer
    // still calls it.
    ds->AfterPost = [&previousPosts](TDataSet*) { ++previousPosts; };
    Producer p;
    p.SetDataSet(ds.get());
    std::vector<TDBSum*> sums{p.sum(goSum, "V"), p.sum(goAvg, "V"), p.sum(goCount, "V"), p.sum(goCount, "")};
    // Reads the incrementally kept values, recomputes everything from scratch, and expects nothing
    // to differ.
    auto check = [&] {
        std::vector<std::int64_t> now;
        for (TDBSum* s : sums)
            now.push_back(s->SumValue());
        p.RecalcAll();
        for (size_t i = 0; i < sums.size(); ++i)
            EXPECT_EQ(now[i], sums[i]->SumValue()) << "sum " << i;
    };
    // AppendRecord posts, which is the first AfterPost.
    ds->AppendRecord({3.3, 9});
    check();
    ds->First();
    ds->Edit();
    ds->FieldByName("V")->Clear();
    // Clearing V on the first record and posting is the second AfterPost; the sums must drop the
    // 1.0 and the count over V must fall.
    ds->Post();
    check();
    // Deleting a record whose value is null takes nothing off (and is not refused).
    ds->First();
    ASSERT_TRUE(ds->FieldByName("V")->IsNull());
    ds->Delete();
    check();
    ds->Next();
    ds->Delete();
    check();
    // An append that is cancelled never posts, so the sums must be untouched.
    ds->Append();
    ds->FieldByName("V")->SetValue(7.0);
    ds->Cancel();
    check();
    // Only the AppendRecord and the edit posted; the deletes and the cancel fired no AfterPost.
    EXPECT_EQ(previousPosts, 2) << "the data set's own AfterPost still runs";
    // Going away gives the data set its handlers back.
    p.SetDataSet(nullptr);
    ds->AppendRecord({1.0, 1});
    // After detaching, the data set's own handler runs directly on this post, bringing the count
    // to 3.
    EXPECT_EQ(previousPosts, 3);
}

TEST(Sums, ExternalRecalcLeavesTheValuesToTheHandler)
{
    auto ds = values({1.0, 2.0});
    Producer p;
    p.SetDataSet(ds.get());
    TDBSum* s = p.sum(goSum, "V");
    int calls = 0;
    p.OnRecalcAll = [&](TDBSumListProducer*) { ++calls; };
    p.SetExternalRecalc(true);
    // With external recalculation the producer computes nothing, and the value stays 0 while
    // OnRecalcAll is called instead.
    EXPECT_EQ(s->SumValue(), 0);
    EXPECT_GE(calls, 1);
}

// The standalone list hands everything to its producer, tells its events as itself, and lets go of a data
// set that goes; a list that goes first gives the data set its own handlers back and is not told afterwards.
TEST(Sums, AStandaloneListKeepsItsSumsAndLetsGoOfADataSetThatGoes)
{
    auto ds = values({1.0, 2.0});
    QObject owner;
    auto* list = new TDBSumList(&owner);
    EXPECT_EQ(list->GetOwner(), &owner);
    int changed = 0, recalcs = 0;
    // Each handler counts only calls whose argument is the list itself.
    list->SumListChanged = [&](TDBSumList* l) { changed += l == list; };
    list->OnRecalcAll = [&](TDBSumList* l) { recalcs += l == list; };
    list->SetDataSet(ds.get());
    EXPECT_TRUE(list->Active());
    TDBSum* s = list->SumCollection().Add();
    s->SetGroupOperation(goSum);
    s->SetFieldName("V");
    // 1 + 2 = 3, shown as 30000.
    EXPECT_EQ(s->SumValue(), 30000);
    EXPECT_GT(changed, 0);
    EXPECT_GT(recalcs, 0);
    ds->AppendRecord({4.0, 3});
    // Appending 4.0 raises the total to 7, giving 70000, without an explicit recalculation.
    EXPECT_EQ(s->SumValue(), 70000) << "kept current as records come";
    list->SetExternalRecalc(true);
    EXPECT_EQ(s->SumValue(), 0) << "the handler's to work out";
    list->SetExternalRecalc(false);
    EXPECT_EQ(s->SumValue(), 70000);

    // Destroying the data set clears the list's pointer to it.
    ds.reset();
    EXPECT_EQ(list->DataSet(), nullptr);

    auto other = values({5.0});
    int ownPosts = 0;
    other->AfterPost = [&](TDataSet*) { ++ownPosts; };
    {
        // This list lives only inside the block, so the edit after the block checks what its
        // destruction left behind.
        TDBSumList gone;
        gone.SetDataSet(other.get());
        TDBSum* t = gone.SumCollection().Add();
        t->SetGroupOperation(goSum);
        t->SetFieldName("V");
        other->Edit();
        other->FieldByName("V")->SetValue(6.0);
        other->Post();
        // Changing the single value from 5 to 6 gives 60000.
        EXPECT_EQ(t->SumValue(), 60000);
        EXPECT_EQ(ownPosts, 1) << "the data set's own handler still runs behind the list's";
    }
    other->Edit();
    other->FieldByName("V")->SetValue(7.0);
    other->Post();
    // The data set's handler still counts after the list is gone, so the list left no handler of
    // its own in place.
    EXPECT_EQ(ownPosts, 2);
    other.reset();
}

// A list whose data set is destroyed: its handlers hear of the change only once it has let go of the set, so a
// handler that reads the data set never reaches one that is half gone.
TEST(Sums, AStandaloneListsHandlersNeverMeetADataSetThatIsGoing)
{
    auto ds = values({1.0, 2.0});
    TDBSumList list;
    list.SetDataSet(ds.get());
    TDBSum* s = list.SumCollection().Add();
    s->SetGroupOperation(goSum);
    s->SetFieldName("V");
    ASSERT_EQ(s->SumValue(), 30000);
    std::vector<TDataSet*> seen;
    int records = -1;
    // Records each data set the handlers see and, when one is set, reads its record count; that
    // read must never happen during destruction.
    const auto reads = [&](TDBSumList* l) {
        seen.push_back(l->DataSet());
        if (l->DataSet())
            records = l->DataSet()->RecordCount();
    };
    list.SumListChanged = reads;
    list.OnRecalcAll = reads;
    ds.reset();
    ASSERT_FALSE(seen.empty()) << "the cleared sums are told";
    for (TDataSet* d : seen)
        EXPECT_EQ(d, nullptr);
    // The count stays -1 because every notification came with a null data set.
    EXPECT_EQ(records, -1);
    EXPECT_EQ(list.DataSet(), nullptr);
    EXPECT_EQ(s->SumValue(), 0);
}

TEST(Footers, KeepOneSumEachAndShowIt)
{
    auto ds = values({1.0, 2.0, QVariant()});
    TDataSource src(ds.get());
    TDBGridEx g;
    g.resize(400, 200);
    g.SetDataSource(&src);
    // The sum list must be active for the footers' sums to be computed.
    g.SumList().SetActive(true);
    g.SetFooterRowCount(1);
    TColumnEx* v = g.Columns().Add();
    v->SetFieldName("V");
    TColumnEx* n = g.Columns().Add();
    n->SetFieldName("N");
    // Choosing a sum footer adds exactly one sum to the grid's list.
    v->Footer().SetValueType(fvtSum);
    EXPECT_EQ(g.SumList().SumCollection().Count(), 1);
    EXPECT_EQ(v->Footer().Sum()->FieldName(), "V") << "no footer field name: the column's own";
    // Expected values go through the same float-to-text conversion, so the check holds under any
    // decimal separator.
    EXPECT_EQ(g.GetFooterValue(0, v), rtl::FloatToStr(3.0));
    v->Footer().SetValueType(fvtAvg);
    EXPECT_EQ(g.GetFooterValue(0, v), rtl::FloatToStr(1.5));
    n->Footer().SetValueType(fvtCount);
    // A count footer has no field name and counts all three records, nulls included.
    EXPECT_EQ(n->Footer().Sum()->FieldName(), QString());
    EXPECT_EQ(g.GetFooterValue(0, n), "3");
    // An integer sum is a whole number, or follows the field's display format.
    n->Footer().SetValueType(fvtSum);
    // N holds 1, 2, 3, so the integer sum is 6, shown with no decimals.
    EXPECT_EQ(g.GetFooterValue(0, n), "6");
    auto* whole = dynamic_cast<TNumericField*>(ds->FieldByName("N"));
    ASSERT_NE(whole, nullptr);
    whole->SetDisplayFormat("0.0");
    EXPECT_EQ(g.GetFooterValue(0, n), "6,0");
    n->Footer().SetValueType(fvtStaticText);
    n->Footer().SetValue("итого");
    // Switching to static text drops this column's sum, so only V's sum remains.
    EXPECT_EQ(g.SumList().SumCollection().Count(), 1);
    EXPECT_EQ(g.GetFooterValue(0, n), "итого");
    // A sum over a missing field shows "0"; deleting a column removes its sums.
    v->Footer().SetFieldName("MISSING");
    // A footer field that the data set lacks still yields "0" rather than an error.
    EXPECT_EQ(g.GetFooterValue(0, v), "0");
    g.Columns().Delete(0);
    // Deleting column 0 removes V's sum, leaving none.
    EXPECT_EQ(g.SumList().SumCollection().Count(), 0);
}

TEST(Footers, AssignCopiesAttributesOnlyWhereTheDestinationHasThem)
{
    TColumnEx col(nullptr, true);
    TColumnFooterEx src(&col), fresh(&col), own(&col);
    src.SetColor(gfx::clRed);
    // The fresh footer never had a color assigned, so the assignment leaves it unassigned.
    fresh.Assign(src);
    EXPECT_FALSE(has(fresh.AssignedValues(), cvFooterColor));
    own.SetColor(gfx::clBlue);
    // This footer had its own color, so the assignment overwrites it with red.
    own.Assign(src);
    EXPECT_EQ(own.Color(), gfx::clRed);
}

TEST(Footers, PaintedAtTheBottomWithTheRunningSum)
{
    JournalGrid j(4);
    j.grid.SumList().SetActive(true);
    j.grid.SetFooterRowCount(1);
    j.grid.Columns()[2]->Footer().SetValueType(fvtSum);
    QString footerText;
    // Captures the footer text of the IZM column while the grid paints its footer cells.
    j.grid.OnDrawFooterCell = [&](TCustomDBGridEx* g, int, int, TColumnEx* c, const gfx::TRect&, TGridDrawState) {
        if (c->FieldName() == "IZM")
            footerText = g->GetFooterValue(0, c);
    };
    j.show();
    // Repainting at once makes the draw handler run before the check.
    j.grid.viewport()->repaint();
    // 0 + 0.05 + 0.1 + null
    EXPECT_EQ(footerText, rtl::FloatToStr(0.15));
    // Appending 0.2 raises the running sum from 0.15 to 0.35 on the next paint.
    j.ds->AppendRecord({"2026.12.31 00:00:00", "X", 0.2, "VELT-A", 5});
    j.grid.viewport()->repaint();
    EXPECT_EQ(footerText, rtl::FloatToStr(0.35));
}

TEST(Footers, MoneyShownAsMoney)
{
    auto ds = values({1.5, 2.0, QVariant()});
    auto* v = dynamic_cast<TFloatField*>(ds->FieldByName("V"));
    ASSERT_NE(v, nullptr);
    v->SetCurrency(true);
    TDataSource src(ds.get());
    TDBGridEx g;
    g.SetDataSource(&src);
    g.SumList().SetActive(true);
    g.SetFooterRowCount(1);
    TColumnEx* c = g.Columns().Add();
    c->SetFieldName("V");
    c->Footer().SetValueType(fvtSum);
    const rtl::TFormatSettings& fs = rtl::formatSettings();
    // A currency field shows its sum in currency format, with 15 digits and the settings' currency
    // decimals.
    EXPECT_EQ(g.GetFooterValue(0, c), rtl::FloatToStrF(3.5, rtl::TFloatFormat::ffCurrency, 15, fs.CurrencyDecimals));
    // A display format still wins.
    v->SetDisplayFormat("0.000");
    // Once a display format is set, it is used instead of the currency format.
    EXPECT_EQ(g.GetFooterValue(0, c), rtl::FormatFloat("0.000", 3.5));
}

/*
 * These tests cover the report component, its data sets and its control helpers. They check the
 * report's defaults, its variable categories and its object lookup across pages; how a printer is
 * chosen and rejected; the string table; the record ranges and band data sources of data sets;
 * name resolution of data sets and fields; and the enabling and hit-testing of widgets. Tests that
 * need a current report set the global CurReport and clear it at their end.
 */
#include "reportfixture.h"

#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "report/rpBandType.h"
#include "report/rpComponents.h"
#include "report/rpControls.h"
#include "report/rpDBDataSet.h"
#include "report/rpDataHelpers.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace rptest;

TEST(ReportComponent, DefaultsVariablesAndObjects)
{
    TrpReport report;
    EXPECT_TRUE(report.ShowProgress);
    EXPECT_TRUE(report.ModalPreview);
    EXPECT_TRUE(report.ModifyPrepared);
    EXPECT_EQ(report.PreviewButtons, rpAllPreviewButtons);
    EXPECT_EQ(report.FileName, QStringLiteral("Untitled"));

    // A name with a leading space is a variable of the category above it, and a name without one
    // starts a category. This gives categories Journal (0: Date, Operator) and Act (1: Number).
    report.SetVars({QStringLiteral("Journal"), QStringLiteral(" Date"), QStringLiteral(" Operator"), QStringLiteral("Act"),
                    QStringLiteral(" Number")});
    QStringList list;
    report.GetCategoryList(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Journal"), QStringLiteral("Act")}));
    report.GetVarList(1, list);
    EXPECT_EQ(list, QStringList{QStringLiteral("Number")});
    report.GetVarList(0, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Date"), QStringLiteral("Operator")}));
    // FindVariable returns the index in the full list, so "Date" is at 1, just after "Journal".
    // The lookup is case-sensitive, so "date" gives -1.
    EXPECT_EQ(report.FindVariable(QStringLiteral("Date")), 1);
    EXPECT_EQ(report.FindVariable(QStringLiteral("date")), -1);
    // Only categories 0 and 1 exist, so asking for category 2 raises ErpError.
    EXPECT_THROW(report.GetVarList(2, list), ErpError);

    CurReport = &report;
    report.Pages->Add();
    TrpPage* second = report.Pages->Add();
    auto* memo = new TrpMemoView;
    memo->Name = QStringLiteral("Memo1");
    second->Objects.append(std::unique_ptr<TrpView>(memo));
    // FindObject searches every page and ignores case, so "memo1" finds the memo on the second
    // page.
    EXPECT_EQ(report.FindObject(QStringLiteral("memo1")), memo);
    EXPECT_EQ(report.FindObject(QStringLiteral("memo2")), nullptr);
    CurReport = nullptr;
}

TEST(ReportComponent, PrinterChoiceFromTheFile)
{
    // The scripted port collects message-box texts, which is how the test shows that a rejected
    // printer opens no window.
    ctl::TScriptedMessageBoxPort boxes;
    TrpReport report;
    CurReport = &report;
    const int before = Prn().PrinterIndex;
    report.PrintToDefault = true;
    // With PrintToDefault set, the printer name from the file is ignored; an unknown name also
    // leaves the printer index unchanged.
    report.SetPrinterTo(QStringLiteral("default PRINTER"));
    EXPECT_EQ(Prn().PrinterIndex, before);
    report.PrintToDefault = false;
    report.SetPrinterTo(QStringLiteral("no such printer"));
    EXPECT_EQ(Prn().PrinterIndex, before);
    report.Pages->Add();
    try {
        // Printer index 99 is not valid, so ChangePrinter must raise ErpError and leave the
        // current printer as it was.
        report.ChangePrinter(before, 99);
        ADD_FAILURE() << "a printer that is not there was taken";
    } catch (const ErpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Printer selected is not valid"));
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()); // the engine raises; a window tells
    EXPECT_EQ(Prn().PrinterIndex, before);
    report.ChangePrinter(before, Prn().DefaultIndex);
    EXPECT_EQ(report.Pages->Pages(0)->pgWidth, 2100);
    CurReport = nullptr;
}

TEST(ReportComponent, StringTable)
{
    // Each id maps to a fixed English text; an id without a text, such as 55193, gives an empty
    // string.
    EXPECT_EQ(rpLoadStr(55077), QStringLiteral("Report title"));
    EXPECT_EQ(rpLoadStr(55098), QStringLiteral("None"));
    EXPECT_EQ(rpLoadStr(55110), QStringLiteral("Page#"));
    EXPECT_EQ(rpLoadStr(55130), QStringLiteral("Text"));
    EXPECT_EQ(rpLoadStr(55175), QStringLiteral("mm.dd.yy"));
    EXPECT_EQ(rpLoadStr(55182), QStringLiteral("h:nn"));
    EXPECT_EQ(rpLoadStr(55200), QStringLiteral("An error occured during calculating"));
    EXPECT_EQ(rpLoadStr(55337), QStringLiteral("0"));
    EXPECT_EQ(rpLoadStr(55193), QString());
    EXPECT_EQ(rpBandNames(btGroupFooter), QStringLiteral("Group footer"));
    EXPECT_EQ(rpBoolFormat(1), QStringLiteral("No;Yes"));
}

// Each test gets a table "Query" with one DATE field holding the records a, b, c and d. It is
// wrapped in rpDBDataSet1, and both are registered on the owner fmReport, with CurReport pointing
// at the report while the fixture lives.
class DataSets : public ::testing::Test {
protected:
    DataSets() : owner(QStringLiteral("fmReport")), report(&owner)
    {
        CurReport = &report;
        query.AddFieldDef(QStringLiteral("DATE"), ftString, 19);
        query.Open();
        for (const char* d : {"a", "b", "c", "d"})
            query.AppendRecord({QString::fromLatin1(d)});
        owner.Add(QStringLiteral("Query"), &query);
        rpDataSet.SetName(QStringLiteral("rpDBDataSet1"));
        rpDataSet.SetDataSet(&query);
        owner.Add(QStringLiteral("rpDBDataSet1"), &rpDataSet);
    }
    ~DataSets() override { CurReport = nullptr; }

    QStringList walk(TrpDataset& d)
    {
        QStringList seen;
        d.Init();
        // The limit of 20 records ends the walk even when a data set never reports Eof.
        for (d.First(); !d.Eof() && seen.size() < 20; d.Next())
            seen << query.FieldByName(QStringLiteral("DATE"))->AsString();
        d.Exit();
        return seen;
    }

    TrpOwner owner;
    TMemDataSet query;
    TrpDBDataSet rpDataSet;
    TrpReport report;
};

TEST_F(DataSets, RangesOfADatabaseDataSet)
{
    EXPECT_EQ(walk(rpDataSet), (QStringList{"a", "b", "c", "d"}));
    query.First();
    query.Next(); // "b" is current when the report starts
    // With rbCurrent and reCurrent, the walk covers only the record that is current when the
    // report starts, and the table stays on it afterwards.
    rpDataSet.RangeBegin = rbCurrent;
    rpDataSet.RangeEnd = reCurrent;
    EXPECT_EQ(walk(rpDataSet), QStringList{"b"});
    EXPECT_EQ(query.FieldByName(QStringLiteral("DATE"))->AsString(), QStringLiteral("b"));
    rpDataSet.RangeBegin = rbFirst;
    // reCount counts from the first record, so a RangeEndCount of 2 yields a then b.
    rpDataSet.RangeEnd = reCount;
    rpDataSet.RangeEndCount = 2;
    EXPECT_EQ(walk(rpDataSet), (QStringList{"a", "b"}));
}

TEST_F(DataSets, UserDataSetsAndBandSources)
{
    TrpUserDataset three;
    three.RangeEnd = reCount;
    three.RangeEndCount = 3;
    int n = 0;
    three.Init();
    for (three.First(); !three.Eof(); three.Next())
        ++n;
    EXPECT_EQ(n, 3);
    // The handler forces eof once RecNo reaches 1. RecNo 0 is counted, Next moves to RecNo 1, and
    // the loop stops, so n is 1.
    three.OnCheckEOF = [](TrpDataset* d, bool& eof) { eof = eof || d->RecNo >= 1; };
    n = 0;
    for (three.First(); !three.Eof(); three.Next())
        ++n;
    EXPECT_EQ(n, 1);

    // A numeric source creates a new data set of five records that the returned handle owns. The
    // name of a report data set returns that component without ownership, the name of a plain
    // table such as "Query" raises ErpError, and an unknown name gives null.
    TrpBandDataSet five = rpBandDataSource(QStringLiteral("5"));
    ASSERT_TRUE(five && five.Owned());
    n = 0;
    for (five->First(); !five->Eof(); five->Next())
        ++n;
    EXPECT_EQ(n, 5);
    TrpBandDataSet named = rpBandDataSource(QStringLiteral("rpDBDataSet1"));
    EXPECT_EQ(named.get(), &rpDataSet);
    EXPECT_FALSE(named.Owned());
    named->Exit();
    EXPECT_THROW(rpBandDataSource(QStringLiteral("Query")), ErpError);
    EXPECT_EQ(rpBandDataSource(QStringLiteral("Nothing")).get(), nullptr);
}

TEST_F(DataSets, LastOfDataSetAndDataSourceWinsAndNamesResolve)
{
    TDataSource source;
    source.SetDataSet(&query);
    TrpDBDataSet d;
    d.SetName(QStringLiteral("rpX"));
    d.SetDataSet(&query);
    // A data set and a data source exclude each other. Setting one clears the other, and
    // GetDataSet then resolves through the source to the query.
    d.SetDataSource(&source);
    EXPECT_EQ(d.DataSet(), nullptr);
    EXPECT_EQ(d.GetDataSet(), &query);
    d.SetDataSet(&query);
    EXPECT_EQ(d.DataSource(), nullptr);
    // Notification about the query drops the reference, so GetDataSet must raise an error naming
    // the data set rpX.
    d.Notification(&query);
    try {
        d.GetDataSet();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to open dataset rpX"));
    }

    TDataSet* ds = nullptr;
    TField* f = nullptr;
    // A field can be named with a quoted field name, with the owner name in front, or on its own
    // when ds already holds the table.
    rpGetDataSetAndField(QStringLiteral("Query.\"DATE\""), ds, f);
    EXPECT_EQ(ds, &query);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FieldName(), QStringLiteral("DATE"));
    ds = nullptr;
    rpGetDataSetAndField(QStringLiteral("fmReport.rpDBDataSet1.DATE"), ds, f);
    EXPECT_TRUE(f);
    rpGetDataSetAndField(QStringLiteral("DATE"), ds = &query, f);
    EXPECT_TRUE(f);
    EXPECT_EQ(rpGetDataSet(QStringLiteral("rpDBDataSet1")), &query);
    QStringList names;
    // Asked from its own owner, the data set is listed by its bare name; asked from fmOther, it
    // comes back with its owner's name in front.
    rpGetComponents(&owner, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("rpDBDataSet1")});
    TrpOwner other(QStringLiteral("fmOther"));
    rpGetComponents(&other, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("fmReport.rpDBDataSet1")});

    // Removing the data set component that the report names leaves the property empty.
    auto* repeated = new TrpDBDataSet;
    // Deleting the component the report names must leave report.Dataset empty rather than pointing
    // at freed memory.
    report.Dataset = repeated;
    delete repeated;
    EXPECT_TRUE(report.Dataset.isNull());
}

TEST(ControlHelpers, EnableControlsAndControlAtPos)
{
    QWidget parent;
    parent.resize(200, 200);
    auto* label = new QLabel(QStringLiteral("L"), &parent);
    auto* edit = new QLineEdit(&parent);
    // Disabling the controls also sets their disabled palette colours: gray text for the label and
    // button-face background for the edit.
    rpEnableControls({label, edit}, false);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText), gfx::ToQColor(gfx::clGrayText));
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base), gfx::ToQColor(gfx::clBtnFace));
    rpEnableControls({label, edit}, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), gfx::ToQColor(gfx::clWindow));

    label->setGeometry(10, 10, 50, 50);
    edit->setGeometry(30, 30, 50, 50);
    // Where two children overlap, the one created later is returned.
    EXPECT_EQ(rpControlAtPos(&parent, QPoint(40, 40)), edit); // the later of two overlapping
    EXPECT_EQ(rpControlAtPos(&parent, QPoint(15, 15)), label);
    EXPECT_EQ(rpControlAtPos(&parent, QPoint(150, 150)), nullptr);
    auto* box = new QWidget(&parent);
    box->setGeometry(100, 100, 80, 80);
    auto* inner = new QLabel(QStringLiteral("i"), box);
    inner->setGeometry(5, 5, 20, 20);
    // The search descends into nested widgets. A point inside box but not on inner, such as (170,
    // 170), gives null rather than the box itself.
    EXPECT_EQ(rpControlAtPos(&parent, QPoint(110, 110)), inner);
    EXPECT_EQ(rpControlAtPos(&parent, QPoint(170, 170)), nullptr);
    EXPECT_EQ(rpGetWindowsVersion(), QStringLiteral("NT"));
}

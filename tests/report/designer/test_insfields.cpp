// Insert DB fields: the data sets of the program's forms, the fields chosen, and the text views and bands
// laid out for them.
#include "designerfixture.h"
#include "designerdialogs.h"
#include "report/rpCtrls.h"

#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "report/designer/rpInsertFieldsForm.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"

#include <QAction>
#include <QMenu>
#include "platform/graphics/Bitmap.h"
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace destest;

namespace {

// Tests the designer's Insert DB fields tool. Its dialog lists data sets from a form owner and a
// data module, and on OK it lays out memo views on the page, optionally with bold headers and
// bands. The fixture builds two in-memory data sets, wraps one in a report data set on Form1 and
// registers them with their owners. Insert scripts the dialog and starts the tool from its menu
// entry, or calls InsFieldsClick when no entry matches. Texts and BandTypes read back, in page
// order, the memos and band types that landed on the page.
class InsertFieldsTest : public DesignerTest {
protected:
    InsertFieldsTest()
    {
        // Widths 20, 60 and 200 add up to 280 characters, too many to fit across the page, so the
        // horizontal layout must scale.
        people.AddFieldDef("FAM", ftString, 20);
        people.AddFieldDef("NAME", ftString, 60);
        people.AddFieldDef("NOTE", ftString, 200);
        people.Open();
        // FAM's header shows this display label, not the field name.
        people.FieldByName("FAM")->SetDisplayLabel(QString::fromUtf8("Фамилия"));
        cities.AddFieldDef("CITY", ftString, 10);
        cities.Open();
        // rpPeople gives people a report data set that a band can bind to. cities has none.
        rpPeople.SetDataSet(&people);
        form1.Add("People", &people);
        form1.Add("rpPeople", &rpPeople);
        module.Add("Cities", &cities);
    }

    // Runs the tool through its menu item: the data set, the fields (clicked with Ctrl) and the options.
    void Insert(const QString& dataSet, const QStringList& fields, bool horizontal, bool headers, bool bands)
    {
        // A script for this one dialog only.
        DialogScript script;
        script.Then([&](QDialog& d) {
            auto* sets = Child<QComboBox>(d, "DatasetCB");
            sets->setCurrentIndex(sets->findText(dataSet));
            auto* list = Child<QListWidget>(d, "FieldsL");
            // Ctrl keeps the earlier picks, so every named field ends up selected together.
            for (const QString& f : fields)
                ClickItem(list, f, Qt::ControlModifier);
            // Horizontal and headers start on and bands off, so an option is clicked only to leave
            // its default.
            if (!horizontal)
                ClickOn(Child<QRadioButton>(d, "VertRB"));
            if (!headers)
                ClickOn(Child<QCheckBox>(d, "HeaderCB"));
            if (bands)
                ClickOn(Child<QCheckBox>(d, "BandCB"));
            ClickOn(Child<QPushButton>(d, "Button1"));
        });
        QAction* tool = nullptr;
        for (QAction* a : form->MastMenu->actions())
            if (a->text() == QStringLiteral("Insert DB fields"))
                tool = a;
        if (tool)
            tool->trigger();
        else
            form->InsFieldsClick(); // a later designer of this program has no tools of its own
    }
    QList<TrpView*> Texts() const
    {
        QList<TrpView*> t;
        for (TrpView* v : page->Objects)
            if (v->Typ == gtMemo)
                t.append(v);
        return t;
    }
    QList<int> BandTypes() const
    {
        QList<int> t;
        for (TrpView* v : page->Objects)
            if (v->Typ == gtBand)
                t.append(v->FrameTyp & 0xFF);
        return t;
    }

    TrpOwner form1{QStringLiteral("Form1")};
    TrpOwner module{QStringLiteral("DataModule1"), TrpOwner::DataModule};
    TMemDataSet people;
    TMemDataSet cities;
    TrpDBDataSet rpPeople;
    DialogScript guard{DialogScript::FailUnscripted};
};

} // namespace

TEST_F(InsertFieldsTest, TheDialogListsTheProgramsDataSetsAndTheirFields)
{
    DialogScript script;
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Insert fields"));
        auto* sets = Child<QComboBox>(d, "DatasetCB");
        // Listed as owner.name, Form1 first. rpPeople, although added to Form1, is not among them.
        ASSERT_EQ(sets->count(), 2);
        EXPECT_EQ(sets->itemText(0), QStringLiteral("Form1.People"));
        EXPECT_EQ(sets->itemText(1), QStringLiteral("DataModule1.Cities"));
        auto* list = Child<QListWidget>(d, "FieldsL");
        // People is chosen at open, and its three fields are listed.
        EXPECT_EQ(list->count(), 3);
        EXPECT_TRUE(Child<QRadioButton>(d, "HorzRB")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(d, "HeaderCB")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(d, "BandCB")->isChecked());
        ExpectLaidOutCleanly(&d, "insert-fields");
        sets->setFocus();
        // Down moves to the next data set, which refills the field list with its one field.
        QTest::keyClick(sets, Qt::Key_Down);
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("CITY"));
        // OK with nothing chosen inserts nothing and records nothing.
        ClickOn(Child<QPushButton>(d, "Button1"));
    });
    form->InsFieldsClick();
    EXPECT_TRUE(page->Objects.isEmpty());
    // Nothing inserted means no undo step either.
    EXPECT_EQ(form->UndoBufferLength, 0);
}

TEST_F(InsertFieldsTest, FieldsSideBySideGetBoldHeadersAboveAndFitThePrintableWidth)
{
    Insert("Form1.People", {"FAM", "NAME", "NOTE"}, true, true, false);
    const QList<TrpView*> t = Texts();
    ASSERT_EQ(t.size(), 6);
    const int left = page->LeftMargin(), top = page->TopMargin();
    const int grid = form->GridSize;
    QList<TrpMemoView*> headers, data;
    for (TrpView* v : t)
        (static_cast<TrpMemoView*>(v)->Font.Style() & gfx::fsBold ? headers : data).append(static_cast<TrpMemoView*>(v));
    ASSERT_EQ(headers.size(), 3);
    ASSERT_EQ(data.size(), 3);
    // A header uses the display label when one is set, otherwise the field name.
    EXPECT_EQ(headers[0]->Memo, QStringList{QString::fromUtf8("Фамилия")});
    EXPECT_EQ(headers[1]->Memo, QStringList{"NAME"});
    // Data memos read [owner.dataset."FIELD"].
    EXPECT_EQ(data[2]->Memo, QStringList{"[Form1.People.\"NOTE\"]"});
    EXPECT_EQ(headers[0]->x, left);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(headers[i]->y, top);
        // The data row sits 72 units below the header row.
        EXPECT_EQ(data[i]->y, top + 72);
        EXPECT_EQ(headers[i]->x, data[i]->x);
        EXPECT_LE(headers[i]->dx, data[i]->dx) << "a header is cut to its field";
        EXPECT_TRUE(data[i]->Selected);
        if (i > 0) {
            // Neighbours may not overlap by a full grid step or more.
            EXPECT_GT(data[i]->x, data[i - 1]->x + data[i - 1]->dx - grid);
        }
    }
    // 280 characters do not fit across: the row is scaled to end inside the right margin.
    EXPECT_LE(data[2]->x + data[2]->dx, page->RightMargin());
    // The row also ends within three grid steps of the margin, so it is shrunk to fit, not cut
    // short.
    EXPECT_GT(data[2]->x + data[2]->dx, page->RightMargin() - 3 * grid);
    EXPECT_EQ(SelectedCount(), 6);
    EXPECT_TRUE(BandTypes().isEmpty());
    // One step undoes it all.
    EXPECT_EQ(form->UndoBufferLength, 1);
    form->Undo(form->UndoBuffer);
    EXPECT_TRUE(page->Objects.isEmpty());
}

TEST_F(InsertFieldsTest, FieldsDownwardsWithABandBoundToTheReportDataSet)
{
    people.FieldByName("NOTE")->SetDisplayWidth(300); // too wide to be a width: six characters
    Insert("Form1.People", {"FAM", "NOTE"}, false, false, true);
    const QList<TrpView*> t = Texts();
    ASSERT_EQ(t.size(), 2);
    const int grid = form->GridSize;
    EXPECT_EQ(t[0]->x, t[1]->x);
    // Vertically, each text starts one grid step under the bottom of the one above.
    EXPECT_EQ(t[1]->y, t[0]->y + t[0]->dy + grid);
    gfx::TBitmap b(8, 8);
    b.Canvas().Font().Assign(static_cast<TrpMemoView*>(t[1])->Font);
    // NOTE's width is the width of six '=' in the memo's font, rounded down to the grid; e.g. 70
    // on a grid of 8 gives 64.
    EXPECT_EQ(t[1]->dx, b.Canvas().TextWidth("======") / grid * grid);
    ASSERT_EQ(BandTypes(), QList<int>{btMasterData});
    // The band comes first among the page objects.
    TrpView* band = page->Objects[0];
    // The band names the report data set over people, prefixed with its owner.
    EXPECT_EQ(band->FormatStr, QStringLiteral("Form1.rpPeople"));
    EXPECT_EQ(band->y, page->TopMargin());
    // The band reaches down to the bottom of the last text.
    EXPECT_EQ(band->y + band->dy, t[1]->y + t[1]->dy);
    EXPECT_TRUE(band->Name.startsWith("MasterData"));
    // The two texts and the band are all left selected.
    EXPECT_EQ(SelectedCount(), 3);
}

TEST_F(InsertFieldsTest, BandsWithHeadersAddAPageHeaderOnlyWhereThereIsNone)
{
    Insert("DataModule1.Cities", {"CITY"}, true, true, true);
    // With headers and bands on, the header row gets a page header band and the data row a master
    // data band.
    EXPECT_EQ(BandTypes(), (QList<int>{btPageHeader, btMasterData}));
    // The master data band starts at the data row, 72 below the top margin.
    EXPECT_EQ(page->Objects[1]->y, page->TopMargin() + 72);
    EXPECT_EQ(page->Objects[1]->FormatStr, QString()) << "no report data set reads the cities";
    // The second run finds the page header and adds only another master data band.
    Insert("DataModule1.Cities", {"CITY"}, true, true, true);
    EXPECT_EQ(BandTypes(), (QList<int>{btPageHeader, btMasterData, btMasterData}));
}

TEST_F(InsertFieldsTest, TheReportsOwnFormNamesItsDataSetsWithoutTheForm)
{
    report->Owner = &form1;
    // From its own owner a report data set goes by its bare name; from another owner the form
    // prefixes it. A data set no report data set wraps gives an empty name.
    EXPECT_EQ(FindDataSetName(&form1, &people), QStringLiteral("rpPeople"));
    EXPECT_EQ(FindDataSetName(&module, &people), QStringLiteral("Form1.rpPeople"));
    EXPECT_EQ(FindDataSetName(&form1, &cities), QString());
    // The dialog now lists People without "Form1.", and the texts and the band drop the prefix
    // too.
    Insert("People", {"FAM"}, true, false, true);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_EQ(Texts()[0]->Memo, QStringList{"[People.\"FAM\"]"});
    EXPECT_EQ(page->Objects[0]->FormatStr, QStringLiteral("rpPeople"));
    // Cleared so the report no longer points at form1 once the test ends.
    report->Owner = nullptr;
}

// What the in-place editor takes for the current cell: the cell-parameter events' colour, font and
// read-only state, the field's edit mask, the column's input method; texts typed outside a pick list
// going through the column's not-in-list handler; the editor following the cell's shown text; the
// column's own DropDown and its lookup display fields; fonts following the parent.
#include "GridFixture.h"
#include "grid/DBGridInplaceEdit.h"
#include "platform/controls/EditMask.h"
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

struct Editing : JournalGrid {
    Editing() : JournalGrid(3)
    {
        grid.SetOptions(bit(dgTitles) | bit(dgIndicator) | bit(dgColLines) | bit(dgRowLines) | bit(dgTabs)
                        | bit(dgEditing));
        grid.SetAllowedOperations(bit(alopUpdateEx));
    }
    QVariant value(const char* f) { return ds->FieldByName(f)->Value(); }
};

} // namespace

TEST(EditorCellParams, EventsColourTheEditorAndMakeItReadOnly)
{
    Editing g;
    bool sawEditMode = false;
    g.col("FIO")->SetOnGetCellParams([&](TColumnEx*, bool editMode, TColCellParamsEx& p) {
        sawEditMode = sawEditMode || editMode;
        p.Background = gfx::clRed;
        p.ReadOnly = true;
    });
    g.grid.OnGetCellParams = [](TCustomDBGridEx*, TColumnEx* c, gfx::TFont& font, gfx::TColor&, TGridDrawState) {
        if (c->FieldName() == "FIO")
            font.SetStyle(gfx::fsBold);
    };
    TDBGridInplaceEdit* e = g.edit("FIO");
    ASSERT_TRUE(e);
    EXPECT_TRUE(sawEditMode) << "the column's event is asked for editing";
    EXPECT_EQ(e->palette().color(QPalette::Base), gfx::ToQColor(gfx::clRed));
    EXPECT_TRUE(e->font().bold());
    EXPECT_TRUE(e->isReadOnly());
    EXPECT_TRUE(e->ReadOnlyChanged()) << "the events, not the column, made it read-only";
    // The editor's pixels show the colour too.
    const QImage shown = e->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() - 3), gfx::ToQColor(gfx::clRed));
    const QString before = g.ds->FieldByName("FIO")->AsString();
    e->selectAll();
    key(e, Qt::Key_X, {}, "x");
    EXPECT_EQ(e->text(), before) << "a read-only cell takes no typing";
    key(e, Qt::Key_Return, {}, "\r");
    EXPECT_EQ(g.ds->FieldByName("FIO")->AsString(), before);

    // A cell no event touches keeps the column's own look.
    key(g.vp(), Qt::Key_Escape);
    e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->palette().color(QPalette::Base), gfx::ToQColor(g.col("PRIBOR")->Color()));
    EXPECT_FALSE(e->font().bold());
    EXPECT_FALSE(e->isReadOnly());
    EXPECT_FALSE(e->ReadOnlyChanged());
}

TEST(EditorCellParams, TheFieldsEditMaskReachesTheEditor)
{
    Editing g;
    g.ds->FieldByName("DATA_IZM")->SetEditMask("0000.00.00 00:00:00;1;_");
    TDBGridInplaceEdit* e = g.edit("DATA_IZM");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->inputMask(), "9999.99.99 99:99:99;_");
    e->setCursorPosition(0);
    key(e, Qt::Key_Q, {}, "q");
    EXPECT_EQ(e->text(), g.ds->FieldByName("DATA_IZM")->AsString()) << "a letter does not fit the mask";
    // The next cell has no mask, and its own length limit and text.
    key(g.vp(), Qt::Key_Escape);
    e = g.edit("FIO");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->inputMask().isEmpty());
    EXPECT_EQ(e->maxLength(), 40);
    EXPECT_EQ(e->text(), g.ds->FieldByName("FIO")->AsString());
    // A key-list column edits picks, never through the field's mask.
    key(g.vp(), Qt::Key_Escape);
    const QStringList picks{"первый", "второй"}, keys{"1", "2"};
    g.col("NUM_VIDOH")->SetPickList(&picks);
    g.col("NUM_VIDOH")->SetKeyList(&keys);
    g.ds->FieldByName("NUM_VIDOH")->SetEditMask("000;1;_");
    e = g.edit("NUM_VIDOH");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->inputMask().isEmpty());
}

TEST(EditorCellParams, EditMasksBecomeTheLineEditorsMasks)
{
    struct Case { const char* ours; const char* editors; };
    const Case cases[] = {
        {"", ""},
        {"!99/99/00;1;_", "00/00/99;_"},
        {"LLL-aaa", "AAA-nnn;_"},
        {"ll0;0;*", "aa9;*"},
        {"Cc#", "Xx#;_"},
        {">LL<ll<>CC", ">AA<aa!XX;_"},
        {"\\A\\\\0", "\\A\\\\9;_"},
        {"0_0", "9 9;_"},
        {"(000)", "(999);_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctl::InputMaskOf(QString::fromUtf8(c.ours)), QString::fromUtf8(c.editors)) << c.ours;
}

TEST(EditorCellParams, TextsOutsideAPickListGoThroughTheNotInListHandler)
{
    const QStringList picks{"первый", "второй"}, keys{"1", "2"};
    // Key pick list, handler set: the typed text is kept and the handler's value is what is written.
    {
        Editing g;
        TColumnEx* c = g.col("NUM_VIDOH");
        c->SetPickList(&picks);
        c->SetKeyList(&keys);
        QString asked;
        c->OnNotInList = [&](TColumnEx*, const QString& text, QVariant& value, bool&) {
            asked = text;
            value = 9;
        };
        TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
        ASSERT_TRUE(e);
        e->selectAll();
        key(e, Qt::Key_unknown, {}, QString::fromUtf8("ч"));
        EXPECT_EQ(e->text(), QString::fromUtf8("ч"));
        key(e, Qt::Key_Return, {}, "\r");
        EXPECT_EQ(asked, QString::fromUtf8("ч")) << "asked before anything was written";
        EXPECT_EQ(g.value("NUM_VIDOH").toInt(), 9);
    }
    // Key pick list, no handler: the typed text is not kept, and nothing takes the value's place.
    {
        Editing g;
        TColumnEx* c = g.col("NUM_VIDOH");
        c->SetPickList(&picks);
        c->SetKeyList(&keys);
        TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
        ASSERT_TRUE(e);
        e->selectAll();
        key(e, Qt::Key_unknown, {}, QString::fromUtf8("ч"));
        EXPECT_EQ(e->text(), QString::fromUtf8("первый"));
        key(e, Qt::Key_Home);
        key(e, Qt::Key_Delete);
        key(e, Qt::Key_Return, {}, "\r");
        EXPECT_EQ(g.value("NUM_VIDOH"), QVariant(1)) << "the value stays, never a silent null";
    }
    // Plain pick list, handler set: free text is typed, and the handler says what it stands for.
    {
        Editing g;
        const QStringList instruments{"VELT-A", "VELT-B"};
        TColumnEx* c = g.col("PRIBOR");
        c->SetPickList(&instruments);
        QString asked;
        c->OnNotInList = [&](TColumnEx*, const QString& text, QVariant& value, bool&) {
            asked = text;
            value = QStringLiteral("VELT-") + text.toUpper();
        };
        TDBGridInplaceEdit* e = g.edit("PRIBOR");
        ASSERT_TRUE(e);
        e->selectAll();
        key(e, Qt::Key_Z, {}, "z");
        EXPECT_EQ(e->text(), "z");
        key(e, Qt::Key_Return, {}, "\r");
        EXPECT_EQ(asked, "z");
        EXPECT_EQ(g.value("PRIBOR").toString(), "VELT-Z");
        // A pick is written as it is, without asking.
        asked.clear();
        key(g.vp(), Qt::Key_F2);
        e->selectAll();
        key(e, Qt::Key_V, {}, "v");
        key(e, Qt::Key_Return, {}, "\r");
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(g.value("PRIBOR").toString(), "VELT-A");
    }
}

TEST(EditorCellParams, TheEditorFollowsTheCellsShownText)
{
    // Keys and picks cross: the key 1 shows "2" and the key 2 shows "1".
    Editing g;
    const QStringList picks{"2", "1"}, keys{"1", "2"};
    TColumnEx* c = g.col("NUM_VIDOH");
    c->SetPickList(&picks);
    c->SetKeyList(&keys);
    TDBGridInplaceEdit* e = g.edit("NUM_VIDOH");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->text(), "2");
    g.ds->Edit();
    g.ds->FieldByName("NUM_VIDOH")->SetValue(2);  // the field's text now equals the editor's
    EXPECT_EQ(e->text(), "1") << "the cell shows another pick";
}

TEST(EditorCellParams, InputMethodOfTheColumnOrTheGrid)
{
    Editing g;
    TColumnEx* fio = g.col("FIO");
    fio->SetImeMode(imDontCare);
    EXPECT_FALSE(has(fio->AssignedValues(), cvImeMode)) << "the default is not taken as the column's own";
    g.grid.SetImeMode(imSAlpha);
    EXPECT_EQ(fio->ImeMode(), imSAlpha);
    TDBGridInplaceEdit* e = g.edit("FIO");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->inputMethodHints() & Qt::ImhPreferLatin);
    EXPECT_TRUE(e->testAttribute(Qt::WA_InputMethodEnabled));
    key(g.vp(), Qt::Key_Escape);
    fio->SetImeMode(imDisable);
    fio->SetImeName("any");
    EXPECT_EQ(fio->ImeName(), "any");
    e = g.edit("FIO");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(e->inputMethodHints() & Qt::ImhPreferLatin);
    key(g.vp(), Qt::Key_Escape);
    e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->testAttribute(Qt::WA_InputMethodEnabled)) << "another column follows the grid again";
}

TEST(EditorCellParams, ColumnDropDownOpensItsEditorsList)
{
    Editing g;
    const QStringList instruments{"VELT-A", "VELT-B"};
    g.col("PRIBOR")->SetPickList(&instruments);
    g.col("FIO")->SetPickList(&instruments);
    g.col("PRIBOR")->DropDown();  // no editor yet: nothing
    TDBGridInplaceEdit* e = g.edit("PRIBOR");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->ListVisible());
    g.col("FIO")->DropDown();
    EXPECT_FALSE(e->ListVisible()) << "the editor is on another column";
    g.col("PRIBOR")->DropDown();
    EXPECT_TRUE(e->ListVisible());
    key(e, Qt::Key_Escape);
}

TEST(EditorCellParams, LookupDisplayFieldsFollowTheLookupResult)
{
    TMemDataSet instruments, acts;
    instruments.AddFieldDef("ID", ftInteger);
    instruments.AddFieldDef("NAME", ftString, 20);
    instruments.Open();
    acts.AddFieldDef("PRIBOR_ID", ftInteger);
    acts.AddLookupField("PRIBOR", ftString, 20, "PRIBOR_ID", &instruments, "ID", "NAME");
    acts.Open();
    TDataSource source;
    source.SetDataSet(&acts);
    TDBGridEx grid;
    grid.SetDataSource(&source);
    grid.Columns().Clear();
    TColumnEx* c = grid.Columns().Add();
    c->SetFieldName("PRIBOR");
    EXPECT_EQ(c->LookupDisplayFields(), "NAME");
    c->SetLookupDisplayFields("NAME");
    EXPECT_FALSE(has(c->AssignedValues(), cvLookupDisplayFields));
    c->SetLookupDisplayFields("NAME;ID");
    EXPECT_EQ(c->LookupDisplayFields(), "NAME;ID");
    TColumnEx* plain = grid.Columns().Add();
    plain->SetFieldName("PRIBOR_ID");
    EXPECT_TRUE(plain->LookupDisplayFields().isEmpty());
}

TEST(EditorCellParams, TitleAndFooterFontsFollowTheParentsFont)
{
    QWidget form;
    form.resize(500, 300);
    auto* grid = new TDBGridEx(&form);
    grid->resize(480, 280);
    form.show();
    QApplication::processEvents();
    QFont f("DejaVu Serif");
    f.setPointSize(13);
    form.setFont(f);
    QApplication::processEvents();
    for (gfx::TFont* font : {&grid->Font(), &grid->TitleFont(), &grid->FooterFont()}) {
        EXPECT_EQ(font->Name(), "DejaVu Serif");
        EXPECT_EQ(font->Size(), 13);
    }
    EXPECT_TRUE(grid->ParentFont());
    // The parent's font is not one the footer was given: it still follows the grid's own.
    grid->Font().SetSize(11);
    EXPECT_EQ(grid->FooterFont().Size(), 11);
    f.setPointSize(13);
    form.setFont(f);
    QApplication::processEvents();
    grid->SetParentFont(true);
    EXPECT_EQ(grid->FooterFont().Size(), 13);
    // A title font of the grid's own ends following the parent.
    grid->TitleFont().SetSize(20);
    EXPECT_FALSE(grid->ParentFont());
    f.setPointSize(9);
    form.setFont(f);
    QApplication::processEvents();
    EXPECT_EQ(grid->TitleFont().Size(), 20);
    EXPECT_EQ(grid->FooterFont().Size(), 13);
    // So does a footer font of the grid's own, given whole or changed in place.
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "given whole" : "changed in place");
        grid->SetParentFont(true);
        ASSERT_TRUE(grid->ParentFont());
        if (whole) {
            gfx::TFont own;
            own.SetName("Arial");
            own.SetSize(17);
            grid->SetFooterFont(own);
        } else {
            grid->FooterFont().SetName("Arial");
            grid->FooterFont().SetSize(17);
        }
        EXPECT_FALSE(grid->ParentFont());
        f.setPointSize(f.pointSize() == 9 ? 10 : 9);
        form.setFont(f);
        QApplication::processEvents();
        EXPECT_EQ(grid->FooterFont().Name(), "Arial");
        EXPECT_EQ(grid->FooterFont().Size(), 17);
    }
}

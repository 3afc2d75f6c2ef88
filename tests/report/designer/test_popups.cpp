// The view items of the designer's pop-up menu: which items each kind of view adds, what they toggle, and
// the text views' format and font commands.
#include "dialogsupport.h"

#include "report/designer/rpFmtForm.h"
#include "report/designer/rpFontForm.h"
#include "report/designer/rpViewPopups.h"
#include "report/rpObjEditorForm.h"
#include "report/rpCtrls.h"
#include "report/rpObjects.h"
#include "report/rpPictureView.h"
#include "report/rpStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace destest;

namespace {

// A text view of a class of its own (an add-in kind of text).
class TaggedText : public TrpMemoView {
public:
    // Only the class name differs from a plain memo, so the tests can select views of two text
    // classes together.
    QString ClassName() const override { return QStringLiteral("TTaggedText"); }
};

class PopupTest : public EngineDesignerTest {
protected:
    // Opens the pop-up for the selection; the view items, separators as "-".
    QStringList Items()
    {
        // Popup1Popup builds the view items for the current selection. The window's own items take
        // the first seven actions, so reading starts at index 7.
        form->Popup1Popup();
        QStringList texts;
        const QList<QAction*> all = form->Popup1->actions();
        for (int i = 7; i < all.size(); ++i)
            texts.append(all[i]->isSeparator() ? QStringLiteral("-") : all[i]->text());
        return texts;
    }
    QAction* Item(const QString& text) { return PopupItem(text); }
    TrpPictureView* Picture(int x, int y)
    {
        // A 40 x 40 picture view owned by the page; the returned pointer is only for the test's
        // use.
        auto* p = new TrpPictureView;
        p->SetBounds(x, y, 40, 40);
        p->CreateUniqueName();
        page->Objects.append(std::unique_ptr<TrpView>(p));
        return p;
    }
    DialogScript script;
};

// Builds expected item texts from string ids, with 0 standing for a separator. For example,
// texts({0, 55190}) gives "-" followed by that string.
QStringList texts(std::initializer_list<int> ids)
{
    QStringList list;
    for (int id : ids)
        list.append(id == 0 ? QStringLiteral("-") : rpLoadStr(id));
    return list;
}

} // namespace

TEST_F(PopupTest, EachBandTypeGetsItsItems)
{
    // Most bands start with a separator and item 55190. The page footer starts without them, and
    // the overlay, column and cross data and footer bands get no items at all.
    const QStringList stretched = texts({0, 55190});
    const struct {
        int type;
        QStringList items;
    } cases[] = {
        {btReportTitle, stretched + texts({55194, 55196})},
        {btReportSummary, stretched + texts({55194, 55196})},
        {btPageHeader, stretched + texts({55230})},
        {btPageFooter, texts({55230, 55231})},
        {btMasterHeader, stretched + texts({55196, 55232})},
        {btMasterData, stretched + texts({55194, 55195, 55196})},
        {btMasterFooter, stretched + texts({55194, 55196})},
        {btDetailHeader, stretched + texts({55196, 55232})},
        {btDetailData, stretched + texts({55194, 55195, 55196})},
        {btDetailFooter, stretched + texts({55194, 55196})},
        {btSubDetailHeader, stretched + texts({55196, 55232})},
        {btSubDetailData, stretched + texts({55194, 55196})},
        {btSubDetailFooter, stretched + texts({55194, 55196})},
        {btOverlay, {}},
        {btColumnHeader, {}},
        {btColumnFooter, {}},
        {btGroupHeader, stretched + texts({55194, 55196, 55232})},
        {btGroupFooter, stretched + texts({55196})},
        {btCrossHeader, stretched + texts({55232})},
        {btCrossData, {}},
        {btCrossFooter, {}},
    };
    // Each band is removed after its case, so exactly one band is selected in each case and the
    // next case starts with none.
    for (const auto& c : cases) {
        TrpBandView* band = Band(c.type, 100, 40);
        Select({band});
        EXPECT_EQ(Items(), c.items) << rpBandNames(c.type).toStdString();
        // The selection is emptied first, so it never names a band that has left the page.
        Select({});
        page->Objects.removeAt(page->Objects.indexOf(band));
    }
}

TEST_F(PopupTest, SeveralViewsGetItemsOnlyWhenTheyAreOfOneKind)
{
    TrpMemoView* memo = Memo(10, 10, 60, 20);
    // A text view of another class, owned by the page like the others.
    auto* tagged = new TaggedText;
    tagged->SetBounds(10, 40, 60, 20);
    tagged->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(tagged));
    TrpPictureView* picture = Picture(100, 10);
    TrpPictureView* picture2 = Picture(150, 10);
    TrpBandView* b1 = Band(btMasterData, 200, 40);
    TrpBandView* b2 = Band(btDetailData, 260, 40);
    // The memo items: two items, a separator, then three more.
    const QStringList memoItems = texts({55191, 55334, 0, 55190, 55192, 55335});

    Select({memo});
    EXPECT_EQ(Items(), memoItems);
    Select({memo, tagged});
    EXPECT_EQ(Items(), memoItems) << "two text classes are both text views";
    Select({memo, picture});
    EXPECT_EQ(Items(), QStringList());
    Select({picture, picture2});
    EXPECT_EQ(Items(), texts({0, 55190, 55197, 55198}));
    Select({b1, b2});
    EXPECT_EQ(Items(), QStringList()) << "bands only one at a time";

    // Every opening starts from the window's own items.
    Select({memo});
    // Opening twice must not pile up items. The second call gives the same list, and the menu
    // holds the seven fixed actions plus these.
    Items();
    EXPECT_EQ(Items(), memoItems);
    EXPECT_EQ(form->Popup1->actions().size(), 7 + memoItems.size());
}

TEST_F(PopupTest, FlagItemsToggleTheirBitOnEverySelectedView)
{
    TrpMemoView* a = Memo(10, 10, 60, 20);
    TrpMemoView* b = Memo(10, 40, 60, 20);
    // a starts with flags 0 and b with flags 8.
    a->Flags = 0;
    b->Flags = 8;
    Select({a, b});
    QAction* wrap = Item(rpLoadStr(55192));
    ASSERT_TRUE(wrap);
    // The check mark follows b, the topmost view, whose flags 8 lack bit 2, the bit this item
    // toggles.
    EXPECT_FALSE(wrap->isChecked());
    const int undo = form->UndoBufferLength;
    // The click sets bit 2 on both views: 0 becomes 2 and 8 becomes 10. It adds one undo step.
    wrap->trigger();
    EXPECT_EQ(a->Flags, 2);
    EXPECT_EQ(b->Flags, 10);
    EXPECT_EQ(form->UndoBufferLength, undo + 1);
    Item(rpLoadStr(55335))->trigger(); // b is the topmost: its Auto size is on, so the click clears it
    EXPECT_EQ(a->Flags, 2);
    EXPECT_EQ(b->Flags, 2);
    // One undo step per click.
    const QString aName = a->Name, bName = b->Name;
    // Undo reverses only the last click, so b gets back its 10. Views are then read from the page
    // by name rather than through the old pointers.
    form->Undo(form->UndoBuffer);
    auto flags = [this](const QString& name) {
        for (TrpView* v : objects())
            if (v->Name == name)
                return int(v->Flags);
        return -1;
    };
    EXPECT_EQ(flags(bName), 10);

    // The state after the undo is what saving and reloading keeps.
    auto copy = Reloaded();
    EXPECT_EQ(Find(*copy, aName)->Flags, 2);
    EXPECT_EQ(Find(*copy, bName)->Flags, 10);
}

TEST_F(PopupTest, KeepAspectRatioIsGreyedWhileThePictureIsNotStretched)
{
    TrpPictureView* p = Picture(10, 10);
    // Keep-aspect is set but stretch is not, so the item is greyed and unchecked.
    p->Flags = pfKeepAspect;
    Select({p});
    QAction* aspect = Item(rpLoadStr(55198));
    EXPECT_FALSE(aspect->isEnabled());
    EXPECT_FALSE(aspect->isChecked());
    // Stretching sets pfStretch beside the existing bit. The item is fetched again so its state
    // reflects the new flags.
    Item(rpLoadStr(55190))->trigger();
    EXPECT_EQ(p->Flags, pfKeepAspect | pfStretch);
    aspect = Item(rpLoadStr(55198));
    EXPECT_TRUE(aspect->isEnabled());
    EXPECT_TRUE(aspect->isChecked());
    aspect->trigger();
    // Clicking keep-aspect clears only its own bit.
    EXPECT_EQ(p->Flags, pfStretch);
}

TEST_F(PopupTest, PageFooterItemsSetTheBitsOfThatBand)
{
    TrpBandView* footer = Band(btPageFooter, 900, 40);
    footer->Flags = 0;
    Select({footer});
    // Item 55231 sets bit 32. Item 55230 toggles bit 16, so 32 becomes 48, then 32 again.
    Item(rpLoadStr(55231))->trigger();
    EXPECT_EQ(footer->Flags, 32);
    Item(rpLoadStr(55230))->trigger();
    EXPECT_EQ(footer->Flags, 48);
    Item(rpLoadStr(55230))->trigger();
    EXPECT_EQ(footer->Flags, 32);
    EXPECT_EQ(Find(*Reloaded(), footer->Name)->Flags, 32);
}

TEST_F(PopupTest, FontCopiesOnlyWhatTheAuthorChangedInTheDialog)
{
    TrpMemoView* a = Memo(10, 10, 60, 20);
    TrpMemoView* b = Memo(10, 40, 60, 20);
    TrpMemoView* c = Memo(10, 70, 60, 20);
    // Three different fonts, so each case can show which fields reach all three views.
    const gfx::TFont fonts[] = {gfx::TFont("Liberation Serif", 10, gfx::fsBold),
                                gfx::TFont("DejaVu Sans", 12, 0, gfx::clBlack),
                                // The topmost: a regular font by a name not installed here.
                                gfx::TFont("Arial", 8, 0, gfx::clRed)};
    TrpMemoView* views[] = {a, b, c};
    // Select-all before typing replaces the old text instead of adding to it.
    const auto typeInto = [](QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    };
    // Each case changes some fields in the dialog, then checks that every view kept its own value
    // for each other field. An untouched OK leaves all three fonts as they were, not copies of the
    // topmost font.
    const struct {
        const char* what;
        std::function<void(TrpFontForm*)> input;
        std::function<void(TrpMemoView*, const gfx::TFont& was)> expect;
    } cases[] = {
        {"accepted untouched", [](TrpFontForm*) {},
         [](TrpMemoView* m, const gfx::TFont& was) {
             EXPECT_EQ(m->Font.Name(), was.Name());
             EXPECT_EQ(m->Font.Size(), was.Size());
             EXPECT_EQ(m->Font.Style(), was.Style());
             EXPECT_EQ(m->Font.Color(), was.Color());
             EXPECT_EQ(m->Font.Charset(), was.Charset());
         }},
        {"the size typed", [&](TrpFontForm* d) { typeInto(d->FontSize->lineEdit(), "14"); },
         [](TrpMemoView* m, const gfx::TFont& was) {
             EXPECT_EQ(m->Font.Size(), 14);
             EXPECT_EQ(m->Font.Name(), was.Name());
             EXPECT_EQ(m->Font.Style(), was.Style());
             EXPECT_EQ(m->Font.Color(), was.Color());
         }},
        {"bold, colour and character set by keys",
         [](TrpFontForm* d) {
             d->Bold->setFocus();
             QTest::keyClick(d->Bold, Qt::Key_Space);
             d->FontColor->setFocus();
             QTest::keyClick(d->FontColor, Qt::Key_Down);
             d->FontCharset->setFocus();
             QTest::keyClick(d->FontCharset, Qt::Key_End);
         },
         [](TrpMemoView* m, const gfx::TFont& was) {
             EXPECT_EQ(m->Font.Style(), gfx::fsBold) << "the style the author set";
             EXPECT_EQ(m->Font.Color(), gfx::clLime) << "the colour after red";
             EXPECT_EQ(m->Font.Charset(), gfx::OEM_CHARSET) << "the last character set";
             EXPECT_EQ(m->Font.Name(), was.Name());
             EXPECT_EQ(m->Font.Size(), was.Size());
         }},
    };
    // The fonts are reset before each case, so no case builds on the one before.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 3; ++i)
            views[i]->Font = fonts[i];
        Select({a, b, c});
        QString shownName;
        script.Then<TrpFontForm>([&](TrpFontForm* d) {
            shownName = d->FontName->currentText();
            EXPECT_TRUE(d->FontColor->isVisible() && d->FontCharset->isVisible()) << "colour and character set offered";
            k.input(d);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        });
        Item(rpLoadStr(55334))->trigger();
        // The dialog shows the topmost font's name even though that font is not installed.
        EXPECT_EQ(shownName, "Arial") << "the dialog shows the topmost view's font as it is";
        for (int i = 0; i < 3; ++i)
            k.expect(views[i], fonts[i]);
    }

    // The last run types a name, then cancels with Button2.
    script.Then<TrpFontForm>([&](TrpFontForm* d) {
        typeInto(d->FontName->lineEdit(), "Liberation Sans");
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    });
    const int steps = form->UndoBufferLength;
    // FileModified is cleared first, so the check below proves the cancelled dialog did not set
    // it.
    form->FileModified = false;
    Item(rpLoadStr(55334))->trigger();
    EXPECT_EQ(a->Font.Name(), "Liberation Serif") << "cancelled";
    EXPECT_EQ(form->UndoBufferLength, steps) << "a cancelled dialog leaves no step to undo";
    EXPECT_FALSE(form->FileModified);
}

TEST_F(PopupTest, TheTextToolBarFollowsTheFontChosenInTheDialog)
{
    TrpMemoView* m = Memo(100, 100, 80, 20);
    m->Font = gfx::TFont("DejaVu Sans", 10);
    QString sizeBefore;
    // A right click on the view selects it and opens the pop-up menu, whose "Font..." opens the dialog.
    script.Menu([&](QMenu& menu) {
        sizeBefore = form->C3->currentText();
        for (QAction* a : menu.actions())
            if (a->text() == rpLoadStr(55334))
                a->trigger();
    });
    script.Then<TrpFontForm>([](TrpFontForm* d) {
        d->FontSize->lineEdit()->setFocus();
        QTest::keyClick(d->FontSize->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->FontSize->lineEdit(), "14");
        d->Bold->setFocus();
        QTest::keyClick(d->Bold, Qt::Key_Space);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    // The view spans 100 to 180 by 100 to 120, so the right click at (110, 110) lands on it.
    Hover(110, 110);
    surface->MDown(Qt::RightButton, Qt::NoModifier, 110, 110);
    surface->MUp(Qt::RightButton, Qt::NoModifier, 110, 110);
    // Exactly one dialog ran, the font dialog reached from the menu.
    ASSERT_EQ(script.Shown.size(), 1) << "the font dialog ran";
    EXPECT_EQ(sizeBefore, "10");
    ASSERT_EQ(m->Font.Size(), 14);
    EXPECT_EQ(form->C3->currentText(), "14") << "the size box shows the size the dialog gave";
    EXPECT_TRUE(form->FnB1->Down()) << "and the bold button the style";
}

TEST_F(PopupTest, VariableFormatGoesToEverySelectedTextView)
{
    TrpMemoView* a = Memo(10, 10, 60, 20);
    TrpMemoView* b = Memo(10, 40, 60, 20);
    // Only b has a format, so the values the dialog receives show whose format it starts from.
    b->Format = 0x01020000;
    b->FormatStr = "#,##0.00";
    Select({a, b});
    qint32 givenFormat = 0;
    QString givenStr;
    script.Then<TrpFmtForm>([&](TrpFmtForm* f) {
        givenFormat = f->Format;
        givenStr = f->Edit1->text();
        f->Format = 0x01000200;
        f->Edit1->setText("0.0");
        f->Button1->click();
    });
    Item(rpLoadStr(55191))->trigger();
    // The dialog starts from b's values, and OK writes the new format to both views, replacing a's
    // as well.
    EXPECT_EQ(givenFormat, 0x01020000);
    EXPECT_EQ(givenStr, "#,##0.00");
    for (TrpMemoView* m : {a, b}) {
        EXPECT_EQ(m->Format, 0x01000200);
        EXPECT_EQ(m->FormatStr, "0.0");
    }
    auto copy = Reloaded();
    EXPECT_EQ(Find(*copy, a->Name)->FormatStr, "0.0");
}

// ---- add-in objects ------------------------------------------------------------------------------------

namespace {

class StampView : public TrpView {
public:
    // BaseName gives the names CreateUniqueName builds for stamps.
    StampView() { BaseName = QStringLiteral("Stamp"); }
    QString ClassName() const override { return QStringLiteral("TStampView"); }
    // Draws nothing; these tests never look at the drawing.
    void Draw(gfx::TCanvas*, const TrpRenderState&) const override {}
};

class StampEditor : public TrpObjEditorForm {
public:
    using TrpObjEditorForm::TrpObjEditorForm;
    // Records the edited view's name instead of showing a window, so the test can see which view
    // reached this editor.
    void ShowEditor(TrpView* view) override { edited.append(view->Name); }
    static inline QStringList edited;
};

void registerStamp()
{
    // Registering happens once per process, since the object registry outlives each test.
    static bool done = false;
    if (done)
        return;
    done = true;
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::darkRed);
    // The entry gives the class name, a factory for the view, the glyph, the caption and a factory
    // for its editor.
    rpRegisterObject({"TStampView", [] { return std::make_unique<StampView>(); }, glyph, "Stamp",
                      [](QWidget* parent) { return std::make_unique<StampEditor>(parent); }});
}

} // namespace

TEST_F(PopupTest, AddInsOfOneClassShareTheViewItemsAndOpenTheirOwnEditor)
{
    registerStamp();
    auto add = [this](int y) {
        // rpCreateObject builds the view through the factory registered under "TStampView".
        std::unique_ptr<TrpView> made = rpCreateObject(gtAddIn, "TStampView");
        made->SetBounds(10, y, 40, 20);
        made->CreateUniqueName();
        return page->Objects.append(std::move(made));
    };
    TrpView* a = add(10);
    TrpView* b = add(40);
    TrpMemoView* memo = Memo(10, 70, 60, 20);
    Select({a, b});
    // Two stamps share the separator and item 55190; a stamp together with a memo gets no items.
    EXPECT_EQ(Items(), texts({0, 55190}));
    Select({a, memo});
    EXPECT_EQ(Items(), QStringList());

    Select({b});
    StampEditor::edited.clear();
    // With a stamp selected, ShowEditor goes to the registered editor, which records b.
    form->ShowEditor();
    EXPECT_EQ(StampEditor::edited, QStringList{b->Name});
}

TEST_F(PopupTest, ARightClickOpensTheMenuWithTheViewsItems)
{
    TrpMemoView* m = Memo(100, 100, 50, 20);
    m->Flags = 0;
    QStringList seen;
    // The menu script records every text except separators, then triggers item 55192.
    script.Menu([&seen](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                seen.append(a->text());
        for (QAction* a : menu.actions())
            if (a->text() == rpLoadStr(55192))
                a->trigger();
    });
    Hover(110, 110);
    surface->MDown(Qt::RightButton, Qt::NoModifier, 110, 110);
    surface->MUp(Qt::RightButton, Qt::NoModifier, 110, 110);
    // The first six texts are the window's fixed commands. Separators were skipped, so the memo's
    // items follow without their separator.
    EXPECT_EQ(seen.mid(0, 6), (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Select &all", "&Edit..."}));
    EXPECT_EQ(seen.mid(6), texts({55191, 55334, 55190, 55192, 55335}));
    // Item 55192 set bit 2 on the clicked view: 0 becomes 2.
    EXPECT_EQ(m->Flags, 2);
}

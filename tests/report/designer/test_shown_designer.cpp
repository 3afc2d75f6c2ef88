// The designer window as an author meets it: shown, with keys typed to whatever control has the focus,
// the mouse on the page and on the tool bars, closed by every way there is, and started again.
#include "designerfixture.h"

#include "common/RealPointer.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "platform/controls/Help.h"
#include "platform/controls/MessageBox.h"
#include "report/designer/rpDock.h"
#include "report/designer/rpInspForm.h"
#include "report/rpCtrls.h"
#include "platform/graphics/Bitmap.h"
#include "report/rpPictureView.h"
#include "report/rpStrings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include "report/designer/rpTabStrip.h"
#include <QTest>
#include <QWindow>
#include <cstdio>

using namespace destest;

namespace {

class ShownDesignerTest : public DesignerTest {
protected:
    ShownDesignerTest() { ShowWindow(); }
    ~ShownDesignerTest() override
    {
        if (form)
            form->hide();
    }

    void ShowWindow()
    {
        form->resize(1000, 720);
        form->move(200, 150);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(testutil::PumpUntil([this] { return form->isActiveWindow(); }, 30000));
    }

    // Keys go where the user's keys go: to the control that has the focus.
    static QWidget* Focused()
    {
        QWidget* w = QApplication::focusWidget();
        EXPECT_NE(w, nullptr) << "no control has the focus";
        return w ? w : QApplication::activeWindow();
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Focused(), key, mods); }

    // A click on the page where the view lies.
    void ClickOn(TrpView* v)
    {
        const QPoint at(v->x + v->dx / 2, v->y + v->dy / 2);
        testutil::HoverTo(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
    }

    ctl::TScriptedMessageBoxPort boxes;
};

} // namespace

TEST_F(ShownDesignerTest, ArrowKeysActOnTheSelectionWhateverControlHasTheFocus)
{
    // Each case starts from the left view selected, with the focus on one of the window's controls.
    const struct {
        const char* holder;
        std::function<QWidget*(TrpDesignerForm&)> focus;
    } holders[] = {
        {"as shown", [](TrpDesignerForm&) { return nullptr; }},
        {"page tabs", [](TrpDesignerForm& f) { return f.Tab1; }},
        {"scroll box", [](TrpDesignerForm& f) { return f.ScrollBox1; }},
        {"font name", [](TrpDesignerForm& f) { return f.C2; }},
    };
    TrpView* left = Memo(100, 100, 80, 20, "left");
    TrpView* right = Memo(300, 100, 80, 20, "right");
    form->RedrawPage();
    for (const auto& h : holders) {
        SCOPED_TRACE(h.holder);
        left->SetBounds(100, 100, 80, 20);
        ClickOn(left);
        ASSERT_TRUE(left->Selected);
        if (QWidget* w = h.focus(*form)) {
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testutil::PumpUntil([w] { return QApplication::focusWidget() == w; }, 30000));
        }
        const int scrolled = form->ScrollBox1->verticalScrollBar()->value();
        Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(left->x, 102) << "Ctrl+Right moves by a pixel";
        Key(Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(left->dy, 21) << "Shift+Down grows by a pixel";
        EXPECT_EQ(form->ScrollBox1->verticalScrollBar()->value(), scrolled) << "the page did not scroll";
        EXPECT_EQ(form->Tab1->currentIndex(), 0);
        Key(Qt::Key_Right);
        EXPECT_TRUE(right->Selected) << "Right selects the next view to the right";
        EXPECT_FALSE(left->Selected);
        Key(Qt::Key_Left);
        EXPECT_TRUE(left->Selected);
    }
}

TEST_F(ShownDesignerTest, AFrameWidthOrFontSizeTypedAndEnteredIsOneStepToUndo)
{
    auto* m = Memo(100, 100, 80, 20, "text");
    ClickOn(m);
    const int before = form->UndoBufferLength;
    QTest::mouseClick(form->E1, Qt::LeftButton);
    ASSERT_TRUE(testutil::PumpUntil([this] { return QApplication::focusWidget() == form->E1; }, 30000));
    form->E1->selectAll();
    QTest::keyClicks(Focused(), "2,5");
    Key(Qt::Key_Left); // editing keys stay with the field
    Key(Qt::Key_Delete);
    EXPECT_EQ(objects().size(), 1) << "Delete in the field deletes no view";
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(m->FrameWidth, 2.0);
    EXPECT_EQ(form->UndoBufferLength, before + 1);
    EXPECT_NE(QApplication::focusWidget(), form->E1) << "the width applied, the field lets the focus go";

    form->C3->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testutil::PumpUntil([this] { return QApplication::focusWidget() == form->C3; }, 30000));
    form->C3->lineEdit()->selectAll();
    QTest::keyClicks(Focused(), "14");
    Key(Qt::Key_Return);
    EXPECT_EQ(static_cast<TrpMemoView*>(m)->Font.Size(), 14);
    EXPECT_EQ(form->UndoBufferLength, before + 2);
    // With the focus back on the window the arrows move the view again.
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(m->x, 101);
}

TEST_F(ShownDesignerTest, EscapeNeverClosesAndEveryCloseAsksAboutUnsavedChanges)
{
    auto* m = Memo(100, 100, 80, 20, "text");
    ClickOn(m);
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(form->FileModified);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes.Count(), 0);

    // The title bar's close button, Alt+F4 and the Close button all ask; Cancel keeps the window.
    const std::function<void()> closes[] = {
        [this] { form->windowHandle()->close(); },
        [this] { QTest::mouseClick(form->ExitB, Qt::LeftButton); },
        [this] { form->N10->trigger(); },
    };
    for (const auto& close : closes) {
        boxes.Answer(ctl::IDCANCEL);
        close();
        EXPECT_TRUE(form->isVisible());
    }
    ASSERT_EQ(boxes.Count(), 3);
    for (const auto& asked : boxes.AskedSoFar()) {
        EXPECT_EQ(asked.text, QStringLiteral("Save changes to Untitled?"));
        EXPECT_EQ(asked.buttons(), ctl::MB_YESNOCANCEL);
    }
    // No drops the changes and closes.
    boxes.Answer(ctl::IDNO);
    QTest::mouseClick(form->ExitB, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);

    // Saved work closes without a question.
    ShowWindow();
    form->FileModified = false;
    form->windowHandle()->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.Count(), 4);
}

TEST_F(ShownDesignerTest, ThePositionBoxFollowsTheDrawnRectangleAndShowsItsTextsWhole)
{
    form->SetUnits(ruMM);
    QTest::mouseClick(form->OB2, Qt::LeftButton);
    ASSERT_TRUE(form->OB2->Down());
    testutil::HoverTo(surface, QPoint(90, 180));
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(90, 180));
    QTest::mouseMove(surface, QPoint(270, 360));
    EXPECT_EQ(form->PBox1->Text(0), QStringLiteral("25.00; 50.00"));
    EXPECT_EQ(form->PBox1->Text(1), QStringLiteral("50.00; 50.00"));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(270, 360));

    // A picture shown larger than it is: the scale as well, every text whole and clear of the next.
    auto* picture = new TrpPictureView;
    picture->SetBounds(3600, 3600, 1800, 400);
    const gfx::TBitmap bitmap(1000, 200);
    picture->Picture.SetGraphic(&bitmap);
    picture->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(picture));
    Select({picture});
    EXPECT_EQ(form->PBox1->Text(0), QStringLiteral("1000.00; 1000.00"));
    EXPECT_EQ(form->PBox1->Text(2), QStringLiteral("% 180,200"));
    const QFontMetrics fm(form->PBox1->font());
    int end = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect r = form->PBox1->TextRect(i);
        EXPECT_GE(r.width(), fm.horizontalAdvance(form->PBox1->Text(i)));
        EXPECT_TRUE(form->PBox1->rect().contains(r));
        EXPECT_GT(r.left(), end);
        end = r.right();
    }
    EXPECT_GT(form->StatusContent->x(), form->PBox1->geometry().right()) << "the description is not covered";
}

namespace {

// Where the tool bars and the inspector are, as the user sees them.
std::string Layout(TrpDesignerForm& f)
{
    QStringList places;
    // The tools bar is left out: only the program's first designer has tools, and each new window here is
    // a later one (its place is checked by the overlaps).
    for (TrpToolBar* bar : {f.Panel1, f.Panel2, f.Panel3, f.Panel4, f.Panel5}) {
        QString place = bar->objectName() + QLatin1Char(' ');
        if (!bar->GetVisible())
            place += QStringLiteral("hidden");
        else if (TrpFloatWindow* w = bar->GetFloatWindow())
            place += QStringLiteral("floating %1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
        else
            place += QStringLiteral("%1 %2,%3 %4x%5")
                         .arg(bar->parentWidget()->objectName())
                         .arg(bar->x())
                         .arg(bar->y())
                         .arg(bar->width())
                         .arg(bar->height());
        places.append(place);
    }
    const QRect frame = f.InspForm->frameGeometry(), client = f.InspForm->geometry();
    places.append(QStringLiteral("inspector frame %1,%2 %3x%4 client %5,%6 %7x%8")
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                      .arg(client.x()).arg(client.y()).arg(client.width()).arg(client.height()));
    for (TrpDock* dock : {f.rpDock1, f.rpDock2, f.rpDock3, f.rpDock4})
        places.append(dock->objectName() + QStringLiteral(" %1x%2").arg(dock->width()).arg(dock->height()));
    return places.join(QLatin1Char('\n')).toStdString();
}

// Docked tool bars that cover one another.
std::string Overlaps(TrpDesignerForm& f)
{
    QStringList found;
    for (TrpDock* dock : {f.rpDock1, f.rpDock2, f.rpDock3, f.rpDock4}) {
        const QList<TrpToolBar*> bars = dock->ToolBars();
        for (int i = 0; i < bars.size(); ++i)
            for (int j = i + 1; j < bars.size(); ++j)
                if (!bars[i]->isHidden() && !bars[j]->isHidden() && bars[i]->geometry().intersects(bars[j]->geometry()))
                    found.append(bars[i]->objectName() + QStringLiteral(" covers ") + bars[j]->objectName());
    }
    return found.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST_F(ShownDesignerTest, ToolBarsAndTheInspectorComeBackWhereTheyWereAfterEachRestart)
{
    // The user's own arrangement: the alignment palette floated, the inspector moved.
    form->Panel5->FloatTo(form->x() + 600, form->y() + 300);
    form->InspForm->move(40, 420);
    ASSERT_TRUE(testutil::PumpUntil([this] { return form->InspForm->isVisible(); }, 30000));
    const std::string first = Layout(*form);
    EXPECT_EQ(Overlaps(*form), "");
    for (int restart = 1; restart <= 5; ++restart) {
        SCOPED_TRACE(restart);
        form->hide();
        form->FormHide();
        // A new window reads the registry afresh, as the next start of the program does.
        form = std::make_unique<TrpDesignerForm>();
        surface = form->PageSurface;
        Show();
        ShowWindow();
        ASSERT_TRUE(testutil::PumpUntil([this] { return form->InspForm->isVisible(); }, 30000));
        const std::string now = Layout(*form);
        EXPECT_EQ(now, first);
        EXPECT_EQ(Overlaps(*form), "");
        if (restart == 5)
            std::printf("after %d restarts:\n%s\n", restart, now.c_str());
    }
}

TEST_F(ShownDesignerTest, AToolBarFloatedFromTheLeftDockShowsAllItsButtonsAndDocksAgainWhenDraggedThere)
{
    TrpToolBar* bar = form->Panel4;
    ASSERT_EQ(bar->Dock(), form->rpDock2);
    const QSize docked = bar->size();
    bar->FloatTo(form->x() + 500, form->y() + 300);
    TrpFloatWindow* window = bar->GetFloatWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testutil::PumpUntil([window] { return window->isVisible(); }, 30000));
    for (TrpSpeedButton* b : rpSpeedButtons(bar)) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window, QPoint(0, 0)), b->size())));
    }
    // Dragged by its caption onto the left dock, now an empty one-pixel edge of the window: a drop a few
    // pixels off it is taken too.
    ASSERT_EQ(form->rpDock2->width(), 1);
    const QPoint caption = window->CaptionRect().center();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, caption);
    const QPoint dock = form->rpDock2->mapToGlobal(QPoint(6, 40));
    QTest::mouseMove(window, window->mapFromGlobal(dock));
    ASSERT_EQ(bar->Dock(), form->rpDock2);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->mapFromGlobal(dock));
    EXPECT_FALSE(bar->IsFloat);
    EXPECT_EQ(bar->GetFloatWindow(), nullptr);
    EXPECT_EQ(bar->size(), docked) << "it stands in the column again, as long as it was";
    EXPECT_EQ(Overlaps(*form), "");
}

TEST_F(ShownDesignerTest, UndoAndRedoAreTheKeysEveryAuthorPresses)
{
    auto* m = Memo(100, 100, 80, 20, "text");
    ClickOn(m);
    EXPECT_EQ(form->StatusContent->text(), m->Name + QStringLiteral(": text"));
    Key(Qt::Key_Delete);
    ASSERT_TRUE(objects().isEmpty());
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(objects().size(), 1) << "Ctrl+Z brings the deleted view back";
    EXPECT_EQ(objects()[0]->Memo, QStringList{"text"});
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(form->StatusContent->text(), QString()) << "nothing is selected: nothing is described";
    // Both redo keys.
    for (const QKeyCombination redo : {Qt::ControlModifier | Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z}) {
        Key(redo.key(), redo.keyboardModifiers());
        EXPECT_TRUE(objects().isEmpty()) << "redone";
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(objects().size(), 1);
    }
    // In a text field Ctrl+Z is the field's own.
    ClickOn(objects()[0]);
    QTest::mouseClick(form->E1, Qt::LeftButton);
    ASSERT_TRUE(testutil::PumpUntil([this] { return QApplication::focusWidget() == form->E1; }, 30000));
    const int steps = form->UndoBufferLength;
    QTest::keyClicks(Focused(), "5");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->UndoBufferLength, steps);
    EXPECT_EQ(objects().size(), 1);
}

TEST_F(ShownDesignerTest, AFontSizePickedFromTheListIsOneStepToUndo)
{
    auto* m = static_cast<TrpMemoView*>(Memo(100, 100, 80, 20, "text"));
    auto* other = Memo(300, 100, 80, 20, "other");
    ClickOn(m);
    const int before = form->UndoBufferLength;
    // The list dropped down with the mouse, a size picked in it, then a click elsewhere on the page.
    QTest::mouseClick(form->C3, Qt::LeftButton, Qt::NoModifier,
                      QPoint(form->C3->width() - 6, form->C3->height() / 2));
    QAbstractItemView* list = form->C3->view();
    ASSERT_TRUE(testutil::PumpUntil([list] { return list->isVisible(); }, 30000)) << "the list did not drop down";
    const QModelIndex size14 = list->model()->index(form->C3->findText("14"), 0);
    list->scrollTo(size14);
    const QPoint at = list->visualRect(size14).center();
    testutil::HoverTo(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(testutil::PumpUntil([list] { return !list->isVisible(); }, 30000));
    EXPECT_EQ(m->Font.Size(), 14);
    ClickOn(other);
    ClickOn(m);
    EXPECT_EQ(form->UndoBufferLength, before + 1);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(static_cast<TrpMemoView*>(objects()[0])->Font.Size(), 10) << "one undo gives the old size back";
}

TEST_F(ShownDesignerTest, TheFontListDropsDown170PixelsWideWithTheOutlineMarkBesideOutlineFonts)
{
    ClickOn(Memo(100, 100, 80, 20, "text"));
    // One name drawn as a font that is not an outline font.
    form->C2->setItemData(1, 0, rpFontTypeRole);
    QTest::mouseClick(form->C2, Qt::LeftButton);
    QAbstractItemView* list = form->C2->view();
    ASSERT_TRUE(testutil::PumpUntil([list] { return list->isVisible(); }, 30000)) << "the list did not drop down";
    EXPECT_LT(form->C2->width(), 170);
    EXPECT_EQ(list->window()->width(), 170);
    list->scrollToTop();
    const QImage shown = list->viewport()->grab().toImage();
    const QImage& mark = form->ImageList2[0];
    auto marked = [&](int row) {
        const QRect item = list->visualRect(list->model()->index(row, 0));
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) == 255 &&
                    shown.pixel(item.left() + x, item.top() + 1 + y) != mark.pixel(x, y))
                    return false;
        return true;
    };
    ASSERT_TRUE(form->C2->itemData(0, rpFontTypeRole).toInt() & rpTrueTypeFont) << "the machine's fonts are outline fonts";
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    QTest::keyClick(list, Qt::Key_Escape);
}

TEST_F(ShownDesignerTest, TheHelpPointerShowsTheTopicOfTheControlClickedNext)
{
    ctl::TScriptedHelpPort help;
    form->InspectorWindow()->hide(); // nothing stands over the controls pressed
    form->RegisterObject(form->ImageList2[0], QStringLiteral("An add-in"), gtAddIn + 2);
    TrpSpeedButton* addIn = rpSpeedButtons(form->Panel4).last();
    // The press that ends the help pointer reaches the window that holds the mouse, wherever it is.
    auto pressOn = [this](QWidget* control) {
        const QPoint at = control->mapTo(form.get(), control->rect().center());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    };
    const struct {
        const char* how;
        std::function<void()> start;
        QWidget* control;
        int topic;
    } cases[] = {
        {"the button", [this] { QTest::mouseClick(form->HelpBtn, Qt::LeftButton); }, form->OB2, 430},
        {"Shift+F1", [] { Key(Qt::Key_F1, Qt::ShiftModifier); }, form->AlB1, 411},
        {"the menu", [this] { PickMenu(form->HelpMenu, {form->N35}); }, form->OB5, 433},
        {"Shift+F1", [] { Key(Qt::Key_F1, Qt::ShiftModifier); }, addIn, 435},
        {"Shift+F1", [] { Key(Qt::Key_F1, Qt::ShiftModifier); }, form->C3, 408},
        {"Shift+F1", [] { Key(Qt::Key_F1, Qt::ShiftModifier); }, form->OB1, 429},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.control->objectName().toStdString());
        c.start();
        EXPECT_TRUE(form->HelpPointerMode());
        EXPECT_TRUE(form->HelpBtn->Down());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
        EXPECT_EQ(QWidget::mouseGrabber(), form.get());
        help.Asked.clear();
        pressOn(c.control);
        EXPECT_FALSE(form->HelpPointerMode());
        EXPECT_FALSE(form->HelpBtn->Down());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        ASSERT_EQ(help.Asked.size(), 1u);
        EXPECT_EQ(help.Asked[0].Context, c.topic);
        EXPECT_EQ(help.Asked[0].HelpFile, QStringLiteral("RPuser.hlp"));
        EXPECT_EQ(help.Asked[0].Language, ctl::TLanguage::English);
    }
    // The help button itself names no topic; F1 opens the contents.
    help.Asked.clear();
    Key(Qt::Key_F1, Qt::ShiftModifier);
    pressOn(form->HelpBtn);
    EXPECT_TRUE(help.Asked.empty());
    EXPECT_FALSE(form->HelpPointerMode());
    Key(Qt::Key_F1);
    ASSERT_EQ(help.Asked.size(), 1u);
    EXPECT_TRUE(help.Asked[0].Contents);
    PickMenu(form->HelpMenu, {form->N22});
    ASSERT_EQ(help.Asked.size(), 2u);
    EXPECT_TRUE(help.Asked[1].Contents);
    EXPECT_EQ(help.Asked[1].HelpFile, QStringLiteral("RPuser.hlp"));
}

TEST_F(ShownDesignerTest, PasteAfterScrollingPutsTheGroupWhereThePageIsScrolledOffToTheGrid)
{
    form->SetGridSize(8);
    // Narrower than the page, so that it scrolls both ways.
    form->resize(600, 500);
    ASSERT_TRUE(testutil::PumpUntil([this] { return form->ScrollBox1->horizontalScrollBar()->maximum() > 100; }, 30000));
    TrpView* m = Memo(40, 40, 60, 20, "m");
    form->RedrawPage();
    ClickOn(m);
    Key(Qt::Key_Insert, Qt::ControlModifier);
    // Down by Page Down, right by a click in the scroll bar's track.
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageDown);
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QTest::mouseClick(h, Qt::LeftButton, Qt::NoModifier, QPoint(h->width() - h->height() - 4, h->height() / 2));
    ASSERT_TRUE(testutil::PumpUntil([h] { return h->value() > 20; }, 30000));
    const int vx = h->value(), vy = form->ScrollBox1->verticalScrollBar()->value();
    ASSERT_EQ(vy, 400);
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    TrpView* pasted = objects().last();
    ASSERT_NE(pasted, m);
    // The page lies 10 pixels inside the scrolled area: that much less of it is scrolled off.
    EXPECT_EQ(pasted->x, (vx - 10) / 8 * 8);
    EXPECT_EQ(pasted->y, (vy - 10) / 8 * 8);
    // On the grid line at the top left corner of what is in sight, or the one just before it.
    const QPoint onScreen = surface->mapTo(form->ScrollBox1->viewport(), QPoint(pasted->x, pasted->y));
    EXPECT_TRUE(onScreen.x() > -8 && onScreen.x() <= 0) << onScreen.x();
    EXPECT_TRUE(onScreen.y() > -8 && onScreen.y() <= 0) << onScreen.y();
}

TEST_F(ShownDesignerTest, TwentySevenPagesWrapTheirTabsOntoRowsAllInSight)
{
    for (int i = 1; i < 27; ++i)
        report->Pages->Add();
    form->SetPageTitles();
    form->SetCurPage(0);
    TrpTabStrip* tabs = form->Tab1;
    ASSERT_EQ(tabs->count(), 27);
    ASSERT_TRUE(testutil::PumpUntil([&] { return tabs->rowCount() > 1; }, 30000));
    const QRect strip = tabs->rect();
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        const QRect r = tabs->tabRect(i);
        EXPECT_TRUE(strip.contains(r)) << "a tab out of the strip";
        EXPECT_GE(r.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i))) << "its title cut";
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(tabs->tabRect(j)));
    }
    // The page lies below the strip, not under it.
    EXPECT_GE(form->ScrollBox1->geometry().top(), tabs->geometry().bottom() + 1);
    // Each tab, the first and the last among them, shows its page when clicked.
    for (int i : {26, 0, 13}) {
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
        EXPECT_EQ(form->CurPage, i);
        EXPECT_EQ(tabs->currentIndex(), i);
    }
    // Fewer pages, fewer rows, and the page comes up again.
    const int tall = tabs->height();
    while (report->Pages->Count() > 2)
        form->RemovePage(report->Pages->Count() - 1);
    EXPECT_TRUE(testutil::PumpUntil([&] { return tabs->rowCount() == 1 && tabs->height() < tall; }, 30000));
    EXPECT_EQ(form->ScrollBox1->geometry().top(), tabs->geometry().bottom() + 1);
}

TEST_F(ShownDesignerTest, TheLineToolDrawsWithAPencilWhosePointIsTheHotSpot)
{
    QTest::mouseClick(form->OB6, Qt::LeftButton);
    testutil::HoverTo(surface, QPoint(200, 200));
    ASSERT_TRUE(testutil::PumpUntil([this] { return surface->cursor().shape() == Qt::BitmapCursor; }, 30000))
        << "the cursor shape is " << surface->cursor().shape();
    const QCursor c = surface->cursor();
    const QImage picture = c.pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    const QPoint tip = c.hotSpot();
    // The point is dark and opaque; the cursor's other corners are clear.
    const QColor at = picture.pixelColor(tip);
    EXPECT_EQ(at.alpha(), 255);
    EXPECT_LT(at.lightness(), 64);
    EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() - 1).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_LT(tip.x(), picture.width() / 4);
    EXPECT_GT(tip.y(), picture.height() * 3 / 4) << "the point at the lower left";
}

// What the pointer shows as it only moves, on a real X server through the server: a flat tool button lights up under it
// and goes grey when it leaves; over a selected view its handles give the sizing pointers; with an insert tool an
// outline of the new object follows it over the page, gone while it is off the page and back when it returns.
TEST_F(ShownDesignerTest, ThePointerMovingAloneLightsButtonsSizesViewsAndCarriesTheInsertOutline)
{
    form->InspectorWindow()->hide(); // nothing stands over the page and the tool bars
    form->SetGrayedButtons(true);
    TrpSpeedButton* tool = form->OB2;
    ASSERT_TRUE(tool->Flat() && tool->GrayedInactive() && !tool->Down());
    int entered = 0, left = 0;
    tool->OnMouseEnter = [&] { ++entered; };
    tool->OnMouseLeave = [&] { ++left; };
    testutil::HoverTo(tool, tool->rect().center());
    EXPECT_TRUE(testutil::PumpUntil([&] { return tool->PaintedState() == fbsUp; }, 30000)) << "not lit under the pointer";
    EXPECT_EQ(entered, 1);
    testutil::Pointer(tool).leave();
    EXPECT_TRUE(testutil::PumpUntil([&] { return tool->PaintedState() == fbsInactive; }, 30000)) << "still lit";
    EXPECT_EQ(left, 1);

    TrpView* m = Memo(100, 100, 80, 20, "sized");
    form->RedrawPage();
    ClickOn(m);
    ASSERT_TRUE(m->Selected);
    const struct { QPoint at; TrpDesignCursor cursor; Qt::CursorShape shape; } handles[] = {
        {{180, 120}, dcSizeNWSE, Qt::SizeFDiagCursor},
        {{180, 100}, dcSizeNESW, Qt::SizeBDiagCursor},
        {{100, 110}, dcSizeWE, Qt::SizeHorCursor},
        {{140, 120}, dcSizeNS, Qt::SizeVerCursor},
        {{140, 110}, dcDefault, Qt::ArrowCursor},
    };
    for (const auto& h : handles) {
        testutil::HoverTo(surface, h.at);
        EXPECT_EQ(surface->DesignCursor(), h.cursor) << h.at.x() << "," << h.at.y();
        EXPECT_EQ(surface->cursor().shape(), h.shape) << h.at.x() << "," << h.at.y();
    }

    QTest::mouseClick(form->OB2, Qt::LeftButton);
    ASSERT_TRUE(form->OB2->Down());
    testutil::HoverTo(surface, QPoint(300, 300));
    EXPECT_TRUE(surface->OutlineShown());
    EXPECT_EQ(surface->cursor().shape(), Qt::CrossCursor);
    testutil::Pointer(surface).leave();
    EXPECT_FALSE(surface->OutlineShown()) << "the outline stayed behind on the page";
    testutil::HoverTo(surface, QPoint(320, 310));
    EXPECT_TRUE(surface->OutlineShown());
    QTest::mouseClick(form->OB1, Qt::LeftButton);
}

TEST_F(ShownDesignerTest, TheAboutBoxIsWideEnoughForItsTitle)
{
    testutil::DialogScript script;
    int width = 0, needed = 0;
    script.Then([&](QDialog& about) {
        // The title as a window manager writes it (bold) beside its four buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        needed = fm.horizontalAdvance(about.windowTitle()) + 4 * fm.height();
        width = about.width();
        EXPECT_EQ(about.windowTitle(), rpLoadStr(53540));
        QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    PickMenu(form->HelpMenu, {form->N34});
    EXPECT_GT(needed, 0);
    EXPECT_GE(width, needed);
}

TEST_F(ShownDesignerTest, ADragEndsWhenTheWindowLosesTheKeyboardWithItsButtonReleasedElsewhere)
{
    TrpView* m = Memo(100, 100, 80, 20, "dragged");
    form->RedrawPage();
    const QPoint grip(140, 110);
    testutil::HoverTo(surface, grip);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(surface, grip + QPoint(24, 0));
    ASSERT_TRUE(surface->Pressed);
    // The release reaches another window (a box over the page took it), which then takes the keyboard.
    QWidget other;
    other.resize(200, 100);
    other.show();
    QTest::mouseRelease(&other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    other.activateWindow();
    ASSERT_TRUE(testutil::PumpUntil([&other] { return other.isActiveWindow(); }, 30000));
    EXPECT_TRUE(testutil::PumpUntil([this] { return !surface->Pressed; }, 30000)) << "the drag outlives its button";
    const QRect left(m->x, m->y, m->dx, m->dy);
    // Back on the page with no button: the pointer moves alone.
    form->activateWindow();
    ASSERT_TRUE(testutil::PumpUntil([this] { return form->isActiveWindow(); }, 30000));
    testutil::HoverTo(surface, grip + QPoint(120, 80));
    EXPECT_EQ(QRect(m->x, m->y, m->dx, m->dy), left);
}

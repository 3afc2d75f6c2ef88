// A designer session on a report page with no window: its commands and histories, and which session the
// designer's names reach while sessions are made and end.
#include "report/designer/rpDesignerSession.h"
#include "report/rpBandView.h"
#include "report/rpGlobals.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpReport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class SessionTest : public ::testing::Test {
protected:
    SessionTest()
    {
        CurReport = &report;
        report.Pages->Clear();
        page = report.Pages->Add();
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(btPageHeader);
        band->SetBounds(0, 100, 600, 40);
        band->CreateUniqueName();
        page->Objects.append(std::move(band));
        a = memo(20, 110, "A");
        b = memo(120, 110, "B");
        c = memo(220, 110, "C");
        session.SetPage(&report, page, 0);
    }
    TrpMemoView* memo(int x, int y, const QString& text)
    {
        auto m = std::make_unique<TrpMemoView>();
        m->SetBounds(x, y, 80, 18);
        m->Memo = QStringList{text};
        m->CreateUniqueName();
        return page->Objects.append(std::move(m));
    }
    void select(std::initializer_list<TrpView*> views)
    {
        session.Unselect();
        for (TrpView* v : views) {
            v->Selected = true;
            ++session.SelectedCount;
        }
    }
    // The page's texts in z-order, the band as "=".
    QString texts() const
    {
        QStringList out;
        for (TrpView* v : page->Objects)
            out << (v->Typ == gtBand ? QStringLiteral("=") : v->Memo.join('\n'));
        return out.join(' ');
    }

    const TrpStateScope engine;
    TrpReport report;
    TrpPage* page = nullptr;
    TrpMemoView *a = nullptr, *b = nullptr, *c = nullptr;
    TrpDesignerSession session;
};

} // namespace

TEST_F(SessionTest, CommandsWithUndoAndRedoWorkOnThePageWithoutAWindow)
{
    // Delete two, undo, redo.
    select({a, c});
    session.ReferenceView = a;
    ASSERT_TRUE(session.AddUndoAction(acDelete));
    session.DeleteSelected();
    EXPECT_EQ(texts(), "= B");
    EXPECT_EQ(session.SelectedCount, 0);
    EXPECT_EQ(session.ReferenceView, nullptr);
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    EXPECT_EQ(texts(), "= A B C");
    EXPECT_EQ(session.UndoBufferLength, 0);
    EXPECT_EQ(session.RedoBufferLength, 1);
    ASSERT_TRUE(session.Undo(session.RedoBuffer));
    EXPECT_EQ(texts(), "= B");
    EXPECT_EQ(session.UndoBufferLength, 1);
    EXPECT_EQ(session.RedoBufferLength, 0);
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    ASSERT_EQ(texts(), "= A B C");
    // Undone deletions come back as copies.
    a = static_cast<TrpMemoView*>(page->Objects[1]);
    b = static_cast<TrpMemoView*>(page->Objects[2]);
    c = static_cast<TrpMemoView*>(page->Objects[3]);

    // Copy, paste at a point under new names, undo the paste; a new record empties the redo history.
    select({a, b});
    session.CopyToClipboard();
    EXPECT_TRUE(session.SelStatus() & ssClipboardFull);
    EXPECT_TRUE(session.SelStatus() & ssMultiple);
    session.Paste(300, 200);
    ASSERT_TRUE(session.AddUndoAction(acInsert));
    ASSERT_EQ(texts(), "= A B C A B");
    EXPECT_EQ(session.SelectedCount, 2);
    TrpView* pastedA = page->Objects[4];
    TrpView* pastedB = page->Objects[5];
    EXPECT_TRUE(pastedA->Selected && pastedB->Selected);
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(pastedA->x, 300);
    EXPECT_EQ(pastedA->y, 200);
    EXPECT_EQ(pastedB->x, 400);
    EXPECT_NE(pastedA->Name, a->Name);
    EXPECT_NE(pastedB->Name, b->Name);
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    EXPECT_EQ(texts(), "= A B C");
    EXPECT_EQ(session.RedoBufferLength, 1);

    // To the front and to the back; undo puts the order back. A band always stays under the rest.
    select({a});
    ASSERT_TRUE(session.AddUndoAction(acZOrder));
    EXPECT_EQ(session.RedoBufferLength, 0);
    session.BringToFront();
    EXPECT_EQ(texts(), "= B C A");
    select({c, page->Objects[0]});
    session.AddUndoAction(acZOrder);
    session.SendToBack();
    EXPECT_EQ(texts(), "= C B A");
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    EXPECT_EQ(texts(), "= B C A");
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    EXPECT_EQ(texts(), "= A B C");
    EXPECT_FALSE(session.Undo(session.UndoBuffer));

    // Cut: gone from the page, in the clipboard; pasted back with its own name again.
    select({b});
    session.CutToClipboard();
    EXPECT_EQ(texts(), "= A C");
    ASSERT_EQ(session.PasteList().size(), 1u);
    session.Paste(0, 0);
    EXPECT_EQ(texts(), "= A C B");
    EXPECT_EQ(session.SelStatus(), unsigned(ssMemo | ssClipboardFull));
}

TEST_F(SessionTest, UndoTakesBackOnlyTheRecordsOfItsOwnPageAndTheHistoryKeepsTheLastHundred)
{
    select({a});
    for (int i = 0; i < rpUndoDepth + 5; ++i) {
        session.AddUndoAction(acEdit);
        a->x = i;
    }
    EXPECT_EQ(session.UndoBufferLength, rpUndoDepth);
    TrpPage* second = report.Pages->Add();
    session.SetPage(&report, second, 1);
    EXPECT_FALSE(session.Undo(session.UndoBuffer));
    session.SetPage(&report, page, 0);
    ASSERT_TRUE(session.Undo(session.UndoBuffer));
    EXPECT_EQ(page->Objects[1]->x, rpUndoDepth + 3);
    // A band that may stand once on a page is not pasted onto a page that has one.
    select({page->Objects[0]});
    session.CopyToClipboard();
    session.Paste(0, 0);
    EXPECT_EQ(texts(), "= A B C");
    EXPECT_EQ(session.SelectedCount, 0);
}

TEST_F(SessionTest, TheInnermostLivingSessionIsActiveAndTheOuterComesBackHoweverItEnds)
{
    ASSERT_EQ(&TrpDesignerSession::Active(), &session);
    select({a, b});
    session.ReferenceView = a;
    session.OldRect = gfx::Rect(1, 2, 3, 4);
    session.LastStyle.FontSize = 14;
    session.CopyToClipboard();
    try {
        TrpDesignerSession inner;
        EXPECT_EQ(&TrpDesignerSession::Active(), &inner);
        // Its own selection, started from the outer's style and pasting from the outer's clipboard.
        EXPECT_EQ(SelectedCount(), 0);
        EXPECT_EQ(ReferenceView(), nullptr);
        EXPECT_EQ(LastStyle().FontSize, 14);
        EXPECT_EQ(&PasteList(), &session.PasteList());
        SelectedCount() = 7;
        ReferenceView() = c;
        OldRect() = gfx::Rect(9, 9, 9, 9);
        LastStyle().FontSize = 20;
        throw std::runtime_error("the inner designer fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(&TrpDesignerSession::Active(), &session);
    EXPECT_EQ(SelectedCount(), 2);
    EXPECT_EQ(ReferenceView(), a);
    EXPECT_EQ(OldRect(), gfx::Rect(1, 2, 3, 4));
    EXPECT_EQ(LastStyle().FontSize, 14);
    EXPECT_EQ(PasteList().size(), 2u);

    // Sessions that end out of order leave the rest of the chain whole.
    auto first = std::make_unique<TrpDesignerSession>();
    auto second = std::make_unique<TrpDesignerSession>();
    first.reset();
    EXPECT_EQ(&TrpDesignerSession::Active(), second.get());
    second.reset();
    EXPECT_EQ(&TrpDesignerSession::Active(), &session);
}

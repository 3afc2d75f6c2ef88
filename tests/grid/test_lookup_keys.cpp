// The lookup grid as a list of fifteen records taller than its window: arrow keys move from the chosen
// record wherever the list was scrolled, the sideways arrows choose while there is no horizontal bar, the
// key fields stand in for list fields not named, the special row is part of the data, and typing searches
// only a field of stored text.
#include "GridFixture.h"
#include "grid/DBLookupGridsEx.h"
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

struct LongList {
    TMemDataSet owners;
    TMemDataSet ds;
    TDataSource source;
    TDBLookupGridEx grid;

    LongList()
    {
        owners.AddFieldDef("OID", ftInteger);
        owners.AddFieldDef("ONAME", ftString, 20);
        owners.Open();
        owners.AppendRecord({1, QStringLiteral("Kappa")});
        owners.AppendRecord({2, QStringLiteral("Lambda")});
        ds.AddFieldDef("ID", ftInteger);
        ds.AddFieldDef("NAME", ftString, 30);
        ds.AddFieldDef("X", ftInteger);
        ds.AddLookupField("OWNER", ftString, 20, "X", &owners, "OID", "ONAME");
        ds.Open();
        for (int i = 0; i < 15; ++i)
            ds.AppendRecord({10 + i, QStringLiteral("Name %1").arg(char('A' + i)), 1 + i % 2});
        ds.First();
        source.SetDataSet(&ds);
        grid.resize(200, 150);
        grid.SetListSource(&source);
        grid.SetKeyField(QStringLiteral("ID"));
        grid.show();
        QApplication::processEvents();
    }
    void scrollToEnd() { grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }
    void scrollToStart() { grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum); }
};

} // namespace

TEST(LookupKeys, ArrowsMoveFromTheChosenRecordWhereverTheListWasScrolled)
{
    struct Case {
        const char* what;
        int chosen;
        bool toEnd;     // the list scrolled to its end, else to its start
        bool specRow;   // a visible special row of value 0
        bool wideColumn;  // a column wider than the grid: the horizontal bar shows
        int key;
        QVariant want;
    };
    const Case cases[] = {
        {"down from a chosen record shown, list at its end", 20, true, false, false, Qt::Key_Down, 21},
        {"up from a chosen record shown, list at its end", 20, true, false, false, Qt::Key_Up, 19},
        {"down from a chosen record shown, list at its start", 12, false, false, false, Qt::Key_Down, 13},
        {"a choice the window does not show comes back, no further", 22, false, false, false, Qt::Key_Down, 22},
        {"the first record, scrolled away, comes back", 10, true, false, false, Qt::Key_Up, 10},
        {"right chooses the next without a horizontal bar", 20, true, false, false, Qt::Key_Right, 21},
        {"left chooses the previous without a horizontal bar", 20, true, false, false, Qt::Key_Left, 19},
        {"right scrolls sideways with the bar", 12, false, false, true, Qt::Key_Right, 12},
        {"up from the chosen first record reaches the special row", 10, false, true, false, Qt::Key_Up, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongList l;
        l.grid.SetListField(QStringLiteral("NAME;X"));
        l.grid.Columns()[0]->SetWidth(c.wideColumn ? 600 : 80);
        l.grid.Columns()[1]->SetWidth(40);
        if (c.specRow) {
            l.grid.SpecRow().SetCellsText(QStringLiteral("(none)"));
            l.grid.SpecRow().SetValue(0);
            l.grid.SpecRow().SetVisible(true);
        }
        QApplication::processEvents();
        ASSERT_EQ(l.grid.HorzScrollBar().IsScrollBarVisible(), c.wideColumn);
        l.grid.SetKeyValue(c.chosen);
        c.toEnd ? l.scrollToEnd() : l.scrollToStart();
        ASSERT_EQ(l.grid.KeyValue(), c.chosen) << "scrolling chooses nothing";
        const int leftCol = l.grid.LeftCol();
        key(l.grid.viewport(), c.key);
        EXPECT_EQ(l.grid.KeyValue(), c.want);
        if (c.wideColumn) {
            EXPECT_EQ(l.grid.LeftCol(), leftCol + 1) << "scrolled instead";
        }
    }
}

TEST(LookupKeys, WithNoListFieldNamedTheKeyFieldsAreShown)
{
    LongList l;
    ASSERT_EQ(l.grid.Columns().Count(), 1);
    EXPECT_EQ(l.grid.Columns()[0]->FieldName(), "ID");
    l.grid.SetKeyValue(13);
    EXPECT_EQ(l.grid.Text(), "13");
    // Named, the list fields are shown, and the index chooses the text.
    l.grid.SetListField(QStringLiteral("NAME;X"));
    ASSERT_EQ(l.grid.Columns().Count(), 2);
    l.grid.SetListFieldIndex(1);
    EXPECT_EQ(l.grid.ListFieldIndex(), 1);
    EXPECT_EQ(l.grid.Text(), "2");
}

TEST(LookupKeys, TheSpecialRowBelongsToTheDataWithoutATitleFrame)
{
    LongList l;
    l.grid.SetListField(QStringLiteral("NAME"));
    l.grid.SpecRow().SetCellsText(QStringLiteral("(none)"));
    l.grid.SpecRow().SetValue(0);
    l.grid.SpecRow().SetColor(gfx::clYellow);
    l.grid.SpecRow().SetVisible(true);
    l.grid.SetKeyValue(11);
    QApplication::processEvents();
    const QRect spec = l.grid.CellRect(l.grid.DataToRawColumn(0), l.grid.TitleOffset() - 1);
    EXPECT_EQ(l.grid.DataRect().Top, spec.top());
    const QImage img = l.grid.viewport()->grab().toImage();
    for (const QPoint p : {spec.topLeft(), QPoint(spec.right(), spec.bottom())})
        EXPECT_EQ(img.pixelColor(p), gfx::ToQColor(gfx::clYellow)) << p.x() << "," << p.y();
}

TEST(LookupKeys, TypingSearchesOnlyAStoredTextField)
{
    // `atOnce`: the whole text comes in one key event, as an input method commits it; a character outside the
    // Basic Multilingual Plane is two UTF-16 units, which the search takes together.
    struct Case { const char* field; const char* typed; QVariant want; bool atOnce; };
    for (const Case& c : {Case{"NAME", "name c", 12, false}, Case{"NAME", "name c", 12, true},
                          Case{"NAME", "\xF0\x9F\x98\x80 s", 99, false}, Case{"OWNER", "l", 10, false}}) {
        SCOPED_TRACE(std::string(c.field) + ", " + c.typed);
        LongList l;
        l.ds.AppendRecord({99, QStringLiteral("\U0001F600 smile"), 1});
        l.grid.SetListField(QString::fromLatin1(c.field));
        l.grid.SetKeyValue(10);
        const QString typed = QString::fromUtf8(c.typed);
        if (c.atOnce) {
            key(l.grid.viewport(), Qt::Key_unknown, {}, typed);
        } else {
            for (int i = 0; i < typed.size(); ++i) {
                // A surrogate pair is one key's text.
                const int n = typed.at(i).isHighSurrogate() ? 2 : 1;
                key(l.grid.viewport(), Qt::Key_unknown, {}, typed.mid(i, n));
                i += n - 1;
            }
        }
        EXPECT_EQ(l.grid.KeyValue(), c.want);
    }
}

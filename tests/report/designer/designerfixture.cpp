/*
 * Gives each designer test a fresh report with one page and a designer form on it. It first resets
 * the shared state earlier tests may have left: the registry file, the parser, the paste list, the
 * last style and CurReport. Helpers append views straight into the shown page's object list, set
 * the selection as the form's own clicks would, and feed presses and moves to the page surface.
 * PickMenu drives the real menu bar through QTest.
 */
#include "designerfixture.h"

#include "common/RealPointer.h"
#include "common/testutil.h"
#include "report/rpParser.h"

#include <QBuffer>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace destest {

DesignerTest::DesignerTest()
{
    // Settings go to a file in the fixture's own temporary folder, set before anything reads them.
    qputenv("VELT_REGISTRY_FILE", dir.filePath("registry.ini").toLocal8Bit());
    rpTheParser();
    rpClearPasteList();
    LastStyle() = TrpLastStyle();
    report = std::make_unique<TrpReport>();
    // The pages are cleared first, so the report has exactly one page, whatever a new report
    // starts with.
    report->Pages->Clear();
    page = report->Pages->Add();
    CurReport = report.get();
    form = std::make_unique<TrpDesignerForm>();
    // The program's own designer, whatever designers the tests made before: it inserts and pastes bands.
    form->FirstInstance = true;
    surface = form->PageSurface;
    Show();
}

DesignerTest::~DesignerTest()
{
    // The form goes before the report it was shown on, and then the globals that pointed at both
    // are cleared.
    form.reset();
    report.reset();
    CurReport = nullptr;
    ::CurPage = nullptr;
    rpClearPasteList();
}

void DesignerTest::Show()
{
    CurReport = report.get();
    form->FormShow();
    // Views are added to the page the form shows, which replaces the page made in the constructor.
    page = form->Page;
    // With grid snapping off, drags land on the exact coordinates given, and no editor opens after
    // an insert.
    form->GridAlign = false;
    form->GridShow = false;
    form->EditAfterInsert = false;
}

TrpMemoView* DesignerTest::Memo(int x, int y, int w, int h, const QString& text)
{
    auto* m = new TrpMemoView;
    m->SetBounds(x, y, w, h);
    if (!text.isEmpty())
        m->Memo = text.split('\n');
    m->CreateUniqueName();
    // The page owns each view, so the returned pointer stays valid only while the view is on the
    // page.
    page->Objects.append(std::unique_ptr<TrpView>(m));
    return m;
}

TrpBandView* DesignerTest::Band(int type, int y, int h)
{
    auto* b = new TrpBandView;
    b->SetBandType(type);
    b->SetBounds(0, y, page->PrnInfo.Pgw, h);
    b->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(b));
    return b;
}

TrpLineView* DesignerTest::Line(int x, int y, int w, int h)
{
    auto* l = new TrpLineView;
    l->SetBounds(x, y, w, h);
    l->CreateUniqueName();
    page->Objects.append(std::unique_ptr<TrpView>(l));
    return l;
}

void DesignerTest::Select(std::initializer_list<TrpView*> views)
{
    form->Unselect();
    for (TrpView* v : views) {
        v->Selected = true;
        ++SelectedCount();
    }
    // There is a reference view only when exactly one view is selected.
    ReferenceView() = SelectedCount() == 1 ? *views.begin() : nullptr;
    surface->GetMultipleSelected();
    form->SelectionChanged();
}

QByteArray DesignerTest::Saved()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    report->SaveToStream(buffer);
    return buffer.data();
}

void DesignerTest::Drag(int x0, int y0, int x1, int y1, Qt::KeyboardModifiers mods, int steps)
{
    // The hover first lets the surface see the pointer where the press happens.
    Hover(x0, y0);
    surface->MDown(Qt::LeftButton, mods, x0, y0);
    for (int i = 1; i <= steps; ++i)
        surface->MMove(mods, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    surface->MUp(Qt::LeftButton, mods, x1, y1);
}

void DesignerTest::Click(int x, int y, Qt::KeyboardModifiers mods)
{
    Hover(x, y);
    surface->MDown(Qt::LeftButton, mods, x, y);
    surface->MUp(Qt::LeftButton, mods, x, y);
}

void DesignerTest::Hover(int x, int y)
{
    surface->MMove(Qt::NoModifier, x, y);
}

void DesignerTest::PickMenu(QMenu* menu, std::initializer_list<QAction*> path)
{
    QMenuBar* bar = form->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    for (QAction* item : path) {
        // Each level waits up to 30 seconds for its menu to open. A submenu item then makes that
        // submenu the next one searched.
        ASSERT_TRUE(testutil::PumpUntil([menu] { return menu->isVisible(); }, 30000))
            << menu->title().toStdString() << " did not open";
        const QPoint at = menu->actionGeometry(item).center();
        testutil::HoverTo(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        if (item->menu())
            menu = item->menu();
    }
    // The pick counts as done only when no pop-up is left open.
    ASSERT_TRUE(testutil::PumpUntil([bar] { return !QApplication::activePopupWidget(); }, 30000)) << "a menu stays open";
}

} // namespace destest

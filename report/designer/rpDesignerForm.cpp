/*
 * Builds and runs the report designer window. The constructor makes four docks around a tab strip
 * and a scroll area holding the page surface, then the inspector, menus, tool bars and status bar,
 * and LayoutDocks places them all. ExecModal shows the window maximised and brackets the modal
 * loop with FormShow, which resets the session, and FormHide, which saves state. Page changes go
 * through SetCurPage, which keeps CurPage, Page, the session, the global ::CurPage and the tab
 * strip in step. The first form made is the full designer. Later ones, such as the prepared-page
 * designer, lose new, preview, page, band and subreport commands.
 */
#include "report/designer/rpDesignerForm.h"

#include "platform/controls/Help.h"
#include "platform/controls/KeyboardMenuBar.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpDesignerPage.h"
#include "report/designer/rpBandDialogs.h"
#include "report/designer/rpColorSelector.h"
#include "report/designer/rpInspForm.h"
#include "report/designer/rpDock.h"
#include "report/designer/rpTabStrip.h"
#include "report/designer/rpTemplForm.h"
#include "report/rpBandView.h"
#include "report/rpCtrls.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"
#include "report/rpSubReportView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>


namespace {

// Stays true until the first TrpDesignerForm constructor ends, so only that form sees
// FirstInstance true.
bool noDesignerYet = true;

// A tool-bar glyph: a short sign on the olive that the buttons take as transparent.
QImage glyph(const QString& sign)
{
    // The 16x16 image is filled with olive (128, 128, 0) and the sign is drawn in black over it.
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(qRgb(128, 128, 0));
    QPainter p(&g);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(sign.size() > 2 ? 7 : sign.size() > 1 ? 9 : 12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, sign);
    return g;
}

// The mark of an outline font in the font-name box: a large T over a small one.
QImage outlineFontPicture()
{
    // The picture is 16x12 on a transparent ground, so only the two dark-blue and grey T shapes
    // show in the list.
    QImage g(16, 12, QImage::Format_ARGB32_Premultiplied);
    g.fill(Qt::transparent);
    QPainter p(&g);
    p.fillRect(1, 0, 9, 2, QColor(0, 0, 128));
    p.fillRect(4, 2, 3, 10, QColor(0, 0, 128));
    p.fillRect(8, 5, 7, 2, QColor(128, 128, 128));
    p.fillRect(10, 7, 3, 5, QColor(128, 128, 128));
    return g;
}

// The about box of the report engine.
class TrpAboutForm : public QDialog {
public:
    explicit TrpAboutForm(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("TrpAboutForm"));
        setWindowTitle(rpLoadStr(53540));
        auto* layout = new QVBoxLayout(this);
        auto* picture = new QLabel(this);
        // The 32x32 picture is a white sheet with a black border and ruled lines, on the dialog's
        // own window colour.
        QImage glyphs(32, 32, QImage::Format_RGB32);
        glyphs.fill(palette().color(QPalette::Window));
        QPainter p(&glyphs);
        p.fillRect(4, 2, 24, 28, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(4, 2, 23, 27);
        // Lines fall at y = 8, 13, 18 and 23; the loop stops before 26.
        for (int y = 8; y < 26; y += 5)
            p.drawLine(8, y, 23, y);
        p.end();
        picture->setPixmap(QPixmap::fromImage(glyphs));
        layout->addWidget(picture, 0, Qt::AlignHCenter);
        layout->addWidget(new QLabel(QStringLiteral("Report engine and designer"), this), 0, Qt::AlignHCenter);
        layout->addWidget(new QLabel(QStringLiteral("Version %1").arg(rpCurrentVersion), this), 0, Qt::AlignHCenter);
        auto* ok = new QPushButton(rpLoadStr(55000), this);
        ok->setObjectName(QStringLiteral("Button1"));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(ok, 0, Qt::AlignHCenter);
        // A window manager writes the title in a bold face of its own beside its buttons (window menu,
        // minimise, maximise, close, each about as wide as the title bar is high) and cuts what does not
        // fit: the box is as wide as its title needs, not only as its labels.
        QFont title = QApplication::font();
        title.setBold(true);
        const QFontMetrics fm(title);
        // For example, a title 200 pixels wide in a font 16 pixels high gives 200 + 4 * 24 + 16 =
        // 312 pixels.
        setMinimumWidth(fm.horizontalAdvance(windowTitle()) + 4 * (fm.height() + 8) + 16);
    }
};

} // namespace

// Every part is made before the window is shown. busy_ stays true while the parts are built and is
// cleared just before the first LayoutDocks.
TrpDesignerForm::TrpDesignerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rpDesignerForm"));
    busy_ = true;
    FirstShow = true;
    // Read before noDesignerYet is cleared below, so only the first form ever constructed gets
    // true.
    FirstInstance = noDesignerYet;
    TitleText = QStringLiteral("Designer");
    setWindowTitle(QString::fromUtf8("Дизайнер"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 720);

    rpDock1 = new TrpDock(Qt::AlignTop, this);
    rpDock1->setObjectName(QStringLiteral("rpDock1"));
    rpDock2 = new TrpDock(Qt::AlignLeft, this);
    rpDock2->setObjectName(QStringLiteral("rpDock2"));
    rpDock3 = new TrpDock(Qt::AlignBottom, this);
    rpDock3->setObjectName(QStringLiteral("rpDock3"));
    rpDock4 = new TrpDock(Qt::AlignRight, this);
    rpDock4->setObjectName(QStringLiteral("rpDock4"));
    // A dock that changes size makes the whole window lay out again, so the centre area follows
    // the docks.
    for (TrpDock* d : {rpDock1, rpDock2, rpDock3, rpDock4})
        d->OnResize = [this] { LayoutDocks(); };

    Tab1 = new TrpTabStrip(this);
    Tab1->setObjectName(QStringLiteral("Tab1"));
    Tab1->setContextMenuPolicy(Qt::CustomContextMenu);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    // The holder is not resizable inside the scroll area, so its own size decides how far the page
    // can scroll. The page surface is drawn on it.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(true);
    holder->setBackgroundRole(QPalette::Dark);
    ScrollBox1->setWidget(holder);
    ScrollBox1->setWidgetResizable(false);
    PageSurface = new TrpDesignerPage(this, holder);

    // buildStatusBar comes last: LayoutDocks returns while StatusBar1 is null, so dock resizes
    // during building cause no layout.
    buildInspector();
    buildMenus();
    buildToolBars();
    buildStatusBar();

    // Add-in objects registered before the designer was made.
    for (int i = 0; i < rpAddInsCount(); ++i)
        RegisterObject(rpAddIns()[i].ButtonBmp, rpAddIns()[i].ButtonHint, gtAddIn + i);
    // Only the first designer registers the built-in field tool and gets a Tools item and button
    // for every registered tool. A later one adds no tools, so its Tools menu stays disabled.
    if (FirstInstance) {
        // The built-in tool; the table outlives this window, so it reaches it only while it exists.
        const QPointer<TrpDesignerForm> self(this);
        rpRegisterTool({rpLoadStr(55305), glyph(QStringLiteral("DB")), [self] {
                            if (self)
                                self->InsFieldsClick();
                        }});
        // rpTools() holds tools registered before this window too, so each of them also gets a
        // menu item and button here.
        for (const TrpToolsInfo& tool : rpTools())
            RegisterTool(tool.Caption, tool.ButtonBmp, tool.OnClick);
    } else {
        // A later designer cannot add or remove pages, from either the tool bar or the Edit menu.
        for (QObject* c : {static_cast<QObject*>(PgB1), static_cast<QObject*>(PgB2), static_cast<QObject*>(N29),
                           static_cast<QObject*>(N30)})
            setEnabled(c, false);
    }
    // From here on every new designer is a secondary one.
    noDesignerYet = false;

    // More tab rows make the tab strip taller, so the centre is laid out again.
    Tab1->OnRowsChanged = [this] { LayoutDocks(); };
    // Indices out of range, the page already shown and a missing report are ignored. SetCurPage
    // blocks the tab signals, so it does not trigger this again.
    connect(Tab1, &TrpTabStrip::currentChanged, this, [this](int index) {
        if (index >= 0 && index != CurPage && Report() && index < Report()->Pages->Count())
            SetCurPage(index);
    });
    connect(Tab1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ctl::PopupMenu(*Popup2, Tab1->mapToGlobal(at));
    });
    busy_ = false;
    LayoutDocks();
    // Key preview: the window's keys reach FormKeyDown before the control that has the focus.
    qApp->installEventFilter(this);
}

TrpDesignerForm::~TrpDesignerForm()
{
    // Undo and redo entries are freed with the window. The global designer pointer is cleared only
    // if it still names this form.
    ClearUndoBuffer();
    ClearRedoBuffer();
    if (rpDesigner == this)
        rpDesigner = nullptr;
}

TrpViewList& TrpDesignerForm::CurPageObjects() const
{
    // Page must already be set by SetCurPage. It is null while RemovePage is deleting a page.
    return Page->Objects;
}

void TrpDesignerForm::setEnabled(QObject* control, bool enabled)
{
    // Actions and widgets have different setEnabled calls. Any other object is left untouched.
    if (auto* a = qobject_cast<QAction*>(control))
        a->setEnabled(enabled);
    else if (auto* w = qobject_cast<QWidget*>(control))
        w->setEnabled(enabled);
}

TrpTBButton* TrpDesignerForm::button(TrpToolBar* bar, const QString& name, const QString& hint, const QString& sign, int tag)
{
    auto* b = new TrpTBButton(bar);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setProperty("Tag", tag);
    b->SetGlyph(glyph(sign));
    // Each new button starts 30 pixels further right per child the bar already has, far outside
    // the bar's visible width.
    b->setGeometry(1000 + bar->children().size() * 30, 1, 22, 22);
    return b;
}

void TrpDesignerForm::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    // Makes a named action with an optional shortcut and runs the given function when it is
    // triggered. Undo and redo pass the buffer they replay from.
    auto action = [this](QMenu* menu, const QString& name, const QString& text, const std::function<void()>& run,
                         const QKeySequence& key = QKeySequence()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    FileMenu = MainMenu1->addMenu(QStringLiteral("&File"));
    N23 = action(FileMenu, "N23", "&New...", [this] { NewFromTemplate(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    N19 = action(FileMenu, "N19", "&Open...", [this] { Open(); }, QKeySequence(Qt::CTRL | Qt::Key_O));
    N20 = action(FileMenu, "N20", "&Save", [this] { Save(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    N17 = action(FileMenu, "N17", "Save &as...", [this] { SaveAs(); });
    FileMenu->addSeparator();
    N39 = action(FileMenu, "N39", "Pre&view", [this] { Preview(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
    FileMenu->addSeparator();
    N8 = action(FileMenu, "N8", "&Report options...", [this] { DocOptions(); });
    N25 = action(FileMenu, "N25", "&Page options...", [this] { PageOptions(); });
    N42 = action(FileMenu, "N42", "Variables &list...", [this] { VariablesListClick(); });
    FileMenu->addSeparator();
    N10 = action(FileMenu, "N10", "E&xit", [this] { ExitBClick(); });
    EditMenu = MainMenu1->addMenu(QStringLiteral("&Edit"));
    N46 = action(EditMenu, "N46", "&Undo", [this] { Undo(UndoBuffer); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
    N48 = action(EditMenu, "N48", "&Redo", [this] { Undo(RedoBuffer); });
    // Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    N48->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    EditMenu->addSeparator();
    N11 = action(EditMenu, "N11", "Cu&t", [this] { CutBClick(); });
    N12 = action(EditMenu, "N12", "&Copy", [this] { CopyBClick(); });
    N13 = action(EditMenu, "N13", "&Paste", [this] { PstBClick(); });
    N27 = action(EditMenu, "N27", "&Delete", [this] { DeleteObjects(); });
    N28 = action(EditMenu, "N28", "Select &all", [this] { SelAllBClick(); });
    N36 = action(EditMenu, "N36", "&Edit...", [this] { ShowEditor(); });
    EditMenu->addSeparator();
    N29 = action(EditMenu, "N29", "Add pa&ge", [this] { AddPage(); });
    N30 = action(EditMenu, "N30", "Re&move page", [this] { PgB2Click(); });
    EditMenu->addSeparator();
    N32 = action(EditMenu, "N32", "Bring to &front", [this] { ZB1Click(); });
    N33 = action(EditMenu, "N33", "Send to &back", [this] { ZB2Click(); });
    EditMenu->addSeparator();
    N37 = EditMenu->addMenu(QStringLiteral("Too&lbars"));
    N37->setObjectName(QStringLiteral("N37"));
    const char* bars[] = {"&Rectangle", "&Standard", "&Text", "&Objects", "Object &inspector", "&Alignment palette", "Too&ls"};
    QAction** items[] = {&Pan1, &Pan2, &Pan3, &Pan4, &Pan5, &Pan6, &Pan7};
    // The Tag is the place in the tool bar array: Pan5 (the inspector) and Pan6 (the palette) cross over.
    const int tags[] = {0, 1, 2, 3, 5, 4, 6};
    // The seven tool-bar items are checkable. A click passes the item itself, whose Tag picks the
    // bar.
    for (int i = 0; i < 7; ++i) {
        QAction* a = N37->addAction(QString::fromLatin1(bars[i]));
        a->setObjectName(QStringLiteral("Pan%1").arg(i + 1));
        a->setCheckable(true);
        a->setProperty("Tag", tags[i]);
        connect(a, &QAction::triggered, this, [this, a] { ToolbarItemClick(a); });
        *items[i] = a;
    }
    // ToolbarsPopup runs each time just before the submenu opens.
    connect(N37, &QMenu::aboutToShow, this, [this] { ToolbarsPopup(); });
    N14 = action(EditMenu, "N14", "&Options...", [this] { DesignerOptions(); });
    MastMenu = MainMenu1->addMenu(QStringLiteral("&Tools"));
    MastMenu->setObjectName(QStringLiteral("MastMenu"));
    // The Tools menu stays disabled until RegisterTool adds a first item.
    MastMenu->setEnabled(false);
    HelpMenu = MainMenu1->addMenu(QStringLiteral("&Help"));
    N22 = action(HelpMenu, "N22", "&Contents", [] { ctl::HelpContents(QString::fromLatin1(rpHelpFile), rpLanguage); },
                 QKeySequence(Qt::Key_F1));
    N35 = action(HelpMenu, "N35", "Help &pointer", [this] { HelpBtnClick(); }, QKeySequence(Qt::SHIFT | Qt::Key_F1));
    HelpMenu->addSeparator();
    N34 = action(HelpMenu, "N34", "&About...", [this] {
        TrpAboutForm about(this);
        ctl::ExecDialog(about);
    });
    ctl::KeyboardMenuBar(MainMenu1);

    // Popup1 is the object context menu shown by ShowPopup. Popup2 is the page menu the tab strip
    // opens.
    Popup1 = new QMenu(this);
    N2 = action(Popup1, "N2", "Cu&t", [this] { CutBClick(); });
    N1 = action(Popup1, "N1", "&Copy", [this] { CopyBClick(); });
    N3 = action(Popup1, "N3", "&Paste", [this] { PstBClick(); });
    N5 = action(Popup1, "N5", "&Delete", [this] { DeleteObjects(); });
    N16 = action(Popup1, "N16", "Select &all", [this] { SelAllBClick(); });
    N6 = action(Popup1, "N6", "&Edit...", [this] { ShowEditor(); });
    Popup1->addSeparator();
    Popup2 = new QMenu(this);
    N41 = action(Popup2, "N41", "Add pa&ge", [this] { AddPage(); });
    N43 = action(Popup2, "N43", "Re&move page", [this] { PgB2Click(); });
    N44 = action(Popup2, "N44", "Page &options...", [this] { PageOptions(); });
}

void TrpDesignerForm::buildToolBars()
{
    // The three horizontal bars and the Tools bar start on the top dock.
    auto bar = [this](const QString& name, const QString& caption, TrpOrientation orientation) {
        auto* b = new TrpToolBar(name, rpDock1);
        b->Caption = caption;
        b->Orientation = orientation;
        return b;
    };
    Panel2 = bar("Panel2", "Standard", toHorzOnly);
    Panel3 = bar("Panel3", "Text", toHorzOnly);
    Panel1 = bar("Panel1", "Rectangle", toHorzOnly);
    Panel6 = bar("Panel6", "Tools", toAny);
    // The object bar starts on the left dock and the alignment palette on the right one.
    Panel4 = new TrpToolBar("Panel4", rpDock2);
    Panel4->Caption = "Objects";
    Panel5 = new TrpToolBar("Panel5", rpDock4);
    Panel5->Caption = "Alignment";

    TrpToolBar* b = Panel2;
    FileBtn1 = button(b, "FileBtn1", "New report", "N");
    FileBtn2 = button(b, "FileBtn2", "Open report", "O");
    FileBtn3 = button(b, "FileBtn3", "Save report", "S");
    FileBtn4 = button(b, "FileBtn4", "Preview report", "P");
    CutB = button(b, "CutB", "Cut", "X");
    CopyB = button(b, "CopyB", "Copy", "C");
    PstB = button(b, "PstB", "Paste", "V");
    UndoB = button(b, "UndoB", "Undo last action", "\u21b6");
    RedoB = button(b, "RedoB", "Redo cancelled action", "\u21b7");
    ZB1 = button(b, "ZB1", "Bring to front", "\u2191");
    ZB2 = button(b, "ZB2", "Send to back", "\u2193");
    SelAllB = button(b, "SelAllB", "Select all", "A");
    PgB1 = button(b, "PgB1", "Add page", "+P");
    PgB2 = button(b, "PgB2", "Remove page", "-P");
    PgB3 = button(b, "PgB3", "Page options", "PO");
    GB1 = button(b, "GB1", "Grid", "#");
    GB2 = button(b, "GB2", "Grid align", "G");
    GB3 = button(b, "GB3", "Fit to grid", "FG");
    HelpBtn = button(b, "HelpBtn", "Show help", "?");
    ExitB = button(b, "ExitB", "Close designer", "\u00d7");
    // The Close button also shows a caption, so it is widened below instead of keeping the square
    // 22 pixels.
    ExitB->SetCaption(QStringLiteral("Close"));
    // Its glyph and its whole caption, with the button's margins.
    ExitB->resize(16 + ExitB->Spacing() + ExitB->fontMetrics().horizontalAdvance(ExitB->Caption()) + 12, 22);
    // Alone in group 100 and allowed all-up, the help button can be released again.
    HelpBtn->SetGroupIndex(100);
    HelpBtn->SetAllowAllUp(true);
    // Grid and grid-align are each alone in their own group with all-up allowed, so each toggles
    // on its own.
    for (TrpSpeedButton* t : {static_cast<TrpSpeedButton*>(GB1), static_cast<TrpSpeedButton*>(GB2)}) {
        t->SetAllowAllUp(true);
    }
    GB1->SetGroupIndex(2);
    GB2->SetGroupIndex(3);
    FileBtn1->OnClick = [this] { New(); };
    FileBtn2->OnClick = [this] { Open(); };
    FileBtn3->OnClick = [this] { Save(); };
    FileBtn4->OnClick = [this] { Preview(); };
    CutB->OnClick = [this] { CutBClick(); };
    CopyB->OnClick = [this] { CopyBClick(); };
    PstB->OnClick = [this] { PstBClick(); };
    UndoB->OnClick = [this] { Undo(UndoBuffer); };
    RedoB->OnClick = [this] { Undo(RedoBuffer); };
    ZB1->OnClick = [this] { ZB1Click(); };
    ZB2->OnClick = [this] { ZB2Click(); };
    SelAllB->OnClick = [this] { SelAllBClick(); };
    PgB1->OnClick = [this] { AddPage(); };
    PgB2->OnClick = [this] { PgB2Click(); };
    PgB3->OnClick = [this] { PageOptions(); };
    // The state the click left is applied. SetGridShow sets the same state on GB1 again, which
    // changes nothing.
    GB1->OnClick = [this] { SetGridShow(GB1->Down()); };
    GB2->OnClick = [this] { SetGridAlign(GB2->Down()); };
    GB3->OnClick = [this] { GB3Click(); };
    ExitB->OnClick = [this] { ExitBClick(); };
    HelpBtn->OnClick = [this] { HelpBtnClick(); };

    b = Panel3;
    // Style buttons hand themselves to DoClick, whose work depends on the Tag given as the last
    // argument of button().
    auto style = [this](TrpTBButton* x) { x->OnClick = [this, x] { DoClick(x); }; };
    AlB1 = button(b, "AlB1", "Left align", "\u2261L", 11);
    AlB2 = button(b, "AlB2", "Right align", "\u2261R", 12);
    AlB3 = button(b, "AlB3", "Center align", "\u2261C", 13);
    AlB4 = button(b, "AlB4", "Normal text / 90 degrees", "90", 14);
    AlB5 = button(b, "AlB5", "Vertical center", "VC", 15);
    AlB6 = button(b, "AlB6", "Top align", "VT", 15);
    AlB7 = button(b, "AlB7", "Bottom align", "VB", 15);
    AlB8 = button(b, "AlB8", "Width align", "\u2261W", 22);
    FnB1 = button(b, "FnB1", "Bold", "B", 9);
    FnB2 = button(b, "FnB2", "Italic", "I", 10);
    FnB3 = button(b, "FnB3", "Underline", "U", 18);
    ClB2 = button(b, "ClB2", "Font color", "A", 17);
    HlB1 = button(b, "HlB1", "Highlight attributes", "H");
    HlB1->OnClick = [this] { HlB1Click(); };
    // Left, right, centre and width alignment share group 4, so only one of them is down at a
    // time.
    for (TrpTBButton* x : {AlB1, AlB2, AlB3, AlB8})
        x->SetGroupIndex(4);
    // The 90-degree button is alone in its group with all-up allowed, so it toggles.
    AlB4->SetGroupIndex(5);
    AlB4->SetAllowAllUp(true);
    // The three vertical alignments form one exclusive group. All three carry Tag 15.
    for (TrpTBButton* x : {AlB5, AlB6, AlB7})
        x->SetGroupIndex(6);
    // Bold, italic and underline each have their own group with all-up allowed, so they toggle
    // independently.
    FnB1->SetGroupIndex(7);
    FnB2->SetGroupIndex(8);
    FnB3->SetGroupIndex(9);
    for (TrpTBButton* x : {FnB1, FnB2, FnB3})
        x->SetAllowAllUp(true);
    for (TrpTBButton* x : {AlB1, AlB2, AlB3, AlB4, AlB5, AlB6, AlB7, AlB8, FnB1, FnB2, FnB3})
        style(x);
    // An editable font-size list with Tag 8. A picked or entered size is applied through C3Apply,
    // not DoClick.
    C3 = new QComboBox(b);
    C3->setObjectName("C3");
    C3->setToolTip("Font size");
    C3->setEditable(true);
    C3->setProperty("Tag", 8);
    for (int s : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        C3->addItem(QString::number(s));
    C3->setGeometry(2000, 1, 45, 22);
    C2 = new QComboBox(b);
    C2->setObjectName("C2");
    C2->setToolTip("Font name");
    C2->setProperty("Tag", 7);
    C2->setGeometry(2100, 1, 150, 22);
    // The outline-font mark is kept in ImageList2, and the font-name list's item delegate draws
    // with it.
    ImageList2 = {outlineFontPicture()};
    C2->setItemDelegate(new TrpFontItemDelegate(ImageList2[0], C2));
    // activated fires only on a user choice, not when the current index is set by code.
    connect(C3, &QComboBox::activated, this, [this] { C3Apply(); });
    connect(C2, &QComboBox::activated, this, [this] { DoClick(C2); });

    b = Panel1;
    FrB1 = button(b, "FrB1", "Top frame line", "\u2594", 1);
    FrB2 = button(b, "FrB2", "Left frame line", "\u258f", 2);
    FrB3 = button(b, "FrB3", "Bottom frame line", "\u2581", 3);
    FrB4 = button(b, "FrB4", "Right frame line", "\u2595", 4);
    FrB5 = button(b, "FrB5", "All frame lines", "\u25a1", 20);
    FrB6 = button(b, "FrB6", "No frame", "\u2b1a", 21);
    ClB1 = button(b, "ClB1", "Background color", "Bg", 5);
    ClB3 = button(b, "ClB3", "Frame color", "Fc", 19);
    // Frame lines take groups 10 to 13, one each, so every side toggles on its own. "All" and
    // "none" stay plain buttons.
    int group = 10;
    for (TrpTBButton* x : {FrB1, FrB2, FrB3, FrB4}) {
        x->SetGroupIndex(group++);
        x->SetAllowAllUp(true);
    }
    for (TrpTBButton* x : {FrB1, FrB2, FrB3, FrB4, FrB5, FrB6})
        style(x);
    // The frame width is typed here (Tag 6). The two small buttons beside it step it by 1 up or
    // down.
    E1 = new QLineEdit(QStringLiteral("1"), b);
    E1->setObjectName("E1");
    E1->setToolTip("Frame width");
    E1->setProperty("Tag", 6);
    E1->setGeometry(2000, 1, 36, 22);
    SB1 = button(b, "SB1", "", "\u25b4");
    SB2 = button(b, "SB2", "", "\u25be");
    SB1->setGeometry(2040, 1, 14, 22);
    SB2->setGeometry(2060, 1, 14, 22);
    SB1->OnClick = [this] { SpinFrameWidth(1); };
    SB2->OnClick = [this] { SpinFrameWidth(-1); };
    StB1 = button(b, "StB1", "Line style", "--");
    StB1->setGeometry(2100, 1, 22, 22);
    for (TrpTBButton* x : {ClB1, ClB2, ClB3})
        x->OnClick = [this, x] { ClB1Click(x); };
    // A pop-up window with six line-style buttons (Tags 25 to 30). StB1Click opens and closes it.
    LinePanel = new QWidget(this, Qt::Popup);
    LinePanel->setObjectName("LinePanel");
    // A chosen style closes the panel before DoClick applies it.
    for (int i = 0; i < 6; ++i) {
        static const char* signs[] = {"\u2500", "- -", "\u00b7\u00b7\u00b7", "-\u00b7", "-\u00b7\u00b7", "\u2550"};
        auto* lb = new TrpTBButton(LinePanel);
        lb->setObjectName(QStringLiteral("LineStyle%1").arg(i + 1));
        lb->setProperty("Tag", 25 + i);
        lb->SetGlyph(glyph(QString::fromUtf8(signs[i])));
        lb->setGeometry(1 + i * 23, 1, 22, 22);
        lb->OnClick = [this, lb] {
            LinePanel->hide();
            DoClick(lb);
        };
        LineStyleButtons.append(lb);
    }
    // Six buttons at a 23-pixel pitch plus a 1-pixel margin each side: 6 * 23 + 2 = 140 pixels
    // wide.
    LinePanel->resize(6 * 23 + 2, 24);
    StB1->OnClick = [this] { StB1Click(); };

    b = Panel4;
    // The arrow carries Tag -1. All object buttons share group 1, so one tool is down at a time.
    OB1 = button(b, "OB1", "Select object", "\u2196", -1);
    OB2 = button(b, "OB2", "Insert rectangle object", "T", gtMemo);
    OB3 = button(b, "OB3", "Insert band", "\u2550", gtBand);
    OB4 = button(b, "OB4", "Insert picture", "\u25a3", gtPicture);
    OB5 = button(b, "OB5", "Insert subreport", "SR", gtSubReport);
    OB6 = button(b, "OB6", "Draw lines", "/", gtLine);
    for (TrpTBButton* x : {OB1, OB2, OB3, OB4, OB5, OB6})
        x->SetGroupIndex(1);
    // Picking the arrow ends a sticky insert.
    OB1->OnClick = [this] { Session.StickyInsert = false; };
    // A Shift-click on an object tool makes the insert sticky.
    for (TrpTBButton* x : {OB2, OB3, OB4, OB5, OB6})
        x->OnClick = [this, x] { ObjectButtonDown(x, QApplication::keyboardModifiers() & Qt::ShiftModifier); };

    b = Panel5;
    static const char* alignSigns[] = {"|\u2190", "\u2194", "\u21d4", "\u2026", "\u2192|", "\u2191-", "\u2195", "\u21d5", "\u22ee", "_\u2193"};
    // Hints come from string ids 53138 to 53147 in order. AlignClick receives 1 to 10.
    for (int i = 0; i < 10; ++i) {
        Align[i] = button(b, QStringLiteral("Align%1").arg(i + 1), rpLoadStr(53138 + i), QString::fromUtf8(alignSigns[i]));
        Align[i]->OnClick = [this, i] { AlignClick(i + 1); };
    }

    // The three horizontal bars stack 26 pixels apart: Standard at 0, Text at 26, Rectangle at 52.
    int row = 0;
    for (TrpToolBar* t : {Panel2, Panel3, Panel1}) {
        t->move(0, row);
        t->AdjustBounds();
        row += 26;
    }
    // The Tools bar sits right of the Rectangle bar and stays hidden until RegisterTool shows it.
    Panel6->resize(26, 26);
    Panel6->move(Panel1->x() + Panel1->width(), 52);
    Panel6->AdjustBounds();
    Panel6->hide();
    Panel4->resize(26, 26);
    Panel4->AdjustBounds();
    Panel5->resize(26, 26);
    Panel5->AdjustBounds();
    // The top dock holds three 26-pixel rows plus one pixel: 79. The bottom dock starts 1 pixel
    // high.
    rpDock1->resize(width(), 3 * 26 + 1);
    rpDock2->resize(27, 200);
    rpDock4->resize(27, 200);
    rpDock3->resize(width(), 1);
    for (TrpDock* d : {rpDock1, rpDock2, rpDock3, rpDock4})
        d->AdjustBounds();
}

void TrpDesignerForm::buildStatusBar()
{
    // Units name, position box and content text sit side by side.
    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusUnits = new QLabel(StatusBar1);
    StatusUnits->setGeometry(2, 2, 73, 18);
    PBox1 = new TrpPositionBox(StatusBar1);
    PBox1->setObjectName("PBox1");
    PBox1->setGeometry(77, 2, TrpPositionBox::MinWidth, 18);
    StatusContent = new QLabel(StatusBar1);
    StatusContent->setGeometry(PBox1->geometry().right() + 3, 2, 400, 18);
    // Content text follows the position box's right edge whenever the box grows or shrinks.
    PBox1->OnResize = [this] { StatusContent->move(PBox1->geometry().right() + 3, 2); };
    // Pixels are the starting units. This also writes the first position texts.
    SetUnits(ruPixels);
}

void TrpDesignerForm::LayoutDocks()
{
    // Nothing is placed until the status bar exists, which is the last part the constructor
    // builds.
    if (!StatusBar1)
        return;
    // The menu bar takes its preferred height at the top; the status bar takes a fixed 22 pixels
    // at the bottom.
    const int top = MainMenu1->sizeHint().height();
    const int statusHeight = 22;
    rpDock1->setGeometry(0, top, width(), rpDock1->height());
    const int bottom = height() - statusHeight;
    rpDock3->setGeometry(0, bottom - rpDock3->height(), width(), rpDock3->height());
    // For a 1000x720 window with a 25-pixel menu: the top dock ends at 103, so the middle starts
    // at 104. The status bar is at 698 and the 1-pixel bottom dock at 697, so the side docks are
    // 593 high.
    const int midTop = rpDock1->geometry().bottom() + 1;
    const int midHeight = std::max(1, rpDock3->y() - midTop);
    rpDock2->setGeometry(0, midTop, rpDock2->width(), midHeight);
    rpDock4->setGeometry(width() - rpDock4->width(), midTop, rpDock4->width(), midHeight);
    const int left = rpDock2->width();
    const int right = rpDock4->x();
    // The tab strip's height depends on how many rows its tabs need at this width. The scroll area
    // takes the rest, never less than 1 pixel.
    const int tabHeight = Tab1->heightForWidth(std::max(1, right - left));
    Tab1->setGeometry(left, midTop, std::max(1, right - left), tabHeight);
    ScrollBox1->setGeometry(left, midTop + tabHeight, std::max(1, right - left), std::max(1, midHeight - tabHeight));
    StatusBar1->setGeometry(0, bottom, width(), statusHeight);
    MainMenu1->setGeometry(0, 0, width(), top);
}

void TrpDesignerForm::resizeEvent(QResizeEvent*)
{
    LayoutDocks();
    FormResize();
}

void TrpDesignerForm::FormResize()
{
    // Without a current page there is nothing to fit. Otherwise scrolling returns to the origin
    // and the surface takes the page's size again.
    if (!Page)
        return;
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PageSurface->SetPage();
}

// ---- the engine's designer ----------------------------------------------------------------------------

void TrpDesignerForm::RegisterObject(const QImage& bitmap, const QString& hint, int buttonTag)
{
    auto* b = new TrpTBButton(Panel4);
    b->SetGlyph(bitmap);
    b->setToolTip(hint);
    // Added objects join group 1, so pressing one releases the built-in object tools.
    b->SetGroupIndex(1);
    b->setProperty("Tag", buttonTag);
    b->setGeometry(1000, 1000, 22, 22);
    b->OnClick = [this, b] { ObjectButtonDown(b, QApplication::keyboardModifiers() & Qt::ShiftModifier); };
    // Made after the bar was shown, a button shows only when told.
    b->show();
    Panel4->AdjustBounds();
}

void TrpDesignerForm::RegisterTool(const QString& caption, const QImage& bitmap, const std::function<void()>& onClick)
{
    // A tool appears twice: as a Tools menu item and as a Panel6 button with Tag 36. The menu item
    // skips an empty function.
    QAction* item = MastMenu->addAction(caption);
    connect(item, &QAction::triggered, this, [onClick] {
        if (onClick)
            onClick();
    });
    MastMenu->setEnabled(true);
    auto* b = new TrpTBButton(Panel6);
    b->SetGlyph(bitmap);
    b->setToolTip(caption);
    b->setProperty("Tag", 36);
    b->setGeometry(1000, 1000, 22, 22);
    b->OnClick = onClick;
    b->show();
    // Before the first show, SetMenuBitmaps pairs menu items and buttons by position. After it,
    // the icon is set at once.
    if (!FirstShow)
        SetMenuItemBitmap(item, b);
    // The Tools bar becomes visible with its first tool, and the top dock is refitted.
    Panel6->show();
    Panel6->AdjustBounds();
    rpDock1->AdjustBounds();
}

void TrpDesignerForm::ShowModal()
{
    // The modal result is dropped.
    ExecModal();
}

int TrpDesignerForm::ExecModal()
{
    // The window starts maximised each time it runs.
    setWindowState(windowState() | Qt::WindowMaximized);
    // On the screen, modal as the dialog's loop shows it, before its session starts: the tool windows
    // FormShow shows then are met by a window manager after their owner, and so kept above it.
    const bool modal = testAttribute(Qt::WA_ShowModal);
    // The caller's modal attribute is restored after the loop.
    setAttribute(Qt::WA_ShowModal, true);
    show();
    FormShow();
    // The keys are the designer's, not those of a tool window just shown.
    activateWindow();
    // FormShow has already prepared the report before the loop starts. FormHide saves state after
    // it returns, whatever the result.
    const int result = ctl::ExecDialog(*this);
    setAttribute(Qt::WA_ShowModal, modal);
    FormHide();
    return result;
}

namespace {

// The designer of a prepared page: what it keeps goes back into the page, not into a file. Its Close
// keeps the edits; closing its window otherwise asks whether to keep them.
class TrpPageDesigner : public TrpDesignerForm {
public:
    // pageNo_ is only used in the question asked on close.
    explicit TrpPageDesigner(int pageNo) : pageNo_(pageNo) {}

    void done(int result) override
    {
        // Only a close that is not Accepted, on a visible window with file changes, asks.
        // ExitBClick closes with Accepted and never asks.
        if (result != Accepted && isVisible() && FileModified) {
            const QString text = rpLoadStr(55306) + QLatin1Char(' ') + rpLoadStr(55336) + QLatin1Char(' ') +
                                 rpLoadStr(55004) + QString::number(pageNo_) + QLatin1Char('?');
            // The question is made from three loaded strings and the page number, ending with '?'.
            switch (rpMessageBox(text, rpLoadStr(55006), ctl::MB_YESNOCANCEL | ctl::MB_ICONQUESTION)) {
            case ctl::IDYES: result = Accepted; break;
            case ctl::IDNO: break;
            // Cancel or any other answer leaves the window open.
            default: return;
            }
        }
        QDialog::done(result);
    }

private:
    int pageNo_;
};

} // namespace

bool TrpDesignerForm::DesignPreparedPage(int pageNo)
{
    // A second designer: it adds no pages, bands or subreports and has no preview, and this one may be
    // showing the report whose preview asks. While it runs, the engine's calls go to it and its session is
    // the active one; the engine's names (CurPage), the registered designer and this one's session are
    // back however it ends.
    const TrpStateScope engine;
    // Whatever designer was registered is put back when this returns, even on an exception.
    const rtl::TScopeGuard registered([outer = rpDesigner] { rpDesigner = outer; });
    TrpPageDesigner designer(pageNo);
    rpDesigner = &designer;
    // True only when the window closed Accepted: through Close or Exit, or a Yes to the close
    // question.
    return designer.ExecModal() == QDialog::Accepted;
}

void TrpDesignerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The size the window actually got is used to place the parts and refit the page.
    LayoutDocks();
    FormResize();
}

void TrpDesignerForm::hideEvent(QHideEvent* event)
{
    // The help pointer never outlives the window that holds the mouse.
    EndHelpPointer();
    QDialog::hideEvent(event);
}

// Runs once per modal session, after show and before the loop. A report without a current report
// does nothing.
void TrpDesignerForm::FormShow()
{
    TrpReport* report = Report();
    if (!report)
        return;
    // A report with no pages gets one, so SetCurPage(0) below has a page to show.
    if (report->Pages->Count() == 0)
        report->Pages->Add();
    // Menu icons are made only on the first show. Later tools get theirs in RegisterTool.
    if (FirstShow)
        SetMenuBitmaps();
    FirstShow = false;
    const bool composite = dynamic_cast<TrpCompositeReport*>(report) != nullptr;
    // A secondary designer cannot make a report, preview, or insert bands and subreports. A
    // composite report cannot be previewed either.
    FileBtn1->setEnabled(FirstInstance);
    N23->setEnabled(FirstInstance);
    FileBtn4->setEnabled(FirstInstance && !composite);
    N39->setEnabled(FirstInstance && !composite);
    OB3->setEnabled(FirstInstance);
    OB5->setEnabled(FirstInstance);
    // Each session starts with empty undo and redo and no modification.
    ClearUndoBuffer();
    ClearRedoBuffer();
    Modified = false;
    FileModified = false;
    DisableDrawing = false;
    // A report built or printed before leaves the engine in its printing state.
    DocMode = dmDesigning;
    GetFontList();
    // The drop-down list of font names is at least 170 pixels wide, or as wide as the box.
    C2->view()->window()->setFixedWidth(std::max(170, C2->width()));
    // A report without a file name gets the name from string 55209.
    SetCurDocName(report->FileName.isEmpty() ? rpLoadStr(55209) : report->FileName);
    SetCurPage(0);
    Unselect();
    PageSurface->Init();
    EnableControls();
    // Each session starts with the arrow tool and a non-sticky insert.
    OB1->SetDown(true);
    Session.StickyInsert = false;
    rpSetGlyph(gfx::clBlack, ClB2, 0);
    rpSetGlyph(gfx::clBlack, ClB1, 1);
    rpSetGlyph(gfx::clBlack, ClB3, 2);
    // Pop-ups left open from an earlier session are closed.
    LinePanel->hide();
    ColorSelector->hide();
    GB1->SetDown(GridShow);
    GB2->SetDown(GridAlign);
    SetGrayedButtons(GrayButtons);
    ShowPosition();
    RestoreState();
    LayoutDocks();
    FormResize();
}

void TrpDesignerForm::FormHide()
{
    ClearUndoBuffer();
    ClearRedoBuffer();
    SaveState();
    // The name shown in the title, which may be the placeholder, is written back to the report.
    if (Report())
        Report()->FileName = CurDocName;
}

// ---- pages --------------------------------------------------------------------------------------------

void TrpDesignerForm::SetCurPage(int n)
{
    TrpReport* report = Report();
    // Indices outside the report's pages, or no report, leave everything as it was.
    if (!report || n < 0 || n >= report->Pages->Count())
        return;
    CurPage = n;
    Page = report->Pages->Pages(n);
    // Session, form and the global ::CurPage all point at the same page from here on.
    Session.SetPage(report, Page, n);
    ::CurPage = Page;
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PageSurface->SetPage();
    SetPageTitles();
    {
        // The tab is set with signals blocked, so currentChanged does not call SetCurPage again.
        const QSignalBlocker block(Tab1);
        Tab1->setCurrentIndex(n);
    }
    // The old page's selection is dropped. Bands are put behind the other objects before the
    // redraw.
    ResetSelection();
    SendBandsToBack();
    RedrawPage();
}

void TrpDesignerForm::SetPageTitles()
{
    TrpReport* report = Report();
    if (!report)
        return;
    // Each page is titled by the Name of the first subreport view, searching pages in order, that
    // shows it. Page index 2 with none gets string 55004 followed by "3".
    const int count = report->Pages->Count();
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        QString title;
        // A subreport with an empty Name leaves the title empty, so the search goes on to the next
        // one.
        for (int p = 0; p < count && title.isEmpty(); ++p)
            for (TrpView* v : report->Pages->Pages(p)->Objects)
                if (auto* sub = dynamic_cast<TrpSubReportView*>(v); sub && sub->SubPage == i) {
                    title = sub->Name;
                    break;
                }
        titles.append(title.isEmpty() ? rpLoadStr(55004) + QString::number(i + 1) : title);
    }
    const QSignalBlocker block(Tab1);
    // Tabs are rebuilt only when the count changed; otherwise just the texts that differ are set.
    if (Tab1->count() != count) {
        while (Tab1->count() > 0)
            Tab1->removeTab(0);
        for (const QString& t : titles)
            Tab1->addTab(t);
    } else {
        for (int i = 0; i < count; ++i)
            if (Tab1->tabText(i) != titles[i])
                Tab1->setTabText(i, titles[i]);
    }
}

void TrpDesignerForm::AddPage()
{
    TrpReport* report = Report();
    if (!report)
        return;
    // The new page is always last: its index is Count() - 1.
    report->Pages->Add();
    const int added = report->Pages->Count() - 1;
    const int shown = CurPage;
    SetCurPage(added);
    // Cancelling the page options removes the page again and shows the page from before. Nothing
    // is marked modified.
    if (!PageOptions()) {
        report->Pages->Delete(added);
        SetCurPage(shown);
        return;
    }
    Modified = true;
    FileModified = true;
    // Shown once more after the options, so the surface and titles reflect them.
    SetCurPage(added);
}

void TrpDesignerForm::RemovePage(int n)
{
    TrpReport* report = Report();
    if (!report)
        return;
    // The report is marked modified even when n is out of range.
    Modified = true;
    FileModified = true;
    if (n >= 0 && n < report->Pages->Count()) {
        // With more than one page the page is deleted. The only page is cleared instead, so a
        // report never has no pages.
        if (report->Pages->Count() > 1) {
            // Page and the session drop the page before it is deleted, so neither points at it
            // afterwards.
            Page = nullptr;
            Session.SetPage(report, nullptr, CurPage);
            report->Pages->Delete(n);
            {
                const QSignalBlocker block(Tab1);
                Tab1->removeTab(n);
                Tab1->setCurrentIndex(0);
            }
            // Subreport views that show the deleted page are taken out, and those showing later
            // pages move down one. Removing page 1 of 4 drops SubPage 1 views and turns SubPage 3
            // into 2.
            for (int p = 0; p < report->Pages->Count(); ++p) {
                TrpViewList& objs = report->Pages->Pages(p)->Objects;
                // Walking backwards keeps removeAt from skipping the view after a removed one.
                for (int i = objs.size() - 1; i >= 0; --i)
                    if (auto* sub = dynamic_cast<TrpSubReportView*>(objs[i])) {
                        if (sub->SubPage == n) {
                            if (Session.ReferenceView == sub)
                                Session.ReferenceView = nullptr;
                            objs.removeAt(i);
                        } else if (sub->SubPage > n) {
                            --sub->SubPage;
                        }
                    }
            }
            SetCurPage(0);
        } else {
            // The reference view is dropped with the last page's contents.
            report->Pages->Pages(0)->Clear();
            Session.ReferenceView = nullptr;
            SetCurPage(0);
        }
    }
    // Undo and redo history is dropped after every call, even when nothing was removed.
    ClearUndoBuffer();
    ClearRedoBuffer();
}

void TrpDesignerForm::PgB2Click()
{
    // The current page is removed only after a Yes.
    if (rpMessageBox(rpLoadStr(55005), rpLoadStr(55006), ctl::MB_YESNO | ctl::MB_ICONQUESTION) == ctl::IDYES)
        RemovePage(CurPage);
}

void TrpDesignerForm::ExitBClick()
{
    // Accepted is the result that keeps edits in the prepared-page designer and makes
    // DesignPreparedPage return true.
    done(QDialog::Accepted);
}

// ---- settings -----------------------------------------------------------------------------------------

void TrpDesignerForm::SetGridSize(int n)
{
    // Setting the same grid size again causes no redraw.
    if (n == GridSize)
        return;
    GridSize = n;
    RedrawPage();
}

void TrpDesignerForm::SetGridShow(bool b)
{
    if (b == GridShow)
        return;
    GridShow = b;
    // The tool bar button follows the new state, so menu and code changes show too.
    GB1->SetDown(b);
    RedrawPage();
}

void TrpDesignerForm::SetGridAlign(bool b)
{
    if (b == GridAlign)
        return;
    GridAlign = b;
    // Grid alignment changes no drawing, so there is no redraw.
    GB2->SetDown(b);
}

void TrpDesignerForm::SetUnits(TrpReportUnits u)
{
    Units = u;
    // Indexed by the units value, so the order must follow TrpReportUnits: pixels, millimetres,
    // inches.
    static const char* names[] = {"Pixels", "MM", "Inches"};
    StatusUnits->setText(QString::fromLatin1(names[u]));
    ShowPosition();
}

void TrpDesignerForm::SetGrayedButtons(bool b)
{
    GrayButtons = b;
    for (TrpToolBar* bar : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6})
        for (TrpSpeedButton* sb : rpSpeedButtons(bar))
            sb->SetInactiveGrayed(b);
}

void TrpDesignerForm::SetCurDocName(const QString& name)
{
    CurDocName = name;
    if (FirstInstance)
        setWindowTitle(TitleText + QStringLiteral(" - ") + QFileInfo(name).fileName());
    else
        setWindowTitle(TitleText);
}

double TrpDesignerForm::PointsToUnits(int px) const
{
    switch (Units) {
    // 18 pixels make 5 mm (3.6 per mm): 90 pixels give 25 mm, or 25 / 25.4, about 0.984 inches.
    case ruMM: return px / 18.0 * 5;
    case ruInches: return px / 18.0 * 5 / 25.4;
    default: return px;
    }
}

int TrpDesignerForm::UnitsToPoints(double value) const
{
    switch (Units) {
    // The inverse, rounded: 25 mm gives 90 pixels; 1 inch gives 25.4 / 5 * 18 = 91.44, rounded to
    // 91.
    case ruMM: return rpRound(value / 5 * 18);
    case ruInches: return rpRound(25.4 * value / 5 * 18);
    default: return rpRound(value);
    }
}

void TrpDesignerForm::RedrawPage()
{
    // Without a current page nothing is drawn.
    if (Page)
        PageSurface->Draw(10000);
}

// ---- the object tool bar ------------------------------------------------------------------------------

int TrpDesignerForm::InsertToolTag() const
{
    // Buttons are scanned from the last child back, so added objects come before the built-in
    // ones. The arrow's own Tag is -1, so -1 means "no insert tool" either way.
    const QList<TrpSpeedButton*> buttons = rpSpeedButtons(Panel4);
    for (int i = int(buttons.size()) - 1; i >= 0; --i)
        if (buttons[i]->Down())
            return buttons[i]->property("Tag").toInt();
    return -1;
}

bool TrpDesignerForm::LineToolDown() const
{
    return OB6->Down();
}

bool TrpDesignerForm::ArrowToolDown() const
{
    // The arrow counts as down also when no object button is down at all.
    return OB1->Down() || InsertToolTag() == -1;
}

bool TrpDesignerForm::BandToolDown() const
{
    return OB3->Down();
}

void TrpDesignerForm::PressArrowTool()
{
    OB1->SetDown(true);
    Session.StickyInsert = false;
}

void TrpDesignerForm::ObjectButtonDown(TrpSpeedButton* b, bool shift)
{
    // Group 1 lets only this button stay down. Shift picks a sticky insert, which keeps the tool
    // after one object is placed.
    b->SetDown(true);
    Session.StickyInsert = shift;
    PageSurface->SetDesignCursor(dcDefault);
}

bool TrpDesignerForm::ChooseBandType(int& bandType)
{
    // The band-type dialog asks rpCheckBand whether each type may be offered.
    TrpBandTypesForm dialog([this](int t) { return rpCheckBand(t); }, this);
    // A cancelled dialog or a negative type leaves bandType untouched and returns false.
    if (ctl::ExecDialog(dialog) != QDialog::Accepted || dialog.BandType < 0)
        return false;
    bandType = dialog.BandType;
    return true;
}

void TrpDesignerForm::ShowPopup(const QPoint& globalPos)
{
    // Popup1Popup runs before the menu opens, so its items can be updated first.
    Popup1Popup();
    ctl::PopupMenu(*Popup1, globalPos);
}

void TrpDesignerForm::RepaintPositionBox()
{
    // The texts are taken now: a rectangle being drawn is shown only while the surface says so.
    QString position, size, scale;
    PositionParts(position, size, scale);
    PBox1->SetTexts(position, size, scale);
}

// ---- position box -------------------------------------------------------------------------------------

TrpPositionBox::TrpPositionBox(QWidget* parent) : QWidget(parent) {}

void TrpPositionBox::SetTexts(const QString& position, const QString& size, const QString& scale)
{
    texts_ = {position, size, scale};
    // The texts stand at their places unless a longer one before them pushes them on; the box grows to
    // hold them whole.
    const QFontMetrics fm(font());
    // For example, a 100-pixel position text starts at 20 and ends at 120. The size text then
    // starts at max(110, 121 + 20) = 141, leaving room for the arrow drawn 18 pixels before it.
    const int starts[3] = {20, 110, 170};
    int end = 0;
    for (int i = 0; i < 3; ++i) {
        const int x = std::max(starts[i], end + (i == 1 ? 20 : 6));
        rects_[i] = QRect(x, 1, fm.horizontalAdvance(texts_[i]) + 1, std::max(16, fm.height()));
        // An empty text takes no space, so the next one is measured from where it would have
        // started.
        end = texts_[i].isEmpty() ? x : rects_[i].right() + 1;
    }
    // The box is never narrower than MinWidth. OnResize runs only when the width really changes.
    const int needed = std::max(MinWidth, end + 2);
    if (needed != width()) {
        resize(needed, height());
        if (OnResize)
            OnResize();
    }
    update();
}

void TrpPositionBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PBox1Paint(p);
}

void TrpPositionBox::PBox1Paint(QPainter& p)
{
    p.fillRect(rect(), palette().color(QPalette::Button));
    // The position sign has a fixed place; the size sign stays just before the size text wherever
    // that moved.
    p.drawText(2, 1, 16, 16, Qt::AlignCenter, QStringLiteral("↖"));
    p.drawText(rects_[1].left() - 18, 1, 16, 16, Qt::AlignCenter, QStringLiteral("↔"));
    for (int i = 0; i < 3; ++i)
        p.drawText(rects_[i], Qt::AlignLeft | Qt::AlignVCenter, texts_[i]);
}

// The line-style panel drops down 26 pixels below its button, or goes away again.
void TrpDesignerForm::StB1Click()
{
    // The panel is placed only when it is about to open, 26 pixels below the button's top-left
    // corner.
    if (LinePanel->isHidden())
        LinePanel->move(StB1->mapToGlobal(QPoint(0, 26)));
    LinePanel->setVisible(LinePanel->isHidden());
}

// ---- menus and tool windows --------------------------------------------------------------------------

void TrpDesignerForm::SetMenuItemBitmap(QAction* item, TrpSpeedButton* button)
{
    QIcon icon;
    // The icon gets a normal and a disabled pixmap, each the button's glyph drawn on the window
    // colour.
    for (bool enabled : {true, false}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(palette().color(QPalette::Window));
        QPainter p(&pixmap);
        button->DrawGlyph(p, 0, 0, enabled);
        p.end();
        icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    item->setIcon(icon);
    // Each action keeps one link: a second call replaces the button instead of adding an entry.
    for (TrpMenuItemInfo& info : MenuItems)
        if (info.MenuItem == item) {
            info.Btn = button;
            return;
        }
    MenuItems.append({item, button});
}

void TrpDesignerForm::FillMenuItems(QMenu* menu)
{
    // Every action, including those in submenus, gets an entry without a button unless it has one
    // already.
    for (QAction* item : menu->actions()) {
        if (!MenuItemInfo(item))
            MenuItems.append({item, nullptr});
        if (QMenu* sub = item->menu())
            FillMenuItems(sub);
    }
}

void TrpDesignerForm::DeleteMenuItems(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    // Only entries for the menu's own actions go; entries from its submenus stay.
    MenuItems.removeIf([&items](const TrpMenuItemInfo& i) { return items.contains(i.MenuItem); });
}

const TrpMenuItemInfo* TrpDesignerForm::MenuItemInfo(const QAction* item) const
{
    for (const TrpMenuItemInfo& i : MenuItems)
        if (i.MenuItem == item)
            return &i;
    return nullptr;
}

void TrpDesignerForm::SetMenuBitmaps()
{
    // Entries exist for every item before the known menu–button pairs get icons.
    for (QMenu* menu : {FileMenu, EditMenu, MastMenu, HelpMenu})
        FillMenuItems(menu);
    const std::pair<QAction*, TrpSpeedButton*> bound[] = {
        {N23, FileBtn1}, {N19, FileBtn2}, {N20, FileBtn3}, {N39, FileBtn4}, {N10, ExitB}, {N46, UndoB},
        {N48, RedoB},    {N11, CutB},     {N12, CopyB},    {N13, PstB},     {N28, SelAllB}, {N29, PgB1},
        {N30, PgB2},     {N32, ZB1},      {N33, ZB2},      {N35, HelpBtn},  {N41, PgB1},    {N43, PgB2},
        {N44, PgB3},     {N1, CopyB},     {N2, CutB},      {N3, PstB},      {N16, SelAllB}};
    for (const auto& [item, button] : bound)
        SetMenuItemBitmap(item, button);
    // Tools are matched by position: RegisterTool adds the menu item and Panel6 button together,
    // so the i-th of each belong to the same tool.
    const QList<QAction*> tools = MastMenu->actions();
    const QList<TrpSpeedButton*> toolButtons = rpSpeedButtons(Panel6);
    for (int i = 0; i < tools.size() && i < toolButtons.size(); ++i)
        SetMenuItemBitmap(tools[i], toolButtons[i]);
}

// ---- help ---------------------------------------------------------------------------------------------

void TrpDesignerForm::HelpBtnClick()
{
    if (helpMode_)
        return;
    // A second click while waiting does nothing, so the override cursor is pushed only once.
    helpMode_ = true;
    HelpBtn->SetDown(true);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    // With the mouse grabbed, the next press anywhere reaches this form's mousePressEvent.
    grabMouse();
    HelpBtn->repaint();
}

void TrpDesignerForm::EndHelpPointer()
{
    if (!helpMode_)
        return;
    helpMode_ = false;
    HelpBtn->SetDown(false);
    QApplication::restoreOverrideCursor();
    releaseMouse();
}

bool TrpDesignerForm::FormMouseDown(const QPoint& globalPos)
{
    // Outside help mode the press goes on as usual. In help mode it is used up, whatever it hits.
    if (!helpMode_)
        return false;
    EndHelpPointer();
    const QWidget* control = HelpControlAt(globalPos);
    // Clicking the help button itself only ends help mode.
    if (control && control != HelpBtn)
        ctl::HelpContext(QString::fromLatin1(rpHelpFile), HelpContextOf(control), rpLanguage);
    return true;
}

QWidget* TrpDesignerForm::HelpControlAt(const QPoint& globalPos) const
{
    QWidget* under = QApplication::widgetAt(globalPos);
    // A control is what carries a Tag (a combo box rather than the edit inside it); elsewhere the part
    // under the pointer itself.
    for (QWidget* w = under; w && !w->isWindow(); w = w->parentWidget())
        if (w->property("Tag").isValid())
            return w;
    return under;
}

int TrpDesignerForm::HelpContextOf(const QWidget* control) const
{
    // A control without a Tag reads as 0 and gets context 400.
    const int tag = control->property("Tag").toInt();
    // Object-bar buttons get 430 plus their Tag capped at 5: the arrow (-1) gives 429, any Tag of
    // 5 or more gives 435. Other controls get 400 + Tag, so the font-size box (8) gives 408.
    if (control->parentWidget() == Panel4)
        return std::min(tag, 5) + 430;
    return tag + 400;
}

void TrpDesignerForm::mousePressEvent(QMouseEvent* event)
{
    // A help-mode press ends here; otherwise the dialog handles it as usual.
    if (FormMouseDown(event->globalPosition().toPoint()))
        return;
    QDialog::mousePressEvent(event);
}

QList<TrpSpeedButton*> rpSpeedButtons(const QWidget* bar)
{
    // The buttons carry no meta-object of their own: qobject_cast would take any widget for one.
    QList<TrpSpeedButton*> buttons;
    for (QObject* o : bar->children())
        if (auto* b = dynamic_cast<TrpSpeedButton*>(o))
            buttons.append(b);
    return buttons;
}

// ---- start-up -----------------------------------------------------------------------------------------

void rpDesignerStartup()
{
    // The flag is never cleared, so only the first call in a process does anything.
    static bool started = false;
    if (started)
        return;
    started = true;
    rpClearPasteList();
    LastStyle() = TrpLastStyle();
    // The dock state key is built from the running application's name.
    rpDockRegRoot = QStringLiteral("Software\\ReportEngine\\") + QCoreApplication::applicationName();
    auto* designer = new TrpDesignerForm;
    // The one designer made here is the first instance and registers the built-in tools.
    rpRegisterDesigner(designer);
}

void rpDesignerShutdown()
{
    // Only a registered designer of this class is deleted. It is unregistered before deletion.
    if (auto* designer = dynamic_cast<TrpDesignerForm*>(rpDesigner)) {
        rpRegisterDesigner(nullptr);
        delete designer;
    }
    rpFreeFloatingToolBars();
    rpClearPasteList();
    LastStyle().FontName.clear();
    rpTemplateDir.clear();
}

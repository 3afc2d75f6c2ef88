#pragma once
// The report designer's window and the engine's designer object: tool bars in four docks, one tab per
// report page above the design surface, and a status bar with the position box. Made hidden once at
// start-up; the engine shows it modally to design a report.
#include "report/designer/rpDesignerSession.h"
#include "report/designer/rpTabStrip.h"
#include "report/rpGlobals.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <memory>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;

class QWidget;
class TColorSelector;
class TrpDesignerPage;
class TrpDock;
class TrpInspForm;
class TrpReport;
class TrpSpeedButton;
class TrpTBButton;
class TrpToolBar;
class TrpView;
class TrpViewList;

enum TrpReportUnits { ruPixels = 0, ruMM = 1, ruInches = 2 };
// The font type an item of the font-name box carries, and its bit of outline fonts.
constexpr int rpFontTypeRole = Qt::UserRole;
constexpr int rpTrueTypeFont = 4;

// The font-name box's list: picture 0 of ImageList2 beside an outline font, the name 20 pixels in.
class TrpFontItemDelegate : public QStyledItemDelegate {
public:
    TrpFontItemDelegate(const QImage& picture, QObject* parent) : QStyledItemDelegate(parent), picture_(picture) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void C2DrawItem(QPainter& painter, const QRect& rect, const QString& name, int fontType, bool selected,
                    const QPalette& palette) const;

private:
    QImage picture_;
};

// The position box of the status bar: where the selected object or the rectangle being drawn lies, its
// size, and a picture's or a group's scale.
class TrpPositionBox : public QWidget {
public:
    explicit TrpPositionBox(QWidget* parent);
    void SetTexts(const QString& position, const QString& size, const QString& scale);
    QString Text(int i) const { return texts_[i]; }
    QRect TextRect(int i) const { return rects_[i]; }
    static constexpr int MinWidth = 228;
    // Called when the box grew or shrank to hold its texts.
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void PBox1Paint(QPainter& p);

private:
    std::array<QString, 3> texts_;
    std::array<QRect, 3> rects_{QRect(20, 1, 0, 16), QRect(110, 1, 0, 16), QRect(170, 1, 0, 16)};
};

// A menu item of the designer's menus and the tool-bar button whose glyph it shows (none: no glyph).
struct TrpMenuItemInfo {
    QAction* MenuItem = nullptr;
    TrpSpeedButton* Btn = nullptr;
};

class TrpDesignerForm : public QDialog, public TrpReportDesigner {
public:
    explicit TrpDesignerForm(QWidget* parent = nullptr);
    ~TrpDesignerForm() override;

    // The engine's designer.
    void RegisterObject(const QImage& bitmap, const QString& hint, int buttonTag) override;
    void RegisterTool(const QString& caption, const QImage& bitmap, const std::function<void()>& onClick) override;
    void ShowModal() override;
    bool DesignPreparedPage(int pageNo) override;
    void BeforeChange() override;
    void AfterChange() override;
    void RedrawPage() override;

    // A session of the designer: the window opens maximised and modal, FormShow starting it and FormHide
    // ending it; the dialog's result.
    int ExecModal();
    // Showing: FormShow starts each session clean, FormHide ends it.
    void FormShow();
    void FormHide();
    void FormResize();
    TrpReport* Report() const { return CurReport; }

    // Pages.
    void SetCurPage(int n);
    void SetPageTitles();
    void AddPage();
    void RemovePage(int n);
    // Settings.
    void SetGridSize(int n);
    void SetGridShow(bool b);
    void SetGridAlign(bool b);
    void SetUnits(TrpReportUnits u);
    void SetGrayedButtons(bool b);
    void SetCurDocName(const QString& name);
    double PointsToUnits(int px) const;
    int UnitsToPoints(double value) const;

    // Selection.
    void Unselect();
    void SelectAll();
    void ResetSelection();
    void SelectionChanged();
    int TopSelectedIndex() const;
    TrpSelectionStatus SelStatus() const;
    bool RectTypEnabled() const;
    bool FontTypEnabled() const;
    bool ZEnabled() const;
    bool CutEnabled() const { return ZEnabled(); }
    bool CopyEnabled() const { return ZEnabled(); }
    bool DelEnabled() const { return ZEnabled(); }
    bool PasteEnabled() const;
    bool EditEnabled() const;
    void EnableControls();

    // Undo and redo.
    void AddUndoAction(TrpUndoAction action);
    void AddAction(TrpUndoBuffer& buffer, TrpUndoAction action, const QList<TrpUndoRec1>& list);
    void Undo(TrpUndoBuffer& buffer);
    static void ReleaseAction(TrpUndoRec& rec);
    void ClearBuffer(TrpUndoBuffer& buffer, int& length);
    void ClearUndoBuffer();
    void ClearRedoBuffer();

    // Clipboard and object commands.
    void CopyToClipboard();
    void CutToClipboard();
    void CopyBClick();
    void CutBClick();
    void PstBClick();
    void SelAllBClick();
    void ZB1Click();
    void ZB2Click();
    void SendBandsToBack();
    void GB3Click();
    void PgB2Click();
    void ExitBClick();
    void SpinFrameWidth(int delta);
    bool rpCheckBand(int bandType) const;
    int FirstFreeBandType() const;
    QRegion BuildSelectionRegion() const;
    void GetDefaultSize(int& w, int& h) const;
    void MoveObjects(int dx, int dy, bool resize);
    void DeleteObjects();
    void ShowEditor();
    // The editor of a picture, band or add-in object (ShowEditor's choice for those kinds).
    void ShowObjectEditor(TrpView* view);
    // The memo and script editor on the top selected object.
    void ShowMemoEditor();
    // After the memo editor's OK: the object's area is drawn again and the status shows its new text.
    void MemoEdited();
    // The highlight editor on the top selected text object.
    void HlB1Click();
    // The report variables editor; an accepted edit marks the document changed.
    void VariablesListClick();
    // True when the key was the designer's (it is then used up).
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // The font size of the size box C3, entered or picked from its list, applied to the selection.
    void C3Apply();
    // The window sees every key of its controls before they do (FormKeyDown); a text field keeps the keys
    // that edit its text.
    bool PreviewKey(QKeyEvent* event);
    // No control keeps the focus: the window itself takes the next keys.
    void DropFocus();
    // The alignment palette: n is the button's number (1..10).
    void AlignClick(int n);

    // Style tool bars and the inspector's rows.
    void DoClick(QWidget* sender);
    void FillInspFields();
    void OnModify(int row, const QString& value);
    void ShowPosition();
    void ShowContent();
    QString ContentText() const;
    void ColorSelected(gfx::TColor color);
    // A colour button's click: drops the colour selector down below it, or takes it away again.
    void ClB1Click(TrpSpeedButton* button);
    void StB1Click();
    gfx::TColor ButtonColor(TrpSpeedButton* button) const;
    void GetFontList();

    // The object tool bar: the Tag of the first pressed button, searched from the last (-1 for the arrow).
    int InsertToolTag() const;
    bool LineToolDown() const;
    bool ArrowToolDown() const;
    bool BandToolDown() const;
    void PressArrowTool();
    void ObjectButtonDown(TrpSpeedButton* button, bool shift);
    // Asks for a band type; false when cancelled.
    bool ChooseBandType(int& bandType);
    void ShowPopup(const QPoint& globalPos);
    // Drops the view items of the last opening and lets the selected views add theirs.
    void Popup1Popup();
    void PositionParts(QString& position, QString& size, QString& scale) const;

    // File commands. The ones that save set DialogAccepted when the report was written; New and Open read
    // it after the save question.
    void New();
    void NewFromTemplate();
    void Open();
    void Save();
    void SaveAs();
    void Preview();
    // Asks whether to save a modified report before it is replaced; false when the user stopped.
    bool AskToSave();
    // The report was replaced (new, opened, from a template): page 0 of it is shown under that name, with
    // no history.
    void ReportReplaced(const QString& docName);
    bool IsUntitled() const;
    bool DialogAccepted = false;

    // Options, page options and the settings kept between sessions.
    void SaveState();
    void RestoreState();
    void DocOptions();
    void DesignerOptions();
    // The page options of the current page; false when cancelled.
    bool PageOptions();
    void ToolbarsPopup();
    void ToolbarItemClick(QAction* item);
    // The tool bars and the inspector in the order of the Toolbars submenu's Tags.
    QList<QWidget*> ToolbarArray() const;
    QWidget* InspectorWindow() const;

    // Insert DB fields: text views (and bands) for fields of a data set of the program.
    void InsFieldsClick();
    // Lays the docks, the tabs, the scroll box and the status bar out in the window.
    void LayoutDocks();
    void RepaintPositionBox();
    // Menu items show the glyph of the tool-bar button of the same command (made at the first show).
    void SetMenuBitmaps();
    void SetMenuItemBitmap(QAction* item, TrpSpeedButton* button);
    // Every item of menu, through its submenus, gets its record (with no glyph where it had none).
    void FillMenuItems(QMenu* menu);
    // Drops the records of menu's own items (not of its submenus').
    void DeleteMenuItems(QMenu* menu);
    // The record of item, or none.
    const TrpMenuItemInfo* MenuItemInfo(const QAction* item) const;
    QList<TrpMenuItemInfo> MenuItems;
    // Help pointer (HelpBtn, N35, Shift+F1): the help cursor, and the mouse held by the window until the
    // next press, which shows the help topic of the control under the pointer (FormMouseDown).
    void HelpBtnClick();
    bool HelpPointerMode() const { return helpMode_; }
    // A press at a screen point while the help pointer is on ends it and shows that control's topic;
    // false when the help pointer was not on.
    bool FormMouseDown(const QPoint& globalPos);
    void EndHelpPointer();
    // The control a press at a screen point names to the help pointer, and its topic.
    QWidget* HelpControlAt(const QPoint& globalPos) const;
    int HelpContextOf(const QWidget* control) const;

    // Components.
    TrpDesignerPage* PageSurface = nullptr;
    TrpInspForm* InspForm = nullptr;
    TColorSelector* ColorSelector = nullptr;
    TrpDock *rpDock1, *rpDock2, *rpDock3, *rpDock4;
    TrpToolBar *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6;
    TrpTBButton *FileBtn1, *FileBtn2, *FileBtn3, *FileBtn4, *CutB, *CopyB, *PstB, *UndoB, *RedoB, *ZB1, *ZB2,
        *SelAllB, *PgB1, *PgB2, *PgB3, *GB1, *GB2, *GB3, *HelpBtn, *ExitB;
    TrpTBButton *AlB1, *AlB2, *AlB3, *AlB4, *AlB5, *AlB6, *AlB7, *AlB8, *FnB1, *FnB2, *FnB3, *ClB2, *HlB1;
    QComboBox *C2, *C3;
    // Pictures of the font-name box: 0 marks an outline font.
    QList<QImage> ImageList2;
    TrpTBButton *FrB1, *FrB2, *FrB3, *FrB4, *FrB5, *FrB6, *ClB1, *ClB3, *SB1, *SB2, *StB1;
    QLineEdit* E1;
    TrpTBButton *OB1, *OB2, *OB3, *OB4, *OB5, *OB6;
    std::array<TrpTBButton*, 10> Align{};
    QWidget* LinePanel;
    QList<TrpTBButton*> LineStyleButtons;
    TrpTabStrip* Tab1;
    QScrollArea* ScrollBox1;
    QWidget* StatusBar1 = nullptr;
    QLabel *StatusUnits, *StatusContent;
    TrpPositionBox* PBox1;
    QMenuBar* MainMenu1;
    QMenu *FileMenu, *EditMenu, *MastMenu, *HelpMenu, *Popup1, *Popup2;
    QMenu* N37; // Toolbars
    QAction *Pan1, *Pan2, *Pan3, *Pan4, *Pan5, *Pan6, *Pan7;
    QAction *N17, *N8, *N14, *N25;
    QAction* N22; // Help contents
    QAction *N10, *N11, *N34, *N12, *N13, *N19, *N20, *N23, *N27, *N28, *N29, *N30, *N32, *N33, *N35, *N36, *N39, *N46,
        *N48, *N1, *N2, *N3, *N5, *N6, *N16, *N41, *N43, *N44, *N42;

    int CurPage = 0;
    int GridSize = 4;
    bool GridShow = true;
    bool GridAlign = true;
    TrpReportUnits Units = ruPixels;
    bool GrayButtons = false;
    // This window's state; active while the window lives, the innermost window's winning.
    TrpDesignerSession Session;
    TrpUndoBuffer& UndoBuffer = Session.UndoBuffer;
    TrpUndoBuffer& RedoBuffer = Session.RedoBuffer;
    int& UndoBufferLength = Session.UndoBufferLength;
    int& RedoBufferLength = Session.RedoBufferLength;
    // The inspector's value texts: Name, Left, Top, Width, Height, Visible, Memo.
    std::array<QString, 7> InspValues;
    TrpView* InspObject = nullptr;
    bool InspNothingSelected = true;
    bool FirstShow = true;
    bool FirstInstance = true;
    bool EditAfterInsert = true;
    QString CurDocName;
    QString TitleText;
    bool FileModified = false;
    TrpShapeMode ShapeMode = smAll;
    gfx::TColor SelectorColor = gfx::clNone; // the colour chosen in the colour selector
    TrpSpeedButton* ColorButton = nullptr;   // the colour button that opened the selector

    // Every way of closing the window comes here: unsaved changes are asked about first.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBars();
    void buildMenus();
    void buildStatusBar();
    void buildInspector();
    TrpTBButton* button(TrpToolBar* bar, const QString& name, const QString& hint, const QString& glyph, int tag = 0);
    TrpViewList& CurPageObjects() const;
    void setEnabled(QObject* control, bool enabled);
    void redrawSelection(const QRegion& region);
    // The undo and redo controls show what the histories hold; recorded: a change was recorded.
    void historyChanged(bool recorded);
    bool busy_ = false;
    bool helpMode_ = false;
};

// The speed buttons among the direct children of a tool bar, in child order.
QList<TrpSpeedButton*> rpSpeedButtons(const QWidget* bar);

// Cell n of the colour buttons' glyph strip (0 font, 1 fill, 2 frame colour: the sign above a bar) with the
// bar in color, in two cells (up, disabled); without a colour the bar is crossed out.
QImage rpSwatchGlyph(int n, gfx::TColor color);
// A colour button shows color in cell n of the strip.
void rpSetGlyph(gfx::TColor color, TrpSpeedButton* button, int n);

// For a file in the XML report form, which is written for export and never read back: a sentence that says
// so; empty for any other file.
QString rpXmlFormNote(const QString& fileName);

// Unit start-up and shut-down: the one designer of the program, made hidden and registered with the engine.
void rpDesignerStartup();
void rpDesignerShutdown();

/*
 * The preview window and its find-text dialog. The window builds a tool bar of TrpTBButton and a
 * TrpPageView, wires buttons, page-view requests and keys to its handlers, and connects to a
 * report's prepared pages. Every operation that works on the report's pages (load, save, print,
 * edit) first gives them back with ConnectBack, acts on the report, then takes them again through
 * connectPages, which also sets edit permission and lays the pages out. The search state (FindStr,
 * CaseSensitive, SearchPage, RecordIndex, lastFoundPage_) is shared by FindBtnClick, F3 and
 * FindText, so a repeated search continues after the last hit. Closing gives the pages back.
 */
#include "report/rpPreviewForm.h"

#include "platform/controls/DialogPort.h"
#include "platform/controls/FormFont.h"
#include "platform/controls/MessageBox.h"
#include "platform/system/Registry.h"
#include "report/rpCtrls.h"
#include "report/rpEMFPages.h"
#include "report/rpExportFilter.h"
#include "report/rpGlobals.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPageView.h"
#include "report/rpPrintForm.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

// A tool-bar glyph from the style's icon, on the olive that the buttons take as transparent.
QImage glyphOf(QStyle::StandardPixmap icon)
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(qRgb(128, 128, 0));
    QPainter p(&g);
    QApplication::style()->standardIcon(icon).paint(&p, 0, 0, 16, 16);
    return g;
}

} // namespace

// ---- find-text dialog ---------------------------------------------------------------------------------

TrpPreviewSearchForm::TrpPreviewSearchForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(rpLoadStr(53000));
    ctl::SetFormFont(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);
    auto* label = new QLabel(rpLoadStr(53001), this);
    Edit1 = new QLineEdit(this);
    label->setBuddy(Edit1);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    // Each group takes the room its texts need, the two side by side.
    auto group = [this](int title, std::initializer_list<QWidget*> items) {
        auto* box = new QGroupBox(rpLoadStr(title), this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(6, 2, 6, 4);
        column->setSpacing(2);
        for (QWidget* item : items) {
            item->setParent(box);
            column->addWidget(item);
        }
        column->addStretch(1);
        return box;
    };
    CB1 = new QCheckBox(rpLoadStr(53003));
    RB1 = new QRadioButton(rpLoadStr(53005));
    RB2 = new QRadioButton(rpLoadStr(53006));
    // FindBtnClick reads RB1 as searching from the first page and RB2 as searching from the
    // current page.
    RB1->setChecked(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(group(53002, {CB1}), 1);
    row->addWidget(group(53004, {RB1, RB2}), 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(rpLoadStr(55000), this);
    auto* cancel = new QPushButton(rpLoadStr(55001), this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // FindBtnClick goes on only on result 1.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    // 262 x 158, unless the fonts of this system need more to show every control whole.
    setFixedSize(layout->sizeHint().expandedTo(QSize(262, 158)));
}

void TrpPreviewSearchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus and selection are reset on every show, so typing replaces the previous search text.
    Edit1->setFocus();
    Edit1->selectAll();
}

// ---- the window ---------------------------------------------------------------------------------------

TrpPreviewForm::TrpPreviewForm(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(800, 600);
    if (const QScreen* screen = QApplication::primaryScreen())
        setMaximumSize(screen->size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(0);
    auto button = [&](int hint, QStyle::StandardPixmap icon) {
        auto* b = new TrpTBButton(bar);
        // The zoom button (53024) is wider to fit its percentage caption and gets no glyph, so its
        // icon argument is unused.
        b->setFixedSize(hint == 53024 ? 44 : 24, 24);
        b->setToolTip(rpLoadStr(hint));
        if (hint != 53024)
            b->SetGlyph(glyphOf(icon));
        barLayout->addWidget(b);
        return b;
    };
    auto separator = [&] {
        auto* s = new TrpTBSeparator(bar);
        s->setFixedSize(8, 24);
        barLayout->addWidget(s);
        return s;
    };
    ZoomBtn = button(53024, QStyle::SP_CustomBase);
    ZoomBtn->SetCaption(QStringLiteral("200%"));
    ZoomSeparator = separator();
    LoadBtn = button(53025, QStyle::SP_DialogOpenButton);
    SaveBtn = button(53026, QStyle::SP_DialogSaveButton);
    PrintBtn = button(53027, QStyle::SP_FileIcon);
    FindSeparator = separator();
    FindBtn = button(53028, QStyle::SP_FileDialogContentsView);
    HelpBtn = button(53032, QStyle::SP_DialogHelpButton);
    separator();
    ExitBtn = button(53023, QStyle::SP_DialogCloseButton);
    barLayout->addStretch(1);
    layout->addWidget(bar);
    PreviewPanel = new TrpPageView(this);
    layout->addWidget(PreviewPanel, 1);

    // The page view's edit, add and delete requests go to the same handlers as the keys.
    PreviewPanel->OnEditPage = [this] { EditBtnClick(); };
    PreviewPanel->OnAddPage = [this] { NewPageBtnClick(); };
    PreviewPanel->OnDeletePage = [this] { DelPageBtnClick(); };
    // The window sees every key before the control that has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow()) // the pop-up menu keeps its own keys
            w->installEventFilter(this);

    ZoomBtn->OnClick = [this] { PreviewPanel->ZoomBtnClick(); };
    LoadBtn->OnClick = [this] { LoadBtnClick(); };
    SaveBtn->OnClick = [this] { SaveBtnClick(); };
    PrintBtn->OnClick = [this] { PrintBtnClick(); };
    FindBtn->OnClick = [this] { FindBtnClick(); };
    HelpBtn->OnClick = [this] { HelpBtnClick(); };
    ExitBtn->OnClick = [this] { ExitBtnClick(); };
}

TrpPreviewForm::~TrpPreviewForm()
{
    // The pages are given back even when the window goes without being closed.
    PreviewPanel->ConnectBack();
}

void TrpPreviewForm::connectPages()
{
    PreviewPanel->Connect(report_);
    // Pages are edited, added and deleted only where the report allows changing its prepared pages.
    PreviewPanel->EditEnabled = report_->ModifyPrepared;
    // Given back, the pages lost their places: laid out again.
    PreviewPanel->FormResize();
}

void TrpPreviewForm::Connect(TrpReport* report)
{
    // Changing reports returns the old report's pages first. Reconnecting the same report skips
    // that step.
    if (report_ && report_ != report)
        PreviewPanel->ConnectBack();
    report_ = report;
    connectPages();
}

void TrpPreviewForm::Show_Modal(TrpReport* report)
{
    Connect(report);
    const unsigned buttons = report->PreviewButtons;
    // Bit i of PreviewButtons shows the i-th button in this list. For example, 0b1001 shows only
    // Zoom (bit 0) and Print (bit 3).
    const QList<TrpTBButton*> bits = {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, FindBtn, HelpBtn, ExitBtn};
    for (int i = 0; i < bits.size(); ++i)
        bits[i]->setVisible(buttons & (1u << i));
    ZoomSeparator->setVisible(buttons & pbZoom);
    // The separator before Find stays visible when Find or Help is shown.
    FindSeparator->setVisible(buttons & (pbFind | pbHelp));
    // The "Default printer" writes a PDF file: there is always somewhere to print.
    PrintBtn->setEnabled(!Prn().Printers.isEmpty());
    switch (report->InitialZoom) {
    case pzPageWidth: TrpPageView::LastZoomMode = 1; break;
    case pzOnePage: TrpPageView::LastZoomMode = 2; break;
    case pzTwoPages: TrpPageView::LastZoomMode = 3; break;
    default: break;
    }
    PreviewPanel->RedrawAll();
    // When the view has no zoom caption, "200%" is shown.
    ZoomBtn->SetCaption(PreviewPanel->ZoomCaption.isEmpty() ? QStringLiteral("200%") : PreviewPanel->ZoomCaption);
    SetGrayedButtons(grayedButtons(*report));
    // A modal preview returns only after the window ends; otherwise the call returns at once with
    // the window open.
    if (report->ModalPreview)
        ctl::ExecDialog(*this);
    else
        show();
}

bool TrpPreviewForm::grayedButtons(const TrpReport& report)
{
    // With a designer, the designer's setting wins.
    const auto* designer = dynamic_cast<const QObject*>(rpDesigner);
    if (!designer)
        return report.GrayedButtons;
    // The key is per application and the section per designer objectName. A missing or non-numeric
    // value reads as 0, so the buttons are not grayed.
    const sys::TRegIniFile reg(QStringLiteral("Software\\ReportEngine\\") + QCoreApplication::applicationName());
    return reg.ReadString(QStringLiteral("Form\\") + designer->objectName(), QStringLiteral("GrayButtons"), QString())
               .toInt() != 0;
}

void TrpPreviewForm::SetGrayedButtons(bool grayed)
{
    for (TrpTBButton* b : {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, FindBtn, HelpBtn, ExitBtn})
        b->SetInactiveGrayed(grayed);
}

bool TrpPreviewForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    TrpPageView* v = PreviewPanel;
    // With no pages every key passes on unhandled. A true result means the key was used.
    if (v->PageCount() == 0)
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up: v->VScrollBar->setValue(v->VScrollBar->value() - v->VScrollBar->singleStep()); break;
    case Qt::Key_Down: v->VScrollBar->setValue(v->VScrollBar->value() + v->VScrollBar->singleStep()); break;
    case Qt::Key_Left: v->HScrollBar->setValue(v->HScrollBar->value() - v->HScrollBar->singleStep()); break;
    case Qt::Key_Right: v->HScrollBar->setValue(v->HScrollBar->value() + v->HScrollBar->singleStep()); break;
    // Ctrl+PgUp turns to the page before; PgUp alone scrolls one screen.
    case Qt::Key_PageUp:
        if (ctrl)
            v->PgUpClick();
        else
            v->VScrollBar->setValue(v->VScrollBar->value() - v->VScrollBar->pageStep());
        break;
    case Qt::Key_PageDown:
        if (ctrl)
            v->PgDownClick();
        else
            v->VScrollBar->setValue(v->VScrollBar->value() + v->VScrollBar->pageStep());
        break;
    case Qt::Key_Home:
        // Home and End act only with Ctrl; without it they pass on.
        if (!ctrl)
            return false;
        v->VScrollBar->setValue(0);
        break;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        v->CurrentPage = v->PageCount();
        v->SetToCurPage();
        v->ShowPageNum();
        break;
    case Qt::Key_Space: v->ZoomBtnClick(); break;
    case Qt::Key_Escape: ExitBtnClick(); break;
    case Qt::Key_F3:
        if (FindStr.isEmpty())
            return false;
        // When the user has moved to a page that is neither the search page nor the last hit's
        // page, the search restarts there from its first text. For example, with the last hit on
        // index 2 and the view on page 5, SearchPage becomes 4 and RecordIndex 0.
        if (SearchPage != v->CurrentPage - 1 && lastFoundPage_ != v->CurrentPage - 1) {
            SearchPage = v->CurrentPage - 1;
            RecordIndex = 0;
        }
        FindText();
        break;
    case Qt::Key_Delete: DelPageBtnClick(); break;
    case Qt::Key_Insert: NewPageBtnClick(); break;
    default:
        // All other keys are handled only with Ctrl.
        if (!ctrl)
            return false;
        switch (key) {
        case Qt::Key_O: LoadBtnClick(); break;
        case Qt::Key_S: SaveBtnClick(); break;
        case Qt::Key_P:
            // Ctrl+P follows the print button's enabled state.
            if (PrintBtn->isEnabled())
                PrintBtnClick();
            break;
        case Qt::Key_F: FindBtnClick(); break;
        case Qt::Key_E: EditBtnClick(); break;
        default: return false;
        }
    }
    return true;
}

bool TrpPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses in child widgets go through FormKeyDown first. Keys it handles are consumed, so
    // the child never sees them.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TrpPreviewForm::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the window itself get the same handling.
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void TrpPreviewForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

// The pages go back to the report; the window frees itself once closed.
void TrpPreviewForm::FormClose()
{
    PreviewPanel->ConnectBack();
}

void TrpPreviewForm::ExitBtnClick()
{
    // A modal window ends its exec with result 1; a modeless one closes, which runs FormClose.
    if (isModal())
        done(1);
    else
        close();
}

void TrpPreviewForm::LoadBtnClick()
{
    ctl::TFileQuestion OpenDialog;
    // Only prepared-report files (.rpp) are offered. An empty file name does nothing.
    OpenDialog.Filters = QStringList{rpLoadStr(55211) + QStringLiteral(" (*.rpp)")};
    if (ctl::AskFile(OpenDialog, this) && !OpenDialog.FileName.isEmpty())
        LoadFromFile(OpenDialog.FileName);
}

void TrpPreviewForm::LoadFromFile(const QString& fileName)
{
    if (!report_)
        return;
    // The pages go back so the report can replace them. They are reconnected below whether or not
    // the load failed, and the view returns to page 1.
    PreviewPanel->ConnectBack();
    try {
        report_->LoadPreparedReport(fileName);
    } catch (const std::exception& e) {
        // The pages shown stay.
        rpMessageBox(QString::fromUtf8(e.what()), rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
    }
    connectPages();
    PreviewPanel->CurrentPage = 1;
    PreviewPanel->FormResize();
    PreviewPanel->ShowPageNum();
    PreviewPanel->PBox->update();
}

void TrpPreviewForm::SaveBtnClick()
{
    ctl::TFileQuestion SaveDialog;
    SaveDialog.Save = true;
    SaveDialog.Filters = QStringList{rpLoadStr(55211) + QStringLiteral(" (*.rpp)")};
    // The order of the filter list matters. SaveToFile reads FilterIndex 1 as .rpp and each later
    // index n as rpFilters()[n - 2].
    for (const TrpExportFilterInfo& f : rpFilters())
        SaveDialog.Filters << f.FilterDesc + QStringLiteral(" (") + f.FilterExt + QLatin1Char(')');
    if (ctl::AskFile(SaveDialog, this) && !SaveDialog.FileName.isEmpty())
        SaveToFile(SaveDialog.FileName, SaveDialog.FilterIndex);
}

void TrpPreviewForm::SaveToFile(const QString& fileName, int filterIndex)
{
    if (!report_)
        return;
    const QFileInfo info(fileName);
    // Only the last suffix is replaced. For example, "dir/a.b.txt" saved as a prepared report
    // becomes "dir/a.b.rpp".
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    PreviewPanel->ConnectBack();
    try {
        if (filterIndex <= 1) {
            report_->SavePreparedReport(base + QStringLiteral(".rpp"));
        } else if (filterIndex - 2 < rpFiltersCount()) {
            const TrpExportFilterInfo& f = rpFilters()[filterIndex - 2];
            report_->ExportTo([&f](QIODevice* stream) {
                std::unique_ptr<TrpExportFilter> filter = f.Create();
                filter->Stream = stream;
                return filter;
            }, base + f.FilterExt.mid(1));
        }
    } catch (const std::exception& e) {
        rpMessageBox(QString::fromUtf8(e.what()), rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
    }
    // The pages are taken again even after a failure.
    connectPages();
}

void TrpPreviewForm::PrintBtnClick()
{
    // Nothing happens without a report, pages or printers.
    if (!report_ || PreviewPanel->PageCount() == 0 || Prn().Printers.isEmpty())
        return;
    // A print service that does not answer is told before the printers are offered: the PDF file is left.
    rpPassPrintServiceGate(rpPrintPortOf(*report_));
    // The old index is kept to see whether the dialog changed the printer.
    const int oldIndex = Prn().PrinterIndex;
    TrpPrintForm form(this);
    if (ctl::ExecDialog(form) != 1)
        return;
    // A changed printer on a rebuildable report switches the printer, then builds the pages again.
    // If ChangePrinter throws, nothing is printed and the pages stay connected.
    if (Prn().PrinterIndex != oldIndex && report_->Rebuildable) {
        try {
            report_->ChangePrinter(oldIndex, Prn().PrinterIndex);
        } catch (const ErpError& e) {
            rpMessageBox(e.Message(), rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
            return;
        }
        // The pages follow the new printer's paper: built again; pages of a failed build are not printed.
        PreviewPanel->ConnectBack();
        // The old pages are cleared before the rebuild.
        report_->EMFPages->Clear();
        const TrpBuildResult built = report_->PrepareReport();
        if (built.End == TrpBuildResult::brFailed)
            report_->EMFPages->Clear();
        connectPages();
        // Any end that is not a full build prints nothing. An error message appears only when the
        // build gave error text.
        if (!built) {
            if (!built.ErrorText.isEmpty())
                rpMessageBox(built.ErrorText, rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
            return;
        }
    }
    // The page list is built from the dialog's choice and the view's current page.
    const QString pages = form.PageList(PreviewPanel->CurrentPage);
    const int copies = form.Copies();
    // Printing works on the report's own pages, so they are given back and then taken again.
    PreviewPanel->ConnectBack();
    report_->PrintPreparedReport(pages, copies);
    connectPages();
    PreviewPanel->RedrawAll();
}

void TrpPreviewForm::FindBtnClick()
{
    TrpPreviewSearchForm form(this);
    form.Edit1->setText(FindStr);
    form.CB1->setChecked(CaseSensitive);
    if (ctl::ExecDialog(form) != 1)
        return;
    CaseSensitive = form.CB1->isChecked();
    // Without case sensitivity the search text is stored in upper case, and FindText upper-cases
    // each page text to match.
    FindStr = CaseSensitive ? form.Edit1->text() : form.Edit1->text().toUpper();
    const int start = form.RB1->isChecked() ? 0 : PreviewPanel->CurrentPage - 1;
    // RecordIndex is reset when the start page changes or when searching from the first page.
    // Searching again from the same current page continues after the last hit. For example, with
    // SearchPage 3 and RecordIndex 2, searching from page 4 starts at text 2.
    if (start != SearchPage || form.RB1->isChecked())
        RecordIndex = 0;
    SearchPage = start;
    FindText();
}

QList<TrpPageText> TrpPreviewForm::FindInEMF(int page)
{
    QList<TrpPageText> out;
    TrpEMFPages* pages = PreviewPanel->Pages.get();
    // With no pages or an index out of range, the result is empty.
    if (!pages || page < 0 || page >= pages->Count())
        return out;
    // ObjectsToPage fills Pages(page).Page, which is read below. For a page that is not Visible it
    // is reset afterwards, so only shown pages keep their objects.
    pages->ObjectsToPage(page);
    for (TrpView* v : pages->Pages(page).Page->Objects) {
        // Only memo views give text here.
        if (!dynamic_cast<TrpMemoView*>(v))
            continue;
        QStringList lines;
        const bool laidOut = TrpMemoView::IsLaidOut(v->Memo);
        for (const QString& l : v->Memo) {
            // In a laid-out memo, lines equal to the single character 1 are skipped, and every
            // other line is decoded to its text.
            if (laidOut && l == QString(QChar(1)))
                continue;
            lines << (laidOut ? TrpMemoView::DecodeLayoutLine(l).Text : l);
        }
        // Each line gets an equal integer share of the memo's height. For example, dy 90 over 3
        // lines gives 30 each; more lines than dy still gives at least 1.
        const int lineHeight = lines.isEmpty() ? v->dy : std::max(1, v->dy / int(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            out.append({lines[i], gfx::TRect(v->x, v->y + i * lineHeight, v->x + v->dx, v->y + (i + 1) * lineHeight)});
    }
    if (!pages->Pages(page).Visible)
        pages->Pages(page).Page.reset();
    return out;
}

bool TrpPreviewForm::FindText()
{
    if (FindStr.isEmpty())
        return false;
    for (int page = SearchPage; page < PreviewPanel->PageCount(); ++page) {
        const QList<TrpPageText> texts = FindInEMF(page);
        // Only the start page resumes at RecordIndex; later pages start from their first text.
        for (int i = page == SearchPage ? RecordIndex : 0; i < texts.size(); ++i) {
            const QString text = CaseSensitive ? texts[i].Text : texts[i].Text.toUpper();
            if (!text.contains(FindStr))
                continue;
            SearchPage = page;
            // The next search starts after this hit.
            RecordIndex = i + 1;
            lastFoundPage_ = page;
            FoundRect = texts[i].Bounds;
            TrpPageView* v = PreviewPanel;
            v->CurrentPage = page + 1;
            v->ShowPageNum();
            // The found text 10 pixels from the view's top left.
            const gfx::TRect r = v->PageRect(page);
            // Page top plus the scaled hit offset, minus 10. For example, a top of 1200,
            // FoundRect.Top 300 and zoom 1.5 give 1200 + 450 - 10 = 1640.
            v->VScrollBar->setValue(r.Top + int(FoundRect.Top * v->ZoomFactor) - 10);
            v->HScrollBar->setValue(r.Left + int(FoundRect.Left * v->ZoomFactor) - 10);
            // The page is set again after the scroll bars moved, so the hit's page ends up as the
            // current page.
            v->CurrentPage = page + 1;
            v->ShowPageNum();
            return true;
        }
    }
    // The search does not wrap around. With no hit up to the last page the search state is
    // unchanged.
    return false;
}

void TrpPreviewForm::EditBtnClick()
{
    if (!report_ || !PreviewPanel->EditPageEnabled() || PreviewPanel->PageCount() == 0)
        return;
    // The page index is read before the pages are given back.
    const int page = PreviewPanel->CurrentPage - 1;
    PreviewPanel->ConnectBack();
    report_->EditPreparedReport(page);
    connectPages();
    PreviewPanel->RedrawAll();
}

void TrpPreviewForm::NewPageBtnClick()
{
    if (!report_ || !PreviewPanel->EditPageEnabled() || report_->Pages->Count() == 0)
        return;
    // The report's first entry of Pages is inserted at the current index, so with the view on page
    // 3 the new page becomes page 3.
    PreviewPanel->Pages->Insert(PreviewPanel->CurrentPage - 1, report_->Pages->Pages(0));
    PreviewPanel->RedrawAll();
}

void TrpPreviewForm::DelPageBtnClick()
{
    TrpPageView* v = PreviewPanel;
    // The last remaining page is never deleted, and each deletion asks for confirmation first.
    if (!v->EditPageEnabled() || v->PageCount() <= 1)
        return;
    if (rpMessageBox(rpLoadStr(55005), rpLoadStr(55006), ctl::MB_YESNO | ctl::MB_ICONQUESTION) != ctl::IDYES)
        return;
    v->Pages->Delete(v->CurrentPage - 1);
    v->RedrawAll();
}

void TrpPreviewForm::HelpBtnClick()
{
    // The tool-bar help only switches on what's-this mode.
    QWhatsThis::enterWhatsThisMode();
}

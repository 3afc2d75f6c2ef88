// The designer's settings kept in the registry between sessions, the Toolbars submenu, and the report,
// designer and page options dialogs.
#include "platform/system/Registry.h"
#include "report/designer/rpDesOptionsForm.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDock.h"
#include "report/designer/rpDocOptForm.h"
#include "report/designer/rpInspForm.h"
#include "report/designer/rpPgoptForm.h"
#include "report/rpCtrls.h"
#include "report/rpPage.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace {

QString settingsSection(const QWidget* designer)
{
    // Each designer's options are stored in the section "Form\" followed by its object name.
    return QStringLiteral("Form\\") + designer->objectName();
}

} // namespace

QWidget* TrpDesignerForm::InspectorWindow() const
{
    return InspForm;
}

QList<QWidget*> TrpDesignerForm::ToolbarArray() const
{
    // An action's "Tag" property selects its bar by position in this list, with the inspector at
    // position 5.
    return {Panel1, Panel2, Panel3, Panel4, Panel5, InspectorWindow(), Panel6};
}

void TrpDesignerForm::SaveState()
{
    sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = settingsSection(this);
    // Every value is stored as text, and booleans go through rpRegBoolText.
    reg.WriteString(section, QStringLiteral("GridSize"), QString::number(GridSize));
    reg.WriteString(section, QStringLiteral("GridAlign"), rpRegBoolText(GridAlign));
    reg.WriteString(section, QStringLiteral("GridShow"), rpRegBoolText(GridShow));
    reg.WriteString(section, QStringLiteral("Units"), QString::number(int(Units)));
    reg.WriteString(section, QStringLiteral("GrayButtons"), rpRegBoolText(GrayButtons));
    reg.WriteString(section, QStringLiteral("EditAfterInsert"), rpRegBoolText(EditAfterInsert));
    reg.WriteString(section, QStringLiteral("Selection"), QString::number(int(ShapeMode)));
    for (TrpToolBar* bar : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6}) {
        // Panel6's position is saved only by the first instance. Each bar's position is written
        // before the bar is hidden.
        if (bar != Panel6 || FirstInstance)
            SaveToolbarPosition(bar);
        bar->SetVisible(false);
    }
    // The inspector may be null.
    if (QWidget* inspector = InspectorWindow()) {
        SaveFormPosition(inspector);
        inspector->hide();
    }
}

void TrpDesignerForm::RestoreState()
{
    const sys::TRegIniFile reg(rpDockRegRoot);
    const QString section = settingsSection(this);
    // The last argument of each read is its default value, for example a grid of 4.
    SetGridSize(rpRegReadInt(reg, section, QStringLiteral("GridSize"), 4));
    SetGridAlign(rpRegReadBool(reg, section, QStringLiteral("GridAlign"), true));
    SetGridShow(rpRegReadBool(reg, section, QStringLiteral("GridShow"), true));
    const int units = rpRegReadInt(reg, section, QStringLiteral("Units"), ruPixels);
    // Any stored units value other than mm or inches falls back to pixels. In the same way, any
    // Selection value other than smFrame gives smAll.
    SetUnits(units == ruMM || units == ruInches ? TrpReportUnits(units) : ruPixels);
    SetGrayedButtons(rpRegReadBool(reg, section, QStringLiteral("GrayButtons"), false));
    EditAfterInsert = rpRegReadBool(reg, section, QStringLiteral("EditAfterInsert"), true);
    ShapeMode = rpRegReadInt(reg, section, QStringLiteral("Selection"), smAll) == smFrame ? smFrame : smAll;
    for (TrpToolBar* bar : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6})
        RestoreToolbarPosition(bar);
    // The tools tool bar holds its grip and one button per tool: with no tool it is not shown.
    Panel6->resize(std::max(Panel6->width(), 26), std::max(Panel6->height(), 26));
    // Fewer than two direct children means it holds only its grip.
    if (Panel6->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() < 2)
        Panel6->SetVisible(false);
    // The docks adjust their bounds only after all bars are back in place.
    for (TrpDock* dock : {rpDock1, rpDock2, rpDock3, rpDock4})
        dock->AdjustBounds();
    if (QWidget* inspector = InspectorWindow())
        RestoreFormPosition(inspector);
}

void TrpDesignerForm::ToolbarsPopup()
{
    // From Pan5 on, the menu's numbering differs from the bars': Pan5 is the inspector, Pan6 is
    // Panel5 and Pan7 is Panel6.
    Pan1->setChecked(Panel1->GetVisible());
    Pan2->setChecked(Panel2->GetVisible());
    Pan3->setChecked(Panel3->GetVisible());
    Pan4->setChecked(Panel4->GetVisible());
    QWidget* inspector = InspectorWindow();
    Pan5->setChecked(inspector && inspector->isVisible());
    Pan6->setChecked(Panel5->GetVisible());
    Pan7->setChecked(Panel6->GetVisible());
}

void TrpDesignerForm::ToolbarItemClick(QAction* item)
{
    // The action has toggled its check mark already.
    const bool show = item->isChecked();
    const QList<QWidget*> bars = ToolbarArray();
    const int tag = item->property("Tag").toInt();
    // An out-of-range tag or a null entry does nothing.
    if (tag < 0 || tag >= bars.size() || !bars[tag])
        return;
    auto* bar = dynamic_cast<TrpToolBar*>(bars[tag]);
    // The inspector is not a TrpToolBar and is simply shown or hidden.
    if (!bar) {
        bars[tag]->setVisible(show);
        return;
    }
    // A docked bar shown again goes back to its place in the dock.
    if (TrpDock* dock = bar->Dock(); dock && !bar->IsFloat)
        show ? dock->ShowBar(bar) : dock->HideBar(bar);
    else
        bar->SetVisible(show);
}

void TrpDesignerForm::DocOptions()
{
    TrpReport* report = Report();
    if (!report)
        return;
    TrpDocOptForm form(this);
    // CB1 is checked when the report does not print to the default printer.
    form.CB1->setChecked(!report->PrintToDefault);
    form.CB2->setChecked(report->TwoPass);
    if (ctl::ExecDialog(form) == QDialog::Accepted) {
        report->PrintToDefault = !form.CB1->isChecked();
        report->TwoPass = form.CB2->isChecked();
        // The printer changes only when an entry is chosen. If the change fails, the error is
        // shown, but the other options stay applied and the report is still marked modified.
        if (form.ComB1->currentIndex() >= 0) {
            try {
                report->ChangePrinter(Prn().PrinterIndex, form.ComB1->currentIndex());
            } catch (const ErpError& e) {
                rpMessageBox(e.Message(), rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
            }
        }
        Modified = true;
        FileModified = true;
    }
    // The page is set again even after a cancel.
    SetCurPage(CurPage);
}

void TrpDesignerForm::DesignerOptions()
{
    TrpDesOptionsForm form(this);
    form.CB1->setChecked(GridShow);
    form.CB2->setChecked(GridAlign);
    (GridSize == 4 ? form.RB1 : GridSize == 8 ? form.RB2 : form.RB3)->setChecked(true);
    (ShapeMode == smFrame ? form.RB4 : form.RB5)->setChecked(true);
    (Units == ruPixels ? form.RB6 : Units == ruMM ? form.RB7 : form.RB8)->setChecked(true);
    form.CB3->setChecked(!GrayButtons);
    form.CB4->setChecked(EditAfterInsert);
    form.CB5->setChecked(ShowBandTitles);
    if (ctl::ExecDialog(form) != QDialog::Accepted)
        return;
    SetGridShow(form.CB1->isChecked());
    SetGridAlign(form.CB2->isChecked());
    SetGridSize(form.RB1->isChecked() ? 4 : form.RB2->isChecked() ? 8 : 18);
    ShapeMode = form.RB4->isChecked() ? smFrame : smAll;
    SetUnits(form.RB6->isChecked() ? ruPixels : form.RB7->isChecked() ? ruMM : ruInches);
    SetGrayedButtons(!form.CB3->isChecked());
    EditAfterInsert = form.CB4->isChecked();
    ShowBandTitles = form.CB5->isChecked();
    RedrawPage();
}

bool TrpDesignerForm::PageOptions()
{
    // Cleared first, so it is false on every early return.
    DialogAccepted = false;
    if (!Page)
        return false;
    TrpPgoptForm form(this);
    form.Load(*Page);
    if (ctl::ExecDialog(form) != QDialog::Accepted)
        return false;
    const TrpPageSettings& s = form.Settings;
    Modified = true;
    FileModified = true;
    DialogAccepted = true;
    Page->PrintToPrevPage = s.PrintToPrevPage;
    Page->UseMargins = s.UseMargins;
    Page->pgOr = quint8(s.Orientation);
    Page->pgMargins = s.Margins;
    Page->ColGap = s.ColGap;
    Page->ColCount = s.ColCount;
    // The paper is changed after orientation, margins and columns are assigned, and it is passed
    // the new orientation.
    Page->ChangePaper(s.PaperCode, s.Width, s.Height, s.Orientation);
    SetCurPage(CurPage);
    return true;
}

// File commands of the designer window: new, new from a template, open, save, save as (form, XML form,
// template) and preview.
#include "platform/controls/MessageBox.h"
#include "platform/rtl/ScopeGuard.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerState.h"
#include "report/designer/rpTemplForm.h"
#include "report/rpCtrls.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"
#include "report/rpPrintOutput.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

void showError(const std::exception& e)
{
    rpMessageBox(QString::fromUtf8(e.what()), rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
}

// What the script compiler wanted where it stopped.
QString wantedText(const TrpScriptFault& fault)
{
    switch (fault.Wanted) {
    case TrpScriptFault::swSemicolonOrEnd: return QStringLiteral("\";\" or \"end\" expected");
    case TrpScriptFault::swThen: return QStringLiteral("\"then\" expected");
    case TrpScriptFault::swSemicolonOrUntil: return QStringLiteral("\";\" or \"until\" expected");
    case TrpScriptFault::swDo: return QStringLiteral("\"do\" expected");
    case TrpScriptFault::swLabelNumber: return QStringLiteral("the label of a goto must be a number");
    case TrpScriptFault::swAssignment: return QStringLiteral("\":=\" expected");
    case TrpScriptFault::swCloseParenthesis: return QStringLiteral("\")\" expected");
    case TrpScriptFault::swCloseBracket: return QStringLiteral("\"]\" expected");
    case TrpScriptFault::swCommaOrClose: return QStringLiteral("\",\" or \")\" expected");
    case TrpScriptFault::swExpression: return QStringLiteral("an expression expected");
    case TrpScriptFault::swShorter:
        return QStringLiteral("the script is too long (more than %1 compiled lines)").arg(rplimits::ScriptLines);
    }
    return QString();
}

// The scripts the build left out, each with its object, line and column, told to the author in one box.
void tellScriptFaults(const QList<TrpScriptFault>& faults, const QString& caption)
{
    if (faults.isEmpty())
        return;
    QString text = QStringLiteral("These scripts do not compile; the report was built without them:\r");
    for (const TrpScriptFault& f : faults)
        text += QStringLiteral("\r%1, line %2, column %3: %4").arg(f.View).arg(f.Line).arg(f.Column).arg(wantedText(f));
    rpMessageBox(text, caption, ctl::MB_OK | ctl::MB_ICONWARNING);
}

} // namespace

QString rpXmlFormNote(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The export starts with its declaration; a report form starts with its version byte.
    if (!f.read(64).trimmed().startsWith("<?xml"))
        return {};
    return QStringLiteral("\"") + QFileInfo(fileName).fileName() +
           QStringLiteral("\" is an XML report form (.rp3): the designer writes that form for export but does not "
                          "read it. Open the report form (.rpf) it was saved from.");
}

bool TrpDesignerForm::IsUntitled() const
{
    return CurDocName.isEmpty() || CurDocName == rpLoadStr(55209);
}

bool TrpDesignerForm::AskToSave()
{
    if (!FileModified)
        return true;
    const QString text = rpLoadStr(55306) + QLatin1Char(' ') + rpLoadStr(55336) + QLatin1Char(' ') +
                         QFileInfo(CurDocName).fileName() + QLatin1Char('?');
    switch (rpMessageBox(text, rpLoadStr(55006), ctl::MB_YESNOCANCEL | ctl::MB_ICONQUESTION)) {
    case ctl::IDYES:
        Save();
        return DialogAccepted;
    case ctl::IDNO:
        return true;
    default:
        return false;
    }
}

void TrpDesignerForm::New()
{
    TrpReport* report = Report();
    if (!report || !AskToSave())
        return;
    Page = nullptr;
    Session.SetPage(report, nullptr, CurPage);
    Session.ReferenceView = nullptr;
    report->Pages->Clear();
    report->Pages->Add();
    ReportReplaced(rpLoadStr(55209));
    FileModified = false;
}

void TrpDesignerForm::NewFromTemplate()
{
    TrpReport* report = Report();
    // The template replaces the report: unsaved changes are asked about as for New.
    if (!report || !AskToSave())
        return;
    TrpTemplForm form(report, this);
    if (ctl::ExecDialog(form) != QDialog::Accepted)
        return;
    QStringList none;
    try {
        report->LoadTemplate(form.TemplName, none, nullptr, true);
    } catch (const std::exception& e) {
        // Not read: the report, its name and its history are as they were.
        showError(e);
        return;
    }
    ReportReplaced(rpLoadStr(55209));
}

void TrpDesignerForm::Open()
{
    TrpReport* report = Report();
    if (!report || !AskToSave())
        return;
    TrpFileDialog open;
    open.Filter = rpLoadStr(55213) + QStringLiteral(" (*.rpf)|*.rpf");
    if (!open.Execute(this))
        return;
    if (const QString note = rpXmlFormNote(open.FileName); !note.isEmpty()) {
        rpMessageBox(note, rpLoadStr(55206), ctl::MB_OK | ctl::MB_ICONERROR);
        return;
    }
    try {
        report->LoadFromFile(open.FileName);
    } catch (const std::exception& e) {
        // Not opened: the report, its name and its history are as they were.
        showError(e);
        return;
    }
    ReportReplaced(open.FileName);
    FileModified = false;
}

void TrpDesignerForm::ReportReplaced(const QString& docName)
{
    // The views of the report that was shown are gone with it.
    ClearUndoBuffer();
    ClearRedoBuffer();
    Page = nullptr;
    Session.SetPage(Report(), nullptr, CurPage);
    Session.ReferenceView = nullptr;
    SetCurDocName(docName);
    SetCurPage(0);
}

void TrpDesignerForm::Save()
{
    DialogAccepted = false;
    TrpReport* report = Report();
    if (!report)
        return;
    // The XML form is written only by Save as: a binary form must not go under its name.
    if (IsUntitled() || QFileInfo(CurDocName).suffix().compare(QStringLiteral("rp3"), Qt::CaseInsensitive) == 0) {
        SaveAs();
        return;
    }
    try {
        report->SaveToFile(CurDocName);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    FileModified = false;
    DialogAccepted = true;
}

void TrpDesignerForm::SaveAs()
{
    DialogAccepted = false;
    TrpReport* report = Report();
    if (!report)
        return;
    TrpFileDialog save;
    save.Save = true;
    save.Filter = rpLoadStr(55213) + QStringLiteral(" (*.rpf)|*.rpf|") + rpLoadStr(55347) +
                  QStringLiteral(" (*.rp3)|*.rp3|") + rpLoadStr(55214) + QStringLiteral(" (*.rpt)|*.rpt");
    save.FileName = CurDocName;
    save.FilterIndex = 1;
    if (!save.Execute(this))
        return;
    try {
        if (save.FilterIndex == 3) {
            // Templates live in the templates folder, whatever folder was chosen.
            const QString name = rpTemplatesFolder() + rpChangeFileExt(QFileInfo(save.FileName).fileName(), ".rpt");
            TrpTemplNewForm form(this);
            if (ctl::ExecDialog(form) == QDialog::Accepted) {
                report->SaveTemplate(name, form.Description(), &form.Picture);
                DialogAccepted = true;
            }
            return;
        }
        QString name;
        if (save.FilterIndex == 2) {
            name = rpChangeFileExt(save.FileName, QStringLiteral(".rp3"));
            report->SaveToRP3File(name);
        } else {
            name = rpChangeFileExt(save.FileName, QStringLiteral(".rpf"));
            report->SaveToFile(name);
        }
        SetCurDocName(name);
        FileModified = false;
        DialogAccepted = true;
    } catch (const std::exception& e) {
        showError(e);
    }
}

void TrpDesignerForm::Preview()
{
    TrpReport* report = Report();
    if (!report || dynamic_cast<TrpCompositeReport*>(report))
        return;
    QWidget* inspector = InspectorWindow();
    const bool inspectorShown = inspector && inspector->isVisible();
    const bool modal = report->ModalPreview;
    if (inspector)
        inspector->hide();
    QCoreApplication::processEvents();
    {
        // A print from the preview asks and tells in the designer's language, whoever's report it is.
        const rtl::TScopeGuard back([report, modal, port = report->PrintPort] {
            report->ModalPreview = modal;
            report->PrintPort = port;
        });
        report->ModalPreview = true;
        report->PrintPort = &rpPrintPort(rpLanguage);
        // Scripts that do not compile are told before the pages show.
        const TrpBuildResult built = report->PrepareReport();
        tellScriptFaults(built.ScriptErrors, TitleText);
        rpShowBuiltReport(report, built);
    }
    if (inspector)
        inspector->setVisible(inspectorShown);
    activateWindow();
    SetCurPage(0);
}

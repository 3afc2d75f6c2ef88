/*
 * Routes the main window's journal commands to one journal controller chosen by application type.
 * The constructor asks the factory for a controller only for Default and DefaultMP. journal()
 * yields it for both types and mp() only for DefaultMP, so the burst, consolidated-report and
 * record-editing commands act only for DefaultMP. The journal commands do nothing when no
 * controller exists. A measurement that no controller takes goes to the kept_ log as an unfiled
 * line, and lastFiled_ then answers whether the last record was filed.
 */
#include "app/Interface.h"

#include "app/SettingsForm.h"
#include "core/Debug.h"
#include "Devices/MeasurementStack.h"
#include "journal/Default_Akt.h"
#include "journal/Default_MP_Akt.h"
#include "platform/controls/DialogPort.h"

#include <string>

// DefaultMP and Default get their act windows; any other type gets nullptr.
TInterface::ControllerFactory TInterface::DefaultFactory()
{
    return [](int method) -> std::unique_ptr<TJournalController> {
        if (method == DefaultMP)
            return std::make_unique<TfmDefault_MP_Akt>();
        if (method == Default)
            return std::make_unique<TfmDefault_Akt>();
        return nullptr;
    };
}

TInterface::TInterface(int method, const ControllerFactory& factory)
    : method_(method)
{
    // Other types never get a controller, whatever the factory would return.
    if (method_ == Default || method_ == DefaultMP) {
        if (factory)
            controller_ = factory(method_);
        if (!controller_)
            Dbg().Print("TInterface: no journal controller for application type %d, the journal commands do nothing", method_);
    }
}

TInterface::~TInterface() = default;

TJournalController* TInterface::journal() const
{
    return (method_ == Default || method_ == DefaultMP) ? controller_.get() : nullptr;
}

TJournalController* TInterface::mp() const
{
    return method_ == DefaultMP ? controller_.get() : nullptr;
}

void TInterface::SetDirs(const QString& appDir, const QString& workDir)
{
    if (auto* c = journal())
        c->SetDirs(appDir, workDir);
}

void TInterface::SetOperator(const QString& name)
{
    if (auto* c = journal())
        c->SetOperator(name);
}

// The user info is ignored.
void TInterface::SetUserInfo(const QString&, const QString&)
{
}

void TInterface::OpenJournal(TJournalBinding binding, rtl::TIniFile& ini, const TJournalControls& controls)
{
    auto* c = journal();
    if (!c)
        return;
    const bool mp = method_ == DefaultMP;
    // binding is a copy, so clearing its EditButtons for the Default journal leaves the caller's
    // binding as it was; only DefaultMP gets the controls.
    if (!mp)
        binding.EditButtons = nullptr;
    ::OpenJournal(*c, binding, ini, mp ? &controls : nullptr);
}

void TInterface::SaveSettings(rtl::TIniFile& ini)
{
    if (auto* c = journal())
        c->WriteIni(ini);
}

void TInterface::EndBurst()
{
    if (auto* c = mp())
        c->QueryAfterOpenInstall();
}

void TInterface::BeginBurst()
{
    if (auto* c = mp())
        c->QueryAfterOpenBurstInstall();
}

void TInterface::SetBurstCounter(const uint32_t* counter)
{
    if (auto* c = mp())
        c->SetBurstCounter(counter);
}

void TInterface::OnMeasurements(const TVELTMeasurement* rec, int refresh)
{
    // Set true first and cleared only when the log takes the record; with a controller,
    // LastRecordFiled asks it instead.
    lastFiled_ = true;
    if (method_ == DefaultMP && controller_) {
        controller_->NewMeasure(rec, refresh);
    } else if (method_ == Default && controller_) {
        // The Default journal always gets refresh 0.
        controller_->NewMeasure(rec, 0);
    } else {
        // No journal takes it: the log keeps it whole, and it is never counted as filed. The end of a burst tries
        // the ones the log refused at once, before their next retry.
        if (!rec) {
            kept_.Retry();
            return;
        }
        const std::string why = "application type " + std::to_string(method_) + " keeps no journal";
        kept_.Take(*rec, UnfiledMeasurementLine(*rec, why.c_str()));
        lastFiled_ = false;
    }
}

bool TInterface::LastRecordFiled() const
{
    // A controller's answer wins; without one, lastFiled_ tells.
    return controller_ ? controller_->LastMeasureFiled() : lastFiled_;
}

bool TInterface::LastRecordNew() const
{
    // Without a controller, every record counts as new.
    return !controller_ || controller_->LastMeasureNew();
}

void TInterface::NotFiled(const TVELTMeasurement& record, const char* why, const QString& reason)
{
    // reason reaches only the controller; the log line carries why alone.
    if (controller_)
        controller_->NotFiled(record, why, reason);
    else
        kept_.Take(record, UnfiledMeasurementLine(record, why));
}

void TInterface::New()
{
    if (auto* c = journal())
        c->NewAct();
}

void TInterface::Edit()
{
    if (auto* c = journal())
        c->OpenAct();
}

void TInterface::Delete()
{
    if (auto* c = journal())
        c->DeleteRecords();
}

void TInterface::ShowAll()
{
    if (auto* c = journal())
        c->ShowAll();
}

void TInterface::ShowToday()
{
    if (auto* c = journal())
        c->ShowToday();
}

void TInterface::Filter()
{
    if (auto* c = journal())
        c->ShowFilterDialog();
}

void TInterface::DrawColumnCell(TCustomDBGridEx* sender, const gfx::TRect& rect, int dataCol, TColumnEx* column,
                                unsigned state)
{
    if (auto* c = journal())
        c->DrawColumnCell(sender, rect, dataCol, column, state);
}

bool TInterface::IsRecordEditable()
{
    auto* c = mp();
    // False unless a DefaultMP controller exists and says so.
    return c ? c->IsRecordEditable() : false;
}

void TInterface::Settings()
{
    auto* c = journal();
    if (!c)
        return;
    TfmSettings dialog;
    dialog.SetSettings(c->GetJournalSettings());
    // The journal settings change only when the dialog ends with OK.
    if (ctl::ExecDialog(dialog) == ctl::mrOk)
        c->ApplyJournalSettings(dialog.GetSettings());
}

void TInterface::ConsolidatedReport()
{
    if (auto* c = mp())
        c->ShowConsReport();
}

void TInterface::Print()
{
    if (auto* c = journal())
        c->ShowJournalReport();
}

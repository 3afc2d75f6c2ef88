#pragma once
// The journal facade: binds the main window and the manager to the journal controller of the
// application type, so neither knows which journal variant runs. Every operation is dispatched by the
// application type; "medic" and "police" have no journal and every operation does nothing for them, save that a
// measurement handed to them is logged whole as not filed (kept in memory while the log cannot take it, tried
// again every two seconds, and written to standard error when the facade goes).
#include "journal/JournalController.h"
#include "core/KeptMeasurements.h"
#include "Devices/MeasurementsFacade.h"

#include <functional>
#include <memory>

class TInterface : public TMeasurementsFacade {
public:
    enum : int { Default = 1, Medic = 2, Police = 3, DefaultMP = 100 };

    // Makes the controller of an application type (1 or 100); null when that journal is not available.
    using ControllerFactory = std::function<std::unique_ptr<TJournalController>(int method)>;
    // The program's controllers.
    static ControllerFactory DefaultFactory();

    explicit TInterface(int method, const ControllerFactory& factory = DefaultFactory());
    ~TInterface() override;
    TInterface(const TInterface&) = delete;
    TInterface& operator=(const TInterface&) = delete;

    bool HasController() const { return controller_ != nullptr; }
    // Only "default_mp" has a consolidated report.
    bool HasConsolidatedReport() const { return method_ == DefaultMP && controller_ != nullptr; }

    void SetDirs(const QString& appDir, const QString& workDir);
    void SetOperator(const QString& name);
    void SetUserInfo(const QString& name, const QString& info);
    // The journal opened as at start-up (OpenJournal of the journal); the edit buttons and the controls go to
    // "default_mp" only.
    void OpenJournal(TJournalBinding binding, rtl::TIniFile& ini, const TJournalControls& controls);
    void SaveSettings(rtl::TIniFile& ini);
    void EndBurst() override;
    void BeginBurst() override;
    void SetBurstCounter(const uint32_t* counter) override;
    void OnMeasurements(const TVELTMeasurement* rec, int refresh) override;
    bool LastRecordFiled() const override;
    bool LastRecordNew() const override;
    void NotFiled(const TVELTMeasurement& record, const char* why, const QString& reason) override;
    void New();
    void Edit();
    void Delete();
    void ShowAll();
    void ShowToday();
    void Filter();
    void DrawColumnCell(TCustomDBGridEx* sender, const gfx::TRect& rect, int dataCol, TColumnEx* column, unsigned state);
    bool IsRecordEditable();
    void Settings();
    void ConsolidatedReport();
    void Print();

private:
    // The controller when the type has a journal variant and it exists.
    TJournalController* journal() const;
    TJournalController* mp() const;

    int method_;
    std::unique_ptr<TJournalController> controller_;
    // Without a controller: whether the last record handed over was filed (none is).
    bool lastFiled_ = true;
    // Without a controller: the records the log did not take, logged at a retry or the burst's end.
    TKeptMeasurements kept_;
};

/*
 * Drives one kind of journal and its act window. Measurements from the instrument are merged into
 * the table through Filing, and while the controller is waiting, the newly filed record also fills
 * the act on screen. The constructor routes the act window's buttons to the click handlers.
 * InitJournal then binds the main window's grid, sizes its six design columns and opens the
 * journal. An act is either started empty and waiting, or read from the view's current row, and
 * saving writes it back by its ID before the window closes.
 */
#include "journal/Default_Akt.h"
#include "journal/reports/Default_Report.h"

#include "core/Debug.h"
#include "core/Measurement.h"
#include "grid/ColumnEx.h"
#include "grid/ColumnTitleEx.h"
#include "grid/DBGridColumnsEx.h"
#include "grid/DBGridEx.h"
#include "journal/views/CellLook.h"
#include "journal/filing/JournalErrors.h"
#include "platform/controls/DialogPort.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/Field.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"

#include <QFontMetrics>

#include <algorithm>
#include <ctime>
#include <random>

TfmDefault_Akt::TfmDefault_Akt()
    : TJournalControllerBase(DefaultFiling()), Window(std::make_unique<TfmDefault_ActWindow>())
{
    Window->OnWaitNewIzm = [this] { bWaitNewIzmClick(); };
    Window->OnSave = [this] { bSaveClick(); };
    Window->OnCancel = [this] { bCancelClick(); };
    Window->OnPrint = [this] { bPrintAktClick(); };
    Window->OnSimulate = [this] { Button1Click(); };
    // Settings start at their defaults before any INI is read, and InitJournal resets them again
    // after binding.
    SetDefaultSettings();
}

TfmDefault_Akt::~TfmDefault_Akt() = default;

void TfmDefault_Akt::InitJournal(const TJournalBinding& b)
{
    // The grid keeps the main window's design columns.
    bindJournal(b);
    // Columns are sized from the grid's fonts before the journal opens, so the widths never depend
    // on which records the view holds.
    FitColumns();
    SetDefaultSettings();
    openJournal();
}

void TfmDefault_Akt::FitColumns()
{
    // Design order fixes what each of the six columns shows, so a grid with fewer columns is left
    // as it is.
    if (!DBGrid || DBGrid->Columns().Count() < 6)
        return;
    const QFontMetrics cell(DBGrid->Font().ToQFont());
    constexpr int kPad = 6;
    // Each text gets 6 pixels of padding on both sides, so a 60-pixel text needs a 72-pixel
    // column.
    auto text = [&](const QString& t) { return cell.horizontalAdvance(t) + 2 * kPad; };
    // A value written from 30 pixels left of the right edge (the painter's place for numbers), after a mark.
    auto rightValue = [&](const QString& mark, const QString& value) {
        // With "(!)" 20 pixels wide and "00.000" 36 wide, this gives 32 + max(30, 42) = 74. A
        // value narrower than 24 pixels still reserves 30.
        return (mark.isEmpty() ? 0 : text(mark)) + std::max(30, cell.horizontalAdvance(value) + kPad);
    };
    QString longestEvent;
    // The six codes from 0x80000001 to 0x80000006 are walked in turn. The text with the most
    // characters, not the most pixels, sets the event column's width.
    for (int32_t code = int32_t(0x80000001u); code <= int32_t(0x80000006u); ++code)
        if (DefaultEventText(code, false).size() > longestEvent.size())
            longestEvent = DefaultEventText(code, false);
    // The widest texts of the columns, in design order. The names vary without bound: they take what the
    // others leave, which is never less than their title.
    const int widest[6] = {
        text(QStringLiteral("0000.00.00 00:00:00")),
        0,
        rightValue(QStringLiteral("(!)"), QStringLiteral("00.000")),
        rightValue(QString(), QStringLiteral("00000")),
        text(QStringLiteral("-2147483647")),
        text(longestEvent),
    };
    // Only the names column stretches with the grid. The rest keep the width computed here.
    const bool fills[6] = {false, true, false, false, false, false};
    DBGrid->WriteAutoFitColWidths(true);
    for (int i = 0; i < 6; ++i) {
        TColumnEx* c = DBGrid->Columns().GetColumn(i);
        const int title = QFontMetrics(c->Title().GetFont().ToQFont()).horizontalAdvance(c->Title().Caption()) + 2 * kPad;
        // The width is the larger of title and widest value. The names' widest value is 0, so
        // their starting width is just the title's.
        const int width = std::max(title, widest[i]);
        c->SetMinWidth(title);
        c->SetAutoFitColWidth(fills[i]);
        // The filling column gets only an initial width for the grid to grow from. The others get
        // a fixed width.
        if (fills[i])
            c->SetInitialWidth(width);
        else
            c->SetWidth(width);
    }
    DBGrid->LayoutChanged();
}

void TfmDefault_Akt::SetDefaultSettings()
{
    Settings.VideoOn = 0;
    Settings.JpegQuality = 75;
    Settings.Reserved = 0;
    Settings.OnlyForAlkozamok = 0;
}

void TfmDefault_Akt::ReadIni(rtl::TIniFile& ini)
{
    readVideoSettings(ini, 90);
}

void TfmDefault_Akt::WriteIni(rtl::TIniFile& ini)
{
    writeVideoSettings(ini);
}

void TfmDefault_Akt::ApplyJournalSettings(const TJournalSettings& settings)
{
    Settings = settings;
    if (DBGrid)
        DBGrid->update();
}

void TfmDefault_Akt::ShowJournalReport()
{
    // The printout shows the view as it stands, the filings of its pause included.
    FlushView();
    TfmDefault_Report report;
    if (report.ShowJournal(ADOQuery, DS, WorkDir, Oper))
        ctl::ExecDialog(report);
}

void TfmDefault_Akt::NewMeasure(const TVELTMeasurement* rec, int)
{
    // A null record files nothing and only goes to burstEnded.
    if (!rec) {
        burstEnded();
        return;
    }
    int row = 0;
    int id = 0;
    // Both flags drop first, so a failed merge reads as neither filed nor new.
    lastFiled_ = false;
    lastNew_ = false;
    try {
        // keepPlace wraps the merge so the grid keeps its position. MergeRecord returns the
        // record's ID and sets the row and lastNew_.
        keepPlace([&] { id = Filing.MergeRecord(*rec, &row, &lastNew_); });
    } catch (const std::exception& e) {
        unfiled(*rec, e.what());
        return;
    } catch (...) {
        unfiled(*rec, "unknown error");
        return;
    }
    lastFiled_ = true;
    // Only while an act is waiting does the measurement go into it. Otherwise it is just filed.
    if (IsWaiting()) {
        // The flush lets Locate find the new record and replace the row with its place in the
        // view. If Locate fails, MergeRecord's row stays.
        FlushView();
        keepPlace([&] {
            if (Filing.Locate(id))
                row = ADOQuery->RecNo();
        });
        MeasurementArrived();
        ActFromMeasurement(*rec, id, row);
    }
}

void TfmDefault_Akt::DrawColumnCell(TCustomDBGridEx* sender, const gfx::TRect& rect, int dataCol, TColumnEx*,
                                    unsigned state)
{
    paintCell(sender, rect, (state & (gdSelected | gdFocused)) != 0,
              [dataCol](const TCellRow& row, bool selected) { return DefaultCellLook(row, dataCol, selected); });
}

void TfmDefault_Akt::InitAct(TDataForm& act)
{
    act = TDataForm();
}

void TfmDefault_Akt::showWaiting(bool waiting)
{
    Window->SetWaiting(waiting);
}

bool TfmDefault_Akt::actShown() const
{
    return Window->isVisible();
}

void TfmDefault_Akt::ShowAct(const TDataForm& act)
{
    Akt = act;
    Window->ShowAct(act);
}

void TfmDefault_Akt::ActFromMeasurement(const TVELTMeasurement& m, int id, int rowNo)
{
    // What the user already typed is read back from the controls, then FillAct adds the
    // measurement and its ID.
    TDataForm a = Window->ActFromControls(Akt);
    Filing.FillAct(a, m, id);
    // bSaveClick falls back to this row only when the record can no longer be found by its ID.
    ActRow = rowNo;
    ShowAct(a);
}

void TfmDefault_Akt::NewAct()
{
    InitAct(Akt);
    ActRow = 0;
    ShowAct(Akt);
    // Waiting starts before the modal window opens, so a measurement arriving while the window is
    // shown fills this act.
    StartWaiting();
    ctl::ExecDialog(*Window);
}

void TfmDefault_Akt::OpenAct()
{
    FlushView();
    // Without an open, non-empty view there is no current row to read.
    if (!ADOQuery || !ADOQuery->Active() || ADOQuery->IsEmpty())
        return;
    TDataForm a;
    const bool read = RunReported("OpenAct", journal_msg::kOpenAct, [&] {
        auto text = [&](const char* name) { return ADOQuery->FieldByName(QString::fromLatin1(name))->AsString(); };
        auto first = [](const QString& s) { return s.isEmpty() ? QChar() : s.at(0); };
        a.ID = ADOQuery->FieldByName(QStringLiteral("ID"))->AsInteger();
        a.PRIBOR = ADOQuery->FieldByName(QStringLiteral("PRIBOR"))->AsInteger();
        a.DATA_IZM = text("DATA_IZM");
        a.OBSL_FAM = text("OBSL_FAM");
        a.OBSL_NAME = text("OBSL_NAME");
        a.OBSL_PAT = text("OBSL_PAT");
        a.IZM = ADOQuery->FieldByName(QStringLiteral("IZM"))->AsFloat();
        // STAT and PAGE_FOOT keep only their first character. An empty text gives a null QChar.
        a.STAT = first(text("STAT"));
        a.OPER = text("OPER");
        a.NUM_VIDOH = ADOQuery->FieldByName(QStringLiteral("NUM_VIDOH"))->AsInteger();
        a.PAGE_FOOT = first(text("PAGE_FOOT"));
        ActRow = ADOQuery->RecNo();
    });
    if (!read)
        return;
    // NewMeasure fills the act only while waiting, so stopping here keeps an arriving measurement
    // out of the stored act.
    StopWaiting();
    ShowAct(a);
    ctl::ExecDialog(*Window);
}

void TfmDefault_Akt::DeleteRecords()
{
    FlushView();
    TJournalControllerBase::DeleteRecords();
}

void TfmDefault_Akt::bWaitNewIzmClick()
{
    StartWaiting();
}

void TfmDefault_Akt::bSaveClick()
{
    FlushView();
    const TDataForm a = Window->ActFromControls(Akt);
    // An act with ID 0 has no record, so nothing is written and the window just closes with OK.
    if (a.ID != 0) {
        // A refused save keeps the act open with what was typed.
        if (!RunReported("bSaveClick", journal_msg::kSaveAct, [&] { Filing.UpdateRecord(a); }))
            return;
        flush("bSaveClick");
        // Back to the act's record, by its ID: the row number is stale when records were filed meanwhile.
        if (ADOQuery->Active() && !Filing.Locate(a.ID) && ActRow > 0 && ActRow <= ADOQuery->RecordCount())
            ADOQuery->SetRecNo(ActRow);
    }
    Window->done(ctl::mrOk);
}

void TfmDefault_Akt::bPrintAktClick()
{
    const TDataForm a = Window->ActFromControls(Akt);
    TfmDefault_Report report(Window.get());
    if (report.ShowAct(WorkDir, ReportAktOf(a)))
        ctl::ExecDialog(report);
}

void TfmDefault_Akt::Button1Click()
{
    // Seeded once from the clock on first use and kept between clicks.
    static std::mt19937 random(unsigned(std::time(nullptr)));
    // below(n) yields a value from 0 to n-1.
    auto below = [](int n) { return int(random() % unsigned(n)); };
    TVELTMeasurement m = ZeroMeasurement();
    m.SerialNumber = uint16_t(below(9999));
    SetMeasurementText(m.Model, "VELT-A.A");
    const rtl::TDateTime now = rtl::Now();
    // The result lies 330 to 379 before now, with below(50) adding 0 to 49.
    m.VerificationDate = now - below(50) - 330;
    m.Probe.Timestamp = now;
    // With k from below(1500), this reduces to k * 0.0009999 + 0.004. That gives 0.004 for k = 0
    // and about 1.5029 for k = 1499.
    m.Probe.AlcResult = (below(1500) * 0.0009999 * 100 + 0.4) / 100;
    m.Probe.Exhale = uint8_t(below(2));
    m.Probe.nMeasure = uint32_t(below(100));
    // The surnames go in as code page 1251 bytes, with their length passed explicitly.
    const QByteArray surname = rtl::toCp1251(Window->SimulatedSurname());
    const QByteArray inspector = rtl::toCp1251(Window->SimulatedInspector());
    SetMeasurementText(m.Probe.SurvLastName, surname.constData(), size_t(surname.size()));
    SetMeasurementText(m.Probe.InsLastName, inspector.constData(), size_t(inspector.size()));
    // A burst of its own: it reaches the disk, and a failure of it, told once, leaves the next burst's told too.
    NewMeasure(&m, 0);
    // The null record right after closes the burst with refresh 1.
    NewMeasure(nullptr, 1);
}

void TfmDefault_Akt::bCancelClick()
{
    Window->done(ctl::mrCancel);
}

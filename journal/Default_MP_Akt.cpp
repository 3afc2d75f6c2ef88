// The "default_mp" journal controller: binding to the main window, the table, the views, the grid's
// columns and cell painting, the record-count status, deletion, settings and filing; and its act side:
// the act record, waiting for the next measurement, the photo, saving and cancelling (the act window
// shows what this keeps).
#include "journal/Default_MP_Akt.h"

#include "core/CriticalSection.h"
#include "core/Debug.h"
#include "core/IniWrite.h"
#include "core/Measurement.h"
#include "db/DBInfoPribors.h"
#include "db/JournalSchemas.h"
#include "grid/DBGridEx.h"
#include "journal/acts/VideoPhotoPanel.h"
#include "journal/filing/JournalErrors.h"
#include "journal/reports/ConsReport.h"
#include "journal/reports/Default_MP_Report.h"
#include "journal/views/CellLook.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/BlobStream.h"
#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Log.h"

#include <QLabel>
#include <QPushButton>

namespace {

// One grid column: the dataset field it shows, its UTF-8 title, and the width used when the INI
// holds none for that field.
struct ColumnSpec {
    const char* field;
    const char* title;
    int width; // default of the "SizeTable" key
};

// The grid's columns in painting order; FIO and INSP_FIO are no table columns.
const ColumnSpec kColumns[] = {
    {"DATA_IZM", "Дата", 19},
    {"FIO", "ФИО\\Информ.", 720},
    {"IZM", "Алкоголь (мг/л)", 70},
    {"IZM_AIR", "В воздухе (мг/л)", 70},
    {"PRIBOR", "прибор", 40},
    {"NUM_VIDOH", "Номер выдоха", 230},
    {"MEAS_PLACE", "Место составления", 230},
    {"OBSL_NAUTO", "Номер авто.", 230},
    {"INSP_FIO", "ФИО инспектора", 230},
    {"INSP_DEPR", "Подразделение", 230},
    {"INSP_NUMB", "Нагрудной знак", 230},
};
// 11 columns. Column widths are read and written only on a grid holding at least this many.
constexpr int kColumnCount = int(std::size(kColumns));

// The INI section that keeps one width per field name.
const QString kSizeTable = QStringLiteral("SizeTable");
const QString kMethods = QStringLiteral("Methods");

} // namespace

// The act window gets PhotoLock when it is built.
TfmDefault_MP_Akt::TfmDefault_MP_Akt()
    : TJournalControllerBase(DefaultMpFiling()), Window(std::make_unique<TfmDefault_MP_ActWindow>(PhotoLock))
{
    Window->OnWaitNewIzm = [this] { bWaitNewIzmClick(); };
    Window->OnSave = [this] { bSaveClick(); };
    Window->OnPrint = [this] { bPrintAktClick(); };
    Window->OnCancel = [this] { bCancelClick(); };
    // A photo fixed in the video panel becomes the act's photo through FixPhoto.
    Window->VideoPanel().OnFixPhoto = [this](const QImage& picture) { FixPhoto(picture); };
    SetDefaultSettings();
}

TfmDefault_MP_Akt::~TfmDefault_MP_Akt() = default;

// The four main-window controls this controller labels and enables. Any of them may be null, and
// every use checks.
void TfmDefault_MP_Akt::SetControls(QPushButton* edit, QPushButton* del, QLabel* countPanel, QPushButton* add)
{
    dUpdate = edit;
    bDelete = del;
    StatusCount = countPanel;
    bNew = add;
}

void TfmDefault_MP_Akt::InitJournal(const TJournalBinding& b)
{
    bindJournal(b);
    pnEditButtons = b.EditButtons;
    DBInfoPribors = b.InfoPribors;
    // Columns are rebuilt from kColumns on each binding, replacing whatever the grid held. Their
    // widths come later from the INI.
    BuildColumns();
    SetDefaultSettings();
    openJournal();
}

void TfmDefault_MP_Akt::BuildColumns()
{
    if (!DBGrid)
        return;
    TDBGridColumnsEx& columns = DBGrid->Columns();
    // Clearing first keeps a repeated InitJournal from duplicating columns.
    columns.Clear();
    for (const ColumnSpec& spec : kColumns) {
        TColumnEx* c = columns.Add();
        c->SetFieldName(QString::fromLatin1(spec.field));
        c->Title().SetCaption(QString::fromUtf8(spec.title));
        c->SetAlignment(taCenter);
        c->Title().SetAlignment(taCenter);
        c->Title().GetFont().SetStyle(c->Title().GetFont().Style() | gfx::fsBold);
    }
}

void TfmDefault_MP_Akt::LoadColumnWidths(rtl::TIniFile& ini)
{
    try {
        // A grid with fewer columns than kColumns keeps its widths.
        if (!DBGrid || DBGrid->Columns().Count() < kColumnCount)
            return;
        // Columns are matched by position and keyed by field name. Column 2 takes SizeTable's IZM
        // key, or 70 when the key is absent.
        for (int i = 0; i < kColumnCount; ++i)
            DBGrid->Columns().GetColumn(i)->SetWidth(
                ini.ReadInteger(kSizeTable, QString::fromLatin1(kColumns[i].field), kColumns[i].width));
    } catch (...) {
        // Silent by design: a damaged section changes no width and says nothing.
    }
}

void TfmDefault_MP_Akt::SaveColumnWidths(rtl::TIniFile& ini)
{
    try {
        if (!DBGrid || DBGrid->Columns().Count() < kColumnCount)
            return;
        // Each width is stored under its field name, so the next LoadColumnWidths restores it.
        for (int i = 0; i < kColumnCount; ++i)
            IniWriteInteger(ini, kSizeTable, QString::fromLatin1(kColumns[i].field), DBGrid->Columns().GetColumn(i)->GetWidth());
    } catch (...) {
        // Silent by design, as when they are read; a write that fails is logged by IniWriteInteger.
    }
}

void TfmDefault_MP_Akt::DrawColumnCell(TCustomDBGridEx* sender, const gfx::TRect& rect, int dataCol, TColumnEx*,
                                       unsigned state)
{
    // Selected or focused counts as selected. The cell look gets a callback that asks View.Norma
    // with a serial number and a date.
    paintCell(sender, rect, (state & (gdSelected | gdFocused)) != 0, [&](const TCellRow& row, bool selected) {
        return Default_MP_CellLook(row, dataCol, selected,
                                   [this](int serial, const QString& date) { return View.Norma(serial, date); });
    });
}

// Each install replaces the query's AfterOpen, so only one of the two handlers is active at a
// time.
void TfmDefault_MP_Akt::QueryAfterOpenInstall()
{
    if (ADOQuery)
        ADOQuery->AfterOpen = [this](TDataSet* d) { QueryAfterOpen(d); };
}

void TfmDefault_MP_Akt::QueryAfterOpenBurstInstall()
{
    if (ADOQuery)
        ADOQuery->AfterOpen = [this](TDataSet* d) { QueryAfterOpenBurst(d); };
}

void TfmDefault_MP_Akt::QueryAfterOpen(TDataSet* dataSet)
{
    viewOpened(dataSet->RecordCount());
}

// The end of an ordinary open. Delete is enabled for a non-empty view, and edit only when the
// current record is also editable.
void TfmDefault_MP_Akt::viewOpened(int n)
{
    if (StatusCount)
        StatusCount->setText(QStringLiteral("Всего записей: ") + QString::number(n));
    if (bDelete)
        bDelete->setEnabled(n > 0);
    if (dUpdate)
        dUpdate->setEnabled(n > 0 && IsRecordEditable());
    // New and the grid are re-enabled only if a burst disabled them.
    if (bNew && !bNew->isEnabled())
        bNew->setEnabled(true);
    if (DBGrid && !DBGrid->isEnabled()) {
        DBGrid->setEnabled(true);
        // Focus returns to the grid only if it held focus when the burst began. The flag is
        // cleared either way, so a later open never takes focus.
        if (gridFocusBeforeBurst_)
            DBGrid->setFocus();
    }
    gridFocusBeforeBurst_ = false;
}

void TfmDefault_MP_Akt::QueryAfterOpenBurst(TDataSet*)
{
    // During a burst the count comes from BurstCounter when it is set, and is shown as dashes
    // otherwise.
    if (StatusCount)
        StatusCount->setText(BurstCounter ? QStringLiteral("Всего записей: ") + QString::number(*BurstCounter)
                                          : QStringLiteral("Всего записей: ---"));
    if (DBGrid) {
        const int rows = DBGrid->VisibleDataRowCount();
        // IdentWindow follows the visible rows, plus one when it grows. With IdentWindow 10, 12
        // rows give 13 and 8 rows give 8.
        View.IdentWindow = rows + (rows > View.IdentWindow ? 1 : 0);
        // Disabling the grid hands its focus to the next control; remember it before that happens.
        if (DBGrid->isEnabled()) {
            const QWidget* focus = DBGrid->window()->focusWidget();
            gridFocusBeforeBurst_ = focus && (focus == DBGrid || DBGrid->isAncestorOf(focus));
        }
    }
    // Edit, delete, new and the grid are disabled for the burst, each only when present and still
    // enabled.
    for (QWidget* w : {static_cast<QWidget*>(dUpdate), static_cast<QWidget*>(bDelete), static_cast<QWidget*>(bNew),
                       static_cast<QWidget*>(DBGrid)})
        if (w && w->isEnabled())
            w->setEnabled(false);
}

bool TfmDefault_MP_Akt::IsRecordEditable()
{
    // With OnlyForAlkozamok set, no record is editable.
    if (Settings.OnlyForAlkozamok)
        return false;
    if (!ADOQuery || !ADOQuery->Active() || ADOQuery->IsEmpty())
        return false;
    // A view without a TYPERECORD field has no editable records.
    TField* kind = ADOQuery->FindField(QStringLiteral("TYPERECORD"));
    if (!kind)
        return false;
    const int k = kind->AsInteger();
    // Only record kinds 0 and 1 can be edited.
    return k == 0 || k == 1;
}

void TfmDefault_MP_Akt::SetDefaultSettings()
{
    Settings.VideoOn = 0;
    Settings.JpegQuality = 75;
    Settings.Reserved = 0;
    Settings.OnlyForAlkozamok = 0;
}

void TfmDefault_MP_Akt::editButtonsVisibility()
{
    if (pnEditButtons)
        pnEditButtons->setVisible(!Settings.OnlyForAlkozamok);
}

void TfmDefault_MP_Akt::ReadIni(rtl::TIniFile& ini)
{
    readVideoSettings(ini, 99);
    // The switch is stored as a boolean in the INI and kept as 1 or 0 in Settings.
    Settings.OnlyForAlkozamok = ini.ReadBool(kMethods, QStringLiteral("ProgUseOnlyForAlkozamok"), false) ? 1 : 0;
    LoadColumnWidths(ini);
    // Video starts only when the INI turned it on, after the widths are loaded.
    if (Settings.VideoOn)
        StartVideo();
    // The edit buttons are hidden while OnlyForAlkozamok is set.
    editButtonsVisibility();
}

void TfmDefault_MP_Akt::WriteIni(rtl::TIniFile& ini)
{
    writeVideoSettings(ini);
    IniWriteBool(ini, kMethods, QStringLiteral("ProgUseOnlyForAlkozamok"), Settings.OnlyForAlkozamok != 0);
    SaveColumnWidths(ini);
}

void TfmDefault_MP_Akt::ApplyJournalSettings(const TJournalSettings& settings)
{
    // The video is restarted only when it was switched on or off, not on other setting changes.
    const bool videoWas = Settings.VideoOn != 0;
    Settings = settings;
    if (DBGrid)
        DBGrid->update();
    editButtonsVisibility();
    if (videoWas != (Settings.VideoOn != 0))
        RestartVideo();
}

void TfmDefault_MP_Akt::ShowJournalReport()
{
    TfmDefault_MP_Report report;
    if (report.ShowJournal(ADOQuery, DS, DBInfoPribors, WorkDir, Oper))
        ctl::ExecDialog(report);
}

void TfmDefault_MP_Akt::ShowConsReport()
{
    TfmConsReport form;
    form.SetDatabase(ADOConnection, WorkDir, DBInfoPribors);
    ctl::ExecDialog(form);
}

void TfmDefault_MP_Akt::NewMeasure(const TVELTMeasurement* rec, int refresh)
{
    // A null rec skips filing, so one call can file the last record and also end the burst when
    // refresh is nonzero.
    if (rec) {
        // Both flags start false, and lastFiled_ turns true only after MergeRecord returns.
        lastFiled_ = false;
        lastNew_ = false;
        int id = 0, row = 0;
        try {
            keepPlace([&] { id = Filing.MergeRecord(*rec, &row, &lastNew_); });
            lastFiled_ = true;
        } catch (const std::exception& e) {
            // A failed merge is reported, and the call still falls through to the refresh below.
            unfiled(*rec, e.what());
        } catch (...) {
            unfiled(*rec, "unknown error");
        }
        try {
            // The act is filled only from a filed record and only while waiting. A failure here is
            // logged and does not stop the refresh.
            if (lastFiled_ && IsWaiting()) {
                FlushView();
                // After the flush the row is looked up again by ID. If Locate fails, MergeRecord's
                // row stays.
                keepPlace([&] {
                    if (Filing.Locate(id))
                        row = ADOQuery->RecNo();
                });
                MeasurementArrived();
                ActFromMeasurement(*rec, id, row);
            }
        } catch (...) {
            Dbg().Print("NewMeasure - error");
        }
    }
    // A refresh of 0 means more records of the burst follow.
    if (!refresh)
        return;
    burstEnded();
    try {
        // RefreshView(-1) rereads the view inside keepPlace, so the grid keeps its position.
        keepPlace([this] { RefreshView(-1); });
    } catch (...) {
        Dbg().Print("NewMeasure - error");
        // The burst is over even when its view could not be read: the grid and the buttons the burst
        // disabled come back, as for an empty view, instead of staying disabled until another burst.
        if (refresh && ADOQuery)
            viewOpened(ADOQuery->Active() ? ADOQuery->RecordCount() : 0);
    }
}

void TfmDefault_MP_Akt::InitAct(TDataForm_MP& act)
{
    // A fresh act has default values, no STAT or flag character, and the operator text from
    // Filing.
    act = TDataForm_MP();
    act.STAT = QChar();
    act.OPER = Filing.OperatorText();
    act.flag = QChar();
}

void TfmDefault_MP_Akt::showWaiting(bool waiting)
{
    Window->SetWaiting(waiting);
}

bool TfmDefault_MP_Akt::actShown() const
{
    return Window->isVisible();
}

void TfmDefault_MP_Akt::ShowAct(const TDataForm_MP& act)
{
    Akt = act;
    Window->ShowAct(act);
}

void TfmDefault_MP_Akt::ActFromMeasurement(const TVELTMeasurement& m, int id, int rowNo)
{
    TDataForm_MP a = Window->ActFromControls(Akt);
    Filing.FillAct(a, m, id);
    // The row travels in the act itself, for bSaveClick's fallback.
    a.RowNumber = rowNo;
    // flag is '1' when the probe's Flag is set, and '0' otherwise.
    a.flag = m.Probe.Flag ? QLatin1Char('1') : QLatin1Char('0');
    ShowAct(a);
}

bool TfmDefault_MP_Akt::FixPhoto(const QImage& frame)
{
    // The old photo is dropped first, so a failed capture leaves the act with none rather than the
    // previous one.
    Photo.reset();
    PhotoFixed = false;
    try {
        // A null frame goes through the same catch as a failed compression.
        if (frame.isNull())
            throw std::runtime_error("no frame");
        auto jpeg = std::make_unique<gfx::TJPEGImage>();
        jpeg->Assign(gfx::TBitmap(frame));
        // The JPEG quality comes from Settings, 75 by default.
        jpeg->SetCompressionQuality(Settings.JpegQuality);
        jpeg->Compress();
        Photo = std::move(jpeg);
        // Taken in this act: saving the act stores it, however the act was opened.
        PhotoFixed = true;
    } catch (...) {
        Dbg().Print("FixPhoto: no photo: %s", rtl::ExceptionText(std::current_exception()).toUtf8().constData());
        Photo.reset();
    }
    // The window shows the outcome, null included, and the return tells whether a photo was kept.
    Window->ShowPhoto(Photo.get());
    return Photo != nullptr;
}

void TfmDefault_MP_Akt::NewAct()
{
    // A new act starts with no photo and with PhotoFixed clear.
    Photo.reset();
    PhotoFixed = false;
    InitAct(Akt);
    Window->ShowPhoto(nullptr);
    ShowAct(Akt);
    StartWaiting();
    Window->VideoPanel().ShowStill();
    ctl::ExecDialog(*Window);
}

bool TfmDefault_MP_Akt::StartVideo()
{
    TVideoPhotoPanel& panel = Window->VideoPanel();
    // The server is started only when video is wanted and the panel has no client yet. A failed
    // start turns VideoOn off in Settings.
    if (Settings.VideoOn && !panel.Client()) {
        // The server program is installed beside the journal's program.
        Settings.VideoOn = panel.StartVideo(AppDir) ? 1 : 0;
        Dbg().Print("StartVideo: video %s", Settings.VideoOn ? "on" : "off, the server did not answer");
    }
    // The result is the panel's own state, which may be on even when this call started nothing.
    return panel.VideoOn();
}

void TfmDefault_MP_Akt::StopVideo()
{
    Window->VideoPanel().StopVideo();
}

void TfmDefault_MP_Akt::RestartVideo()
{
    StopVideo();
    StartVideo();
}

void TfmDefault_MP_Akt::OpenAct()
{
    if (!ADOQuery || !ADOQuery->Active() || ADOQuery->IsEmpty())
        return;
    TDataForm_MP a;
    bool photoUnreadable = false;
    // If readAct throws, RunReported reports the failure and no window is shown.
    if (!RunReported("OpenAct", journal_msg::kOpenAct, [&] { a = readAct(photoUnreadable); }))
        return;
    Window->ShowPhoto(Photo.get());
    // Waiting stops, so an arriving measurement does not overwrite the stored act.
    StopWaiting();
    ShowAct(a);
    Window->VideoPanel().ShowStill();
    // An unreadable photo is reported only after the act is loaded, so the act still opens without
    // it.
    if (photoUnreadable)
        ctl::MessageBox(journal_msg::kBadPhoto, QStringLiteral("Внимание"), ctl::MB_OK | ctl::MB_ICONWARNING);
    ctl::ExecDialog(*Window);
}

TDataForm_MP TfmDefault_MP_Akt::readAct(bool& photoUnreadable)
{
    TDataForm_MP a;
    InitAct(a);
    {
        // TableLock is held across every read of the current row, photo and row number included.
        TCritLock lock(TableLock);
        auto text = [&](const char* name) { return ADOQuery->FieldByName(QString::fromLatin1(name))->AsString(); };
        auto integer = [&](const char* name) { return ADOQuery->FieldByName(QString::fromLatin1(name))->AsInteger(); };
        a.ID = integer("ID");
        a.PRIBOR = integer("PRIBOR");
        a.NUM_VIDOH = integer("NUM_VIDOH");
        a.SATURDATA = integer("SATURDATA");
        a.DATA_IZM = text("DATA_IZM");
        const QString stat = text("STAT");
        a.STAT = stat.isEmpty() ? QChar() : stat.at(0);
        a.OBSL_FAM = text("OBSL_FAM");
        a.OBSL_NAME = text("OBSL_NAME");
        a.OBSL_PAT = text("OBSL_PAT");
        a.MEAS_PLACE = text("MEAS_PLACE");
        a.OBSL_NAUTO = text("OBSL_NAUTO");
        a.INSP_FAM = text("INSP_FAM");
        a.INSP_NAME = text("INSP_NAME");
        a.INSP_PAT = text("INSP_PAT");
        a.INSP_DEPR = text("INSP_DEPR");
        a.INSP_NUMB = text("INSP_NUMB");
        a.OPER = text("OPER");
        a.IZM = ADOQuery->FieldByName(QStringLiteral("IZM"))->AsFloat();
        a.IZM_AIR = ADOQuery->FieldByName(QStringLiteral("IZM_AIR"))->AsFloat();

        // A photo read from the record is not PhotoFixed, so saving this act writes a photo only
        // if a new one is fixed.
        Photo.reset();
        PhotoFixed = false;
        TField* memo = ADOQuery->FieldByName(QStringLiteral("OBSL_PHOTO"));
        // A photo that cannot be read (damaged memo or JPEG) leaves the act without one; the stored bytes
        // stay as they are.
        try {
            // A null memo and an empty blob both leave the act without a photo and without a
            // warning.
            const QByteArray bytes = memo->IsNull() ? QByteArray() : ADOQuery->CreateBlobStream(memo, bmRead)->readAll();
            if (!bytes.isEmpty()) {
                auto jpeg = std::make_unique<gfx::TJPEGImage>();
                jpeg->LoadFromBytes(bytes);
                Photo = std::move(jpeg);
            }
        } catch (const std::exception& e) {
            Dbg().Print("OpenAct - photo of record %i: %s", a.ID, e.what());
            // Only exceptions derived from std::exception are caught here, and the fields read
            // above are kept.
            photoUnreadable = true;
        }
        a.RowNumber = ADOQuery->RecNo();
    }
    return a;
}

void TfmDefault_MP_Akt::bWaitNewIzmClick()
{
    StartWaiting();
}

void TfmDefault_MP_Akt::bSaveClick()
{
    // Unsaved typing comes from the controls. ID 0 means there is no record, so nothing is
    // written.
    const TDataForm_MP a = Window->ActFromControls(Akt);
    if (a.ID != 0) {
        // A refused save keeps the act open with what was typed.
        const bool saved = RunReported("bSaveClick", journal_msg::kSaveAct, [&] {
            Filing.UpdateRecord(a);
            // The photo is written only when fixed in this act and not empty, in the same reported
            // step as the record update.
            if (Photo && !Photo->Empty() && PhotoFixed) {
                // PhotoFixed clears only on a successful write, so the next save tries a failed
                // photo again.
                if (Filing.WritePhoto(a.ID, Photo->SaveToBytes()))
                    PhotoFixed = false;
                Window->ShowPhoto(Photo.get());
            }
        });
        if (!saved)
            return;
        flush("bSaveClick");
        // Back to the act's record: its row number is stale when records were filed while the act was open
        // (the view then changed); the number serves only when the view no longer holds the record.
        if (ADOQuery->Active() && !Filing.Locate(a.ID) &&
            a.RowNumber > 0 && a.RowNumber <= ADOQuery->RecordCount())
            ADOQuery->SetRecNo(a.RowNumber);
    }
    Window->done(ctl::mrOk);
}

void TfmDefault_MP_Akt::bPrintAktClick()
{
    const TDataForm_MP a = Window->ActFromControls(Akt);
    TfmDefault_MP_Report report(Window.get());
    // The report borrows the pointer, and Photo keeps ownership.
    report.Photo = Photo.get();
    if (report.ShowAct(WorkDir, ReportAktOf(a)))
        ctl::ExecDialog(report);
}

void TfmDefault_MP_Akt::bCancelClick()
{
    // Cancel discards a fixed but unsaved photo.
    Photo.reset();
    PhotoFixed = false;
    Window->done(ctl::mrCancel);
}

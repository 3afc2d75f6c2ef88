/*
 * Tests the facade that passes the program's journal operations to a controller chosen by
 * application method number. A recording controller notes each call it receives, so each dispatch
 * test can compare the notes with the calls expected for that method. Further tests check the
 * full-disk handling of measurements for methods without a journal, the settings dialog's exchange
 * of values with the controller, the settings form's mapping between stored JPEG quality and
 * trackbar position, how an event handler's exception is shown, and whether Qt's own dialogs are
 * translated.
 */
#include "printers.h"
#include "app/Application.h"
#include "app/Interface.h"
#include "app/SettingsForm.h"
#include "common/FullDisk.h"
#include "common/dialogscript.h"
#include "core/Debug.h"
#include "core/KeptMeasurements.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/IniFile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include "platform/graphics/Geometry.h"
#include <QSlider>

#include <gtest/gtest.h>

#include <map>

namespace {

// Records every call it receives, by name, with a short note of its arguments.
class RecordingController : public TJournalController {
public:
    // The log is borrowed, not owned: it must outlive the controller, because the destructor still
    // writes to it when the facade frees the controller.
    explicit RecordingController(std::vector<std::string>* log) : log_(log) {}
    // The "~" entry is how the tests see that the facade destroyed the controller it was given.
    ~RecordingController() override { log_->push_back("~"); }

    void SetDirs(const QString& a, const QString& w) override { note("SetDirs " + (a + "," + w).toStdString()); }
    void SetOperator(const QString& n) override { note("SetOperator " + n.toStdString()); }
    // Only whether EditButtons is set is noted, so the expected lists can tell method 100
    // ("buttons") from method 1 ("-").
    void InitJournal(const TJournalBinding& b) override { note(std::string("InitJournal ") + (b.EditButtons ? "buttons" : "-")); }
    void ReadIni(rtl::TIniFile&) override { note("ReadIni"); }
    void WriteIni(rtl::TIniFile&) override { note("WriteIni"); }
    // The note has the form "NewMeasure rec 0" or "NewMeasure null 1", so the lists can check both
    // the pointer and the refresh value the facade passed on.
    void NewMeasure(const TVELTMeasurement* r, int refresh) override { note(std::string("NewMeasure ") + (r ? "rec" : "null") + " " + std::to_string(refresh)); }
    void NotFiled(const TVELTMeasurement&, const char* why, const QString& reason) override
    {
        note(std::string("NotFiled ") + why + " " + reason.toStdString());
    }
    void NewAct() override { note("NewAct"); }
    void OpenAct() override { note("OpenAct"); }
    void DeleteRecords() override { note("DeleteRecords"); }
    void ShowAll() override { note("ShowAll"); }
    void ShowToday() override { note("ShowToday"); }
    void ShowFilterDialog() override { note("ShowFilterDialog"); }
    void DrawColumnCell(TCustomDBGridEx*, const gfx::TRect& r, int col, TColumnEx*, unsigned st) override
    {
        // Notes the rectangle's width, not its corners: callEverything's {0, 0, 40, 10} with
        // column 2 and state 1 gives "DrawColumnCell 40 2 1".
        note("DrawColumnCell " + std::to_string(r.Right - r.Left) + " " + std::to_string(col) + " " + std::to_string(st));
    }
    void ShowJournalReport() override { note("ShowJournalReport"); }
    TJournalSettings GetJournalSettings() const override { return settings; }
    void ApplyJournalSettings(const TJournalSettings& s) override { settings = s; note("ApplyJournalSettings"); }
    void SetControls(QPushButton*, QPushButton*, QLabel*, QPushButton*) override { note("SetControls"); }
    void QueryAfterOpenInstall() override { note("QueryAfterOpen"); }
    void QueryAfterOpenBurstInstall() override { note("QueryAfterOpenBurst"); }
    // Dereferences the pointer, so it needs a valid counter; callEverything passes one holding 3,
    // noted as "SetBurstCounter 3".
    void SetBurstCounter(const uint32_t* c) override { note("SetBurstCounter " + std::to_string(*c)); }
    bool IsRecordEditable() override { note("IsRecordEditable"); return true; }
    void ShowConsReport() override { note("ShowConsReport"); }

    // Public so the settings test can read what ApplyJournalSettings stored. Its starting values
    // are what the settings dialog first shows: video on and, for quality 90, trackbar position 1.
    TJournalSettings settings{1, 90, 7, 0};

private:
    void note(const std::string& s) { log_->push_back(s); }
    std::vector<std::string>* log_;
};

// Must outlive the facade, because the factory's lambda captures this and writes into log, asked
// and last.
struct Made {
    std::vector<std::string> log;
    std::vector<int> asked; // methods the factory was asked for
    RecordingController* last = nullptr;
    // Each call records the method it was asked for and returns a new controller that logs into
    // log. The facade owns that controller; last is only a non-owning pointer to it.
    TInterface::ControllerFactory factory()
    {
        return [this](int m) {
            asked.push_back(m);
            auto c = std::make_unique<RecordingController>(&log);
            last = c.get();
            return c;
        };
    }
};

// Calls every operation once (Settings aside) and returns what reached the controller.
std::vector<std::string> callEverything(TInterface& f, std::vector<std::string>& log, bool* editable)
{
    // Clears the log first, so the result holds only what these calls produced.
    log.clear();
    QPushButton edit, del, add;
    QLabel panel;
    QWidget buttons;
    uint32_t counter = 3;
    // Besides the list of operations, this order is what the expected call lists in
    // DispatchByApplicationType are written against.
    f.SetDirs("/app", "/work");
    f.SetOperator("OP");
    f.SetUserInfo("OP", "");
    TJournalBinding binding;
    binding.ViewPanel = &panel;
    binding.EditButtons = &buttons;
    // The path is one that does not exist. Only the ReadIni call is checked, not what it reads.
    rtl::TIniFile ini(QStringLiteral("/nonexistent/VELT.ini"));
    // The third of the four buttons is null; the recording controller ignores every button
    // pointer.
    f.OpenJournal(binding, ini, {&edit, &del, nullptr, &add});
    // EndBurst comes before BeginBurst on purpose. For method 100 the log shows two QueryAfterOpen
    // entries before the QueryAfterOpenBurst one.
    f.EndBurst();
    f.BeginBurst();
    f.SetBurstCounter(&counter);
    TVELTMeasurement rec{};
    f.OnMeasurements(&rec, 0);
    f.OnMeasurements(nullptr, 1);
    f.New();
    f.Edit();
    f.Delete();
    f.ShowAll();
    f.ShowToday();
    f.Filter();
    f.DrawColumnCell(nullptr, gfx::TRect{0, 0, 40, 10}, 2, nullptr, 1);
    *editable = f.IsRecordEditable();
    f.ConsolidatedReport();
    f.Print();
    return log;
}

} // namespace

TEST(Interface, DispatchByApplicationType)
{
    const std::vector<std::string> common = {"SetDirs /app,/work", "SetOperator OP"};
    // Method 1 gets no SetControls, burst, editability or consolidated-report call. Its second
    // NewMeasure carries refresh 0, although callEverything passed 1.
    const std::vector<std::string> defaultCalls = {
        "SetDirs /app,/work", "SetOperator OP", "InitJournal -", "ReadIni", "NewMeasure rec 0", "NewMeasure null 0",
        "NewAct", "OpenAct", "DeleteRecords", "ShowAll", "ShowToday", "ShowFilterDialog", "DrawColumnCell 40 2 1",
        "ShowJournalReport"};
    const std::vector<std::string> mpCalls = {
        "SetDirs /app,/work", "SetOperator OP", "InitJournal buttons", "ReadIni", "SetControls", "QueryAfterOpen",
        "QueryAfterOpen", "QueryAfterOpenBurst", "SetBurstCounter 3", "NewMeasure rec 0", "NewMeasure null 1", "NewAct", "OpenAct",
        "DeleteRecords", "ShowAll", "ShowToday", "ShowFilterDialog", "DrawColumnCell 40 2 1", "IsRecordEditable",
        "ShowConsReport", "ShowJournalReport"};
    struct Case {
        int method;
        std::vector<int> asked;
        std::vector<std::string> calls;
        bool editable;
    };
    // Methods 2 and 3 never reach the factory, so they have no controller, produce no calls and
    // report the record as not editable.
    const Case cases[] = {
        {1, {1}, defaultCalls, false},
        {100, {100}, mpCalls, true},
        {2, {}, {}, false},
        {3, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Made made;
        {
            TInterface f(c.method, made.factory());
            EXPECT_EQ(made.asked, c.asked);
            EXPECT_EQ(f.HasController(), !c.asked.empty());
            // Starts at the opposite of the expected value, so the later check proves the facade
            // actually wrote it.
            bool editable = !c.editable;
            EXPECT_EQ(callEverything(f, made.log, &editable), c.calls);
            EXPECT_EQ(editable, c.editable);
            // Empties the log before the block ends, so the check below sees only what the
            // facade's destruction added.
            made.log.clear();
        }
        // The facade frees the controller it made.
        EXPECT_EQ(made.log, c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{"~"});
    }
}

TEST(Interface, TheProgramsControllers)
{
    // The program's own factory must yield a controller for both journal methods. The
    // single-argument constructor uses the default factory, and method 2 gets no controller from
    // it.
    const auto factory = TInterface::DefaultFactory();
    EXPECT_NE(factory(100), nullptr);
    EXPECT_NE(factory(1), nullptr);
    TInterface medic(2);
    EXPECT_FALSE(medic.HasController());
}

// "medic" and "police" keep no journal: on a full disk a measurement handed to them stays in memory and is logged by
// itself once there is room (no later measurement or burst needed); one still kept when the facade goes is written
// whole to standard error. Each in one place, once.
TEST(Interface, WithoutAJournalAMeasurementTheLogRefusesIsTriedAgainAndLastWrittenToStandardError)
{
    for (int method : {int(TInterface::Medic), int(TInterface::Police)}) {
        SCOPED_TRACE(method);
        // The log file goes on a small filesystem that the test fills and frees, so that a write
        // to the debug log can be made to fail.
        testutil::FullDisk disk(256, testutil::FullDisk::FileSizeLimit);
        Dbg().SetBaseName(disk.file("velt"));
        // Confirms that logging works before the disk is filled, so any later failure comes from
        // the full disk.
        ASSERT_TRUE(Dbg().Print("before the disk is full"));
        const auto log = [&] { return QString::fromUtf8(testutil::readFile(disk.file("velt.log"))); };
        TVELTMeasurement first = ZeroMeasurement(), second = ZeroMeasurement();
        first.Probe.nMeasure = 1;
        second.Probe.nMeasure = 2;
        // A measurement's log text is its raw bytes in hex. The two records differ only in
        // nMeasure, so their texts can be told apart.
        const auto text = [](const TVELTMeasurement& m) {
            return QStringLiteral("record=") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&m), sizeof m).toHex());
        };

        // Standard error is captured from before the facade exists, so whatever the destructor
        // writes there is caught.
        testutil::PipedStandardError errors;
        auto facade = std::make_unique<TInterface>(method);
        disk.Fill();
        facade->OnMeasurements(&first, 0);
        EXPECT_FALSE(facade->LastRecordFiled());
        disk.Free();
        // Only the event loop is pumped, with a 30000 timeout; no further measurement is passed,
        // so the retry has to come from the facade on its own.
        EXPECT_TRUE(testutil::PumpUntil([&] { return log().contains(text(first)); }, 30000)) << "not tried again";
        disk.Fill();
        facade->OnMeasurements(&second, 0);
        // The second record is still kept when the facade is destroyed, here while the disk is
        // still full.
        facade.reset();
        errors.End();
        disk.Free();
        // Moves logging away from velt before the log is read and counted, so that no further
        // debug output lands in that file.
        Dbg().SetBaseName(disk.file("after"));

        const QStringList kept = errors.Lines(QString::fromUtf8(TKeptMeasurements::StandardErrorPrefix()));
        ASSERT_EQ(kept.size(), 1) << errors.Text().toStdString();
        EXPECT_TRUE(kept[0].contains(text(second)));
        // The first record appears in the log exactly once; the second only on standard error,
        // never in the log.
        EXPECT_EQ(log().count(text(first)), 1);
        EXPECT_EQ(log().count(text(second)), 0);
    }
}

TEST(Interface, WithoutAControllerEveryOperationDoesNothing)
{
    for (int method : {1, 100}) {
        // A factory that returns null leaves both journal methods without a controller.
        TInterface f(method, [](int) { return nullptr; });
        EXPECT_FALSE(f.HasController());
        std::vector<std::string> log;
        bool editable = true;
        callEverything(f, log, &editable);
        // With no controller, IsRecordEditable must answer false; the flag started at true.
        EXPECT_FALSE(editable);
        f.Settings(); // no dialog without a journal
    }
}

TEST(Interface, SettingsExchangeHandsBackTheValueOnlyAfterOK)
{
    Made made;
    // Method 100 with the recording factory, so made.last points at the controller whose settings
    // field the dialog reads and writes.
    TInterface f(100, made.factory());

    // Cancel after changing every control: nothing comes back.
    made.log.clear();
    testutil::DialogScript dialogs;
    // Each Then queues a handler for the next TfmSettings that is shown. Its opening checks are
    // the controller's default settings: video on and quality 90 at position 1.
    dialogs.Then<TfmSettings>([](TfmSettings* d) {
        EXPECT_TRUE(d->rbVideoOn->isChecked());
        EXPECT_EQ(d->tbSaveJpegQuality->value(), 1);
        d->rbVideoOff->setChecked(true);
        d->tbSaveJpegQuality->setValue(5);
        d->cbOnlyForAlkozamok->setChecked(true);
        d->bCancel->click();
    });
    f.Settings();
    // After Cancel the log is empty, so ApplyJournalSettings was never called.
    EXPECT_EQ(made.log, std::vector<std::string>{});

    dialogs.Then<TfmSettings>([](TfmSettings* d) {
        d->rbVideoOff->setChecked(true);
        d->tbSaveJpegQuality->setValue(4);
        d->bOK->click();
    });
    f.Settings();
    ASSERT_EQ(made.log, std::vector<std::string>{"ApplyJournalSettings"});
    // Video off gives the first field 0, and position 4 gives quality 40. The 7 and 0 come
    // unchanged from the controller's settings; the checkbox was left alone in this run.
    EXPECT_EQ(made.last->settings, (TJournalSettings{0, 40, 7, 0}));
}

TEST(SettingsForm, QualityAndPositionRoundTrip)
{
    // stored quality -> trackbar position -> quality after OK
    const std::map<int, std::pair<int, int>> table = {
        {90, {1, 90}}, {75, {2, 75}}, {80, {2, 75}}, {65, {3, 65}}, {40, {4, 40}}, {30, {5, 30}}, {99, {2, 75}}, {-5, {2, 75}}};
    for (const auto& [stored, expect] : table) {
        SCOPED_TRACE(stored);
        TfmSettings d;
        // Quality is stored in an int8_t, and every table value fits in it.
        d.SetSettings({0, int8_t(stored), 0, 0});
        EXPECT_EQ(d.tbSaveJpegQuality->value(), expect.first);
        d.bOK->click();
        EXPECT_EQ(d.result(), 1);
        EXPECT_EQ(d.GetSettings().JpegQuality, expect.second);
    }
    // Position 0 lies below the trackbar's minimum of 1 and maps to 75, as position 2 does.
    EXPECT_EQ(TfmSettings::PositionToQuality(0), 75);
    EXPECT_EQ(TfmSettings::PositionToQuality(2), 75);
}

TEST(SettingsForm, OkTakesControlsKeepsReservedCancelAndCloseKeepEverything)
{
    TfmSettings d;
    d.SetSettings({1, 80, 7, 1});
    EXPECT_TRUE(d.rbVideoOn->isChecked());
    EXPECT_TRUE(d.cbOnlyForAlkozamok->isChecked());
    d.bOK->click();
    // Stored 80 comes back as 75 (position 2). The third and fourth fields, 7 and 1, are kept, and
    // the checkbox state shown was 1.
    EXPECT_EQ(d.GetSettings(), (TJournalSettings{1, 75, 7, 1}));

    TfmSettings c;
    c.SetSettings({0, 40, 3, 0});
    EXPECT_TRUE(c.rbVideoOff->isChecked());
    c.rbVideoOn->setChecked(true);
    c.tbSaveJpegQuality->setValue(1);
    c.cbOnlyForAlkozamok->setChecked(true);
    c.bCancel->click();
    // Cancel returns 2 and leaves the settings exactly as they were loaded, even though every
    // control was changed.
    EXPECT_EQ(c.result(), 2);
    EXPECT_EQ(c.GetSettings(), (TJournalSettings{0, 40, 3, 0}));

    TfmSettings closed;
    closed.SetSettings({0, 40, 3, 0});
    testutil::DialogScript dialogs;
    dialogs.Then<TfmSettings>([](TfmSettings* w) { w->close(); });
    // Closing the window gives the same result, 2, as Cancel, and changes nothing either.
    EXPECT_EQ(ctl::ExecDialog(closed), 2);
    EXPECT_EQ(closed.GetSettings(), (TJournalSettings{0, 40, 3, 0}));
}

TEST(SettingsForm, TextsAndLayout)
{
    TfmSettings d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройки"));
    // Besides the texts, this fixes the form's size and the trackbar's range of 1 to 5 that the
    // quality mapping relies on.
    EXPECT_EQ(d.size(), QSize(235, 416));
    EXPECT_EQ(d.bOK->text(), QString::fromUtf8("ОК"));
    EXPECT_EQ(d.bCancel->text(), QString::fromUtf8("Отмена"));
    EXPECT_TRUE(d.rNorma->isHidden());
    EXPECT_TRUE(d.tbSaveJpegQuality->toolTip().endsWith(QString::fromUtf8("По умолчанию - \"Выше Среднего\".")));
    EXPECT_EQ(d.tbSaveJpegQuality->minimum(), 1);
    EXPECT_EQ(d.tbSaveJpegQuality->maximum(), 5);
}

TEST(Application, AnErrorInAnEventHandlerIsShownAndTheProgramGoesOn)
{
    ctl::TScriptedMessageBoxPort boxes;
    // Deliver returns the handler's result. A thrown exception becomes false plus one error box
    // that shows the exception's text.
    EXPECT_TRUE(TApplication::Deliver([] { return true; }));
    EXPECT_FALSE(TApplication::Deliver([]() -> bool { throw std::runtime_error("Файл не найден"); }));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Файл не найден"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, "VELT");
    EXPECT_EQ(boxes.AskedSoFar()[0].flags, ctl::MB_OK | ctl::MB_ICONERROR);
}

// The print, save and file dialogs and the standard buttons, as the program installs Qt's texts at start.
TEST(Application, QtsOwnDialogsSpeakRussian)
{
    // Relies on no Russian translator having been installed by an earlier test in this process.
    ASSERT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Print"); // English until then
    QTranslator* translator = TApplication::InstallQtTranslations();
    ASSERT_TRUE(translator) << "no qtbase_ru in " << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    QPrinter printer;
    QPrintDialog print(&printer);
    QFileDialog save(nullptr, QString(), QString());
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    const QStringList seen = {print.windowTitle(), save.labelText(QFileDialog::Accept), save.labelText(QFileDialog::FileName),
                              buttons.button(QDialogButtonBox::Yes)->text(), buttons.button(QDialogButtonBox::No)->text(),
                              buttons.button(QDialogButtonBox::Cancel)->text()};
    // The translator is removed and deleted before the comparison, so a failed check does not
    // leave the other tests running with Russian texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(seen, QString::fromUtf8("Печать|&Сохранить|&Имя файла:|&Да|&Нет|Отмена").split('|'));
}

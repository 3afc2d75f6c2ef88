// The "default_mp" controller: the table it creates, its views and their captions, the grid's columns,
// widths and cell colours, the record-count status, editability, deletion and settings.
#include "JournalFixture.h"
#include "VideoFixture.h"

#include "db/JournalSchemas.h"
#include "journal/views/CellLook.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/FormatDateTime.h"
#include "platform/rtl/IniFile.h"

#include <QApplication>
#include <QFile>
#include <QCoreApplication>

#include <cerrno>
#include <cstring>

using jtest::Journal;
using jtest::Measurement;

namespace {

TVELTMeasurement Kind(int kind, int minute, double value, int y = 2010, int mo = 8, int d = 1)
{
    auto m = Measurement(y, mo, d, 12, minute, 0, 55, value, 0, uint32_t(minute + 1));
    m.Probe.RecordType = uint32_t(kind);
    return m;
}

} // namespace

// A fresh Journal creates and opens its table; the test reads the file's raw bytes, asks an
// outside DBF reader for the column list, and then restarts against a copy of the table.
TEST(Controller, AFreshStartCreatesTheJournalTableWithItsCodePageByte)
{
    Journal j;
    const QByteArray file = testutil::readFile(j.base());
    ASSERT_GT(file.size(), 32);
    // Byte 29 of the DBF header is the table's code-page byte. A newly made table must carry 0x57,
    // and the log must hold both the start line and the "done" line of that patch.
    EXPECT_EQ(uchar(file[29]), 0x57);
    const QString log = j.log();
    EXPECT_TRUE(log.contains(QString::fromUtf8(
        "Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы) на 0x57, т.е. на 'ascii' ANSI...")));
    EXPECT_TRUE(log.contains(QString::fromUtf8(
        "Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы) на 0x57, т.е. на 'ascii' ANSI - Выполнено")));
    // The columns as a reader that is not ours sees them.
    const QString fields = jtest::runPython(
        QStringLiteral("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1251', load=True)\n"
                       "print(' '.join('%s:%s%d' % (f.name, f.type, f.length) for f in t.fields))\n"),
        j.base());
    // The reader must see 25 fields, each with its type and length. OBSL_PHOTO is a memo field, so
    // its data sits in Base.DBT, which is copied along with the table further down.
    EXPECT_EQ(fields.toStdString(),
              "ID:N11 TYPE_PRIB:N11 PRIBOR:N11 DATA_IZM:C19 NUM_VIDOH:N11 IZM:N19 STAT:C1 NORMA:N19 IZM_AIR:N19 "
              "DATA_POVER:C19 MEAS_PLACE:C23 OBSL_FAM:C23 OBSL_NAME:C23 OBSL_PAT:C23 OBSL_NAUTO:C23 OBSL_PHOTO:M10 "
              "INSP_FAM:C23 INSP_NAME:C23 INSP_PAT:C23 INSP_DEPR:C23 INSP_NUMB:C23 SATURDATA:N11 TYPERECORD:N11 "
              "DATA_REC:C19 OPER:C19");
    // This exact field set must be recognised as generation 7.
    EXPECT_EQ(db::DetectGeneration(j.query->FieldNames()), 7);
    // An existing table is left as it is.
    QFile f(j.base());
    // The code-page byte is overwritten with 0x65 as a marker. If the second start patched or
    // recreated the table, the byte would be back to 0x57.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(29);
    f.write("\x65", 1);
    f.close();
    // This journal is built without Init, so the copied table and memo file are already in place
    // when Init runs and finds them.
    Journal again(false);
    QFile::copy(j.base(), again.base());
    QFile::copy(j.dir.file("DATABASE/Base.DBT"), again.dir.file("DATABASE/Base.DBT"));
    again.Init();
    EXPECT_EQ(uchar(testutil::readFile(again.base())[29]), 0x65);
}

// The log has the file and the system's reason; nothing is made in the file's place.
TEST(Controller, AFailingHeaderPatchIsReportedOnlyInTheLog)
{
    Journal j;
    const QString none = j.dir.file("DATABASE/none.DBF");
    EXPECT_FALSE(TJournalFiling::PatchDbfHeader(none));
    // The log line is built as prefix, colon, path, colon, the system text for ENOENT, and CRLF.
    // fromLocal8Bit is used because strerror returns text in the locale's encoding.
    EXPECT_TRUE(j.log().contains(QString::fromUtf8("Заменяем в BASE.DBF значение 29-го байта(код кодировки таблицы): ") + none +
                                 QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral("\r\n")))
        << j.log().toStdString();
    EXPECT_FALSE(QFile::exists(none));
}

TEST(Controller, ViewsNameThemselvesAndTodayHoldsOnlyTodaysRecords)
{
    Journal j;
    // The current date is split into parts so that one record falls on today at 00:00:01, while
    // the other stays in 2015.
    const rtl::TDateTime now = rtl::Now();
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(now, y, mo, d, h, mi, s, ms);
    auto today = Measurement(y, mo, d, 0, 0, 1, 7, 0.1);
    auto old = Measurement(2015, 1, 1, 0, 0, 0, 7, 0.2);
    // The old record is filed first and gets ID 1; today's record gets ID 2.
    j.ctrl->NewMeasure(&old, 0);
    j.ctrl->NewMeasure(&today, 0);
    j.ctrl->ShowToday();
    EXPECT_EQ(j.viewPanel->text(), QString::fromUtf8("измерения, сделанные сегодня"));
    EXPECT_EQ(j.ViewIds(), std::vector<int>{2});
    const QString day = rtl::FormatDateTime("yyyy.mm.dd", now);
    // The Today filter runs from 00:00:00 to 23:59:59 of the current day, with the day written as
    // yyyy.mm.dd.
    EXPECT_EQ(j.ctrl->CurrentFilter().From, day + " 00:00:00");
    EXPECT_EQ(j.ctrl->CurrentFilter().To, day + " 23:59:59");
    j.ctrl->ShowAll();
    EXPECT_EQ(j.viewPanel->text(), QString::fromUtf8("вся база"));
    EXPECT_EQ(j.ViewIds(), (std::vector<int>{1, 2}));
    // ShowAll leaves the dataset on row 2, which is its last row.
    EXPECT_EQ(j.query->RecNo(), 2) << "the view stands on its last row";
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: 2"));
}

TEST(Controller, ColumnsTitlesAndWidthsKeptInSizeTable)
{
    Journal j;
    // FIO and INSP_FIO are not among the table's fields checked in the first test, yet they are
    // grid columns here.
    const char* fields[] = {"DATA_IZM", "FIO", "IZM", "IZM_AIR", "PRIBOR", "NUM_VIDOH", "MEAS_PLACE", "OBSL_NAUTO",
                            "INSP_FIO", "INSP_DEPR", "INSP_NUMB"};
    const char* titles[] = {"Дата", "ФИО\\Информ.", "Алкоголь (мг/л)", "В воздухе (мг/л)", "прибор", "Номер выдоха",
                            "Место составления", "Номер авто.", "ФИО инспектора", "Подразделение", "Нагрудной знак"};
    ASSERT_EQ(j.grid->Columns().Count(), 11);
    for (int i = 0; i < 11; ++i) {
        TColumnEx* c = j.grid->Columns().GetColumn(i);
        EXPECT_EQ(c->FieldName(), fields[i]);
        EXPECT_EQ(c->Title().Caption(), QString::fromUtf8(titles[i]));
        // Every column centres both its cells and its title, and the title font is bold.
        EXPECT_EQ(c->Alignment(), taCenter);
        EXPECT_EQ(c->Title().Alignment(), taCenter);
        EXPECT_TRUE(c->Title().GetFont().Style() & gfx::fsBold);
    }
    // Defaults when the section is missing, one key read, a damaged value taken as its default.
    rtl::TIniFile ini(j.dir.file("VELT.ini"));
    ini.WriteInteger("SizeTable", "IZM", 99);
    ini.WriteString("SizeTable", "PRIBOR", "wide");
    j.ctrl->ReadIni(ini);
    // IZM takes its written value of 99. PRIBOR's "wide" cannot be read as a number, so it falls
    // back to 40. The other nine columns get their defaults: 19, 720 and 70, then 230 for each of
    // the last six.
    const int expected[] = {19, 720, 99, 70, 40, 230, 230, 230, 230, 230, 230};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(j.grid->Columns().GetColumn(i)->GetWidth(), expected[i]) << fields[i];
    j.grid->Columns().GetColumn(5)->SetWidth(123);
    // WriteIni writes every width back. That is 123 for the resized NUM_VIDOH, 40 in place of the
    // damaged PRIBOR value, and 19 for the untouched DATA_IZM.
    j.ctrl->WriteIni(ini);
    rtl::TIniFile back(j.dir.file("VELT.ini"));
    EXPECT_EQ(back.ReadInteger("SizeTable", "NUM_VIDOH", 0), 123);
    EXPECT_EQ(back.ReadInteger("SizeTable", "PRIBOR", 0), 40);
    EXPECT_EQ(back.ReadInteger("SizeTable", "DATA_IZM", 0), 19);
}

TEST(Controller, SettingsReadFromMethods)
{
    struct Case {
        const char* quality;
        int expected;
    } cases[] = {{nullptr, 75}, {"10", 30}, {"120", 99}, {"200", 30}, {"95", 95}, {"30", 30}};
    for (const Case& c : cases) {
        // Each case gets a fresh journal and ini file, so a value written in one case cannot leak
        // into the next.
        Journal j;
        rtl::TIniFile ini(j.dir.file("VELT.ini"));
        if (c.quality)
            ini.WriteString("Methods", "JpegQuality", c.quality);
        j.ctrl->ReadIni(ini);
        EXPECT_EQ(j.ctrl->GetJournalSettings().JpegQuality, c.expected) << (c.quality ? c.quality : "absent");
    }
    Journal j;
    rtl::TIniFile ini(j.dir.file("VELT.ini"));
    ini.WriteBool("Methods", "ProgUseOnlyForAlkozamok", true);
    ini.WriteBool("Methods", "Video", true);
    // The act window's video panel is given a test link before the settings turn video on.
    vtest::UseLinks(j.ctrl->ActWindow().VideoPanel(), [] { return vtest::LinkWith(vtest::Format(64, 48, 4)); });
    const auto m = Measurement(2015, 1, 1, 0, 0, 0, 7, 0.2);
    // A record is filed and the burst closed (second argument 1) before ReadIni, so a current
    // record exists when editability is asked.
    j.ctrl->NewMeasure(&m, 1);
    j.ctrl->ReadIni(ini);
    // With ProgUseOnlyForAlkozamok set, the edit buttons are hidden and no record is editable.
    EXPECT_TRUE(j.editButtons->isHidden());
    EXPECT_FALSE(j.ctrl->IsRecordEditable());
    EXPECT_EQ(j.ctrl->GetJournalSettings().VideoOn, 1);
    TJournalSettings s = j.ctrl->GetJournalSettings();
    s.OnlyForAlkozamok = 0;
    s.JpegQuality = 50;
    // Applying settings with OnlyForAlkozamok cleared brings the buttons and editability back. The
    // JpegQuality of 50 is then what WriteIni stores.
    j.ctrl->ApplyJournalSettings(s);
    EXPECT_FALSE(j.editButtons->isHidden());
    EXPECT_TRUE(j.ctrl->IsRecordEditable());
    j.ctrl->WriteIni(ini);
    rtl::TIniFile back(j.dir.file("VELT.ini"));
    EXPECT_EQ(back.ReadInteger("Methods", "JpegQuality", 0), 50);
    // The read defaults are the opposite of the expected values, so the checks only pass if the
    // keys were really written.
    EXPECT_FALSE(back.ReadBool("Methods", "ProgUseOnlyForAlkozamok", true));
    EXPECT_TRUE(back.ReadBool("Methods", "Video", false));
}

TEST(Controller, EditabilityAndTheRecordCountFollowTheView)
{
    Journal j;
    j.ctrl->ShowAll();
    EXPECT_FALSE(j.ctrl->IsRecordEditable()) << "empty view";
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: 0"));
    EXPECT_FALSE(j.del->isEnabled());
    EXPECT_FALSE(j.edit->isEnabled());
    // Each kind is filed at the minute equal to itself, so rows 1 to 5 hold TYPERECORD 0, 1, 2, 3
    // and 5 in that order.
    for (int kind : {0, 1, 2, 3, 5}) {
        const auto m = Kind(kind, kind, 0.1);
        j.ctrl->NewMeasure(&m, 1);
    }
    // Only TYPERECORD 0 and 1 are editable; 2, 3 and 5 are not.
    const bool editable[] = {true, true, false, false, false};
    for (int row = 1; row <= 5; ++row) {
        j.query->SetRecNo(row);
        EXPECT_EQ(j.ctrl->IsRecordEditable(), editable[row - 1]) << "TYPERECORD of row " << row;
    }
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: 5"));
    EXPECT_TRUE(j.del->isEnabled());
    // A view without TYPERECORD is never editable.
    j.query->Close();
    // The reopened query has ID and DATA_IZM only, so it has no TYPERECORD field.
    j.query->SetSQL("SELECT ID, DATA_IZM FROM Base");
    j.query->Open();
    EXPECT_FALSE(j.ctrl->IsRecordEditable());
}

TEST(Controller, DuringABurstTheStatusShowsTheCounterAndTheGridIsDisabled)
{
    Journal j;
    uint32_t counter = 0;
    // After burst mode is installed and before any counter is set, the status shows "---" in place
    // of a count.
    j.ctrl->QueryAfterOpenBurstInstall();
    auto m = Kind(1, 0, 0.1);
    j.ctrl->NewMeasure(&m, 0);
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: ---"));
    // The status then reads the value behind this pointer. Setting it to 2 before the next filing
    // is what the later "2" shows.
    j.ctrl->SetBurstCounter(&counter);
    counter = 2;
    m = Kind(1, 1, 0.1);
    j.ctrl->NewMeasure(&m, 0);
    j.ctrl->FlushView();  // the second filing's view read waits for its pause
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: 2"));
    // While the burst lasts, the grid, the add button and the delete button are all disabled.
    EXPECT_FALSE(j.grid->isEnabled());
    EXPECT_FALSE(j.add->isEnabled());
    EXPECT_FALSE(j.del->isEnabled());
    const int rows = j.grid->VisibleDataRowCount();
    // IdWindow equals the number of visible data rows, plus one when there are more than ten. For
    // example, 12 visible rows give 13, and 8 give 8.
    EXPECT_EQ(j.ctrl->IdWindow(), rows + (rows > 10 ? 1 : 0));
    j.ctrl->QueryAfterOpenInstall();
    // With the normal view restored, a null measurement with 1 ends the burst. The count stays 2,
    // and the grid and buttons are enabled again.
    j.ctrl->NewMeasure(nullptr, 1);
    EXPECT_EQ(j.countPanel->text(), QString::fromUtf8("Всего записей: 2"));
    EXPECT_TRUE(j.grid->isEnabled());
    EXPECT_TRUE(j.add->isEnabled());
    EXPECT_TRUE(j.del->isEnabled());
}

// The view a filing reads reaches the grid as new rows, not as a view closed and opened again; what a close
// did that shows is kept: the marked rows are let go, and the grid holds the view's rows and paints them.
TEST(Controller, AViewReadAfterAFilingShowsItsRowsAndLetsTheMarksGo)
{
    Journal j;
    // Thirty records are filed, each closing its burst, so the view holds IDs 1 to 30 before any
    // marks are set.
    for (int i = 0; i < 30; ++i) {
        const auto m = Kind(1, i, 0.1);
        j.ctrl->NewMeasure(&m, 1);
    }
    for (int row : {2, 4}) {
        j.query->SetRecNo(row);
        j.grid->SelectedRows().SetCurrentRowSelected(true);
    }
    ASSERT_EQ(j.grid->SelectedRows().Count(), 2);
    const int shownBefore = j.grid->RowCount();
    j.ctrl->QueryAfterOpenBurstInstall();
    const auto m = Kind(1, 30, 0.1);
    j.ctrl->NewMeasure(&m, 0);
    // In burst mode the 31st record's view read may be deferred, so FlushView forces it before the
    // checks.
    j.ctrl->FlushView();  // read at once or once the pause after the filings before it is over
    EXPECT_EQ(j.grid->SelectedRows().Count(), 0);
    const std::vector<int> ids = j.ViewIds();
    ASSERT_FALSE(ids.empty());
    // The view now ends on the newly filed ID 31, but holds fewer than 30 IDs.
    EXPECT_EQ(ids.back(), 31);
    EXPECT_LT(int(ids.size()), 30) << "the newest identifiers only";
    // The grid's row count includes one title row, and never exceeds what it showed before the
    // read.
    EXPECT_EQ(j.grid->RowCount(), std::min(shownBefore, int(ids.size()) + 1)) << "titles and the view's rows";
    EXPECT_FALSE(j.grid->RenderToImage().isNull());
}

TEST(Controller, AFailedEndOfBurstViewStillGivesTheGridAndButtonsBack)
{
    // The journal cannot be read when the burst ends: the error is logged, and the grid and the new-record
    // button are not left disabled until some later burst happens to succeed.
    Journal j;
    j.ctrl->QueryAfterOpenBurstInstall();
    const auto m = Kind(1, 0, 0.1);
    j.ctrl->NewMeasure(&m, 0);
    // Filing in burst mode disables the grid before the table is taken away.
    ASSERT_FALSE(j.grid->isEnabled());
    j.query->Close();
    // The files are released before the rename; the same step comes before every rename in these
    // tests.
    j.conn->ReleaseFiles();
    const QString moved = j.dir.file("DATABASE/gone.DBF");
    ASSERT_TRUE(QFile::rename(j.base(), moved));
    j.ctrl->QueryAfterOpenInstall();
    // The read that ends the burst fails. It must still re-enable the grid and the add button,
    // while delete and edit stay off because no row is shown.
    j.ctrl->NewMeasure(nullptr, 1);
    EXPECT_TRUE(j.log().contains(QString::fromUtf8("NewMeasure - error")));
    EXPECT_TRUE(j.grid->isEnabled());
    EXPECT_TRUE(j.add->isEnabled());
    EXPECT_FALSE(j.del->isEnabled()) << "nothing shown, nothing to delete";
    EXPECT_FALSE(j.edit->isEnabled());
    j.conn->ReleaseFiles();
    // With the table back, ShowAll finds the single record filed before the failure.
    ASSERT_TRUE(QFile::rename(moved, j.base()));
    j.ctrl->ShowAll();
    EXPECT_EQ(j.ViewIds(), (std::vector<int>{1}));
}

TEST(Controller, TheGridGetsTheFocusBackAfterABurst)
{
    // Disabling the focused grid moves the focus on to the next control; the arrow keys and the wheel would
    // then no longer move through the journal once the burst is over.
    for (const bool focused : {true, false}) {
        Journal j;
        // The window is shown and made active so that setFocus actually moves keyboard focus.
        j.window->show();
        QApplication::setActiveWindow(j.window.get());
        // The delete button is given StrongFocus so it can hold focus in the case where the grid
        // is not focused.
        j.del->setFocusPolicy(Qt::StrongFocus);
        (focused ? static_cast<QWidget*>(j.grid) : j.del)->setFocus();
        ASSERT_EQ(j.grid->hasFocus(), focused);
        j.ctrl->QueryAfterOpenBurstInstall();
        const auto m = Kind(1, 0, 0.1);
        j.ctrl->NewMeasure(&m, 0);
        ASSERT_FALSE(j.grid->isEnabled());
        EXPECT_FALSE(j.grid->hasFocus());
        j.ctrl->QueryAfterOpenInstall();
        j.ctrl->NewMeasure(nullptr, 1);
        ASSERT_TRUE(j.grid->isEnabled());
        // After the burst, the grid gets focus back only when it had it before the burst began.
        EXPECT_EQ(j.grid->hasFocus(), focused) << focused;
    }
}

TEST(Controller, CellsArePaintedByRowKindAndNorm)
{
    Journal j;
    // Cells are painted through the controller's DrawColumnCell, which is the code under test.
    j.grid->OnDrawColumnCell = [&](TCustomDBGridEx* sender, const gfx::TRect& r, int col, TColumnEx* c, TGridDrawState s) {
        j.ctrl->DrawColumnCell(sender, r, col, c, s);
    };
    // Before 2010-08-06 an unknown instrument's norm is 0.15 mg/l.
    const TVELTMeasurement rows[] = {Kind(1, 0, 0.150), Kind(0, 1, 0.151), Kind(2, 2, 0), Kind(3, 3, 0), Kind(7, 4, 0),
                                     Kind(1, 5, 0.151)};
    for (const auto& m : rows)
        j.ctrl->NewMeasure(&m, 0);
    // The journal's own column widths, read as at start-up, are wider than the window: all eleven in view.
    j.window->resize(2400, 400);
    j.grid->resize(2400, 300);
    j.window->show();
    j.ctrl->ShowAll();
    QCoreApplication::processEvents();
    const QImage image = j.grid->RenderToImage();
    // Setting VELT_SHOT saves the rendered grid to that path.
    if (qEnvironmentVariableIsSet("VELT_SHOT"))
        image.save(qEnvironmentVariable("VELT_SHOT"));
    // Row 0 is TYPERECORD 1 at exactly 0.150, so it is at the norm and white. Row 1 is kind 0 at
    // 0.151, above the norm. Rows 2, 3 and 4 are kinds 2, 3 and 7. Row 5 is the current, selected
    // row.
    const QColor expected[] = {QColor(255, 255, 255), QColor(255, 154, 138), QColor(255, 255, 0), QColor(0, 255, 0),
                               QColor(192, 192, 192), QColor(128, 0, 0) /* the current row, selected */};
    for (int r = 0; r < 6; ++r)
        for (int c : {0, 3, 10}) {
            // Both indices are shifted by one, with the row moved past the title row. The pixel is
            // taken just inside the cell's bottom-left corner.
            const QRect cell = j.grid->CellRect(c + 1, r + 1);
            EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.bottom() - 1), expected[r]) << "row " << r << " column " << c;
        }
}

TEST(Controller, CellTextsStayInsideTheirCells)
{
    Journal j;
    j.grid->OnDrawColumnCell = [&](TCustomDBGridEx* sender, const gfx::TRect& r, int col, TColumnEx* c, TGridDrawState s) {
        j.ctrl->DrawColumnCell(sender, r, col, c, s);
    };
    const TVELTMeasurement m = Kind(1, 0, 0.150);
    j.ctrl->NewMeasure(&m, 0);
    j.window->show();
    j.ctrl->ShowAll();
    // The air value's cell as painted beside an instrument column of the given width; the instrument's
    // number is anchored 30 pixels from its right edge.
    auto airCell = [&](int priborWidth) {
        // Column 4 is PRIBOR, the neighbour of the IZM_AIR cell (column 3) that is compared.
        j.grid->Columns().GetColumn(4)->SetWidth(priborWidth);
        j.grid->update();
        QCoreApplication::processEvents();
        const QImage image = j.grid->RenderToImage();
        return image.copy(j.grid->CellRect(3 + 1, 1));
    };
    const QImage wide = airCell(40);
    ASSERT_FALSE(wide.isNull());
    // Shrinking PRIBOR to 12 or 1 pixel must not change a single pixel of the air cell, so the
    // instrument's text stays clipped to its own cell.
    EXPECT_EQ(airCell(12), wide);
    EXPECT_EQ(airCell(1), wide);
}

TEST(Controller, CellTexts)
{
    EXPECT_EQ(EventText(-2147483647), QString::fromUtf8(" \\пропадание питания"));
    EXPECT_EQ(EventText(-2147483646), QString::fromUtf8(" \\включение зажигания"));
    EXPECT_EQ(EventText(-2147483642), QString::fromUtf8(" \\был отказ от выдоха"));
    EXPECT_EQ(EventText(1), QString::fromUtf8(" \\unknow"));
    // StateMark gives nothing for "0". Both "7" and an empty state give "(?)".
    const char* marks[][2] = {{"0", ""}, {"1", "(!)"}, {"2", "(!!!)"}, {"3", "(+)"}, {"7", "(?)"}, {"", "(?)"}};
    for (auto& m : marks)
        EXPECT_EQ(StateMark(m[0]), QString::fromUtf8(m[1])) << m[0];
}

TEST(Controller, DeletingOneRecordAsksForItsDateAndKeepsThePlace)
{
    Journal j;
    ctl::TScriptedMessageBoxPort boxes;
    for (int i = 0; i < 4; ++i) {
        const auto m = Kind(1, i, 0.1);
        j.ctrl->NewMeasure(&m, 1);
    }
    j.query->SetRecNo(2);
    // Answering No leaves all four rows in place.
    boxes.Answer(ctl::IDNO);
    j.ctrl->DeleteRecords();
    EXPECT_EQ(j.Rows(), 4);
    boxes.Answer(ctl::IDYES);
    j.ctrl->DeleteRecords();
    ASSERT_EQ(boxes.Count(), 2);
    const auto asked = boxes.AskedSoFar();
    // Row 2 is ID 2, filed at minute 1, so the question quotes 2010.08.01 12:01:00.
    EXPECT_EQ(asked[1].text, QString::fromUtf8("Удалить запись от: 2010.08.01 12:01:00?"));
    EXPECT_EQ(asked[1].caption, QString::fromUtf8("Внимание"));
    EXPECT_EQ(asked[1].flags, ctl::MB_YESNO | ctl::MB_ICONQUESTION);
    EXPECT_EQ(j.ViewIds(), (std::vector<int>{1, 3, 4}));
    // After the delete, the view stays at row 2, which now holds ID 3.
    EXPECT_EQ(j.query->RecNo(), 2);
    // The last row deleted: the view goes to its new last row.
    j.query->SetRecNo(3);
    boxes.Answer(ctl::IDYES);
    j.ctrl->DeleteRecords();
    EXPECT_EQ(j.query->RecNo(), 2);
}

// A delete that fails is told; the journal is then read again to show what it holds, and when that read fails
// too it is said in the log with its reason, never dropped.
TEST(Controller, AFailedDeleteWhoseReadingAgainFailsTooLeavesTheReasonInTheLog)
{
    Journal j;
    ctl::TScriptedMessageBoxPort boxes;
    for (int i = 0; i < 3; ++i) {
        const auto m = Kind(1, i, 0.1);
        j.ctrl->NewMeasure(&m, 1);
    }
    ASSERT_EQ(j.Rows(), 3);
    // The table taken away behind the view's back: neither the delete nor a new read can open it.
    j.conn->ReleaseFiles();
    // With the table renamed, both the delete and the read that follows it fail.
    ASSERT_TRUE(QFile::rename(j.base(), j.dir.file("DATABASE/gone.DBF")));
    boxes.Answer(ctl::IDYES);
    j.ctrl->DeleteRecords();
    // Two boxes are shown: the confirmation question, then the failure message.
    ASSERT_EQ(boxes.Count(), 2) << "the question, then the failure";
    // Exactly one log line must carry the reread failure, and its reason must name the table.
    const QStringList said = j.log().split(QStringLiteral("\r\n")).filter(QStringLiteral("DeleteRecords: the journal not read again: "));
    ASSERT_EQ(said.size(), 1) << j.log().toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("Base"), Qt::CaseInsensitive)) << said[0].toStdString();
}

TEST(Controller, DeletingMarkedRecordsDeletesEachOnce)
{
    Journal j;
    ctl::TScriptedMessageBoxPort boxes;
    for (int i = 0; i < 5; ++i) {
        const auto m = Kind(1, i, 0.1);
        j.ctrl->NewMeasure(&m, 1);
    }
    // Rows 1, 3 and 5 hold IDs 1, 3 and 5.
    for (int row : {1, 3, 5}) {
        j.query->SetRecNo(row);
        j.grid->SelectedRows().SetCurrentRowSelected(true);
    }
    ASSERT_EQ(j.grid->SelectedRows().Count(), 3);
    boxes.Answer(ctl::IDYES);
    j.ctrl->DeleteRecords();
    ASSERT_EQ(boxes.Count(), 1);
    // Marked rows get one question with their count, not one date question per record.
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString::fromUtf8("Удалить все отмеченные записи? Отмечено строк - 3."));
    EXPECT_EQ(j.ViewIds(), (std::vector<int>{2, 4}));
    EXPECT_EQ(j.Rows(), 2);
}

TEST(Controller, TheTableIsMadeWhereTheDataLinkPoints)
{
    Journal j(false);
    const QString elsewhere = j.dir.file("Journal");
    QDir().mkpath(elsewhere);
    // The data link names a Journal subfolder as the data source; the table must be created there.
    testutil::writeFile(j.dir.file("connect.udl"),
                        ("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + elsewhere + "\r\n").toLatin1());
    // The connection is reopened so that it reads the new data link before Init runs.
    j.conn->Close();
    j.conn->Open();
    j.Init();
    const QString made = elsewhere + "/Base.DBF";
    ASSERT_TRUE(QFile::exists(made));
    EXPECT_EQ(uchar(testutil::readFile(made)[29]), 0x57);
    // Nothing is created at the default location.
    EXPECT_FALSE(QFile::exists(j.base()));
    const auto m = Measurement(2015, 1, 1, 0, 0, 0, 7, 0.2);
    j.ctrl->NewMeasure(&m, 1);
    // The next start finds it there and keeps it.
    j.ctrl = std::make_unique<TfmDefault_MP_Akt>();
    j.ctrl->SetDirs(j.dir.path(), j.dir.path());
    j.Init();
    EXPECT_EQ(j.Rows(), 1);
}

TEST(Controller, ATableThatCannotBeReadIsReportedInRussianAndLoggedInFull)
{
    Journal j;
    const auto m = Kind(1, 0, 0.1);
    j.ctrl->NewMeasure(&m, 1);
    j.grid->SelectedRows().Clear();
    // The table goes away under the journal.
    j.query->Close();
    j.conn->ReleaseFiles();
    ASSERT_TRUE(QFile::rename(j.base(), j.base() + ".gone"));
    ctl::TScriptedMessageBoxPort boxes;
    // Each failing view read shows the same Russian box once. The log keeps the full error under
    // the method's name.
    j.ctrl->ShowAll();
    j.ctrl->ShowToday();
    ASSERT_EQ(boxes.Count(), 2);
    for (const auto& asked : boxes.AskedSoFar()) {
        EXPECT_EQ(asked.text, QString::fromUtf8("Не удалось прочитать записи журнала. Подробности записаны в лог программы."));
        EXPECT_EQ(asked.caption, QString::fromUtf8("Ошибка"));
    }
    const QString log = j.log();
    EXPECT_TRUE(log.contains("ShowAll - error: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("ShowToday - error: ")) << log.toStdString();
}

// The journal's report windows over the shipped templates: the variables they answer, the journal and
// an act printed to PDF and read back with pdftotext and pdfimages, and the faults of a missing
// template, a missing picture and a failed build.
#include "JournalFixture.h"
#include "common/PrintServer.h"
#include "common/SilentService.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "db/DBInfoPribors.h"
#include "journal/reports/Default_MP_Report.h"
#include "journal/reports/Default_Report.h"
#include "report/rpPrintJobs.h"
#include "core/Debug.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JPEGImage.h"
#include "platform/rtl/FormatSettings.h"
#include "report/rpPrepare.h"
#include "report/rpPrinter.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "platform/system/ChildProcess.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>

#include <functional>
#include <iostream>

#include <gtest/gtest.h>

namespace {

const QString kTemplates = QStringLiteral(VELT_BINARY_DIR "/templates");

QString run(const QString& program, const QStringList& args)
{
    return QString::fromUtf8(sys::RunProgram(program, args).output);
}

// The text of a PDF, blanks and line breaks folded to one blank.
QString pdfText(const QString& file)
{
    return run("pdftotext", {"-layout", file, "-"}).simplified();
}

// Width x height of each picture in the PDF.
QStringList pdfImages(const QString& file)
{
    QStringList sizes;
    const QStringList lines = run("pdfimages", {"-list", file}).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].simplified().split(' ');
        if (cols.size() > 4)
            sizes << cols[3] + 'x' + cols[4];
    }
    return sizes;
}

struct Row {
    const char* date;
    int pribor;
    const char* fam;
    double izm;
    const char* stat;
    int vidoh;
    int typerecord; // 2: an interlock event ("default_mp")
    int saturdata;
    double air;
    const char* pageFoot; // "1": an interlock event ("default")
};

// The system's print dialog as the user works it: the file field, the page range and copies of its
// options, and its print and cancel buttons.
class PrintDialogUser {
public:
    explicit PrintDialogUser(QPrintDialog& d) : d_(d) {}
    QLineEdit* fileField() const { return d_.findChild<QLineEdit*>("filename"); }
    QString file() const { return fileField() ? fileField()->text() : QString("(no file field)"); }
    void setFile(const QString& file) { testutil::Type(fileField(), file); }
    int copies() const { return option<QSpinBox>("copies")->value(); }
    bool allPages() const { return option<QRadioButton>("printAll")->isChecked(); }
    // Pages from..to, typed into the options (shown first when they are not).
    void pages(int from, int to)
    {
        auto* range = option<QRadioButton>("printRange");
        if (!range->isVisible())
            click(QDialogButtonBox::ResetRole); // "Options >>" sits in the button box under this role
        testutil::ClickOn(range);
        for (const auto& [name, value] : {std::pair{"from", from}, std::pair{"to", to}})
            testutil::Type(option<QSpinBox>(name)->findChild<QLineEdit*>(), QString::number(value));
    }
    void click(QDialogButtonBox::ButtonRole role)
    {
        auto* buttons = d_.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == role)
                return QTest::mouseClick(b, Qt::LeftButton);
        FAIL() << "no such button";
    }
    // Picks a printer of the dialog's list with the keys.
    void choosePrinter(const QString& name)
    {
        auto* list = d_.findChild<QComboBox*>("printers");
        ASSERT_NE(list, nullptr);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; list->currentText() != name && i < list->count(); ++i)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentText(), name);
    }
    void print() { click(QDialogButtonBox::AcceptRole); }
    void cancel() { click(QDialogButtonBox::RejectRole); }
    bool open() const { return d_.isVisible(); }

private:
    template <class W>
    W* option(const char* name) const
    {
        W* w = d_.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << "the print dialog has no " << name;
        return w;
    }
    QPrintDialog& d_;
};

// A journal with both variants' columns: measurements of every state, event rows, empty names.
class ReportForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::setFormatSettings(rtl::TFormatSettings::russian());
        // A child printing to the test's own print service finds its queues.
        if (testutil::PrintServer::ChildFolder().isEmpty()) {
            ASSERT_TRUE(Prn().IsDefault()) << "tests print through the default printer into a PDF";
        }
        QDir().mkpath(work.file("REPORTS"));
        for (const char* name : {"Report.rpf", "AktDefault.rpf", "Report_MP.rpf", "AktDefault_MP.rpf"})
            ASSERT_TRUE(QFile::copy(kTemplates + "/REPORTS/" + name, work.file(QStringLiteral("REPORTS/") + name)));
        ASSERT_TRUE(QFile::copy(kTemplates + "/no_photo.jpg", work.file("no_photo.jpg")));
        out = work.file("out.pdf");
        info = std::make_unique<TDBInfoPribors>(work.path());

        for (const char* f : {"DATA_IZM", "OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "STAT", "OPER", "PAGE_FOOT", "MEAS_PLACE",
                              "OBSL_NAUTO", "INSP_FAM", "INSP_NAME", "INSP_PAT", "INSP_DEPR", "INSP_NUMB"})
            table.AddFieldDef(f, ftString, 23);
        for (const char* f : {"PRIBOR", "NUM_VIDOH", "TYPERECORD", "SATURDATA"})
            table.AddFieldDef(f, ftInteger);
        table.AddFieldDef("IZM", ftFloat);
        table.AddFieldDef("IZM_AIR", ftFloat);
        table.Open();
        const Row rows[] = {
            {"2024.05.18 10:15:00", 7, "Иванов", 0.25, "1", 3, 1, 20, 0.01, "0"},
            {"2024.05.18 11:00:05", 7, "", 0.0, "0", 4, 1, 10, 0.02, "0"},
            {"2024.05.19 08:30:00", 1234, "Сидоров", 0.5, "2", 5, 1, 20, 0.03, "0"},
            {"2024.05.19 09:00:00", 1234, "Петров", 0.1, "3", 6, 1, 20, 0.0, "0"},
            {"2024.05.19 09:10:00", 1234, "Орлов", 0.0, "7", 7, 1, 20, 0.0, "0"},
            {"2024.05.20 12:00:00", 55, "", 0.0, "0", -2147483642, 2, 20, 0.0, "1"},
        };
        for (const Row& r : rows)
            table.AppendRecord({r.date, r.fam, r.fam[0] ? "Иван" : "", "", r.stat, "Оператор1", r.pageFoot,
                                "Москва", "А123ВС", "", "", "", "ДПС", "77", qlonglong(r.pribor),
                                qlonglong(r.vidoh), qlonglong(r.typerecord), qlonglong(r.saturdata), r.izm, r.air});
        table.First();
    }

    // The act's template with its texts gone: with nothing answering for them, its names are worked out as
    // expressions and the build fails.
    void breakActTemplate()
    {
        TrpReport broken;
        broken.LoadFromFile(work.file("REPORTS/AktDefault.rpf"));
        broken.Values.Clear();
        broken.SaveToFile(work.file("REPORTS/AktDefault.rpf"));
    }

    // Clicks the window's print button; the user prints into out.pdf, anew each time, with the page range
    // asked for, or cancels the print dialog.
    void print(TfmReportWindow& w)
    {
        dialogs.Then<QPrintDialog>([this](QPrintDialog* d) {
            PrintDialogUser u(*d);
            EXPECT_EQ(u.copies(), 1); // the dialog opens with one copy each time
            EXPECT_TRUE(u.allPages());
            if (!answer)
                return u.cancel();
            if (range == TReportPrintDialog::prPageNums)
                u.pages(from, to);
            QFile::remove(out);
            u.setFile(out);
            u.print();
        });
        w.bPrintClick();
    }
    int printDialogs() const { return int(dialogs.Shown.size()); }

    // In a child of the test, with the test's own print service: prints the journal on its queues.
    void printToFailingAndWorkingQueues(const QString& folder);

    // What the user is told once the report is in out.pdf.
    QStringList saved() const { return {QString::fromUtf8("Отчёт сохранён в файл\n") + out}; }

    // The value a report window answers for a variable on the current row (invalid when none).
    template <class W>
    QVariant journalValue(W& w, const QString& name)
    {
        QVariant v;
        w.rpRepGetValue(name, v);
        return v;
    }

    TDataReportAkt act(QChar stat, double izm)
    {
        TDataReportAkt a;
        a.PRIBOR = 42;
        a.DATA_IZM = "2024.05.18 10:15:07";
        a.OBSL_FAM = "Иванов";
        a.OBSL_NAME = "Иван";
        a.OBSL_PAT = "Иванович";
        a.IZM = izm;
        a.STAT = stat;
        a.OPER = "Оператор1";
        a.NUM_VIDOH = 12;
        return a;
    }

    testutil::TempDir work;
    QString out;
    ctl::TScriptedMessageBoxPort told;
    testutil::DialogScript dialogs;
    TMemDataSet table;
    std::unique_ptr<TDBInfoPribors> info;
    bool answer = true;
    TReportPrintDialog::TPrintRange range = TReportPrintDialog::prAllPages;
    int from = 0, to = 0;
};

// Operators' names as long as the operators' store keeps them (16 letters, among the widest) stand whole on
// their line of each journal, no character of a row's texts wraps onto a line of its own, and every word of
// the column titles stays whole.
TEST_F(ReportForms, LongOperatorNamesAndTheTitlesStandWholeInBothJournals)
{
    const QStringList names = {QString::fromUtf8("ЩЕРБАШЕВСКИЙ Ж.Ж"), QString::fromUtf8("ПЕТРОВ П.П."),
                               QString::fromUtf8("ЖУКОВСКИЙ-ШМИДТЮ")};
    TField* oper = table.FieldByName("OPER");
    int row = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        oper->SetValue(names[row++ % names.size()]);
        table.Post();
    }
    table.First();
    const auto check = [&](TfmReportWindow& w, const QStringList& titleWords) {
        print(w);
        const QString text = run("pdftotext", {"-layout", out, "-"});
        for (const QString& name : names)
            EXPECT_TRUE(text.contains(name)) << name.toStdString() << "\n" << text.toStdString();
        for (const QString& word : titleWords)
            EXPECT_TRUE(text.contains(QRegularExpression("(^|\\s)" + QRegularExpression::escape(word) + "(\\s|$)")))
                << word.toStdString() << "\n" << text.toStdString();
        for (const QString& line : text.split('\n'))
            for (const QString& token : line.simplified().split(' ', Qt::SkipEmptyParts))
                EXPECT_FALSE(token.size() == 1 && !token[0].isDigit() && !QString::fromUtf8("№/").contains(token) &&
                             !titleWords.contains(token))
                    << "a lone \"" << token.toStdString() << "\" in: " << line.toStdString();
    };
    {
        ctl::TScriptedMessageBoxPort boxes;
        TfmDefault_MP_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
        check(w, QString::fromUtf8("№ Дата и время Прибор Ф.И.О. / событие Алкоголь, мг/л В воздухе, Выдох Номер выдоха "
                                   "Превышение Место авто Инспектор Подразделение Нагрудный знак Оператор")
                     .split(' '));
    }
    {
        ctl::TScriptedMessageBoxPort boxes;
        TfmDefault_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, work.path(), "Петров"));
        check(w, QString::fromUtf8("№ Дата и время Прибор Ф.И.О. / состояние прибора Результат, мг/л Выдох Номер выдоха "
                                   "Превышение Оператор")
                     .split(' '));
    }
}

// Places and car numbers as long as the act's fields take them (street names of 15 letters, car numbers of
// 9 characters with the widest letters a plate has) keep every word whole in the "default_mp" journal: a
// line breaks only between words.
TEST_F(ReportForms, PlacesAndCarNumbersKeepTheirWordsWholeInTheMpJournal)
{
    const QStringList places = {QString::fromUtf8("МОСКВА, КРАСНОАРМЕЙСКАЯ"), QString::fromUtf8("ЖЕЛЕЗНОДОРОЖНАЯ УЛ. 125"),
                                QString::fromUtf8("ЛЕНИНГРАДСКОЕ Ш. 5"), QString::fromUtf8("МОСКВА, УЛ. ЛЕНИНА 5"),
                                QString::fromUtf8("ПЕРВОМАЙСКАЯ ДОМ 4"), QString::fromUtf8("ВЕРХНЕВОЛЖСКАЯ НАБ. 7")};
    const QStringList cars = {QString::fromUtf8("А123ВС777"), QString::fromUtf8("М777ММ799"), QString::fromUtf8("О000ОО750"),
                              QString::fromUtf8("Х999ХХ199"), QString::fromUtf8("А123ВС77"), QString::fromUtf8("Н456КМ190")};
    QStringList words = cars;
    int row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
        table.Edit();
        table.FieldByName("MEAS_PLACE")->SetValue(places[row]);
        table.FieldByName("OBSL_NAUTO")->SetValue(cars[row]);
        table.Post();
        words += places[row].split(' ');
    }
    table.First();
    ctl::TScriptedMessageBoxPort boxes;
    TfmDefault_MP_Report w;
    ASSERT_TRUE(w.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
    print(w);
    const QString text = run("pdftotext", {"-layout", out, "-"});
    QStringList tokens;
    for (const QString& line : text.split('\n'))
        tokens += line.simplified().split(' ', Qt::SkipEmptyParts);
    for (const QString& word : words)
        EXPECT_GE(tokens.count(word), 1) << word.toStdString() << " is broken in:\n" << text.toStdString();
}

// A journal's row numbers stand whole up to 999,999 rows in both templates: the number column is as wide as
// six digits in its own font.
TEST(JournalTemplates, TheRowNumberColumnHoldsSixDigits)
{
    for (const char* name : {"Report_MP.rpf", "Report.rpf"}) {
        TrpReport report(nullptr);
        report.LoadFromFile(QStringLiteral(VELT_BINARY_DIR "/templates/REPORTS/") + QString::fromLatin1(name));
        int found = 0;
        for (int p = 0; p < report.Pages->Count(); ++p)
            for (TrpView* v : report.Pages->Pages(p)->Objects)
                if (auto* memo = dynamic_cast<TrpMemoView*>(v); memo && memo->Memo.join(QString()).contains("[number_row]")) {
                    ++found;
                    EXPECT_LE(memo->CalcWidth({QStringLiteral("999999")}) + 2 * memo->DesignGapX(), memo->dx) << name;
                }
        EXPECT_EQ(found, 1) << name;
    }
}

TEST_F(ReportForms, DefaultMpJournalVariablesFollowTheRowKind)
{
    TfmDefault_MP_Report w;
    w.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров");
    const QString none = " " + QString(32, '-');
    struct Case {
        int row;
        const char* name;
        QString expected;
    };
    const double norm = info->Norma(7, "2024.05.18 10:15:00");
    const Case cases[] = {
        {1, "date", "18.05.2024 10:15:00"},
        {1, "pribor", "0007"},
        {3, "pribor", "1234"},
        {1, "number_row", "1"},
        {1, "operator", "Петров"},
        {1, "FIO", " Иванов Иван "},
        {2, "FIO", none},
        {6, "FIO", "/  был отказ от выдоха"},
        {1, "insp_fio", none},
        {1, "stat", "прерван."},
        {2, "stat", "норм."},
        {3, "stat", "отказ."},
        {4, "stat", "руч.отбор"},
        {5, "stat", "(?)"},
        {6, "stat", "---"},
        {6, "number_vidoh", "---"},
        {6, "Previshenie", "---"},
        {3, "number_vidoh", "5"},
        {2, "izm_air", "---"}, // SATURDATA 10
        {1, "Previshenie", 0.25 > norm ? "да" : "нет"},
        {3, "meas_place", "Москва"},
        {3, "insp_depr", "ДПС"},
    };
    for (const Case& c : cases) {
        table.SetRecNo(c.row);
        EXPECT_EQ(journalValue(w, c.name).toString(), c.expected) << c.row << " " << c.name;
    }
    table.SetRecNo(1);
    EXPECT_FALSE(journalValue(w, "Text_State_pribor").isValid()); // not a name of this variant
    // A value exactly at the norm is no excess.
    table.Edit();
    table.FieldByName("IZM")->SetValue(norm);
    table.Post();
    EXPECT_EQ(journalValue(w, "Previshenie").toString(), QString("нет"));
}

TEST_F(ReportForms, DefaultJournalVariablesLeaveTheNameOfAnEventRowUnanswered)
{
    TfmDefault_Report w;
    w.ShowJournal(&table, nullptr, work.path(), "Петров");
    table.SetRecNo(6);
    EXPECT_EQ(journalValue(w, "Text_State_pribor").toString(), QString("/  был отказ от выдоха"));
    EXPECT_FALSE(journalValue(w, "FIO").isValid());
    for (const char* name : {"izm", "number_vidoh", "Previshenie", "stat"})
        EXPECT_EQ(journalValue(w, name).toString(), QString("---")) << name;
    EXPECT_EQ(journalValue(w, "oper").toString(), QString("Оператор1"));
    table.SetRecNo(3);
    EXPECT_FALSE(journalValue(w, "Text_State_pribor").isValid());
    EXPECT_EQ(journalValue(w, "Previshenie").toString(), QString("..."));
    EXPECT_EQ(journalValue(w, "stat").toString(), QString("норм.")); // only "1" is interrupted here
    table.SetRecNo(1);
    EXPECT_EQ(journalValue(w, "stat").toString(), QString("прерван."));
}

TEST_F(ReportForms, ActVariablesOfBothVariants)
{
    TfmDefault_Report d;
    TfmDefault_MP_Report mp;
    d.ShowAct(work.path(), act('1', 0.25));
    mp.ShowAct(work.path(), act('3', 0.25));
    QVariant v;
    d.rpRepAktGetValue("Izm", v);
    EXPECT_EQ(v.toString(), QString("0.250 мг/л (прерван)"));
    d.ShowAct(work.path(), act('0', 0.25));
    d.rpRepAktGetValue("Izm", v);
    EXPECT_EQ(v.toString(), QString("0.250 мг/л ")); // with its trailing blank
    mp.rpRepAktGetValue("Izm", v);
    EXPECT_EQ(v.toString(), QString("0.250 мг/л"));
    mp.rpRepAktGetValue("Stat", v);
    EXPECT_EQ(v.toString(), QString("(ручной отбор пробы)"));
    for (auto [name, expected] : {std::pair{"DateIzm", "18.05.2024 "}, {"TimeIzm", "10:15 "}, {"Pribor", "0042"},
                                  {"Number_vidoh", "12"}, {"operator", "Оператор1"}, {"OBSL_Pat", "Иванович"}}) {
        QVariant value;
        mp.rpRepAktGetValue(name, value);
        EXPECT_EQ(value.toString(), QString(expected)) << name;
    }
    QVariant stat;
    d.rpRepAktGetValue("Stat", stat);
    EXPECT_FALSE(stat.isValid()); // "default" has no state variable
}

TEST_F(ReportForms, JournalOfEachVariantPrintsItsRowsToPdf)
{
    {
        ctl::TScriptedMessageBoxPort boxes;
        TfmDefault_MP_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
        EXPECT_EQ(boxes.Texts(), QStringList()); // every name the template uses is declared or answered
        EXPECT_EQ(w.ReportKind(), 1);
        ASSERT_GE(w.PreviewPages(), 1);
        print(w);
        EXPECT_EQ(printDialogs(), 1);
        const QString text = pdfText(out);
        for (const char* expected : {"Журнал измерений", "Оператор: Петров", "18.05.2024 10:15:00", "19.05.2024 08:30:00",
                                     "Иванов Иван", "прерван.", "отказ.", "руч.отбор", "(?)", "был отказ", "Москва",
                                     "--------------------------------", "Стр. 1"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
        EXPECT_EQ(boxes.Texts(), saved());
    }
    {
        ctl::TScriptedMessageBoxPort boxes;
        TfmDefault_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, work.path(), "Петров"));
        print(w);
        const QString text = pdfText(out);
        for (const char* expected : {"20.05.2024 12:00:00", "был отказ от", "норм.", "..."})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
        EXPECT_EQ(boxes.Texts(), saved());
        // Its photo object shows no_photo.jpg of the work folder.
        EXPECT_EQ(pdfImages(out), QStringList{"240x320"});
    }
}

TEST_F(ReportForms, ActPrintsItsTextsAndOnePicture)
{
    {
        TfmDefault_Report w;
        ASSERT_TRUE(w.ShowAct(work.path(), act('1', 0.25)));
        EXPECT_EQ(w.ReportKind(), 2);
        print(w);
        const QString text = pdfText(out);
        for (const char* expected : {"АКТ обследования", "0.250 мг/л (прерван)", "18.05.2024", "10:15", "0042", "Иванович"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
        EXPECT_EQ(pdfImages(out), QStringList()); // the "default" act shows no picture
    }
    // "default_mp": the act's photo, or the built-in picture when there is none.
    TfmDefault_MP_Report none;
    ASSERT_TRUE(none.ShowAct(work.path(), act('0', 0.1)));
    print(none);
    EXPECT_TRUE(pdfText(out).contains(QString::fromUtf8("0.100 мг/л (нормальный)")));
    EXPECT_EQ(pdfImages(out), QStringList{"240x320"});

    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    gfx::TJPEGImage photo;
    photo.Assign(gfx::TBitmap(pixels));
    TfmDefault_MP_Report with;
    with.Photo = &photo;
    ASSERT_TRUE(with.ShowAct(work.path(), act('0', 0.1)));
    print(with);
    EXPECT_EQ(pdfImages(out), QStringList{"64x48"});
}

TEST_F(ReportForms, PrintingBuildsAgainAndTakesTheDialogsPagesOrNothingOnCancel)
{
    // Enough rows for several pages.
    for (int i = 0; i < 150; ++i)
        table.AppendRecord({"2024.06.01 10:00:00", "Ким", "", "", "0", "Оп", "0", "", "", "", "", "", "", "",
                            qlonglong(9), qlonglong(i), qlonglong(1), qlonglong(20), 0.01, 0.0});
    table.First();
    TfmDefault_MP_Report w;
    ASSERT_TRUE(w.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
    const int pages = w.PreviewPages();
    ASSERT_GE(pages, 3);

    answer = false;
    print(w);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(w.PreviewPages(), pages); // the preview is left as it was

    answer = true;
    range = TReportPrintDialog::prPageNums;
    from = 2;
    to = 3;
    print(w);
    EXPECT_EQ(printDialogs(), 2);
    const QStringList printed = run("pdftotext", {out, "-"}).split('\f', Qt::SkipEmptyParts);
    EXPECT_EQ(printed.size() - (printed.last().trimmed().isEmpty() ? 1 : 0), 2);
    EXPECT_TRUE(printed[0].contains("Стр. 2"));
}

TEST_F(ReportForms, PageListOfTheDialog)
{
    TReportPrintDialog d;
    EXPECT_EQ(d.PageList(), QString());
    d.PrintRange = TReportPrintDialog::prPageNums;
    d.FromPage = 2;
    d.ToPage = 5;
    EXPECT_EQ(d.PageList(), QString("2-5"));
}

TEST_F(ReportForms, MissingOrDamagedTemplateIsReportedAndTheWindowIsLeftToItsCaller)
{
    const QString file = work.file("REPORTS/Report_MP.rpf");
    const QByteArray whole = testutil::readFile(file);
    const struct {
        const char* what;
        std::function<void()> damage;
        const char* said;
    } cases[] = {
        {"missing", [&] { QFile::remove(file); }, ""},
        {"cut short", [&] { testutil::writeFile(file, whole.left(23)); }, ": файл обрезан."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        ctl::TScriptedMessageBoxPort boxes;
        auto w = std::make_unique<TfmDefault_MP_Report>();
        EXPECT_FALSE(w->ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
        ASSERT_EQ(boxes.Count(), 1);
        const QString said = boxes.Texts()[0];
        EXPECT_TRUE(said.contains("Report_MP.rpf")) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(w->ReportKind(), 0);
        w->bPrintClick(); // nothing to print
        EXPECT_EQ(printDialogs(), 0);
        w.reset();
    }
}

TEST_F(ReportForms, MissingNoPhotoLeavesThePictureEmpty)
{
    QFile::remove(work.file("no_photo.jpg"));
    ctl::TScriptedMessageBoxPort boxes;
    TfmDefault_Report w;
    ASSERT_TRUE(w.ShowJournal(&table, nullptr, work.path(), "Петров"));
    print(w);
    EXPECT_EQ(boxes.Texts(), saved());
    EXPECT_TRUE(pdfText(out).contains("Журнал измерений"));
    EXPECT_EQ(pdfImages(out), QStringList());
    // PHOTOS/tmp.jpg wins over no_photo.jpg when present.
    QDir().mkpath(work.file("PHOTOS"));
    QImage pixels(30, 20, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(work.file("PHOTOS/tmp.jpg"), "JPEG"));
    print(w);
    EXPECT_EQ(pdfImages(out), QStringList{"30x20"});
}

TEST_F(ReportForms, BuildErrorStopsPrinting)
{
    breakActTemplate();
    ctl::TScriptedMessageBoxPort boxes;
    TfmDefault_Report w;
    ASSERT_TRUE(w.ShowAct(work.path(), act('0', 0.1)));
    w.rpRepAkt->OnGetValue = nullptr; // nothing answers: the names are worked out as expressions
    boxes.Clear();
    w.bPrintClick();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(printDialogs(), 0);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ReportForms, FailedBuildIsToldInRussianAndShowsNoWindow)
{
    breakActTemplate();
    ctl::TScriptedMessageBoxPort boxes;
    TfmDefault_Report w;
    w.rpRepAkt->OnGetValue = nullptr; // nothing answers: the names are worked out as expressions
    EXPECT_FALSE(w.ShowAct(work.path(), act('0', 0.1)));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8("Не удалось построить отчёт."))) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(boxes.Captions(), QStringList{QString::fromUtf8("Ошибка!")});
    EXPECT_EQ(w.PreviewPages(), 0);
    EXPECT_EQ(w.ReportKind(), 0);
}

TEST_F(ReportForms, AScriptThatDoesNotCompileIsLoggedInRussianAndTheActIsBuiltWithoutIt)
{
    const QString templateFile = work.file("REPORTS/AktDefault.rpf");
    QString viewName;
    {
        TrpReport edited;
        edited.LoadFromFile(templateFile);
        for (TrpView* v : edited.Pages->Pages(0)->Objects)
            if (viewName.isEmpty() && v->Typ == gtMemo) {
                viewName = v->Name;
                // Were its first line run, the text would not print.
                v->Script = QStringList{"Visible := 0;", "if then Visible := 1"};
            }
        ASSERT_FALSE(viewName.isEmpty());
        edited.SaveToFile(templateFile);
    }
    Dbg().SetBaseName(work.file("velt"));
    ctl::TScriptedMessageBoxPort boxes;
    {
        TfmDefault_Report w;
        EXPECT_TRUE(w.ShowAct(work.path(), act('0', 0.1)));
        EXPECT_GE(w.PreviewPages(), 1);
        EXPECT_EQ(boxes.Count(), 0) << "the operator is not the template's author: the log tells";
    }
    const QString log = QString::fromUtf8(testutil::readFile(work.file("velt.log")));
    Dbg().SetBaseName(work.file("after"));
    EXPECT_TRUE(log.contains(QString::fromUtf8("ReportWindow: отчёт \"%1\" построен без сценария объекта \"%2\": "
                                               "Строка 2/3: Здесь требуется выражение")
                                 .arg(templateFile, viewName)))
        << log.toStdString();
}

// The journal's print command and the act's print button of either variant open its report window; what
// is typed into the act goes into the printout and nothing into the table. Each is printed into a file
// of its own name in the documents folder.
template <class J, class Report, class ActWindow>
void printCommandsOpenTheReportWindow(const QStringList& templates, const QStringList& actPictures)
{
    J j;
    QDir().mkpath(j.dir.file("REPORTS"));
    for (const QString& name : templates)
        ASSERT_TRUE(QFile::copy(kTemplates + "/REPORTS/" + name, j.dir.file("REPORTS/" + name)));
    testutil::TempHome home;
    QDir().mkpath(home.documents());
    ctl::TScriptedMessageBoxPort boxes;
    testutil::DialogScript dialogs;
    QStringList proposed;
    // The print dialog prints into the file it proposes.
    const auto printAsProposed = [&] {
        dialogs.Then<QPrintDialog>([&proposed](QPrintDialog* d) {
            PrintDialogUser u(*d);
            proposed << u.file();
            u.print();
        });
    };
    for (int i = 0; i < 3; ++i) {
        const auto m = jtest::Measurement(2017, 1, 1, 9, i, 0, 8, 0.1 * (i + 1), 0, uint32_t(i + 1));
        j.ctrl->NewMeasure(&m, 1);
    }

    int shown = 0;
    dialogs.Then<Report>([&](Report& w) {
        ++shown;
        EXPECT_EQ(w.ReportKind(), 1);
        EXPECT_GE(w.PreviewPages(), 1);
        printAsProposed();
        w.bPrint->click();
        w.bCancel->click();
    });
    j.ctrl->ShowJournalReport();
    EXPECT_EQ(shown, 1);
    const QString journalFile = home.documents() + QString::fromUtf8("/Журнал измерений.pdf");
    const QString journal = pdfText(journalFile);
    EXPECT_TRUE(journal.contains("01.01.2017 09:02:00")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("Оператор: ADMIN")) << journal.toStdString();

    j.query->SetRecNo(1);
    dialogs.Then<ActWindow>([&](ActWindow&) {
        j.template Act<QLineEdit>("eOBSL_FAM")->setText(QString::fromUtf8("ПЕЧАТНОВ"));
        dialogs.Then<Report>([&](Report& w) {
            ++shown;
            EXPECT_EQ(w.ReportKind(), 2);
            printAsProposed();
            w.bPrint->click();
            w.bCancel->click();
            j.ctrl->bCancelClick();
        });
        j.template Act<QPushButton>("bPrintAkt")->click();
    });
    j.ctrl->OpenAct();
    EXPECT_EQ(shown, 2);
    const QString actFile = home.documents() + QString::fromUtf8("/Акт обследования.pdf");
    const QString act = pdfText(actFile);
    EXPECT_TRUE(act.contains("Фамилия: ПЕЧАТНОВ")) << act.toStdString();
    EXPECT_TRUE(act.contains("0.100 мг/л")) << act.toStdString();
    EXPECT_EQ(pdfImages(actFile), actPictures);
    EXPECT_EQ(proposed, (QStringList{journalFile, actFile}));
    EXPECT_TRUE(pdfText(journalFile).contains("01.01.2017 09:02:00")); // the act left the journal's file alone
    EXPECT_EQ(boxes.Count(), 2); // told of each file
    EXPECT_TRUE(j.Value(1, "OBSL_FAM").toString().isEmpty());
}

TEST(ReportCommands, TheJournalsPrintCommandAndTheActsPrintButtonOpenTheReportWindow)
{
    printCommandsOpenTheReportWindow<jtest::Journal, TfmDefault_MP_Report, TfmDefault_MP_ActWindow>(
        {"Report_MP.rpf", "AktDefault_MP.rpf"}, {"240x320"});
    // "default": its act report holds no picture.
    printCommandsOpenTheReportWindow<jtest::DefaultJournal, TfmDefault_Report, TfmDefault_ActWindow>(
        {"Report.rpf", "AktDefault.rpf"}, {});
}

// The way a child comes to its first report window: the journal's print command, or the act's "Печать.".
constexpr const char* kPrintPlace = "VELT_PRINT_PLACE";

// In the child: the journal's print command (or the act's "Печать.") and "печать" twice, with a print service
// found from the program's start that never answers, or answers the program's check and then stalls.
void printWithAnUnansweringService(const QString& folder)
{
    const bool act = qEnvironmentVariable(kPrintPlace) == QLatin1String("act");
    const testutil::PrintServiceTimeout limit(std::chrono::seconds(2));
    jtest::Journal j;
    Dbg().SetBaseName(folder + "/velt");
    QDir().mkpath(j.dir.file("REPORTS"));
    for (const char* name : {"Report_MP.rpf", "AktDefault_MP.rpf"})
        ASSERT_TRUE(QFile::copy(kTemplates + "/REPORTS/" + name, j.dir.file(QStringLiteral("REPORTS/") + name)));
    testutil::TempHome home;
    QDir().mkpath(home.documents());
    ctl::TScriptedMessageBoxPort boxes;
    testutil::DialogScript dialogs;
    for (int i = 0; i < 2; ++i) {
        const auto m = jtest::Measurement(2017, 1, 1, 9, i, 0, 8, 0.1 * (i + 1), 0, uint32_t(i + 1));
        j.ctrl->NewMeasure(&m, 1);
    }
    const QString file =
        home.documents() + (act ? QString::fromUtf8("/Акт обследования.pdf") : QString::fromUtf8("/Журнал измерений.pdf"));
    QElapsedTimer held;
    QStringList offered;
    QString proposed;
    int shown = 0;
    const auto printTwice = [&](TfmDefault_MP_Report& w) {
        ++shown;
        std::cout << "held: " << (act ? "the act's print" : "F8") << " to the window " << held.elapsed() << " ms"
                  << std::endl;
        EXPECT_LT(held.elapsed(), 30000);
        EXPECT_EQ(boxes.Count(), 0) << "nothing is told before the operator prints";
        EXPECT_TRUE(Prn().IsDefault());
        for (int press = 0; press < 2; ++press) {
            dialogs.Then<QPrintDialog>([&](QPrintDialog* d) {
                PrintDialogUser u(*d);
                proposed = u.file();
                offered.clear();
                if (auto* list = d->findChild<QComboBox*>("printers"))
                    for (int i = 0; i < list->count(); ++i)
                        offered << list->itemText(i);
                u.print();
            });
            QFile::remove(file);
            held.restart();
            QTest::mouseClick(w.bPrint, Qt::LeftButton);
            std::cout << "held: печать to the file " << held.elapsed() << " ms" << std::endl;
            EXPECT_LT(held.elapsed(), 30000);
            EXPECT_EQ(offered.size(), 1) << "the file alone: " << offered.join(", ").toStdString();
        }
        w.bCancel->click();
    };
    if (act) {
        j.query->SetRecNo(1);
        dialogs.Then<TfmDefault_MP_ActWindow>([&](TfmDefault_MP_ActWindow&) {
            dialogs.Then<TfmDefault_MP_Report>(printTwice);
            held.start();
            j.Act<QPushButton>("bPrintAkt")->click();
            j.ctrl->bCancelClick();
        });
        j.ctrl->OpenAct();
    } else {
        dialogs.Then<TfmDefault_MP_Report>(printTwice);
        held.start();
        j.ctrl->ShowJournalReport();
    }
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(proposed, file);
    EXPECT_TRUE(pdfText(file).contains(act ? "0.100" : "01.01.2017 09:01:00")) << pdfText(file).toStdString();
    const QString saved = QString::fromUtf8("Отчёт сохранён в файл\n") + file;
    EXPECT_EQ(boxes.Texts(), (QStringList{QString::fromUtf8("Система печати не отвечает, принтеры сейчас недоступны.\n"
                                                            "Отчёт можно сохранить в файл PDF."),
                                          saved, saved}));
    EXPECT_EQ(boxes.AskedSoFar()[0].icon(), ctl::MB_ICONWARNING);
    const auto log = [&] {
        QFile f(folder + "/velt.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(testutil::PumpUntil([&] { return log().contains("Print: the print service does not answer"); }, 10000))
        << log().toStdString();
}

// A print service that does not answer holds neither the journal's print command nor the act's "Печать.", which
// ask it for its printers first as their report is built, nor "печать" after: each waits no longer than the
// service's limit in all; the operator is told once, at the first print, that no printer can be used and a PDF
// file can, and the dialog offers the file alone. Whether the service never answers, or answers the program's
// check and then stalls the toolkit's printer list (on its first request, or its second), it is asked nothing
// more once so found. Each runs in a child that finds the service from its start.
TEST(ReportCommands, APrintServiceThatDoesNotAnswerHoldsNothingAndLeavesThePdfFile)
{
    if (const QString child = testutil::PrintServer::ChildFolder(); !child.isEmpty())
        return printWithAnUnansweringService(child);
    for (const char* place : {"journal", "act"}) {
        for (const auto& service : testutil::kUnansweringServices) {
            SCOPED_TRACE(std::string(place) + ", " + service.what);
            testutil::SilentService silent(service.answered);
            ASSERT_TRUE(silent.Listening());
            testutil::TempDir folder;
            int code = -1;
            const QString output = silent.RunTest("ReportCommands.APrintServiceThatDoesNotAnswerHoldsNothingAndLeavesThePdfFile",
                                                  folder.path(), &code, {QString::fromLatin1(kPrintPlace) + '=' + place});
            EXPECT_EQ(code, 0) << output.toStdString();
            EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
            EXPECT_EQ(silent.Accepted(), service.accepted) << "asked once, then remembered";
            for (const QString& line : output.split('\n'))
                if (line.startsWith("held: "))
                    std::cout << line.toStdString() << std::endl;
        }
    }
}

// The print button of a report window with the system's print dialog: print to file proposes the
// report's own name in the documents folder, and an existing file is replaced only when the user says so;
// the dialog stays open otherwise.
TEST_F(ReportForms, PrintToFileProposesTheReportsOwnNameAndAsksBeforeReplacing)
{
    testutil::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    const QString journalFile = home.documents() + QString::fromUtf8("/Журнал измерений.pdf");
    const QString actFile = home.documents() + QString::fromUtf8("/Акт обследования.pdf");
    ctl::TScriptedMessageBoxPort boxes;
    auto saved = [](const QString& file) { return QString::fromUtf8("Отчёт сохранён в файл\n") + file; };

    // Clicks the window's print button; the user acts in the dialog.
    auto printWith = [this](TfmReportWindow& w, const std::function<void(PrintDialogUser&)>& user) {
        bool shown = false;
        dialogs.Then<QPrintDialog>([&](QPrintDialog& d) {
            shown = true;
            PrintDialogUser u(d);
            user(u);
        });
        QTest::mouseClick(w.bPrint, Qt::LeftButton);
        EXPECT_TRUE(shown);
    };
    TfmDefault_MP_Report journal;
    ASSERT_TRUE(journal.ShowJournal(&table, nullptr, info.get(), work.path(), "Петров"));
    journal.show();
    printWith(journal, [&](PrintDialogUser& u) {
        EXPECT_EQ(u.file(), journalFile);
        u.print();
    });
    EXPECT_TRUE(pdfText(journalFile).contains(QString::fromUtf8("Оператор: Петров")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, saved(journalFile));

    TfmDefault_MP_Report act;
    ASSERT_TRUE(act.ShowAct(work.path(), this->act('0', 0.1)));
    act.show();
    printWith(act, [&](PrintDialogUser& u) {
        EXPECT_EQ(u.file(), actFile);
        u.print();
    });
    EXPECT_TRUE(pdfText(actFile).contains(QString::fromUtf8("0.100 мг/л")));
    EXPECT_TRUE(pdfText(journalFile).contains(QString::fromUtf8("Оператор: Петров")));

    // The journal once more: asked; No keeps the dialog open, and Cancel then prints nothing.
    const QByteArray before = testutil::readFile(journalFile);
    const QString replace = QString::fromUtf8("Файл\n%1\nуже существует. Заменить его?").arg(journalFile);
    boxes.Clear();
    boxes.Answer(ctl::IDNO);
    printWith(journal, [&](PrintDialogUser& u) {
        EXPECT_EQ(u.file(), journalFile);
        u.print();
        EXPECT_TRUE(u.open());
        u.cancel();
    });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, replace);
    EXPECT_EQ(boxes.AskedSoFar()[0].language, ctl::TLanguage::Russian); // Да and Нет
    EXPECT_EQ(testutil::readFile(journalFile), before);

    boxes.Clear();
    boxes.Answer(ctl::IDYES);
    printWith(journal, [&](PrintDialogUser& u) { u.print(); });
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, replace);
    EXPECT_EQ(boxes.AskedSoFar()[1].text, saved(journalFile));
}

// A documents folder that cannot be written: the dialog says so and stays open; Cancel prints nothing,
// another name prints there.
TEST_F(ReportForms, PrintToAFolderThatCannotBeWrittenIsToldInTheDialog)
{
    struct Case {
        const char* what;
        std::function<void(const QString& documents)> make;
        const char* problem; // %1: the documents folder
        bool otherName;      // the user then types another name instead of cancelling
    };
    const Case cases[] = {
        {"system folder, another name", [](const QString& d) { QFile::link("/proc/1", d); }, "В папку %1 нельзя записывать.", true},
        {"system folder", [](const QString& d) { QFile::link("/proc/1", d); }, "В папку %1 нельзя записывать.", false},
    };
    for (const Case& c : cases) {
        testutil::TempHome home;
        c.make(home.documents());
        const QString file = home.documents() + QString::fromUtf8("/Журнал измерений.pdf");
        ctl::TScriptedMessageBoxPort boxes;
        TfmDefault_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, work.path(), "Петров"));
        w.show();
        bool shown = false;
        dialogs.Then<QPrintDialog>([&](QPrintDialog& d) {
            shown = true;
            PrintDialogUser u(d);
            EXPECT_EQ(u.file(), file) << c.what;
            u.print();
            EXPECT_TRUE(u.open()) << c.what;
            if (c.otherName) {
                u.fileField()->setText(out);
                u.print();
            } else {
                u.cancel();
            }
        });
        QTest::mouseClick(w.bPrint, Qt::LeftButton);
        EXPECT_TRUE(shown) << c.what;
        const auto asked = boxes.AskedSoFar();
        ASSERT_EQ(asked.size(), c.otherName ? 2u : 1u) << c.what;
        EXPECT_EQ(asked[0].text, QString::fromUtf8("Отчёт нельзя сохранить в файл\n%1\n\n%2")
                                    .arg(file, QString::fromUtf8(c.problem).arg(home.documents())))
            << c.what;
        EXPECT_EQ(asked[0].icon(), ctl::MB_ICONERROR) << c.what;
        EXPECT_FALSE(QFileInfo::exists(file)) << c.what;
        if (c.otherName) {
            EXPECT_EQ(asked[1].text, saved()[0]);
            EXPECT_TRUE(pdfText(out).contains(QString::fromUtf8("Журнал измерений")));
        }
    }
}


void ReportForms::printToFailingAndWorkingQueues(const QString& folder)
{
    Dbg().SetBaseName(folder + "/velt");
    const auto log = [&] { return QString::fromUtf8(testutil::readFile(folder + "/velt.log")); };
    // The operator prints the journal on the queue, chosen in the print dialog, and closes the window at once.
    const auto printOn = [&](const QString& queue) {
        TfmDefault_Report w;
        ASSERT_TRUE(w.ShowJournal(&table, nullptr, work.path(), "Петров"));
        w.show();
        dialogs.Then<QPrintDialog>([&](QPrintDialog& d) {
            PrintDialogUser u(d);
            u.choosePrinter(queue);
            u.print();
        });
        QTest::mouseClick(w.bPrint, Qt::LeftButton);
        ASSERT_EQ(PrintJobsFollowed(), 1);
        EXPECT_EQ(told.Count(), 0);
    };
    const auto ended = [] { return testutil::PumpUntil([] { return PrintJobsFollowed() == 0; }, 120000); };
    qsizetype recorded = 0;
    const auto record = [&](const QString& queue) {
        for (const auto& asked : told.AskedSoFar())
            std::cout << "told: " << QString(asked.text).replace('\n', " / ").toStdString() << std::endl;
        const QStringList lines = log().split("\r\n");
        for (const QString& line : lines.mid(std::exchange(recorded, lines.size())))
            if (line.contains(QStringLiteral("on \"%1\"").arg(queue)))
                std::cout << "logged: " << line.toStdString() << std::endl;
    };
    const QString head = QString::fromUtf8("Отчёт «Журнал измерений» не напечатан на принтере «%1».\n%2");
    const QString service = QString::fromUtf8("\n\nСистема печати: ") + testutil::PrintServer::kFailure;

    struct Case {
        const char* queue;
        const char* detail; // null: printed, nothing told
        const char* state;  // as logged
        const char* reason; // the service's keyword beside its message
    };
    const Case cases[] = {
        {"Aborting", "Задание прервано.", "aborted", nullptr},
        {"Stopping", "Задание остановлено и ждёт в очереди.", "pending", "printer-stopped"},
        {"Retrying", "Задание остановлено и ждёт в очереди.", "held", "resources-are-not-ready"},
        {"Office", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        told.Clear();
        printOn(c.queue);
        ASSERT_TRUE(ended());
        // A job that did not print is told from the event loop, after its end reached the main thread.
        if (c.detail) {
            ASSERT_TRUE(testutil::PumpUntil([&] { return told.Count() > 0; }, 10000));
        }
        record(c.queue);
        const QString lines = log();
        if (!c.detail) {
            EXPECT_EQ(told.Count(), 0);
            EXPECT_TRUE(lines.contains(QRegularExpression(QString::fromUtf8("Print: job \\d+ \"Журнал измерений\" on \"Office\" printed"))))
                << lines.toStdString();
            continue;
        }
        ASSERT_EQ(told.Count(), 1);
        const auto asked = told.AskedSoFar()[0];
        EXPECT_TRUE(asked.text.startsWith(head.arg(c.queue, QString::fromUtf8(c.detail)) + service)) << asked.text.toStdString();
        if (c.reason) {
            EXPECT_TRUE(asked.text.contains(c.reason)) << asked.text.toStdString();
        }
        EXPECT_EQ(asked.icon(), ctl::MB_ICONERROR);
        const QString logged = QStringLiteral("on \"%1\" not printed: %2 (the print service said: %3").arg(c.queue, c.state, testutil::PrintServer::kFailure);
        EXPECT_TRUE(lines.contains(logged)) << lines.toStdString();
    }

    // A printer the service gained while the program runs (one plugged in) is printed to, not a file.
    told.Clear();
    const sys::TRunResult lpadmin = sys::RunProgram(testutil::PrintServer::Tool("lpadmin"), {"-p", "Plugged", "-E", "-v", "printing:/"}, {}, 30000);
    ASSERT_TRUE(lpadmin.ended) << lpadmin.errorText.toStdString();
    ASSERT_EQ(lpadmin.exitCode, 0) << lpadmin.errors.toStdString();
    ASSERT_FALSE(Prn().Printers.contains("Plugged"));
    printOn("Plugged");
    ASSERT_TRUE(ended());
    record("Plugged");
    EXPECT_EQ(told.Count(), 0);
    EXPECT_TRUE(log().contains(QRegularExpression(QString::fromUtf8("Print: job \\d+ \"Журнал измерений\" on \"Plugged\" printed"))))
        << log().toStdString();

    // A job held in its queue: told once the watch's time is up, and logged.
    told.Clear();
    SetPrintJobLimit(std::chrono::seconds(3));
    printOn("Waiting");
    ASSERT_TRUE(ended());
    SetPrintJobLimit(std::chrono::minutes(5));
    ASSERT_TRUE(testutil::PumpUntil([&] { return told.Count() > 0; }, 10000));
    record("Waiting");
    ASSERT_EQ(told.Count(), 1);
    EXPECT_EQ(told.AskedSoFar()[0].text,
              head.arg("Waiting", QString::fromUtf8("Задание ждёт в очереди уже 3 с.")) +
                  QString::fromUtf8("\n\nСистема печати: job-hold-until-specified"));
    EXPECT_TRUE(log().contains("on \"Waiting\" still held after 3 s; no longer followed")) << log().toStdString();

    // The program closes while a job is followed: logged, nothing told.
    told.Clear();
    printOn("Waiting");
    LetGoOfPrintJobs();
    EXPECT_EQ(PrintJobsFollowed(), 0);
    QCoreApplication::processEvents(); // an end the watch handed on before it went finds no job
    EXPECT_EQ(told.Count(), 0);
    EXPECT_TRUE(log().contains("as the program closes; no longer followed")) << log().toStdString();
    record("Waiting");
}

// A job the printer's queue took is followed at the print service after the window that printed it has
// closed, as an operator closes it: one that its printer fails (the job aborted, or put back in the queue with
// the printer stopped or held for another try) is told with the report, the printer and what the service
// said, and logged; one that prints is logged alone, also on a printer added while the program runs; one still
// waiting when its time is up is told; one still followed as the program closes is logged. The prints run in a
// child that finds the test's own service.
TEST_F(ReportForms, APrintJobIsFollowedToItsEndAtThePrintService)
{
    if (const QString child = testutil::PrintServer::ChildFolder(); !child.isEmpty())
        return printToFailingAndWorkingQueues(child);

    testutil::PrintServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Why();
    const std::pair<const char*, QStringList> queues[] = {
        {"Aborting", {"-v", "failing:/", "-o", "printer-error-policy=abort-job"}},
        {"Stopping", {"-v", "failing:/", "-o", "printer-error-policy=stop-printer"}},
        {"Retrying", {"-v", "failing:/", "-o", "printer-error-policy=retry-job"}},
        {"Office", {"-v", "printing:/"}},
        {"Waiting", {"-v", "printing:/", "-o", "job-hold-until-default=indefinite"}},
    };
    for (const auto& [name, options] : queues) {
        const QString failed = server.AddQueue(name, options[1], options.mid(2));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    int code = -1;
    const QString output = server.RunTest("ReportForms.APrintJobIsFollowedToItsEndAtThePrintService", work.path(), &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    // What the service said, for the record.
    const QString log = QString::fromUtf8(testutil::readFile(server.ErrorLog()));
    for (const QString& line : output.split('\n') + log.split('\n'))
        if (line.startsWith("told: ") || line.startsWith("logged: ") || (line.contains("[Job ") && !line.startsWith("D ")))
            std::cout << line.toStdString() << std::endl;
}

} // namespace

namespace {

// Counts what a widget paints and keeps the texts of a label at each of its paints.
class PaintWatch : public QObject {
public:
    std::function<void()> onLabelPaint;
    int gridPaints = 0;
    QStringList labelTexts;
    QWidget* grid = nullptr;
    QLabel* label = nullptr;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            if (o == grid && rpProgressForm().isVisible())
                ++gridPaints;
            if (o == label) {
                if (labelTexts.isEmpty() || labelTexts.last() != label->text())
                    labelTexts << label->text();
                if (onLabelPaint)
                    onLabelPaint();
            }
        }
        return false;
    }
};

} // namespace

// The journal's grid is bound to the query the report reads: while the report is built it neither scrolls
// nor repaints for each record, and it shows the rows and the record it showed before once the report is
// done, cancelled or not. The progress window counts the pages meanwhile, and its Cancel stops the build.
TEST(ReportOverTheJournalGrid, TheGridStaysStillWhileTheReportReadsTheQuery)
{
    jtest::Journal j;
    QDir().mkpath(j.dir.file("REPORTS"));
    ASSERT_TRUE(QFile::copy(kTemplates + "/REPORTS/Report_MP.rpf", j.dir.file("REPORTS/Report_MP.rpf")));
    const int records = 90; // a few pages
    for (int i = 0; i < records; ++i) {
        const auto m = jtest::Measurement(2017, 1, 1 + i / 60, 9, i % 60, 0, 8, 0.01 * (i % 50), 0, uint32_t(i + 1));
        j.ctrl->NewMeasure(&m, 1);
    }
    j.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(j.window.get()));
    j.query->SetRecNo(30);
    QCoreApplication::processEvents();
    const int top = j.grid->DataLink()->FirstRecord(), row = j.grid->Row(), recNo = j.query->RecNo();
    ASSERT_GT(top, 0) << "the grid shows rows from the middle of the journal";
    ASSERT_EQ(j.query->RecordCount(), records);

    PaintWatch watch;
    watch.grid = j.grid->viewport();
    watch.label = rpProgressForm().Label1;
    watch.grid->installEventFilter(&watch);
    watch.label->installEventFilter(&watch);
    int pages = 0;
    j.dialogs.Then<TfmDefault_MP_Report>([&](TfmDefault_MP_Report& w) {
        pages = w.PreviewPages();
        w.bCancel->click();
    });
    j.ctrl->ShowJournalReport();
    ASSERT_GE(pages, 3);
    EXPECT_LE(watch.gridPaints, 2) << "painted for the records the report read"; // 91 when it follows them
    EXPECT_GE(watch.labelTexts.size(), 2) << watch.labelTexts.join(" | ").toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(j.query->RecNo(), recNo);
    EXPECT_EQ(j.grid->DataLink()->FirstRecord(), top);
    EXPECT_EQ(j.grid->Row(), row);

    // Cancel pressed as the first page is counted: the window shows what was built.
    watch.labelTexts.clear();
    bool clicked = false;
    watch.onLabelPaint = [&] {
        if (!clicked && watch.label->text().endsWith(QStringLiteral("  1"))) {
            clicked = true;
            // Not from inside the paint: at the build's next look at the event queue.
            QTimer::singleShot(0, rpProgressForm().Button1, [] { QTest::mouseClick(rpProgressForm().Button1, Qt::LeftButton); });
        }
    };
    int cancelledPages = 0;
    j.dialogs.Then<TfmDefault_MP_Report>([&](TfmDefault_MP_Report& w) {
        cancelledPages = w.PreviewPages();
        w.bCancel->click();
    });
    j.ctrl->ShowJournalReport();
    watch.onLabelPaint = nullptr;
    EXPECT_GE(cancelledPages, 1);
    EXPECT_LT(cancelledPages, pages) << watch.labelTexts.join(" | ").toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(j.query->RecNo(), recNo);
    EXPECT_EQ(j.grid->DataLink()->FirstRecord(), top);
    watch.grid->removeEventFilter(&watch);
    watch.label->removeEventFilter(&watch);
}

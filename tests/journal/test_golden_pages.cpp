// Golden pages: the shipped journal and act templates of each variant, prepared by the program's own report
// windows over a small fixed journal, written as text with positions (every object of every page: its kind,
// rectangle, frame and font, and each line of text where it is drawn) and compared with the reference under
// golden/. The texts and places a user sees on paper must not change unless a change means them to: such a
// change regenerates the reference (VELT_GOLDEN_UPDATE=1) and shows it in the diff of its commit.
#include "JournalFixture.h"

#include "journal/acts/Default_ActWindow.h"
#include "journal/acts/Default_MP_ActWindow.h"
#include "journal/reports/Default_MP_Report.h"
#include "journal/reports/Default_Report.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/FormatSettings.h"
#include "ShownTexts.h"
#include "platform/system/ChildProcess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kTemplates = QStringLiteral(VELT_BINARY_DIR "/templates");
const QString kGolden = QStringLiteral(VELT_TEST_SOURCE_DIR "/golden");

// The journal's title shows the day it was printed: masked, as the day before or after the build.
QString maskToday(QString text, const QDate& before, const QDate& after)
{
    for (const QDate& d : {before, after})
        text.replace(d.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("<today>"));
    return text;
}

// The differences as `diff -u` shows them (the reference first).
QString differences(const QString& expected, const QString& actual)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("expected"), expected.toUtf8());
    testutil::writeFile(dir.filePath("actual"), actual.toUtf8());
    const sys::TRunResult diff =
        sys::RunProgram(QStringLiteral("diff"), {QStringLiteral("-u"), QStringLiteral("--label=reference"),
                                                 QStringLiteral("--label=printed"), dir.filePath("expected"), dir.filePath("actual")});
    if (!diff.ended)
        return QStringLiteral("(diff did not run)");
    return QString::fromUtf8(diff.output);
}

// Compares the pages with the reference golden/<name>; with VELT_GOLDEN_UPDATE=1 writes them as the new one.
void expectGolden(const QString& name, const QString& pages)
{
    const QString file = kGolden + QLatin1Char('/') + name;
    if (qgetenv("VELT_GOLDEN_UPDATE") == "1") {
        QDir().mkpath(kGolden);
        testutil::writeFile(file, pages.toUtf8());
        std::printf("golden pages written: %s\n", qPrintable(file));
        return;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no reference " << file.toStdString()
                                             << "; VELT_GOLDEN_UPDATE=1 writes it";
    const QString expected = QString::fromUtf8(f.readAll());
    if (expected == pages)
        return;
    ADD_FAILURE() << "the printed pages differ from the reference " << file.toStdString() << ":\n"
                  << differences(expected, pages).toStdString()
                  << "\nWhen the change is meant (a template or the page layout changed on purpose), write the new "
                     "reference and commit it with the change:\n  VELT_GOLDEN_UPDATE=1 "
                  << VELT_BINARY_DIR << "/tests/journal/test_journal --gtest_filter='GoldenPages.*'\n";
}

// One row of the fixed journal, as an instrument hands it over.
struct Row {
    int day, hour, minute;
    int serial;
    int model;  // 10 VELT-B, 20 VELT-C (with an air result)
    double alcohol, air;
    int exhale; // the state: 0 normal, 1 interrupted, 2 refusal, 3 manual sampling, another unknown
    uint32_t number;
    int type;   // 1 a measurement, 2 an interlock's event (its code in number)
    const char *surname, *name, *patronymic;
    const char *place, *car, *inspector, *department, *badge;
};

// Measurements of every state, long and empty names, interlock events.
const Row kRows[] = {
    {18, 10, 15, 7, 10, 0.25, 0, 1, 3, 1, "Иванов", "Иван", "Иванович", "Москва", "А123ВС77", "Сергеев", "ДПС", "77"},
    {18, 11, 0, 1234, 20, 0.512, 0.031, 0, 4, 1, "Константинопольский-Зар", "Александра-Анастасия", "Вячеславовна-Владими",
     "Санкт-Петербург, Невский", "В987ОР178", "Преображенский-Тихоми", "Отдельный батальон ДПС", "123456"},
    {18, 12, 30, 1234, 20, 0.0, 0.0, 2, 5, 1, "", "", "", "", "", "", "", ""},
    {19, 8, 5, 55, 10, 0.1, 0, 3, 6, 1, "Петров", "", "", "", "", "", "", ""},
    {19, 9, 45, 55, 10, 0.0, 0, 7, 7, 1, "Орлов", "Олег", "", "", "", "", "", ""},
    {20, 6, 0, 55, 12, 0, 0, 0, 0x80000006u, 2, "", "", "", "", "", "", "", ""},
    {20, 6, 1, 55, 12, 0, 0, 0, 0x80000001u, 2, "", "", "", "", "", "", "", ""},
    {20, 7, 30, 9, 10, 0.05, 0, 0, 8, 1, "Ким", "Ли", "", "", "", "", "", ""},
};

TVELTMeasurement measurementOf(const Row& r)
{
    TVELTMeasurement m = jtest::Measurement(2024, 5, r.day, r.hour, r.minute, 0, r.serial, r.alcohol, r.exhale, r.number);
    m.ModelCode = uint32_t(r.model);
    m.Probe.AirResult = r.air;
    m.Probe.RecordType = uint32_t(r.type);
    jtest::SetText(m.Probe.SurvLastName, r.surname);
    jtest::SetText(m.Probe.SurvName, r.name);
    jtest::SetText(m.Probe.SurvPatronymic, r.patronymic);
    jtest::SetText(m.Probe.SurvPlace, r.place);
    jtest::SetText(m.Probe.NumberAuto, r.car);
    jtest::SetText(m.Probe.InsLastName, r.inspector);
    jtest::SetText(m.Probe.InsDepartment, r.department);
    jtest::SetText(m.Probe.InsNumber, r.badge);
    return m;
}

// The journal report and the acts of the given rows, each opened by the program's own commands and prepared
// by its report window, as text.
// fillers: plain rows filed before them, one a minute on the day before, so that the rows of kRows reach a
// second page.
template <class J, class Report, class ActWindow>
QString printedPages(const QString& journalTemplate, const QString& actTemplate, int fillers,
                     std::initializer_list<int> actRows)
{
    rtl::setFormatSettings(rtl::TFormatSettings::russian());
    J j;
    QDir().mkpath(j.dir.file("REPORTS"));
    for (const QString& name : {journalTemplate, actTemplate})
        EXPECT_TRUE(QFile::copy(kTemplates + "/REPORTS/" + name, j.dir.file("REPORTS/" + name)));
    EXPECT_TRUE(QFile::copy(kTemplates + "/no_photo.jpg", j.dir.file("no_photo.jpg")));
    ctl::TScriptedMessageBoxPort boxes;
    for (int i = 0; i < fillers; ++i) {
        const Row r{17, 8 + i / 60, i % 60, 300, 10, 0.01 * (i + 1), 0, 0, uint32_t(100 + i), 1, "Сидоров", "Пётр", "Ильич",
                    "", "", "", "", ""};
        const TVELTMeasurement m = measurementOf(r);
        j.ctrl->NewMeasure(&m, 1);
    }
    for (const Row& r : kRows) {
        const TVELTMeasurement m = measurementOf(r);
        j.ctrl->NewMeasure(&m, 1);
    }
    EXPECT_EQ(j.Rows(), fillers + int(std::size(kRows)));

    QString text;
    const QDate before = QDate::currentDate();
    j.dialogs.template Then<Report>([&](Report& w) {
        text += ShownPagesText(*w.rpRep, journalTemplate);
        w.bCancel->click();
    });
    j.ctrl->ShowJournalReport();
    text = maskToday(text, before, QDate::currentDate());

    for (int row : actRows) {
        j.query->SetRecNo(row);
        j.dialogs.template Then<ActWindow>([&](ActWindow&) {
            j.dialogs.template Then<Report>([&](Report& w) {
                text += ShownPagesText(*w.rpRepAkt, actTemplate + QStringLiteral(" of row %1").arg(row));
                w.bCancel->click();
                j.ctrl->bCancelClick();
            });
            j.template Act<QPushButton>("bPrintAkt")->click();
        });
        j.ctrl->OpenAct();
    }
    EXPECT_EQ(boxes.Count(), 0) << boxes.AskedSoFar()[0].text.toStdString();
    EXPECT_EQ(j.dialogs.Shown.size(), 1 + 2 * actRows.size());
    return text;
}

TEST(GoldenPages, DefaultMpJournalAndActs)
{
    expectGolden(QStringLiteral("default_mp.txt"),
                 printedPages<jtest::Journal, TfmDefault_MP_Report, TfmDefault_MP_ActWindow>(
                     QStringLiteral("Report_MP.rpf"), QStringLiteral("AktDefault_MP.rpf"), 27, {28, 29}));
}

TEST(GoldenPages, DefaultJournalAndActs)
{
    expectGolden(QStringLiteral("default.txt"),
                 printedPages<jtest::DefaultJournal, TfmDefault_Report, TfmDefault_ActWindow>(
                     QStringLiteral("Report.rpf"), QStringLiteral("AktDefault.rpf"), 0, {1, 3}));
}

} // namespace

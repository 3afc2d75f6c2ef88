// A journal template made from nothing with the designer's commands only, saved, then built by the
// engine over the journal's rows and printed to PDF, read back with pdftotext.
#include "designerdialogs.h"
#include "report/rpCtrls.h"

#include "platform/controls/MessageBox.h"
#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "report/designer/rpDesignerForm.h"
#include "report/designer/rpDesignerPage.h"
#include "report/rpBandView.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpParser.h"
#include "report/rpPrepare.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "platform/system/ChildProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

using namespace destest;

namespace {

// The journal's report window as the engine finds it: the journal's rows and the report data set over them.
struct JournalWindow {
    // Declares the four journal fields, opens the empty set and gives three of them display
    // labels; the printed page header is later checked for these labels rather than the field
    // names.
    JournalWindow()
    {
        query.AddFieldDef("ID", ftInteger);
        query.AddFieldDef("DATA_IZM", ftString, 19);
        query.AddFieldDef("OBSL_FAM", ftString, 20);
        query.AddFieldDef("IZM", ftFloat);
        query.Open();
        query.FieldByName("DATA_IZM")->SetDisplayLabel(QString::fromUtf8("Дата"));
        query.FieldByName("OBSL_FAM")->SetDisplayLabel(QString::fromUtf8("Фамилия"));
        query.FieldByName("IZM")->SetDisplayLabel(QString::fromUtf8("Результат"));
        // Registered under these names, the data set is what the fields dialog offers as "Query",
        // and "rpDBDataSet1" is the name the saved master band refers to, so the second window
        // must register it the same way for the file to load.
        rpDBDataSet1.SetDataSet(&query);
        owner.Add("Query", &query);
        owner.Add("rpDBDataSet1", &rpDBDataSet1);
    }
    TrpOwner owner{QStringLiteral("fmDefault_Report"), TrpOwner::Form, false};
    TMemDataSet query;
    TrpDBDataSet rpDBDataSet1;
};

// Moves to the start point before pressing, so the surface sees a hover there first, then presses,
// moves to the end and releases, as a real mouse drag would.
void drag(TrpDesignerPage* s, int x0, int y0, int x1, int y1)
{
    s->MMove(Qt::NoModifier, x0, y0);
    s->MDown(Qt::LeftButton, Qt::NoModifier, x0, y0);
    s->MMove(Qt::NoModifier, x1, y1);
    s->MUp(Qt::LeftButton, Qt::NoModifier, x1, y1);
}

// Runs pdftotext with -layout and "-" as the output, so the page text comes back on standard
// output and is decoded as UTF-8.
QString pdfText(const QString& file)
{
    return QString::fromUtf8(sys::RunProgram("pdftotext", {"-layout", file, "-"}).output);
}

} // namespace

TEST(JournalTemplate, MadeWithTheDesignersCommandsPrintsTheJournal)
{
    QTemporaryDir dir;
    // Points VELT_REGISTRY_FILE at a file in the temporary directory, so whatever is read or
    // written through it stays with this run.
    qputenv("VELT_REGISTRY_FILE", dir.filePath("registry.ini").toLocal8Bit());
    rpTheParser();
    ASSERT_TRUE(Prn().IsDefault()) << "printing goes into a PDF";
    // With FailUnscripted, a dialog that no script answers fails the test.
    DialogScript guard{DialogScript::FailUnscripted};
    // Catches message boxes; the final check expects that none reached it.
    ctl::TScriptedMessageBoxPort boxes;
    const QString file = dir.filePath("journal.rpf");
    {
        JournalWindow window;
        TrpReport report(&window.owner, QStringLiteral("rpRep"));
        CurReport = &report;
        TrpDesignerForm form;
        form.FormShow();
        form.EditAfterInsert = false;
        form.FileBtn1->OnClick();

        // The journal's fields with their headers, on a page header and a master data band.
        {
            DialogScript script;
            // Answers the fields dialog: Query must be preselected, Ctrl-clicks select all three
            // fields together, BandCB is ticked and Button1 confirms. The script must be queued
            // before InsFieldsClick opens the dialog.
            script.Then([](QDialog& d) {
                auto* sets = Child<QComboBox>(d, "DatasetCB");
                ASSERT_EQ(sets->currentText(), QStringLiteral("Query"));
                auto* list = Child<QListWidget>(d, "FieldsL");
                for (const char* f : {"DATA_IZM", "OBSL_FAM", "IZM"})
                    ClickItem(list, f, Qt::ControlModifier);
                ClickOn(Child<QCheckBox>(d, "BandCB"));
                ClickOn(Child<QPushButton>(d, "Button1"));
            });
            form.InsFieldsClick();
        }
        TrpPage* page = form.Page;
        // Eight objects: by the comment above, two bands plus a header and a data view for each of
        // the three fields; object 1 is expected to carry its data set's name in FormatStr.
        ASSERT_EQ(page->Objects.size(), 8);
        EXPECT_EQ(page->Objects[1]->FormatStr, QStringLiteral("rpDBDataSet1"));

        // A page footer with the page number, drawn with the band and text tools.
        {
            DialogScript script;
            // The band type dialog is answered with a page footer; OB3 is the band tool, and the
            // drag places the band at y 900.
            ChooseBandType(script, btPageFooter);
            form.ObjectButtonDown(form.OB3, false);
            drag(form.PageSurface, 0, 900, 100, 930);
        }
        // OB2 is the text tool; its rectangle, from y 904 to 924, lies inside the footer band
        // drawn above.
        form.ObjectButtonDown(form.OB2, false);
        drag(form.PageSurface, 300, 904, 500, 924);
        // The text the memo editor would store.
        page->Objects.last()->Memo = QStringList{QString::fromUtf8("Страница [PAGE#]")};
        EXPECT_TRUE(form.FileModified);

        DialogScript script;
        // Answers the save dialog with a name without an extension; the check below shows that
        // ".rpf" was added.
        script.File(dir.filePath("journal"), 1);
        // N20 starts the save that the script answers.
        form.N20->trigger();
        EXPECT_TRUE(form.DialogAccepted);
        EXPECT_EQ(form.CurDocName, file);
        form.FormHide();
    }

    // Rows are added only to this second window, after the design, so the printout comes from the
    // loaded template over these rows.
    JournalWindow window;
    // Values follow the field order ID, DATA_IZM, OBSL_FAM, IZM.
    window.query.AppendRecord({1, "2026.12.01 10:15:00", QString::fromUtf8("Иванов"), 0.0});
    window.query.AppendRecord({2, "2026.12.02 11:30:00", QString::fromUtf8("Петров"), 0.35});
    TrpReport report(&window.owner, QStringLiteral("rpRep"));
    report.ShowProgress = false;
    ASSERT_NO_THROW(report.LoadFromFile(file));
    ASSERT_TRUE(report.PrepareReport());
    // Set after PrepareReport and before printing; pdfText reads this file back.
    Prn().OutputFile = dir.filePath("journal.pdf");
    {
        ctl::TScriptedMessageBoxPort printed; // told where the file went
        rpPrintPreparedReport(&report, QString(), 1);
    }
    const QString text = pdfText(dir.filePath("journal.pdf"));
    // Both globals are cleared, since the designed report is already destroyed and this one goes
    // at the end of the test.
    CurReport = MasterReport = nullptr;
    // The headers, both rows' values and the footer with [PAGE#] turned into 1 must all appear.
    for (const char* expected : {"Дата", "Фамилия", "Результат", "2026.12.01 10:15:00", "Иванов", "Петров",
                                 "2026.12.02 11:30:00", "Страница 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in:\n" << text.toStdString();
    // The print message went to the inner port, so this counts only unexpected boxes.
    EXPECT_EQ(boxes.Count(), 0);
}

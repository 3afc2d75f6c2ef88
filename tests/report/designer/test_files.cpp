// The file commands of the designer: new, new from a template, open, save, save as in its three forms,
// preview, and the question about unsaved changes.
#include "designerfixture.h"
#include "designerdialogs.h"
#include "report/rpCtrls.h"

#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "report/designer/rpDesigner.h"
#include "report/designer/rpTemplForm.h"
#include "report/rpPrepare.h"
#include "report/rpPreviewForm.h"
#include "report/rpPrintForm.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"

#include <QDir>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace destest;

namespace {

// Fixture for the file commands. boxes records every message box and answers it from a queue, and
// the destructor clears rpTemplateDir so that a test pointing it elsewhere leaves no trace.
class FileTest : public DesignerTest {
protected:
    ~FileTest() override { rpTemplateDir.clear(); }

    // What another session saved: a page with one text view.
    QString OtherReport(const QString& fileName, const QString& text)
    {
        // Builds and saves a second report with one text view. CurReport is pointed back at the
        // designer's report afterwards.
        TrpReport other;
        other.Pages->Add();
        auto* m = new TrpMemoView;
        m->SetBounds(10, 10, 100, 20);
        m->Memo = QStringList{text};
        m->Name = QStringLiteral("Memo1");
        other.Pages->Pages(0)->Objects.append(std::unique_ptr<TrpView>(m));
        const QString path = dir.filePath(fileName);
        other.SaveToFile(path);
        CurReport = report.get();
        return path;
    }
    // Returns empty when the page has no objects.
    QString FirstText() const { return page->Objects.isEmpty() ? QString() : page->Objects[0]->Memo.join('\n'); }
    QString Untitled() const { return QStringLiteral("Untitled"); }

    DialogScript guard{DialogScript::FailUnscripted};
    ctl::TScriptedMessageBoxPort boxes;
};

} // namespace

// The second page, with changed paper, shows that New drops extra pages and resets the paper of
// the one it keeps.
TEST_F(FileTest, NewWithoutChangesAsksNothingAndLeavesOneEmptyPortraitA4Page)
{
    EXPECT_EQ(form->CurDocName, Untitled()) << "a report never saved";
    Memo(10, 10, 50, 20, "old");
    report->Pages->Add()->ChangePaper(9, 0, 0, 1);
    form->SetCurPage(1);
    form->FirstInstance = true; // whichever designer of this test program came first
    form->FileBtn1->OnClick();
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_EQ(report->Pages->Count(), 1);
    // Read again because New replaces the page object.
    page = form->Page;
    EXPECT_EQ(page, report->Pages->Pages(0));
    EXPECT_TRUE(page->Objects.isEmpty());
    EXPECT_EQ(page->pgSize, 9);
    EXPECT_EQ(page->pgOr, 0);
    EXPECT_EQ(form->CurDocName, Untitled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Designer - Untitled"));
    EXPECT_EQ(form->Tab1->count(), 1);
}

TEST_F(FileTest, TheQuestionAboutChangesDecidesWhetherNewGoesOn)
{
    struct Case {
        const char* what;
        int answer;
        bool chooseFile; // Save as is offered a file
        bool cleared;
        bool saved;
    } cases[] = {
        {"cancel", ctl::IDCANCEL, false, false, false},
        {"no", ctl::IDNO, false, true, false},
        {"yes, then Save as cancelled", ctl::IDYES, false, false, false},
        {"yes, then Save as done", ctl::IDYES, true, true, true},
    };
    // Each case starts from a fresh unmodified document, adds one view and marks it changed, so
    // New has to ask.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->FileModified = false;
        form->New();
        page = form->Page;
        Memo(10, 10, 50, 20, "work");
        form->FileModified = true;
        const QString file = dir.filePath(QStringLiteral("work.rpf"));
        // Removed first, so whether the file exists afterwards reflects this case alone.
        QFile::remove(file);
        boxes.Clear();
        boxes.Answer(c.answer);
        {
            DialogScript script;
            if (c.answer == ctl::IDYES) {
                if (c.chooseFile)
                    script.File(file, 1);
                else
                    script.CancelFile();
            }
            form->New();
        }
        ASSERT_EQ(boxes.Count(), 1);
        const auto asked = boxes.AskedSoFar()[0];
        EXPECT_EQ(asked.text, QStringLiteral("Save changes to Untitled?"));
        EXPECT_EQ(asked.caption, QStringLiteral("Confirm"));
        EXPECT_EQ(asked.buttons(), ctl::MB_YESNOCANCEL);
        EXPECT_EQ(asked.icon(), ctl::MB_ICONQUESTION);
        page = form->Page;
        EXPECT_EQ(page->Objects.isEmpty(), c.cleared);
        // The mark stays set exactly when the document was not cleared, and the name returns to
        // Untitled even after a save.
        EXPECT_EQ(form->FileModified, !c.cleared);
        EXPECT_EQ(QFile::exists(file), c.saved);
        EXPECT_EQ(form->CurDocName, Untitled());
    }
}

// Yes on a report that has a name saves it there without a file dialog, then clears the page.
TEST_F(FileTest, NewOnAModifiedNamedReportSavesItUnderItsNameThenClears)
{
    const QString file = dir.filePath(QStringLiteral("named.rpf"));
    form->SetCurDocName(file);
    Memo(10, 10, 50, 20, "kept");
    form->FileModified = true;
    boxes.Answer(ctl::IDYES);
    form->New();
    // The question names the file without its folder.
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QStringLiteral("Save changes to named.rpf?"));
    EXPECT_TRUE(form->Page->Objects.isEmpty());
    TrpReport back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.Pages->Pages(0)->Objects.size(), 1);
    EXPECT_EQ(back.Pages->Pages(0)->Objects[0]->Memo, QStringList{"kept"});
    // Loading back moved CurReport, so it is restored.
    CurReport = report.get();
}

// The delete below leaves one undo step, so the test can see that Open clears the history.
TEST_F(FileTest, OpenAsksForAFormReadsItAndStartsClean)
{
    const QString file = OtherReport("other.rpf", "from file");
    Memo(10, 10, 50, 20, "mine");
    Select({objects()[0]});
    form->DeleteObjects();
    ASSERT_EQ(form->UndoBufferLength, 1);
    form->FileModified = true;
    // No to the save question lets Open go on without saving.
    boxes.Answer(ctl::IDNO);
    {
        DialogScript script;
        script.File(file);
        form->FileBtn2->OnClick();
        ASSERT_EQ(script.FileAsked.size(), 1);
        EXPECT_FALSE(script.FileAsked[0].Save);
        // One open dialog is asked, offering only the report form filter.
        EXPECT_EQ(script.FileAsked[0].Filters, QStringList{"Report form (*.rpf)"});
    }
    page = form->Page;
    EXPECT_EQ(FirstText(), QStringLiteral("from file"));
    EXPECT_EQ(form->CurDocName, file);
    EXPECT_FALSE(form->FileModified);
    EXPECT_EQ(form->UndoBufferLength, 0);
}

TEST_F(FileTest, OpenOfAFileThatCannotBeReadNamesItWithTheReasonAndKeepsTheDocument)
{
    const QByteArray whole = testutil::readFile(OtherReport("whole.rpf", "other"));
    const QString header = QStringLiteral("cut.rpf");
    // A file that holds only the beginning of a saved report.
    testutil::writeFile(dir.filePath(header), whole.left(1 + 4 + 2 + quint8(whole[5]) + 1));
    // Cut right after its last object: the end mark, a count of no values and an empty memo gone.
    ASSERT_EQ(whole.at(whole.size() - 8), char(0xFE));
    testutil::writeFile(dir.filePath("objects.rpf"), whole.left(whole.size() - 8));
    // The first byte is replaced by 24, which the error names as an unsupported version.
    testutil::writeFile(dir.filePath("newer.rpf"), char(24) + whole.mid(1));
    testutil::writeFile(dir.filePath("text.rpf"), "not a report form");
    testutil::writeFile(dir.filePath("empty.rpf"), QByteArray());
    // The designer's own report in the XML form, which this command does not open.
    report->SaveToRP3File(dir.filePath("mine.rp3"));
    const QString mine = dir.filePath("mine.rpf");
    TrpView* kept = Memo(10, 10, 50, 20, "mine");
    form->SetCurDocName(mine);
    Select({kept});
    // A move wrapped in BeforeChange and AfterChange, giving one undo step and a changed document
    // that every failed Open must leave alone.
    form->BeforeChange();
    kept->x = 20;
    form->AfterChange();
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"missing.rpf", "No such file"},
        {"cut.rpf", "file is cut short"},
        {"objects.rpf", "file is cut short"},
        {"newer.rpf", "unsupported version 24"},
        {"text.rpf", "not a report form"},
        {"empty.rpf", "empty file"},
        {"mine.rp3", "is an XML report form (.rp3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.Clear();
        boxes.Answer(ctl::IDNO); // the changes are not saved first
        {
            DialogScript script;
            script.File(dir.filePath(QString::fromLatin1(c.file)));
            // N19 opens a file. The question about changes comes first and the error box second.
            form->N19->trigger();
        }
        ASSERT_EQ(boxes.Count(), 2);
        const auto told = boxes.AskedSoFar()[1];
        EXPECT_EQ(told.caption, QStringLiteral("Error"));
        EXPECT_TRUE(told.text.contains(QString::fromLatin1(c.file))) << told.text.toStdString();
        EXPECT_TRUE(told.text.contains(QString::fromLatin1(c.said))) << told.text.toStdString();
        EXPECT_EQ(told.language, ctl::TLanguage::English);
        EXPECT_EQ(form->Page, page);
        EXPECT_EQ(FirstText(), QStringLiteral("mine"));
        EXPECT_EQ(form->CurDocName, mine);
        EXPECT_TRUE(form->FileModified);
        EXPECT_EQ(form->UndoBufferLength, 1) << "the history stays";
    }
    // Save writes the document kept under its own name, and no damaged file is touched.
    form->Save();
    EXPECT_EQ(testutil::readFile(dir.filePath("text.rpf")), QByteArray("not a report form"));
    TrpReport back;
    back.LoadFromFile(mine);
    ASSERT_EQ(back.Pages->Pages(0)->Objects.size(), 1);
    EXPECT_EQ(back.Pages->Pages(0)->Objects[0]->x, 20);
    CurReport = report.get();
}

TEST_F(FileTest, SaveAsWritesTheFormOrTheXmlFormUnderTheChosenNameAndClearsTheMark)
{
    Memo(10, 10, 50, 20, "text");
    form->FileModified = true;
    {
        DialogScript script;
        // Filter 1 replaces the typed extension, so made.txt is written as made.rpf.
        script.File(dir.filePath("made.txt"), 1);
        form->SaveAs();
        ASSERT_EQ(script.FileAsked.size(), 1);
        const ctl::TFileQuestion& asked = script.FileAsked[0];
        EXPECT_TRUE(asked.Save);
        EXPECT_EQ(asked.FileName, Untitled());
        EXPECT_EQ(asked.FilterIndex, 1);
        EXPECT_EQ(asked.Filters, (QStringList{"Report form (*.rpf)", "XML report form (*.rp3)",
                                                     "Report template (*.rpt)"}));
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("made.rpf")));
    EXPECT_EQ(form->CurDocName, dir.filePath("made.rpf"));
    EXPECT_TRUE(form->DialogAccepted);
    EXPECT_FALSE(form->FileModified);

    form->FileModified = true;
    {
        DialogScript script;
        // Filter 2 writes the XML form under the .rp3 extension, and the document takes that name.
        script.File(dir.filePath("made.rpf"), 2);
        form->SaveAs();
    }
    const QString xml = dir.filePath("made.rp3");
    ASSERT_TRUE(QFile::exists(xml));
    const QByteArray written = testutil::readFile(xml);
    EXPECT_TRUE(written.startsWith("<?xml")) << written.left(40).toStdString();
    EXPECT_EQ(form->CurDocName, xml);
    EXPECT_FALSE(form->FileModified);

    // Save on the XML form asks for a name instead of writing the binary form into it.
    form->FileModified = true;
    {
        DialogScript script;
        script.CancelFile();
        // Save on an .rp3 name opens the Save as dialog. Cancelling it leaves the mark and the
        // file as they were.
        form->FileBtn3->OnClick();
        EXPECT_EQ(script.FileAsked.size(), 1);
    }
    EXPECT_FALSE(form->DialogAccepted);
    EXPECT_TRUE(form->FileModified);
    EXPECT_EQ(testutil::readFile(xml), written);
}

// The folder does not exist: one error box, no accepted dialog, and the document stays marked as
// changed.
TEST_F(FileTest, SaveThatCannotWriteReportsItAndKeepsTheMark)
{
    form->SetCurDocName(dir.filePath("no/such/folder/r.rpf"));
    form->FileModified = true;
    form->Save();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(form->DialogAccepted);
    EXPECT_TRUE(form->FileModified);
}

TEST_F(FileTest, ATemplateGoesToTheTemplatesFolderAndMakesNewReports)
{
    rpTemplateDir = dir.filePath("templates");
    ASSERT_TRUE(QDir().mkpath(rpTemplateDir));
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    const QString bmp = dir.filePath("icon.bmp");
    ASSERT_TRUE(icon.save(bmp));
    Memo(10, 10, 50, 20, "from template");
    form->SetCurDocName(dir.filePath("doc.rpf"));
    form->FileModified = true;
    {
        DialogScript script;
        // Filter 3 saves a template. It goes to rpTemplateDir under the chosen base name, not to
        // the chosen folder.
        script.File(dir.filePath("elsewhere/Journal.rpf"), 3);
        // The description dialog: Memo1 holds the description, Button1 asks for a picture, and
        // Button2 accepts.
        script.Then([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New report template"));
            QTest::keyClicks(Child<QPlainTextEdit>(d, "Memo1"), "Daily journal");
            // A file that is no picture is refused with an error.
            testutil::writeFile(dir.filePath("notes.bmp"), "not a picture");
            // The next file dialog is answered with a file that is no picture, which gives one
            // error box and no picture.
            script.File(dir.filePath("notes.bmp"));
            ClickOn(Child<QPushButton>(d, "Button1"));
            EXPECT_EQ(boxes.Count(), 1);
            EXPECT_TRUE(Child<QLabel>(d, "Image1")->pixmap().isNull());
            script.File(bmp);
            ClickOn(Child<QPushButton>(d, "Button1"));
            EXPECT_FALSE(Child<QLabel>(d, "Image1")->pixmap().isNull());
            ClickOn(Child<QPushButton>(d, "Button2"));
        });
        form->SaveAs();
        // The second file question was the picture's, with only the bitmap filter.
        EXPECT_EQ(script.FileAsked[1].Filters, QStringList{"Bitmap file (*.bmp)"});
        EXPECT_EQ(boxes.Count(), 1);
    }
    EXPECT_TRUE(form->DialogAccepted);
    EXPECT_TRUE(QFile::exists(rpTemplateDir + "/Journal.rpt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere/Journal.rpt")));
    EXPECT_EQ(form->CurDocName, dir.filePath("doc.rpf")) << "a template does not rename the document";

    // New from a template: the list shows the folder's templates with their description and picture.
    form->New();
    page = form->Page;
    ASSERT_TRUE(page->Objects.isEmpty());
    DialogScript script;
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("New report"));
        auto* list = Child<QListWidget>(d, "LB1");
        auto* ok = Child<QPushButton>(d, "Button1");
        ASSERT_EQ(list->count(), 1);
        // OK stays closed until a template is picked. Picking one shows its description and
        // picture, and a double click loads it.
        EXPECT_FALSE(ok->isEnabled());
        ClickItem(list, "Journal");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(Child<QPlainTextEdit>(d, "Memo1")->toPlainText(), QStringLiteral("Daily journal"));
        EXPECT_EQ(Child<QLabel>(d, "Image1")->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
        ExpectLaidOutCleanly(&d, "template-choose");
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualItemRect(list->item(0)).center());
    });
    form->NewFromTemplate();
    page = form->Page;
    EXPECT_EQ(FirstText(), QStringLiteral("from template"));
    // A report made from a template starts without a name.
    EXPECT_EQ(form->CurDocName, Untitled());
}

TEST_F(FileTest, AnEmptyTemplatesFolderOffersNothingToChoose)
{
    rpTemplateDir = dir.filePath("none");
    ASSERT_TRUE(QDir().mkpath(rpTemplateDir));
    Memo(10, 10, 50, 20, "mine");
    // Unsaved changes are asked about before a template replaces them.
    form->FileModified = true;
    // Cancel to the question about changes stops NewFromTemplate before any list appears.
    boxes.Answer(ctl::IDCANCEL);
    form->NewFromTemplate();
    EXPECT_EQ(boxes.Count(), 1);
    form->FileModified = false;
    DialogScript script;
    script.Then([&](QDialog& d) {
        EXPECT_EQ(Child<QListWidget>(d, "LB1")->count(), 0);
        auto* ok = Child<QPushButton>(d, "Button1");
        EXPECT_FALSE(ok->isEnabled());
        d.accept(); // Enter: the dialog stays until a template is chosen
        EXPECT_TRUE(d.isVisible());
    });
    form->NewFromTemplate();
    // The dialog chose nothing, so the page keeps its own text.
    EXPECT_EQ(FirstText(), QStringLiteral("mine"));
}

TEST_F(FileTest, TheTemplateDescriptionDialogIsLaidOutCleanly)
{
    TrpTemplNewForm d(form.get());
    ExpectLaidOutCleanly(&d, "template-new");
}

TEST_F(FileTest, PreviewShowsTheBuiltReportModallyAndReturnsToDesigning)
{
    Band(btReportTitle, 20, 40);
    Memo(20, 30, 200, 20, "Title");
    // ModalPreview is set off to show that the preview runs modally all the same and leaves the
    // setting as it was.
    report->ModalPreview = false;
    report->ShowProgress = false;
    QString shown;
    QWidget* inspector = form->InspectorWindow();
    ASSERT_NE(inspector, nullptr);
    inspector->show();
    // Starts true, so the check fails if the preview never ran.
    bool inspectorDuring = true;
    // The preview window is closed once it runs its modal loop.
    DialogScript script;
    script.Then<TrpPreviewForm>([&](TrpPreviewForm* w) {
        shown = w->windowTitle();
        inspectorDuring = inspector->isVisible();
        w->close();
    });
    form->FileBtn4->OnClick();
    EXPECT_EQ(shown, QStringLiteral("Preview"));
    // The inspector is hidden while the preview is open and shown again afterwards. The mode and
    // the page return to the design.
    EXPECT_FALSE(inspectorDuring) << "the inspector keeps out of the preview's way";
    EXPECT_TRUE(inspector->isVisible());
    inspector->hide();
    EXPECT_FALSE(report->ModalPreview);
    EXPECT_EQ(DocMode, dmDesigning);
    EXPECT_EQ(form->Page, report->Pages->Pages(0));
}

TEST_F(FileTest, PreviewTellsTheScriptsThatDoNotCompileBeforeThePagesShowAndBuildsWithoutThem)
{
    TrpBandView* band = Band(btReportTitle, 20, 40);
    band->Script = QStringList{"begin x := 1"};
    TrpMemoView* title = Memo(20, 30, 200, 20, "Title");
    // Were its first line run, the title would not print.
    title->Script = QStringList{"Visible := 0;", "if then Visible := 0"};
    report->ShowProgress = false;
    QStringList toldFirst;
    QStringList printed;
    DialogScript script;
    script.Then<TrpPreviewForm>([&](TrpPreviewForm* w) {
        // Read inside the preview's handler, so the message must already have been shown before
        // the pages appear.
        toldFirst = boxes.Texts();
        for (const TrpPageText& t : w->FindInEMF(0))
            printed << t.Text;
        w->close();
    });
    form->FileBtn4->OnClick();
    EXPECT_EQ(toldFirst,
              QStringList{QStringLiteral("These scripts do not compile; the report was built without them:\r\r"
                                         "%1, line 1, column 12: \";\" or \"end\" expected\r"
                                         "%2, line 2, column 3: an expression expected")
                              .arg(band->Name, title->Name)});
    // One box for all the failing scripts, each named with its line and column.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(printed.contains("Title")) << printed.join('|').toStdString();
}

// A print from the designer's preview asks and tells in the designer's language, also for a report that a
// window of the program prints in its own; the boxes are the program's, answered as a user answers them.
TEST_F(DesignerTest, PrintFromThePreviewAsksWhetherToReplaceTheFileInEnglish)
{
    // Printing goes to the default printer, which writes a PDF into the documents folder of a
    // temporary home.
    ASSERT_TRUE(Prn().IsDefault());
    testutil::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    const QString file = home.documents() + "/Journal.pdf";
    // A file already exists under the report's title, so printing asks whether to replace it.
    testutil::writeFile(file, "old");
    Band(btReportTitle, 20, 40);
    Memo(20, 30, 200, 20, "Title");
    report->ShowProgress = false;
    report->Title = QStringLiteral("Journal");
    // The report's own port speaks Russian, while the boxes below are expected in English.
    const TrpPrintPort* const journals = &rpPrintPort(ctl::TLanguage::Russian);
    report->PrintPort = journals;

    struct Box {
        QString caption, text;
        QStringList buttons;
    };
    QList<Box> boxes;
    // Answers the box by clicking its button of that caption.
    const auto answer = [&boxes](const char* button) {
        return [&boxes, button](QMessageBox* box) {
            Box b{box->windowTitle(), box->text(), {}};
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* each : box->buttons()) {
                b.buttons << each->text();
                if (each->text() == QLatin1String(button))
                    chosen = each;
            }
            boxes << b;
            ASSERT_NE(chosen, nullptr) << button;
            QTest::mouseClick(chosen, Qt::LeftButton);
        };
    };
    DialogScript script(DialogScript::FailUnscripted);
    script.Then<TrpPreviewForm>([&](TrpPreviewForm* preview) {
        // Queued from inside the preview: OK in the print dialog, Yes to the replace question,
        // then OK to the notice that the file was saved.
        script.Then<TrpPrintForm>([](TrpPrintForm* p) { testutil::ClickOn(p->OkButton); });
        script.Then<QMessageBox>(std::function<void(QMessageBox*)>(answer("&Yes")));
        script.Then<QMessageBox>(std::function<void(QMessageBox*)>(answer("OK")));
        testutil::ClickOn(preview->PrintBtn);
        preview->close();
    });
    form->FileBtn4->OnClick();

    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].caption, "Print");
    EXPECT_EQ(boxes[0].text, QStringLiteral("File \"%1\" already exists. Replace it?").arg(file));
    EXPECT_EQ(boxes[0].buttons, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(boxes[1].caption, "Print");
    EXPECT_EQ(boxes[1].text, QStringLiteral("The report was saved to \"%1\".").arg(file));
    // The old content has been replaced by a PDF.
    EXPECT_TRUE(testutil::readFile(file).startsWith("%PDF"));
    EXPECT_EQ(report->PrintPort, journals); // the report's own port is its own again
}

TEST_F(FileTest, PreviewOfACompositeReportDoesNothing)
{
    TrpCompositeReport composite;
    composite.Reports.append(report.get());
    // With a composite report current, FormShow closes the preview button, and Preview shows no
    // window.
    CurReport = &composite;
    form->FormShow();
    EXPECT_FALSE(form->FileBtn4->isEnabled());
    DialogScript script;
    form->Preview();
    EXPECT_EQ(script.Shown, QStringList());
    // The designer's own report is made current again and the form refreshed.
    CurReport = report.get();
    form->FormShow();
}

TEST_F(FileTest, TheDesignerComponentsTemplatesFolderHoldsWhateverTheCurrentFolder)
{
    const QString templates = dir.filePath("templates");
    ASSERT_TRUE(QDir().mkpath(templates));
    Memo(10, 10, 50, 20, "from template");
    report->SaveTemplate(templates + "/Journal.rpt", {}, nullptr);
    const QString before = QDir::currentPath();
    // The current folder is moved away, showing that an absolute TemplateDir is used as it stands.
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    TrpDesigner component;
    component.TemplateDir = templates;
    // Loaded passes TemplateDir to rpTemplateDir.
    component.Loaded();
    form->New();
    DialogScript script;
    script.Then([&](QDialog& d) {
        auto* list = Child<QListWidget>(d, "LB1");
        ASSERT_EQ(list->count(), 1);
        ClickItem(list, "Journal");
        ClickOn(Child<QPushButton>(d, "Button1"));
    });
    form->NewFromTemplate();
    page = form->Page;
    EXPECT_EQ(FirstText(), QStringLiteral("from template"));
    // A relative folder lies beside the program.
    component.TemplateDir = QStringLiteral("REPORTS\\templates");
    component.Loaded();
    EXPECT_EQ(rpTemplateDir, QCoreApplication::applicationDirPath() + "/REPORTS/templates");
    component.TemplateDir.clear();
    component.Loaded();
    EXPECT_TRUE(rpTemplateDir.isEmpty());
    // Restores the folder that was current before the test.
    QDir::setCurrent(before);
}

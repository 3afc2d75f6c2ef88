// The engine's own preview window, its find dialog, print dialog and tool-bar buttons: finding text and
// F3, saving and opening prepared reports, deleting pages, hidden buttons, printing a page list with
// copies, the printer given back on cancel, copies never below one, and the buttons' states and groups.
#include "test_build_support.h"

#include "common/dialogscript.h"
#include "common/testutil.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/FormatSettings.h"
#include "report/rpCtrls.h"
#include "report/rpEMFPages.h"
#include "report/rpGlobals.h"
#include "report/rpPrepare.h"
#include "report/rpPreview.h"
#include "report/rpPreviewForm.h"
#include "report/rpPrintForm.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "reportfixture.h"
#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using buildtest::ReportFixture;

namespace {

class PreviewFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::setFormatSettings(rtl::TFormatSettings::russian());
        // Printing in these tests must go to the default printer, which writes PDFs into the
        // temporary home's documents folder.
        ASSERT_TRUE(Prn().IsDefault());
        ASSERT_TRUE(QDir().mkpath(home.documents()));
        // Four records, one per page; each page has a numbered line and a fixed second line.
        f.AddRows(4);
        f.Band(btMasterData, 100, 60, "rpQ", bfStartNewPage);
        f.Memo(40, 100, 400, 20, QString::fromUtf8("Запись [N]"));
        f.Memo(40, 130, 400, 20, QString::fromUtf8("итог"));
        ASSERT_TRUE(f.Prepare());
        // A non-modal preview lets Show_Modal return, so the test can drive the form afterwards.
        f.report->ModalPreview = false;
    }
    void open()
    {
        form = new TrpPreviewForm;
        form->Show_Modal(f.report.get());
    }
    void TearDown() override
    {
        // form is a QPointer, so it is null once a test has deleted the form, and this delete then
        // does nothing.
        delete form.data();
    }
    TrpPageView& view() { return *form->PreviewPanel; }

    QTemporaryDir dir;
    testutil::TempHome home; // the "Default printer" writes into its documents folder
    ReportFixture f;
    QPointer<TrpPreviewForm> form;
    ctl::TScriptedMessageBoxPort boxes;
    testutil::DialogScript dialogs;
};

QStringList pdfPages(const QString& file)
{
    // pdftotext separates pages with form feeds. The piece after the last feed is empty and is
    // dropped, and each page's whitespace is squeezed.
    QStringList pages = QString::fromUtf8(sys::RunProgram("pdftotext", {"-layout", file, "-"}).output).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& s : pages)
        s = s.simplified();
    return pages;
}

TEST_F(PreviewFormTest, FindTextAndF3GoFromMatchToMatchAndStopAfterTheLast)
{
    open();
    ASSERT_EQ(view().PageCount(), 4);
    form->FindStr = QString::fromUtf8("ЗАПИСЬ"); // not case-sensitive: the text is upper-cased
    // FindText goes to the first page with a match; F3 repeats the search from there.
    EXPECT_TRUE(form->FindText());
    EXPECT_EQ(view().CurrentPage, 1);
    for (int page = 2; page <= 4; ++page) {
        EXPECT_TRUE(form->FormKeyDown(Qt::Key_F3, {}));
        EXPECT_EQ(view().CurrentPage, page);
    }
    const int scroll = view().VScrollBar->value();
    EXPECT_FALSE(form->FindText()); // past the last page: nothing, the view stays
    EXPECT_EQ(view().CurrentPage, 4);
    EXPECT_EQ(view().VScrollBar->value(), scroll);

    // Through the dialog: case-sensitive, from the first page.
    dialogs.Then<TrpPreviewSearchForm>([](TrpPreviewSearchForm* s) {
        // CB1 makes the search case-sensitive, RB1 starts it from the first page, and Return
        // confirms.
        testutil::ClickOn(s->CB1);
        testutil::ClickOn(s->RB1);
        testutil::Type(s->Edit1, QString::fromUtf8("Запись 3"));
        QTest::keyClick(s->Edit1, Qt::Key_Return);
    });
    form->FindBtnClick();
    EXPECT_EQ(view().CurrentPage, 3);
    // FindInEMF takes a zero-based page, so index 2 is page 3; its first match is the whole memo
    // text.
    EXPECT_EQ(form->FindInEMF(2).first().Text, QString::fromUtf8("Запись 3"));
    // A case-sensitive search from the start for the upper-case word finds nothing, because the
    // pages hold it in mixed case.
    form->CaseSensitive = true;
    form->FindStr = QString::fromUtf8("ЗАПИСЬ");
    form->SearchPage = 0;
    form->RecordIndex = 0;
    EXPECT_FALSE(form->FindText());
}

// A designer registered with the engine, as the program registers its own: pages may then be added and
// deleted in a preview; it edits none.
class RegisteredDesigner : public TrpReportDesigner {
public:
    // Registers with the engine on construction and restores the previous designer on destruction.
    RegisteredDesigner() : previous_(rpDesigner) { rpRegisterDesigner(this); }
    ~RegisteredDesigner() override { rpRegisterDesigner(previous_); }
    void RegisterObject(const QImage&, const QString&, int) override {}
    void RegisterTool(const QString&, const QImage&, const std::function<void()>&) override {}
    void ShowModal() override {}

private:
    TrpReportDesigner* previous_;
};

TEST_F(PreviewFormTest, SavingTheReportAlwaysWritesRppAndOpeningReadsItBack)
{
    RegisteredDesigner designer;
    open();
    // Whatever the extension given, the file is written as .rpp.
    form->SaveToFile(dir.filePath("copy.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.txt")));
    ASSERT_TRUE(QFile::exists(dir.filePath("copy.rpp")));
    EXPECT_EQ(view().PageCount(), 4); // the view has its pages back
    boxes.Clear();
    // The confirmation is answered yes, so page 2 is removed.
    boxes.Answer(ctl::IDYES);
    view().CurrentPage = 2;
    form->DelPageBtnClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.AskedSoFar()[0].text, QString("Remove this page?"));
    EXPECT_EQ(boxes.AskedSoFar()[0].caption, QString("Confirm"));
    EXPECT_EQ(view().PageCount(), 3);
    // Loading the saved copy brings all four pages back and starts at page 1.
    form->LoadFromFile(dir.filePath("copy.rpp"));
    EXPECT_EQ(view().PageCount(), 4);
    EXPECT_EQ(view().CurrentPage, 1);
}

TEST_F(PreviewFormTest, DeletingIsRefusedOnOnePageAndWherePreparedPagesAreFixed)
{
    boxes.Clear();
    // Without a designer pages are not edited, whatever the report allows.
    open();
    // The Delete key counts as handled even when nothing is deleted.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Delete, {}));
    EXPECT_EQ(view().PageCount(), 4);
    // The form is deleted and the report prepared again, so the next form starts from four fresh
    // pages.
    delete form.data();
    ASSERT_TRUE(f.Prepare());
    RegisteredDesigner designer;
    f.report->ModifyPrepared = false;
    open();
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Delete, {}));
    EXPECT_EQ(view().PageCount(), 4);
    delete form.data();
    ASSERT_TRUE(f.Prepare());
    f.report->ModifyPrepared = true;
    open();
    // Three confirmed deletes leave one page. Deleting the last page is refused without asking, so
    // only three questions were asked.
    for (int i = 0; i < 3; ++i) {
        boxes.Answer(ctl::IDYES);
        form->DelPageBtnClick();
    }
    EXPECT_EQ(view().PageCount(), 1);
    form->DelPageBtnClick();
    EXPECT_EQ(view().PageCount(), 1);
    EXPECT_EQ(boxes.Count(), 3);
}

TEST_F(PreviewFormTest, WithoutPreviewButtonsTheToolBarIsEmptyButTheKeysWork)
{
    // PreviewButtons 0 hides every tool-bar button and the zoom separator.
    f.report->PreviewButtons = 0;
    open();
    for (QWidget* b : std::initializer_list<QWidget*>{form->ZoomBtn, form->LoadBtn, form->SaveBtn, form->PrintBtn,
                                                      form->FindBtn, form->HelpBtn, form->ExitBtn})
        EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(form->ZoomSeparator->isHidden());
    // Ctrl+PageDown goes to the next page and Ctrl+End to the last; an unbound key is reported as
    // not handled.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_PageDown, Qt::ControlModifier));
    EXPECT_EQ(view().CurrentPage, 2);
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(view().CurrentPage, 4);
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_A, {}));
}

TEST_F(PreviewFormTest, PrintTakesTheDialogsPagesAndCopiesAndCancelPrintsNothing)
{
    open();
    // The "Default printer" writes the report's own name (an unsaved report's) in the documents folder.
    const QString file = home.documents() + "/Untitled.pdf";
    // Cancelling the print dialog writes no file.
    dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) { testutil::ClickOn(p->CancelButton); });
    form->PrintBtnClick();
    EXPECT_FALSE(QFile::exists(file));
    dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) {
        // RB3 prints the list typed in E2, and one click on rpSpeedButton1 raises the copies from
        // 1 to 2.
        testutil::ClickOn(p->RB3);
        testutil::Type(p->E2, "2-3");
        testutil::ClickOn(p->rpSpeedButton1);
        testutil::ClickOn(p->OkButton);
    });
    form->PrintBtnClick();
    const QString two = QString::fromUtf8("Запись 2 итог"), three = QString::fromUtf8("Запись 3 итог");
    // Each page is printed twice before the next one: 2, 2, 3, 3.
    EXPECT_EQ(pdfPages(file), (QStringList{two, two, three, three}));
    EXPECT_EQ(view().PageCount(), 4);
    // "Current page" prints the page the view stands on.
    dialogs.Then<TrpPrintForm>([](TrpPrintForm* p) {
        testutil::ClickOn(p->RB2);
        testutil::ClickOn(p->OkButton);
    });
    view().CurrentPage = 4;
    boxes.Answer(ctl::IDYES); // to replace the file printed before
    form->PrintBtnClick();
    EXPECT_EQ(pdfPages(file), QStringList{QString::fromUtf8("Запись 4 итог")});
    EXPECT_EQ(boxes.Count(), 3); // told twice, asked once
}

TEST(PrintForm, CancelGivesTheOldPrinterBackAndCopiesStayAboveZero)
{
    // Two printers of the print service (PDF printers standing in), then the default one.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    TrpPrinter& prn = Prn();
    // Two named printers with the first one chosen; the dialog's list adds the default printer,
    // giving 3 entries.
    prn.SetPrinter(&printer, {"Office", "Hall"}, 0);
    {
        TrpPrintForm form;
        EXPECT_EQ(form.CB1->count(), 3);
        form.CB1->setCurrentIndex(1);
        // A printer chosen in the list takes effect at once; rejecting the dialog puts the earlier
        // index 0 back.
        form.CB1Click();
        EXPECT_EQ(prn.PrinterIndex, 1); // chosen at once
        form.reject();
        EXPECT_EQ(prn.PrinterIndex, 0);
    }
    {
        TrpPrintForm form;
        form.CB1->setCurrentIndex(1);
        form.CB1Click();
        form.done(1);
        EXPECT_EQ(prn.PrinterIndex, 1); // kept on OK
        // Copies start at 1. The down button cannot take them below 1, and text that is not a
        // number reads as 1.
        EXPECT_EQ(form.E1->text(), QString("1"));
        form.rpSpeedButton2Click();
        EXPECT_EQ(form.Copies(), 1);
        form.rpSpeedButton1Click();
        form.rpSpeedButton1Click();
        EXPECT_EQ(form.Copies(), 3);
        form.E1->setText("abc");
        EXPECT_EQ(form.Copies(), 1);
        // With all pages selected, PageList is empty; with the current page it is that page's
        // number, here 7.
        EXPECT_EQ(form.PageList(7), QString());
        form.RB2->setChecked(true);
        EXPECT_EQ(form.PageList(7), QString("7"));
        // A click into the page list selects it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(form.E2, &press);
        EXPECT_TRUE(form.RB3->isChecked());
        // A typed list is passed through as written.
        form.E2->setText("1,3,5-12");
        EXPECT_EQ(form.PageList(7), QString("1,3,5-12"));
    }
    // Back to the default printer, which the form fixture asserts before each of its tests.
    prn.SetPrinter(nullptr, {}, -1);
    EXPECT_TRUE(prn.IsDefault());
}

QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    // Red first, so any pixel the widget leaves unpainted shows up.
    image.fill(Qt::red);
    w.render(&image);
    return image;
}

TEST(ToolBarButtons, SettersClampAndStatesPaintByTheRules)
{
    QWidget bar;
    auto* b = new TrpTBButton(&bar);
    // A new button is flat and 22 by 22.
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->size(), QSize(22, 22));
    // A NumGlyphs value above 4 is clamped to 4; margins below -1 become -1.
    b->SetNumGlyphs(5);
    EXPECT_EQ(b->GetNumGlyphs(), 4);
    b->SetNumGlyphs(1);
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(3);
    EXPECT_EQ(b->Margin(), 3);

    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(qRgb(200, 100, 50));
    glyph.setPixel(0, 0, qRgb(128, 128, 0)); // the transparent colour
    b->SetGlyph(glyph);
    // Enabled and away from the mouse: the grey picture; disabled: the embossed one, grey or not.
    render(*b);
    EXPECT_EQ(b->PaintedState(), fbsInactive);
    // Grey is the weighted luminance: (200*77 + 100*150 + 50*29) >> 8 = 31850 >> 8 = 124 in each
    // channel.
    const int grey = (200 * 77 + 100 * 150 + 50 * 29) >> 8;
    const QImage inactive = rpInactiveImage(glyph, qRgb(128, 128, 0), qRgb(192, 192, 192));
    EXPECT_EQ(inactive.pixel(1, 1), qRgb(grey, grey, grey));
    // The pixel in the transparent colour takes the background colour in both images.
    EXPECT_EQ(inactive.pixel(0, 0), qRgb(192, 192, 192));
    b->setEnabled(false);
    render(*b);
    EXPECT_EQ(b->PaintedState(), fbsDisabled);
    const QImage embossed = rpEmbossedImage(glyph, qRgb(128, 128, 0), qRgb(192, 192, 192), qRgb(255, 255, 255),
                                            qRgb(128, 128, 128));
    // When embossed, a coloured pixel becomes the shadow colour, 128 grey.
    EXPECT_EQ(embossed.pixel(1, 1), qRgb(128, 128, 128));
    EXPECT_EQ(embossed.pixel(0, 0), qRgb(192, 192, 192));
    b->setEnabled(true);
    // With InactiveGrayed off, an enabled button away from the mouse paints as up.
    b->SetInactiveGrayed(false);
    render(*b);
    EXPECT_EQ(b->PaintedState(), fbsUp);
}

void click(QWidget* w, QPoint release)
{
    // Presses at (5,5) inside the button and releases at the given point; a release outside the
    // button counts as no click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(release), QPointF(release), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &up);
}

TEST(ToolBarButtons, ButtonsOfAGroupGoDownOneAtATime)
{
    QWidget bar;
    auto* a = new TrpSpeedButton(&bar);
    auto* b = new TrpSpeedButton(&bar);
    // Same group index, so pressing one button raises the other.
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    int clicks = 0;
    a->OnClick = [&] { ++clicks; };
    click(a, {5, 5});
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks, 1);
    click(b, {5, 5});
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    click(b, {50, 50}); // released outside: no toggle, no click
    EXPECT_TRUE(b->Down());
    click(b, {5, 5}); // the last one down stays down without AllowAllUp
    EXPECT_TRUE(b->Down());
    // AllowAllUp set on one button applies to its whole group; the last button down can then be
    // raised.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp()); // the group shares it
    click(b, {5, 5});
    EXPECT_FALSE(b->Down());
    auto* lone = new TrpSpeedButton(&bar);
    lone->SetDown(true); // outside a group a button never stays down
    EXPECT_FALSE(lone->Down());
}

TEST(ToolBarButtons, KeyLetterIsUnderlinedAndAltWithItClicksAnEnabledButton)
{
    QWidget window;
    window.resize(200, 120);
    auto* print = new TrpSpeedButton(&window);
    print->setGeometry(0, 0, 80, 22);
    print->SetCaption("&Print");
    auto* both = new TrpSpeedButton(&window);
    both->setGeometry(0, 30, 80, 22);
    both->SetCaption("A&&B"); // a literal "&": no key letter
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 60, 80, 22);
    int prints = 0, boths = 0;
    print->OnClick = [&] { ++prints; };
    both->OnClick = [&] { ++boths; };
    window.show();
    // The window must be active and the edit focused before Alt plus a letter is sent to the
    // focused widget.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, 5000));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(prints, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(boths, 0);
    // A disabled button ignores its key letter; once enabled again, Click() fires OnClick.
    print->setEnabled(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(prints, 1);
    print->setEnabled(true);
    print->Click();
    EXPECT_EQ(prints, 2);

    // Drawn, the caption differs from a plain "Print" below its baseline only by the line under its "P".
    TrpSpeedButton plain;
    plain.setGeometry(0, 0, 80, 22);
    plain.SetCaption("Print");
    const QImage marked = render(*print), unmarked = render(plain);
    const QFontMetrics fm(print->font());
    const QSize text = fm.size(Qt::TextSingleLine, "Print");
    // The caption is centred, and these are the text's left and top edges in the 80 by 22 button.
    const int left = (80 - text.width()) / 2, top = (22 - text.height()) / 2;
    int differing = 0;
    // From the baseline down, every differing pixel must lie under the P, allowing one pixel
    // either side.
    for (int y = top + fm.ascent(); y < 22; ++y)
        for (int x = 0; x < 80; ++x)
            if (marked.pixel(x, y) != unmarked.pixel(x, y)) {
                ++differing;
                EXPECT_GE(x, left - 1);
                EXPECT_LE(x, left + fm.horizontalAdvance("P") + 1);
            }
    EXPECT_GT(differing, 0);
}

TEST(ToolBarButtons, MouseEventsRunBeforeTheButtonsOwnHandling)
{
    QWidget window;
    window.resize(100, 40);
    auto* b = new TrpSpeedButton(&window);
    b->setGeometry(0, 0, 30, 22);
    // The button is in a group, so the click leaves it down.
    b->SetGroupIndex(1);
    QStringList seen;
    b->OnMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        seen << QString("down %1 %2,%3 %4").arg(int(button)).arg(x).arg(y).arg(b->State());
    };
    b->OnMouseMove = [&](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
        seen << QString("move %1,%2 %3").arg(x).arg(y).arg(b->State());
    };
    b->OnMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        seen << QString("up %1,%2 %3").arg(x).arg(y).arg(b->Down());
    };
    b->OnClick = [&] { seen << "click"; };
    window.show();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseMove(b, QPoint(7, 8));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(7, 8));
    // Each event sees the button as it was before the button's own handling of it.
    EXPECT_EQ(seen, (QStringList{QString("down %1 5,6 %2").arg(int(Qt::LeftButton)).arg(fbsUp),
                                 QString("move 7,8 %1").arg(fbsDown), "up 7,8 0", "click"}));
    // After the click, the group holds the button down.
    EXPECT_TRUE(b->Down());
}

TEST(ToolBarButtons, SeparatorInAColumnLiesAcrossIt)
{
    // Left alignment of the dock means a column of buttons; top means a row.
    for (int align : {int(Qt::AlignLeft), int(Qt::AlignTop)}) {
        QWidget dock;
        // The alignment is set on the dock, two levels above the separator, and
        // rpToolBarControlAlign still finds it.
        dock.setProperty("rpAlign", align);
        auto* bar = new QWidget(&dock);
        auto* s = new TrpTBSeparator(bar);
        s->resize(24, 24);
        const bool column = align == Qt::AlignLeft;
        // In a column the separator aligns to the top; in a row, to the left.
        EXPECT_EQ(rpToolBarControlAlign(s), column ? Qt::AlignTop : Qt::AlignLeft);
        const QImage image = render(*s);
        // The etched line: across the column at mid-height, or down the row at mid-width.
        const QPoint a = column ? QPoint(5, 11) : QPoint(11, 5), b = column ? QPoint(18, 11) : QPoint(11, 18);
        // Points 5 and 18 along the line at 11 share its colour, which differs from the background
        // at (5,5); the point crossing the other way is background.
        EXPECT_EQ(image.pixel(a), image.pixel(b));
        EXPECT_NE(image.pixel(a), image.pixel(5, 5));
        EXPECT_EQ(image.pixel(column ? QPoint(11, 5) : QPoint(5, 11)), image.pixel(5, 5));
    }
}

} // namespace

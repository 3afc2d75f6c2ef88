// The picture dialog of a picture view: the four picture kinds it reads, clearing, an unreadable file,
// and the picture kept through saving and reloading the template.
#include "dialogsupport.h"

#include "platform/controls/MessageBox.h"
#include "report/designer/rpDesignerDialogs.h"
#include "report/designer/rpGEditorForm.h"
#include "report/rpPictureView.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace destest;

namespace {

class PictureDialogTest : public EngineDesignerTest {
protected:
    // Each test starts with one picture view on the page. The page owns it through its unique_ptr,
    // and picture only points at it.
    PictureDialogTest()
    {
        picture = new TrpPictureView;
        picture->SetBounds(40, 40, 100, 80);
        picture->CreateUniqueName();
        page->Objects.append(std::unique_ptr<TrpView>(picture));
    }
    // A 20 x 10 picture, red on the left half and blue on the right, written in a format.
    QString Write(const char* format, const QString& name)
    {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The temporary QPainter ends with the statement, so the red half is finished before the
        // image is saved.
        QPainter(&image).fillRect(0, 0, 10, 10, Qt::red);
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_TRUE(image.save(path, format)) << format;
        return path;
    }
    // Loads a file through the dialog's Load button and presses OK.
    void LoadThroughDialog(const QString& path, bool stretch = true)
    {
        // The path is queued as the answer to the file dialog. Button3 asks for a file, CB1 sets
        // stretch, and Button1 is OK.
        script.File(path);
        OnModalOf<TrpGEditorForm>([stretch](TrpGEditorForm* d) {
            ClickButton(d, "Button3");
            d->CB1->setChecked(stretch);
            ClickButton(d, "Button1");
        });
        Select({picture});
        form->ShowEditor();
        // The view is read again from the page after the editor closes, so later checks see what
        // the page now holds rather than the old pointer.
        picture = dynamic_cast<TrpPictureView*>(objects().first());
        // The file dialog must have been an open dialog, not a save dialog, and must have offered
        // the picture filter and the all-files filter.
        ASSERT_FALSE(script.FileAsked.isEmpty());
        EXPECT_FALSE(script.FileAsked.last().Save);
        EXPECT_EQ(script.FileAsked.last().Filters,
                  (QStringList{"Picture file (*.bmp *.ico *.png *.jpg *.jpeg)", "All files (*.*)"}));
    }

    DialogScript script;
    TrpPictureView* picture;
};

} // namespace

TEST_F(PictureDialogTest, BmpPngJpegAndIconFilesAreReadAndKeptInTheTemplate)
{
    const struct {
        const char* format;
        const char* file;
        TrpPictureView::Kind kind;
    } cases[] = {
        {"BMP", "p.bmp", TrpPictureView::pkBitmap},
        {"PNG", "p.png", TrpPictureView::pkBitmap},
        {"JPEG", "p.jpg", TrpPictureView::pkBitmap},
        {"ICO", "p.ico", TrpPictureView::pkIcon},
        {"PNG", "png-named.bmp", TrpPictureView::pkBitmap}, // told by its bytes, not its name
    };
    for (const auto& c : cases) {
        // Every case loads into the same view, so each load replaces the picture from the case
        // before.
        LoadThroughDialog(Write(c.format, c.file));
        EXPECT_EQ(picture->StoredKind(), c.kind) << c.file;
        // The copy comes from saving and loading the template; the view is found in it by name.
        auto copy = Reloaded();
        auto* back = dynamic_cast<TrpPictureView*>(Find(*copy, picture->Name));
        ASSERT_TRUE(back) << c.file;
        EXPECT_EQ(back->StoredKind(), c.kind) << c.file;
        // A fresh dialog loaded from the copy must show the picture at its own 20 x 10 size.
        // Thresholds above 200, rather than exact colours, leave room for JPEG loss.
        TrpGEditorForm dialog;
        dialog.LoadFrom(*back);
        const QImage shown = dialog.Image();
        ASSERT_EQ(shown.size(), QSize(20, 10)) << c.file;
        EXPECT_GT(QColor(shown.pixel(2, 5)).red(), 200) << c.file;
        EXPECT_GT(QColor(shown.pixel(17, 5)).blue(), 200) << c.file;
    }
}

TEST_F(PictureDialogTest, UnreadableFileIsRefusedAndCancelKeepsThePicture)
{
    LoadThroughDialog(Write("BMP", "first.bmp"));
    const QByteArray before = picture->StoredBytes();
    // The file has a .wmf name and holds bytes the dialog cannot read as a picture.
    const QString path = dir.filePath("drawing.wmf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD7\xCD\xC6\x9A\0\0vector", 12));
    f.close();
    ctl::TScriptedMessageBoxPort boxes;
    // The refusal is one message naming the file, and the stored picture keeps its bytes.
    LoadThroughDialog(path);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.AskedSoFar()[0].text.contains("drawing.wmf"));
    EXPECT_EQ(picture->StoredBytes(), before);

    // Clear then Cancel: nothing changes; Clear then OK: the picture goes.
    OnModalOf<TrpGEditorForm>([](TrpGEditorForm* d) {
        // Button4 clears the dialog's picture and Button2 cancels it.
        ClickButton(d, "Button4");
        EXPECT_TRUE(d->IsEmpty());
        ClickButton(d, "Button2");
    });
    form->ShowEditor();
    picture = dynamic_cast<TrpPictureView*>(objects().first());
    EXPECT_EQ(picture->StoredBytes(), before);
    // Only the accepted clear adds an undo step, and exactly one.
    const int undo = form->UndoBufferLength;
    OnModalOf<TrpGEditorForm>([](TrpGEditorForm* d) {
        ClickButton(d, "Button4");
        ClickButton(d, "Button1");
    });
    form->ShowEditor();
    picture = dynamic_cast<TrpPictureView*>(objects().first());
    EXPECT_TRUE(picture->IsEmpty());
    EXPECT_EQ(form->UndoBufferLength, undo + 1);
    // The cleared picture stays empty after saving and reloading the template.
    EXPECT_TRUE(dynamic_cast<TrpPictureView*>(Find(*Reloaded(), picture->Name))->IsEmpty());
}

TEST_F(PictureDialogTest, StretchSwitchesThePreviewOnly)
{
    TrpGEditorForm dialog;
    // LoadFile fills the dialog without OK; stretch starts checked.
    ASSERT_TRUE(dialog.LoadFile(Write("PNG", "s.png")));
    EXPECT_TRUE(dialog.CB1->isChecked());
    EXPECT_TRUE(dialog.Image1->hasScaledContents());
    dialog.CB1->setChecked(false);
    EXPECT_FALSE(dialog.Image1->hasScaledContents());
    // Unstretched, the preview takes the picture's own 20 x 10 size.
    EXPECT_EQ(dialog.Image1->size(), QSize(20, 10));
    ExpectLaidOutCleanly(&dialog, "picture-editor");
}

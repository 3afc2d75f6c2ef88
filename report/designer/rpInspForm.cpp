/*
 * A tool window that lists name and value pairs, paints them itself and edits one value at a time.
 * Items pairs each name with a TProp that the window deletes in ClearItems. A frameless line edit
 * lies over the current row's value, joined by a '...' button on csDefEditor rows. Typed text
 * reaches the TProp and OnModify on Enter, on a row change, on focus loss or on deactivation. Busy
 * blanks the rows and blocks editing. The window's own caption drags it, hides it or rolls it up.
 */
#include "report/designer/rpInspForm.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "report/designer/rpDock.h"
#include "report/rpCtrls.h"
#include "report/rpLimits.h"
#include "report/rpStrings.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <cstdlib>
#include <qdrawutil.h>

namespace {

// Width of the '...' button in pixels; placeEdit narrows the edit by this plus one.
constexpr int buttonWidth = 14;

// Hands painting and clicks to the form, which holds all of the row logic.
class TrpInspRows : public QWidget {
public:
    TrpInspRows(TrpInspForm* form, QWidget* parent) : QWidget(parent), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        form_->PaintRows(p);
    }
    // Only the height matters: the row is y divided by ItemHeight.
    void mousePressEvent(QMouseEvent* e) override { form_->RowsMouseDown(e->position().toPoint().y()); }

private:
    TrpInspForm* form_;
};

QFont rowFont()
{
    return gfx::TFont().ToQFont();
}

} // namespace

// A tool window of its owner: the window manager keeps it above the owner, and other programs' windows
// above both. It draws its own caption: a window manager keeps a double click on its title bar for itself
// (to maximise, or shade by its own rules), and the caption's double click rolls this window up.
TrpInspForm::TrpInspForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("rpInspForm"));
    // Shown beside the designer, it leaves the keys with the designer: a window manager that met it after
    // the designer's activation would otherwise give it the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(rpLoadStr(53050));
    setFont(rowFont());
    // Row height is the magnitude of the default font's height plus 5 pixels.
    ItemHeight = 5 + std::abs(gfx::TFont().Height());
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    PaintBox1 = new TrpInspRows(this, Panel1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    Edit1 = new QLineEdit(PaintBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFrame(false);
    Edit1->setFont(rowFont());
    // The filter lets the form take arrow keys, Enter, double clicks and focus loss from the edit.
    Edit1->installEventFilter(this);
    Edit1->hide();
    SpeedButton1 = new TrpSpeedButton(PaintBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->SetCaption(QStringLiteral("..."));
    SpeedButton1->OnClick = [this] { EditProp(); };
    SpeedButton1->hide();
    SizeGrip = new QSizeGrip(this);
    // The window is never narrower than its caption needs (the title and the close box), rolled up or
    // restored from a narrower past.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + CaptionRect().height() + 12);
    // Room for 8 rows plus 10 pixels below the caption, and at least 180 pixels wide.
    resize(std::max(180, minimumWidth()), 8 * ItemHeight + 10 + CaptionRect().bottom() + 1);
    // W is the rows' width, and W1 splits it halfway into name and value columns. resizeEvent
    // updates W but not W1.
    W = width() - 4;
    W1 = W / 2;
    // RollUp restores these sizes.
    SavedHeight = height();
    SavedWidth = width();
}

TrpInspForm::~TrpInspForm()
{
    ClearItems();
}

void TrpInspForm::ClearItems()
{
    // The form deletes every TProp in Items here, and the destructor runs this too.
    for (auto& item : Items)
        delete item.second;
    Items.clear();
}

void TrpInspForm::SetItems(const QList<std::pair<QString, TProp*>>& items)
{
    ClearItems();
    // ItemIndex is reset so that SetItemIndex(0) does not see row 0 as already current, and it
    // reloads the edit.
    Items = items;
    ItemIndex = -1;
    PaintBox1->update();
    SetItemIndex(0);
}

void TrpInspForm::ItemsChanged()
{
    ItemIndex = -1;
    SetItemIndex(0);
}

void TrpInspForm::EnableItem(int index, bool enabled)
{
    if (index < 0 || index >= GetCount())
        return;
    Items[index].second->Enabled = enabled;
    PaintBox1->update();
}

TProp* TrpInspForm::CurItem() const
{
    if (ItemIndex < 0 || ItemIndex >= GetCount())
        return nullptr;
    return Items[ItemIndex].second;
}

QString TrpInspForm::GetItemValue(int index) const
{
    if (index < 0 || index >= GetCount() || !Items[index].second->Value)
        return QString();
    return *Items[index].second->Value;
}

void TrpInspForm::SetItemValue(const QString& text)
{
    TProp* prop = CurItem();
    // Ignored while Busy or when there is no current row.
    if (Busy || !prop)
        return;
    if (prop->Value)
        *prop->Value = text.left(rplimits::ShortString);
    if (OnModify)
        OnModify(ItemIndex);
    // The owner may have put its own reading of the text back (a name taken, a sum worked out).
    if (CurItem() == prop)
        Edit1->setText(prop->Value ? *prop->Value : text.left(rplimits::ShortString));
    Edit1->selectAll();
    Edit1->setModified(false);
    PaintBox1->update();
}

void TrpInspForm::commitEdit()
{
    // Only a csEdit row whose text was changed is written; -1 means no row.
    if (ItemIndex != -1 && Edit1->isModified() && CurItem() && CurItem()->Style == csEdit)
        SetItemValue(Edit1->text());
}

void TrpInspForm::placeEdit()
{
    TProp* prop = CurItem();
    if (!prop)
        return;
    const bool editor = prop->Style == csDefEditor;
    // The edit lies 3 pixels below its row's top, so with ItemHeight 18, row 2's edit starts at
    // 39. On csDefEditor rows the edit loses buttonWidth + 1 pixels to the button.
    const int top = ItemHeight * ItemIndex + 3;
    int width = W - W1 - 4;
    if (editor) {
        SpeedButton1->setGeometry(W - 2 - buttonWidth, top - 1, buttonWidth, ItemHeight - 1);
        width -= buttonWidth + 1;
    }
    Edit1->setGeometry(W1 + 2, top, std::max(1, width), ItemHeight - 4);
}

void TrpInspForm::SetItemIndex(int index)
{
    const int count = GetCount();
    // The index is clamped into the list; an empty list gives 0, which is handled below. A
    // disabled row refuses selection, and the previous row stays current.
    index = std::max(0, std::min(index, count - 1));
    if (count > 0 && !Items[index].second->Enabled)
        return;
    Edit1->setVisible(count > 0 && !Busy);
    // Choosing the current row again keeps the edit's text as typed.
    if (count == 0 || index == ItemIndex) {
        if (count == 0)
            SpeedButton1->hide();
        return;
    }
    // Commits before ItemIndex moves, so pending text goes to the row it was typed for.
    commitEdit();
    ItemIndex = index;
    TProp* prop = Items[index].second;
    const bool editor = prop->Style == csDefEditor;
    SpeedButton1->setVisible(editor && !Busy);
    // Editor rows show their name in brackets, read only; their value changes only through the
    // editor dialog.
    Edit1->setReadOnly(editor);
    if (editor)
        Edit1->setText(QStringLiteral("(") + Items[index].first + QStringLiteral(")"));
    else
        Edit1->setText(prop->Value ? *prop->Value : QString());
    placeEdit();
    Edit1->selectAll();
    Edit1->setModified(false);
    PaintBox1->update();
}

void TrpInspForm::EditProp()
{
    TProp* prop = CurItem();
    if (Busy || !prop || !prop->Editor)
        return;
    // The editor is given CurView first, and OnModify hears of a change only on acceptance.
    prop->Editor->View = CurView;
    if (prop->Editor->ShowEditor() == QDialog::Accepted && OnModify)
        OnModify(ItemIndex);
}

void TrpInspForm::RollUp()
{
    // A hidden Panel1 marks the rolled-up state.
    if (!Panel1->isHidden()) {
        // Only the caption stays: no client area below it.
        Panel1->hide();
        SizeGrip->hide();
        // A minimum height of 0 lets the window shrink to its caption, and the width halves from
        // SavedWidth.
        setMinimumHeight(0);
        resize(SavedWidth / 2, CaptionRect().bottom() + 2);
    } else {
        resize(SavedWidth, SavedHeight);
        Panel1->show();
        SizeGrip->show();
    }
}

QRect TrpInspForm::CaptionRect() const
{
    return QRect(1, 1, std::max(1, width() - 2), fontMetrics().height() + 4);
}

QRect TrpInspForm::CloseRect() const
{
    const QRect c = CaptionRect();
    // A square at the caption's right end, inset by one pixel: a 20-pixel caption gives an 18 by
    // 18 box.
    return QRect(c.right() - c.height() + 2, c.top() + 1, c.height() - 2, c.height() - 2);
}

void TrpInspForm::paintEvent(QPaintEvent*)
{
    rpPaintToolWindow(*this, CaptionRect(), CloseRect());
}

void TrpInspForm::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    if (e->button() != Qt::LeftButton || !CaptionRect().contains(at))
        return QWidget::mousePressEvent(e);
    if (CloseRect().contains(at)) {
        // The close box hides the inspector; the Toolbars menu shows it again.
        hide();
        return;
    }
    // grab_ is the cursor's offset from the window's origin, so the same point stays under the
    // cursor while dragging.
    grab_ = e->globalPosition().toPoint() - pos();
    moving_ = true;
}

void TrpInspForm::mouseMoveEvent(QMouseEvent* e)
{
    // Motion without the left button ends a drag whose release was missed.
    if (moving_ && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - grab_);
    else
        moving_ = false;
}

void TrpInspForm::mouseReleaseEvent(QMouseEvent* e)
{
    if (moving_ && e->button() == Qt::LeftButton)
        moving_ = false;
}

void TrpInspForm::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    // A double click on the close box does not roll the window up.
    if (e->button() == Qt::LeftButton && CaptionRect().contains(at) && !CloseRect().contains(at)) {
        moving_ = false;
        RollUp();
        return;
    }
    QWidget::mouseDoubleClickEvent(e);
}

void TrpInspForm::RowsMouseDown(int y)
{
    if (Busy)
        return;
    // A click below the last row selects the last row, since SetItemIndex clamps; the edit then
    // takes the focus.
    SetItemIndex(y / ItemHeight);
    Edit1->setFocus();
}

void TrpInspForm::PaintRows(QPainter& out)
{
    // The off-screen image is reused while the size holds, and it is never smaller than 1 by 1
    // pixel.
    if (bitmap_.size() != PaintBox1->size())
        bitmap_ = QImage(PaintBox1->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    bitmap_.fill(gfx::ToQColor(gfx::clBtnFace));
    QPainter p(&bitmap_);
    p.setFont(rowFont());
    const QColor grey = gfx::ToQColor(gfx::clGray), white = Qt::white;
    auto drawRow = [&](int i) {
        const TProp* prop = Items[i].second;
        if (!prop->Enabled)
            return;
        const int top = ItemHeight * i;
        const QRect row(0, top, W, ItemHeight);
        // The current row is drawn as a sunken panel; other rows get a grey and a white separator
        // line under them.
        if (i == ItemIndex) {
            qDrawShadePanel(&p, row.adjusted(1, 1, -1, 0), palette(), true, 1);
        } else {
            p.setPen(grey);
            p.drawLine(1, top + ItemHeight - 1, W - 2, top + ItemHeight - 1);
            p.setPen(white);
            p.drawLine(1, top + ItemHeight, W - 2, top + ItemHeight);
        }
        p.setPen(grey);
        p.drawLine(W1 - 1, top + 1, W1 - 1, top + ItemHeight - 1);
        p.setPen(white);
        p.drawLine(W1, top + 1, W1, top + ItemHeight - 1);
        p.setPen(Qt::black);
        p.drawText(QRect(7, top + 3, W1 - 9, ItemHeight - 3), Qt::AlignLeft | Qt::AlignTop, Items[i].first);
        // The current row's value is skipped, because the edit lies over it.
        if (i != ItemIndex) {
            const QString value = prop->Style == csDefEditor ? QStringLiteral("(") + Items[i].first + QStringLiteral(")")
                                                             : (prop->Value ? *prop->Value : QString());
            p.setPen(gfx::ToQColor(gfx::clNavy));
            p.drawText(QRect(W1 + 2, top + 3, W - W1 - 4, ItemHeight - 3), Qt::AlignLeft | Qt::AlignTop, value);
        }
    };
    if (!Busy) {
        // The current row is drawn last, so its panel covers its neighbours' lines. While Busy,
        // only the frame is drawn.
        for (int i = 0; i < GetCount(); ++i)
            if (i != ItemIndex)
                drawRow(i);
        if (ItemIndex >= 0 && ItemIndex < GetCount())
            drawRow(ItemIndex);
    }
    qDrawShadePanel(&p, bitmap_.rect(), palette(), true, 1);
    p.end();
    out.drawImage(0, 0, bitmap_);
}

bool TrpInspForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != Edit1)
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Up and Down move the current row and are swallowed even at either end. While Busy, they
        // go to the edit instead.
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && !Busy) {
            const int next = ItemIndex + (k->key() == Qt::Key_Up ? -1 : 1);
            if (next >= 0 && next < GetCount())
                SetItemIndex(next);
            return true;
        }
        // Enter writes a changed csEdit text, or opens the editor for other styles, then selects
        // the text for retyping.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (TProp* prop = CurItem()) {
                if (prop->Style == csEdit) {
                    if (Edit1->isModified())
                        SetItemValue(Edit1->text());
                    Edit1->setModified(false);
                } else {
                    EditProp();
                }
            }
            Edit1->selectAll();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonDblClick) {
        if (CurItem() && CurItem()->Style == csDefEditor) {
            EditProp();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // Focus loss commits the text, and the event still passes on.
        commitEdit();
    }
    return QWidget::eventFilter(watched, e);
}

bool TrpInspForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowDeactivate:
        // Deactivation commits as well, as when the user clicks into another window.
        commitEdit();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TrpInspForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The client area lies below the caption; the rows fill it less 2 pixels each way.
    const int top = CaptionRect().bottom() + 1;
    // The panel sits 3 pixels in from the sides, 2 below the caption and 3 above the bottom.
    Panel1->setGeometry(3, top + 2, std::max(0, width() - 6), std::max(0, height() - top - 5));
    SizeGrip->setGeometry(width() - 14, height() - 14, 13, 13);
    SizeGrip->raise();
    PaintBox1->setGeometry(0, 0, Panel1->width(), Panel1->height());
    W = PaintBox1->width();
    // With a current row the edit follows that row; otherwise only its width follows W.
    if (ItemIndex >= 0)
        placeEdit();
    else
        Edit1->resize(std::max(1, W - W1 - 4), Edit1->height());
}


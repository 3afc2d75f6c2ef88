/*
 * Builds the act window's photo panel by hand: a still label and a live paint box share one
 * picture rectangle, with zoom buttons over it and two photo buttons sharing one place below. The
 * paint box hands paint, mouse and context-menu events through its std::function hooks to the
 * panel. The panel passes mouse input to the capture client and draws the client's crop, scaled,
 * into view_. Server notifications arrive as custom events on the panel and go on to the client.
 * StopVideo clears view_ and the crop pointer under the photo lock before freeing the client.
 */
#include "journal/acts/VideoPhotoPanel.h"

#include "core/CriticalSection.h"
#include "journal/acts/VideoCapture.h"
#include "platform/ipc/ClientIPC.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 320;
constexpr int kButtonHeight = 26;
constexpr int kZoomSide = 22;

} // namespace

// An unset hook leaves the event with nothing done, so the box paints nothing until the panel sets
// OnPaint.
void TVideoPaintBox::paintEvent(QPaintEvent*)
{
    if (OnPaint)
        OnPaint();
}

void TVideoPaintBox::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e);
}

void TVideoPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}

void TVideoPaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}

// The screen position is passed so the panel's menu pops up at the cursor.
void TVideoPaintBox::contextMenuEvent(QContextMenuEvent* e)
{
    if (OnPopup)
        OnPopup(e->globalPos());
}

TVideoPhotoPanel::TVideoPhotoPanel(critsection_t& photoLock, QWidget* parent)
    : QWidget(parent), photoLock_(photoLock)
{
    setObjectName(QStringLiteral("pnVideoFix"));
    // The panel is the picture plus a 6-pixel gap and the button row: 240 by 320+6+26 = 352
    // pixels.
    setFixedSize(kPictureWidth, kPictureHeight + 6 + kButtonHeight);
    const QRect picture(0, 0, kPictureWidth, kPictureHeight);

    // The still label and the live box take the same rectangle; stillControls and bNewPhotoClick
    // show one and hide the other.
    imSavePhoto = new QLabel(this);
    imSavePhoto->setObjectName(QStringLiteral("imSavePhoto"));
    imSavePhoto->setAlignment(Qt::AlignCenter);
    imSavePhoto->setGeometry(picture);

    pbVideoPhoto = new TVideoPaintBox(this);
    pbVideoPhoto->setObjectName(QStringLiteral("pbVideoPhoto"));
    pbVideoPhoto->setGeometry(picture);
    pbVideoPhoto->hide();
    pbVideoPhoto->OnPaint = [this] { pbVideoPhotoPaint(); };
    // Makes a forwarder for MouseDown or MouseUp, which share one signature. It drops the event
    // while there is no client and rounds the floating position to whole pixels.
    auto pass = [this](void (TVideoCapture::*down)(Qt::MouseButton, Qt::KeyboardModifiers, int, int)) {
        return [this, down](QMouseEvent* e) {
            if (client_)
                (client_.get()->*down)(e->button(), e->modifiers(), e->position().toPoint().x(),
                                       e->position().toPoint().y());
        };
    };
    pbVideoPhoto->OnMouseDown = pass(&TVideoCapture::MouseDown);
    pbVideoPhoto->OnMouseUp = pass(&TVideoCapture::MouseUp);
    // MouseMove takes no button, so it cannot use the shared forwarder.
    pbVideoPhoto->OnMouseMove = [this](QMouseEvent* e) {
        if (client_)
            client_->MouseMove(e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
    };

    // The buttons never take keyboard focus and never become the default button, so keys typed in
    // the window do not press them.
    auto button = [this](const char* name, const char* text, const QRect& r) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    bZoomPlus = button("bZoomPlus", "+", QRect(4, 4, kZoomSide, kZoomSide));
    bZoomMinus = button("bZoomMinus", "-", QRect(8 + kZoomSide, 4, kZoomSide, kZoomSide));
    bZoomDefault = button("bZoomDefault", "!", QRect(12 + 2 * kZoomSide, 4, kZoomSide, kZoomSide));
    // The fix and new-photo buttons occupy the same rectangle under the picture, and only one of
    // them is shown at a time.
    const QRect photoButton(0, kPictureHeight + 6, kPictureWidth, kButtonHeight);
    bFixPhoto = button("bFixPhoto", "фиксация фотографии", photoButton);
    bNewPhoto = button("bNewPhoto", "новая фоторгафия", photoButton);
    // Only the new-photo button shows at first, and it stays disabled until video starts.
    for (QPushButton* b : {bZoomPlus, bZoomMinus, bZoomDefault, bFixPhoto})
        b->hide();
    bNewPhoto->setEnabled(false);
    connect(bZoomPlus, &QPushButton::clicked, this, [this] { bZoomPlusClick(); });
    connect(bZoomMinus, &QPushButton::clicked, this, [this] { bZoomMinusClick(); });
    connect(bZoomDefault, &QPushButton::clicked, this, [this] { bZoomDefaultClick(); });
    connect(bFixPhoto, &QPushButton::clicked, this, [this] { bFixPhotoClick(); });
    connect(bNewPhoto, &QPushButton::clicked, this, [this] { bNewPhotoClick(); });

    ppMenu = new QMenu(this);
    ppMenu->setObjectName(QStringLiteral("ppMenu"));
    miVideoOption = ppMenu->addAction(QStringLiteral("Настройки видео..."));
    miVideoOption->setObjectName(QStringLiteral("miVideoOption"));
    miEditPhotoView = ppMenu->addAction(QStringLiteral("Режим редактирования обзора"));
    miEditPhotoView->setObjectName(QStringLiteral("miEditPhotoView"));
    miEditPhotoView->setCheckable(true);
    connect(miVideoOption, &QAction::triggered, this, [this] { miVideoOptionClick(); });
    connect(miEditPhotoView, &QAction::triggered, this, [this] { miEditPhotoViewClick(); });
    // The check mark is matched to the client's edit mode just before the menu opens.
    pbVideoPhoto->OnPopup = [this](const QPoint& at) {
        ppMenuPopup();
        ppMenu->popup(at);
    };
}

TVideoPhotoPanel::~TVideoPhotoPanel() = default;

// Server notifications are delivered to this widget as events of type ipc::kServerMessage. They
// are consumed even with no client, so they never reach QWidget's own handling.
bool TVideoPhotoPanel::event(QEvent* e)
{
    if (e->type() == ipc::kServerMessage) {
        if (client_)
            client_->OnServerMessage(static_cast<ipc::TServerMessage*>(e)->WParam);
        return true;
    }
    return QWidget::event(e);
}

// With a client already present it creates nothing and returns false. The controls still go back
// to the still photo.
bool TVideoPhotoPanel::StartVideo(const QString& folder)
{
    bool started = false;
    if (!client_) {
        // Tests can supply CreateClient. A client that did not connect is still kept in client_,
        // so VideoOn stays false.
        client_ = CreateClient ? CreateClient(this, folder) : std::make_unique<TVideoCapture>(this, folder);
        if (client_ && client_->Connected()) {
            // view_ is made at the box's size and filled black, so a paint before the first frame
            // shows black.
            view_ = QImage(pbVideoPhoto->size(), QImage::Format_RGB32);
            view_.fill(Qt::black);
            // display_ points at the client's own image, which is why StopVideo drops it before
            // freeing the client.
            client_->GetBitmap(display_);
            client_->SetPaintControl(pbVideoPhoto);
            client_->FitView(pbVideoPhoto->width(), pbVideoPhoto->height());
            started = true;
        }
    }
    stillControls();
    bNewPhoto->setEnabled(started);
    return started;
}

// The image and pointer are cleared under the lock before the client goes, so no later paint draws
// through a pointer into the freed client.
void TVideoPhotoPanel::StopVideo()
{
    {
        TCritLock lock(photoLock_);
        view_ = QImage();
        display_ = nullptr;
    }
    client_.reset();
    stillControls();
    bNewPhoto->setEnabled(false);
}

bool TVideoPhotoPanel::VideoOn() const
{
    return client_ && client_->Connected();
}

// The common part of the still layout; the zoom buttons are left as they are, and ShowStill hides
// them.
void TVideoPhotoPanel::stillControls()
{
    bNewPhoto->show();
    bFixPhoto->hide();
    pbVideoPhoto->hide();
    pbVideoPhoto->unsetCursor();
    imSavePhoto->show();
}

void TVideoPhotoPanel::ShowStill()
{
    stillControls();
    for (QPushButton* b : {bZoomPlus, bZoomMinus, bZoomDefault})
        b->hide();
    if (client_)
        client_->SetEditMode(false);
}

// Without running video the buttons are left as they are.
void TVideoPhotoPanel::EnablePhotoButtons()
{
    if (!VideoOn())
        return;
    bNewPhoto->setEnabled(true);
    bFixPhoto->setEnabled(true);
}

// Switches to the live layout. The box is raised over the label, and the zoom buttons are then
// raised over the box.
void TVideoPhotoPanel::bNewPhotoClick()
{
    bNewPhoto->hide();
    bFixPhoto->show();
    pbVideoPhoto->unsetCursor();
    pbVideoPhoto->show();
    pbVideoPhoto->raise();
    for (QPushButton* b : {bZoomPlus, bZoomMinus, bZoomDefault})
        b->raise();
    imSavePhoto->hide();
}

// copy() detaches the picture from view_, which the next paint draws over.
void TVideoPhotoPanel::bFixPhotoClick()
{
    QImage picture;
    {
        TCritLock lock(photoLock_);
        picture = view_.copy();
    }
    if (OnFixPhoto)
        OnFixPhoto(picture);
    ShowStill();
}

// Draws the client's crop scaled into view_, then draws view_ onto the box, so view_ keeps the
// last picture shown, which bFixPhotoClick copies. The lock is held for the whole paint. With no
// view_, before start or after stop, the box is filled black.
void TVideoPhotoPanel::pbVideoPhotoPaint()
{
    QPainter out(pbVideoPhoto);
    TCritLock lock(photoLock_);
    if (view_.isNull()) {
        out.fillRect(pbVideoPhoto->rect(), Qt::black);
        return;
    }
    if (display_ && !display_->isNull()) {
        QPainter p(&view_);
        p.drawImage(QRect(QPoint(0, 0), view_.size()), *display_);
    }
    out.drawImage(0, 0, view_);
}

// Shifts the client's scale by step and keeps its centre and view size; the scale never drops
// below 0, so 0.05 minus 0.1 gives 0.
void TVideoPhotoPanel::zoomBy(float step)
{
    if (!client_)
        return;
    int x, y, w, h;
    float scale;
    client_->GetView(x, y, scale, w, h);
    scale += step;
    if (scale < 0)
        scale = 0;
    client_->SetView(x, y, scale, w, h);
}

// The plus button lowers the client's scale and the minus button raises it, each by 0.1.
void TVideoPhotoPanel::bZoomPlusClick()
{
    zoomBy(-0.1f);
}

void TVideoPhotoPanel::bZoomMinusClick()
{
    zoomBy(0.1f);
}

// Restores the largest centred crop of the box's 240 by 320 shape.
void TVideoPhotoPanel::bZoomDefaultClick()
{
    if (client_)
        client_->FitView(pbVideoPhoto->width(), pbVideoPhoto->height());
}

void TVideoPhotoPanel::ppMenuPopup()
{
    miEditPhotoView->setChecked(client_ && client_->GetEditMode());
}

void TVideoPhotoPanel::miEditPhotoViewClick()
{
    // The action toggled its own check already when it was triggered from the menu.
    const bool on = client_ ? !client_->GetEditMode() : false;
    // The check is set explicitly so it matches the client's new mode however the action was
    // triggered. With no client, the mode is off.
    miEditPhotoView->setChecked(on);
    if (client_)
        client_->SetEditMode(on);
    // The zoom buttons and the pointing cursor show only in edit mode.
    for (QPushButton* b : {bZoomPlus, bZoomMinus, bZoomDefault})
        b->setVisible(on);
    if (on)
        pbVideoPhoto->setCursor(Qt::PointingHandCursor);
    else
        pbVideoPhoto->unsetCursor();
}

void TVideoPhotoPanel::miVideoOptionClick()
{
    if (client_)
        client_->ShowVideoOptions();
}

/*
 * The embeddable preview panel creates a hidden TrpPreviewForm, moves that window's page view into
 * itself, and forwards navigation, zoom and the tool-bar operations to the view and the window.
 * Connect hands the report to the window, picks the starting zoom mode and, when the panel sits
 * inside another top-level window, filters that window's wheel events so the wheel turns pages.
 * The file, print, edit and find operations reach the window only while connected() holds, that
 * is, while the view still shows the window's report. The destructor gives the pages back before
 * it deletes the window.
 */
#include "report/rpPreview.h"

#include "platform/controls/DialogPort.h"
#include "report/rpPreviewForm.h"
#include "report/rpReport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QWheelEvent>

// ---- the embeddable control ---------------------------------------------------------------------------

TrpPreview::TrpPreview(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFocusPolicy(Qt::StrongFocus);
    window_ = new TrpPreviewForm(this);
    // The form's constructor makes it delete itself on close. Here the panel owns it and deletes
    // it in the destructor, so closing it must not free it.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    TrpPageView* view = window_->PreviewPanel;
    // The window's keys stay with the window: the host's keys are the host's.
    view->removeEventFilter(window_);
    // The form filtered every child widget, including the ones inside the view, so each of those
    // filters is removed as well.
    for (QWidget* w : view->findChildren<QWidget*>())
        w->removeEventFilter(window_);
    auto* layout = new QHBoxLayout(this);
    // Margins equal to the frame width make the view fill the inside of the raised frame.
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->addWidget(view);
    // A right click in the view asks for the host's own menu; the returned bool tells the view
    // whether the host showed one.
    view->OnHostMenu = [this](const QPoint& at) { return popupHostMenu(at); };
    hostMenu_ = new QMenu(this);
    SetScrollBars(ssBoth);
}

TrpPreview::~TrpPreview()
{
    // The pages go back to the report first, while the view that holds them still exists.
    Disconnect();
    // The window goes while the page view it shows here is still there.
    delete window_;
}

TrpPageView* TrpPreview::View() const
{
    return window_->PreviewPanel;
}

bool TrpPreview::connected() const
{
    // A report that went, or took its pages back, is no longer the window's to act on.
    return View()->Report && View()->Report == window_->Report();
}

void TrpPreview::Connect(TrpReport* report)
{
    window_->Connect(report);
    TrpPageView* view = View();
    // LastZoomMode is a static of TrpPageView, shared by every view. Its values 1, 2 and 3 match
    // the ZoomMode numbers set by PageWidth, OnePage and TwoPages. Any other InitialZoom keeps the
    // last mode.
    switch (report->InitialZoom) {
    case pzPageWidth: TrpPageView::LastZoomMode = 1; break;
    case pzOnePage: TrpPageView::LastZoomMode = 2; break;
    case pzTwoPages: TrpPageView::LastZoomMode = 3; break;
    default: break;
    }
    view->CurrentPage = 1;
    view->RedrawAll();
    // On a host window the window's wheel turns the pages, three lines a step.
    QWidget* host = window();
    // The filter moves when the panel ends up in a different top-level window. A panel that is
    // itself the top-level window installs none. hostWithFilter_ is a QPointer, so a host that was
    // deleted reads as null.
    if (host != this && host != hostWithFilter_) {
        if (hostWithFilter_)
            hostWithFilter_->removeEventFilter(this);
        host->installEventFilter(this);
        hostWithFilter_ = host;
        view->WheelFactor = 3;
    }
}

bool TrpPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The event is consumed whenever pages exist, even with a zero delta. For example, a delta y
    // of +120 turns to the page before.
    if (watched == hostWithFilter_ && event->type() == QEvent::Wheel && View()->PageCount() > 0) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() > 0)
            View()->FormMouseWheelUp();
        else if (wheel->angleDelta().y() < 0)
            View()->FormMouseWheelDown();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

bool TrpPreview::popupHostMenu(const QPoint& globalPos)
{
    QWidget* host = window();
    if (host == this)
        return false;
    switch (host->contextMenuPolicy()) {
    case Qt::ActionsContextMenu:
        if (host->actions().isEmpty())
            return false;
        // The menu is rebuilt on each call from the host's current actions.
        hostMenu_->clear();
        hostMenu_->addActions(host->actions());
        ctl::PopupMenu(*hostMenu_, globalPos);
        return true;
    case Qt::CustomContextMenu:
        // The position is mapped into the host's coordinates, as that signal expects.
        emit host->customContextMenuRequested(host->mapFromGlobal(globalPos));
        return true;
    default:
        return false;
    }
}

void TrpPreview::Disconnect()
{
    View()->ConnectBack();
}

int TrpPreview::Page() const
{
    return View()->CurrentPage;
}

void TrpPreview::SetPage(int page)
{
    // Out-of-range pages are ignored. With zero pages every page is rejected, and Next on the last
    // page does nothing.
    if (page < 1 || page > AllPages())
        return;
    View()->CurrentPage = page;
    View()->SetToCurPage();
    View()->ShowPageNum();
}

int TrpPreview::AllPages() const
{
    return View()->PageCount();
}

double TrpPreview::Zoom() const
{
    // A ZoomFactor of 1.5 reads as 150.
    return View()->ZoomFactor * 100;
}

void TrpPreview::SetZoom(double percent)
{
    View()->ZoomFactor = percent / 100;
    // Mode 0 keeps the fixed factor when the view is resized, instead of fitting the page again.
    View()->ZoomMode = 0;
    View()->FormResize();
    View()->PBox->update();
}

void TrpPreview::SetScrollBars(TrpScrollStyle style)
{
    scrollBars_ = style;
    View()->SetScrollBars(style);
}

void TrpPreview::OnePage()
{
    View()->ZoomMode = 2;
    View()->FormResize();
}

void TrpPreview::TwoPages()
{
    View()->ZoomMode = 3;
    View()->FormResize();
}

void TrpPreview::PageWidth()
{
    View()->ZoomMode = 1;
    View()->FormResize();
}

void TrpPreview::First()
{
    SetPage(1);
}

void TrpPreview::Next()
{
    SetPage(Page() + 1);
}

void TrpPreview::Prev()
{
    SetPage(Page() - 1);
}

void TrpPreview::Last()
{
    SetPage(AllPages());
}

void TrpPreview::SaveToFile(const QString& fileName)
{
    if (connected())
        window_->SaveToFile(fileName);
}

void TrpPreview::LoadFromFile(const QString& fileName)
{
    if (connected())
        window_->LoadFromFile(fileName);
}

void TrpPreview::Print()
{
    if (connected())
        window_->PrintBtnClick();
}

void TrpPreview::Edit()
{
    if (connected())
        window_->EditBtnClick();
}

void TrpPreview::Find()
{
    if (connected())
        window_->FindBtnClick();
}

void TrpPreview::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The view is laid out again to fit the new size.
    View()->FormResize();
}

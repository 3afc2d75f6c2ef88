#pragma once
// The preview control that host windows embed (the journal's report windows).
#include "report/rpPageView.h"

#include <QFrame>
#include <QPointer>

class QMenu;
class TrpReport;
class TrpPreviewForm;

// The panel a host window places where it wants the pages. It owns a preview window that stays hidden,
// whose page view it shows in itself; the window's tool-bar actions are its operations, and neither the
// tool bar nor the window's keys are reachable here.
class TrpPreview : public QFrame {
public:
    explicit TrpPreview(QWidget* parent = nullptr);
    ~TrpPreview() override;

    void Connect(TrpReport* report);
    // Gives the pages back to the report (also done when the control goes).
    void Disconnect();
    int Page() const;
    void SetPage(int page);
    int AllPages() const;
    double Zoom() const;
    void SetZoom(double percent);
    TrpScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TrpScrollStyle style);
    void OnePage();
    void TwoPages();
    void PageWidth();
    void First();
    void Next();
    void Prev();
    void Last();
    // The preview window's tool-bar actions on the connected report: each runs on the report's own pages
    // (given back, then taken again). Saving always writes a ".rpp" prepared report; printing asks the print
    // dialog; editing the current page needs a designer and a report that lets its pages be edited; finding
    // asks for the text and moves the view to it.
    void SaveToFile(const QString& fileName);
    void LoadFromFile(const QString& fileName);
    void Print();
    void Edit();
    void Find();

    TrpPreviewForm* Window() const { return window_; }
    TrpPageView* View() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The host window's own pop-up menu at the point: its actions when it shows them as its context menu,
    // its custom menu signal when it has one. False when it has neither.
    bool popupHostMenu(const QPoint& globalPos);
    // A report is connected: its pages are shown here.
    bool connected() const;
    TrpPreviewForm* window_;
    QPointer<QWidget> hostWithFilter_;
    QMenu* hostMenu_ = nullptr;
    TrpScrollStyle scrollBars_ = ssBoth;
};

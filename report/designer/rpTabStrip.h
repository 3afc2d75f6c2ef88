#pragma once
// The designer's page tabs: one tab per page, wrapped onto as many rows as the width needs, so that every
// page stays in sight however many there are. The window lays the page out below the strip's height for
// its width (heightForWidth).
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>

class TrpTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TrpTabStrip(QWidget* parent = nullptr);

    int count() const { return int(texts_.size()); }
    int addTab(const QString& text);
    void removeTab(int index);
    QString tabText(int index) const { return texts_.value(index); }
    void setTabText(int index, const QString& text);
    int currentIndex() const { return current_; }
    // Chooses the tab; currentChanged follows when it changed.
    void setCurrentIndex(int index);
    // Where the tab lies in the strip at its present width.
    QRect tabRect(int index) const;
    int rowCount() const;
    // The tab under the point, -1 for none.
    int tabAt(QPoint at) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The rows changed: the window lays itself out again (called also while the signals are blocked,
    // as the window blocks them when it renames its tabs).
    std::function<void()> OnRowsChanged;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tabs laid out in rows for a width; rows from the top.
    QList<QRect> layout(int width, int* rows = nullptr) const;
    int tabWidth(const QString& text) const;
    int rowHeight() const;
    void relayout();

    QStringList texts_;
    int current_ = -1;
    QList<QRect> rects_;
    int rows_ = 0;
};

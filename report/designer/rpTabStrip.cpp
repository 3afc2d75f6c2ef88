/*
 * Draws the page tabs as a strip that wraps onto extra rows. Tab rectangles are computed by layout
 * for a width and cached in rects_ by relayout on each resize or text change. Painting and hit
 * testing read only that cache. Adding, removing and clicking tabs keep current_ within range and
 * emit currentChanged when the chosen tab or its page changes. OnRowsChanged reports a change in
 * the number of rows, so the owner can lay itself out again.
 */
#include "report/designer/rpTabStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {
constexpr int padding = 8;  // each side of a tab's text
constexpr int gap = 2;      // above the first row
}

TrpTabStrip::TrpTabStrip(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int TrpTabStrip::tabWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + 2 * padding;
}

int TrpTabStrip::rowHeight() const
{
    // Each row adds 8 px to the font height; with a 13 px font a row is 21 px tall.
    return fontMetrics().height() + 8;
}

QList<QRect> TrpTabStrip::layout(int width, int* rows) const
{
    QList<QRect> rects;
    int x = 0, row = 0;
    const int h = rowHeight();
    for (const QString& text : texts_) {
        // A tab is never wider than the strip, and never narrower than 1 px even at width 0, so
        // one tab always fits a row.
        const int w = std::min(tabWidth(text), std::max(1, width));
        // A tab wraps only when it is not first on its row. Example: at width 100, tabs of 60 and
        // 50 go on rows 0 and 1, since 60+50 exceeds 100.
        if (x > 0 && x + w > width) {
            x = 0;
            ++row;
        }
        rects.append(QRect(x, gap + row * h, w, h));
        x += w;
    }
    if (rows)
        *rows = texts_.isEmpty() ? 1 : row + 1;
    return rects;
}

int TrpTabStrip::heightForWidth(int width) const
{
    int rows = 1;
    layout(width, &rows);
    // The extra pixel holds the baseline that paintEvent draws along the bottom edge. Example: two
    // 21 px rows give 2+42+1 = 45.
    return gap + rows * rowHeight() + 1;
}

QSize TrpTabStrip::sizeHint() const
{
    return QSize(width() > 0 ? width() : 200, heightForWidth(width() > 0 ? width() : 200));
}

QSize TrpTabStrip::minimumSizeHint() const
{
    return QSize(1, gap + rowHeight() + 1);
}

void TrpTabStrip::relayout()
{
    // rows_ starts at 0, so the first relayout always differs and calls OnRowsChanged.
    const int rows = rows_;
    rects_ = layout(width(), &rows_);
    update();
    // OnRowsChanged is a plain callback and not a signal, so blocking the widget's signals does
    // not silence it.
    if (rows != rows_ && OnRowsChanged)
        OnRowsChanged();
}

void TrpTabStrip::resizeEvent(QResizeEvent*)
{
    relayout();
}

int TrpTabStrip::rowCount() const
{
    int rows = 1;
    // The row count is recomputed from the present width instead of read from rows_, so it is
    // right even before the first resize.
    layout(width(), &rows);
    return rows;
}

QRect TrpTabStrip::tabRect(int index) const
{
    // An out-of-range index gives an empty QRect.
    return rects_.value(index);
}

int TrpTabStrip::tabAt(QPoint at) const
{
    for (int i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(at))
            return i;
    return -1;
}

int TrpTabStrip::addTab(const QString& text)
{
    texts_.append(text);
    // Only the first tab becomes current automatically; later tabs leave the choice alone.
    if (current_ < 0)
        current_ = 0;
    // The strip is laid out again before the signal so that receivers asking for tabRect see the
    // new tab.
    relayout();
    if (current_ == 0 && texts_.size() == 1)
        emit currentChanged(0);
    return int(texts_.size()) - 1;
}

void TrpTabStrip::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    texts_.removeAt(index);
    const int was = current_;
    if (texts_.isEmpty())
        current_ = -1;
    else if (index < current_ || current_ >= count())
        current_ = std::max(0, current_ - 1);
    relayout();
    // The signal also fires when the current tab itself was removed but the index stayed the same,
    // because a different page now sits at that index.
    if (current_ != was || index == was)
        emit currentChanged(current_);
}

void TrpTabStrip::setTabText(int index, const QString& text)
{
    if (index < 0 || index >= count() || texts_[index] == text)
        return;
    texts_[index] = text;
    relayout();
}

void TrpTabStrip::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    // Choosing a tab changes no geometry, so repainting is enough without relayout.
    update();
    emit currentChanged(index);
}

void TrpTabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    const int bottom = height() - 1;
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, bottom, width() - 1, bottom);
    for (int i = 0; i < rects_.size(); ++i) {
        const QRect r = rects_[i].adjusted(0, 0, -1, -1);
        const bool current = i == current_;
        // The current tab gets the base colour and no bottom edge, so it opens onto the page below
        // it.
        p.fillRect(r, pal.color(current ? QPalette::Base : QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.topLeft());
        p.drawLine(r.topLeft(), r.topRight());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.topRight(), r.bottomRight());
        if (!current)
            p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, fontMetrics().elidedText(texts_[i], Qt::ElideRight, r.width() - 2));
        if (current && hasFocus()) {
            QRect focus = r.adjusted(3, 3, -3, -3);
            p.setPen(QPen(pal.color(QPalette::ButtonText), 1, Qt::DotLine));
            p.drawRect(focus);
        }
    }
}

void TrpTabStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    // A left click outside every tab changes nothing.
    const int i = tabAt(e->position().toPoint());
    if (i >= 0)
        setCurrentIndex(i);
}

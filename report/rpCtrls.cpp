/*
 * Implements the speed-button family. TButtonGlyph cuts a multi-cell source bitmap into per-state
 * images and caches each one in a TGlyphList, which TGlyphCache shares among all glyphs of the
 * same cell size. TrpSpeedButton keeps a state_ driven by the mouse handlers; paintEvent picks the
 * state to draw, fetches that image from the glyph, and lays out glyph and caption by margin and
 * spacing. Buttons with the same non-zero group index under one parent release each other through
 * updateGroup and ButtonPressed. The separator takes its orientation from rpToolBarControlAlign.
 */
#include "report/rpCtrls.h"

#include "report/rpStrings.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>

namespace {

// The process-wide count of buttons in existence.
int g_buttons = 0;

QList<TGlyphList*>& glyphLists()
{
    // The lists are owned here: GetList creates them with new, and ReturnList deletes one once its
    // count reaches zero.
    static QList<TGlyphList*> lists;
    return lists;
}

QRgb faceColor(const QWidget* w)
{
    // The face colour is the palette's Button role, so fills follow the widget's palette.
    return w->palette().color(QPalette::Button).rgb();
}

// The 8 x 8 pattern of a button held down in a group: white where row and column have the same parity.
QBrush patternBrush(QRgb face)
{
    // Example: pixels (0,0) and (1,1) are white and (1,0) is the face colour, which gives a
    // checkerboard.
    QImage pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, (x % 2) == (y % 2) ? qRgb(255, 255, 255) : face);
    return QBrush(pattern);
}

} // namespace

// ---- glyph lists --------------------------------------------------------------------------------------

int TGlyphList::Add(const QImage& image)
{
    // The lowest freed slot is reused before the list grows; with used_ [true, false, true] the
    // next Add returns 1. Indices stay stable because Delete never shifts slots.
    int slot = int(used_.indexOf(false));
    if (slot < 0) {
        slot = int(used_.size());
        used_.append(true);
        images_.append(image);
    } else {
        used_[slot] = true;
        images_[slot] = image;
    }
    // count_ counts live slots only, and ReturnList uses it to decide whether the list goes.
    ++count_;
    return slot;
}

void TGlyphList::Delete(int index)
{
    // Out-of-range or already freed indices are ignored, so a second Delete leaves count_
    // unchanged.
    if (index < 0 || index >= used_.size() || !used_[index])
        return;
    used_[index] = false;
    // The image is released while the slot stays in place for reuse.
    images_[index] = QImage();
    --count_;
}

TGlyphList* TGlyphCache::GetList(int width, int height)
{
    auto& lists = glyphLists();
    // Lists are matched by exact cell size; a miss appends a new, empty list.
    for (int i = int(lists.size()) - 1; i >= 0; --i) // newest first
        if (lists[i]->Width == width && lists[i]->Height == height)
            return lists[i];
    lists.append(new TGlyphList(width, height));
    return lists.last();
}

void TGlyphCache::ReturnList(TGlyphList* list)
{
    // A null list, or one still holding images, is kept.
    if (list && list->Count() == 0) {
        glyphLists().removeOne(list);
        delete list;
    }
}

// ---- button glyph -------------------------------------------------------------------------------------

TButtonGlyph::~TButtonGlyph()
{
    invalidate();
}

void TButtonGlyph::invalidate()
{
    if (list_) {
        // Every cached state image is freed and its index reset to -1; the list is then handed
        // back, which deletes it if it has fallen empty.
        for (int& i : indices_) {
            if (i >= 0)
                list_->Delete(i);
            i = -1;
        }
        TGlyphCache::ReturnList(list_);
        list_ = nullptr;
    }
    // Also runs when no list was taken, so all indices are -1 after invalidate.
    indices_.fill(-1);
}

void TButtonGlyph::SetGlyph(const QImage& glyph)
{
    // The cached images came from the old bitmap, so they are dropped before it is replaced.
    invalidate();
    glyph_ = glyph.convertToFormat(QImage::Format_RGB32);
    if (OnChange)
        OnChange();
}

void TButtonGlyph::SetNumGlyphs(int n)
{
    // Counts outside 1 to 4 are clamped, and an unchanged count keeps the cached images.
    n = std::clamp(n, 1, 4);
    if (n == numGlyphs_)
        return;
    invalidate();
    numGlyphs_ = n;
    if (OnChange)
        OnChange();
}

QImage TButtonGlyph::StateImage(TrpButtonState state)
{
    // Without a down cell (fewer than three cells), the down state uses the up image and its cache
    // slot.
    if (state == fbsDown && numGlyphs_ < 3)
        state = fbsUp;
    if (glyph_.isNull())
        return QImage();
    // indices_ is indexed by the state value, 0 to 4; a cached image is returned without being
    // remade.
    if (indices_[state] >= 0)
        return list_->Image(indices_[state]);
    // Cells are equal slices of the bitmap's width: a 64-pixel bitmap with four cells gives
    // 16-pixel cells. A bitmap narrower than its cell count gives w 0 and a null image.
    const int w = glyph_.width() / numGlyphs_;
    const int h = glyph_.height();
    if (w <= 0)
        return QImage();
    // A state uses its own cell only if the bitmap has that many cells, and inactive always starts
    // from the up cell. With two cells, disabled uses cell 1 and exclusive falls back to cell 0.
    const int cellNo = state < numGlyphs_ && state != fbsInactive ? int(state) : 0;
    const QImage cell = glyph_.copy(cellNo * w, 0, w, h);
    // A fixed light grey, not the palette colour, is baked into the cached images.
    const QRgb face = qRgb(192, 192, 192);
    QImage made;
    switch (state) {
    case fbsDisabled:
        // A one-cell glyph has no disabled cell, so its shape is embossed; a bitmap with its own
        // disabled cell gets only its transparent pixels filled with the face colour.
        if (numGlyphs_ < 2) {
            made = rpEmbossedImage(cell, TransparentColor, face, qRgb(255, 255, 255), qRgb(128, 128, 128));
        } else {
            made = cell;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb c = made.pixel(x, y) & 0xFFFFFF;
                    if (c == (qRgb(255, 255, 255) & 0xFFFFFF))
                        made.setPixel(x, y, qRgb(255, 255, 255));
                    else if (c == (qRgb(128, 128, 128) & 0xFFFFFF))
                        made.setPixel(x, y, qRgb(128, 128, 128));
                    else if (c == (TransparentColor & 0xFFFFFF))
                        made.setPixel(x, y, face);
                }
        }
        break;
    case fbsInactive:
        made = rpInactiveImage(cell, TransparentColor, face);
        break;
    default: {
        // Masked by the transparent colour: those pixels let the face show through.
        made = cell.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((made.pixel(x, y) & 0xFFFFFF) == (TransparentColor & 0xFFFFFF))
                    made.setPixel(x, y, 0);
        break;
    }
    }
    // The list is taken on first need, sized by the cell, so glyphs of one cell size share it.
    if (!list_)
        list_ = TGlyphCache::GetList(w, h);
    // The image is cached under the state after the down-to-up remap, so both requests hit the
    // same slot.
    indices_[state] = list_->Add(made);
    return made;
}

QImage rpInactiveImage(const QImage& cell, QRgb transparent, QRgb face)
{
    QImage out = cell.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            QRgb c = out.pixel(x, y);
            // Transparent pixels become the face colour first, which then exempts them from the
            // grey step.
            if ((c & 0xFFFFFF) == (transparent & 0xFFFFFF))
                c = face;
            if ((c & 0xFFFFFF) != (face & 0xFFFFFF)) {
                // The weights sum to 256, so the shift yields a level from 0 to 255; pure red
                // gives (255 * 77) >> 8 = 76.
                const int g = (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8;
                c = qRgb(g, g, g);
            }
            out.setPixel(x, y, c);
        }
    return out;
}

QImage rpEmbossedImage(const QImage& cell, QRgb transparent, QRgb face, QRgb highlight, QRgb shadow)
{
    // The mask: black where the glyph draws, the transparent colour and white are background. Its
    // shape goes down in the highlight colour at (1, 1), then in the shadow colour in place.
    const int w = cell.width(), h = cell.height();
    auto shape = [&](int x, int y) {
        // Points outside the cell count as background, so the lookups at x - 1 and y - 1 on the
        // first row and column stay in bounds.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;
        const QRgb c = cell.pixel(x, y) & 0xFFFFFF;
        return c != (transparent & 0xFFFFFF) && c != 0xFFFFFF;
    };
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(face);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Shadow wins where the shape and its copy shifted one pixel down and right overlap,
            // so highlight shows only where that copy sticks out past the shape.
            if (shape(x, y))
                out.setPixel(x, y, shadow);
            else if (shape(x - 1, y - 1))
                out.setPixel(x, y, highlight);
        }
    return out;
}

// ---- speed button -------------------------------------------------------------------------------------

TrpSpeedButton::TrpSpeedButton(QWidget* parent) : QWidget(parent)
{
    // Opaque painting holds because paintEvent fills the whole rectangle first; mouse tracking
    // lets mouseMoveEvent run with no button held.
    resize(22, 22);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Any change of glyph or cell count repaints the button.
    glyph_.OnChange = [this] { update(); };
    ++g_buttons;
}

TrpSpeedButton::~TrpSpeedButton()
{
    --g_buttons;
}

void TrpSpeedButton::DrawGlyph(QPainter& painter, int x, int y, bool enabled)
{
    const QImage image = glyph_.StateImage(enabled ? fbsUp : fbsDisabled);
    if (image.isNull())
        return;
    // The face is filled first because the transparent pixels of the up image have alpha 0.
    painter.fillRect(x, y, image.width(), image.height(), QColor(faceColor(this)));
    painter.drawImage(x, y, image);
}

void TrpSpeedButton::SetDown(bool down)
{
    // Outside a group, a button can never stay down.
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    // A down button in a group that forbids all-up cannot be raised directly; only another member
    // going down releases it.
    if (down_ && !allowAllUp_)
        return;
    down_ = down;
    // state_ follows down_, so paintEvent draws a down button with the exclusive look.
    state_ = down ? fbsExclusive : fbsUp;
    update();
    // Only going down notifies the rest of the group.
    if (down)
        updateGroup();
}

void TrpSpeedButton::SetFlat(bool flat)
{
    if (flat != flat_) {
        flat_ = flat;
        update();
    }
}

void TrpSpeedButton::SetGroupIndex(int index)
{
    // A new group index is pushed to the group's other buttons; updateGroup returns at once for
    // index 0.
    if (index != groupIndex_) {
        groupIndex_ = index;
        updateGroup();
    }
}

void TrpSpeedButton::SetAllowAllUp(bool allow)
{
    if (allow != allowAllUp_) {
        allowAllUp_ = allow;
        updateGroup();
    }
}

void TrpSpeedButton::SetLayout(TrpButtonLayout layout)
{
    if (layout != layout_) {
        layout_ = layout;
        update();
    }
}

void TrpSpeedButton::SetMargin(int margin)
{
    // A margin of -1 means centre automatically (see paintEvent); values below -1 are ignored.
    if (margin >= -1 && margin != margin_) {
        margin_ = margin;
        update();
    }
}

void TrpSpeedButton::SetSpacing(int spacing)
{
    if (spacing != spacing_) {
        spacing_ = spacing;
        update();
    }
}

void TrpSpeedButton::SetInactiveGrayed(bool grayed)
{
    if (grayed != grayedInactive_) {
        grayedInactive_ = grayed;
        update();
    }
}

void TrpSpeedButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    // The previous key letter is released before the new one is grabbed; a caption without a
    // mnemonic leaves shortcutId_ at 0.
    if (shortcutId_ != 0)
        releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (!key.isEmpty())
        shortcutId_ = grabShortcut(key);
    update();
}

void TrpSpeedButton::Click()
{
    if (OnClick)
        OnClick();
}

bool TrpSpeedButton::event(QEvent* event)
{
    // The shortcut event is consumed even when the button is disabled; only the click is skipped.
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        if (isEnabled())
            Click();
        return true;
    }
    return QWidget::event(event);
}

// Tells the buttons of the same parent and group that this one went down.
void TrpSpeedButton::updateGroup()
{
    // Group 0 means no group; siblings are found among the parent's children by dynamic_cast.
    if (groupIndex_ == 0 || !parentWidget())
        return;
    for (QObject* o : parentWidget()->children())
        if (auto* b = dynamic_cast<TrpSpeedButton*>(o); b && b != this)
            b->ButtonPressed(groupIndex_, this);
}

void TrpSpeedButton::ButtonPressed(int groupIndex, TrpSpeedButton* sender)
{
    if (groupIndex != groupIndex_ || sender == this)
        return;
    // A sender that is down releases this button, bypassing SetDown's all-up check.
    if (sender->down_ && down_) {
        down_ = false;
        state_ = fbsUp;
        update();
    }
    // Every member takes the sender's all-up rule, so setting it on one button sets it for the
    // whole group.
    allowAllUp_ = sender->allowAllUp_;
}

void TrpSpeedButton::paintEvent(QPaintEvent*)
{
    // Order of rules: a flat, enabled button the mouse is away from shows the inactive picture
    // when grayedInactive_ is set; being disabled overrides everything; a stored disabled state on
    // an enabled button falls back to exclusive or up.
    TrpButtonState paintState = state_;
    if (grayedInactive_ && isEnabled() && flat_ && !mouseIn_)
        paintState = fbsInactive;
    if (!isEnabled()) {
        paintState = fbsDisabled;
        // A disabled button drops any drag in progress.
        dragging_ = false;
    } else if (paintState == fbsDisabled) {
        paintState = down_ && groupIndex_ != 0 ? fbsExclusive : fbsUp;
    }
    painted_ = paintState;
    const QRgb face = faceColor(this);
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, QColor(face));
    if (flat_) {
        // A flat button only shifts its content when pressed; its border is drawn last, over the
        // content.
        if (paintState == fbsDown)
            r.translate(1, 1);
    } else {
        // A raised button has light top-left and dark bottom-right edges; pressed ones swap them
        // and shift the content by one pixel.
        const bool pressed = paintState == fbsDown || paintState == fbsExclusive;
        p.setPen(pressed ? palette().color(QPalette::Dark) : palette().color(QPalette::Light));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(pressed ? palette().color(QPalette::Light) : palette().color(QPalette::Dark));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        if (pressed)
            r.translate(1, 1);
    }
    // A flat button shows the held-down pattern only while the mouse is away from it; a raised one
    // shows it whenever it paints exclusive.
    const bool pattern = flat_ ? (isEnabled() && !mouseIn_ && (state_ == fbsExclusive)) : paintState == fbsExclusive;
    if (pattern)
        p.fillRect(rect().adjusted(1, 1, -1, -1), patternBrush(face));

    // Glyph and caption: centred along the layout axis with the margin and spacing rules.
    const QImage image = glyph_.StateImage(paintState);
    const QSize g = image.isNull() ? QSize() : image.size();
    const QSize t = caption_.isEmpty() ? QSize() : fontMetrics().size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption_);
    const bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    const int along = horizontal ? r.width() : r.height();
    const int gl = horizontal ? g.width() : g.height();
    const int tl = horizontal ? t.width() : t.height();
    // Spacing counts only when both a glyph and a caption are present.
    int spacing = (image.isNull() || caption_.isEmpty()) ? 0 : spacing_;
    int margin = margin_;
    // Example: a 22-pixel button with a 16-pixel glyph, no caption, margin -1 and spacing 4 gives
    // spacing 0 and margin (22 - 16) / 2 = 3. When both are -1, the free length is split into
    // three equal parts.
    if (margin == -1 && spacing_ == -1) {
        margin = spacing = std::max(0, along - gl - tl) / 3;
    } else if (margin == -1) {
        margin = std::max(0, (along - gl - tl - spacing) / 2);
    } else if (spacing_ == -1) {
        spacing = std::max(0, (along - margin - gl - tl) / 2);
    }
    int gx = 0, gy = 0, tx = 0, ty = 0;
    switch (layout_) {
    case blGlyphLeft: gx = margin; tx = gx + gl + spacing; break;
    // Right and bottom layouts measure the margin from the far edge and place the caption before
    // the glyph.
    case blGlyphRight: gx = r.width() - margin - gl; tx = gx - spacing - tl; break;
    case blGlyphTop: gy = margin; ty = gy + gl + spacing; break;
    case blGlyphBottom: gy = r.height() - margin - gl; ty = gy - spacing - tl; break;
    }
    // Across the layout axis, glyph and caption are each centred on their own.
    if (horizontal) {
        gy = (r.height() - g.height()) / 2;
        ty = (r.height() - t.height()) / 2;
    } else {
        gx = (r.width() - g.width()) / 2;
        tx = (r.width() - t.width()) / 2;
    }
    if (!image.isNull())
        p.drawImage(r.left() + gx, r.top() + gy, image);
    if (!caption_.isEmpty()) {
        const QRect textRect(r.left() + tx, r.top() + ty, t.width(), t.height());
        if (isEnabled()) {
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption_);
        } else {
            // A disabled caption is drawn etched: white offset by one pixel, then grey on top.
            p.setPen(Qt::white);
            p.drawText(textRect.translated(1, 1), Qt::TextShowMnemonic, caption_);
            p.setPen(QColor(128, 128, 128));
            p.drawText(textRect, Qt::TextShowMnemonic, caption_);
        }
    }
    // A flat button's border appears only on hover or while held exclusive, and it is sunken when
    // the button is down.
    if (flat_ && isEnabled() && (mouseIn_ || state_ == fbsExclusive)) {
        const bool sunken = state_ == fbsDown || state_ == fbsExclusive;
        p.setPen(sunken ? palette().color(QPalette::Dark) : palette().color(QPalette::Light));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(sunken ? palette().color(QPalette::Light) : palette().color(QPalette::Dark));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
}

void TrpSpeedButton::mousePressEvent(QMouseEvent* event)
{
    // The handler runs for any mouse button, before the enabled check.
    if (OnMouseDown) {
        const QPoint at = event->position().toPoint();
        OnMouseDown(event->button(), event->modifiers(), at.x(), at.y());
    }
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    dragging_ = true;
    // A group button that is already down keeps its exclusive look while pressed.
    if (!down_) {
        state_ = fbsDown;
        update();
    }
}

void TrpSpeedButton::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        const QPoint at = event->position().toPoint();
        OnMouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
    }
    if (!dragging_)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Dragging out of an up button raises it again and dragging back in lowers it; a down button
    // stays exclusive either way.
    const TrpButtonState s = inside ? (down_ ? fbsExclusive : fbsDown) : (down_ ? fbsExclusive : fbsUp);
    if (s != state_) {
        state_ = s;
        update();
    }
}

void TrpSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp) {
        const QPoint at = event->position().toPoint();
        OnMouseUp(event->button(), event->modifiers(), at.x(), at.y());
    }
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    const QPoint pos = event->position().toPoint();
    const bool inside = pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() <= height();
    // An ungrouped button always comes back up; mouseIn_ is cleared here and, for flat buttons,
    // set again from the release point below.
    if (groupIndex_ == 0) {
        state_ = fbsUp;
        mouseIn_ = false;
    } else if (inside) {
        // Inside a group, the release toggles down_ subject to SetDown's all-up rule, and state_
        // then follows down_.
        SetDown(!down_);
        state_ = down_ ? fbsExclusive : fbsUp;
    } else {
        state_ = down_ ? fbsExclusive : fbsUp;
    }
    if (flat_)
        mouseIn_ = inside;
    update();
    // Click runs only for a release inside the button, after the repaint request.
    if (inside)
        Click();
}

void TrpSpeedButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a down button that has a handler runs only OnDblClick; otherwise it counts
    // as another press.
    if (down_ && OnDblClick)
        OnDblClick();
    else
        mousePressEvent(event);
}

void TrpSpeedButton::enterEvent(QEnterEvent*)
{
    // Hover tracking applies only to flat, enabled buttons, and each entry or exit is reported
    // once.
    if (!flat_ || !isEnabled() || mouseIn_)
        return;
    if (OnMouseEnter)
        OnMouseEnter();
    mouseIn_ = true;
    update();
}

void TrpSpeedButton::leaveEvent(QEvent*)
{
    if (!flat_ || !isEnabled() || !mouseIn_)
        return;
    if (OnMouseLeave)
        OnMouseLeave();
    mouseIn_ = false;
    update();
}

void TrpSpeedButton::changeEvent(QEvent* event)
{
    // Enabling or disabling repaints, because paintEvent derives the disabled state from
    // isEnabled.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---- tool-bar controls --------------------------------------------------------------------------------

Qt::Alignment rpToolBarControlAlign(const QWidget* control)
{
    // The dock is the control's grandparent; a missing parent or a property that is neither left
    // nor right gives AlignLeft.
    const QWidget* bar = control->parentWidget();
    const QWidget* dock = bar ? bar->parentWidget() : nullptr;
    if (dock) {
        const int align = dock->property("rpAlign").toInt();
        if (align == Qt::AlignLeft || align == Qt::AlignRight)
            return Qt::AlignTop;
    }
    return Qt::AlignLeft;
}

TrpTBButton::TrpTBButton(QWidget* parent) : TrpSpeedButton(parent)
{
    SetFlat(true);
}

TrpTBSeparator::TrpTBSeparator(QWidget* parent) : QWidget(parent)
{
    resize(8, 8);
}

void TrpTBSeparator::SetDrawBevel(bool draw)
{
    drawBevel_ = draw;
    update();
}

void TrpTBSeparator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (!drawBevel_)
        return;
    const QColor shadow = palette().color(QPalette::Dark), highlight = palette().color(QPalette::Light);
    // In a column the etched line runs horizontally through the middle, otherwise vertically; it
    // is dark one pixel before the centre and light on it.
    if (rpToolBarControlAlign(this) == Qt::AlignTop) { // a line across a column
        p.setPen(shadow);
        p.drawLine(2, height() / 2 - 1, width() - 2, height() / 2 - 1);
        p.setPen(highlight);
        p.drawLine(2, height() / 2, width() - 2, height() / 2);
    } else {
        p.setPen(shadow);
        p.drawLine(width() / 2 - 1, 2, width() / 2 - 1, height() - 2);
        p.setPen(highlight);
        p.drawLine(width() / 2, 2, width() / 2, height() - 2);
    }
}

TrpTBPanel::TrpTBPanel(QWidget* parent) : QWidget(parent)
{
    resize(8, 8);
}

void TrpTBPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

int rpMessageBox(const QString& text, const QString& caption, unsigned flags)
{
    // rpLanguage sets the language of the box's buttons.
    return ctl::MessageBox(text, caption, flags, rpLanguage);
}

/*
 * Implements the edit button control's press, auto-repeat, release and painting, the button
 * descriptions with their collection, and helpers over variants and data-set fields. A press
 * records the half under the pointer and calls OnDown; for an up-down button timer_ then calls
 * OnDown again until the button is no longer down or the handler clears autoRepeat, and a release
 * stops it and may call OnClick. Every setter of TEditButtonEx goes through Changed to
 * TEditButtonsEx::Update and so to OnChange. The field helpers resolve ';'-separated names through
 * GetFieldsProperty, which throws on any name it cannot find.
 */
#include "grid/ToolCtrlsEx.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Edge.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace {
constexpr int FirstRepeatMs = 400;
constexpr int RepeatMs = 100;
} // namespace

qint64 SteadyClockMs()
{
    // Started on the first call only, so the result counts milliseconds from that first call.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

int GetDefaultFlatButtonWidth()
{
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: font height 16 gives lround(10.67) = 11, already odd; a 16-pixel scroll bar limits
    // it to 15, so 11. Height 15 gives 10, made 9. Never below 1.
    int w = int(std::lround(QFontMetrics(QApplication::font()).height() * 2.0 / 3.0));
    if (w % 2 == 0)
        --w;
    return std::max(1, std::min(w, scrollBar % 2 ? scrollBar : scrollBar - 1));
}

int FlatButtonWidth()
{
    // Taken on first use and kept: a later font or style change does not alter it.
    static const int width = GetDefaultFlatButtonWidth();
    return width;
}

TEditButtonControlEx::TEditButtonControlEx(QWidget* parent) : QWidget(parent)
{
    resize(10, 17);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
}

void TEditButtonControlEx::SetStyle(TEditButtonStyleEx s)
{
    style_ = s;
    update();
}

void TEditButtonControlEx::SetAlwaysDown(bool v)
{
    alwaysDown_ = v;
    // Held down as bsExclusive with the upper half; turning it off returns to bsUp with no half.
    state_ = v ? bsExclusive : bsUp;
    half_ = v ? 1 : 0;
    update();
}

int TEditButtonControlEx::halfAt(int y) const
{
    // Any other style is one whole face, reported as half 1. Example: height 17 gives half 8: y 0
    // to 7 is 1, y 9 to 16 is 2, and y 8 is 0.
    if (style_ != ebsUpDownEx)
        return 1;
    const int half = height() / 2;
    if (y < half)
        return 1;
    if (y >= height() - half)
        return 2;
    return 0;  // the middle line of an odd height
}

void TEditButtonControlEx::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (!alwaysDown_)
        state_ = bsDown;
    noClick_ = false;
    half_ = halfAt(int(e->position().y()));
    update();
    // A press on the middle line shows the button down but calls no OnDown and starts no timer.
    if (half_ == 0)
        return;
    // OnDown may clear autoRepeat to prevent repeating; only an up-down button offers it.
    bool autoRepeat = style_ == ebsUpDownEx;
    if (OnDown)
        OnDown(this, half_ == 1, autoRepeat);
    if (autoRepeat)
        timer_.start(FirstRepeatMs);
}

void TEditButtonControlEx::TimerTick()
{
    if (!Down()) {
        timer_.stop();
        return;
    }
    // The first tick comes after 400 ms; from then on ticks come every 100 ms.
    if (timer_.interval() == FirstRepeatMs)
        timer_.setInterval(RepeatMs);
    bool autoRepeat = true;
    if (OnDown)
        OnDown(this, half_ == 1, autoRepeat);
    if (!autoRepeat)
        timer_.stop();
}

void TEditButtonControlEx::mouseMoveEvent(QMouseEvent* e)
{
    if (!Down() || style_ != ebsUpDownEx || alwaysDown_)
        return;
    // Leaving the pressed half pops the button up.
    const int y = int(e->position().y()), half = height() / 2;
    // Example with height 17: a press in the upper half pops up once y reaches 9; the middle line
    // y = 8 does not. Moving back does not press it again.
    if ((half_ == 1 && y >= height() - half) || (half_ == 2 && y < half)) {
        state_ = bsUp;
        timer_.stop();
        update();
    }
}

void TEditButtonControlEx::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Read before the state is reset. An AlwaysDown button keeps bsExclusive, so it is still down
    // here and can click.
    const bool wasDown = Down();
    timer_.stop();
    if (!alwaysDown_) {
        state_ = bsUp;
        half_ = 0;
    }
    update();
    if (wasDown && !noClick_ && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}

void TEditButtonControlEx::SetGlyph(const QImage& glyph, int numGlyphs)
{
    glyph_ = glyph;
    numGlyphs_ = std::clamp(numGlyphs, 1, 4);
    update();
}

void TEditButtonControlEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    gfx::TCanvas canvas(&p);
    const gfx::TRect all(0, 0, width(), height());
    // The parent's Base colour, else the button's own Window colour: the background a flat face
    // shows.
    const gfx::TColor parentColor = gfx::FromQColor(parentWidget() ? parentWidget()->palette().color(QPalette::Base)
                                                                  : palette().color(QPalette::Window));
    if (style_ != ebsGlyphEx) {
        // For an up-down button the half says which face is pressed; for the others halfAt gave 1,
        // which presses the whole face.
        PaintButtonControlEx(canvas, all, parentColor, DrawStyleOf(style_), Down() ? half_ : 0, flat_, active_,
                             State() != bsDisabled, gfx::cbUnchecked);
        return;
    }
    // A glyph button: the face, the part of the glyph for its state centred, then a flat button's edge.
    canvas.FillSolid(all, gfx::clBtnFace);
    if (!flat_)
        gfx::DrawEdge(canvas, all, Down() ? gfx::BDR_SUNKENOUTER : gfx::EDGE_RAISED, gfx::BF_RECT);
    else if (active_)
        gfx::DrawEdge(canvas, all, Down() ? gfx::BDR_SUNKENOUTER : gfx::BDR_RAISEDINNER, gfx::BF_RECT);
    else {
        // A flat button that is not active gets its outer line in the parent's colour, so its edge
        // blends into the parent.
        canvas.Brush().SetColor(parentColor);
        canvas.FrameRect(all);
    }
    if (glyph_.isNull())
        return;
    const int w = glyph_.width() / numGlyphs_;
    // Example: a 48-pixel glyph with 3 pictures gives w = 16; disabled takes x 16, down takes x 32
    // only with at least 3 pictures, else the first. Disabled wins over down.
    int part = 0;
    if (State() == bsDisabled && numGlyphs_ > 1)
        part = 1;
    else if (Down() && numGlyphs_ > 2)
        part = 2;
    const QImage piece = glyph_.copy(part * w, 0, w, glyph_.height());
    const QPoint at((width() - w) / 2 + (Down() ? 1 : 0), (height() - piece.height()) / 2 + (Down() ? 1 : 0));
    // The clip keeps the glyph inside the 1-pixel edge, also when moved by one while down.
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    p.drawImage(at, piece);
}

TEditButtonEx::TEditButtonEx(TEditButtonsEx* collection) : collection_(collection) {}

void TEditButtonEx::Changed()
{
    if (collection_)
        collection_->Update();
}

void TEditButtonEx::SetGlyph(const QImage& g)
{
    glyph_ = g;
    Changed();
}

void TEditButtonEx::SetHint(const QString& h)
{
    hint_ = h;
    Changed();
}

void TEditButtonEx::SetNumGlyphs(int n)
{
    numGlyphs_ = std::clamp(n, 1, 4);
    Changed();
}

void TEditButtonEx::SetStyle(TEditButtonStyleEx s)
{
    style_ = s;
    Changed();
}

void TEditButtonEx::SetVisible(bool v)
{
    visible_ = v;
    Changed();
}

void TEditButtonEx::SetWidth(int w)
{
    width_ = w;
    Changed();
}

void TEditButtonEx::Assign(const TEditButtonEx& s)
{
    // Copies everything but collection_, then notifies once.
    dropdownMenu_ = s.dropdownMenu_;
    glyph_ = s.glyph_;
    hint_ = s.hint_;
    numGlyphs_ = s.numGlyphs_;
    shortCut_ = s.shortCut_;
    style_ = s.style_;
    visible_ = s.visible_;
    width_ = s.width_;
    OnClick = s.OnClick;
    OnDown = s.OnDown;
    Changed();
}

TEditButtonControlEx* TEditButtonEx::CreateEditButtonControl(QWidget* edit) const
{
    // The edit control is the Qt parent, so the control is deleted with it.
    auto* b = new TEditButtonControlEx(edit);
    b->resize(10, 17);
    b->show();
    return b;
}

TVisibleEditButtonEx::TVisibleEditButtonEx(TEditButtonsEx* collection) : TEditButtonEx(collection)
{
    visible_ = true;
    shortCut_ = QKeyCombination(Qt::AltModifier, Qt::Key_Down);
}

TEditButtonsEx::TEditButtonsEx(TItemFactory factory) : factory_(std::move(factory)) {}

TEditButtonEx* TEditButtonsEx::Add()
{
    items_.push_back(factory_ ? factory_(this) : std::make_unique<TEditButtonEx>(this));
    Update();
    return items_.back().get();
}

void TEditButtonsEx::Delete(int i)
{
    items_.erase(items_.begin() + i);
    Update();
}

void TEditButtonsEx::Clear()
{
    items_.clear();
    Update();
}

void TEditButtonsEx::Assign(const TEditButtonsEx& source)
{
    // OnChange is moved out so each Add and item Assign, which call Update, do not notify; one
    // Update follows at the end.
    const auto notify = std::move(OnChange);
    OnChange = nullptr;
    items_.clear();
    for (const auto& item : source.items_)
        Add()->Assign(*item);
    OnChange = notify;
    Update();
}

void TEditButtonsEx::Update()
{
    if (OnChange)
        OnChange();
}

bool VarEquals(const QVariant& v1, const QVariant& v2)
{
    const bool list1 = v1.typeId() == QMetaType::QVariantList, list2 = v2.typeId() == QMetaType::QVariantList;
    if (list1 != list2)
        return false;
    // Example: null with null is equal, null with 0 is not; [1,2] equals [1,2], and [1] never
    // equals 1. Nested lists are compared recursively.
    if (!list1) {
        if (v1.isNull() || v2.isNull())
            return v1.isNull() && v2.isNull();
        return v1 == v2;
    }
    const QVariantList a = v1.toList(), b = v2.toList();
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!VarEquals(a[i], b[i]))
            return false;
    return true;
}

TFieldsArrEx GetFieldsProperty(TDataSet* dataSet, const QString& componentName, const QString& fieldNames)
{
    std::vector<TField*> fields;
    // Example: "A; B;;" looks up A and B. With no data set every name is missing and throws; empty
    // names give no fields.
    for (const QString& raw : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        TField* f = dataSet ? dataSet->FindField(name) : nullptr;
        if (!f) {
            const QString text = QStringLiteral("Field '%1' not found").arg(name);
            throw EDatabaseError(componentName.isEmpty() ? text : componentName + QStringLiteral(": ") + text);
        }
        fields.push_back(f);
    }
    return fields;
}

TField* StoredFieldOf(TField* field)
{
    if (!field || field->FieldKind() != fkLookup)
        return field;
    // Example: key fields "CustId;Region" give the field CustId of the lookup field's own data
    // set.
    const QString first = field->KeyFields().section(QLatin1Char(';'), 0, 0).trimmed();
    return field->DataSet()->FindField(first);
}

QVariant FieldValues(TDataSet* dataSet, const QString& fieldNames)
{
    QVariantList values;
    for (TField* f : GetFieldsProperty(dataSet, QString(), fieldNames))
        values << f->Value();
    // Empty names give an empty list, not a null value.
    return values.size() == 1 ? values.front() : QVariant(values);
}

void DataSetSetFieldValues(TDataSet* dataSet, const QString& fieldNames, const QVariant& value)
{
    const std::vector<TField*> fields = GetFieldsProperty(dataSet, QString(), fieldNames);
    // A null clears every field; one field takes the value as it is, even a list.
    if (value.isNull()) {
        for (TField* f : fields)
            f->Clear();
        return;
    }
    if (fields.size() == 1) {
        fields[0]->SetValue(value);
        return;
    }
    const QVariantList values = value.toList();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->SetValue(i < size_t(values.size()) ? values[qsizetype(i)] : QVariant());
}

// TCustomDBGridEx: the loading step of a stored grid (its "Columns" property and Loaded), the input
// method it and its columns ask for, the parent's font, and the cells' edit masks.
#include "grid/DBGridEx.h"
#include "grid/DBGridInplaceEdit.h"
#include "platform/data/Field.h"
#include <QEvent>
#include <QWidget>

void TCustomDBGridEx::BeginLoading()
{
    loading_ = true;
    sumList_.SetLoading(true);
}

void TCustomDBGridEx::ReadColumns(QIODevice& stream)
{
    // Built apart first: a stream refused half way leaves the columns as they were.
    std::unique_ptr<TDBGridColumnsEx> read = CreateColumns();
    read->ReadFrom(stream);
    columns_->TakeItems(*read);
}

void TCustomDBGridEx::WriteColumns(QIODevice& stream) { columns_->SaveToStream(stream); }

std::unique_ptr<TDBGridColumnsEx> TCustomDBGridEx::CreateColumns()
{
    auto made = std::make_unique<TDBGridColumnsEx>(this);
    made->SetItemFactory(columns_->ItemFactory());
    return made;
}

void TCustomDBGridEx::Loaded()
{
    loading_ = false;
    if (columns_->Count() > 0) {
        SetColCount(DataToRawColumn(columns_->Count()));
        if (autoFitColWidths_) {
            // Fitting starts from the widths the form stored.
            columns_->BeginUpdate();
            for (int i = 0; i < columns_->Count(); ++i)
                columns_->Items(i)->SetInitialWidth(columns_->Items(i)->Width());
            columns_->EndUpdate();
            SetScrollBars(ssNone);
        }
    }
    SetSortMarkedColumns();
    if (!sortMarkedColumns_.isEmpty())
        DoSortMarkingChanged();
    if (GetDataSource())
        sumList_.Loaded();
    else
        sumList_.SetLoading(false);
    LayoutChanged();
    // The rest once the form's other controls have taken their places.
    BeginLayout();
    DeferLayout();
}

// ---- input method ----

void TCustomDBGridEx::ApplyImeMode(QWidget* w, TImeMode mode)
{
    // Only what the platform's input methods can be asked for: off, or Latin letters preferred. The
    // Japanese, Chinese and Korean modes and the full-width forms have no counterpart and ask nothing.
    w->setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
    Qt::InputMethodHints hints = w->inputMethodHints() & ~Qt::ImhPreferLatin;
    if (mode == imClose || mode == imSAlpha || mode == imAlpha)
        hints |= Qt::ImhPreferLatin;
    w->setInputMethodHints(hints);
}

void TCustomDBGridEx::SetImeMode(TImeMode v)
{
    if (v == imeMode_)
        return;
    imeMode_ = v;
    ApplyImeMode(this, v);
    InvalidateEditor();
}

void TCustomDBGridEx::SetImeName(const TImeName& v)
{
    imeName_ = v;
    InvalidateEditor();
}

// ---- parent font ----

namespace {
gfx::TFont fontOf(const QFont& q)
{
    gfx::TFont f;
    f.SetName(q.family());
    if (q.pointSize() > 0)
        f.SetSize(q.pointSize());
    else if (q.pixelSize() > 0)
        f.SetHeight(-q.pixelSize());
    gfx::TFontStyles style = 0;
    if (q.bold()) style |= gfx::fsBold;
    if (q.italic()) style |= gfx::fsItalic;
    if (q.underline()) style |= gfx::fsUnderline;
    if (q.strikeOut()) style |= gfx::fsStrikeOut;
    f.SetStyle(style);
    return f;
}
} // namespace

void TCustomDBGridEx::parentFontEvent()
{
    // Only a change of what the parent gives: the font the grid was made with is its own.
    if (testAttribute(Qt::WA_SetFont) || font() == seenParentFont_)
        return;
    seenParentFont_ = font();
    CMParentFontChanged(fontOf(font()));
}

void TCustomDBGridEx::hookParentFont()
{
    // A font set on the grid itself ends following the parent.
    const auto own = [this](const std::function<void()>& then) {
        return [this, then] {
            if (!parentFontChanging_)
                parentFont_ = false;
            then();
        };
    };
    seenParentFont_ = font();
    font_.OnChange = own([this] { fontChanged(); });
    titleFont_.OnChange = own([this] { TitleFontChanged(); });
    // A footer font set from outside is the footer's own too; what a stored form sets while loading is not.
    footerFont_.OnChange = [this] {
        if (!parentFontChanging_ && !loading_)
            parentFont_ = false;
        FooterFontChanged();
    };
}

void TCustomDBGridEx::SetParentFont(bool v)
{
    if (v == parentFont_)
        return;
    parentFont_ = v;
    if (v && parentWidget())
        CMParentFontChanged(fontOf(parentWidget()->font()));
}

void TCustomDBGridEx::CMParentFontChanged(const gfx::TFont& font)
{
    if (!parentFont_)
        return;
    parentFontChanging_ = true;
    BeginLayout();
    font_.Assign(font);
    titleFont_.Assign(font);
    // The parent's font is no font of the footer's own: a footer that followed the grid still follows it.
    const bool footerSet = footerFontSet_;
    footerFont_.Assign(font);
    footerFontSet_ = footerSet;
    parentFontChanging_ = false;
    EndLayout();
    LayoutChanged();
}

// ---- edit mask ----

QString TCustomDBGridEx::GetEditMask(int c, int)
{
    TField* f = nullptr;
    TColumnEx* col = editedColumn(c, f);
    if (!col || (col->HasKeyList() && !col->KeyList().isEmpty()))
        return {};
    return f->EditMask();
}

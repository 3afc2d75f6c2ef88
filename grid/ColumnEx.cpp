/*
 * A grid column whose attributes each either hold the column's own value, marked by a bit in
 * assigned_ that setFlagged sets, or fall back to the field's, the grid's or a fixed default. Its
 * field is bound by name and resolved lazily in GetField; a free notification clears the pointer
 * when the field goes. A passthrough column writes alignment, read-only state and width into the
 * field itself, not into its own flags. The cell-value methods pick a column type from checkboxes,
 * lookup field, pick list and key list, then map field values to display text, checkbox states and
 * images, write edits back, and step a cell to its next value.
 */
#include "grid/ColumnEx.h"
#include "grid/DBLookupGridsEx.h"
#include "grid/FollowedFont.h"
#include "grid/DBGridColumnsEx.h"
#include "grid/DBGridEx.h"
#include "grid/DBGridInplaceEdit.h"
#include "platform/controls/InplaceEdit.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include <QFontMetrics>
#include <QStyle>
#include <QApplication>

// Construction is bracketed by BeginLayout and CancelLayout, not EndLayout as Assign uses.
TColumnEx::TColumnEx(TDBGridColumnsEx* collection, bool stored) : collection_(collection), stored_(stored)
{
    TCustomDBGridEx* g = Grid();
    if (g)
        g->BeginLayout();
    // Every change to font_ goes through fontChanged, which marks the font as the column's own.
    font_.OnChange = [this] { fontChanged(); };
    specRow_ = std::make_unique<TSpecRowEx>();
    specRow_->OnChange = [this] { SpecRowChanged(); };
    dropDownBox_ = std::make_unique<TColumnDropDownBoxEx>(this);
    if (g)
        g->CancelLayout();
}

// The parts are made once, on their first use or when the collection has the column whole: from this class's
// constructor the factories would reach only its own, and a derived column's would make them anew and lose what
// its constructor set on them.
void TColumnEx::MakeParts()
{
    if (partsMade_)
        return;
    // The flag is set before the factories run, so a call that comes back into MakeParts from them
    // returns at once.
    partsMade_ = true;
    TCustomDBGridEx* g = Grid();
    if (g)
        g->BeginLayout();
    title_ = CreateTitle();
    footer_ = CreateFooter();
    footers_ = CreateFooters();
    // The width at creation is kept; SetAutoFitColWidth goes back to it.
    initialWidth_ = GetWidth();
    editButtons_ = CreateEditButtons();
    editButtons_->OnChange = [this] { EditButtonChanged(); };
    if (g)
        g->CancelLayout();
}

std::unique_ptr<TEditButtonsEx> TColumnEx::CreateEditButtons() { return std::make_unique<TEditButtonsEx>(); }
std::unique_ptr<TColumnFooterEx> TColumnEx::CreateFooter() { return std::make_unique<TColumnFooterEx>(this); }
std::unique_ptr<TColumnFootersEx> TColumnEx::CreateFooters() { return std::make_unique<TColumnFootersEx>(this); }
std::unique_ptr<TColumnTitleEx> TColumnEx::CreateTitle() { return std::make_unique<TColumnTitleEx>(this); }

TColumnEx::~TColumnEx()
{
    // The font's handler is cleared first so that tearing the column down cannot call fontChanged
    // on it, and dropField removes the field's notification so that the field no longer writes
    // into this column.
    font_.OnChange = nullptr;
    dataList_.reset();
    dropField();
    title_.reset();
    pickList_.reset();
    footer_.reset();
    footers_.reset();
    keyList_.reset();
}

TCustomDBGridEx* TColumnEx::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

int TColumnEx::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TColumnEx::SetIndex(int index)
{
    if (!collection_)
        return;
    // A default column moves its field first, so the field order stays the source of truth.
    TCustomDBGridEx* g = Grid();
    // Only happens while the link is active and a field sits at the target position; otherwise
    // only the collection moves.
    if (g && SeenPassthrough() && field_ && g->DataLink()->Active()) {
        if (TField* target = g->DataLink()->GetFields(index))
            field_->SetIndex(target->Index());
    }
    collection_->Move(Index(), index);
}

QString TColumnEx::GetDisplayName() const
{
    return fieldName_.isEmpty() ? QStringLiteral("TDBGridColumnEx") : fieldName_;
}

void TColumnEx::Changed(bool allItems)
{
    if (collection_)
        collection_->Changed(allItems ? nullptr : this);
}

// ---- field binding ----

void TColumnEx::dropField()
{
    if (field_ && fieldNotification_)
        field_->RemoveFreeNotification(fieldNotification_);
    field_ = nullptr;
    fieldNotification_ = 0;
}

void TColumnEx::SetFieldName(const QString& name)
{
    TField* found = nullptr;
    TCustomDBGridEx* g = Grid();
    TDataSet* ds = g ? g->DataLink()->DataSet() : nullptr;
    // The field is only looked up while the data set is active, the grid is not loading and the
    // name is not empty; otherwise the name is kept and GetField resolves it later.
    if (ds && ds->Active() && !g->Loading() && !name.isEmpty())
        found = ds->FindField(name);
    fieldName_ = name;
    SetField(found);
    initialWidth_ = Width();
    Changed(false);
}

TField* TColumnEx::GetField()
{
    TCustomDBGridEx* g = Grid();
    if (!field_ && !fieldName_.isEmpty() && g) {
        TDataSet* ds = g->DataLink()->DataSet();
        // No lookup happens without a data set, or while it is inactive and uses default fields:
        // GetField then returns null and tries again on a later call.
        if (!ds || (!ds->Active() && ds->DefaultFields()))
            return nullptr;
        TField* f = ds->FindField(fieldName_);
        if (f != field_) {
            dropField();
            field_ = f;
            if (f) {
                // The field clears both members when it goes, so field_ never outlives it; the
                // column then takes the field's own spelling of its name.
                fieldNotification_ = f->AddFreeNotification([this](TField*) { field_ = nullptr; fieldNotification_ = 0; });
                fieldName_ = f->FieldName();
            }
            EnsureSumValue();
        }
    }
    return field_;
}

void TColumnEx::SetField(TField* field)
{
    if (field == field_)
        return;
    dropField();
    field_ = field;
    if (field) {
        fieldNotification_ = field->AddFreeNotification([this](TField*) { field_ = nullptr; fieldNotification_ = 0; });
        fieldName_ = field->FieldName();
    }
    // A passthrough column forgets all its own values when its field changes, and an unbound one
    // loses its name too.
    if (SeenPassthrough()) {
        if (!field)
            fieldName_.clear();
        RestoreDefaults();
        initialWidth_ = Width();
    }
    EnsureSumValue();
    Changed(false);
}

bool TColumnEx::linkActiveWithField()
{
    TCustomDBGridEx* g = Grid();
    return g && g->DataLink()->Active() && GetField();
}

// ---- attributes ----

template <typename T>
void TColumnEx::setFlagged(T& slot, const T& v, TColumnExValue f, bool reportChange)
{
    // A value is only skipped when it is already the column's own and equal. The first set always
    // marks the flag, even for a value equal to the default.
    if (assigned(f) && slot == v)
        return;
    slot = v;
    flag(f);
    if (reportChange)
        Changed(false);
}

TAlignment TColumnEx::Alignment() const
{
    if (assigned(cvAlignment))
        return alignment_;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    return f ? f->Alignment() : taLeftJustify;
}

void TColumnEx::SetAlignment(TAlignment a)
{
    // A passthrough column writes alignment into the field and stores nothing itself; while the
    // link is inactive or without a field the call does nothing.
    if (SeenPassthrough()) {
        if (linkActiveWithField()) {
            GetField()->SetAlignment(a);
            Changed(false);
        }
        return;
    }
    setFlagged(alignment_, a, cvAlignment);
}

gfx::TColor TColumnEx::Color() const
{
    if (assigned(cvColor))
        return color_;
    TCustomDBGridEx* g = Grid();
    return g ? g->Color() : gfx::clWindow;
}

void TColumnEx::SetColor(gfx::TColor c) { setFlagged(color_, c, cvColor); }

const gfx::TFont& TColumnEx::defaultFont() const
{
    TCustomDBGridEx* g = Grid();
    return g ? g->Font() : font_;
}

gfx::TFont& TColumnEx::Font()
{
    // Without a font of its own the column's font follows the grid's, and is brought up to date
    // before every use.
    if (!assigned(cvFont) && Grid()) {
        gridfont::Follow(font_, defaultFont(), followedGeneration_);
    }
    return font_;
}

void TColumnEx::SetFont(const gfx::TFont& f) { font_.Assign(f); }

void TColumnEx::fontChanged()
{
    flag(cvFont);
    if (title_)
        title_->RefreshDefaultFont();
    Changed(false);
}

void TColumnEx::RefreshDefaultFont()
{
    if (assigned(cvFont) || !Grid())
        return;
    gridfont::Follow(font_, defaultFont(), followedGeneration_, true);
}

bool TColumnEx::ReadOnly() const
{
    if (assigned(cvReadOnly))
        return readOnly_;
    TCustomDBGridEx* g = Grid();
    // A read-only grid makes every column without its own read-only value read-only, whatever its
    // field says.
    if (g && g->ReadOnly())
        return true;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    return f ? f->ReadOnly() : false;
}

void TColumnEx::SetReadOnly(bool v)
{
    if (SeenPassthrough() && linkActiveWithField()) {
        GetField()->SetReadOnly(v);
        Changed(false);
        return;
    }
    setFlagged(readOnly_, v, cvReadOnly);
}

int TColumnEx::DefaultWidth() const
{
    TCustomDBGridEx* g = Grid();
    if (!g)
        return 64;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    if (!f)
        return g->DefaultColWidth();
    const QFontMetrics fm(const_cast<TColumnEx*>(this)->Font().ToQFont());
    // Digits of the field's display width plus 4: with a '0' 7 pixels wide and DisplayWidth 10 the
    // default is 74.
    return fm.horizontalAdvance(QLatin1Char('0')) * f->DisplayWidth() + 4;
}

int TColumnEx::GetWidth() const { return assigned(cvWidth) ? width_ : DefaultWidth(); }

void TColumnEx::SetWidth(int w)
{
    TCustomDBGridEx* g = Grid();
    bool store = true;
    if (g && SeenPassthrough()) {
        if (TField* f = GetField()) {
            const QFontMetrics fm(Font().ToQFont());
            const int zero = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
            // Turns pixels back into a display width in characters: 74 pixels, average width 7 and
            // '0' width 7 give (74 + 3 - 3) / 7 = 10, the width the default came from.
            f->SetDisplayWidth((w + fm.averageCharWidth() / 2 - 3) / zero);
        }
        // A passthrough column on a grid laid out from the data set keeps no width of its own
        // unless it already has one.
        store = !g->layoutFromDataSet_ || assigned(cvWidth);
    }
    if (!store)
        return;
    if (!assigned(cvWidth) && w == DefaultWidth()) {
        Changed(false);
        return;
    }
    // A width of -1 stores nothing. The clamps run in this order, so the minimum wins: maximum 50
    // and minimum 60 make a width of 100 into 50, then into 60.
    if (w != -1) {
        width_ = w;
        flag(cvWidth);
        if (maxWidth_ >= 1 && maxWidth_ < width_)
            width_ = maxWidth_;
        if (minWidth_ > width_)
            width_ = minWidth_;
    }
    Changed(false);
}

bool TColumnEx::WordWrap() const
{
    if (assigned(cvWordWrap))
        return wordWrap_;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    // String and memo fields wrap by default; every other field type does not.
    return f && (f->DataType() == ftString || f->DataType() == ftMemo || f->DataType() == ftFmtMemo);
}

void TColumnEx::SetWordWrap(bool v)
{
    TCustomDBGridEx* g = Grid();
    // While the grid is loading the value is always marked as the column's own, even when it
    // equals the default.
    if (!assigned(cvWordWrap) && v == WordWrap() && !(g && g->Loading())) {
        Changed(false);
        return;
    }
    setFlagged(wordWrap_, v, cvWordWrap);
}

bool TColumnEx::Checkboxes() const
{
    if (assigned(cvCheckboxes))
        return checkboxes_;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    return f && f->DataType() == ftBoolean;
}

void TColumnEx::SetCheckboxes(bool v) { setFlagged(checkboxes_, v, cvCheckboxes); }

// Each of these boolean attributes falls back to the grid's column default values, and to false
// without a grid.
#define DEFAULTED_BOOL(Name, member, flagName)                                     \
    bool TColumnEx::Name() const                                                   \
    {                                                                              \
        if (assigned(flagName))                                                    \
            return member;                                                         \
        TCustomDBGridEx* g = Grid();                                               \
        return g ? g->ColumnDefValues().Name() : false;                            \
    }                                                                              \
    void TColumnEx::Set##Name(bool v) { setFlagged(member, v, flagName); }

DEFAULTED_BOOL(EndEllipsis, endEllipsis_, cvEndEllipsis)
DEFAULTED_BOOL(AlwaysShowEditButton, alwaysShowEditButton_, cvAlwaysShowEditButton)
DEFAULTED_BOOL(DblClickNextVal, dblClickNextVal_, cvDblClickNextVal)
DEFAULTED_BOOL(ToolTips, toolTips_, cvToolTips)
DEFAULTED_BOOL(DropDownSizing, dropDownSizing_, cvDropDownSizing)
DEFAULTED_BOOL(DropDownShowTitles, dropDownShowTitles_, cvDropDownShowTitles)
#undef DEFAULTED_BOOL

bool TColumnEx::AutoDropDown() const
{
    if (assigned(cvAutoDropDown))
        return autoDropDown_;
    TCustomDBGridEx* g = Grid();
    return g ? g->ColumnDefValues().AutoDropDown() : false;
}

// The only setter that reports no change to the collection.
void TColumnEx::SetAutoDropDown(bool v) { setFlagged(autoDropDown_, v, cvAutoDropDown, false); }

QString TColumnEx::LookupDisplayFields() const
{
    if (assigned(cvLookupDisplayFields))
        return lookupDisplayFields_;
    TField* f = const_cast<TColumnEx*>(this)->GetField();
    return f ? f->LookupResultField() : QString();
}

void TColumnEx::SetLookupDisplayFields(const QString& v)
{
    if (!assigned(cvLookupDisplayFields) && v == LookupDisplayFields()) {
        Changed(false);
        return;
    }
    setFlagged(lookupDisplayFields_, v, cvLookupDisplayFields);
    // A drop-down list that is already made shows the new field at once.
    if (dataList_)
        dataList_->SetListField(v);
}

TImeMode TColumnEx::ImeMode() const
{
    if (assigned(cvImeMode))
        return imeMode_;
    TCustomDBGridEx* g = Grid();
    return g ? g->ImeMode() : imeMode_;
}

void TColumnEx::SetImeMode(TImeMode v)
{
    if (!assigned(cvImeMode) && v == ImeMode()) {
        Changed(false);
        return;
    }
    setFlagged(imeMode_, v, cvImeMode);
}

TImeName TColumnEx::ImeName() const
{
    if (assigned(cvImeName))
        return imeName_;
    TCustomDBGridEx* g = Grid();
    return g ? g->ImeName() : imeName_;
}

void TColumnEx::SetImeName(const TImeName& v)
{
    if (!assigned(cvImeName) && v == ImeName()) {
        Changed(false);
        return;
    }
    setFlagged(imeName_, v, cvImeName);
}

void TColumnEx::SpecRowChanged()
{
    Changed(false);
    if (dataList_)
        dataList_->SpecRow().Assign(*specRow_);
}

// Both calls make the drop-down list if it does not exist yet.
TDBLookupGridExOptions TColumnEx::GetOptions() { return GetDataList()->LookupOptions(); }

void TColumnEx::SetOptions(TDBLookupGridExOptions options) { GetDataList()->SetLookupOptions(options); }

void TColumnEx::DropDown()
{
    TCustomDBGridEx* g = Grid();
    auto* editor = g ? dynamic_cast<TDBGridInplaceEdit*>(g->InplaceEditor()) : nullptr;
    // Only an editor that is visible on this very column drops down.
    if (editor && editor->isVisible() && g->SelectedIndex() == Index())
        editor->DropDown();
}

void TColumnEx::SetVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    Changed(true);
}

void TColumnEx::SetButtonStyle(TColumnButtonStyleEx s)
{
    if (s == buttonStyle_)
        return;
    buttonStyle_ = s;
    Changed(false);
}

void TColumnEx::SetDropDownWidth(int w)
{
    if (w == dropDownWidth_)
        return;
    dropDownWidth_ = w;
    Changed(false);
}

void TColumnEx::SetMaxWidth(int v)
{
    maxWidth_ = v;
    if (v > 0 && Width() > v)
        SetWidth(v);
}

void TColumnEx::SetMinWidth(int v)
{
    minWidth_ = v;
    if (v > 0 && Width() < v)
        SetWidth(v);
}

int TColumnEx::AllowableWidth(int w) const
{
    // The minimum is tested first: with minimum 60 and maximum 50, 55 becomes 60 and 70 becomes
    // 50.
    if (minWidth_ > 0 && minWidth_ > w)
        return minWidth_;
    if (maxWidth_ > 0 && maxWidth_ < w)
        return maxWidth_;
    return w;
}

void TColumnEx::SetNotInKeyListIndex(int i)
{
    notInKeyListIndex_ = i;
    if (TCustomDBGridEx* g = Grid())
        g->LayoutChanged();
}

void TColumnEx::SetAutoFitColWidth(bool v)
{
    autoFitColWidth_ = v;
    TCustomDBGridEx* g = Grid();
    // With the grid fitting widths, the column goes back to its width at creation.
    if (g && g->AutoFitColWidths() && !g->Loading())
        SetWidth(initialWidth_);
    Changed(false);
}

void TColumnEx::SetImageList(const TImageListEx* list)
{
    imageList_ = list;
    if (TCustomDBGridEx* g = Grid())
        g->LayoutChanged();
}

QStringList& TColumnEx::PickList()
{
    // Reading PickList makes an empty list, and GetColumnType tells a key list with a made but
    // empty pick list (ctKeyPickList) from one without any (ctCommon).
    if (!pickList_)
        pickList_ = std::make_unique<QStringList>();
    return *pickList_;
}

void TColumnEx::SetPickList(const QStringList* list)
{
    if (!list)
        pickList_.reset();
    else
        PickList() = *list;
}

QStringList& TColumnEx::KeyList()
{
    if (!keyList_)
        keyList_ = std::make_unique<QStringList>();
    return *keyList_;
}

void TColumnEx::SetKeyList(const QStringList* list)
{
    if (!list)
        keyList_.reset();
    else
        KeyList() = *list;
    if (TCustomDBGridEx* g = Grid())
        g->LayoutChanged();
}

TColumnFooterEx& TColumnEx::UsedFooter(int i)
{
    // An index past the footer collection falls back to the single footer.
    return i < Footers().Count() ? *Footers().Items(i) : Footer();
}

void TColumnEx::EnsureSumValue()
{
    // Only footers already made are brought up to date.
    if (footer_)
        footer_->EnsureSumValue();
    if (footers_)
        for (int i = 0; i < footers_->Count(); ++i)
            footers_->Items(i)->EnsureSumValue();
}

void TColumnEx::SetOnGetCellParams(TGetColCellParamsEventEx handler)
{
    onGetCellParams_ = std::move(handler);
    if (TCustomDBGridEx* g = Grid())
        g->InvalidateGrid();
}

void TColumnEx::RestoreDefaults()
{
    // The title is reset first; with every flag then cleared the font follows the grid again. A
    // column that had its own font reports a change to all columns, since other columns' layout
    // may depend on it.
    const bool fontWasAssigned = assigned(cvFont);
    Title().RestoreDefaults();
    assigned_ = 0;
    followedGeneration_ = 0;
    RefreshDefaultFont();
    pickList_.reset();
    buttonStyle_ = cbsAuto;
    Changed(fontWasAssigned);
    keyList_.reset();
}

void TColumnEx::Assign(TColumnEx& s)
{
    TCustomDBGridEx* g = Grid();
    if (g)
        g->BeginLayout();
    // The field name comes first, so that the setters after it, passthrough ones above all, act on
    // the right field.
    SetFieldName(s.fieldName_);
    // Own values are copied only where the source has them, and the defaulted booleans further
    // down are copied through their getters; since the first set always marks a flag, the target
    // owns them even where the source only inherited them.
    if (s.assigned(cvColor)) SetColor(s.color_);
    if (s.assigned(cvWidth)) SetWidth(s.width_);
    if (s.assigned(cvFont)) SetFont(s.font_);
    if (s.assigned(cvImeMode)) SetImeMode(s.imeMode_);
    if (s.assigned(cvImeName)) SetImeName(s.imeName_);
    if (s.assigned(cvAlignment)) SetAlignment(s.alignment_);
    if (s.assigned(cvReadOnly)) SetReadOnly(s.readOnly_);
    if (s.assigned(cvWordWrap)) SetWordWrap(s.wordWrap_);
    if (s.assigned(cvLookupDisplayFields)) SetLookupDisplayFields(s.lookupDisplayFields_);
    if (s.assigned(cvCheckboxes)) SetCheckboxes(s.checkboxes_);
    Title().Assign(s.Title());
    SetButtonStyle(s.buttonStyle_);
    SetPickList(s.pickList_.get());
    SetDropDownWidth(s.dropDownWidth_);
    Footer().Assign(s.Footer());
    SetKeyList(s.keyList_.get());
    Footers().Assign(s.Footers());
    tag_ = s.tag_;
    SetVisible(s.visible_);
    imageList_ = s.imageList_;
    popupMenu_ = s.popupMenu_;
    notInKeyListIndex_ = s.notInKeyListIndex_;
    minWidth_ = s.minWidth_;
    maxWidth_ = s.maxWidth_;
    SetOnGetCellParams(s.onGetCellParams_);
    EditButtons().Assign(s.EditButtons());
    dropDownBox_->Assign(*s.dropDownBox_);
    SetEndEllipsis(s.EndEllipsis());
    SetAutoDropDown(s.AutoDropDown());
    SetAlwaysShowEditButton(s.AlwaysShowEditButton());
    SetToolTips(s.ToolTips());
    SetDblClickNextVal(s.DblClickNextVal());
    SetDropDownSizing(s.DropDownSizing());
    SetDropDownShowTitles(s.DropDownShowTitles());
    if (g)
        g->EndLayout();
}

// ---- cell values ----

TColumnExType TColumnEx::GetColumnType()
{
    // The tests run in order of precedence: checkboxes over a lookup field, a lookup field over
    // the lists. A filled key list with an image list gives ctKeyImageList whatever the pick list
    // holds.
    if (Checkboxes())
        return ctCheckboxes;
    TField* f = GetField();
    if (f && f->FieldKind() == fkLookup)
        return ctLookupField;
    const bool pickFilled = pickList_ && !pickList_->isEmpty();
    const bool keyFilled = keyList_ && !keyList_->isEmpty();
    if (pickFilled && !keyFilled)
        return ctPickList;
    if (keyFilled) {
        if (imageList_)
            return ctKeyImageList;
        if (pickList_)
            return ctKeyPickList;
        return ctCommon;
    }
    return ctCommon;
}

QString TColumnEx::DisplayText()
{
    TField* f = GetField();
    if (!f || GetColumnType() == ctKeyImageList)
        return {};
    if (keyList_ && !keyList_->isEmpty()) {
        // The field's text is looked up in the key list and shown as the pick entry at the same
        // index: keys [A, B], picks [Alpha, Beta] and text B show Beta. An unmatched text shows
        // the entry at notInKeyListIndex_, or nothing.
        const int i = keyList_->indexOf(f->Text());
        const QStringList& pick = PickList();
        if (i >= 0 && pick.size() > i)
            return pick[i];
        if (notInKeyListIndex_ >= 0 && notInKeyListIndex_ < pick.size())
            return pick[notInKeyListIndex_];
        return {};
    }
    TCustomDBGridEx* g = Grid();
    if (g && g->DrawMemoText() && f->DataType() == ftMemo)
        return f->AsString();
    // A lookup cell shows the special row's text when its key values equal the special row's
    // value, or when the field is null and the special row is shown for values outside the list.
    if (f->FieldKind() == fkLookup && specRow_->Visible()) {
        const QVariant keys = FieldValues(f->DataSet(), f->KeyFields());
        if (VarEquals(keys, specRow_->Value()) || (specRow_->ShowIfNotInKeyList() && f->IsNull()))
            return specRow_->CellsText();
    }
    return f->DisplayText();
}

int TColumnEx::GetImageIndex()
{
    TField* f = GetField();
    if (GetColumnType() != ctKeyImageList || !f)
        return -1;
    const int i = KeyList().indexOf(f->Text());
    // An unmatched text gives notInKeyListIndex_, which may itself be negative, meaning no image.
    return i >= 0 ? i : notInKeyListIndex_;
}

namespace {
bool inItems(const QStringList& keys, int line, const QString& text)
{
    if (line >= keys.size())
        return false;
    // A key line holds alternatives separated by ';', compared without case: line "Y;Yes" matches
    // "yes".
    const QStringList items = keys[line].split(QLatin1Char(';'));
    for (const QString& it : items)
        if (it.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

TCheckBoxState TColumnEx::GetCheckboxState()
{
    TField* f = GetField();
    if (!f)
        return cbUnchecked;
    // A null field is grayed; otherwise the first key line means checked, the second unchecked,
    // and a text found in neither is grayed.
    if (f->IsNull())
        return cbGrayed;
    if (f->DataType() == ftBoolean)
        return f->AsBoolean() ? cbChecked : cbUnchecked;
    const QString text = f->Text();
    const QStringList keys = keyList_ ? *keyList_ : QStringList();
    if (inItems(keys, 0, text))
        return cbChecked;
    if (inItems(keys, 1, text))
        return cbUnchecked;
    return cbGrayed;
}

void TColumnEx::SetCheckboxState(TCheckBoxState state)
{
    TField* f = GetField();
    if (!f)
        return;
    if (state == cbGrayed) {
        // Grayed writes a null value; a boolean field takes the state as a value, every other
        // field the text.
        UpdateDataValues(QString(), QVariant(), false);
        return;
    }
    if (f->DataType() == ftBoolean) {
        UpdateDataValues(QString(), QVariant(state == cbChecked), false);
        return;
    }
    const int line = state == cbChecked ? 0 : 1;
    const QStringList keys = keyList_ ? *keyList_ : QStringList();
    // Writes the first alternative of the line, or an empty text if the key list has no such line.
    const QString text = line < keys.size() ? keys[line].section(QLatin1Char(';'), 0, 0) : QString();
    UpdateDataValues(text, text, true);
}

void TColumnEx::UpdateDataValues(const QString& text, const QVariant& value, bool useText)
{
    QString t = text;
    QVariant v = value;
    bool ut = useText;
    if (OnUpdateData) {
        bool handled = false;
        // The handler may change the text, the value and which of them is used, or write the value
        // itself and report it as handled.
        OnUpdateData(this, t, v, ut, handled);
        if (handled)
            return;
    }
    TField* f = GetField();
    if (!f)
        return;
    TCustomDBGridEx* g = Grid();
    if (ut && g && g->DrawMemoText() && f->DataType() == ftMemo)
        f->SetAsString(t);
    else if (ut)
        f->SetText(t);
    else if (f->FieldKind() == fkLookup && !f->KeyFields().isEmpty())
        DataSetSetFieldValues(f->DataSet(), f->KeyFields(), v);
    else
        f->SetValue(v);
}

void TColumnEx::SetNextFieldValue(double increment)
{
    // CanModify(true) has already put the data set into editing, so a field that does not exist or
    // cannot change returns here.
    if (!CanModify(true))
        return;
    TField* f = GetField();
    TCustomDBGridEx* g = Grid();
    QString text = f->Text();
    // Text shown in a visible in-place editor wins over the stored field text.
    if (g && g->InplaceEditor() && g->InplaceEditor()->isVisible())
        text = g->InplaceEditor()->text();
    // Forward for any positive step: an increment other than one still steps the way it points.
    const bool forward = increment > 0;
    // Steps with wrap-round: in [a, b, c], forward from c gives a, backward from a gives c. A text
    // not in the list steps to the first entry forward and to the last backward.
    auto step = [&](const QStringList& list) -> int {
        const int i = list.indexOf(text);
        if (list.isEmpty())
            return -1;
        if (forward)
            return (i < 0 || i == list.size() - 1) ? 0 : i + 1;
        return (i <= 0) ? int(list.size()) - 1 : i - 1;
    };
    switch (GetColumnType()) {
    case ctCheckboxes:
        SetCheckboxState(GetCheckboxState() == cbChecked ? cbUnchecked : cbChecked);
        return;
    case ctKeyPickList:
    case ctKeyImageList: {
        const int k = step(KeyList());
        if (k >= 0)
            UpdateDataValues(KeyList()[k], KeyList()[k], true);
        return;
    }
    case ctPickList: {
        const int k = step(PickList());
        if (k >= 0)
            UpdateDataValues(PickList()[k], PickList()[k], true);
        return;
    }
    case ctLookupField: {
        // Steps through the lookup records, wrapping round at either end.
        TDataSet* list = f->LookupDataSet();
        if (!list || !list->Active() || list->IsEmpty())
            return;
        // A null field, or a key not found in the lookup records, starts again at the first
        // record, whichever way the step points.
        if (f->IsNull() || !list->Locate(f->LookupKeyFields(), FieldValues(f->DataSet(), f->KeyFields()), {})) {
            list->First();
        } else if (forward) {
            list->Next();
            if (list->Eof())
                list->First();
        } else if (list->RecNo() <= 1) {
            list->Last();
        } else {
            list->Prior();
        }
        UpdateDataValues(QString(), FieldValues(list, f->LookupKeyFields()), false);
        return;
    }
    default:
        break;
    }
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: {
        // A null number counts as 0: a field at 5 with increment -1 becomes 4. Fields of other
        // types are not changed.
        const double now = f->IsNull() ? 0.0 : f->AsFloat();
        UpdateDataValues(QString(), QVariant(now + increment), false);
        break;
    }
    default:
        break;
    }
}

bool TColumnEx::CanModify(bool tryEdit)
{
    TCustomDBGridEx* g = Grid();
    if (!g || g->ReadOnly() || !g->DataLink()->Active() || g->DataLink()->ReadOnly() || ReadOnly())
        return false;
    TField* f = GetField();
    if (f && f->FieldKind() == fkLookup) {
        // A lookup cell writes its key fields: every one of them must take a value.
        std::vector<TField*> keys;
        try {
            keys = GetFieldsProperty(f->DataSet(), QString(), f->KeyFields());
        } catch (const std::exception&) {
            return false; // silent by design: a key field that does not exist only means the cell takes nothing
        }
        // With no key fields, or any of them unable to change, the cell cannot be changed;
        // otherwise the first key field stands in for the lookup field in the checks below.
        if (keys.empty() || !std::all_of(keys.begin(), keys.end(), [](TField* k) { return k->CanModify(); }))
            return false;
        f = keys.front();
    }
    if (!f || !f->CanModify())
        return false;
    // Blob fields are only editable with a text handler, or as memo text the grid draws.
    if (f->IsBlob() && !f->OnGetText && !(g->DrawMemoText() && f->DataType() == ftMemo))
        return false;
    if (!has(g->AllowedOperations(), alopUpdateEx))
        return false;
    if (tryEdit) {
        // Only when asked to edit does it put the data link into editing, marking it modified, and
        // it answers whether editing started.
        const bool editing = g->DataLink()->Edit();
        if (editing)
            g->DataLink()->Modified();
        return editing;
    }
    return true;
}

bool TColumnEx::ShowsStyleButton()
{
    // cbsNone never shows the button, every explicit style always does; only cbsAuto decides from
    // the field below.
    switch (buttonStyle_) {
    case cbsNone: return false;
    case cbsAuto: break;
    default: return true;
    }
    TField* f = GetField();
    if (!f)
        return false;
    if (f->FieldKind() == fkLookup)
        return true;
    if (ReadOnly())
        return false;
    // An editable column shows the button for a pick list without images, or for date and
    // date-time fields.
    return (pickList_ && !pickList_->isEmpty() && !imageList_) || f->DataType() == ftDate || f->DataType() == ftDateTime;
}

TCustomDBGridEx* TColumnEx::dataListGrid() { return GetDataList(); }

TPopupDataGridEx* TColumnEx::GetDataList()
{
    // Made on first need, and given the special row and the drop-down box's settings right away.
    if (!dataList_) {
        // A window of its own, owned by the column alone.
        dataList_ = std::make_unique<TPopupDataGridEx>(nullptr);
        dataList_->SpecRow().Assign(*specRow_);
        dropDownBox_->ApplyTo(*dataList_);
    }
    return dataList_.get();
}

int TColumnEx::EditButtonsWidth()
{
    TCustomDBGridEx* g = Grid();
    const bool flat = g && g->Flat();
    const int standard = flat ? FlatButtonWidth() : QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Each button takes the standard width unless it has its own, plus one pixel on a flat grid:
    // with a 16-pixel standard, the style button and one visible button of width 0 take 32.
    int w = ShowsStyleButton() ? standard + (flat ? 1 : 0) : 0;
    for (int i = 0; i < EditButtons().Count(); ++i) {
        const TEditButtonEx* b = EditButtons().Items(i);
        if (b->Visible())
            w += (b->Width() > 0 ? b->Width() : standard) + (flat ? 1 : 0);
    }
    return w;
}

void TColumnEx::FillColCellParams(TColCellParamsEx& p)
{
    p.Font = &Font();
    p.Background = Color();
    p.Alignment = Alignment();
    p.ImageIndex = GetImageIndex();
    p.Text = DisplayText();
    p.CheckboxState = GetColumnType() == ctCheckboxes ? GetCheckboxState() : cbUnchecked;
    p.ReadOnly = ReadOnly();
    // The column does not know the cell's position or state; they start at -1, -1 and 0.
    p.Col = -1;
    p.Row = -1;
    p.State = 0;
}

void TColumnEx::GetColCellParams(bool editMode, TColCellParamsEx& params)
{
    // Without a handler the parameters stay as they are.
    if (onGetCellParams_)
        onGetCellParams_(this, editMode, params);
}

bool TColumnEx::IsValueStored(TColumnExValue v)
{
    if (!assigned(v))
        return false;
    // The default is what the getter answers while the flag is clear.
    const TColumnExValues saved = assigned_;
    // The getter runs twice, once with the flag and once with it cleared, and the flags are set
    // back afterwards: an own color equal to the grid's counts as not stored.
    const auto differs = [&](auto get) {
        const auto own = get();
        assigned_ = saved & ~bit(v);
        const auto byDefault = get();
        assigned_ = saved;
        return own != byDefault;
    };
    switch (v) {
    case cvColor: return differs([&] { return Color(); });
    case cvWidth: return differs([&] { return GetWidth(); });
    case cvAlignment: return differs([&] { return Alignment(); });
    case cvReadOnly: return differs([&] { return ReadOnly(); });
    case cvTitleColor: return differs([&] { return Title().Color(); });
    case cvTitleCaption: return Title().IsCaptionStored();
    case cvTitleAlignment: return differs([&] { return Title().Alignment(); });
    case cvTitleButton: return differs([&] { return Title().TitleButton(); });
    case cvTitleEndEllipsis: return differs([&] { return Title().EndEllipsis(); });
    case cvTitleToolTips: return differs([&] { return Title().ToolTips(); });
    case cvTitleOrientation: return differs([&] { return Title().Orientation(); });
    case cvImeMode: return differs([&] { return ImeMode(); });
    case cvImeName: return differs([&] { return ImeName(); });
    case cvWordWrap: return differs([&] { return WordWrap(); });
    case cvLookupDisplayFields: return differs([&] { return LookupDisplayFields(); });
    case cvCheckboxes: return differs([&] { return Checkboxes(); });
    case cvAlwaysShowEditButton: return differs([&] { return AlwaysShowEditButton(); });
    case cvEndEllipsis: return differs([&] { return EndEllipsis(); });
    case cvAutoDropDown: return differs([&] { return AutoDropDown(); });
    case cvDblClickNextVal: return differs([&] { return DblClickNextVal(); });
    case cvToolTips: return differs([&] { return ToolTips(); });
    case cvDropDownSizing: return differs([&] { return DropDownSizing(); });
    case cvDropDownShowTitles: return differs([&] { return DropDownShowTitles(); });
    case cvFont:
    case cvTitleFont:
        return true;  // a font of its own is written whenever it has one
    }
    return true;
}

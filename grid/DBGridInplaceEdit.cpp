/*
 * Implements the grid's cell editor: a text editor that, by the current column, shows a style
 * button and the column's own edit buttons, and can drop down a pick list, a lookup data list or a
 * month calendar. UpdateContents chooses the style for the column and prepares its list and looks;
 * layoutButtons places the buttons from the right edge, or the left one in right-to-left layout,
 * and narrows the text area. DropDown opens the active list and CloseUp closes it, writing what
 * was chosen through the grid or the column. Key handling passes keys to the open list, completes
 * typed text from the picks or the lookup data set, and fires edit button shortcuts; listVisible_
 * tells whether a list is open.
 */
#include "grid/DBGridInplaceEdit.h"
#include "grid/ColumnEx.h"
#include "grid/DBGridEx.h"
#include "grid/DBLookupGridsEx.h"
#include "grid/PopupListbox.h"
#include "grid/ToolCtrlsEx.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>

// The grid's editor is this class, made as a child of its viewport.
TInplaceEdit* TCustomDBGridEx::CreateEditor() { return new TDBGridInplaceEdit(this, viewport()); }

TDBGridInplaceEdit::TDBGridInplaceEdit(TCustomDBGridEx* grid, QWidget* parent)
    : TInplaceEdit(grid, parent), grid_(grid)
{
}

TDBGridInplaceEdit::~TDBGridInplaceEdit()
{
    // The data list belongs to its column; it must not keep reading through this editor's source.
    if (dataList_) {
        // The close-up callback captures this editor; clearing it keeps the list from calling into
        // the editor once it is gone.
        dataList_->OnCloseUp = nullptr;
        dataList_->hide();
        dataList_->SetListSource(nullptr);
    }
}

TPopupDataGridEx* TDBGridInplaceEdit::DataList() const { return dataList_.data(); }

TColumnEx* TDBGridInplaceEdit::column() const
{
    const int i = grid_->SelectedIndex();
    // The column of the grid's selected index, or null when the index lies outside the columns.
    return i >= 0 && i < grid_->Columns().Count() ? grid_->Columns().Items(i) : nullptr;
}

bool TDBGridInplaceEdit::canModify() const
{
    TColumnEx* c = column();
    // Needs a column, an editor that is not read-only, and a grid that lets the edit change data.
    return c && !isReadOnly() && grid_->CanEditModify();
}

QStringList TDBGridInplaceEdit::shownPicks() const
{
    TColumnEx* c = column();
    if (!c || !c->HasPickList())
        return {};
    // With a non-empty key list the picks are cut to its length: 5 picks and 3 keys offer the
    // first 3.
    QStringList picks = c->PickList();
    // Picks without a key are not offered.
    if (c->HasKeyList() && !c->KeyList().isEmpty())
        picks = picks.mid(0, std::min(picks.size(), c->KeyList().size()));
    return picks;
}

TDBGridInplaceEdit::TEditStyle TDBGridInplaceEdit::styleOf(TColumnEx* c) const
{
    if (!c)
        return esSimple;
    // An explicit button style decides at once; only cbsAuto goes on to look at the field.
    switch (c->ButtonStyle()) {
    case cbsEllipsis: return esEllipsis;
    case cbsUpDown: return esUpDown;
    case cbsDropDown: return esDropDown;
    case cbsNone: return esSimple;
    case cbsAuto: break;
    }
    TField* f = c->GetField();
    if (!f)
        return esSimple;
    if (f->FieldKind() == fkLookup) {
        // The list writes the key fields: each must exist and take a value, and the grid must let it.
        try {
            // Fetches the data set's fields named in the lookup's key fields; a name that does not
            // exist throws and ends in the catch below.
            const std::vector<TField*> keys = GetFieldsProperty(f->DataSet(), QString(), f->KeyFields());
            const bool keysWritable = !keys.empty()
                                      && std::all_of(keys.begin(), keys.end(), [](TField* k) { return k->CanModify(); });
            // The column forbids writing only when it holds its own read-only value and that value
            // is true.
            const bool columnWritable = !has(c->AssignedValues(), cvReadOnly) || !c->ReadOnly();
            if (keysWritable && columnWritable && !grid_->ReadOnly() && grid_->DataLink()->Active()
                && !grid_->DataLink()->ReadOnly())
                return esDataList;
        } catch (const std::exception&) {
            // Silent by design: a key field that does not exist only means no list, a plain editor.
        }
        return esSimple;
    }
    // A pick list needs entries, a writable column and no image list; a date or date-time field
    // then gets the calendar.
    if (c->HasPickList() && !c->PickList().isEmpty() && !c->ReadOnly() && !c->ImageList())
        return esPickList;
    if ((f->DataType() == ftDate || f->DataType() == ftDateTime) && !c->ReadOnly())
        return esDateCalendar;
    return esSimple;
}

QWidget* TDBGridInplaceEdit::activeList() const
{
    // Styles with a button but no popup (ellipsis, up-down, drop-down) and the plain style give
    // null; the pick list and calendar stay null until UpdateContents first makes them.
    switch (editStyle_) {
    case esPickList: return pickList_;
    case esDataList: return dataList_.data();
    case esDateCalendar: return calendar_;
    default: return nullptr;
    }
}

void TDBGridInplaceEdit::UpdateContents()
{
    // An open list is closed without taking its choice before the editor is set up again.
    if (listVisible_)
        CloseUp(false);
    TColumnEx* c = column();
    editStyle_ = styleOf(c);
    // The pick list and calendar are made once, as children of the editor, and kept for later
    // cells.
    if (editStyle_ == esPickList && !pickList_) {
        pickList_ = new TPopupListbox(this);
        pickList_->OnMouseUpEx = [this](bool inside) { CloseUp(inside); };
    }
    if (editStyle_ == esDataList) {
        // The data list is the column's own; when the column's list differs, the old list's
        // callback into this editor is dropped before the new one is taken.
        TPopupDataGridEx* list = c->GetDataList();
        if (list != dataList_.data()) {
            if (dataList_)
                dataList_->OnCloseUp = nullptr;
            dataList_ = list;
        }
        dataList_->OnCloseUp = [this](QObject*, bool accept) { CloseUp(accept); };
    }
    if (editStyle_ == esDateCalendar && !calendar_) {
        calendar_ = new TPopupMonthCalendarEx(this);
    }
    // Empties the lookup key and text the grid holds for the edit, so none carry over from before.
    grid_->SetEditValues({}, {});
    applyCellParams(c);
    // Several lines only where the cell shows several.
    SetWordWrap(c && c->WordWrap() && grid_->MultiLineRows());
    layoutButtons();
}

void TDBGridInplaceEdit::applyCellParams(TColumnEx* c)
{
    // Cleared first so a call without a column leaves it false.
    readOnlyChanged_ = false;
    if (!c) {
        setReadOnly(true);
        return;
    }
    // The current cell's colour, font and read-only state as the grid's and the column's cell-parameter
    // events give them for editing, starting from the column's own.
    gfx::TFont font = c->Font();
    TColCellParamsEx params;
    c->FillColCellParams(params);
    params.Font = &font;
    params.Col = grid_->Col();
    params.Row = grid_->Row();
    // The editor counts as the focused, selected cell when the cell-parameter events are asked.
    params.State = gdFocused | gdSelected;
    grid_->GetCellParams(c, font, params.Background, params.State);
    c->GetColCellParams(true, params);
    // Records whether the events changed the column's read-only state.
    readOnlyChanged_ = params.ReadOnly != c->ReadOnly();
    // Read-only when the events say so or the grid does not let the edit change data.
    setReadOnly(params.ReadOnly || !grid_->CanEditModify());
    const gfx::TFont& shown = params.Font ? *params.Font : font;  // the column's event may hand another
    setFont(shown.ToQFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Base, gfx::ToQColor(params.Background));
    pal.setColor(QPalette::Text, gfx::ToQColor(shown.Color()));
    setPalette(pal);
    TCustomDBGridEx::ApplyImeMode(this, c->ImeMode());
}

// ---- buttons ----

void TDBGridInplaceEdit::layoutButtons()
{
    TColumnEx* c = column();
    // A column with 2 edit buttons needs 3 pairs; surplus pairs are deleted from the back and
    // missing ones added there, so slot 0 stays the style button.
    const int extra = c ? c->EditButtons().Count() : 0;
    // One pair (button, separator) for the style button and one per column edit button.
    while (int(buttons_.size()) > 1 + extra) {
        delete buttons_.back().first;
        delete buttons_.back().second;
        buttons_.pop_back();
    }
    while (int(buttons_.size()) < 1 + extra) {
        const int slot = int(buttons_.size());
        auto* b = new TEditButtonControlEx(this);
        b->resize(10, 17);
        // The callbacks capture the slot number; pairs are only added or removed at the back, so
        // each slot keeps its number.
        b->OnDown = [this, slot](TEditButtonControlEx*, bool top, bool& autoRepeat) { buttonDown(slot, top, autoRepeat); };
        b->OnClick = [this, slot](TEditButtonControlEx*) { buttonClick(slot); };
        // The filter sees entering and leaving the buttons and the drag from the style button into
        // an open list.
        b->installEventFilter(this);
        auto* separator = new QWidget(this);
        separator->setAutoFillBackground(true);
        separator->setPalette(QPalette(gfx::ToQColor(gfx::clBtnFace)));
        buttons_.emplace_back(b, separator);
    }
    const bool flat = grid_->Flat();
    const int standard = flat ? FlatButtonWidth() : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int h = height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Buttons are placed from the right edge inward, or from 0 rightward in right-to-left layout,
    // and total adds up the width they take.
    int edge = rtl ? 0 : width();
    int total = 0;
    for (size_t slot = 0; slot < buttons_.size(); ++slot) {
        TEditButtonControlEx* b = buttons_[slot].first;
        QWidget* separator = buttons_[slot].second;
        bool visible;
        int w;
        int bh = h;
        if (slot == 0) {
            visible = editStyle_ != esSimple;
            // The style button's glyph follows the edit style; it stays hidden for the plain
            // style.
            b->SetStyle(editStyle_ == esEllipsis ? ebsEllipsisEx : editStyle_ == esUpDown ? ebsUpDownEx : ebsDropDownEx);
            b->setToolTip(QString());
            w = standard;
        } else {
            const TEditButtonEx* item = c->EditButtons().Items(int(slot) - 1);
            visible = item->Visible();
            b->SetStyle(item->Style());
            b->SetGlyph(item->Glyph(), item->NumGlyphs());
            b->setToolTip(item->Hint());
            w = item->Width() >= 1 ? item->Width() : standard;
            // An extra button keeps 17 pixels in height once the editor is 26 or more high (h * 2
            // > 51), centred; h 30 gives it y 6.
            if (h * 2 > 17 * 3)
                bh = 17;
        }
        b->SetFlat(flat);
        if (!visible) {
            b->hide();
            separator->hide();
            continue;
        }
        // A flat button gets a 1-pixel separator beside it, a raised one none.
        const int sw = flat ? 1 : 0;
        // Left to right the edge moves left before the button is placed; right to left the button
        // is placed and then the edge moves right. In a 100-wide flat editor a 16-wide button
        // lands at 84, its separator at 83, and total becomes 17.
        edge = rtl ? edge : edge - w;
        b->setGeometry(edge, (h - bh) / 2, w, bh);
        b->show();
        edge = rtl ? edge + w : edge;
        if (sw > 0) {
            edge = rtl ? edge : edge - sw;
            separator->setGeometry(edge, 0, sw, h);
            separator->show();
            edge = rtl ? edge + sw : edge;
        } else {
            separator->hide();
        }
        total += w + sw;
    }
    // The text area: inside the frame and clear of the buttons.
    const int left = flat ? 1 : 2, right = 2;
    // Flat and left to right with total 17 the text margins are left 1, right 19, bottom 1.
    SetTextArea(QMargins(rtl ? left + total : left, 0, rtl ? right : right + total, flat ? 1 : 0));
}

void TDBGridInplaceEdit::buttonDown(int slot, bool topButton, bool& autoRepeat)
{
    setFocus();
    TColumnEx* c = column();
    if (!c)
        return;
    bool handled = false;
    if (slot > 0) {
        // An extra button does not repeat unless its OnDown turns repeating back on.
        autoRepeat = false;
        const TEditButtonEx* item = c->EditButtons().Items(slot - 1);
        if (item->OnDown)
            item->OnDown(Button(slot), topButton, autoRepeat, handled);
        if (!handled && item->DropdownMenu()) {
            TEditButtonControlEx* b = Button(slot);
            const bool rightAligned = item->DropdownMenu()->layoutDirection() == Qt::RightToLeft;
            // A right-to-left menu opens at the button's bottom right, any other at its bottom
            // left.
            item->DropdownMenu()->popup(b->mapToGlobal(QPoint(rightAligned ? b->width() : 0, b->height())));
            // The menu takes the press: the button comes up without a click.
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(b, &up);
        }
        return;
    }
    if (c->OnEditButtonDown)
        c->OnEditButtonDown(c, topButton, autoRepeat, handled);
    if (handled)
        return;
    if (editStyle_ == esUpDown) {
        stepValue(topButton);
        return;
    }
    // The style button only repeats for up-down, where the press steps the value.
    autoRepeat = false;
    if (!listVisible_ && activeList()) {
        DropDown();
        // openedByPress_ marks that this press opened the list, so the click that follows does not
        // close it again.
        openedByPress_ = listVisible_;
    }
}

void TDBGridInplaceEdit::buttonClick(int slot)
{
    TColumnEx* c = column();
    bool handled = false;
    if (slot == 0) {
        // Ellipsis and drop-down styles report the click to the grid, and then the column's own
        // handler gets it.
        if (editStyle_ == esEllipsis || editStyle_ == esDropDown)
            grid_->EditButtonClick();
        if (c && c->OnEditButtonClick)
            c->OnEditButtonClick(c, handled);
    } else if (c && slot - 1 < c->EditButtons().Count()) {
        if (const TEditButtonEx* item = c->EditButtons().Items(slot - 1); item->OnClick)
            item->OnClick(Button(slot), handled);
    }
    // A click on the style button closes an open list unless a handler took it or the same press
    // opened it.
    if (!handled && slot == 0 && listVisible_ && !openedByPress_)
        CloseUp(false);
    openedByPress_ = false;
}

void TDBGridInplaceEdit::pressButton(int slot)
{
    // Runs a full press on the top part and then the click, as a keyboard shortcut asks.
    bool autoRepeat = false;
    buttonDown(slot, true, autoRepeat);
    buttonClick(slot);
}

bool TDBGridInplaceEdit::eventFilter(QObject* watched, QEvent* e)
{
    // Entering the buttons' area makes them all active (a flat button shows its edge then).
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
        // All buttons become active together on entering any of them and inactive on leaving.
        const bool active = e->type() == QEvent::Enter;
        for (auto& [b, separator] : buttons_)
            b->SetActive(active);
    }
    // While the list is open and the style button holds the pointer, reaching the list hands it the drag.
    if (e->type() == QEvent::MouseMove && listVisible_ && !buttons_.empty() && watched == buttons_[0].first) {
        QWidget* list = activeList();
        const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        QWidget* area = editStyle_ == esPickList ? pickList_->viewport()
                        : editStyle_ == esDataList ? dataList_->viewport()
                                                   : list;
        const QPoint local = area->mapFromGlobal(global);
        if (list && area->rect().contains(local)) {
            // The style button is sent a release so it lets go of the pointer, then the list gets
            // a press at the same screen point so the drag goes on inside it; the move itself is
            // consumed.
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                               Qt::NoButton, {});
            QApplication::sendEvent(buttons_[0].first, &cancel);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(area, &press);
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonRelease && !buttons_.empty() && watched == buttons_[0].first) {
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // A release away from the style button drops the press-opened mark, so the next click on
        // it closes the list.
        if (!buttons_[0].first->rect().contains(p))
            openedByPress_ = false;
    }
    return TInplaceEdit::eventFilter(watched, e);
}

void TDBGridInplaceEdit::resizeEvent(QResizeEvent* e)
{
    TInplaceEdit::resizeEvent(e);
    // Button places depend on the editor's width and height, so they are laid out again.
    layoutButtons();
}

// ---- lists ----

QRect TDBGridInplaceEdit::ScreenArea() const
{
    // A set test area stands in for the screen's.
    if (!ScreenAreaForTests.isNull())
        return ScreenAreaForTests;
    const QScreen* s = screen() ? screen() : QApplication::primaryScreen();
    // Without any screen a 1024 by 768 area is used.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TDBGridInplaceEdit::placeList(QWidget* list, int w, int h)
{
    // Under the editor; above it when it does not fit there, else on the side with more room.
    const QRect screen = ScreenArea();
    const QPoint below = mapToGlobal(QPoint(0, height()));
    const QPoint above = mapToGlobal(QPoint(0, 0));
    // Under a 20-high editor at 150..170 on a 768-high screen, a 700-high list fits neither below
    // nor above; the room below (598) beats the room above (150), so it is cut to 598 high at y
    // 170.
    int y = below.y();
    if (y + h > screen.bottom() + 1) {
        if (above.y() - h >= screen.top()) {
            y = above.y() - h;
        } else if (above.y() - screen.top() > screen.bottom() + 1 - below.y()) {
            h = above.y() - screen.top();
            y = screen.top();
        } else {
            h = screen.bottom() + 1 - below.y();
        }
    }
    int x = below.x();
    // A list too wide for the screen's right side moves left until it ends at the right edge, but
    // no further left than the screen's left edge.
    if (x + w > screen.right() + 1)
        x = std::max(screen.left(), screen.right() + 1 - w);
    list->setGeometry(x, y, w, h);
}

void TDBGridInplaceEdit::DropDown()
{
    TColumnEx* c = column();
    // Nothing happens when a list is already open, the style has no list, or there is no column.
    if (listVisible_ || !activeList() || !c)
        return;
    switch (editStyle_) {
    case esPickList: dropDownPickList(c); break;
    case esDataList: dropDownDataList(c); break;
    case esDateCalendar: dropDownCalendar(c); break;
    default: return;
    }
    // The style button is held down while the list is open, and the focus stays in the editor so
    // keys still reach it and listKey can pass them on.
    activeList()->show();
    listVisible_ = true;
    if (StyleButton())
        StyleButton()->SetAlwaysDown(true);
    update();
    setFocus();
}

void TDBGridInplaceEdit::dropDownPickList(TColumnEx* c)
{
    TPopupListbox& list = *pickList_;
    list.ClearSearch();
    list.setFont(font());
    list.setPalette(palette());
    const QStringList picks = shownPicks();
    list.clear();
    list.addItems(picks);
    // 3 picks with DropDownRows 7 gives 3 rows; no picks still gives 1.
    const int rows = std::max(1, std::min(int(picks.size()), int(c->DropDownRows())));
    // The item height is the fallback when the list reports no size hint for its first row.
    const int rowH = list.sizeHintForRow(0) > 0 ? list.sizeHintForRow(0) : list.ItemHeight();
    list.setVerticalScrollBarPolicy(int(picks.size()) > rows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The selected item: the key equal to the field's text with a key list, else the text shown.
    TField* f = c->GetField();
    int selected = -1;
    if (f && !f->IsNull()) {
        // With a key list the field's text is looked up among the keys, whose positions match the
        // picks cut to the key count; otherwise the editor's text is looked up among the picks.
        if (c->HasKeyList() && !c->KeyList().isEmpty())
            selected = c->KeyList().indexOf(f->Text());
        else
            selected = picks.indexOf(text());
    }
    // A key index past the shown picks selects no item.
    list.setCurrentRow(selected < int(picks.size()) ? selected : -1);
    const QFontMetrics fm(list.font());
    // The width is the widest pick plus 8, plus the scroll bar when not all rows fit, but never
    // below the editor's width or the column's drop-down width.
    int w = width();
    for (const QString& p : picks)
        w = std::max(w, fm.horizontalAdvance(p) + 8
                            + (int(picks.size()) > rows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
    if (c->DropDownWidth() > 0)
        w = std::max(w, c->DropDownWidth());
    // The user-sized mark is cleared around the sizing done here, so CloseUp stores only a size
    // the user dragged.
    list.SetSizeChangedByUser(false);
    placeList(&list, w, rowH * rows + list.FrameHeight());
    list.SizeGrip()->setVisible(c->DropDownSizing());
    list.SetSizeChangedByUser(false);
}

void TDBGridInplaceEdit::dropDownDataList(TColumnEx* c)
{
    TField* f = c->GetField();
    TPopupDataGridEx& list = *dataList_;
    // A data list style was chosen only for a lookup field, so f is a field here.
    TDataSet* lookup = f->LookupDataSet();
    list.setFont(font());
    list.SpecRow().Assign(c->DropDownSpecRow());
    // The lookup data set is reached through the editor's own source, which CloseUp detaches
    // again.
    listSource_.SetDataSet(lookup);
    list.SetListSource(&listSource_);
    list.SetKeyField(f->LookupKeyFields());
    // The result field is shown first; the column may name more fields to show.
    QString shown = c->LookupDisplayFields();
    if (shown.isEmpty())
        shown = f->LookupResultField();
    QStringList names = shown.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Display fields "Code;Name" with result field "Title" give "Title;Code;Name" and list field
    // index 0; "Code;Title" keeps its order and gives index 1.
    if (!names.contains(f->LookupResultField(), Qt::CaseInsensitive))
        names.prepend(f->LookupResultField());
    list.SetListField(names.join(QLatin1Char(';')));
    list.SetListFieldIndex(int(names.indexOf(f->LookupResultField())));
    list.SetShowTitles(c->DropDownShowTitles());
    int rows = int(c->DropDownRows());
    // With a sequenced, open lookup data set the rows are cut to its record count.
    if (lookup && lookup->Active() && lookup->IsSequenced())
        rows = std::min(rows, lookup->RecordCount());
    list.SetRowCount(std::max(1, rows));
    int w = width();
    // A drop-down width of -1 fits all list columns plus the list's frame and scroll bar; a
    // positive one is a minimum width.
    if (c->DropDownWidth() == -1)
        w = std::max(w, list.ColumnsWidth() + list.width() - list.viewport()->width());
    else if (c->DropDownWidth() > 0)
        w = std::max(w, c->DropDownWidth());
    // The key fields' current values select the matching entry in the list.
    list.SetKeyValue(FieldValues(f->DataSet(), f->KeyFields()));
    list.ResetSizeChangedByUser();
    placeList(&list, w, list.height());
    list.SizeGrip().setVisible(c->DropDownSizing());
}

void TDBGridInplaceEdit::dropDownCalendar(TColumnEx* c)
{
    TField* f = c->GetField();
    // A value that is no date is read from the field's text as day.month.year.
    QDate date = f && !f->IsNull() ? f->Value().toDate() : QDate();
    if (!date.isValid() && f && !f->IsNull())
        date = QDate::fromString(f->Text(), QStringLiteral("dd.MM.yyyy"));
    // Without any date the calendar shows today.
    calendar_->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    calendar_->setFont(font());
    const QSize size = calendar_->minimumSizeHint();
    placeList(calendar_, size.width(), size.height());
}

void TDBGridInplaceEdit::CloseUp(bool accept)
{
    // Nothing to close when no list is open or the style has none.
    QWidget* list = activeList();
    if (!listVisible_ || !list)
        return;
    TColumnEx* c = column();
    // What was chosen, before the list goes.
    QString chosen;
    QVariant key;
    bool picked = false;
    QDate date;
    if (editStyle_ == esPickList) {
        const int row = pickList_->currentRow();
        picked = row >= 0 && row < pickList_->count();
        if (picked)
            chosen = pickList_->item(row)->text();
        // A size the user dragged is stored in the column for next time: a 150-pixel viewport with
        // 18-pixel rows gives 8 rows.
        if (pickList_->SizeChangedByUser() && c) {
            const int rowH = pickList_->sizeHintForRow(0) > 0 ? pickList_->sizeHintForRow(0) : pickList_->ItemHeight();
            c->SetDropDownRows(unsigned(std::max(1, pickList_->viewport()->height() / std::max(1, rowH))));
            c->SetDropDownWidth(pickList_->width());
        }
    } else if (editStyle_ == esDataList) {
        key = dataList_->KeyValue();
        chosen = dataList_->Text();
        picked = true;
        if (dataList_->SizeChangedByUser() && c) {
            // The data list's row count and width are stored in the column the same way.
            c->SetDropDownRows(unsigned(dataList_->RowCount()));
            c->SetDropDownWidth(dataList_->width());
        }
    } else {
        date = calendar_->selectedDate();
        picked = date.isValid();
    }
    list->hide();
    listVisible_ = false;
    openedByPress_ = false;
    if (StyleButton())
        StyleButton()->SetAlwaysDown(false);
    // The lookup data set is detached once the list is closed, so the list stops reading it.
    if (editStyle_ == esDataList) {
        dataList_->SetListSource(nullptr);
        listSource_.SetDataSet(nullptr);
    }
    update();
    // Without accepting, the editor's text is set back to the grid's edit text for the cell.
    if (!accept) {
        SetTextQuietly(grid_->GetEditText(grid_->Col(), grid_->Row()));
        return;
    }
    // Accepting needs a column and a choice; an unselected pick list row or an invalid date
    // changes nothing.
    if (!c || !picked)
        return;
    switch (editStyle_) {
    case esDataList:
        if (c->CanModify(true))
            chooseLookup(key, chosen, 0);
        break;
    case esDateCalendar:
        if (c->CanModify(true)) {
            // The date is written as day.month.year text together with the date value, and the
            // editor then shows the grid's text for it.
            c->UpdateDataValues(date.toString(QStringLiteral("dd.MM.yyyy")), QVariant(date), false);
            SetTextQuietly(grid_->GetEditText(grid_->Col(), grid_->Row()));
            selectAll();
        }
        break;
    default:
        // A plain pick is written as the editor's text only when the grid lets the edit change
        // data.
        if (grid_->CanEditModify()) {
            setText(chosen);
            selectAll();
        }
        break;
    }
}

// Puts the lookup key and text into the grid's edit values, shows the text with the part from
// selectFrom on selected, and marks the link modified; "Be" completed to "Berlin" with selectFrom
// 2 selects "rlin".
void TDBGridInplaceEdit::chooseLookup(const QVariant& key, const QString& text, int selectFrom)
{
    grid_->SetEditValues(key, text);
    setText(text);
    setSelection(selectFrom, int(text.size()) - selectFrom);
    grid_->DataLink()->Modified();
}

// ---- typing ----

bool TDBGridInplaceEdit::completeFromDataList(const QString& wanted)
{
    // Looks the text up in the lookup data set as a case-insensitive prefix of the result field;
    // true is returned on every path, so the key press never goes on to the editor.
    TColumnEx* c = column();
    TField* f = c ? c->GetField() : nullptr;
    TDataSet* lookup = f ? f->LookupDataSet() : nullptr;
    if (!lookup || !lookup->Active())
        return true;
    if (lookup->Locate(f->LookupResultField(), wanted, TLocateOptions(loCaseInsensitive) | loPartialKey)) {
        if (!c->CanModify(true))
            return true;
        // The key comes from the lookup record found, and the text from its result field's display
        // text.
        const QVariant key = FieldValues(lookup, f->LookupKeyFields());
        chooseLookup(key, lookup->FieldByName(f->LookupResultField())->DisplayText(), int(wanted.size()));
        if (listVisible_)
            dataList_->SetKeyValue(key);
        return true;
    }
    // With no match, only a column with a not-in-list handler keeps the typed text, with an empty
    // key.
    if (c->OnNotInList && c->CanModify(true)) {
        chooseLookup(QVariant(), wanted, int(wanted.size()));
        if (listVisible_)
            dataList_->SetKeyValue(QVariant());
    }
    return true;  // without a handler the typed text is dropped
}

bool TDBGridInplaceEdit::completeTyped(const QString& before, const QString& typed, const QString& after)
{
    // Returns whether the key press is consumed; before + typed + after is the text the cell would
    // hold.
    TColumnEx* c = column();
    if (!c)
        return false;
    if (editStyle_ == esDataList) {
        // Without the right to update, outside an insert, the key press is consumed and nothing
        // changes.
        const bool updates = has(grid_->AllowedOperations(), alopUpdateEx) || grid_->DataLink()->DataSet()->State() == dsInsert;
        return !updates || completeFromDataList(before + typed + after);
    }
    const bool keyed = c->HasKeyList() && !c->KeyList().isEmpty();
    if (editStyle_ != esPickList && !keyed)
        return false;
    // When the grid lets nothing change, a keyed column consumes the key and a plain pick list
    // lets it through.
    if (!grid_->CanEditModify())
        return keyed;
    const QString wanted = before + typed + after;
    const QStringList picks = shownPicks();
    const int i = TPopupListbox::LocateText(picks, wanted, true);
    if (i < 0) {
        if (keyed && c->OnNotInList) {
            setText(wanted);
            if (pickList_)
                pickList_->setCurrentRow(-1);
        }
        return keyed;  // free text goes on in a plain pick list; a keyed one takes only its picks
    }
    setText(picks[i]);
    // Wanted "Ap" and pick "Apple" give the text "Apple" with "ple" selected.
    setSelection(int(wanted.size()), int(picks[i].size()) - int(wanted.size()));
    grid_->DataLink()->Modified();
    if (pickList_ && listVisible_)
        pickList_->setCurrentRow(i);
    return true;
}

bool TDBGridInplaceEdit::searchPickList(const QString& typed)
{
    // The open list searches what is typed into the cell as it searches keys of its own: an item that
    // begins with the letters typed without a pause is shown with the rest of its text selected.
    const int i = pickList_->SearchKey(typed);
    if (i < 0)
        return false;
    if (grid_->CanEditModify()) {
        const QString item = pickList_->item(i)->text();
        // The typed length is held to the item's length so the selection never starts past the
        // text's end.
        const int typedLength = int(std::min(pickList_->SearchText().size(), item.size()));
        setText(item);
        setSelection(typedLength, int(item.size()) - typedLength);
        grid_->DataLink()->Modified();
    }
    return true;
}

void TDBGridInplaceEdit::stepValue(bool up)
{
    TColumnEx* c = column();
    if (!c || !canModify())
        return;
    // Typing not yet written goes to the field first, so the step starts from what is shown.
    if (text() != grid_->GetEditText(grid_->Col(), grid_->Row()))
        grid_->UpdateData();
    double inc = up ? c->Increment() : -c->Increment();
    if (c->GetColumnType() != ctCommon)
        inc = -inc;  // list types: the up button moves to the earlier entry
    c->SetNextFieldValue(inc);
    SetTextQuietly(grid_->GetEditText(grid_->Col(), grid_->Row()));
}

bool TDBGridInplaceEdit::listKey(QKeyEvent* e)
{
    // Only Shift, Ctrl and Alt count; other modifiers such as keypad are ignored.
    const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int k = e->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    // Alt+Up or Alt+Down opens the list, or closes it taking the choice.
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && m == Qt::AltModifier) {
        listVisible_ ? CloseUp(true) : DropDown();
        return true;
    }
    // Enter closes the open list taking the choice, Escape without.
    if (listVisible_ && (enter || k == Qt::Key_Escape) && !(m & Qt::AltModifier)) {
        CloseUp(enter);
        return true;
    }
    if (!listVisible_ && enter && m == Qt::ControlModifier) {
        DropDown();
        return true;
    }
    // A character typed into the cell opens any of the lists, the calendar too, and then goes on.
    if (!listVisible_ && !(m & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty()
        && e->text().at(0).isPrint() && column() && column()->AutoDropDown())
        DropDown();
    // Paging, arrows, Ctrl+Home and Ctrl+End, and for the calendar left and right, go to the open
    // list; the editor's text then follows the list's current entry.
    if (listVisible_) {
        const bool ctrlEnds = m == Qt::ControlModifier && (k == Qt::Key_Home || k == Qt::Key_End);
        const bool sides = editStyle_ == esDateCalendar && (k == Qt::Key_Left || k == Qt::Key_Right);
        if (k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Up || k == Qt::Key_Down || ctrlEnds || sides) {
            QApplication::sendEvent(editStyle_ == esDataList ? dataList_->viewport() : activeList(), e);
            if (editStyle_ == esDataList)
                SetTextQuietly(dataList_->Text());
            else if (editStyle_ == esPickList)
                if (QListWidgetItem* it = pickList_->currentItem(); it && grid_->CanEditModify())
                    setText(it->text());
            return true;
        }
    }
    return false;
}

void TDBGridInplaceEdit::keyReleaseEvent(QKeyEvent* e)
{
    // A Ctrl release goes to the open data list instead of the editor.
    if (e->key() == Qt::Key_Control && listVisible_ && editStyle_ == esDataList && dataList_) {
        QApplication::sendEvent(dataList_.data(), e);
        return;
    }
    TInplaceEdit::keyReleaseEvent(e);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int k = e->key();
    TColumnEx* c = column();
    // Keys for the list are handled first, and one it takes goes no further.
    if (activeList() && listKey(e))
        return;
    // Ctrl+Enter is the line feed, never a Tab.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && m != Qt::ControlModifier && has(grid_->OptionsEx(), dghEnterAsTab)) {
        QApplication::sendEvent(grid_, e);
        return;
    }
    if (c) {
        const QKeyCombination pressed(m, Qt::Key(k));
        // The special row's shortcut chooses "none" in a lookup cell.
        if (editStyle_ == esDataList && c->DropDownSpecRow().Visible() && pressed == c->DropDownSpecRow().ShortCut()) {
            if (c->CanModify(true))
                chooseLookup(c->DropDownSpecRow().Value(), c->DropDownSpecRow().CellsText(), 0);
            return;
        }
        for (int i = 0; i < c->EditButtons().Count(); ++i) {
            const TEditButtonEx* item = c->EditButtons().Items(i);
            // A shortcut of 0 means none and is never matched.
            if (item->Visible() && item->ShortCut().toCombined() != 0 && pressed == item->ShortCut()) {
                pressButton(i + 1);
                return;
            }
        }
    }
    const bool keyed = c && c->HasKeyList() && !c->KeyList().isEmpty() && c->HasPickList();
    const bool completes = editStyle_ == esPickList || editStyle_ == esDataList || keyed;
    if (completes && !isReadOnly()) {
        // The text before the selection or, without one, before the caret is what completion
        // builds on.
        const QString before = text().left(hasSelectedText() ? selectionStart() : cursorPosition());
        const QString after;  // the completion replaces what follows the caret
        // A paste into a keyed or lookup column is completed as typing: the clipboard text goes
        // between the text before the selection and the text after it.
        if (e->matches(QKeySequence::Paste) && has(grid_->AllowedOperations(), alopUpdateEx) && (editStyle_ == esDataList || keyed)) {
            const int end = hasSelectedText() ? selectionStart() + int(selectedText().size()) : cursorPosition();
            completeTyped(before, QApplication::clipboard()->text(), text().mid(end));
            return;
        }
        const QString typed = e->text();
        if (!typed.isEmpty() && typed.at(0).isPrint() && !(m & (Qt::ControlModifier | Qt::AltModifier))) {
            // With the pick list open its incremental search is tried first, then completion;
            // either one taking the key ends the handling.
            if ((editStyle_ == esPickList && listVisible_ && searchPickList(typed)) || completeTyped(before, typed, after)) {
                e->accept();
                return;
            }
        }
        // Backspace starts the pick list's incremental search over.
        if (k == Qt::Key_Backspace && pickList_)
            pickList_->ClearSearch();
    }
    TInplaceEdit::keyPressEvent(e);
    // After a deletion in a lookup cell the key follows the text that is left.
    if (editStyle_ == esDataList && (k == Qt::Key_Backspace || k == Qt::Key_Delete))
        grid_->SetEditValues(QVariant(), QString());
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    TColumnEx* c = column();
    if (c && c->DblClickNextVal()) {
        // A double click steps to the next value, Shift to the previous one, instead of selecting
        // a word.
        c->SetNextFieldValue(e->modifiers() & Qt::ShiftModifier ? -1.0 : 1.0);
        SetTextQuietly(grid_->GetEditText(grid_->Col(), grid_->Row()));
        return;
    }
    TInplaceEdit::mouseDoubleClickEvent(e);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* e)
{
    QWidget* to = QApplication::focusWidget();
    QWidget* list = activeList();
    if (listVisible_ && list && list->windowHandle() && QGuiApplication::focusWindow() == list->windowHandle()) {
        // A window system that activates the shown list although it takes no focus: the activation goes
        // back to the editor's window, whose keys the list follows.
        window()->activateWindow();
        TInplaceEdit::focusOutEvent(e);
        return;
    }
    // Focus going anywhere but this editor, its wrap view or the list closes the list without
    // taking the choice.
    if (listVisible_ && to != this && !(to && to == WrapView()) && !(list && (to == list || list->isAncestorOf(to))))
        CloseUp(false);
    TInplaceEdit::focusOutEvent(e);
}

void TDBGridInplaceEdit::wheelEvent(QWheelEvent* e)
{
    // While a list is open the wheel is consumed here and never reaches the base handler.
    if (listVisible_) {
        e->accept();
        return;
    }
    TInplaceEdit::wheelEvent(e);
}

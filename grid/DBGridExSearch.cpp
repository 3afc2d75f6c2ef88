// TCustomDBGridEx: the in-place incremental search.
#include "grid/DBGridEx.h"
#include "grid/GridGlyphs.h"
#include "grid/GridSettings.h"
#include "platform/controls/InplaceEdit.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/ScopeGuard.h"
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>

namespace {
// Timer id passed to SetTimer and KillTimer for the search timeout.
constexpr int SearchTimerId = 2;

bool sameKey(QKeyCombination combo, int key, TShiftState shift)
{
    // Only Shift, Ctrl and Alt take part in the comparison; any other flags in shift are dropped.
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    return TCustomGrid::VirtualKeyOf(combo.key()) == key && TCustomGrid::ShiftOf(combo.keyboardModifiers()) == mods;
}
} // namespace

// Appends ss to the current search text and looks for a record whose selected column's display
// text begins with it, ignoring case. On success the kept text takes the record's own case; on
// failure the previous text is kept. In both cases search mode is entered and the timer restarted.
void TCustomDBGridEx::StartInplaceSearch(const QString& ss, int timeOut, TInpsDirectionEx direction)
{
    if (!linkActive())
        return;
    const int i = SelectedIndex();
    TColumnEx* column = i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
    const QString old = inplaceSearchText_;
    QString n = old + ss;
    bool found = false;
    // With empty text or no selected column nothing is searched, but search mode is still entered.
    if (!n.isEmpty() && column) {
        TDataSet* ds = dataLink_.DataSet();
        const QString wanted = n.toUpper();
        const int len = int(n.size());
        // A match is the record's own text up to the length typed, in its own letter case.
        auto matches = [&] {
            const QString d = column->DisplayText();
            if (d.size() < len || d.left(len).toUpper() != wanted)
                return false;
            n = d.left(len);
            return true;
        };
        TField* field = column->GetField();
        // Searching from the first record on a plain text column the data set's own Locate answers when
        // the kept texts are stale (a record changed): the texts are taken again only when it cannot.
        const bool plain = field && field->DataType() == ftString && field->FieldKind() == fkData && !field->OnGetText
                           && column->GetColumnType() == ctCommon;
        // Searching from the first record keeps the current record when it already matches, so
        // typing one more letter that still fits does not move the cursor.
        if (direction == inpsFromFirstEx && matches()) {
            found = true;
        } else if (direction == inpsFromFirstEx && plain && !searchIndex_.Holds(ds, column)
                   && locateFromFirst(ds, field, n, matches)) {
            found = true;
        } else {
            // The records' texts come from the search index, without moving the cursor through each
            // record: the data set moves once, to the match, and hears no scroll for the records passed over.
            ds->DisableControls();
            const int saved = ds->ActiveRow();
            // Controls are re-enabled on every exit, including a throw from Find or MoveBy.
            const rtl::TScopeGuard enable([&] { enableControlsWhileSearching(ds); });
            // Puts the active row back if anything below throws; it is dismissed once the search
            // has finished.
            rtl::TScopeGuard failed([&] { ds->SetActiveRow(saved); });
            ds->CheckBrowseMode();
            const int current = ds->CurrentRow();
            const int step = direction == inpsToPriorEx ? -1 : 1;
            // From-first starts at row 0; otherwise the search starts one step past the current
            // row. For example, with current 5 and prior, it starts at 4 with step -1.
            const int row = searchIndex_.Find(ds, column, wanted, direction == inpsFromFirstEx ? 0 : current + step,
                                              step, [&](int r) {
                                                  // Setting the active row only lets matches read that
                                                  // record's display text.
                                                  ds->SetActiveRow(r);
                                                  return matches();
                                              });
            found = row >= 0;
            // The active row is restored before moving, so MoveBy counts from the real current
            // row. For example, current 5 and match 9 give MoveBy(4).
            ds->SetActiveRow(saved);
            if (found && row != current) {
                SaveBookmark();
                ds->MoveBy(row - current);
            }
            failed.Dismiss();
        }
    }
    // The editor is hidden so the highlighted search text can be drawn in the cell.
    HideEditor();
    inplaceSearching_ = true;
    inplaceSearchText_ = found ? n : old;
    InvalidateRow(Row());
    inplaceSearchTimeOut_ = timeOut;
    StartInplaceSearchTimer();
}

void TCustomDBGridEx::enableControlsWhileSearching(TDataSet* ds)
{
    // The flag is raised only while EnableControls runs, so handlers it triggers can tell that the
    // search caused them.
    InplaceSearchingInProcess = true;
    ds->EnableControls();
    InplaceSearchingInProcess = false;
}

bool TCustomDBGridEx::locateFromFirst(TDataSet* ds, TField* field, const QString& text, const std::function<bool()>& matches)
{
    const QByteArray before = ds->GetBookmark();
    ds->DisableControls();
    bool found = false;
    const rtl::TScopeGuard enable([&] { enableControlsWhileSearching(ds); });
    ds->CheckBrowseMode();
    SaveBookmark();
    // matches checks the located record's display text and takes its case. A record that Locate
    // finds by its stored value but whose display text differs counts as not found.
    found = ds->Locate(field->FieldName(), text, TLocateOptions(loCaseInsensitive) | loPartialKey) && matches();
    // On failure the cursor goes back to where it was, if Locate moved it.
    if (!found && ds->GetBookmark() != before)
        ds->GotoBookmark(before);
    return found;
}

void TCustomDBGridEx::StopInplaceSearch()
{
    // The timer is stopped even when no search is running.
    StopInplaceSearchTimer();
    if (!inplaceSearching_)
        return;
    inplaceSearching_ = false;
    inplaceSearchText_.clear();
    InvalidateRow(Row());
    // Leaving the search brings the editor back when it is always shown.
    if (has(options_, dgAlwaysShowEditor) && CanEditShow())
        ShowEditor();
}

void TCustomDBGridEx::StartInplaceSearchTimer()
{
    // Stopping first makes the timeout count from the latest key.
    if (InplaceSearchTimerActive)
        StopInplaceSearchTimer();
    // A negative timeout, as passed when the search key opens the search, sets no timer, so the
    // search lasts until it is stopped.
    if (inplaceSearchTimeOut_ >= 0) {
        SetTimer(SearchTimerId, inplaceSearchTimeOut_);
        InplaceSearchTimerActive = true;
    }
}

void TCustomDBGridEx::StopInplaceSearchTimer()
{
    KillTimer(SearchTimerId);
    InplaceSearchTimerActive = false;
}

void TCustomDBGridEx::RecreateInplaceSearchIndicator()
{
    const gfx::TColor c = DBGridExSettings().DBGridExInplaceSearchColor;
    const QColor back = c == gfx::clTeal ? QColor(0, 127, 127) : gfx::ToQColor(c);
    const QImage& arrow = gridglyphs::IndicatorGlyphs()[gridglyphs::ArrowOnDark];
    QImage img(arrow.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(back);
    QPainter p(&img);
    p.drawImage(0, 0, arrow);
    p.end();
    // A list of seven has its last glyph replaced; otherwise the glyph is appended, so repeated
    // calls do not grow the list.
    if (indicatorGlyphs_.size() == 7)
        indicatorGlyphs_.pop_back();
    indicatorGlyphs_.push_back(img);
}

bool TCustomDBGridEx::handleSearchKey(int key, TShiftState shift)
{
    const TDBGridExUnitSettings& s = DBGridExSettings();
    if (!inplaceSearching_) {
        // Outside a search only the configured search key acts, starting an empty search with no
        // timeout.
        if (has(optionsEx_, dghIncSearch) && sameKey(s.DBGridExInplaceSearchKey, key, shift)) {
            StartInplaceSearch(QString(), -1, inpsFromFirstEx);
            return true;
        }
        return false;
    }
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    if (mods == 0 && (key == vk::Return || key == vk::Escape || key == vk::F2)) {
        StopInplaceSearch();
        return true;
    }
    if (mods == 0 && key == vk::Back) {
        // Backspace only shortens the text; the cursor stays on the current record. Chopping an
        // empty text does nothing.
        inplaceSearchText_.chop(1);
        InvalidateRow(Row());
        StartInplaceSearchTimer();
        return true;
    }
    // Next and prior search again with no added text, starting from the record after or before the
    // current one.
    if (sameKey(s.DBGridExInplaceSearchNextKey, key, shift) || sameKey(s.DBGridExInplaceSearchPriorKey, key, shift)) {
        StartInplaceSearch(QString(), inplaceSearchTimeOut_,
                           sameKey(s.DBGridExInplaceSearchNextKey, key, shift) ? inpsToNextEx : inpsToPriorEx);
        return true;
    }
    // Ctrl+V or Shift+Insert appends the clipboard text and searches from the first record.
    if ((mods == ssCtrl && key == 'V') || (mods == ssShift && key == vk::Insert)) {
        StartInplaceSearch(QApplication::clipboard()->text(), inplaceSearchTimeOut_, inpsFromFirstEx);
        return true;
    }
    return false;
}

bool TCustomDBGridEx::startSearchByTyping(QChar ch)
{
    // Control characters never start or extend a search.
    if (ch.unicode() < 32)
        return false;
    if (inplaceSearching_) {
        StartInplaceSearch(QString(ch), inplaceSearchTimeOut_, inpsFromFirstEx);
        return true;
    }
    const int i = SelectedIndex();
    TColumnEx* column = i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
    const bool editable = column && has(options_, dgEditing) && column->CanModify(false);
    const bool editorShown = InplaceEditor() && InplaceEditor()->isVisible();
    // Typing starts a search when incremental search is on and the column cannot be edited. It
    // also does so when searching is preferred and no editor is visible or always shown.
    if ((has(optionsEx_, dghIncSearch) && !editable)
        || (has(optionsEx_, dghPreferIncSearch) && !has(options_, dgAlwaysShowEditor) && !editorShown)) {
        StartInplaceSearch(QString(ch), DBGridExSettings().DBGridExInplaceSearchTimeOut, inpsFromFirstEx);
        return true;
    }
    return false;
}

void TCustomDBGridEx::drawSearchMatch(const gfx::TRect& textRect, int dx, int dy, const QString& text, TAlignment a)
{
    // The highlight covers as many leading characters of the cell text as the search text has.
    const QString match = text.left(inplaceSearchText_.size());
    if (match.isEmpty())
        return;
    const QFontMetrics fm(canvas_.Font().ToQFont());
    int x = textRect.Left + dx;
    // The start matches the cell's alignment. For example, a 100-wide rectangle and a 40-wide text
    // centre to Left + 30.
    if (a == taRightJustify)
        x = textRect.Right - dx - fm.horizontalAdvance(text);
    else if (a == taCenter)
        x = textRect.Left + (textRect.Width() - fm.horizontalAdvance(text)) / 2;
    const TDBGridExUnitSettings& s = DBGridExSettings();
    canvas_.Brush().SetColor(s.DBGridExInplaceSearchColor);
    canvas_.Font().SetColor(s.DBGridExInplaceSearchTextColor);
    canvas_.FillRect(gfx::TRect(x, textRect.Top + dy, x + fm.horizontalAdvance(match), textRect.Top + dy + fm.height()));
    canvas_.TextOut(x, textRect.Top + dy, match);
}

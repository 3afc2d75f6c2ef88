/*
 * Builds the right-click menu for a view in the designer. DefinePopupMenu chooses items by view
 * class: bands take theirs from the bandItems table, memos and pictures add their own items to the
 * common one. Most items are check items for one bit of the view's Flags. When triggered, they
 * call BeforeChange and set or clear that bit on the selected views, or on the clicked band alone.
 * Format and font items open dialogs and copy the result to every selected view.
 */
#include "report/designer/rpViewPopups.h"

#include "report/designer/rpFmtForm.h"
#include "report/designer/rpFontForm.h"

#include "platform/controls/DialogPort.h"
#include "report/rpBandView.h"
#include "report/rpGlobals.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpStrings.h"

#include <QMenu>

namespace {

QWidget* designerWindow()
{
    // The dialogs' parent is the designer when it is a widget, and null otherwise.
    return dynamic_cast<QWidget*>(rpDesigner);
}

QList<TrpView*> selectedViews()
{
    QList<TrpView*> views;
    // With no designer or no page, the list is empty, so actions change nothing.
    if (rpDesigner && rpDesigner->Page)
        for (TrpView* v : rpDesigner->Page->Objects)
            if (v->Selected)
                views.append(v);
    return views;
}

enum TargetKind { OnSelection, OnOwnBand };

// A check item for one bit of Flags, checked when the owner has it.
QAction* flagItem(QMenu* popup, TrpView* owner, int text, quint16 bit, bool redraw, TargetKind target = OnSelection)
{
    QAction* item = popup->addAction(rpLoadStr(text));
    item->setCheckable(true);
    // The check mark shows the clicked view's bit, even though triggering it sets every selected
    // view to the same state.
    item->setChecked(owner->Flags & bit);
    QObject::connect(item, &QAction::triggered, popup, [owner, bit, redraw, target](bool checked) {
        if (!rpDesigner)
            return;
        rpDesigner->BeforeChange();
        const QList<TrpView*> views = target == OnOwnBand ? QList<TrpView*>{owner} : selectedViews();
        for (TrpView* v : views)
            v->Flags = quint16((v->Flags & ~bit) | (checked ? bit : 0));
        // Band items pass redraw false, so AfterChange is not called for them.
        if (redraw)
            rpDesigner->AfterChange();
    });
    return item;
}

void defineViewPopup(TrpView* view, QMenu* popup)
{
    popup->addSeparator();
    flagItem(popup, view, 55190, 1, true);
}

void variableFormat(TrpMemoView* owner)
{
    if (!rpDesigner)
        return;
    qint32 format = owner->Format;
    QString formatStr = owner->FormatStr;
    // A cancelled dialog changed nothing: no step to undo, nothing to save.
    if (!TrpFmtForm::Edit(format, formatStr, designerWindow()))
        return;
    rpDesigner->BeforeChange();
    // Format and FormatStr are copied to each selected view, not only to memos.
    for (TrpView* v : selectedViews()) {
        v->Format = format;
        v->FormatStr = formatStr;
    }
}

void chooseFont(TrpMemoView* owner)
{
    if (!rpDesigner)
        return;
    TrpFontForm dialog(owner->Font, designerWindow());
    // A cancelled dialog changed nothing: no step to undo, nothing to save.
    if (ctl::ExecDialog(dialog) == QDialog::Accepted) {
        rpDesigner->BeforeChange();
        // Only what the author changed from what the dialog showed goes to every view; the rest keeps
        // each view's own value.
        const gfx::TFont font = dialog.Chosen();
        const unsigned changed = dialog.Changed();
        for (TrpView* v : selectedViews()) {
            auto* m = dynamic_cast<TrpMemoView*>(v);
            // Selected views that are not memos are skipped.
            if (!m)
                continue;
            if (changed & faName)
                m->Font.SetName(font.Name());
            if (changed & faSize)
                m->Font.SetSize(font.Size());
            if (changed & faColor)
                m->Font.SetColor(font.Color());
            if (changed & faStyle)
                m->Font.SetStyle(font.Style());
            if (changed & faCharset)
                m->Font.SetCharset(font.Charset());
        }
    }
    rpDesigner->AfterChange();
}

void defineMemoPopup(TrpMemoView* memo, QMenu* popup)
{
    QObject::connect(popup->addAction(rpLoadStr(55191)), &QAction::triggered, popup, [memo] { variableFormat(memo); });
    QObject::connect(popup->addAction(rpLoadStr(55334)), &QAction::triggered, popup, [memo] { chooseFont(memo); });
    defineViewPopup(memo, popup);
    flagItem(popup, memo, 55192, 2, true);
    // The item for bit 4 is added only when its caption text is not empty.
    if (const QString extra = rpLoadStr(55193); !extra.isEmpty()) {
        QAction* item = flagItem(popup, memo, 55193, 4, true);
        // This item is usable only while bit 2 is set, and it shows unchecked when disabled even
        // if bit 4 is set.
        item->setEnabled(memo->Flags & 2);
        item->setChecked(item->isEnabled() && (memo->Flags & 4));
    }
    flagItem(popup, memo, 55335, 8, true);
}

void definePicturePopup(TrpPictureView* picture, QMenu* popup)
{
    defineViewPopup(picture, popup);
    flagItem(popup, picture, 55197, 2, true);
    QAction* aspect = flagItem(popup, picture, 55198, 4, true);
    // For pictures, the bit 4 item depends on bit 1 rather than bit 2.
    aspect->setEnabled(picture->Flags & 1);
    aspect->setChecked(aspect->isEnabled() && (picture->Flags & 4));
}

// Builds a set with bit t set for each band type t; types must stay below 32 to fit the unsigned.
constexpr unsigned types(std::initializer_list<int> list)
{
    unsigned set = 0;
    for (int t : list)
        set |= 1u << t;
    return set;
}

// The range is inclusive: range(4, 6) sets bits 4, 5 and 6, giving 0x70.
constexpr unsigned range(int from, int to)
{
    unsigned set = 0;
    for (int t = from; t <= to; ++t)
        set |= 1u << t;
    return set;
}

// Which band types get which item.
struct TrpBandItem {
    int Text;
    quint16 Bit;
    unsigned BandTypes;
    TargetKind Target;
};
// An item appears for a band whose type bit is in BandTypes. OnOwnBand items change only the band
// clicked, even when other views are selected.
constexpr TrpBandItem bandItems[] = {
    {55190, 1, types({0, 1, 2, 16, 17, 18}) | range(4, 12), OnSelection},
    {55194, 2, types({0, 1, 5, 6, 8, 9, 11, 12, 16}), OnSelection},
    {55195, 4, types({5, 8}), OnSelection},
    {55196, 8, types({0, 1, 16, 17}) | range(4, 12), OnSelection},
    {55230, 16, types({2, 3}), OnOwnBand},
    {55231, 32, types({3}), OnOwnBand},
    {55232, 64, types({4, 7, 10, 16, 18}), OnOwnBand},
};

void defineBandPopup(TrpBandView* band, QMenu* popup)
{
    // The band's type becomes a one-bit mask and is tested against each item's set.
    const unsigned type = 1u << band->GetBandType();
    for (const TrpBandItem& item : bandItems) {
        if (!(item.BandTypes & type))
            continue;
        // A separator goes before the table's first item whenever that item is shown.
        if (item.Text == 55190)
            popup->addSeparator();
        flagItem(popup, band, item.Text, item.Bit, false, item.Target);
    }
}

} // namespace

void DefinePopupMenu(TrpView* view, QMenu* popup)
{
    // A band is tested first, so each view gets one family of items, and any other view gets only
    // the common item.
    if (auto* band = dynamic_cast<TrpBandView*>(view))
        defineBandPopup(band, popup);
    else if (auto* memo = dynamic_cast<TrpMemoView*>(view))
        defineMemoPopup(memo, popup);
    else if (auto* picture = dynamic_cast<TrpPictureView*>(view))
        definePicturePopup(picture, popup);
    else
        defineViewPopup(view, popup);
}

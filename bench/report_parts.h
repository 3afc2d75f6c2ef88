// The parts of a report made in code by the report benchmarks: bands and fixed-height text objects on a page.
#pragma once

#include "report/rpBandView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace benchfx {

inline void AddBand(TrpPage* page, int type, int y, int h, quint16 flags = 48, const QString& source = {})
{
    auto b = std::make_unique<TrpBandView>();
    b->SetBandType(type);
    b->SetBounds(0, y, 700, h);
    b->Flags = flags;
    b->FormatStr = source;
    b->Name = QStringLiteral("Band%1").arg(page->Objects.size());
    page->Objects.append(std::move(b));
}

// A text of fixed height, as the journal's columns are.
inline TrpMemoView* AddMemo(TrpPage* page, int x, int y, int w, int h, const QString& text)
{
    auto m = std::make_unique<TrpMemoView>();
    m->SetBounds(x, y, w, h);
    m->Flags = mfWordWrap;
    m->Memo = QStringList{text};
    m->Name = QStringLiteral("Memo%1").arg(page->Objects.size());
    return page->Objects.append(std::move(m));
}

} // namespace benchfx

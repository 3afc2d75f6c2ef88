#pragma once
// A horizontal or vertical rule: the left or top frame line of a zero-width or zero-height object.
#include "report/rpView.h"

class TrpLineView : public TrpView {
public:
    TrpLineView();
    QString ClassName() const override { return QStringLiteral("TrpLineView"); }
    void Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const override;
    void FitToPage(int pageWidth, int pageHeight) override;
    QRegion GetClipRgn(TrpRgnType rgnType) override;

private:
    // Vertical when no wider than high (no width, the left line), else horizontal (no height, the top line).
    TrpViewBox LineBox() const;
};

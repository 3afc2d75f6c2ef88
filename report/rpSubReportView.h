#pragma once
// Places another design page inside a band.
#include "report/rpView.h"

class TrpSubReportView : public TrpView {
public:
    TrpSubReportView();
    QString ClassName() const override { return QStringLiteral("TrpSubReportView"); }
    void Assign(const TrpView& from) override;
    // Drawn with a frame width of 1.
    void Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const override;
    void FitToPage(int pageWidth, int pageHeight) override;
    void LoadFromStream(QIODevice& stream) override;
    void SaveToStream(QIODevice& stream) override;

    qint32 SubPage = 0;

private:
    TrpViewBox DrawBox() const;
};

#pragma once
// The common report object: fields, geometry for screen and paper, background and frame drawing,
// its stream records (design and prepared), unique naming.
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "report/rpGlobals.h"

#include <QIODevice>
#include <QRegion>
#include <QString>
#include <QStringList>

namespace gfx {
class TCanvas;
}
class TDataSet;
class TField;

enum TrpStreamMode : quint8 { smDesigning = 0, smPrinting = 1 };
enum TrpRgnType { rtNormal, rtExtended };

// Frame line bits of FrameTyp.
enum : quint16 { frRight = 1, frBottom = 2, frLeft = 4, frTop = 8, frAll = 15 };
constexpr int rpDoubleFrame = 5;

// What a drawing starts from, in design pixels: an object's place, size, frame width and frame lines, as a kind
// draws them (a line has no width or no height, a band spans its page).
struct TrpViewBox {
    int x = 0, y = 0, dx = 0, dy = 0;
    double FrameWidth = 1.0;
    quint16 FrameTyp = 0;
};

// Where a page's objects are drawn, as the caller of a drawing has it: the scale from design pixels to the
// device, the page's place there, and whether the device is the printer (fonts then at their point size).
// The designer and the measuring canvas draw at scale 1 in place.
struct TrpRenderState {
    double ScaleX = 1.0, ScaleY = 1.0;
    int OffsX = 0, OffsY = 0;
    bool IsPrinting = false;
};

// One drawing of an object on a device, worked out by CalcGaps from the object's box and the render state
// of its page: the place and size, the frame width at that scale, the right and bottom edges (from the far
// corner, so that neighbours meet), the text gaps inside the frame and the inner rectangle. Drawing keeps
// its working values here and writes nothing into the object.
struct TrpDrawState {
    gfx::TCanvas* Canvas = nullptr;
    double ScaleX = 1.0, ScaleY = 1.0; // as applied (1 while designing)
    bool IsPrinting = false;
    int x = 0, y = 0, dx = 0, dy = 0;
    double FrameWidth = 1.0;
    quint16 FrameTyp = 0;
    int Right = 0, Bottom = 0;
    int GapX = 0, GapY = 0;
    gfx::TRect DRect;
};

class TrpView {
public:
    TrpView();
    virtual ~TrpView();
    TrpView(const TrpView&) = delete;
    TrpView& operator=(const TrpView&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TrpView"); }

    // Copies the design fields (not the ID).
    virtual void Assign(const TrpView& from);
    void SetBounds(int left, int top, int width, int height);
    // BaseName + 1, 2, ... : the first that no object of CurReport carries; empty after 10000 tries. (Names
    // are the report's: defined with it.)
    void CreateUniqueName();

    // The object's own box.
    TrpViewBox Box() const;
    // Drawing box on canvas at the render's scale and offset (scale 1 and no offset while designing).
    TrpDrawState CalcGaps(gfx::TCanvas* canvas, const TrpViewBox& box, const TrpRenderState& render) const;
    TrpDrawState CalcGaps(gfx::TCanvas* canvas, const TrpRenderState& render) const
    {
        return CalcGaps(canvas, Box(), render);
    }
    // The text gaps at the design scale, as the designer draws the object (what its XML form states).
    int DesignGapX() const;
    int DesignGapY() const;
    virtual void ShowBackGround(const TrpDrawState& st) const;
    virtual void ShowFrame(const TrpDrawState& st) const;
    // Draws the object on canvas as render places it; the object only reads itself.
    virtual void Draw(gfx::TCanvas* canvas, const TrpRenderState& render) const = 0;
    // What the designer keeps of a kind drawn other than its box says (a band spans its page, a line has no
    // width or no height), so that what is picked and saved is what is shown.
    virtual void FitToPage(int pageWidth, int pageHeight);
    virtual void GetBlob(TField* field);
    virtual void OnHook(TrpView* view);
    virtual void Resized();
    // The object's record in a prepared page, and its hand-over to an export filter (defined with the
    // building, rpViewPrint.cpp).
    virtual void Print(QIODevice& stream);
    virtual void ExportData();
    virtual void LoadFromStream(QIODevice& stream);
    virtual void SaveToStream(QIODevice& stream);
    virtual QRegion GetClipRgn(TrpRgnType rgnType);

    QString BaseName = QStringLiteral("View");
    QStringList Memo1;
    TDataSet* DataSet = nullptr;
    QString Field;
    TrpStreamMode StreamMode = smDesigning;
    TrpBand* Parent = nullptr;
    QString Name;
    int ID = 0;
    quint8 Typ = 0;
    bool Selected = false;
    int x = 0, y = 0, dx = 0, dy = 0;
    quint16 Flags = 1;
    quint16 FrameTyp = 0;
    double FrameWidth = 1.0;
    gfx::TColor FrameColor = gfx::clBlack;
    quint16 FrameStyle = 0;
    gfx::TColor FillColor = gfx::clNone;
    qint32 Format = 0;
    QString FormatStr;
    bool Visible = true;
    QStringList Memo;
    QStringList Script;

protected:
    void DrawFrameLine(const TrpDrawState& st, int x1, int y1, int x2, int y2, bool vertical) const;
    // The region of the box from (left, top) to (right, bottom) exclusive, widened by 10 on every side for
    // rtExtended.
    static QRegion ClipRgnOf(int left, int top, int right, int bottom, TrpRgnType rgnType);
};

// Objects whose height follows their content.
enum TrpDrawMode { drAll, drCalcHeight, drAfterCalcHeight, drPart };

class TrpStretcheable : public TrpView {
public:
    virtual int CalcHeight() = 0;
    virtual int MinHeight() = 0;
    virtual int RemainHeight() = 0;
    TrpDrawMode DrawMode = drAll;
};

// Stream form of FrameWidth: whole widths up to 10 as points, any other as thousandths.
qint32 rpFrameWidthToStream(double width);
double rpFrameWidthFromStream(qint32 stored);

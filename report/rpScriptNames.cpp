/*
 * Resolves the names a report script reads and writes, and the two page-break functions it may
 * call. GetValue tries script variables, then FREESPACE, then view properties through Property,
 * then colour names, and last the outer look-up. SetValue writes a view property, or else stores
 * the name as a variable. Property splits "Object.Property" at its last dot and maps the property
 * part to a Prop index. On band views the first six properties go through runtimeBand to the band
 * laid out on the current page. Stopped ends a script when its build is cancelled, using lookedAt_
 * to space out event processing.
 */
#include "report/rpScriptNames.h"

#include "report/rpBandOutput.h"
#include "report/rpBandView.h"
#include "report/rpFormat.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPageFormation.h"
#include "report/rpParser.h"
#include "report/rpReport.h"
#include "report/rpView.h"

#include <QCoreApplication>

namespace {

// The order of Prop must match kProps and the switches below. Every index from pFontName on
// requires a memo view, and every index up to pVisible is redirected to a band view's runtime
// band.
enum Prop { pLeft, pTop, pWidth, pHeight, pFlags, pVisible, pFrameTyp, pFrameWidth, pFrameColor, pFillColor, pText,
            pFontName, pFontSize, pFontStyle, pFontColor, pAdjust, pCount };

// Indexed by Prop. PropertyIndex compares against these names without case, so "left" and "LEFT"
// both give pLeft.
const char* const kProps[pCount] = {"Left",       "Top",       "Width",      "Height",    "Flags",    "Visible",
                                    "FrameTyp",   "FrameWidth", "FrameColor", "FillColor", "Text",     "FontName",
                                    "FontSize",   "FontStyle", "FontColor",  "Adjust"};

// How often a running script lets the progress window see its Cancel.
constexpr qint64 kLookEveryMs = 50;

// The runtime band a band view stands for on the current page.
TrpBand* runtimeBand(TrpView* view)
{
    // With no page being run there is no runtime band, and callers then use the view's own fields.
    const TrpPageRun* run = rpCurPageRun();
    if (!run)
        return nullptr;
    // BandsByType holds the first band of each type, and each chain is linked through Next. The
    // first band whose View is this view is returned.
    for (TrpBand* first : run->BandsByType)
        for (TrpBand* b = first; b; b = b->Next)
            if (b->View == view)
                return b;
    return nullptr;
}

int toInt(const QVariant& v)
{
    // Scripts may hand over numbers or texts. rpVarToFloat reads either as a number, and rpRound
    // makes it whole for the integer fields of a view.
    return rpRound(rpVarToFloat(v));
}

gfx::TColor toColor(const QVariant& v)
{
    // A text is first tried as a colour name, trimmed, so " clRed " works. A text that is no
    // colour name, and any other value, is read as a number.
    if (v.typeId() == QMetaType::QString) {
        qint64 c = 0;
        if (TInterpretator::ColorByName(v.toString().trimmed(), c))
            return gfx::TColor(c);
    }
    return gfx::TColor(qint64(rpVarToFloat(v)));
}

} // namespace

// Linear, case-insensitive search. The result is a Prop value that the switches in GetValue and
// SetValue use directly.
int TInterpretator::PropertyIndex(const QString& name)
{
    for (int i = 0; i < pCount; ++i)
        if (name.compare(QLatin1String(kProps[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TInterpretator::ColorByName(const QString& name, qint64& color)
{
    // Function-local static table, built once. "clTransparent" maps to gfx::clNone.
    static const struct {
        const char* name;
        gfx::TColor color;
    } colors[] = {{"clWhite", gfx::clWhite},   {"clBlack", gfx::clBlack},   {"clMaroon", gfx::clMaroon},
                  {"clGreen", gfx::clGreen},   {"clOlive", gfx::clOlive},   {"clNavy", gfx::clNavy},
                  {"clPurple", gfx::clPurple}, {"clTeal", gfx::clTeal},     {"clGray", gfx::clGray},
                  {"clSilver", gfx::clSilver}, {"clRed", gfx::clRed},       {"clLime", gfx::clLime},
                  {"clYellow", gfx::clYellow}, {"clBlue", gfx::clBlue},     {"clFuchsia", gfx::clFuchsia},
                  {"clAqua", gfx::clAqua},     {"clTransparent", gfx::clNone}};
    // Matching ignores case, so "CLRED" works. color is written only on a match.
    for (const auto& c : colors)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.color;
            return true;
        }
    return false;
}

// "Object.Property" on the current page's runtime objects, or a bare property of the current view.
bool TInterpretator::Property(const QString& name, TrpView*& view, int& index) const
{
    // The last dot splits object from property, so "A.B.Left" looks up the object "A.B". A dot at
    // position 0 counts as no dot: the whole name is tried as a bare property, and PropertyIndex
    // rejects it.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot > 0) {
        index = PropertyIndex(name.mid(dot + 1));
        // The page run is consulted only for a known property. An unknown suffix leaves view null,
        // and the name falls through to the other look-ups.
        const TrpPageRun* run = index >= 0 ? rpCurPageRun() : nullptr;
        view = run ? run->FindRTObject(name.left(dot)) : nullptr;
    } else {
        index = PropertyIndex(name);
        view = CurView;
    }
    // Returning false lets GetValue and SetValue treat the name as something else: a colour, an
    // outer value, or a variable.
    if (!view || index < 0)
        return false;
    // Font and alignment belong to text objects only.
    return index < pFontName || dynamic_cast<TrpMemoView*>(view);
}

void TInterpretator::GetValue(const QString& name, QVariant& value)
{
    // Script variables are looked up first, so a variable hides a property or colour of the same
    // name.
    if (rpTheVariables().Find(name, value))
        return;
    // FREESPACE is the height left on the current page, returned as text. For example,
    // BottomLimitY 1000 and CurrentY 640 give "360". It is "0" when no page is being run.
    if (name.compare(QLatin1String("FREESPACE"), Qt::CaseInsensitive) == 0) {
        const TrpPageRun* run = rpCurPageRun();
        value = run ? QString::number(run->BottomLimitY - run->CurrentY) : QStringLiteral("0");
        return;
    }
    TrpView* v = nullptr;
    int index = -1;
    if (Property(name, v, index)) {
        // Only a band view's geometry, flags and visibility come from its runtime band. Frame,
        // fill and text come from the view. When the band is not found on the current page, the
        // view's own values are used.
        TrpBand* band = v->Typ == gtBand && index <= pVisible ? runtimeBand(v) : nullptr;
        // Null for views that are not memos. The font and Adjust cases are reached only after
        // Property has confirmed a memo view.
        auto* memo = dynamic_cast<TrpMemoView*>(v);
        switch (index) {
        case pLeft: value = band ? band->x : v->x; break;
        case pTop: value = band ? band->y : v->y; break;
        case pWidth: value = band ? band->dx : v->dx; break;
        case pHeight: value = band ? band->dy : v->dy; break;
        case pFlags: value = int(band ? band->Flags : v->Flags); break;
        case pVisible: value = int(band ? band->Visible : v->Visible); break;
        case pFrameTyp: value = int(v->FrameTyp); break;
        case pFrameWidth: value = v->FrameWidth; break;
        case pFrameColor: value = qint64(v->FrameColor); break;
        case pFillColor: value = qint64(v->FillColor); break;
        // Lines are joined with CR LF, the separator SetValue splits on, so reading Text and
        // writing it back keeps the lines.
        case pText: value = v->Memo.join(QStringLiteral("\r\n")); break;
        case pFontName: value = memo->Font.Name(); break;
        case pFontSize: value = memo->Font.Size(); break;
        case pFontStyle: value = int(rpGetFontStyle(memo->Font.Style())); break;
        case pFontColor: value = qint64(memo->Font.Color()); break;
        case pAdjust: value = int(memo->Adjust); break;
        }
        return;
    }
    // Colour names are tried after properties, and the value is the colour's number.
    qint64 color = 0;
    if (ColorByName(name, color)) {
        value = color;
        return;
    }
    // Anything still unresolved goes to the report's outer look-up.
    OuterGetValue(name, value);
}

void TInterpretator::SetValue(const QString& name, const QVariant& value)
{
    TrpView* v = nullptr;
    int index = -1;
    // Any name that Property does not resolve is stored as a script variable.
    if (!Property(name, v, index)) {
        rpTheVariables().SetVariable(name, value);
        return;
    }
    // Same redirection as in GetValue, so a script that sets a band view's Height changes the band
    // being laid out on the current page.
    TrpBand* band = v->Typ == gtBand && index <= pVisible ? runtimeBand(v) : nullptr;
    auto* memo = dynamic_cast<TrpMemoView*>(v);
    switch (index) {
    case pLeft: (band ? band->x : v->x) = toInt(value); break;
    case pTop: (band ? band->y : v->y) = toInt(value); break;
    case pWidth: (band ? band->dx : v->dx) = toInt(value); break;
    case pHeight: (band ? band->dy : v->dy) = toInt(value); break;
    case pFlags: (band ? band->Flags : v->Flags) = quint16(toInt(value)); break;
    // Any non-zero number shows the object, and 0 hides it.
    case pVisible: (band ? band->Visible : v->Visible) = toInt(value) != 0; break;
    case pFrameTyp: v->FrameTyp = quint16(toInt(value)); break;
    case pFrameWidth: v->FrameWidth = rpVarToFloat(value); break;
    // Colours accept either a colour name or a number, via toColor.
    case pFrameColor: v->FrameColor = toColor(value); break;
    case pFillColor: v->FillColor = toColor(value); break;
    // Text is split on CR LF, so a text without one becomes a single line.
    case pText: v->Memo = rpVarToStr(value).split(QStringLiteral("\r\n")); break;
    case pFontName: memo->Font.SetName(rpVarToStr(value)); break;
    case pFontSize: memo->Font.SetSize(toInt(value)); break;
    case pFontStyle: memo->Font.SetStyle(rpSetFontStyle(quint16(toInt(value)))); break;
    case pFontColor: memo->Font.SetColor(toColor(value)); break;
    case pAdjust: memo->Adjust = toInt(value); break;
    }
}

void TInterpretator::DoFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                                QString& value)
{
    // These comparisons are case-sensitive, so only upper-case NEWPAGE and NEWCOLUMN are handled
    // here. Other names go to the outer functions.
    const bool newPage = name == QLatin1String("NEWPAGE");
    if (newPage || name == QLatin1String("NEWCOLUMN")) {
        // The request is only a flag on the running band. When CurBand is not a TrpRunBand nothing
        // is flagged, yet the function still returns "0".
        if (auto* band = dynamic_cast<TrpRunBand*>(CurBand))
            (newPage ? band->NewPageRequested : band->NewColumnRequested) = true;
        value = QStringLiteral("0");
        return;
    }
    OuterFunction(name, p1, p2, p3, value);
}

TInterpretator& rpTheInterpretator()
{
    // Built once, on the first call, with the shared parser. rpTheVariables is also called, so the
    // variable store is created together with the interpreter.
    static TInterpretator interpretator(&rpTheParser());
    rpTheVariables();
    // The global pointer is set only if it is still null.
    if (!rpInterpretator)
        rpInterpretator = &interpretator;
    return interpretator;
}

bool TInterpretator::Stopped()
{
    // Without a master report there is nothing to cancel, and the script goes on.
    if (!MasterReport)
        return false;
    const TrpBuild* build = TrpBuild::Current();
    // Events are processed only while the progress window is up, and at most once every
    // kLookEveryMs (50 ms). The first call always looks, because the timer has not yet been
    // started, and each look restarts the timer.
    if (build && build->InProgressWindow && (!lookedAt_.isValid() || lookedAt_.elapsed() >= kLookEveryMs)) {
        QCoreApplication::processEvents();
        lookedAt_.start();
    }
    // Cancelled is read after events were processed, so a Cancel pressed just now stops the script
    // on this call.
    return MasterReport && MasterReport->Cancelled;
}

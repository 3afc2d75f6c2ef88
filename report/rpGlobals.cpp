/*
 * Defines the engine's shared globals (current report, view, band, page, page number, mode) and
 * lets TrpEngineState capture and restore them as one group. It also holds the registries of
 * add-in objects, export filters and tools, each limited to rpRegistryCapacity entries. The name
 * tables are looked up by kind in the string resources.
 */
#include "report/rpGlobals.h"

#include "report/rpStrings.h"

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

TrpReport* CurReport = nullptr;
TrpReport* MasterReport = nullptr;
TrpView* CurView = nullptr;
TrpBand* CurBand = nullptr;
TrpPage* CurPage = nullptr;
int PageNo = 0;
TrpDocMode DocMode = dmDesigning;
bool DisableDrawing = false;
TrpReportDesigner* rpDesigner = nullptr;
TrpParserBase* rpParser = nullptr;
TrpInterpretatorBase* rpInterpretator = nullptr;
TrpScriptVariablesBase* rpVariables = nullptr;
TrpDataManager* rpDataManager = nullptr;
int rpVersion = rpCurrentVersion;
int rpCharset = rpLoadStr(55337).toInt();
bool ShowBandTitles = true;

const gfx::TColor rpColors[16] = {gfx::clWhite, gfx::clBlack, gfx::clMaroon, gfx::clGreen, gfx::clOlive, gfx::clNavy,
                                  gfx::clPurple, gfx::clTeal, gfx::clGray, gfx::clSilver, gfx::clRed, gfx::clLime,
                                  gfx::clYellow, gfx::clBlue, gfx::clFuchsia, gfx::clAqua};

TrpEngineState TrpEngineState::Current()
{
    // Current and Restore cover the same eight globals, so restoring a captured state leaves them
    // exactly as they were.
    return {::CurReport, ::MasterReport, ::CurView, ::CurBand, ::CurPage, ::PageNo, ::DocMode, ::DisableDrawing};
}

void TrpEngineState::Restore() const
{
    ::CurReport = CurReport;
    ::MasterReport = MasterReport;
    ::CurView = CurView;
    ::CurBand = CurBand;
    ::CurPage = CurPage;
    ::PageNo = PageNo;
    ::DocMode = DocMode;
    ::DisableDrawing = DisableDrawing;
}

namespace {

struct Registries {
    QList<TrpAddInObjectInfo> addIns;
    QList<TrpExportFilterInfo> filters;
    QList<TrpToolsInfo> tools;
};

Registries& registries()
{
    // A function-local static, built on first use, so registration from other static initialisers
    // finds it ready.
    static Registries r;
    return r;
}

} // namespace

void rpCheckRegistryRoom(qsizetype count, const char* what)
{
    // count is the size before adding, so exactly rpRegistryCapacity entries get in.
    if (count >= rpRegistryCapacity)
        throw ErpError(QStringLiteral("Too many registered %1 (%2 at most)").arg(QLatin1String(what)).arg(rpRegistryCapacity));
}

int rpRound(double v)
{
    // Values outside the int range saturate; NaN fails both comparisons and gives the lowest int.
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? 2147483647 : -2147483647 - 1;
#ifdef __SSE2__
    // The processor's own conversion rounds halves to even, as this does; every object's coordinates pass
    // here several times per record.
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. All other
    // values round to the nearest integer.
    const double t = std::trunc(v);
    if (std::fabs(v - t) == 0.5)
        return int(std::fmod(t, 2.0) == 0.0 ? t : t + (v > 0 ? 1.0 : -1.0));
    return int(std::round(v));
#endif
}

QString rpBandNames(int bandType)
{
    // Kinds outside a table's range give an empty string; the same holds for the tables below.
    return bandType >= 0 && bandType <= 21 ? rpLoadStr(55077 + bandType) : QString();
}

QString rpSpecialValueName(int kind)
{
    return kind >= 0 && kind <= 8 ? rpLoadStr(55110 + kind) : QString();
}

QString rpBoolFormat(int kind)
{
    return kind >= 0 && kind <= 3 ? rpLoadStr(55170 + kind) : QString();
}

QString rpDateFormats(int kind)
{
    return kind >= 0 && kind <= 3 ? rpLoadStr(55175 + kind) : QString();
}

QString rpTimeFormats(int kind)
{
    return kind >= 0 && kind <= 3 ? rpLoadStr(55179 + kind) : QString();
}

const QList<TrpAddInObjectInfo>& rpAddIns()
{
    return registries().addIns;
}

const QList<TrpExportFilterInfo>& rpFilters()
{
    return registries().filters;
}

const QList<TrpToolsInfo>& rpTools()
{
    return registries().tools;
}

int rpAddInsCount()
{
    return int(registries().addIns.size());
}

int rpFiltersCount()
{
    return int(registries().filters.size());
}

int rpToolsCount()
{
    return int(registries().tools.size());
}

void rpRegisterObject(const TrpAddInObjectInfo& info)
{
    rpCheckRegistryRoom(rpAddInsCount(), "objects");
    registries().addIns.append(info);
    // The designer's button id is the new entry's index plus 10, so the first add-in gets 10.
    if (rpDesigner)
        rpDesigner->RegisterObject(info.ButtonBmp, info.ButtonHint, rpAddInsCount() - 1 + 10);
}

void rpRegisterExportFilter(const TrpExportFilterInfo& info)
{
    rpCheckRegistryRoom(rpFiltersCount(), "export filters");
    registries().filters.append(info);
}

void rpRegisterTool(const TrpToolsInfo& info)
{
    rpCheckRegistryRoom(rpToolsCount(), "tools");
    registries().tools.append(info);
    if (rpDesigner)
        rpDesigner->RegisterTool(info.Caption, info.ButtonBmp, info.OnClick);
}

void rpRegisterDesigner(TrpReportDesigner* designer)
{
    // Only the pointer is stored: objects and tools registered earlier are not passed on, and only
    // later registrations reach this designer.
    rpDesigner = designer;
}

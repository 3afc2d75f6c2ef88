/*
 * Works out how one cell of the journal grid looks for the "default" and "default_mp" variants,
 * then paints it. A painter wraps the data set's current record in a TDataSetRow and asks
 * DefaultCellLook or Default_MP_CellLook for the look of one data column. It then hands that look
 * to PaintCellLook. The looks read values only through the TCellRow interface, so they depend on
 * nothing but the row, the column, the selection and, for "default_mp", the norm callback.
 */
#include "journal/views/CellLook.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DrawTextFlags.h"
#include "platform/rtl/FormatFloat.h"

namespace {

// Always three decimals with English settings, so the grid shows a point whatever the system's
// separator is: 0.25 gives "0.250".
QString threeDecimals(double v)
{
    static const rtl::TFormatSettings english = rtl::TFormatSettings::english();  // made once, not a cell
    return rtl::FormatFloat(QStringLiteral("0.000"), v, english);
}

// Pads to four characters, the minus sign included: 42 gives "0042" and -5 gives "-005". The
// negation is done in 64 bits so that the lowest int cannot overflow.
QString fourDigits(int v)
{
    return v < 0 ? QStringLiteral("-") + QString::number(-qint64(v)).rightJustified(3, QLatin1Char('0'))
                 : QString::number(v).rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString EventText(int32_t code)
{
    switch (code) {
    case -2147483647: return QStringLiteral(" \\пропадание питания");
    case -2147483646: return QStringLiteral(" \\включение зажигания");
    case -2147483645: return QStringLiteral(" \\подключение датчика к коробке блокиратора");
    case -2147483644: return QStringLiteral(" \\отключение датчика от коробки блокиратора");
    case -2147483643: return QStringLiteral(" \\индикация максимального количества прерванных выдохов");
    case -2147483642: return QStringLiteral(" \\был отказ от выдоха");
    default: return QStringLiteral(" \\unknow");
    }
}

// Only the exact texts "0" to "3" are recognised; any other STAT text gives "(?)".
QString StateMark(const QString& stat)
{
    if (stat == QLatin1String("0"))
        return QString();
    if (stat == QLatin1String("1"))
        return QStringLiteral("(!)");
    if (stat == QLatin1String("2"))
        return QStringLiteral("(!!!)");
    if (stat == QLatin1String("3"))
        return QStringLiteral("(+)");
    return QStringLiteral("(?)");
}

// The same six codes as EventText, but without the backslash. An unknown code gives " unknow"
// whatever capital is. The narrow literals are read as UTF-8.
QString DefaultEventText(int32_t code, bool capital)
{
    const char* text = nullptr;
    switch (code) {
    case -2147483647: text = capital ? " Пропадание питания" : " пропадание питания"; break;
    case -2147483646: text = capital ? " Включение зажигания" : " включение зажигания"; break;
    case -2147483645: text = capital ? " Подключение датчика к коробке блокиратора" : " подключение датчика к коробке блокиратора"; break;
    case -2147483644: text = capital ? " Отключение датчика от коробки блокиратора" : " отключение датчика от коробки блокиратора"; break;
    case -2147483643:
        text = capital ? " Индикация максимального количества прерванных выдохов"
                       : " индикация максимального количества прерванных выдохов";
        break;
    case -2147483642: text = capital ? " Был отказ от выдоха" : " был отказ от выдоха"; break;
    default: text = " unknow"; break;
    }
    return QString::fromUtf8(text);
}

// Six columns. An event row (PAGE_FOOT "1") shows "---" for name, value and exhalation number, and
// shows its event text in column 5. Column 5 stays empty on other rows. Any other column gets only
// the fill.
TCellLook DefaultCellLook(const TCellRow& row, int dataCol, bool selected)
{
    TCellLook look;
    if (row.IsNull("DATA_IZM")) {
        look.Blank = true;
        look.Brush = look.Font = gfx::clWhite;
        return look;
    }
    const bool event = row.Text("PAGE_FOOT") == QLatin1String("1");
    // Selection wins over the event colour: a selected event row is grey, not yellow.
    look.Brush = selected ? gfx::RGB(128, 128, 128) : event ? gfx::RGB(255, 255, 0) : gfx::RGB(255, 255, 255);
    look.Font = selected ? gfx::clWhite : gfx::clBlack;
    auto left = [&](const QString& s) { look.Pieces.push_back({s, false}); };
    auto right = [&](const QString& s) { look.Pieces.push_back({s, true}); };
    const QString dash = QStringLiteral("---");
    switch (dataCol) {
    case 0: left(row.Text("DATA_IZM")); break;
    case 1:
        left(event ? dash
                   : row.Text("OBSL_FAM") + QLatin1Char(' ') + row.Text("OBSL_NAME") + QLatin1Char(' ') +
                         row.Text("OBSL_PAT"));
        break;
    case 2:
        right(event ? dash : threeDecimals(row.Number("IZM")));
        // The "(!)" mark is added from STAT even on event rows, so an event row with STAT "1"
        // shows both "---" and "(!)".
        if (row.Text("STAT") == QLatin1String("1"))
            left(QStringLiteral("(!)"));
        break;
    case 3: right(fourDigits(row.Integer("PRIBOR"))); break;
    case 4: left(event ? dash : QString::number(row.Integer("NUM_VIDOH"))); break;
    case 5:
        if (event)
            left(DefaultEventText(row.Integer("NUM_VIDOH"), false));
        break;
    default: break;
    }
    return look;
}

// TYPERECORD picks the colours. Kinds 0 and 1 are measurements checked against the norm, kind 2 is
// an event (yellow), kind 3 is a system row (green), and any other kind is grey. With no norm
// callback the threshold is 0, so any positive IZM counts as exceeded.
TCellLook Default_MP_CellLook(const TCellRow& row, int dataCol, bool selected,
                              const std::function<double(int, const QString&)>& norma)
{
    TCellLook look;
    if (row.IsNull("DATA_IZM")) {
        look.Blank = true;
        look.Brush = look.Font = gfx::clWhite;
        return look;
    }
    const QString dateText = row.Text("DATA_IZM");
    const int kind = row.Integer("TYPERECORD");
    const double izm = row.Number("IZM");

    if (kind == 0 || kind == 1) {
        // Strictly greater: IZM 0.2 against a norm of 0.16 is exceeded and gets the pink fill
        // (dark red when selected), while an IZM equal to the norm keeps the white fill.
        const bool exceeded = izm > (norma ? norma(row.Integer("PRIBOR"), dateText) : 0.0);
        if (!exceeded)
            look.Brush = selected ? gfx::RGB(128, 128, 128) : gfx::RGB(255, 255, 255);
        else
            look.Brush = selected ? gfx::RGB(128, 0, 0) : gfx::RGB(255, 154, 138);
        look.Font = selected ? gfx::clWhite : gfx::clBlack;
    } else if (kind == 2) {
        look.Brush = selected ? gfx::RGB(128, 128, 0) : gfx::RGB(255, 255, 0);
        look.Font = selected ? gfx::clWhite : gfx::clBlack;
    } else if (kind == 3) {
        look.Brush = selected ? gfx::RGB(0, 128, 0) : gfx::RGB(0, 255, 0);
        look.Font = selected ? gfx::clWhite : gfx::clBlack;
    } else {
        look.Brush = selected ? gfx::RGB(128, 128, 128) : gfx::RGB(192, 192, 192);
        // Only this kind gives a selected row light grey text instead of white.
        look.Font = selected ? gfx::RGB(192, 192, 192) : gfx::clBlack;
    }

    auto left = [&](const QString& s) { look.Pieces.push_back({s, false}); };
    auto right = [&](const QString& s) { look.Pieces.push_back({s, true}); };
    auto text = [&](const char* name) { return row.Text(name); };

    // Event rows put the event text in the name column and keep the instrument number in column 4,
    // as measurements do. Every other column gets a right-aligned "---".
    if (kind == 2) {
        if (dataCol == 0)
            left(dateText);
        else if (dataCol == 1)
            left(EventText(row.Integer("NUM_VIDOH")));
        else if (dataCol == 4)
            right(fourDigits(row.Integer("PRIBOR")));
        else
            right(QStringLiteral("---"));
        return look;
    }
    // System rows show "system" in column 1 and dashes everywhere else, the instrument number
    // included.
    if (kind == 3) {
        if (dataCol == 0)
            left(dateText);
        else if (dataCol == 1)
            left(QStringLiteral("system"));
        else
            right(QStringLiteral("---"));
        return look;
    }
    // Kinds 0 and 1, and also unknown kinds, fill the eleven columns 0 to 10. A higher column gets
    // only the fill.
    switch (dataCol) {
    case 0: left(dateText); break;
    case 1: left(text("OBSL_FAM") + QLatin1Char(' ') + text("OBSL_NAME") + QLatin1Char(' ') + text("OBSL_PAT")); break;
    case 2:
        right(threeDecimals(izm));
        left(StateMark(text("STAT")));
        break;
    case 3: right(threeDecimals(row.Number("IZM_AIR"))); break;
    case 4: right(fourDigits(row.Integer("PRIBOR"))); break;
    case 5: left(QString::number(row.Integer("NUM_VIDOH"))); break;
    case 6: left(text("MEAS_PLACE")); break;
    case 7: left(text("OBSL_NAUTO")); break;
    case 8: left(text("INSP_FAM") + QLatin1Char(' ') + text("INSP_NAME") + QLatin1Char(' ') + text("INSP_PAT")); break;
    case 9: left(text("INSP_DEPR")); break;
    case 10: left(text("INSP_NUMB")); break;
    default: break;
    }
    return look;
}

// A Blank look has no pieces, so painting it leaves just the white fill. The pen takes the brush
// colour as well, so nothing drawn with it stands out from the fill.
void PaintCellLook(gfx::TCanvas& canvas, const gfx::TRect& rect, const TCellLook& look)
{
    canvas.Brush().SetColor(look.Brush);
    canvas.Pen().SetColor(look.Brush);
    canvas.Font().SetColor(look.Font);
    // The whole cell in the row's colour: an outline in the same colour would only cost pixels drawn one by one.
    canvas.FillRect(rect);
    // Texts stay inside their cell: a value anchored 30 pixels from the right of a narrower column would
    // otherwise be written over the cell to its left, which is already painted.
    for (const TCellLook::Piece& p : look.Pieces)
        canvas.ExtTextOut(p.Right ? rect.Right - 30 : rect.Left + 2, rect.Top + 2, gfx::ETO_CLIPPED, &rect, p.Text);
}

// Every accessor looks the field up by name on each call. A missing column reads as null, "", 0 or
// 0.0, so for example a data set without TYPERECORD gives kind 0 in Default_MP_CellLook.
bool TDataSetRow::IsNull(const char* column) const
{
    TField* f = Data.FindField(QLatin1StringView(column));
    return !f || f->IsNull();
}

QString TDataSetRow::Text(const char* column) const
{
    TField* f = Data.FindField(QLatin1StringView(column));
    return f ? f->AsString() : QString();
}

int32_t TDataSetRow::Integer(const char* column) const
{
    TField* f = Data.FindField(QLatin1StringView(column));
    return f ? f->AsInteger() : 0;
}

double TDataSetRow::Number(const char* column) const
{
    TField* f = Data.FindField(QLatin1StringView(column));
    return f ? f->AsFloat() : 0.0;
}

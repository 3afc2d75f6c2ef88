// The columns' stored form: a wrapper object whose one property is the columns, as JSON. A property is
// written as the form stores it: always, only when it differs from its default, or only when the column
// holds it itself and it differs from what it would follow. Reading knows every property and its kind,
// and refuses a stream that is cut, damaged or holds what no column has, saying where.
#include "grid/DBGridColumnsEx.h"
#include "grid/DBGridEx.h"
#include "grid/DBLookupGridsEx.h"
#include "grid/GridError.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/WholeFile.h"
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace {

// Key of the outer object. SaveToStream writes it, ReadFrom refuses a stream whose top object
// lacks it as an object, and it starts every path in a refusal, such as
// TColumnsWrapper.Columns[2].Title.
const QString WrapperName = QStringLiteral("TColumnsWrapper");

// ---- writing ----

QJsonObject fontJson(const gfx::TFont& f)
{
    // Every font property is written, with no default test. The colour is written as an unsigned
    // 32-bit number held in a double, so a value above the int range keeps its exact value;
    // readFont accepts it back within 0..ColorMax.
    return QJsonObject{{"Name", f.Name()},
                       {"Height", f.Height()},
                       {"PixelsPerInch", f.PixelsPerInch()},
                       {"Style", int(f.Style())},
                       {"Color", double(quint32(f.Color()))},
                       {"Charset", int(f.Charset())},
                       {"Orientation", f.Orientation()}};
}

// Keeps the order of the list. An empty list gives an empty array.
QJsonArray stringsJson(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

// Alignment, colour and font are written only when the footer holds them itself, going by its
// AssignedValues bits. The flags and ValueType are written only when they differ from false and
// fvtNon. FieldName and Value are always written.
QJsonObject footerJson(TColumnFooterEx& f)
{
    QJsonObject o;
    if (f.AssignedValues() & bit(cvFooterAlignment))
        o["Alignment"] = int(f.Alignment());
    if (f.AssignedValues() & bit(cvFooterColor))
        o["Color"] = double(quint32(f.Color()));
    if (f.AssignedValues() & bit(cvFooterFont))
        o["Font"] = fontJson(f.Font());
    if (f.EndEllipsis())
        o["EndEllipsis"] = true;
    o["FieldName"] = f.FieldName();
    o["Value"] = f.Value();
    if (f.ValueType() != fvtNon)
        o["ValueType"] = int(f.ValueType());
    if (f.WordWrap())
        o["WordWrap"] = true;
    return o;
}

// The flagged title values are asked of the column, since the column knows which of them it holds
// itself. Hint is always written. ImageIndex, SortIndex and SortMarker are compared with fixed
// defaults of -1, 0 and smNoneEx.
QJsonObject titleJson(TColumnEx& c)
{
    TColumnTitleEx& t = c.Title();
    QJsonObject o;
    if (c.IsValueStored(cvTitleAlignment)) o["Alignment"] = int(t.Alignment());
    if (c.IsValueStored(cvTitleCaption)) o["Caption"] = t.Caption();
    if (c.IsValueStored(cvTitleColor)) o["Color"] = double(quint32(t.Color()));
    if (c.IsValueStored(cvTitleEndEllipsis)) o["EndEllipsis"] = t.EndEllipsis();
    if (c.IsValueStored(cvTitleFont)) o["Font"] = fontJson(t.GetFont());
    if (c.IsValueStored(cvTitleOrientation)) o["Orientation"] = int(t.Orientation());
    if (c.IsValueStored(cvTitleButton)) o["TitleButton"] = t.TitleButton();
    if (c.IsValueStored(cvTitleToolTips)) o["ToolTips"] = t.ToolTips();
    o["Hint"] = t.Hint();
    if (t.ImageIndex() != -1) o["ImageIndex"] = t.ImageIndex();
    if (t.SortIndex() != 0) o["SortIndex"] = t.SortIndex();
    if (t.SortMarker() != smNoneEx) o["SortMarker"] = int(t.SortMarker());
    return o;
}

// Five properties are always written; Color and Font only when the row was given them. The
// shortcut goes out as its combined int, and readSpecRow turns that back with fromCombined within
// 0..IntMax.
QJsonObject specRowJson(const TSpecRowEx& r)
{
    QJsonObject o{{"CellsText", r.CellsText()},
                  {"ShortCut", r.ShortCut().toCombined()},
                  {"ShowIfNotInKeyList", r.ShowIfNotInKeyList()},
                  {"Value", QJsonValue::fromVariant(r.Value())},
                  {"Visible", r.Visible()}};
    if (r.ColorAssigned())
        o["Color"] = double(quint32(r.Color()));
    if (r.FontAssigned())
        o["Font"] = fontJson(r.Font());
    return o;
}

// A button's glyph is written as base64 PNG text and left out when the image is null.
// readEditButtons refuses text that does not decode back to a PNG.
QJsonArray editButtonsJson(TEditButtonsEx& buttons)
{
    QJsonArray a;
    for (int i = 0; i < buttons.Count(); ++i) {
        const TEditButtonEx* b = buttons.Items(i);
        QJsonObject o{{"Hint", b->Hint()},
                      {"NumGlyphs", b->NumGlyphs()},
                      {"ShortCut", b->ShortCut().toCombined()},
                      {"Style", int(b->Style())},
                      {"Visible", b->Visible()},
                      {"Width", b->Width()}};
        if (!b->Glyph().isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            b->Glyph().save(&buffer, "PNG");
            o["Glyph"] = QString::fromLatin1(png.toBase64());
        }
        a.append(o);
    }
    return a;
}

// Declared ahead because a drop-down box writes its own list's columns through columnsJson.
QJsonArray columnsJson(TDBGridColumnsEx& columns);

// A lookup column's own cell of the special row: only what was given to it.
QJsonObject specCellJson(const TGridColumnSpecCellEx& cell)
{
    // Gives an empty object when nothing was assigned, and columnJson then leaves SpecCell out
    // altogether.
    QJsonObject o;
    if (cell.TextAssigned())
        o["Text"] = cell.Text();
    if (cell.ColorAssigned())
        o["Color"] = double(quint32(cell.Color()));
    if (cell.FontAssigned())
        o["Font"] = fontJson(cell.Font());
    return o;
}

// AutoFitColWidths is written only when false and UseMultiTitle only when true. The DropDownBox
// object is always written, even when empty.
QJsonObject dropDownBoxJson(TColumnEx& c)
{
    TColumnDropDownBoxEx& box = c.DropDownBox();
    QJsonObject o;
    if (!box.AutoFitColWidths()) o["AutoFitColWidths"] = false;
    if (box.UseMultiTitle()) o["UseMultiTitle"] = true;
    // The list's own settings live on the list, made on first need: an unmade list has its defaults.
    if (c.DataListIfMade()) {
        // The list's default options are the one bit dlgColLinesEx. Any other set, including an
        // empty one, is written.
        if (box.Options() != bit(dlgColLinesEx))
            o["Options"] = int(box.Options());
        // Only customized columns are stored. A list with any other columns state writes none.
        if (box.Columns().State() == csCustomized)
            o["Columns"] = columnsJson(box.Columns());
    }
    return o;
}

// FieldName is always written. Values that can follow a default go through flagged, which writes
// them only when the column stores them itself. The rest are compared with fixed defaults:
// DropDownRows 7, Increment 1.0, Tag 0, Visible true, and so on.
QJsonObject columnJson(TColumnEx& c)
{
    QJsonObject o;
    o["FieldName"] = c.FieldName();
    // Writes a value under its name only when the column reports that value as stored.
    const auto flagged = [&](TColumnExValue v, const char* name, const auto& value) {
        if (c.IsValueStored(v))
            o[QLatin1String(name)] = value;
    };
    flagged(cvAlignment, "Alignment", int(c.Alignment()));
    flagged(cvAlwaysShowEditButton, "AlwaysShowEditButton", c.AlwaysShowEditButton());
    flagged(cvAutoDropDown, "AutoDropDown", c.AutoDropDown());
    if (!c.AutoFitColWidth()) o["AutoFitColWidth"] = false;
    if (c.ButtonStyle() != cbsAuto) o["ButtonStyle"] = int(c.ButtonStyle());
    flagged(cvCheckboxes, "Checkboxes", c.Checkboxes());
    flagged(cvColor, "Color", double(quint32(c.Color())));
    flagged(cvDblClickNextVal, "DblClickNextVal", c.DblClickNextVal());
    o["DropDownBox"] = dropDownBoxJson(c);
    // Written as a double because the count is unsigned. The reader takes it within 0..ColorMax,
    // the full unsigned 32-bit range.
    if (c.DropDownRows() != 7) o["DropDownRows"] = double(c.DropDownRows());
    flagged(cvDropDownShowTitles, "DropDownShowTitles", c.DropDownShowTitles());
    flagged(cvDropDownSizing, "DropDownSizing", c.DropDownSizing());
    o["DropDownSpecRow"] = specRowJson(c.DropDownSpecRow());
    if (c.DropDownWidth() != 0) o["DropDownWidth"] = c.DropDownWidth();
    o["EditButtons"] = editButtonsJson(c.EditButtons());
    flagged(cvEndEllipsis, "EndEllipsis", c.EndEllipsis());
    if (c.IsValueStored(cvFont)) o["Font"] = fontJson(c.Font());
    o["Footer"] = footerJson(c.Footer());
    QJsonArray footers;
    for (int i = 0; i < c.Footers().Count(); ++i)
        footers.append(footerJson(*c.Footers().Items(i)));
    o["Footers"] = footers;
    flagged(cvImeMode, "ImeMode", int(c.ImeMode()));
    flagged(cvImeName, "ImeName", c.ImeName());
    if (c.Increment() != 1.0) o["Increment"] = c.Increment();
    // A column without a key list writes an empty array, and reading turns an empty array back
    // into no list at all. PickList works the same way.
    o["KeyList"] = stringsJson(c.HasKeyList() ? c.KeyList() : QStringList());
    flagged(cvLookupDisplayFields, "LookupDisplayFields", c.LookupDisplayFields());
    if (c.MaxWidth() != 0) o["MaxWidth"] = c.MaxWidth();
    if (c.MinWidth() != 0) o["MinWidth"] = c.MinWidth();
    if (c.NotInKeyListIndex() != -1) o["NotInKeyListIndex"] = c.NotInKeyListIndex();
    o["PickList"] = stringsJson(c.HasPickList() ? c.PickList() : QStringList());
    flagged(cvReadOnly, "ReadOnly", c.ReadOnly());
    // Only a lookup list's columns carry a cell of the special row. Reading refuses SpecCell on
    // any other column.
    if (auto* lookup = dynamic_cast<TDBLookupGridColumnEx*>(&c))
        if (const QJsonObject cell = specCellJson(lookup->SpecCell()); !cell.isEmpty())
            o["SpecCell"] = cell;
    if (c.Tag() != 0) o["Tag"] = c.Tag();
    o["Title"] = titleJson(c);
    flagged(cvToolTips, "ToolTips", c.ToolTips());
    if (!c.Visible()) o["Visible"] = false;
    flagged(cvWidth, "Width", c.Width());
    flagged(cvWordWrap, "WordWrap", c.WordWrap());
    return o;
}

// The array keeps the collection's order, so element i is read back as column i.
QJsonArray columnsJson(TDBGridColumnsEx& columns)
{
    QJsonArray a;
    for (int i = 0; i < columns.Count(); ++i)
        a.append(columnJson(*columns.Items(i)));
    return a;
}

// ---- reading ----

// One object of the stream with the path that names it in a refusal.
class Reader {
public:
    // Holds one JSON object and its dotted path, used to name the place of a refusal.
    Reader(const QJsonObject& o, QString path) : o_(o), path_(std::move(path)) {}

    // Refuses a property that no object of this kind has.
    void known(std::initializer_list<const char*> names) const
    {
        // Any key not on the list refuses the whole read, for example "Property
        // TColumnsWrapper.Columns[0].Widht does not exist".
        QSet<QString> allowed;
        for (const char* n : names)
            allowed.insert(QLatin1String(n));
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (!allowed.contains(it.key()))
                fail(QStringLiteral("Property %1.%2 does not exist").arg(path_, it.key()));
    }
    bool has(const char* name) const { return o_.contains(QLatin1String(name)); }
    // An absent name gives an undefined value, which fails every kind test below. This is why
    // object and array are only called after has.
    QJsonValue at(const char* name) const { return o_.value(QLatin1String(name)); }
    QString path(const char* name) const { return path_ + QLatin1Char('.') + QLatin1String(name); }

    // Every refusal ends here as EReadError. Because it throws, LoadFromStream never reaches
    // TakeItems on a refused stream.
    [[noreturn]] static void fail(const QString& why) { throw EReadError(QStringLiteral("Error reading columns: ") + why); }
    [[noreturn]] void invalid(const char* name) const { fail(QStringLiteral("Invalid property value %1").arg(path(name))); }

    // An absent property leaves the target untouched, so its current or default value stays. A
    // value of the wrong JSON kind is refused.
    template <typename F>
    void boolean(const char* name, F set) const
    {
        if (!has(name)) return;
        if (!at(name).isBool()) invalid(name);
        set(at(name).toBool());
    }
    template <typename F>
    void string(const char* name, F set) const
    {
        if (!has(name)) return;
        if (!at(name).isString()) invalid(name);
        set(at(name).toString());
    }
    // A whole number within [lo, hi].
    template <typename F>
    void integer(const char* name, double lo, double hi, F set) const
    {
        if (!has(name)) return;
        const QJsonValue v = at(name);
        if (!v.isDouble() || std::floor(v.toDouble()) != v.toDouble() || v.toDouble() < lo || v.toDouble() > hi)
            invalid(name);
        set(v.toDouble());
    }
    // Any JSON number is taken, with no whole-number or range test.
    template <typename F>
    void number(const char* name, F set) const
    {
        if (!has(name)) return;
        if (!at(name).isDouble()) invalid(name);
        set(at(name).toDouble());
    }
    // A single non-string element refuses the whole array. Otherwise the strings are passed in
    // their order.
    template <typename F>
    void strings(const char* name, F set) const
    {
        if (!has(name)) return;
        if (!at(name).isArray()) invalid(name);
        QStringList list;
        for (const QJsonValue& v : at(name).toArray()) {
            if (!v.isString()) invalid(name);
            list << v.toString();
        }
        set(list);
    }
    // The value must be an object. An absent name is refused as well, so callers test has first.
    Reader object(const char* name) const
    {
        if (!at(name).isObject()) invalid(name);
        return Reader(at(name).toObject(), path(name));
    }
    QJsonArray array(const char* name) const
    {
        if (!at(name).isArray()) invalid(name);
        return at(name).toArray();
    }

private:
    QJsonObject o_;
    QString path_;
};

// The limits of a 32-bit int, and of a colour as an unsigned 32-bit value.
constexpr double IntMin = -2147483648.0, IntMax = 2147483647.0, ColorMax = 4294967295.0;

// Reads each object of an array, named by its place in a refusal.
template <typename F>
void eachObject(const QJsonArray& a, const QString& path, F read)
{
    // Each element is named by its index, as in TColumnsWrapper.Columns[1].Footers[0]. An element
    // that is not an object refuses the read.
    for (int i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(path).arg(i);
        if (!a[i].isObject())
            Reader::fail(QStringLiteral("Invalid property value %1").arg(at));
        read(Reader(a[i].toObject(), at));
    }
}

// Starts from a default font, so a property missing from the stream takes the font's default
// rather than the value of the font being replaced.
gfx::TFont readFont(const Reader& r)
{
    r.known({"Name", "Height", "PixelsPerInch", "Style", "Color", "Charset", "Orientation"});
    gfx::TFont f;
    r.string("Name", [&](const QString& v) { f.SetName(v); });
    r.integer("PixelsPerInch", 1, 10000, [&](double v) { f.SetPixelsPerInch(int(v)); });
    r.integer("Height", IntMin, IntMax, [&](double v) { f.SetHeight(int(v)); });
    // Accepts 0..15: any combination of four style bits.
    r.integer("Style", 0, 15, [&](double v) { f.SetStyle(gfx::TFontStyles(v)); });
    r.integer("Color", 0, ColorMax, [&](double v) { f.SetColor(gfx::TColor(quint32(v))); });
    r.integer("Charset", 0, 255, [&](double v) { f.SetCharset(gfx::TFontCharset(v)); });
    r.integer("Orientation", -3600, 3600, [&](double v) { f.SetOrientation(int(v)); });
    return f;
}

// Reads into the footer as it stands, so properties that are not in the stream keep the footer's
// current values.
void readFooter(const Reader& r, TColumnFooterEx& f)
{
    r.known({"Alignment", "Color", "Font", "EndEllipsis", "FieldName", "Value", "ValueType", "WordWrap"});
    r.integer("Alignment", 0, 2, [&](double v) { f.SetAlignment(TAlignment(v)); });
    r.integer("Color", 0, ColorMax, [&](double v) { f.SetColor(gfx::TColor(quint32(v))); });
    // has comes first because object refuses an absent name.
    if (r.has("Font")) f.SetFont(readFont(r.object("Font")));
    r.boolean("EndEllipsis", [&](bool v) { f.SetEndEllipsis(v); });
    r.string("FieldName", [&](const QString& v) { f.SetFieldName(v); });
    r.string("Value", [&](const QString& v) { f.SetValue(v); });
    r.integer("ValueType", 0, fvtStaticText, [&](double v) { f.SetValueType(TFooterValueType(v)); });
    r.boolean("WordWrap", [&](bool v) { f.SetWordWrap(v); });
}

// Reads into the column's existing title. Absent properties keep its current values.
void readTitle(const Reader& r, TColumnTitleEx& t)
{
    r.known({"Alignment", "Caption", "Color", "EndEllipsis", "Font", "Orientation", "TitleButton", "ToolTips", "Hint",
             "ImageIndex", "SortIndex", "SortMarker"});
    r.integer("Alignment", 0, 2, [&](double v) { t.SetAlignment(TAlignment(v)); });
    r.string("Caption", [&](const QString& v) { t.SetCaption(v); });
    r.integer("Color", 0, ColorMax, [&](double v) { t.SetColor(gfx::TColor(quint32(v))); });
    r.boolean("EndEllipsis", [&](bool v) { t.SetEndEllipsis(v); });
    if (r.has("Font")) t.SetFont(readFont(r.object("Font")));
    r.integer("Orientation", 0, 1, [&](double v) { t.SetOrientation(TTextOrientationEx(v)); });
    r.boolean("TitleButton", [&](bool v) { t.SetTitleButton(v); });
    r.boolean("ToolTips", [&](bool v) { t.SetToolTips(v); });
    r.string("Hint", [&](const QString& v) { t.SetHint(v); });
    r.integer("ImageIndex", IntMin, IntMax, [&](double v) { t.SetImageIndex(int(v)); });
    // The sort index and marker are gathered first and applied together through LoadSortMarking.
    // When absent, they become 0 and smNoneEx.
    int sortIndex = 0;
    TSortMarkerEx marker = smNoneEx;
    r.integer("SortIndex", 0, IntMax, [&](double v) { sortIndex = int(v); });
    r.integer("SortMarker", 0, 2, [&](double v) { marker = TSortMarkerEx(v); });
    t.LoadSortMarking(marker, sortIndex);
}

void readSpecRow(const Reader& r, TSpecRowEx& row)
{
    r.known({"CellsText", "ShortCut", "ShowIfNotInKeyList", "Value", "Visible", "Color", "Font"});
    r.string("CellsText", [&](const QString& v) { row.SetCellsText(v); });
    r.integer("ShortCut", 0, IntMax, [&](double v) { row.SetShortCut(QKeyCombination::fromCombined(int(v))); });
    r.boolean("ShowIfNotInKeyList", [&](bool v) { row.SetShowIfNotInKeyList(v); });
    // The value is taken as any JSON value, with no kind test.
    if (r.has("Value")) row.SetValue(r.at("Value").toVariant());
    r.boolean("Visible", [&](bool v) { row.SetVisible(v); });
    r.integer("Color", 0, ColorMax, [&](double v) { row.SetColor(gfx::TColor(quint32(v))); });
    if (r.has("Font")) row.SetFont(readFont(r.object("Font")));
}

void readSpecCell(const Reader& r, TGridColumnSpecCellEx& cell)
{
    r.known({"Text", "Color", "Font"});
    r.string("Text", [&](const QString& v) { cell.SetText(v); });
    r.integer("Color", 0, ColorMax, [&](double v) { cell.SetColor(gfx::TColor(quint32(v))); });
    if (r.has("Font")) cell.SetFont(readFont(r.object("Font")));
}

// Clears the buttons first, so the stream's list replaces them. An empty array leaves no buttons.
void readEditButtons(const QJsonArray& a, const QString& path, TEditButtonsEx& buttons)
{
    buttons.Clear();
    eachObject(a, path, [&](const Reader& r) {
        r.known({"Hint", "NumGlyphs", "ShortCut", "Style", "Visible", "Width", "Glyph"});
        // The button is added before its properties are checked. A refusal still throws out of the
        // whole read.
        TEditButtonEx* b = buttons.Add();
        r.string("Hint", [&](const QString& v) { b->SetHint(v); });
        r.integer("NumGlyphs", 1, 4, [&](double v) { b->SetNumGlyphs(int(v)); });
        r.integer("ShortCut", 0, IntMax, [&](double v) { b->SetShortCut(QKeyCombination::fromCombined(int(v))); });
        r.integer("Style", 0, ebsMinusEx, [&](double v) { b->SetStyle(TEditButtonStyleEx(v)); });
        r.boolean("Visible", [&](bool v) { b->SetVisible(v); });
        r.integer("Width", IntMin, IntMax, [&](double v) { b->SetWidth(int(v)); });
        r.string("Glyph", [&](const QString& v) {
            QImage glyph;
            if (!glyph.loadFromData(QByteArray::fromBase64(v.toLatin1()), "PNG"))
                r.invalid("Glyph");
            b->SetGlyph(glyph);
        });
    });
}

// Declared ahead because a column's drop-down box reads its own columns through readColumns.
void readColumns(const QJsonArray& a, const QString& path, TDBGridColumnsEx& columns);

// Reads into a column that was just made. Anything the stream leaves out keeps that column's
// defaults.
void readColumn(const Reader& r, TColumnEx& c)
{
    r.known({"FieldName", "Alignment", "AlwaysShowEditButton", "AutoDropDown", "AutoFitColWidth", "ButtonStyle",
             "Checkboxes", "Color", "DblClickNextVal", "DropDownBox", "DropDownRows", "DropDownShowTitles",
             "DropDownSizing", "DropDownSpecRow", "DropDownWidth", "EditButtons", "EndEllipsis", "Font", "Footer",
             "Footers", "ImeMode", "ImeName", "Increment", "KeyList", "LookupDisplayFields", "MaxWidth", "MinWidth",
             "NotInKeyListIndex", "PickList", "ReadOnly", "SpecCell", "Tag", "Title", "ToolTips", "Visible", "Width",
             "WordWrap"});
    // The field first: the other attributes compare with the defaults it gives.
    r.string("FieldName", [&](const QString& v) { c.SetFieldName(v); });
    // Each setter below runs after SetFieldName, so it sees the defaults the field gave.
    r.integer("Alignment", 0, 2, [&](double v) { c.SetAlignment(TAlignment(v)); });
    r.boolean("AlwaysShowEditButton", [&](bool v) { c.SetAlwaysShowEditButton(v); });
    r.boolean("AutoDropDown", [&](bool v) { c.SetAutoDropDown(v); });
    r.boolean("AutoFitColWidth", [&](bool v) { c.SetAutoFitColWidth(v); });
    r.integer("ButtonStyle", 0, cbsDropDown, [&](double v) { c.SetButtonStyle(TColumnButtonStyleEx(v)); });
    r.boolean("Checkboxes", [&](bool v) { c.SetCheckboxes(v); });
    r.integer("Color", 0, ColorMax, [&](double v) { c.SetColor(gfx::TColor(quint32(v))); });
    r.boolean("DblClickNextVal", [&](bool v) { c.SetDblClickNextVal(v); });
    // The upper limit is the unsigned 32-bit maximum, to match the unsigned row count.
    r.integer("DropDownRows", 0, ColorMax, [&](double v) { c.SetDropDownRows(unsigned(v)); });
    r.boolean("DropDownShowTitles", [&](bool v) { c.SetDropDownShowTitles(v); });
    r.boolean("DropDownSizing", [&](bool v) { c.SetDropDownSizing(v); });
    // Reads into the column's existing special row. Properties that are absent keep its values.
    if (r.has("DropDownSpecRow")) readSpecRow(r.object("DropDownSpecRow"), c.DropDownSpecRow());
    r.integer("DropDownWidth", IntMin, IntMax, [&](double v) { c.SetDropDownWidth(int(v)); });
    if (r.has("EditButtons")) readEditButtons(r.array("EditButtons"), r.path("EditButtons"), c.EditButtons());
    r.boolean("EndEllipsis", [&](bool v) { c.SetEndEllipsis(v); });
    if (r.has("Font")) c.SetFont(readFont(r.object("Font")));
    if (r.has("Footer")) readFooter(r.object("Footer"), c.Footer());
    // The footers are cleared and rebuilt from the array in its order, so an empty array leaves
    // none.
    if (r.has("Footers")) {
        c.Footers().Clear();
        eachObject(r.array("Footers"), r.path("Footers"), [&](const Reader& f) { readFooter(f, *c.Footers().Add()); });
    }
    r.integer("ImeMode", 0, imHanguel, [&](double v) { c.SetImeMode(TImeMode(v)); });
    r.string("ImeName", [&](const QString& v) { c.SetImeName(v); });
    r.number("Increment", [&](double v) { c.SetIncrement(v); });
    // An empty array clears the key list. The pointer to v is valid only during this call.
    r.strings("KeyList", [&](const QStringList& v) { c.SetKeyList(v.isEmpty() ? nullptr : &v); });
    r.string("LookupDisplayFields", [&](const QString& v) { c.SetLookupDisplayFields(v); });
    // The limits before the width, which they clamp.
    r.integer("MaxWidth", IntMin, IntMax, [&](double v) { c.SetMaxWidth(int(v)); });
    r.integer("MinWidth", IntMin, IntMax, [&](double v) { c.SetMinWidth(int(v)); });
    r.integer("NotInKeyListIndex", IntMin, IntMax, [&](double v) { c.SetNotInKeyListIndex(int(v)); });
    r.strings("PickList", [&](const QStringList& v) { c.SetPickList(v.isEmpty() ? nullptr : &v); });
    r.boolean("ReadOnly", [&](bool v) { c.SetReadOnly(v); });
    // A column of any other class refuses the property with the same wording as an unknown name.
    if (r.has("SpecCell")) {
        // Only a lookup list's columns have a cell of the special row.
        auto* lookup = dynamic_cast<TDBLookupGridColumnEx*>(&c);
        if (!lookup)
            Reader::fail(QStringLiteral("Property %1 does not exist").arg(r.path("SpecCell")));
        readSpecCell(r.object("SpecCell"), lookup->SpecCell());
    }
    r.integer("Tag", IntMin, IntMax, [&](double v) { c.SetTag(int(v)); });
    if (r.has("Title")) readTitle(r.object("Title"), c.Title());
    r.boolean("ToolTips", [&](bool v) { c.SetToolTips(v); });
    r.boolean("Visible", [&](bool v) { c.SetVisible(v); });
    r.integer("Width", IntMin, IntMax, [&](double v) { c.SetWidth(int(v)); });
    r.boolean("WordWrap", [&](bool v) { c.SetWordWrap(v); });
    // The drop-down box is read after all the column's other properties. Its Columns array is read
    // into the box's own collection, with nested paths such as Columns[0].DropDownBox.Columns[1].
    if (r.has("DropDownBox")) {
        const Reader box = r.object("DropDownBox");
        box.known({"AutoFitColWidths", "UseMultiTitle", "Options", "Columns"});
        box.boolean("AutoFitColWidths", [&](bool v) { c.DropDownBox().SetAutoFitColWidths(v); });
        box.boolean("UseMultiTitle", [&](bool v) { c.DropDownBox().SetUseMultiTitle(v); });
        // Accepts 0..31: any combination of five option bits.
        box.integer("Options", 0, 31, [&](double v) { c.DropDownBox().SetOptions(TDBLookupGridExOptions(v)); });
        if (box.has("Columns"))
            readColumns(box.array("Columns"), box.path("Columns"), c.DropDownBox().Columns());
    }
}

// Replaces the collection's columns with one new column per array element. BeginUpdate holds back
// updates until every column is read. The guard runs EndUpdate even when a refusal throws, and the
// collection then keeps the columns read so far.
void readColumns(const QJsonArray& a, const QString& path, TDBGridColumnsEx& columns)
{
    columns.BeginUpdate();
    const rtl::TScopeGuard endUpdate([&] { columns.EndUpdate(); });
    columns.Clear();
    eachObject(a, path, [&](const Reader& r) { readColumn(r, *columns.Add()); });
}

} // namespace

// The JSON is written indented, in one write. If the device takes fewer bytes than were produced,
// EWriteError is raised with the device's error string.
void TDBGridColumnsEx::SaveToStream(QIODevice& stream)
{
    const QJsonObject wrapper{{WrapperName, QJsonObject{{"Columns", columnsJson(*this)}}}};
    const QByteArray bytes = QJsonDocument(wrapper).toJson(QJsonDocument::Indented);
    if (stream.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
}

// Reads everything left on the device. An empty or whitespace-only stream, a JSON parse error with
// its byte offset, or a top level without the wrapper object is refused. A missing Columns becomes
// an empty array, which clears the columns. This reads into this collection directly, so a refusal
// partway leaves it partly replaced.
void TDBGridColumnsEx::ReadFrom(QIODevice& stream)
{
    const QByteArray bytes = stream.readAll();
    if (bytes.trimmed().isEmpty())
        Reader::fail(QStringLiteral("the stream is empty"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        Reader::fail(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject() || !doc.object().value(WrapperName).isObject())
        Reader::fail(QStringLiteral("no %1 in the stream").arg(WrapperName));
    const Reader wrapper(doc.object().value(WrapperName).toObject(), WrapperName);
    wrapper.known({"Columns"});
    readColumns(wrapper.has("Columns") ? wrapper.array("Columns") : QJsonArray(), wrapper.path("Columns"), *this);
}

// Reads into a fresh collection and takes its items only after ReadFrom returns. A refused stream
// therefore leaves these columns as they were.
void TDBGridColumnsEx::LoadFromStream(QIODevice& stream)
{
    // With a grid, the fresh collection comes from the grid's CreateColumns. Without one, a plain
    // collection is given this collection's item factory, so it makes items of the same class.
    std::unique_ptr<TDBGridColumnsEx> read =
        grid_ ? grid_->CreateColumns() : std::make_unique<TDBGridColumnsEx>(nullptr);
    if (!grid_)
        read->SetItemFactory(factory_);
    // The columns read belong to the grid already: one layout once they are all in, not one per setting.
    if (grid_)
        grid_->BeginLayout();
    // The guard ends the grid's layout even when ReadFrom throws.
    const rtl::TScopeGuard layout([this] {
        if (grid_)
            grid_->EndLayout();
    });
    read->ReadFrom(stream);
    TakeItems(*read);
    // Rebuilds the grid's list of sort-marked columns from the titles just read, except while the
    // grid is loading.
    if (grid_ && !grid_->Loading())
        grid_->SetSortMarkedColumns();
}

// Moves the other collection's column objects here as they are. Each item is pointed at this
// collection and counted in made_, so MadeCount rises as for newly made columns.
void TDBGridColumnsEx::TakeItems(TDBGridColumnsEx& other)
{
    BeginUpdate();
    Clear();
    for (auto& c : other.items_) {
        c->collection_ = this;
        items_.push_back(std::move(c));
        ++made_;
    }
    // After the moves the other vector holds only empty pointers. Clearing it leaves that
    // collection with no columns.
    other.items_.clear();
    // Set before EndUpdate, which ends the update this method began.
    pendingAll_ = true;
    EndUpdate();
}

// The whole stored form is built in memory first. A failure while producing it throws before the
// file is touched. A failed write raises EFCreateError with the error that WriteWholeFile
// reported.
void TDBGridColumnsEx::SaveToFile(const QString& fileName)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    QString error;
    if (!rtl::WriteWholeFile(fileName, bytes, &error))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

void TDBGridColumnsEx::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened raises EFOpenError. Otherwise everything follows
    // LoadFromStream, including leaving the columns as they were on a refused stream.
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

/*
 * Converts between a floating-point column's doubles and text: FormatFloat and ParseFloat are a
 * static round-trip pair, Convert turns any incoming value into a double or NULL, and FormatValue
 * picks the text from DisplayFormat, Currency and Precision.
 */
#include "platform/data/FloatField.h"

#include "platform/rtl/FormatFloat.h"

#include <charconv>
#include <cmath>

TFloatField::TFloatField(TDataSet* dataSet, const QString& fieldName, int size, TFieldType dataType)
    : TNumericField(dataSet, fieldName, dataType, size), currency_(dataType == ftCurrency)
{
    SetAlignment(taRightJustify);
}

QString TFloatField::FormatFloat(double value, QChar separator)
{
    // At most 15 significant digits (the text a user expects of 0.1 + 0.2), and no more than needed.
    char buf[64];
    // Tries 1 to 15 significant digits and keeps the first that reads back exactly: 0.5 stops at
    // one digit, while 0.1 + 0.2 never reads back and is written at 15 digits as 0.3.
    for (int precision = 1; precision <= 15; ++precision) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
        double back = 0;
        std::from_chars(buf, r.ptr, back);
        if (back == value || precision == 15) {
            QString text = QString::fromLatin1(buf, r.ptr - buf);
            // to_chars always writes '.', so another separator is swapped in afterwards.
            if (separator != QLatin1Char('.'))
                text.replace(QLatin1Char('.'), separator);
            return text;
        }
    }
    return {};
}

bool TFloatField::ParseFloat(const QString& text, double* value)
{
    QByteArray bytes = text.trimmed().toLatin1();
    // Both separators become '.', so '1,5' reads as 1.5, and '1,000.5' turns into '1.000.5' and
    // fails.
    bytes.replace(',', '.');
    // from_chars takes no leading '+', so it is dropped here; a '-' stays.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return false;
    double d = 0;
    auto r = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), d);
    // The whole text must be used ('1.5x' fails), and inf or nan read by from_chars are refused
    // too.
    if (r.ec != std::errc() || r.ptr != bytes.constData() + bytes.size() || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

QVariant TFloatField::Convert(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default: {
        const QString text = value.toString();
        // Blank text is NULL rather than an error.
        if (text.trimmed().isEmpty())
            return QVariant();
        double d = 0;
        if (!ParseFloat(text, &d))
            RaiseConversion(text, "floating point");
        return d;
    }
    }
}

QString TFloatField::FormatValue(const QVariant& value, bool displayText) const
{
    if (value.isNull())
        return {};
    // Edit text skips DisplayFormat and Currency; for display, DisplayFormat is checked first and
    // so wins over Currency.
    if (!displayText)
        return rtl::FloatToStr(value.toDouble());
    if (!DisplayFormat().isEmpty())
        return rtl::FormatFloat(DisplayFormat(), value.toDouble());
    // Money is shown as money (as the grid's footers show it); it is edited as a plain number.
    if (currency_)
        return rtl::FloatToStrF(value.toDouble(), rtl::TFloatFormat::ffCurrency, precision_,
                                rtl::formatSettings().CurrencyDecimals);
    return rtl::FloatToStrF(value.toDouble(), rtl::TFloatFormat::ffGeneral, precision_, 0);
}

bool TFloatField::IsValidChar(QChar ch) const
{
    // ',' passes too, since ParseFloat reads it as the decimal separator.
    return ch.isDigit() || QStringLiteral("+-.,eE").contains(ch);
}

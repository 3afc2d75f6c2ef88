/*
 * Converts incoming values to a 64-bit whole number for an integer column, and formats it with
 * DisplayFormat for display when set, otherwise as the numeric base does.
 */
#include "platform/data/IntegerField.h"

#include "platform/rtl/FormatFloat.h"

#include <cmath>

TIntegerField::TIntegerField(TDataSet* dataSet, const QString& fieldName, int size, TFieldType dataType)
    : TNumericField(dataSet, fieldName, dataType, size)
{
    SetAlignment(taRightJustify);
}

QString TIntegerField::FormatValue(const QVariant& value, bool displayText) const
{
    // DisplayFormat is a float pattern, so the integer is passed as a double.
    if (displayText && !value.isNull() && !DisplayFormat().isEmpty())
        return rtl::FormatFloat(DisplayFormat(), double(value.toLongLong()));
    return TNumericField::FormatValue(value, displayText);
}

QVariant TIntegerField::Convert(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    case QMetaType::ULongLong:
        return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // llround rounds halves away from zero (2.5 gives 3, -2.5 gives -3); infinities, NaN and
        // magnitudes past 9.2e18, beyond a qlonglong, raise.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            RaiseConversion(QString::number(d), "integer");
        return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(std::llround(d)));
    }
    default: {
        const QString text = value.toString().trimmed();
        // Blank text is NULL; other text must be a whole number ('12.0' raises).
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            RaiseConversion(text, "integer");
        return QVariant::fromValue<qlonglong>(n);
    }
    }
}

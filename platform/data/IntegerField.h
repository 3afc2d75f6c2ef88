#pragma once
// A whole-number column. Values are 64-bit so that unsigned 32-bit serials and counters fit; AsInteger
// gives the low 32 bits as the platform's 32-bit integer would. Small, word and auto-increment columns are
// integer fields of their own type.
#include "platform/data/NumericField.h"

class TIntegerField : public TNumericField {
public:
    TIntegerField(TDataSet* dataSet, const QString& fieldName, int size = 0, TFieldType dataType = ftInteger);
    bool IsValidChar(QChar ch) const override { return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-'); }

protected:
    QVariant Convert(const QVariant& value) const override;
    QString FormatValue(const QVariant& value, bool displayText) const override;
    int DefaultDisplayWidth() const override { return 11; }
};

#pragma once
// A floating-point column (also the currency and BCD columns, as their own types). Its display text is
// DisplayFormat when set, else the general format to Precision significant digits (15 unless set), with the
// process's decimal separator; its edit text keeps all 15. Texts given to it may use '.' or ','.
#include "platform/data/NumericField.h"

class TFloatField : public TNumericField {
public:
    TFloatField(TDataSet* dataSet, const QString& fieldName, int size = 0, TFieldType dataType = ftFloat);
    // Shown in the currency format with the settings' currency decimals when no DisplayFormat is set
    // (from the start for a currency column); the edit text stays a plain number.
    bool Currency() const { return currency_; }
    void SetCurrency(bool currency) { currency_ = currency; }
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }
    bool IsValidChar(QChar ch) const override;
    // Shortest text that reads back as the same value, with the given separator.
    static QString FormatFloat(double value, QChar separator);
    // Accepts '.' or ',' as separator, blanks around; false for anything else.
    static bool ParseFloat(const QString& text, double* value);

protected:
    QVariant Convert(const QVariant& value) const override;
    QString FormatValue(const QVariant& value, bool displayText) const override;
    int DefaultDisplayWidth() const override { return 10; }

private:
    bool currency_ = false;
    int precision_ = 15;
};

#pragma once
// A number column: its display text follows DisplayFormat (a FormatFloat pattern) when one is set.
#include "platform/data/Field.h"

class TNumericField : public TField {
public:
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format) { displayFormat_ = format; }

protected:
    using TField::TField;

private:
    QString displayFormat_;
};

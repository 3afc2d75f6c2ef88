#pragma once
// Test instruments of the report engine tests: a small expression evaluator standing in for the
// parser (numbers, quoted texts, names and [names] through the report, "+"), and a report built in code
// with every kind of object. The boxes the engine shows are answered by ctl::TScriptedMessageBoxPort.
#include "platform/controls/MessageBox.h"
#include "report/rpGlobals.h"
#include "report/rpReport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TrpReport;

namespace rptest {

class TestParser : public TrpParserBase {
public:
    QVariant Calc(const QString& expression) override;
    int calls = 0;
};

// Installs itself as rpParser for its lifetime.
class ParserScope {
public:
    ParserScope();
    ~ParserScope();
    TestParser parser;

private:
    TrpParserBase* previous_;
};

// Two pages; memo (font, highlight, format, script), band, line, sub-report, a BMP and a JPEG picture,
// values of every type and a variables list.
void buildSampleReport(TrpReport& report);
QByteArray saveToBytes(TrpReport& report);
// False when the bytes cannot be read (the reason given where asked).
bool loadFromBytes(TrpReport& report, const QByteArray& bytes, ErpLoadError::TReason* reason = nullptr);
QByteArray sampleBmp();
QByteArray sampleJpeg();

} // namespace rptest

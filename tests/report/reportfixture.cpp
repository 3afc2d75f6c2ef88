/*
 * Helpers shared by the report engine tests. A global environment selects the default printer once
 * before any test, so page sizes do not depend on the machine. TestParser evaluates a small
 * expression language: it splits at the last top-level "+" and otherwise reads quoted text,
 * numbers, or variables through CurReport; ParserScope installs it as rpParser and puts the
 * earlier parser back when it ends. buildSampleReport fills a report with two pages, one object of
 * each kind, values and variables, and saveToBytes and loadFromBytes pass a report through an
 * in-memory buffer, turning ErpLoadError into false.
 */
#include "reportfixture.h"

#include "platform/graphics/JPEGImage.h"
#include "report/rpBandView.h"
#include "report/rpLineView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPictureView.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "report/rpSubReportView.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Page geometry in the tests is that of the "Default printer", whatever printers the machine has.
class DefaultPrinterEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test of the program.
    void SetUp() override { Prn().SetPrinterIndex(Prn().DefaultIndex); }
};

// Registered during static initialisation; gtest owns the environment, and the pointer is kept
// only so that the call runs.
[[maybe_unused]] ::testing::Environment* const defaultPrinter =
    ::testing::AddGlobalTestEnvironment(new DefaultPrinterEnvironment);

} // namespace

namespace rptest {

QVariant TestParser::Calc(const QString& expression)
{
    // Counts every evaluation, the recursive ones too: "1 + 2" counts three calls.
    ++calls;
    const QString e = expression.trimmed();
    // Top-level "+": numbers add, texts join.
    int depth = 0;
    bool quoted = false;
    // Scanning from the right finds the last top-level "+", so "1 + 2 + 'a'" is ("1 + 2") + 'a'
    // and gives "3a". Going right to left, "]" deepens and "[" comes back out, and a "+" inside
    // brackets or quotes is passed over; index 0 is never a split point, so a leading "+" falls
    // through to the number reading.
    for (int i = int(e.size()) - 1; i > 0; --i) {
        const QChar c = e[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(']'))
            ++depth;
        else if (!quoted && c == QLatin1Char('['))
            --depth;
        else if (!quoted && depth == 0 && c == QLatin1Char('+')) {
            const QVariant a = Calc(e.left(i));
            const QVariant b = Calc(e.mid(i + 1));
            // Either side a text makes the sum a join, "'a' + 1" giving "a1"; otherwise both sides
            // are read as doubles and added.
            if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                return a.toString() + b.toString();
            return a.toDouble() + b.toDouble();
        }
    }
    // A quoted literal loses only its outer quotes; the size check keeps a lone "'" from being
    // taken as one.
    if (e.startsWith(QLatin1Char('\'')) && e.endsWith(QLatin1Char('\'')) && e.size() >= 2)
        return e.mid(1, e.size() - 2);
    bool ok = false;
    // A comma reads as the decimal point: "0,3" gives 0.3.
    const double d = QString(e).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
        return d;
    QVariant v;
    // A name in brackets is looked up as written inside them; a bare name is upper-cased first,
    // "izm" asking for "IZM". Both ways need CurReport to be set.
    if (e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']')))
        CurReport->GetVariableValue(e.mid(1, e.size() - 2), v);
    else
        CurReport->GetVariableValue(e.toUpper(), v);
    return v;
}

// Keeps the parser that was installed, so scopes can nest and each restores the one before it.
ParserScope::ParserScope() : previous_(rpParser)
{
    rpParser = &parser;
}

ParserScope::~ParserScope()
{
    rpParser = previous_;
}

QByteArray sampleBmp()
{
    // A 3 by 2 red image with one blue pixel at (1, 1), written as BMP into memory.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.setPixelColor(1, 1, Qt::blue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return bytes;
}

QByteArray sampleJpeg()
{
    // A 4 by 4 green image encoded through the engine's own JPEG class.
    gfx::TJPEGImage jpeg;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    jpeg.Assign(gfx::TBitmap(img));
    return jpeg.SaveToBytes();
}

void buildSampleReport(TrpReport& report)
{
    // CurReport is pointed at this report before its objects are made and stays so after the call.
    CurReport = &report;
    // Existing pages are cleared, so the report holds exactly the two pages added here.
    report.Pages->Clear();
    TrpPage* p1 = report.Pages->Add();
    TrpPage* p2 = report.Pages->Add();
    // The second page gets its own paper, margins of 36, two columns 18 apart and PrintToPrevPage,
    // unlike the first.
    p2->ChangePaper(9, 0, 0, 1);
    p2->pgMargins = gfx::Rect(36, 36, 36, 36);
    p2->ColCount = 2;
    p2->ColGap = 18;
    p2->PrintToPrevPage = true;

    // Each object is handed to its page's Objects list as a unique_ptr, which owns it; the raw
    // pointer serves only to set it up.
    auto* band = new TrpBandView;
    band->SetBandType(btMasterData);
    band->SetBounds(0, 100, 700, 40);
    band->FormatStr = QStringLiteral("rpDBDataSet1");
    band->CreateUniqueName();
    p1->Objects.append(std::unique_ptr<TrpView>(band));

    auto* memo = new TrpMemoView;
    memo->SetBounds(20, 104, 200, 30);
    memo->CreateUniqueName();
    memo->Memo = QStringList{QString::fromUtf8("Фамилия: [OBSL_FAM]"), QString(), QStringLiteral("[Sum #N0.00]")};
    memo->Script = QStringList{QStringLiteral("begin"), QStringLiteral("end")};
    memo->Font.SetName(QStringLiteral("Times New Roman"));
    memo->Font.SetSize(12);
    memo->Font.SetStyle(gfx::fsBold | gfx::fsItalic);
    memo->Font.SetColor(gfx::clNavy);
    memo->Font.SetCharset(204);
    memo->Adjust = adCenter | adMiddle;
    memo->FrameTyp = frAll;
    memo->FrameWidth = 2.5;
    memo->FrameColor = gfx::clRed;
    memo->FrameStyle = 1;
    memo->FillColor = gfx::clYellow;
    memo->HighlightStr = QStringLiteral("[IZM] > 0,3");
    memo->HighlightFontColor = gfx::clRed;
    memo->Format = 0x0101022C;
    memo->FormatStr = QStringLiteral("#,##0.00");
    p1->Objects.append(std::unique_ptr<TrpView>(memo));

    auto* line = new TrpLineView;
    line->SetBounds(10, 150, 300, 0);
    line->FrameWidth = 12; // a whole width above 10
    line->CreateUniqueName();
    p1->Objects.append(std::unique_ptr<TrpView>(line));

    auto* bmp = new TrpPictureView;
    bmp->SetBounds(400, 10, 100, 80);
    bmp->Picture.LoadFromBytes(sampleBmp());
    bmp->Memo = QStringList{QStringLiteral("OBSL_PHOTO")};
    bmp->CreateUniqueName();
    p1->Objects.append(std::unique_ptr<TrpView>(bmp));

    auto* jpg = new TrpPictureView;
    jpg->SetBounds(10, 10, 60, 60);
    jpg->Picture.LoadFromBytes(sampleJpeg());
    jpg->Flags = pfStretch | pfCenter;
    // The JPEG picture is invisible and flagged to stretch and centre; the next picture has no
    // image loaded.
    jpg->Visible = false;
    jpg->CreateUniqueName();
    p2->Objects.append(std::unique_ptr<TrpView>(jpg));

    auto* empty = new TrpPictureView;
    empty->SetBounds(100, 10, 60, 60);
    empty->CreateUniqueName();
    p2->Objects.append(std::unique_ptr<TrpView>(empty));

    auto* sub = new TrpSubReportView;
    sub->SetBounds(10, 200, 300, 50);
    sub->SubPage = 1;
    sub->CreateUniqueName();
    p1->Objects.append(std::unique_ptr<TrpView>(sub));

    report.Values.Clear();
    // One value of each type: AddValue returns the new value's index, and the name and fields are
    // set through it. Field holds the expression for svExpression and the variable's name for
    // vtRPVar.
    const struct {
        const char* name;
        TrpValueType typ;
        int kind;
        const char* dataSet;
        const char* field;
    } values[] = {
        {"Date", vtOther, svDate, "", ""},
        {"Operator", vtDBField, 0, "ADOQuery1", "OPER"},
        {"Total", vtOther, svExpression, "", "[A] + 1"},
        {"Script var", vtRPVar, 0, "", "Counter"},
        {"Unbound", vtNotAssigned, 0, "", ""},
    };
    for (const auto& v : values) {
        const int i = report.Values.AddValue();
        report.Values.SetName(i, QString::fromLatin1(v.name));
        TrpValue* value = report.Values.GetValue(i);
        value->Typ = v.typ;
        value->OtherKind = v.kind;
        value->DataSet = QString::fromLatin1(v.dataSet);
        value->Field = QString::fromLatin1(v.field);
    }
    // The variables list is passed as written, leading blanks included.
    report.SetVars(QStringList{QString::fromUtf8("Журнал"), QStringLiteral(" Date"), QStringLiteral(" Operator"),
                               QStringLiteral("Act"), QStringLiteral(" Number")});
    report.TwoPass = true;
}

QByteArray saveToBytes(TrpReport& report)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    report.SaveToStream(b);
    return bytes;
}

bool loadFromBytes(TrpReport& report, const QByteArray& bytes, ErpLoadError::TReason* reason)
{
    // QBuffer needs a modifiable array, so it reads a copy and the caller's bytes are left alone.
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    try {
        report.LoadFromStream(b);
    } catch (const ErpLoadError& e) {
        if (reason)
            *reason = e.Reason;
        return false;
    }
    return true;
}

} // namespace rptest

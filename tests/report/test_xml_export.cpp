// The XML form of a report: every shipped template and a report with awkward texts give a document a
// real XML parser reads whole, with the element and attribute names the later library expects.
#include "report/rpBandView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "report/rpXmlExport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

struct Element {
    QString name;
    QHash<QString, QString> attributes;
};

// The document's elements in order; the parser's error when it is not well-formed XML.
std::vector<Element> parse(const QByteArray& xml, QString* error)
{
    std::vector<Element> out;
    QXmlStreamReader reader(xml);
    // Reading stops at the end of input or at the first error, since atEnd() is then true as well,
    // so on bad XML the start tags before the error are still returned alongside the message.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            Element e{reader.name().toString(), {}};
            for (const QXmlStreamAttribute& a : reader.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            out.push_back(e);
        }
    }
    *error = reader.hasError() ? reader.errorString() : QString();
    // Elements come in document order, so index 0 is the root and a child follows its parent.
    return out;
}

// Runs the XML export into an in-memory buffer, so the test needs no file; data() gives every byte
// written, wherever the write position was left.
QByteArray exportOf(TrpReport& report)
{
    QBuffer buffer;
    // The buffer must be open for writing before the export writes into it.
    buffer.open(QIODevice::ReadWrite);
    rpSaveToRP3Stream(&report, buffer);
    return buffer.data();
}

TEST(XmlExport, EveryShippedTemplateIsWellFormedWithItsPagesInMillimetres)
{
    const QString dir = QStringLiteral(VELT_BINARY_DIR "/templates/REPORTS/");
    for (const char* name : {"Report.rpf", "AktDefault.rpf", "Report_MP.rpf", "AktDefault_MP.rpf"}) {
        TrpReport report;
        ASSERT_NO_THROW(report.LoadFromFile(dir + name)) << name;
        QTemporaryDir out;
        report.SaveToRP3File(out.filePath("copy.rpf"));
        QFile file(out.filePath("copy.rp3")); // the extension is the XML form's
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray xml = file.readAll();
        // The declaration must match byte for byte, including the CRLF line end, not just parse.
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"));
        QString error;
        const auto elements = parse(xml, &error);
        ASSERT_TRUE(error.isEmpty()) << name << ": " << error.toStdString();
        // The root and the page are read by index below, and at least one more element must follow
        // them.
        ASSERT_GE(elements.size(), 3u);
        EXPECT_EQ(elements[0].name, QString("TrpxReport"));
        EXPECT_EQ(elements[0].attributes.value("ScriptLanguage"), QString("PascalScript"));
        // An empty script is still exported as an empty main block with CRLF line ends.
        EXPECT_EQ(elements[0].attributes.value("ScriptText.text"), QString("begin\r\n\r\nend."));
        const Element& page = elements[1];
        EXPECT_EQ(page.name, QString("TrpxReportPage"));
        EXPECT_EQ(page.attributes.value("Name"), QString("Page1"));
        // Only Report_MP.rpf is landscape; the other _MP template is checked as portrait.
        const bool landscape = QString(name) == "Report_MP.rpf";
        EXPECT_EQ(page.attributes.value("Orientation"), landscape ? QString("poLandscape") : QString("poPortrait"));
        // A4 in millimetres, within the rounding of the design pixels.
        EXPECT_NEAR(page.attributes.value("PaperWidth").toInt(), landscape ? 297 : 210, 2) << name;
        EXPECT_NEAR(page.attributes.value("PaperHeight").toInt(), landscape ? 210 : 297, 2) << name;
        EXPECT_NEAR(page.attributes.value("LeftMargin").toInt(), 10, 1) << name;
        EXPECT_EQ(page.attributes.value("PaperSize"), QString("9"));
        EXPECT_EQ(page.attributes.value("Columns"), QString("1"));
        // Elements without a memo add an empty string, so texts.contains below matches one memo's
        // whole text, not a part of it.
        QStringList names, texts;
        for (const Element& e : elements) {
            names << e.name;
            texts << e.attributes.value("Memo.text");
        }
        EXPECT_TRUE(names.contains("TrpxReportTitle")) << name;
        EXPECT_TRUE(names.contains("TrpxMemoView")) << name;
        // True for Report.rpf and Report_MP.rpf only.
        if (QString(name).startsWith("Report")) {
            EXPECT_TRUE(names.contains("TrpxHeader"));
            EXPECT_TRUE(names.contains("TrpxMasterData"));
            EXPECT_TRUE(names.contains("TrpxPageFooter"));
            EXPECT_TRUE(texts.contains(QString::fromUtf8("Журнал измерений")));
            for (const Element& e : elements)
                if (e.name == "TrpxMasterData") {
                    EXPECT_EQ(e.attributes.value("DataSetName"), QString("rpDBDataSet1"));
                }
        }
        if (QString(name) == "AktDefault_MP.rpf") {
            EXPECT_TRUE(names.contains("TrpxPictureView"));
        }
    }
}

TEST(XmlExport, TextsWithMarkupCharactersAndScriptsReadBackExactly)
{
    TrpReport report;
    // CurReport points at a local report, so it is set back to null before that report is
    // destroyed.
    CurReport = &report;
    // The report starts with exactly one new page, so the element indices checked below are known.
    report.Pages->Clear();
    TrpPage* page = report.Pages->Add();
    auto* band = new TrpBandView;
    band->SetBandType(btReportTitle);
    band->SetBounds(0, 20, 700, 100);
    band->Name = "Title";
    // The page's object list takes ownership of the band; the memo below is handed over the same
    // way.
    page->Objects.append(std::unique_ptr<TrpView>(band));
    auto* memo = new TrpMemoView;
    memo->SetBounds(100, 30, 200, 20);
    memo->Name = "Memo1";
    memo->Memo = QStringList{QString::fromUtf8("Иванов & сын \"<ООО>\""), "2nd line"};
    // The script lines are wrapped into a Memo1OnBeforePrint procedure in the report's script, and
    // that name is set as the memo's OnBeforePrint.
    memo->Script = QStringList{"begin", "  Memo1.Visible := True", "end"};
    page->Objects.append(std::unique_ptr<TrpView>(memo));
    // This second page is exported as Page2 and is the last of the five elements.
    report.Pages->Add(); // a page without objects closes its own element

    const QByteArray xml = exportOf(report);
    EXPECT_TRUE(xml.contains("&#38; "));
    EXPECT_TRUE(xml.contains("&#13;&#10;2nd line"));
    EXPECT_TRUE(xml.contains("&#34;&#60;"));
    QString error;
    const auto elements = parse(xml, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Five elements in order: report, Page1, the title band, the memo inside it, then Page2.
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[2].name, QString("TrpxReportTitle"));
    const Element& m = elements[3];
    EXPECT_EQ(m.name, QString("TrpxMemoView"));
    EXPECT_EQ(m.attributes.value("Memo.text"), QString::fromUtf8("Иванов & сын \"<ООО>\"\r\n2nd line"));
    // Left is counted from the page's left margin: a memo at design x 100 is exported as 100 minus
    // the margin.
    EXPECT_EQ(m.attributes.value("Left").toInt(), 100 - page->LeftMargin());
    EXPECT_EQ(m.attributes.value("OnBeforePrint"), QString("Memo1OnBeforePrint"));
    EXPECT_EQ(m.attributes.value("StretchMode"), QString("smMaxHeight"));
    EXPECT_EQ(elements[4].name, QString("TrpxReportPage"));
    EXPECT_EQ(elements[4].attributes.value("Name"), QString("Page2"));
    // The handler comes before the main block, each line ending in CRLF, and the memo is wrapped
    // in a with block.
    EXPECT_EQ(elements[0].attributes.value("ScriptText.text"),
              QString("procedure Memo1OnBeforePrint(Sender: TrpxComponent);\r\nbegin\r\n  with Memo1, Engine do\r\n"
                      "  begin\r\n  Memo1.Visible := True\r\n  end\r\nend;\r\n\r\nbegin\r\n\r\nend."));
    // Control characters XML cannot carry are left out rather than breaking the document.
    EXPECT_EQ(StrToXML(QString("a") + QChar(1) + "b\t"), QString("ab&#9;"));
    CurReport = nullptr;
}

} // namespace

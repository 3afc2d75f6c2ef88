// The shipped templates as stored: each one read and written again gives its file byte for byte, and building
// and drawing its pages leaves the report as it was (its XML export the same before and after).
#include "platform/data/MemDataSet.h"
#include "platform/graphics/Canvas.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpEMFPages.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpReport.h"
#include "report/rpView.h"
#include "report/rpXmlExport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kReports = QStringLiteral(VELT_BINARY_DIR "/templates/REPORTS/");
const QStringList kTemplates = {"Report.rpf", "AktDefault.rpf", "Report_MP.rpf", "AktDefault_MP.rpf"};

QByteArray saved(TrpReport& report)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    report.SaveToStream(b);
    return b.data();
}

QByteArray exported(TrpReport& report)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    rpSaveToRP3Stream(&report, b);
    return b.data();
}

// The lines of two texts that differ, for a readable failure.
std::string differingLines(const QByteArray& before, const QByteArray& after)
{
    const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    std::string out;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            out += "- " + a.value(i).trimmed().toStdString() + "\n+ " + b.value(i).trimmed().toStdString() + "\n";
    return out;
}

TEST(ShippedTemplates, ReadAndWrittenAgainGiveTheirFileByteForByte)
{
    for (const QString& name : kTemplates) {
        QFile f(kReports + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray file = f.readAll();
        TrpReport first;
        ASSERT_NO_THROW(first.LoadFromFile(kReports + name)) << name.toStdString();
        const QByteArray once = saved(first);
        EXPECT_EQ(once, file) << name.toStdString();
        TrpReport second;
        QBuffer b(const_cast<QByteArray*>(&once));
        b.open(QIODevice::ReadOnly);
        ASSERT_NO_THROW(second.LoadFromStream(b)) << name.toStdString();
        EXPECT_EQ(saved(second), once) << name.toStdString();
    }
}

// The journal's templates over rows of the report data set they name, the acts without; their variables have
// no answers here and print blank. Building and drawing read the stored report and write nothing back into
// it: its pages as the designer draws them, its prepared pages as the preview does.
TEST(ShippedTemplates, BuildingAndDrawingThePagesLeaveTheReportAsItWas)
{
    for (const QString& name : kTemplates) {
        TrpOwner owner(QStringLiteral("fmReport"), TrpOwner::Form, false);
        TMemDataSet table;
        table.AddFieldDef("N", ftInteger);
        table.Open();
        for (int n = 1; n <= 60; ++n)
            table.AppendRecord({qlonglong(n)});
        table.First();
        TrpDBDataSet rows;
        rows.SetName(QStringLiteral("rpDBDataSet1"));
        rows.SetDataSet(&table);
        owner.Add(QStringLiteral("rpDBDataSet1"), &rows);
        TrpReport report(&owner, QStringLiteral("rpRep"));
        report.ShowProgress = false;
        ASSERT_NO_THROW(report.LoadFromFile(kReports + name)) << name.toStdString();
        const QByteArray before = exported(report), stored = saved(report);

        ASSERT_TRUE(report.PrepareReport()) << name.toStdString();
        ASSERT_GE(report.EMFPages->Count(), 1);
        QImage image(794, 1123, QImage::Format_RGB32);
        image.fill(Qt::white);
        gfx::TCanvas canvas(&image);
        for (int i = 0; i < report.EMFPages->Count(); ++i)
            report.EMFPages->Draw(i, &canvas, gfx::TRect(0, 0, image.width(), image.height()));
        DocMode = dmDesigning;
        for (int i = 0; i < report.Pages->Count(); ++i)
            for (TrpView* v : report.Pages->Pages(i)->Objects)
                v->Draw(&canvas, {});
        canvas.Release();

        EXPECT_EQ(saved(report), stored) << name.toStdString();
        const QByteArray after = exported(report);
        EXPECT_EQ(before, after) << name.toStdString() << ": the export changed\n" << differingLines(before, after);
        owner.Remove(QStringLiteral("rpDBDataSet1"));
    }
}

} // namespace

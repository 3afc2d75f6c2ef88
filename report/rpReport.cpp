#include "report/rpReport.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/WholeFile.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpStream.h"
#include "report/rpStrings.h"
#include "report/rpView.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <utility>


TrpReport::TrpReport(TrpOwner* owner, const QString& name)
    : Owner(owner), Name(name), Pages(std::make_unique<TrpPages>(this)), EMFPages(std::make_unique<TrpEMFPages>(this)),
      FileName(rpLoadStr(55209))
{
}

TrpReport::~TrpReport()
{
    // A preview still showing the pages gives them back now, not later to a dead report.
    if (ConnectedView)
        ConnectedView->ConnectBack();
    EMFPages.reset();
    Pages.reset();
    if (CurReport == this)
        CurReport = nullptr;
    if (MasterReport == this)
        MasterReport = nullptr;
}

ErpLoadError::ErpLoadError(TReason reason, const QString& detail, const QString& fileName)
    : ErpError((fileName.isEmpty() ? QStringLiteral("Cannot read the report: ")
                                   : QStringLiteral("Cannot open \"") + fileName + QStringLiteral("\": ")) +
               ReasonText(reason, detail) + QLatin1Char('.')),
      Reason(reason), Detail(detail), FileName(fileName)
{
}

QString ErpLoadError::ReasonText(TReason reason, const QString& detail)
{
    switch (reason) {
    case lrEmpty: return QStringLiteral("empty file");
    case lrCutShort: return QStringLiteral("file is cut short");
    case lrNotReportForm: return QStringLiteral("not a report form");
    case lrUnsupportedVersion:
        return QStringLiteral("unsupported version %1 (versions %2 to %3 are read)")
            .arg(detail)
            .arg(rpOldestVersion)
            .arg(rpCurrentVersion);
    case lrDamaged: break;
    }
    return QStringLiteral("damaged (") + detail + QLatin1Char(')');
}

namespace {

// Whether the stream from `at` begins as a pages body does, as far as it goes: two Boolean words as they
// are written (0 or 0xFFFF), the printer's name whole, then a page or the end mark. A body cut short
// anywhere in that still does; a file of another kind does not.
bool beginsAsPagesBody(QIODevice& s, qint64 at, bool oldStrings)
{
    if (!s.seek(at))
        return false;
    const QByteArray b = s.read(4 + 2 + 0xFFFF + 2);
    const auto byte = [&b](qsizetype i) { return quint8(b[i]); };
    for (qsizetype i = 0; i < 4 && i < b.size(); ++i)
        if ((byte(i) != 0 && byte(i) != 0xFF) || (i % 2 == 1 && byte(i) != byte(i - 1)))
            return false;
    qsizetype next = 4;
    if (oldStrings) {
        next = b.indexOf('\0', 4);
        if (next < 0)
            return true;
        ++next;
    } else {
        if (b.size() < 6)
            return true;
        next = 6 + (byte(4) | byte(5) << 8);
        if (next < b.size() && byte(next) != 0)
            return false;
        ++next;
    }
    return next >= b.size() || byte(next) == 0xFF || byte(next) == 0xFE || byte(next) == 0xFD;
}

// Opens a stored form's file for reading; one that cannot be opened, or holds nothing, is raised.
void openStored(QFile& f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw ErpError(QStringLiteral("Cannot open file \"") + f.fileName() + QStringLiteral("\". ") + f.errorString());
    if (f.size() == 0)
        throw ErpLoadError(ErpLoadError::lrEmpty, {}, f.fileName());
}

QString damage(const std::exception& e, qint64 at)
{
    QString what = QString::fromUtf8(e.what());
    if (!what.isEmpty())
        what[0] = what[0].toLower();
    return what + QStringLiteral(" at byte ") + QString::number(at);
}

// Reads a stored form through `read`; a failure is raised as ErpLoadError with its reason.
template <class Read>
void readStored(QIODevice& s, const QString& fileName, Read&& read)
{
    try {
        read();
    } catch (const ErpLoadError&) {
        throw;
    } catch (const ErpStreamCutShort&) {
        throw ErpLoadError(ErpLoadError::lrCutShort, {}, fileName);
    } catch (const std::exception& e) {
        throw ErpLoadError(ErpLoadError::lrDamaged, damage(e, s.pos()), fileName);
    }
}

} // namespace

void TrpReport::LoadFromStream(QIODevice& s)
{
    // Object names are made unique within this report while it loads.
    const TrpStateScope loading;
    CurReport = this;
    const qint64 start = s.pos();
    if (s.atEnd())
        throw ErpLoadError(ErpLoadError::lrEmpty, {});
    const quint8 version = rpReadByte(s);
    rpVersion = version;
    if (rpVersion < rpOldestVersion) {
        // The oldest form has no version byte: its first byte is data.
        rpVersion = rpOldestVersion;
        s.seek(start);
    }
    const qint64 body = s.pos();
    if (rpVersion > rpCurrentVersion)
        throw ErpLoadError(beginsAsPagesBody(s, body, false) ? ErpLoadError::lrUnsupportedVersion
                                                              : ErpLoadError::lrNotReportForm,
                           QString::number(version));
    try {
        readStored(s, {}, [&] { Pages->LoadFromStream(s); });
    } catch (const ErpLoadError&) {
        // Damage or a cut in a report form, unless the stream never was one.
        if (!beginsAsPagesBody(s, body, rpVersion < rpCurrentVersion))
            throw ErpLoadError(ErpLoadError::lrNotReportForm, {});
        throw;
    }
}

namespace {

// The file holds the bytes whole, or stays as it was.
void saveWhole(const QString& fileName, const QByteArray& bytes)
{
    QString why;
    if (!rtl::WriteWholeFile(fileName, bytes, &why))
        throw ErpError(QStringLiteral("Cannot create file \"") + fileName + QStringLiteral("\". ") + why);
}

// A file whose texts would not come back as they are is not written: the old one stays.
void refuseLoss(const TrpTextLoss& loss, const QString& fileName)
{
    if (loss.Any())
        throw ErpError(QStringLiteral("Cannot save file \"") + fileName + QStringLiteral("\": ") + loss.Describe() +
                       QStringLiteral("."));
}

} // namespace

void TrpReport::SaveToStream(QIODevice& s)
{
    const TrpStateScope saving;
    CurReport = this;
    if (XmlMode) {
        SaveToRP3Stream(s);
        return;
    }
    rpWriteByte(s, rpCurrentVersion);
    Pages->SaveToStream(s);
}

void TrpReport::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    openStored(f);
    try {
        LoadFromStream(f);
    } catch (const ErpLoadError& e) {
        throw ErpLoadError(e.Reason, e.Detail, fileName);
    }
    FileName = fileName;
}

void TrpReport::SaveToFile(const QString& fileName)
{
    const TrpTextLoss loss;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(buffer);
    refuseLoss(loss, fileName);
    saveWhole(fileName, buffer.data());
}

void TrpReport::SaveToDB(TDataSet* d, int docN)
{
    d->First();
    while (!d->Eof() && d->Fields(0)->AsInteger() != docN)
        d->Next();
    if (d->Eof())
        d->Append();
    else
        d->Edit();
    d->Fields(0)->SetValue(docN);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(buffer);
    d->Fields(1)->SetValue(buffer.data());
    d->Post();
}

bool TrpReport::LoadFromDB(TDataSet* d, int docN)
{
    d->First();
    while (!d->Eof() && d->Fields(0)->AsInteger() != docN)
        d->Next();
    if (d->Eof())
        return false;
    QByteArray bytes = d->Fields(1)->Value().toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
    return true;
}

void TrpReport::SaveTemplate(const QString& fileName, const QStringList& desc, const gfx::TBitmap* bmp)
{
    const TrpTextLoss loss;
    QBuffer s;
    s.open(QIODevice::ReadWrite);
    const TrpStateScope saving;
    CurReport = this;
    rpWriteMemo(s, desc);
    const qint64 patch = s.pos();
    rpWriteInt(s, 0);
    const bool hasPicture = bmp && !bmp->Empty();
    rpWriteByte(s, hasPicture ? 1 : 0);
    if (hasPicture)
        bmp->SaveToStream(s);
    const qint64 body = s.pos();
    s.seek(patch);
    rpWriteInt(s, qint32(body));
    s.seek(body);
    Pages->SaveToStream(s);
    refuseLoss(loss, fileName);
    saveWhole(fileName, s.data());
}

void TrpReport::LoadTemplate(const QString& fileName, QStringList& desc, gfx::TBitmap* bmp, bool load)
{
    QFile f(fileName);
    openStored(f);
    const TrpStateScope loading;
    CurReport = this;
    rpVersion = rpCurrentVersion;
    readStored(f, fileName, [&] {
        QStringList description;
        rpReadMemo(f, description);
        const qint32 body = rpReadInt(f);
        const bool hasPicture = rpReadByte(f) == 1;
        if (!load) {
            desc = description;
            if (bmp) {
                *bmp = gfx::TBitmap();
                if (hasPicture)
                    bmp->LoadFromStream(f);
            }
            return;
        }
        if (body < 0)
            throw ErpStreamError("Pages before the file's start");
        if (body > f.size() || !f.seek(body))
            throw ErpStreamCutShort();
        Pages->LoadFromStream(f);
    });
}

QByteArray TrpReport::ReportForm()
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    rpWriteInt(out, rpCurrentVersion);
    if (StoreInDFM) {
        QBuffer body;
        body.open(QIODevice::ReadWrite);
        SaveToStream(body);
        rpWriteInt(out, qint32(body.size()));
        rpWriteBytes(out, body.data());
    }
    return out.data();
}

void TrpReport::SetReportForm(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QByteArray body;
    readStored(in, {}, [&] {
        rpReadInt(in);
        if (StoreInDFM)
            body = rpReadBytes(in, rpReadInt(in));
    });
    if (!StoreInDFM)
        return;
    QBuffer s(&body);
    s.open(QIODevice::ReadOnly);
    LoadFromStream(s);
}

void TrpReport::LoadPreparedReport(const QString& fileName)
{
    QFile f(fileName);
    openStored(f);
    const TrpStateScope loading;
    CurReport = this;
    auto pages = std::make_unique<TrpEMFPages>(this);
    readStored(f, fileName, [&] { pages->LoadFromStream(f); });
    EMFPages = std::move(pages);
    Rebuildable = false;
}

void TrpReport::SavePreparedReport(const QString& fileName)
{
    const TrpTextLoss loss;
    QBuffer s;
    s.open(QIODevice::ReadWrite);
    EMFPages->SaveToStream(s);
    refuseLoss(loss, fileName);
    saveWhole(fileName, s.data());
}

void TrpReport::SaveToRP3File(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".rp3");
    XmlMode = true;
    const rtl::TScopeGuard back([this] { XmlMode = false; });
    SaveToFile(name);
}

void TrpReport::DesignReport()
{
    if (Pages->Count() == 0)
        Pages->Add();
    const TrpStateScope designing;
    CurReport = this;
    if (rpDesigner)
        rpDesigner->ShowModal();
}

bool TrpReport::EditPreparedReport(int pageIndex)
{
    if (!rpDesigner || pageIndex < 0 || pageIndex >= EMFPages->Count())
        return false;
    TrpPageInfo& prepared = EMFPages->Pages(pageIndex);
    EMFPages->ObjectsToPage(pageIndex);
    // The design goes aside whole, not through a stream: a designer showing it keeps its pages and objects.
    // The file name goes too, so that saving the page can never replace the template.
    const rtl::TScopeGuard restore([this, &prepared, design = std::exchange(Pages, std::make_unique<TrpPages>(this)),
                                    fileName = std::exchange(FileName, rpLoadStr(55209)),
                                    current = std::exchange(CurReport, this)]() mutable {
        // The page is made again from its stream when it is next shown.
        prepared.Page.reset();
        Pages = std::move(design);
        FileName = fileName;
        CurReport = current;
    });
    TrpPage* page = Pages->Add();
    page->ChangePaper(prepared.pgSize, prepared.pgWidth, prepared.pgHeight, prepared.pgOr);
    page->UseMargins = prepared.pgMargins;
    page->Objects = std::move(prepared.Page->Objects);
    // A prepared page keeps no names; the designer shows one for each object, numbered by kind.
    QHash<QString, int> named;
    for (TrpView* v : page->Objects) {
        v->Name = v->BaseName + QString::number(++named[v->BaseName]);
        // A part of a text split across pages holds its laid-out lines: the designer shows their text.
        if (dynamic_cast<TrpMemoView*>(v) && TrpMemoView::IsLaidOut(v->Memo)) {
            QStringList lines;
            for (const QString& line : v->Memo)
                if (line != QString(QChar(1)))
                    lines.append(TrpMemoView::DecodeLayoutLine(line).Text);
            v->Memo = lines;
        }
    }
    const bool keep = rpDesigner->DesignPreparedPage(pageIndex + 1);
    if (keep) {
        if (Pages->Count() > 0)
            prepared.Page->Objects = std::move(Pages->Pages(0)->Objects);
        else
            prepared.Page->Objects.clear();
        EMFPages->PageToObjects(pageIndex);
    }
    return keep;
}

void TrpReport::SetVars(const QStringList& list)
{
    Variables = list;
}

void TrpReport::GetCategoryList(QStringList& list) const
{
    list.clear();
    for (const QString& line : Variables)
        if (!line.isEmpty() && line[0] != QLatin1Char(' '))
            list.append(line);
}

void TrpReport::GetVarList(int catNo, QStringList& list) const
{
    list.clear();
    int category = -1;
    int i = 0;
    for (; i < Variables.size(); ++i) {
        const QString& line = Variables[i];
        if (!line.isEmpty() && line[0] != QLatin1Char(' ') && ++category == catNo) {
            ++i;
            break;
        }
    }
    if (category != catNo)
        throw ErpError(QStringLiteral("List index out of bounds (%1)").arg(catNo));
    for (; i < Variables.size(); ++i) {
        const QString& line = Variables[i];
        if (line.isEmpty() || line[0] != QLatin1Char(' '))
            break;
        list.append(line.mid(1));
    }
}

int TrpReport::FindVariable(const QString& name) const
{
    return int(Variables.indexOf(QLatin1Char(' ') + name));
}

TrpView* TrpReport::FindObject(const QString& name) const
{
    for (int i = 0; i < Pages->Count(); ++i)
        if (TrpView* v = Pages->Pages(i)->FindObject(name))
            return v;
    return nullptr;
}

// Names are unique within the report being loaded or designed.
void TrpView::CreateUniqueName()
{
    Name.clear();
    for (int i = 1; i <= rplimits::UniqueNameTries; ++i) {
        const QString candidate = BaseName + QString::number(i);
        if (!CurReport || !CurReport->FindObject(candidate)) {
            Name = candidate;
            return;
        }
    }
}


void TrpReport::ChangePrinter(int oldIndex, int newIndex)
{
    TrpPrinter& prn = Prn();
    auto refit = [this]() {
        for (int i = 0; i < Pages->Count(); ++i) {
            TrpPage* p = Pages->Pages(i);
            p->ChangePaper(p->pgSize, p->pgWidth, p->pgHeight, p->pgOr);
        }
    };
    try {
        prn.SetPrinterIndex(newIndex);
        prn.PaperSize = -1; // forget the chosen paper: every page applies its own again
        refit();
    } catch (const std::exception&) {
        try {
            prn.SetPrinterIndex(oldIndex);
            refit();
        } catch (const std::exception&) {
            // The old printer cannot be taken back either: the error below still says the choice failed.
        }
        throw ErpError(QStringLiteral("Printer selected is not valid"));
    }
}

#include "report/rpPages.h"

#include "report/rpGlobals.h"
#include "report/rpObjects.h"
#include "report/rpPage.h"
#include "report/rpPrinter.h"
#include "report/rpStream.h"
#include "report/rpView.h"

#include <optional>
#include <utility>

void TrpReportBody::SetPrinterTo(const QString& printerName)
{
    if (PrintToDefault)
        return;
    TrpPrinter& prn = Prn();
    for (int i = 0; i < prn.Printers.size(); ++i)
        if (prn.Printers[i].compare(printerName, Qt::CaseInsensitive) == 0) {
            if (i != prn.PrinterIndex)
                prn.SetPrinterIndex(i);
            return;
        }
}


TrpPages::TrpPages(TrpReportBody* report) : report_(report) {}

TrpPages::~TrpPages()
{
    Clear();
}

TrpPage* TrpPages::Add()
{
    pages_.push_back(std::make_unique<TrpPage>(9, 0, 0, 0));
    return pages_.back().get();
}

void TrpPages::Delete(int i)
{
    pages_.erase(pages_.begin() + i);
}

void TrpPages::Clear()
{
    while (!pages_.empty())
        Delete(0);
}

void TrpPages::LoadFromStream(QIODevice& s)
{
    // The pages are read in place of the report's own, which come back if the body cannot be read: names
    // made for objects of the oldest form must be unique among the pages being read, not the old ones.
    std::vector<std::unique_ptr<TrpPage>> kept = std::exchange(pages_, {});
    const bool printToDefault = report_->PrintToDefault, twoPass = report_->TwoPass;
    const int printer = Prn().PrinterIndex;
    try {
        report_->PrintToDefault = rpReadBool(s);
        report_->TwoPass = rpReadBool(s);
        // The pages are fitted to the printer the report names.
        report_->SetPrinterTo(rpReadStringV(s));
        std::optional<TrpValues> values;
        QStringList variables;
        readBody(s, values, variables);
        kept.clear();
        if (values) {
            report_->Values.Assign(*values);
            report_->Variables = variables;
        }
    } catch (...) {
        // Rethrown for the caller to tell; the report keeps what it had.
        pages_ = std::move(kept);
        report_->PrintToDefault = printToDefault;
        report_->TwoPass = twoPass;
        if (printer >= 0 && Prn().PrinterIndex != printer)
            Prn().SetPrinterIndex(printer);
        throw;
    }
}

void TrpPages::readBody(QIODevice& s, std::optional<TrpValues>& values, QStringList& variables)
{
    while (s.pos() < s.size()) {
        const quint8 tag = rpReadByte(s);
        if (tag == 0xFF) {
            Add()->LoadFromStream(s);
        } else if (tag == 0xFE) {
            values.emplace();
            values->ReadBinaryData(s);
            rpReadMemoV(s, variables);
        } else if (tag == 0xFD) {
            // The rest is the data manager's; without one it is left unread.
            if (rpDataManager)
                rpDataManager->LoadFromStream(s);
            return;
        } else if (tag > gtAddIn) {
            throw ErpStreamError("Unknown record tag");
        } else {
            int typ = tag;
            QString className;
            bool framed = false;
            if (typ == gtAddIn) {
                className = rpReadStringV(s);
                if (className.toUpper() == QLatin1String("TRPFRAMEDMEMOVIEW")) {
                    typ = gtMemo;
                    framed = true;
                }
            }
            const int pageNo = rpReadByte(s);
            if (pageNo >= Count())
                throw ErpStreamError("Object on a missing page");
            std::unique_ptr<TrpView> made = rpCreateObject(typ, className);
            if (!made)
                throw ErpStreamError("Unknown object kind");
            TrpView* view = pages_[size_t(pageNo)]->Objects.append(std::move(made));
            view->StreamMode = smDesigning;
            view->LoadFromStream(s);
            if (rpVersion < 23)
                view->CreateUniqueName();
            if (framed)
                rpSkip(s, 8);
        }
    }
    // Every writer of the current form ends the body with the values' mark, so one that stops short of it
    // was cut (at an object's end, or right after its header), and reading it as whole would lose the rest
    // at the next save. Only bodies of the older forms may end after their last object.
    if (!values && (pages_.empty() || rpVersion >= rpCurrentVersion))
        throw ErpStreamCutShort();
}

void TrpPages::SaveToStream(QIODevice& s) const
{
    rpWriteBool(s, report_->PrintToDefault);
    rpWriteBool(s, report_->TwoPass);
    rpWriteString(s, Prn().Printers.value(Prn().PrinterIndex));
    for (const auto& page : pages_) {
        rpWriteByte(s, 0xFF);
        page->SaveToStream(s);
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        for (TrpView* view : pages_[i]->Objects) {
            rpWriteByte(s, view->Typ);
            if (view->Typ == gtAddIn)
                rpWriteString(s, view->ClassName());
            rpWriteByte(s, quint8(i));
            view->StreamMode = smDesigning;
            view->SaveToStream(s);
        }
    }
    rpWriteByte(s, 0xFE);
    report_->Values.WriteBinaryData(s);
    rpWriteMemo(s, report_->Variables);
    if (rpDataManager) {
        rpWriteByte(s, 0xFD);
        rpDataManager->SaveToStream(s);
    }
}

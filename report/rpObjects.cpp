/*
 * Makes report objects from a kind code: the built-in kinds are constructed directly, and add-ins
 * are looked up by class name among the registered ones. rpCopyObject makes a fresh object of the
 * same kind and fills it through Assign.
 */
#include "report/rpObjects.h"

#include "report/rpBandView.h"
#include "report/rpLineView.h"
#include "report/rpMemoView.h"
#include "report/rpPictureView.h"
#include "report/rpSubReportView.h"

std::unique_ptr<TrpView> rpCreateObject(int typ, const QString& className)
{
    switch (typ) {
    case gtMemo: return std::make_unique<TrpMemoView>();
    case gtPicture: return std::make_unique<TrpPictureView>();
    case gtBand: return std::make_unique<TrpBandView>();
    case gtSubReport: return std::make_unique<TrpSubReportView>();
    case gtLine: return std::make_unique<TrpLineView>();
    // The first registered entry whose ClassName matches exactly and that has a Create function
    // wins; its view is stamped gtAddIn so a later copy takes this path again.
    case gtAddIn:
        for (const TrpAddInObjectInfo& info : rpAddIns())
            if (info.ClassName == className && info.Create) {
                std::unique_ptr<TrpView> view = info.Create();
                view->Typ = gtAddIn;
                return view;
            }
        // An unmatched add-in throws, naming className, so only unknown kind codes give null.
        throw ErpError(QString::fromUtf8("Не найден класс ") + className);
    default:
        return nullptr;
    }
}

std::unique_ptr<TrpView> rpCopyObject(const TrpView& from)
{
    std::unique_ptr<TrpView> copy = rpCreateObject(from.Typ, from.ClassName());
    if (copy)
        copy->Assign(from);
    return copy;
}

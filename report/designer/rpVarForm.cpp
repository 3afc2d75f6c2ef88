/*
 * Variable picker built on TrpPickerForm. FormActivate fills the category combo with the report's
 * categories, followed by two fixed entries: special values, then global variables. FillList lists
 * the names for the chosen category. done turns the choice into Value. The static LastCategory is
 * shared by every instance, so each opening returns to the category used last.
 */
#include "report/designer/rpVarForm.h"

#include "report/rpGlobals.h"
#include "report/rpInterpretator.h"
#include "report/rpReport.h"
#include "report/rpStrings.h"
#include "report/rpValues.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

QString TrpVarForm::LastCategory;

TrpVarForm::TrpVarForm(TrpReport* report, QWidget* parent) : TrpPickerForm(report, parent)
{
    setObjectName(QStringLiteral("TrpVarForm"));
    setWindowTitle(rpLoadStr(53440));
    Label1->setText(rpLoadStr(53441));
}

void TrpVarForm::FormActivate()
{
    QStringList categories;
    if (Report)
        Report->GetCategoryList(categories);
    // The count locates the two fixed entries: index categoryCount_ is the special values and
    // categoryCount_+1 the global variables.
    categoryCount_ = int(categories.size());
    ValCombo->clear();
    ValCombo->addItems(categories);
    ValCombo->addItem(rpLoadStr(55075));
    ValCombo->addItem(rpLoadStr(55342));
    // The previous category is chosen again by its text, so it is found even if the report's
    // category list has changed since.
    ChooseEntry(LastCategory);
}

void TrpVarForm::FillList()
{
    ValList->clear();
    const int category = ValCombo->currentIndex();
    if (category < 0)
        return;
    if (category == categoryCount_ + 1) {
        const TrpVariables& vars = rpTheVariables();
        for (int i = 0; i < vars.GetCount(); ++i)
            ValList->addItem(vars.GetName(i));
    } else if (category == categoryCount_) {
        for (int kind = svPage; kind <= svTotalPages; ++kind)
            if (kind != svExpression)
                ValList->addItem(rpSpecialValueName(kind));
    } else {
        QStringList names;
        Report->GetVarList(category, names);
        ValList->addItems(names);
    }
}

void TrpVarForm::done(int result)
{
    if (result == Accepted) {
        Value = ChosenItem();
        // "Expression" is not listed, so the items after the first stand one kind further on.
        if (!Value.isEmpty() && ValCombo->currentIndex() == categoryCount_) {
            const int row = ValList->currentRow();
            // Example: row 0 gives svPage, and row 3 gives kind 4.
            Value = rpSpecFuncs(row == 0 ? svPage : row + 1);
        }
    }
    // The category is saved on cancel as well as on OK.
    LastCategory = ValCombo->currentText();
    TrpPickerForm::done(result);
}

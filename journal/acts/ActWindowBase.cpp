#include "journal/acts/ActWindowBase.h"

#include "journal/acts/ActControls.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

TActWindowBase::TActWindowBase()
{
    setWindowTitle(QStringLiteral("Акт обследования на анализаторе алкоголя"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

void TActWindowBase::wire(QGroupBox* instrumentData, QPushButton* waitNew, QPushButton* save, QPushButton* cancel,
                          QPushButton* print)
{
    data_ = instrumentData;
    wait_ = waitNew;
    save_ = save;
    print_ = print;
    NoDefaultButton({waitNew, save, cancel});
    if (print) {
        NoDefaultButton({print});
        connect(print, &QPushButton::clicked, this, [this] { if (OnPrint) OnPrint(); });
    }
    connect(waitNew, &QPushButton::clicked, this, [this] { if (OnWaitNewIzm) OnWaitNewIzm(); });
    connect(save, &QPushButton::clicked, this, [this] { if (OnSave) OnSave(); });
    connect(cancel, &QPushButton::clicked, this, [this] { if (OnCancel) OnCancel(); });
}

void TActWindowBase::typingOrder(std::initializer_list<QLineEdit*> edits)
{
    edits_.assign(edits);
}

void TActWindowBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window is shown again for each act: the control the last act left the keyboard in (a button
    // pressed, a field the act now disables) is not where this one begins.
    if (QLineEdit* first = firstEditable())
        first->setFocus(Qt::OtherFocusReason);
    else if (QWidget* last = focusWidget())
        last->clearFocus(); // no field to type in: the first control the keys can reach
}

QLineEdit* TActWindowBase::firstEditable() const
{
    for (QLineEdit* e : edits_)
        if (e->isEnabled() && e->isVisibleTo(this))
            return e;
    return nullptr;
}

void TActWindowBase::settleEdits(const std::function<bool(const QLineEdit*)>& enabled, bool shown)
{
    QWidget* const focus = focusWidget();
    const auto typing = std::find(edits_.begin(), edits_.end(), focus);
    if (typing != edits_.end() && !(shown && enabled(*typing))) {
        // Moved here, before the edit goes: the toolkit would pass the keyboard on as by Tab, which selects all
        // of the next edit (the operator's next key would replace it) or lands on a button (a space presses it).
        const auto to = std::find_if(edits_.begin(), edits_.end(), [&](const QLineEdit* e) { return shown && enabled(e); });
        if (to != edits_.end())
            (*to)->setFocus(Qt::OtherFocusReason);
        else
            (*typing)->clearFocus();
    }
    for (QLineEdit* e : edits_) {
        e->setEnabled(enabled(e));
        e->setVisible(shown);
    }
}

void TActWindowBase::SetWaiting(bool waiting)
{
    save_->setEnabled(!waiting);
    wait_->setEnabled(!waiting);
    if (print_)
        print_->setEnabled(!waiting);
    data_->setTitle(waiting ? QStringLiteral("Данные с прибора(Ожидается измерение):")
                            : QStringLiteral("Данные с прибора:"));
}

void TActWindowBase::reject()
{
    if (OnCancel)
        OnCancel();
    else
        QDialog::reject();
}

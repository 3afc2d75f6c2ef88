#include "platform/controls/StdActions.h"
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {

template <typename F>
bool offerToFocusChain(F&& offer)
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* target = dynamic_cast<TActionTarget*>(w); target && offer(target))
            return true;
    return false;
}

} // namespace

TEditAction::TEditAction(TKind kind, QObject* parent) : QAction(parent), kind_(kind)
{
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

bool TEditAction::Execute()
{
    return offerToFocusChain([this](TActionTarget* t) { return t->ExecuteAction(this); });
}

bool TEditAction::Update()
{
    const bool taken = offerToFocusChain([this](TActionTarget* t) { return t->UpdateAction(this); });
    if (!taken)
        setEnabled(false);
    return taken;
}

void TEditAction::UpdateOnShow(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* a : menu->actions())
            if (auto* e = qobject_cast<TEditAction*>(a))
                e->Update();
    });
}

TEditCut::TEditCut(QObject* parent) : TEditAction(eaCut, parent)
{
    setText(QStringLiteral("Cu&t"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
}

TEditCopy::TEditCopy(QObject* parent) : TEditAction(eaCopy, parent)
{
    setText(QStringLiteral("&Copy"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
}

TEditPaste::TEditPaste(QObject* parent) : TEditAction(eaPaste, parent)
{
    setText(QStringLiteral("&Paste"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

TEditSelectAll::TEditSelectAll(QObject* parent) : TEditAction(eaSelectAll, parent)
{
    setText(QStringLiteral("Select &All"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
}

TEditDelete::TEditDelete(QObject* parent) : TEditAction(eaDelete, parent)
{
    setText(QStringLiteral("&Delete"));
    setShortcut(QKeySequence(Qt::Key_Delete));
}

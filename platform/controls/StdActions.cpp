/*
 * Makes the standard edit actions, taking caption and shortcut from a table by kind, and routes
 * running and updating them to the widget with the keyboard focus. It walks that widget and its
 * parents, and the first one that is a TActionTarget and accepts handles the action. Menus can
 * update their edit actions each time they open.
 */
#include "platform/controls/StdActions.h"
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {

template <typename F>
bool offerToFocusChain(F&& offer)
{
    // With no focus widget the loop does not run and nothing takes the action.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* target = dynamic_cast<TActionTarget*>(w); target && offer(target))
            return true;
    return false;
}

} // namespace

TEditAction::TEditAction(TKind kind, QObject* parent) : QAction(parent), kind_(kind)
{
    struct Standard {
        const char* text;
        QKeySequence shortcut;
    };
    // Indexed by kind, so the rows must stay in the order of TKind.
    static const Standard standard[] = {{"Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
                                        {"&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                                        {"&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                                        {"Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
                                        {"&Delete", QKeySequence(Qt::Key_Delete)}};
    // Captions are plain ASCII English, so Latin-1 decoding keeps them exact.
    setText(QString::fromLatin1(standard[kind].text));
    setShortcut(standard[kind].shortcut);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

bool TEditAction::Execute()
{
    return offerToFocusChain([this](TActionTarget* t) { return t->ExecuteAction(this); });
}

bool TEditAction::Update()
{
    const bool taken = offerToFocusChain([this](TActionTarget* t) { return t->UpdateAction(this); });
    // Disabled only when no target answered; a target that answers sets Enabled itself.
    if (!taken)
        setEnabled(false);
    return taken;
}

void TEditAction::UpdateOnShow(QMenu* menu)
{
    // The menu is the context, so the connection ends with it; only that menu's own TEditAction
    // items are updated, not those of its submenus.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* a : menu->actions())
            if (auto* e = qobject_cast<TEditAction*>(a))
                e->Update();
    });
}

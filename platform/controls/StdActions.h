#pragma once
// The standard edit actions of a window's Edit menu (cut, copy, paste, select all, delete). Such an
// action serves the widget that has the keyboard focus: triggered, it offers itself to that widget and
// then to its parents, and the first TActionTarget that answers true has run it; updated (when the menu
// holding it opens, or by Update), the first target that answers sets its Enabled, and with no target
// answering it is disabled.
#include <QAction>

class QMenu;

class TActionTarget {
public:
    virtual ~TActionTarget() = default;
    // True when the target took the action (whether or not it could run it now).
    virtual bool ExecuteAction(QAction* action) = 0;
    // True when the target set the action's Enabled.
    virtual bool UpdateAction(QAction* action) = 0;
};

class TEditAction : public QAction {
    Q_OBJECT
public:
    enum TKind { eaCut, eaCopy, eaPaste, eaSelectAll, eaDelete };
    // With the kind's usual caption and shortcut.
    TEditAction(TKind kind, QObject* parent);
    TKind Kind() const { return kind_; }
    // Asks the focused widget's chain; true when a target took it.
    bool Execute();
    bool Update();
    // Updates the edit actions of a menu each time it opens.
    static void UpdateOnShow(QMenu* menu);

private:
    TKind kind_;
};

// The five, each a type of its own, with their usual captions and shortcuts.
template <TEditAction::TKind K>
class TStandardEditAction : public TEditAction {
public:
    explicit TStandardEditAction(QObject* parent = nullptr) : TEditAction(K, parent) {}
};
using TEditCut = TStandardEditAction<TEditAction::eaCut>;
using TEditCopy = TStandardEditAction<TEditAction::eaCopy>;
using TEditPaste = TStandardEditAction<TEditAction::eaPaste>;
using TEditSelectAll = TStandardEditAction<TEditAction::eaSelectAll>;
using TEditDelete = TStandardEditAction<TEditAction::eaDelete>;

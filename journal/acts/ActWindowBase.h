#pragma once
// What both act windows share: the modal window itself, the buttons that call the controller, the
// waiting state's caption, and closing as cancel.
#include <QDialog>

#include <functional>
#include <initializer_list>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TActWindowBase : public QDialog {
    Q_OBJECT
public:
    // The waiting state's caption and buttons.
    void SetWaiting(bool waiting);
    // Closing the window (its close box, Escape) counts as cancel.
    void reject() override;

    std::function<void()> OnWaitNewIzm;
    std::function<void()> OnSave;
    std::function<void()> OnCancel;
    std::function<void()> OnPrint;

protected:
    TActWindowBase();
    // Wires the buttons to the handlers above; none of them is the default button, so Enter in an edit
    // neither saves nor cancels the act.
    void wire(QGroupBox* instrumentData, QPushButton* waitNew, QPushButton* save, QPushButton* cancel,
              QPushButton* print = nullptr);
    // The act's edits in the order the operator fills them: the window opens with the keyboard in the first
    // that the act leaves enabled.
    void typingOrder(std::initializer_list<QLineEdit*> edits);
    void showEvent(QShowEvent* event) override;
    // Enables each of the act's edits as enabled() says and shows or hides them all. The edit the operator
    // types in keeps the keyboard (and its caret and selection) while it stays usable; when the act disables or
    // hides it, the keyboard goes to the first usable edit, or to no control when there is none.
    void settleEdits(const std::function<bool(const QLineEdit*)>& enabled, bool shown);

private:
    QGroupBox* data_ = nullptr;
    QPushButton* wait_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* print_ = nullptr;
    // The first edit the act leaves enabled, or null.
    QLineEdit* firstEditable() const;
    std::vector<QLineEdit*> edits_;
};

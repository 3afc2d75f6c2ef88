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
    // Those edits, in that order.
    const std::vector<QLineEdit*>& actEdits() const { return edits_; }
    void showEvent(QShowEvent* event) override;
    // The edit of the act the keyboard is in, or null.
    QLineEdit* typingIn() const;
    // After the act's edits were enabled anew: the keyboard back in the edit it was in, or in the first
    // enabled one when that edit is disabled now (the toolkit would have moved it on to a button).
    void typeOnIn(QLineEdit* was);

private:
    QGroupBox* data_ = nullptr;
    QPushButton* wait_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* print_ = nullptr;
    // The first edit the act leaves enabled, or null.
    QLineEdit* firstEditable() const;
    std::vector<QLineEdit*> edits_;
};

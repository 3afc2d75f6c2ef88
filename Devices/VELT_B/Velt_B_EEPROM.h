#pragma once
// The memory download window of the request-and-answer drivers: progress, the instrument, and the two buttons
// the driver waits for ("Получить от прибора"/"Загрузить", then "Передать"; "Отмена").
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <atomic>

class TfmVelt_B_EEPROM : public QDialog {
    Q_OBJECT
public:
    // go: where the buttons put 1 (go) or -1 (cancel); closing the window counts as cancel.
    explicit TfmVelt_B_EEPROM(std::atomic<int>* go);

    // The state, shown whole: wrapped within its group, which grows downward with the window when the text
    // needs more room (and, while shown, keeps that room, so the window does not jump between states).
    void ShowState(const QString& text);

    QGroupBox* GroupBox1;
    QLabel *Label1, *lbCountRec, *Label2, *lbFullRec, *Label7, *lbState;
    QWidget* Panel1;
    QPushButton *bActions, *bCancel;
    QCheckBox* cbAfterSend;
    QGroupBox* GroupBox2;
    QLabel *Label8, *lbCOMport, *Label3, *lbNamePribor, *Label4, *lbSerialNum, *Label5, *lbDatePover, *Label6,
        *lbAllLifeZapis;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void fitState();

    std::atomic<int>* go_;
    int grown_ = 0; // pixels added below the groups for the state
};

// The interlock's window: the same window under its own name.
class TfmVelt_B_ALKOZAMOK_EEPROM : public TfmVelt_B_EEPROM {
    Q_OBJECT
public:
    using TfmVelt_B_EEPROM::TfmVelt_B_EEPROM;
};

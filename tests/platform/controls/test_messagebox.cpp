/*
 * Tests the message box port. ButtonResults and DefaultResult turn MB_ flags into the results of
 * the buttons and the answer a box gives by default. The scripted port answers from a queue and
 * falls back to that default once the queue is used up, and it records every request, including
 * one made from a worker thread. The Qt port is driven through DialogScript, which gets the real
 * QMessageBox, reads its texts and icon, and clicks a button or presses a key. Scoped ports nest:
 * while an inner port is in force it answers, and once it is destroyed the outer port answers
 * again.
 */
#include "common/dialogscript.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/Synchronize.h"

#include <gtest/gtest.h>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ctl;
using namespace std::chrono_literals;

TEST(MessageBoxPort, ButtonsAndDefaultResults)
{
    // results lists the button results in the order of the buttons; def is the answer the box
    // gives by default.
    struct Case { unsigned flags; std::vector<int> results; int def; };
    const Case cases[] = {
        {MB_OK | MB_ICONSTOP, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
    };
    for (const Case& c : cases) {
        // The flags are printed with any failure, so a failing case can be found.
        EXPECT_EQ(ButtonResults(c.flags), c.results) << c.flags;
        EXPECT_EQ(DefaultResult(c.flags), c.def) << c.flags;
    }
}

TEST(MessageBoxPort, ScriptedPortAnswersInOrderAndRecordsFromAnyThread)
{
    TScriptedMessageBoxPort port;
    // Answers are used in the order they are queued, one per MessageBox call.
    port.Answer(IDNO);
    EXPECT_EQ(MessageBox(QString::fromUtf8("Удалить?"), QString::fromUtf8("Внимание!"), MB_YESNO | MB_ICONQUESTION), IDNO);
    // Script used up: the default button answers.
    EXPECT_EQ(MessageBox("a", "b", MB_OKCANCEL | MB_ICONWARNING), IDOK);

    // A worker is blocked until the main thread has answered.
    std::atomic<int> workerResult{0};
    std::atomic<bool> done{false};
    port.Answer(IDCANCEL);
    std::thread worker([&] {
        workerResult = MessageBox("from worker", "Error", MB_OKCANCEL | MB_ICONSTOP);
        done = true;
    });
    // The worker's MessageBox needs the main thread to answer it, so the main thread serves calls
    // while it waits, with a five-second limit; it joins the worker only after that.
    EXPECT_TRUE(WaitServing([&] { return done.load(); }, 5s));
    worker.join();
    EXPECT_EQ(workerResult.load(), IDCANCEL);

    const auto asked = port.AskedSoFar();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, QString::fromUtf8("Удалить?"));
    EXPECT_EQ(asked[0].caption, QString::fromUtf8("Внимание!"));
    // buttons() and icon() split the flags again: MB_YESNO | MB_ICONQUESTION gives back MB_YESNO
    // and MB_ICONQUESTION.
    EXPECT_EQ(asked[0].buttons(), MB_YESNO);
    EXPECT_EQ(asked[0].icon(), MB_ICONQUESTION);
    // The second request had no queued answer, so IDOK, the default of MB_OKCANCEL, is what was
    // recorded.
    EXPECT_EQ(asked[1].result, IDOK);
    EXPECT_EQ(asked[2].text, "from worker");
    EXPECT_EQ(asked[2].icon(), MB_ICONSTOP);
}

TEST(MessageBoxPort, PortsNestAndRestore)
{
    auto outer = std::make_unique<TScriptedMessageBoxPort>();
    {
        TScriptedMessageBoxPort inner;
        MessageBox("x", "y");
        EXPECT_EQ(inner.Count(), 1);
    }
    MessageBox("x", "y");
    // The outer port counts one request only: the first call went to the inner port.
    EXPECT_EQ(outer->Count(), 1);
}

TEST(MessageBoxPort, QtPortShowsTextsIconAndMapsTheClickedButton)
{
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QStringList seenButtons;
    testutil::DialogScript dialogs;
    // DialogScript passes the QMessageBox that Show opens to this step.
    dialogs.Then<QMessageBox>([&](QMessageBox* box) {
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seenButtons << b->text();
        // Clicking Нет must come back from Show as IDNO.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("Нет"))
                b->click();
    });
    TQtMessageBoxPort port;
    // No language is given here, and the checks below expect the buttons to be labelled in
    // Russian.
    const int r = port.Show(QString::fromUtf8("Продолжить?"), QString::fromUtf8("Внимание!"), MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(r, IDNO);
    EXPECT_EQ(seenText, QString::fromUtf8("Продолжить?"));
    EXPECT_EQ(seenTitle, QString::fromUtf8("Внимание!"));
    EXPECT_EQ(seenIcon, QMessageBox::Warning);
    EXPECT_TRUE(seenButtons.contains(QString::fromUtf8("Да")));
    EXPECT_TRUE(seenButtons.contains(QString::fromUtf8("Нет")));
}

TEST(MessageBoxPort, QtPortLabelsTheButtonsInTheLanguageOfTheWindowThatAsks)
{
    const struct {
        TLanguage language;
        QStringList buttons;
    } cases[] = {
        {TLanguage::Russian, {QString::fromUtf8("Да"), QString::fromUtf8("Нет"), QString::fromUtf8("Отмена")}},
        {TLanguage::English, {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.join(' ').toStdString());
        QStringList seen;
        testutil::DialogScript dialogs;
        dialogs.Then<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            // Any button ends the box, since only the labels are checked.
            box->buttons().constLast()->click();
        });
        MessageBox(QStringLiteral("Save changes?"), QStringLiteral("Confirm"), MB_YESNOCANCEL | MB_ICONQUESTION, c.language);
        // Both lists are sorted, so the order of the buttons does not matter to the check.
        seen.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(seen, expected);
    }
}

TEST(MessageBoxPort, QtPortClosedByEscapeGivesCancel)
{
    testutil::DialogScript dialogs;
    // Escape on an OK and Cancel box must give IDCANCEL, not the default IDOK.
    dialogs.Then<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    TQtMessageBoxPort port;
    EXPECT_EQ(port.Show("t", "c", MB_OKCANCEL), IDCANCEL);
}

/*
 * Tests the interlock model's two-step EEPROM download against a simulator. Start identifies the
 * device and opens its window. "Загрузить" reads the blocks, and "Передать" hands the records to
 * the consumer. The tests cover cancelling before the walk, during it and at the hand-over,
 * closing the window, the automatic hand-over box, and Stop while either button is awaited.
 */
#include "platform/rtl/CodePage.h"
#include "test_rq_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace rqtest;
using devtest::Pump;

namespace {

// Start must run first: Download, WaitingToHandOver and ExpectStopsWithinASecond all dereference d
// and w, which only Start sets.
struct Interlock : ::testing::Test {
    Rig rig;
    TVelt_B* d = nullptr;
    TfmVelt_B_EEPROM* w = nullptr;

    // An identified interlock on COM<port>.
    void Start(int port)
    {
        d = rig.Make<TVelt_B_ALKOZAMOK>("VELT-B АЛКОЗАМОК", 6);
        w = d->Panel()->EEPROMWindow();
        rig.Choose(port);
        ASSERT_TRUE(rig.Identified());
        // Identification alone is not enough; the get-memory button must also be enabled before a
        // download can begin.
        ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    }
    void Download()
    {
        // The get-memory button comes back 100 ms after a click, on the event loop's timer.
        testutil::PumpUntil([&] { return d->Panel()->bGetEEPROM->isEnabled(); }, 30000);
        d->GetEEPROM();
        // Download can be called again after a cancel, because it first waits for the get-memory
        // button to come back.
        ASSERT_TRUE(Pump([&] { return w->isVisible() && w->bActions->isEnabled(); }, 30000));
    }
    // True once the action button has switched to "Передать" and is enabled, meaning the read
    // finished and the records await hand-over.
    bool WaitingToHandOver(int ms = 10000)
    {
        return Pump([&] { return w->bActions->text() == u("Передать") && w->bActions->isEnabled(); }, ms);
    }
    void ExpectStopsWithinASecond()
    {
        // Only the Stop call is timed; it must take less than testutil::kPromptMs and leave the
        // window hidden.
        const auto t0 = std::chrono::steady_clock::now();
        d->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(testutil::kPromptMs));
        EXPECT_FALSE(w->isVisible());
    }
};

} // namespace

TEST_F(Interlock, TheDownloadWaitsForTheOperatorsTwoButtons)
{
    // "--mark" makes record 3 an event with code 0x80000003, which the record loop below checks.
    Sim sim(246, {"--model", "4", "--life", "12", "--mark", "3=80000003"});
    Start(246);
    rig.StartConsumer();
    Download();
    EXPECT_EQ(w->windowTitle(), u("Получение данных ЕЕПРОМ"));
    EXPECT_EQ(w->bActions->text(), u("Загрузить"));
    EXPECT_EQ(w->lbState->text(), u("Ожидание..."));
    // Before anything is read, the window says which source it reads.
    EXPECT_EQ(w->lbCOMport->text(), "COM246");
    EXPECT_EQ(w->lbNamePribor->text(), u("VELT-B АЛКОЗАМОК"));
    EXPECT_EQ(w->lbSerialNum->text(), "---");
    EXPECT_FALSE(w->cbAfterSend->isChecked());
    // The predicate never holds, so this just runs the event loop for 600 ms; any read that
    // started early would reach the simulator in that time.
    Pump([] { return false; }, 600);
    EXPECT_FALSE(sim.HeardBlocks()) << "nothing is read before \"Загрузить\"";
    EXPECT_EQ(w->lbState->text(), u("Ожидание..."));

    w->bActions->click();
    // The button is disabled right after the click and stays so while the blocks are read.
    EXPECT_FALSE(w->bActions->isEnabled());
    ASSERT_TRUE(WaitingToHandOver()) << d->Panel()->LogText().toStdString();
    // The full record count equals the simulator's "--life 12".
    EXPECT_EQ(w->lbFullRec->text(), "12");
    EXPECT_EQ(w->lbState->text(), u("Анализ блоков завершён."));
    Pump([] { return false; }, 600);
    EXPECT_EQ(rig.RecordCount(), 0u) << "nothing is handed over before \"Передать\"";

    w->bActions->click();
    ASSERT_TRUE(Pump([&] { return d->Panel()->LogText().endsWith(u("Запрос данных завершён.")); }, 10000));
    const auto records = rig.Records();
    ASSERT_EQ(records.size(), 12u);
    // Records must arrive in order: type 2 only at index 3, and timestamps strictly increasing.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Probe.RecordType, i == 3 ? 2u : 1u);
        // The event's own code, so that the journal can tell which event it was; measurements keep 0.
        EXPECT_EQ(records[i].Probe.nMeasure, i == 3 ? 0x80000003u : 0u);
        EXPECT_EQ(records[i].ModelCode, 12u);
        EXPECT_EQ(records[i].DeviceType, 6u);
        // The model name is compared as CP1251 bytes.
        EXPECT_EQ(QByteArray(records[i].Model), rtl::toCp1251(u("VELT-B АЛКО")));
        if (i) {
            EXPECT_GT(records[i].Probe.Timestamp, records[i - 1].Probe.Timestamp);
        }
    }
}

TEST_F(Interlock, CancelBeforeTheWalkReadsNothingAndCancelAtTheHandOverPushesNothing)
{
    Sim sim(247, {"--model", "4", "--life", "12"});
    Start(247);
    rig.StartConsumer();
    Download();
    // Cancel straight after the window opens, before "Загрузить".
    w->bCancel->click();
    ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000));
    EXPECT_TRUE(d->Panel()->LogText().endsWith(u("Отмена загрузки!")));
    EXPECT_TRUE(rig.log.Contains("GETEEPROM_Thread: Отмена загрузки!"));
    EXPECT_FALSE(sim.HeardBlocks());

    // A second download in the same fixture must work after the cancel.
    Download();
    EXPECT_TRUE(w->bCancel->isEnabled());
    w->bActions->click();
    ASSERT_TRUE(WaitingToHandOver());
    w->bCancel->click();
    ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000));
    EXPECT_EQ(LastLines(d->Panel(), 3), u("Отмена передачи!\nПрочитано записей: 12, в журнал не записано ни одной.\n") + kRepeatDownload);
    // Gives a late hand-over 200 ms to reach the consumer before the count is checked.
    Pump([] { return false; }, 200);
    EXPECT_EQ(rig.RecordCount(), 0u);

    // Closing the window by its title bar counts as cancel: the driver does not wait for ever.
    Download();
    w->close();
    ASSERT_TRUE(Pump([&] { return d->Panel()->LogText().endsWith(u("Отмена загрузки!")); }, 30000)) << d->Panel()->LogText().right(600).toStdString();
}

TEST_F(Interlock, TickingAutomaticHandOverDuringTheWalkStartsItWithoutTheButton)
{
    Sim sim(248, {"--model", "4", "--life", "40"});
    Start(248);
    rig.StartConsumer();
    // Slowing each record leaves time to tick the box mid-walk; the hand-over then runs with no
    // second click, and all 40 records arrive.
    d->Pauses.walkRecord = 20; // a walk long enough to tick the box in
    Download();
    w->bActions->click();
    ASSERT_TRUE(Pump([&] { return w->lbState->text() == u("Загружаем все блоки с данными..."); }, 5000));
    w->cbAfterSend->setChecked(true);
    ASSERT_TRUE(Pump([&] { return d->Panel()->LogText().endsWith(u("Запрос данных завершён.")); }, 10000));
    EXPECT_EQ(rig.RecordCount(), 40u);
}

TEST_F(Interlock, CancelDuringTheWalkStopsAfterTheCurrentRecord)
{
    Sim sim(265, {"--model", "4", "--life", "40"});
    Start(265);
    rig.StartConsumer();
    d->Pauses.walkRecord = 20;
    Download();
    w->bActions->click();
    // Cancel only after at least 3 records are counted. The number read is not fixed, so only the
    // log's start and end are checked, and fewer than 40 block lines prove the walk stopped early.
    ASSERT_TRUE(Pump([&] { return w->lbCountRec->text().toInt() >= 3; }, 5000));
    w->bCancel->click();
    ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000));
    const QString said = LastLines(d->Panel(), 3);
    EXPECT_TRUE(said.startsWith(u("Отмена загрузки!\nПрочитано записей: ")) &&
                said.endsWith(u(", в журнал не записано ни одной.\n") + kRepeatDownload))
        << said.toStdString();
    EXPECT_LT(d->Panel()->LogText().count(u("Загрузка: Блок")), 40);
    EXPECT_EQ(rig.RecordCount(), 0u);
}

TEST_F(Interlock, ShuttingDownWhileWaitingForEitherButtonEndsAtOnce)
{
    Sim sim(249, {"--model", "4", "--life", "12"});
    Start(249);
    Download();
    // Stop while the window is still waiting for "Загрузить" or cancel.
    Pump([] { return false; }, 150);
    ExpectStopsWithinASecond();
}

TEST_F(Interlock, ShuttingDownWhileWaitingToHandOverEndsAtOnce)
{
    Sim sim(250, {"--model", "4", "--life", "12"});
    Start(250);
    Download();
    w->bActions->click();
    // Stop while the window is waiting for "Передать" or cancel.
    ASSERT_TRUE(WaitingToHandOver());
    ExpectStopsWithinASecond();
}

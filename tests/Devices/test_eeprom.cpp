/*
 * Drives a simulated breathalyser through memory downloads and clears, and checks what the panel,
 * the download window, the program log, the message boxes and the journal show. Each test opens a
 * Sim on its own port with command-line options that shape the memory and its faults. It then
 * builds a device through a Rig, chooses the port, waits for identification and for the panel
 * button to enable, and starts the operation. Pump polls a condition while events run, so every
 * check waits on visible state rather than on fixed delays. Cancels and shutdowns are injected at
 * chosen stages.
 */
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatDateTime.h"
#include "test_rq_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace rqtest;
using devtest::Pump;

namespace {

// Formats a date-time value as text, so timestamps are compared as seconds-resolution strings
// rather than as doubles.
QString when(double t)
{
    return rtl::FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn:ss"), t);
}

// The start of exhalation k on the simulator: 2011-06-01 08:00:00 plus k minutes.
QString exhalationTime(int k)
{
    // Works in whole seconds: the base time becomes a count, k minutes are added as k*60 seconds,
    // and the sum is turned back into a date-time. For example, k = 64540 adds 3,872,400 seconds.
    rtl::SystemTime st{};
    LongToSystemTime(DateTimeTextToLong(QStringLiteral("2011.06.01 08:00:00")) + LongTime(k) * 60, st);
    return when(rtl::SystemTimeToDateTime(st));
}

} // namespace

// A memory of 5460 slots after 70000 exhalations has wrapped, so only the newest 5460 survive and
// must arrive once each, oldest first.
TEST(Eeprom, AWrappedMemoryOf70000ExhalationsIsHandedOverWholeOnceOldestFirst)
{
    // The port number reappears as "COM242" in the window, and serial 812 is shown padded to
    // "0812".
    Sim sim(242, {"--model", "4", "--serial", "812", "--life", "70000", "--memory", "5460"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-A (тип 2)", 2);
    d->Pauses.stackPoll = 0; // the consumer empties the stack at once; 5460 pauses would be most of the test
    rig.StartConsumer();
    rig.Choose(242);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    TfmVelt_B_EEPROM* w = d->Panel()->EEPROMWindow();
    ASSERT_TRUE(Pump([&] { return w->isVisible(); }, 30000));

    // Progress: what the window shows while it works.
    std::vector<std::pair<QString, int>> seen;
    // Appends the state and count only when the pair changes, so `seen` holds the distinct steps
    // of progress rather than one entry per poll.
    auto sample = [&] {
        bool ok = false;
        const int n = w->lbCountRec->text().toInt(&ok);
        if (ok && (seen.empty() || seen.back() != std::make_pair(w->lbState->text(), n)))
            seen.emplace_back(w->lbState->text(), n);
    };
    // Looks only at the window while it works: the exchange log grows by thousands of lines.
    const QString end = u("Запрос данных завершён. Прочитано записей: 5460, новых в журнале: 5460, уже были в журнале: 0.");
    // Samples on every poll until the window has closed with the final state text. On failure, the
    // tail of the panel log is printed to show where it stopped.
    ASSERT_TRUE(Pump([&] { sample(); return !w->isVisible() && w->lbState->text() == end; }, 120000))
        << d->Panel()->LogText().right(2000).toStdString();
    ASSERT_TRUE(rig.LogHas("Запрос данных завершён.", 5000));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->lbFullRec->text(), "5460");
    EXPECT_EQ(w->lbCountRec->text(), "5460");
    EXPECT_EQ(w->lbState->text(), end);
    EXPECT_EQ(w->lbAllLifeZapis->text(), "70000");
    EXPECT_EQ(w->lbCOMport->text(), "COM242");
    EXPECT_EQ(w->lbNamePribor->text(), u("VELT-A (тип 2)"));
    EXPECT_EQ(w->lbSerialNum->text(), "0812");
    EXPECT_EQ(d->Panel()->lbCountValue->text(), "70000");
    EXPECT_TRUE(d->Panel()->LogText().contains(u("Анализ полученных блоков - Завершён! Записей 5460, Памяти 5460, Счётчик цикла "
                                        "перезаписи 13")));
    // Keeps a separate running maximum for the hand-over phase, named by its state text, and for
    // every other state. A count may restart at the phase change, but it must never drop within a
    // phase.
    int walkMax = 0, handMax = 0;
    bool ordered = true;
    for (const auto& [state, n] : seen) {
        int& max = state == u("Передача результирующего массива...") ? handMax : walkMax;
        ordered &= n >= max;
        max = std::max(max, n);
    }
    EXPECT_TRUE(ordered) << "the counts only grow within each phase";
    EXPECT_GT(walkMax, 0);
    EXPECT_GT(handMax, 0);

    // Every record of the ring once, in time order: exhalations 64540 .. 69999.
    ASSERT_TRUE(Pump([&] { return rig.RecordCount() >= 5460; }, 5000));
    const auto records = rig.Records();
    ASSERT_EQ(records.size(), 5460u);
    std::set<QString> times;
    for (size_t i = 0; i < records.size(); ++i) {
        // Record i is exhalation 64540 + i, because 70000 - 5460 = 64540. The first record is k =
        // 64540 and the last is k = 69999.
        const int k = 70000 - 5460 + int(i);
        const TVELTMeasurement& m = records[i];
        ASSERT_EQ(when(m.Probe.Timestamp), exhalationTime(k)) << i;
        times.insert(when(m.Probe.Timestamp));
        // The simulator's value is the last three digits of k as thousandths. For example, k =
        // 64540 gives 0.540, within a tolerance of 0.0026.
        const float value = float(k % 1000) / 1000.0f;
        EXPECT_NEAR(m.Probe.AlcResult, value, 0.0026) << i;
        // The exhale flag is set only when k % 97 == 13 and the value is nonzero. For example, k =
        // 64518 (97*665 + 13) gives 0.518 and a flag of 1.
        EXPECT_EQ(m.Probe.Exhale, k % 97 == 13 && value != 0.0f ? 1 : 0) << i;
        EXPECT_EQ(m.ModelCode, 12u);
        EXPECT_EQ(m.DeviceType, 2u);
        EXPECT_EQ(m.Probe.RecordType, 1u);
        EXPECT_EQ(m.SerialNumber, 812);
    }
    // A set of distinct timestamps as large as the record count proves that no record was
    // delivered twice.
    EXPECT_EQ(times.size(), 5460u);
    // The end is said before the window goes.
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text, u("Запрос данных завершён.\nПрочитано записей: 5460, новых в журнале: 5460, уже были в журнале: 0."));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].caption, u("Информация!"));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].flags, ctl::MB_OK | ctl::MB_ICONINFORMATION);
}

// With 30 exhalations and 16 records per block, block 0 holds records 0..15 and block 1 holds
// 16..29. Record 14 of block 1 is therefore empty, which the log reports as a zero date.
TEST(Eeprom, OldFirmwareSkipsTheServiceRecordsAndBadEntriesAreLeftOut)
{
    // Exhalation 5 is an interlock event, 6 carries a flag no instrument writes; block 1 first comes back with a
    // wrong echo twice.
    Sim sim(243, {"--model", "4", "--firmware", "0009", "--life", "30", "--mark", "5=80000003", "--mark", "6=80000007",
                  "--fault", "bad-echo@1*2"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B АЛКОЗАМОК", 6);
    // The journal cannot file the interlock event: it is not counted as handed over.
    rig.refuse = [](const TVELTMeasurement& m) { return m.Probe.RecordType == 2; };
    rig.StartConsumer();
    rig.Choose(243);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    ASSERT_TRUE(Pump([&] { return d->Panel()->LogText().endsWith(u("Запрос данных завершён.")); }, 20000))
        << d->Panel()->LogText().toStdString();
    const QString log = d->Panel()->LogText();
    EXPECT_FALSE(log.contains(u("Загрузка: Блок 0, запись 0\n"))) << "records 0 and 1 of block 0 are not collected";
    EXPECT_FALSE(log.contains(u("Загрузка: Блок 0, запись 1\n")));
    EXPECT_TRUE(log.contains(u("Загрузка: Блок 1, запись 1\n")));
    EXPECT_TRUE(log.contains(u("Загрузка: Блок 0, запись 2\n")));
    EXPECT_TRUE(log.contains(u("Загрузка: Блок 0, запись 6 - number_zapis & 0x80000000UL - неверный(неизвестный) флаг")));
    EXPECT_TRUE(log.contains(u("Загрузка: Блок 0, запись 6 - недействительная")));
    EXPECT_TRUE(log.contains(u("Загрузка: Блок 1, запись 14 - efdata.DateTime_alk(i) == 0")));
    EXPECT_TRUE(rig.log.Contains("GETEEPROM_Thread: get blok index 1 - tryning 14"));
    // Block 1 is asked for three times: twice it comes back with a wrong echo, then once
    // correctly.
    EXPECT_EQ(sim.Count("req 7 1"), 3);
    EXPECT_EQ(sim.Count("req 7 2"), 0) << "the last block says so";
    EXPECT_TRUE(log.contains(u("Анализ полученных блоков - Завершён! Записей 30, Памяти 2729, Счётчик цикла перезаписи 1")));
    const qsizetype unfiled = log.indexOf(u("Не записано в журнал: 1 из 27 (данные записей - в протоколе программы).\n"));
    EXPECT_GT(unfiled, 0);
    EXPECT_LT(unfiled, log.indexOf(u("Передача результирующего массива - Завершена")));
    EXPECT_EQ(d->Panel()->EEPROMWindow()->lbCountRec->text(), "26");
    // What was read, left out and filed, told as the download ends.
    const QString counts = u("Прочитано записей: 30 (недействительных: 3), новых в журнале: 26, уже были в журнале: 0, не записано в "
                             "журнал: 1.");
    EXPECT_EQ(LastLines(d->Panel(), 3), counts + '\n' + kRepeatDownload + u("\nЗапрос данных завершён."))
        << log.right(300).toStdString();
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text, u("Запрос данных завершён.\n") + counts + '\n' + kRepeatDownload);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].caption, u("Внимание!"));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].flags, ctl::MB_OK | ctl::MB_ICONWARNING);

    const auto records = rig.Records();
    // Records 2 through 29 are 28 exhalations; dropping record 6, whose flag is invalid, leaves
    // 27.
    ASSERT_EQ(records.size(), 27u); // exhalations 2..29 without 6
    std::vector<int> ks;
    for (int k = 2; k < 30; ++k)
        if (k != 6)
            ks.push_back(k);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(when(records[i].Probe.Timestamp), exhalationTime(ks[i]));
        // Only exhalation 5, marked as the interlock event, comes through with record type 2.
        EXPECT_EQ(records[i].Probe.RecordType, ks[i] == 5 ? 2u : 1u) << ks[i];
        EXPECT_EQ(QByteArray(records[i].Model), rtl::toCp1251(u("VELT-B АЛКО")));
        EXPECT_EQ(records[i].DeviceType, 6u);
    }
}

// The first answer No must leave the button enabled with nothing sent. Then each Yes disables the
// button until the result box appears and the button is re-enabled.
TEST(Eeprom, ClearingAsksFirstAndSaysHowItWent)
{
    Sim sim(244, {"--model", "5", "--life", "10", "--fault", "nak-clear*14"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    rig.Choose(244);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bClearEEPROM->isEnabled(); }));
    EXPECT_FALSE(d->Panel()->bClearEEPROM->isVisible());

    const QString question = u("Операция уничтожит все записи в приборе!\nВы действительно хотите стереть EEPROM прибора?");
    rig.boxes.Answer(ctl::IDNO);
    d->Panel()->ClearClick();
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text, question);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].caption, u("Внимание!"));
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].flags, ctl::MB_YESNO | ctl::MB_ICONQUESTION);
    EXPECT_TRUE(d->Panel()->bClearEEPROM->isEnabled());

    // The first Yes meets the instrument's refusals and ends in failure; the second succeeds. That
    // is why the simulator counts exactly one clear.
    struct Case { const char* caption; const char* text; unsigned icon; };
    const Case cases[] = {{"Внимание!", "EEPROM не удалось очистить!", ctl::MB_ICONSTOP},
                          {"Информация!", "EEPROM очищена!", ctl::MB_ICONEXCLAMATION}};
    for (const Case& c : cases) {
        rig.boxes.Clear();
        rig.boxes.Answer(ctl::IDYES);
        d->Panel()->ClearClick();
        EXPECT_FALSE(d->Panel()->bClearEEPROM->isEnabled());
        // Two boxes are expected: the confirmation question at index 0 and the outcome at index 1.
        ASSERT_TRUE(Pump([&] { return rig.boxes.Count() == 2 && d->Panel()->bClearEEPROM->isEnabled(); }, 5000));
        const auto answer = rig.boxes.AskedSoFar()[1];
        EXPECT_EQ(answer.caption, u(c.caption));
        EXPECT_EQ(answer.text, u(c.text));
        EXPECT_EQ(answer.flags, ctl::MB_OK | c.icon);
    }
    EXPECT_EQ(sim.Count("cleared"), 1) << "a refusal is asked again for a second, then given up";
}

TEST(Eeprom, ShuttingDownWhileTheHandOverWaitsForTheStackEndsAtOnce)
{
    Sim sim(245, {"--model", "5", "--life", "20"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    // No consumer: the stack fills with the first record and the hand-over waits.
    rig.Choose(245);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    // Without a consumer, the first record stays on the stack and the hand-over blocks waiting for
    // space. Stop must break that wait.
    ASSERT_TRUE(Pump([&] { return StackCount(rig.stack.Hooks()) == 1; }, 20000));
    Pump([] { return false; }, 100);
    const auto t0 = std::chrono::steady_clock::now();
    d->Stop();
    // Stop must return within the prompt bound instead of waiting on the full stack.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(testutil::kPromptMs));
    EXPECT_FALSE(d->Panel()->EEPROMWindow()->isVisible());
}

TEST(Eeprom, AnEmptyMemoryIsSaidSoAndNoBlockIsAskedFor)
{
    // A memory with zero exhalations must end after the header, with no block request reaching the
    // simulator.
    Sim sim(264, {"--model", "5", "--life", "0"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    rig.Choose(264);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    const QString said = u("В приборе нет фискальных данных, он пуст!\nЗаписи из памяти прибора не прочитаны, в журнал "
                           "ничего не записано.");
    ASSERT_TRUE(Pump([&] { return LastLines(d->Panel(), 2) == said; }, 10000)) << d->Panel()->LogText().toStdString();
    ASSERT_TRUE(Pump([&] { return !d->Panel()->EEPROMWindow()->isVisible(); }, 30000));
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.AskedSoFar()[0].text, said);
    // The state label shows the same message as the box, with its line breaks replaced by spaces.
    EXPECT_EQ(d->Panel()->EEPROMWindow()->lbState->text(), QString(said).replace('\n', ' '));
    EXPECT_FALSE(sim.HeardBlocks());
    EXPECT_TRUE(rig.log.Contains("GETEEPROM_Thread: get bloks - none bloks, this eeprom is empty"));
}

TEST(Eeprom, ACancelGivenAfterTheWalkIsNotLostToTheAutomaticHandOver)
{
    // The walk is over: during the analysis pause, and during the half second before the automatic hand-over.
    struct Case { const char* name; int port; std::function<bool(TfmVelt_B_EEPROM*)> when; };
    // Both moments come after every block has been read. The cancel must still win over the
    // hand-over that would otherwise start by itself, so no record reaches the journal.
    const Case cases[] = {
        {"analysis", 266, [](TfmVelt_B_EEPROM* w) { return w->lbState->text() == u("Анализ блоков завершён."); }},
        {"before the hand-over", 267,
         [](TfmVelt_B_EEPROM* w) { return w->bActions->text() == u("Передать") && w->bActions->isEnabled(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim(c.port, {"--model", "4", "--life", "12"});
        Rig rig;
        TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
        rig.StartConsumer();
        rig.Choose(c.port);
        ASSERT_TRUE(rig.Identified()) << d->Panel()->LogText().toStdString() << rig.log.Text().toStdString();
        ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
        d->GetEEPROM();
        TfmVelt_B_EEPROM* w = d->Panel()->EEPROMWindow();
        ASSERT_TRUE(Pump([&] { return c.when(w); }, 30000)) << d->Panel()->LogText().toStdString();
        w->bCancel->click();
        ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000));
        const QString said = u("Отмена передачи!\nПрочитано записей: 12, в журнал не записано ни одной.\n") + kRepeatDownload;
        EXPECT_EQ(LastLines(d->Panel(), 3), said) << d->Panel()->LogText().right(300).toStdString();
        EXPECT_EQ(rig.boxes.Texts(), QStringList{said});
        // A short extra pump gives any late hand-over time to show up before the record count is
        // checked.
        Pump([] { return false; }, 100);
        EXPECT_EQ(rig.RecordCount(), 0u);
    }
}

// The operator's cancel ends the download where nothing else would: an exchange the instrument leaves
// unanswered, and a hand-over into a stack that the journal has stopped taking from (no manager running yet),
// before the last record and after it. What was handed over stays, and the end says how many records were not
// filed, and how to get them.
TEST(Eeprom, ACancelEndsTheDownloadAtEveryStageAndSaysWhatWasNotFiled)
{
    const QString handingOver = u("Передача результирующего массива...");
    struct Case {
        const char* stage;
        int port;
        QStringList sim;
        // Limits how many records the consumer takes from the stack. SIZE_MAX means no limit.
        size_t takes;    // records the journal takes before it stops
        QString handed;  // the count the window shows when the cancel is given ("" during the walk)
        QString said;
    };
    // The numbers follow from 12 records read and one left on the stack. With `takes` = 5 and "6"
    // handed over, 5 are filed, 1 waits, and 12 - 5 - 1 = 6 are not filed. When all are handed
    // over, 0 are unfiled and the repeat hint is omitted.
    const QString held = u("Отмена передачи!\nПрочитано записей: 12, новых в журнале: %1, уже были в журнале: 0, "
                           "ожидают записи в журнал: 1");
    const Case cases[] = {
        {"a block the instrument does not answer", 301, {"--fault", "drop-block@0"}, SIZE_MAX, "",
         u("Отмена загрузки!\nЗаписи из памяти прибора не прочитаны, в журнал ничего не записано.")},
        {"the first record, the stack not emptied", 302, {}, 0, "1",
         held.arg(0) + u(", не записано в журнал: 11.\n") + kRepeatDownload},
        {"the sixth record, the stack not emptied", 303, {}, 5, "6",
         held.arg(5) + u(", не записано в журнал: 6.\n") + kRepeatDownload},
        {"all handed over, the last not yet taken", 304, {}, 11, "12", held.arg(11) + '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Sim sim(c.port, QStringList{"--model", "4", "--life", "12"} + c.sim);
        Rig rig;
        TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
        rig.takes = c.takes;
        rig.StartConsumer();
        rig.Choose(c.port);
        ASSERT_TRUE(rig.Identified()) << d->Panel()->LogText().toStdString();
        ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
        d->GetEEPROM();
        TfmVelt_B_EEPROM* w = d->Panel()->EEPROMWindow();
        // The walk case cancels while block 0 is being retried. The other cases wait until the
        // shown count equals `handed` and the stack holds one record.
        if (c.handed.isEmpty())
            ASSERT_TRUE(Pump([&] { return rig.log.Contains("GETEEPROM_Thread: get blok index 0 - tryning 15"); }, 30000));
        else
            ASSERT_TRUE(Pump([&] { return w->lbState->text() == handingOver && w->lbCountRec->text() == c.handed &&
                                          StackCount(rig.stack.Hooks()) == 1; }, 30000))
                << d->Panel()->LogText().right(300).toStdString();
        w->bCancel->click();
        ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000)) << d->Panel()->LogText().right(300).toStdString();
        EXPECT_EQ(rig.boxes.Texts(), QStringList{c.said});
        // Compares as many trailing log lines as the expected text has lines, which is its newline
        // count plus one.
        EXPECT_EQ(LastLines(d->Panel(), int(c.said.count('\n')) + 1), c.said);
        // The record left on the stack still reaches the journal once it takes records again.
        rig.takes = SIZE_MAX;
        // Once the consumer is unlimited again, the waiting record is filed, so the journal ends
        // with exactly the handed-over count and an empty stack. For example, "6" leads to 6
        // records.
        const size_t filed = c.handed.isEmpty() ? 0 : size_t(c.handed.toInt());
        EXPECT_TRUE(Pump([&] { return rig.RecordCount() == filed && StackCount(rig.stack.Hooks()) == 0; }, 30000))
            << rig.RecordCount();
    }
}

TEST(Eeprom, AnInstrumentThatNeverMarksItsLastBlockDoesNotKeepTheWalkGoing)
{
    // 20 exhalations, 16 records a block: every block after the second ends at its first record.
    {
        // Without a last-block marker, the walk stops only at its own limit.
        Sim sim(268, {"--model", "4", "--life", "20", "--fault", "no-last"});
        Rig rig;
        TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
        rig.StartConsumer();
        rig.Choose(268);
        ASSERT_TRUE(rig.Identified());
        ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
        d->GetEEPROM();
        ASSERT_TRUE(Pump([&] { return d->Panel()->EEPROMWindow()->lbState->text() ==
                                      u("Запрос данных завершён. Прочитано записей: 20, новых в журнале: 20, уже были в журнале: 0."); }, 30000))
            << d->Panel()->LogText().right(300).toStdString();
        EXPECT_EQ(rig.RecordCount(), 20u);
        // A memory holds no more records than the walk keeps: 5460 in 342 blocks of 16.
        EXPECT_EQ(sim.Count("req 7 341"), 1);
        EXPECT_EQ(sim.Count("req 7 342"), 0);
    }
    // The operator's cancel ends it too.
    Sim sim(269, {"--model", "4", "--life", "20", "--fault", "no-last"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    // Slowing each block step keeps the walk running long enough for the cancel to land in the
    // middle of it.
    d->Pauses.walkBlock = 20;
    rig.StartConsumer();
    rig.Choose(269);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    ASSERT_TRUE(rig.LogHas("Загрузка : Блок 3, запись 0 - buf_count > all_life_zapis", 10000));
    d->Panel()->EEPROMWindow()->bCancel->click();
    ASSERT_TRUE(Pump([&] { return !d->Panel()->EEPROMWindow()->isVisible(); }, 30000));
    // All 20 records were read, but because the cancel came during the walk, none were filed.
    EXPECT_EQ(LastLines(d->Panel(), 3), u("Отмена загрузки!\nПрочитано записей: 20, в журнал не записано ни одной.\n") + kRepeatDownload)
        << d->Panel()->LogText().right(300).toStdString();
    EXPECT_EQ(rig.RecordCount(), 0u);
}

TEST(Eeprom, ACancelBeforeTheAutomaticStartIsNotOverriddenByIt)
{
    Sim sim(270, {"--model", "4", "--life", "12"});
    Rig rig;
    TVelt_B* d = rig.Make("VELT-B (тип 2)", 5);
    rig.StartConsumer();
    rig.Choose(270);
    ASSERT_TRUE(rig.Identified());
    ASSERT_TRUE(Pump([&] { return d->Panel()->bGetEEPROM->isEnabled(); }));
    d->GetEEPROM();
    TfmVelt_B_EEPROM* w = d->Panel()->EEPROMWindow();
    // The window is up; the driver clicks "Загрузить" by itself 200 ms later.
    ASSERT_TRUE(Pump([&] { return w->isVisible(); }, 30000));
    // The cancel comes as soon as the window is visible, before the automatic start, so no block
    // is requested and no box is shown.
    w->bCancel->click();
    ASSERT_TRUE(Pump([&] { return !w->isVisible(); }, 30000));
    EXPECT_TRUE(d->Panel()->LogText().endsWith(u("Отмена загрузки!"))) << d->Panel()->LogText().right(300).toStdString();
    EXPECT_EQ(rig.boxes.Count(), 0) << "nothing was read: the operator's cancel is all there is to say";
    EXPECT_FALSE(sim.HeardBlocks());
}

// End to end through the real program's window: a VELT-C source, an interlock and a networked VELT-A source
// configured in VELT.ini on COM ports that lead to the simulator; what the instruments give shows in the main
// window's grid and lands in DATABASE/Base.DBF, read back by dbfread.
#include "Devices/Manager.h"
#include "Devices/MeasurementStack.h"
#include "Devices/DevicesSources.h"
#include "Devices/VELT_B/RqPanel.h"
#include "Devices/VELT_B/Velt_B_EEPROM.h"
#include "Devices/VELT_C/Velt_c.h"
#include "Devices/test_rq_fixture.h"
#include "common/SimProcess.h"
#include "common/dialogscript.h"
#include "common/testutil.h"
#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "app/ProgParam.h"
#include "grid/DBGridEx.h"
#include "grid/GridDataLinkEx.h"
#include "journal/filing/UnfiledNotice.h"
#include "journal/views/CellLook.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"

#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtEndian>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace {

using rtl::u;

using testutil::runPython;

// The program in a fresh work folder with one operator and the given sources, logged in and shown.
class Program {
public:
    explicit Program(const QString& sources)
    {
        app_ = dir_.file("app");
        work_ = app_ + "/MyDocuments";
        QDir().mkpath(work_ + "/DATABASE");
        QDir().mkpath(dir_.file("run"));
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.file("run").toLocal8Bit());
        TProgParam store;
        store.AddOper(u("ОПЕРАТОР"), "1111");
        store.SaveToFile(work_ + "/VELT.dat");
        testutil::writeFile(work_ + "/VELT.ini", rtl::toCp1251(u("[Methods]\r\nAppType=default_mp\r\n\r\n") + sources));
        options_.Terminate = [this] { ++terminated; };
        window = std::make_unique<TfmMain>(app_, options_);
        dialogs_.Then<TfmLogin>([](TfmLogin* d) {
            d->cbLoginName->setCurrentText(u("ОПЕРАТОР"));
            d->eLoginPassword->setText(QStringLiteral("1111"));
            d->bOk->click();
        });
        started = window->FormCreate();
        QApplication::setActiveWindow(window.get());
    }
    ~Program()
    {
        if (window && started)
            window->FormDestroy();
        window.reset();
        if (savedRuntime_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }
    // The burst is over and the grid shows n records.
    bool Shows(int n, int ms)
    {
        return devtest::Pump(
            [&] {
                return window->DBGrid->DataLink()->RecordCount() == n &&
                       window->StatusPanels[3]->text() == u("Всего записей: %1").arg(n) && window->DBGrid->isEnabled();
            },
            ms);
    }
    QStringList GridRows(const char* columns) const
    {
        TDataSet* shown = window->DBGrid->GetDataSource()->DataSet();
        QStringList rows;
        for (shown->First(); !shown->Eof(); shown->Next()) {
            QStringList cells;
            for (const QString& c : QString::fromLatin1(columns).split(' '))
                cells << shown->FieldByName(c)->AsString();
            rows << cells.join('|');
        }
        rows.sort();
        return rows;
    }
    QString Base() const { return work_ + "/DATABASE/Base.DBF"; }
    // The program's log, every file of it.
    QString Log() const
    {
        QString text;
        for (const QString& name : QDir(work_).entryList({"*.log"}, QDir::Files))
            text += QString::fromUtf8(testutil::readFile(work_ + '/' + name));
        return text;
    }
    // Closed as the operator closes it: the question answered Yes, then the window's destruction.
    void Close()
    {
        window->close();
        EXPECT_EQ(terminated, 1) << "the program was not told to end";
        window->FormDestroy();
        started = false;
    }

    std::unique_ptr<TfmMain> window;
    bool started = false;
    int terminated = 0;
    ctl::TScriptedMessageBoxPort boxes;

private:
    testutil::DialogScript dialogs_; // the sources window or a login the test does not answer is cancelled
    testutil::TempDir dir_;
    QString app_, work_;
    QByteArray savedRuntime_;
    TfmMain::Options options_;
};

} // namespace

TEST(InstrumentsEndToEnd, AVeltCMemoryLandsInTheJournalWithEveryTextAndTheAirResult)
{
    // A memory of 3 records after 302 exhalations: exhalations 300, 301 and 299 in the order read.
    rqtest::Sim sim(211, {"--velt-c", "--serial", "4321", "--life", "302", "--memory", "3", "--accuracy", "0.001", "--person",
                          "Иванов,Иван,Иванович,Тверь,К001КК69", "--inspector", "Петров,Пётр,Петрович,ОБ ДПС,0042"});
    Program p(u("[Device_000]\r\nTypeDev=VELT-C\r\nCOM=COM211\r\nAutoEnum=0\r\n"));
    ASSERT_TRUE(p.started);
    TManager* manager = p.window->Manager.get();
    ASSERT_NE(manager, nullptr);
    auto* driver = dynamic_cast<TVelt_C*>(manager->Source(0)->GetDevice());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(devtest::Pump([&] { return driver->Panel()->bGetEEPROM->isEnabled(); }, 20000)) << driver->Panel()->LogText().toStdString();
    manager->ReadCurrentDevice();
    ASSERT_TRUE(p.Shows(3, 30000)) << driver->Panel()->LogText().toStdString();
    EXPECT_EQ(p.GridRows("DATA_IZM IZM IZM_AIR OBSL_FAM INSP_FAM").join('\n').toStdString(),
              "2011.06.01 12:59:00|0,299|0,99|Иванов|Петров\n"
              "2011.06.01 13:00:00|0,3|0|Иванов|Петров\n"
              "2011.06.01 13:01:00|0,301|0,01|Иванов|Петров");

    const QString stored = runPython(
        QStringLiteral("import sys, dbfread\n"
                       "rows = sorted(dbfread.DBF(sys.argv[1], encoding='cp1251'), key=lambda r: r['DATA_IZM'])\n"
                       "for r in rows:\n"
                       "    print(r['DATA_IZM'], r['PRIBOR'], r['TYPE_PRIB'], '%.3f' % r['IZM'], '%.3f' % r['IZM_AIR'], "
                       "r['STAT'], r['NUM_VIDOH'], r['MEAS_PLACE'], r['OBSL_FAM'], r['OBSL_NAME'], r['OBSL_PAT'], "
                       "r['OBSL_NAUTO'], r['INSP_FAM'], r['INSP_NAME'], r['INSP_PAT'], r['INSP_DEPR'], r['INSP_NUMB'], "
                       "r['TYPERECORD'], r['OPER'])\n"),
        p.Base());
    EXPECT_EQ(stored.toStdString(),
              "2011.06.01 12:59:00 4321 7 0.299 0.990 3 300 Тверь Иванов Иван Иванович К001КК69 Петров Пётр Петрович "
              "ОБ ДПС 0042 1 ОПЕРАТОР\n"
              "2011.06.01 13:00:00 4321 7 0.300 0.000 0 301 Тверь Иванов Иван Иванович К001КК69 Петров Пётр Петрович "
              "ОБ ДПС 0042 1 ОПЕРАТОР\n"
              "2011.06.01 13:01:00 4321 7 0.301 0.010 1 302 Тверь Иванов Иван Иванович К001КК69 Петров Пётр Петрович "
              "ОБ ДПС 0042 1 ОПЕРАТОР");
    EXPECT_EQ(p.boxes.Texts(), QStringList{u("Запрос данных завершён.\nПрочитано записей: 3, новых в журнале: 3, уже были в журнале: 0.")});
}

TEST(InstrumentsEndToEnd, NetworkedResultsLandInTheJournalOnceEach)
{
    rqtest::Sim sim(212, {"--net", "--at", "3,5", "--serial", "3=812", "--result", "3=400/1/020324/1130", "--result",
                          "3=150/0/020324/1131", "--result", "5=90/0/020324/1132"},
                    false);
    Program p(u("[Device_000]\r\nTypeDev=VELT-A СЕТЕВЫЕ (тип 1)\r\nCOM=COM212\r\nnetnums= 3; 5; \r\n"
                "Timeouts_OutTimeout=60\r\nLinkPeriod=100\r\nPollPeriod=20\r\n"));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.Shows(3, 20000));
    EXPECT_EQ(p.GridRows("DATA_IZM PRIBOR IZM STAT").join('\n').toStdString(), "2024.03.02 11:30:00|812|0,4|1\n"
                                                                            "2024.03.02 11:31:00|812|0,15|0\n"
                                                                            "2024.03.02 11:32:00|1005|0,09|0");
    const QString stored = runPython(
        QStringLiteral("import sys, dbfread\n"
                       "rows = sorted(dbfread.DBF(sys.argv[1], encoding='cp1251'), key=lambda r: r['DATA_IZM'])\n"
                       "for r in rows:\n"
                       "    print(r['DATA_IZM'], r['PRIBOR'], r['TYPE_PRIB'], '%.3f' % r['IZM'], r['STAT'], "
                       "r['DATA_POVER'], r['TYPERECORD'], r['OPER'])\n"),
        p.Base());
    EXPECT_EQ(stored.toStdString(), "2024.03.02 11:30:00 812 3 0.400 1 15.01.2024 00:00:00 1 ОПЕРАТОР\n"
                                    "2024.03.02 11:31:00 812 3 0.150 0 15.01.2024 00:00:00 1 ОПЕРАТОР\n"
                                    "2024.03.02 11:32:00 1005 3 0.090 0 15.01.2024 00:00:00 1 ОПЕРАТОР");
    EXPECT_EQ(p.boxes.Count(), 0);
}

TEST(InstrumentsEndToEnd, InterlockEventsKeepTheirKindInTheJournal)
{
    // Exhalations 1 to 6 of the memory are the six events, in the order of their codes; 0 and 7 are measurements.
    QStringList args{"--model", "4", "--serial", "777", "--life", "8", "--start", "2024-03-01 10:00:00"};
    for (int k = 1; k <= 6; ++k)
        args << "--mark" << QStringLiteral("%1=8000000%2").arg(k).arg(k);
    rqtest::Sim sim(213, args);
    Program p(u("[Device_000]\r\nTypeDev=VELT-B АЛКОЗАМОК\r\nCOM=COM213\r\nAutoEnum=0\r\n"));
    ASSERT_TRUE(p.started);
    TManager* manager = p.window->Manager.get();
    auto* driver = dynamic_cast<TVelt_B*>(manager->Source(0)->GetDevice());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(devtest::Pump([&] { return driver->Panel()->bGetEEPROM->isEnabled(); }, 20000)) << driver->Panel()->LogText().toStdString();
    manager->ReadCurrentDevice();
    TfmVelt_B_EEPROM* w = driver->Panel()->EEPROMWindow();
    ASSERT_TRUE(devtest::Pump([&] { return w->isVisible() && w->bActions->isEnabled(); }, 20000));
    w->bActions->click(); // "Загрузить"
    ASSERT_TRUE(devtest::Pump([&] { return w->bActions->text() == u("Передать") && w->bActions->isEnabled(); }, 20000))
        << driver->Panel()->LogText().toStdString();
    w->bActions->click(); // "Передать"
    ASSERT_TRUE(p.Shows(8, 30000)) << driver->Panel()->LogText().toStdString();

    // The grid writes each event's own text where a measurement has its names.
    TDataSet* shown = p.window->DBGrid->GetDataSource()->DataSet();
    QStringList texts;
    for (shown->First(); !shown->Eof(); shown->Next()) {
        const TCellLook look = Default_MP_CellLook(TDataSetRow(*shown), 1, false, {});
        texts << shown->FieldByName("DATA_IZM")->AsString() + '|' + shown->FieldByName("TYPERECORD")->AsString() + '|' +
                     (look.Pieces.empty() ? QString() : look.Pieces[0].Text);
    }
    texts.sort();
    EXPECT_EQ(texts.join('\n').toStdString(),
              "2024.03.01 10:00:00|1|  \n"
              "2024.03.01 10:01:00|2| \\пропадание питания\n"
              "2024.03.01 10:02:00|2| \\включение зажигания\n"
              "2024.03.01 10:03:00|2| \\подключение датчика к коробке блокиратора\n"
              "2024.03.01 10:04:00|2| \\отключение датчика от коробки блокиратора\n"
              "2024.03.01 10:05:00|2| \\индикация максимального количества прерванных выдохов\n"
              "2024.03.01 10:06:00|2| \\был отказ от выдоха\n"
              "2024.03.01 10:07:00|1|  ");

    // The table keeps the code as the signed number the printed journal and the consolidated report read.
    const QString stored = runPython(
        QStringLiteral("import sys, dbfread\n"
                       "rows = sorted(dbfread.DBF(sys.argv[1], encoding='cp1251'), key=lambda r: r['DATA_IZM'])\n"
                       "print(' '.join('%d/%d' % (r['TYPERECORD'], r['NUM_VIDOH']) for r in rows))\n"),
        p.Base());
    EXPECT_EQ(stored.toStdString(), "1/0 2/-2147483647 2/-2147483646 2/-2147483645 2/-2147483644 2/-2147483643 "
                                    "2/-2147483642 1/0");
    EXPECT_EQ(p.boxes.Texts(), QStringList{u("Запрос данных завершён.\nПрочитано записей: 8, новых в журнале: 8, уже были в журнале: 0.")});
}

namespace {

// A result the simulator handed over: "sent <net number> <ugl> <flag> <ddmmyy> <hhmm>", as the journal keeps it.
struct Sent {
    int serial;
    QString date; // yyyy.mm.dd hh:nn:ss
    QString izm;  // 0.000
};

std::vector<Sent> SentResults(const rqtest::Sim& sim, int serialBase)
{
    std::vector<Sent> sent;
    for (const QString& line : sim.Heard()) {
        const QStringList w = line.split(' ');
        if (w.size() != 6 || w[0] != "sent")
            continue;
        const QString d = w[4], t = w[5];
        sent.push_back({serialBase + w[1].toInt(),
                        QStringLiteral("20%1.%2.%3 %4:%5:00").arg(d.mid(4, 2), d.mid(2, 2), d.mid(0, 2), t.mid(0, 2), t.mid(2, 2)),
                        QString::number(w[2].toInt() / 1000.0, 'f', 3)});
    }
    return sent;
}

// The journal's rows as "PRIBOR DATA_IZM IZM".
std::set<QString> JournalRows(const QString& base)
{
    const QString out = runPython(QStringLiteral("import sys, dbfread\n"
                                                 "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                                 "    print(r['PRIBOR'], r['DATA_IZM'], '%.3f' % r['IZM'])\n"),
                                  base);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    return {lines.begin(), lines.end()};
}

QString Key(int serial, const QString& date, const QString& izm)
{
    return QStringLiteral("%1 %2 %3").arg(serial).arg(date, izm);
}

// What the unfiled line says of a record's journal columns.
QString UnfiledKey(int serial, const QString& date, const QString& izm)
{
    return QStringLiteral("PRIBOR=%1 DATA_IZM=%2 ").arg(serial).arg(date) + QStringLiteral("NUM_VIDOH=0 IZM=") + izm;
}

} // namespace

TEST(InstrumentsEndToEnd, AMemoryReadTwiceAddsNothingTheSecondTimeAndSaysItWasThere)
{
    rqtest::Sim sim(214, {"--model", "5", "--life", "12"});
    Program p(u("[Device_000]\r\nTypeDev=VELT-B (тип 2)\r\nCOM=COM214\r\nAutoEnum=0\r\n"));
    ASSERT_TRUE(p.started);
    TManager* manager = p.window->Manager.get();
    auto* driver = dynamic_cast<TVelt_B*>(manager->Source(0)->GetDevice());
    ASSERT_NE(driver, nullptr);
    driver->Pauses = {0, 0, 1, 0}; // before any download; the program keeps its own
    TfmVelt_B_EEPROM* w = driver->Panel()->EEPROMWindow();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Events run too: the get-memory button comes back by a timer of its own.
        ASSERT_TRUE(testutil::PumpUntil([&] { return driver->Panel()->bGetEEPROM->isEnabled() && !w->isVisible(); }, 20000))
            << driver->Panel()->LogText().toStdString();
        manager->ReadCurrentDevice(); // the instrument's own kind starts and hands over by itself
        ASSERT_TRUE(testutil::PumpUntil([&] { return p.boxes.Count() == round && !w->isVisible(); }, 60000))
            << driver->Panel()->LogText().right(1000).toStdString();
        ASSERT_TRUE(p.Shows(12, 30000)) << p.window->StatusPanels[3]->text().toStdString();
    }
    EXPECT_EQ(JournalRows(p.Base()).size(), 12u);
    EXPECT_EQ(p.boxes.Texts(),
              (QStringList{u("Запрос данных завершён.\nПрочитано записей: 12, новых в журнале: 12, уже были в журнале: 0."),
                           u("Запрос данных завершён.\nПрочитано записей: 12, новых в журнале: 0, уже были в журнале: 12.")}));
    EXPECT_EQ(p.boxes.AskedSoFar()[1].caption, u("Информация!")) << "a memory the journal already held is no fault";
}

// Closing the program while three instruments are sending and the stack holds a burst the manager has not
// delivered yet: every result handed over before the close is in the journal or, when its driver was stopped
// while it was on the line, said lost in the log; every record on the stack is filed.
TEST(InstrumentsEndToEnd, ResultsInFlightWhenTheProgramClosesAreFiledOrLogged)
{
    rqtest::Sim sim(214, {"--net", "--at", "3,5,7", "--results", "4000", "--result-every", "15"}, false);
    Program p(u("[Device_000]\r\nTypeDev=VELT-A СЕТЕВЫЕ (тип 1)\r\nCOM=COM214\r\nnetnums= 3; 5; 7; \r\n"
                "Timeouts_OutTimeout=60\r\nLinkPeriod=100\r\nPollPeriod=5\r\n"));
    ASSERT_TRUE(p.started);
    TManager* manager = p.window->Manager.get();
    // Mid-burst, the instruments still sending.
    ASSERT_TRUE(devtest::Pump([&] { return SentResults(sim, 1000).size() > 100 && manager->Watchdog()->InBurst(); }, 30000));
    // A burst of another instrument lands on the stack, faster than the manager hands records over.
    constexpr int kBurst = 300;
    std::thread burst([&] {
        for (int i = 0; i < kBurst; ++i) {
            TVELTMeasurement m = ZeroMeasurement();
            m.SerialNumber = 4242;
            m.Probe.Timestamp = 45000.0 + i / 1440.0; // 2023.03.15 00:00 plus i minutes
            m.Probe.AlcResult = 0.125;
            m.Probe.RecordType = 1;
            m.ModelCode = 1;
            m.DeviceType = 3;
            EXPECT_TRUE(PushMeasurement(manager->StackHooks(), &m));
        }
    });
    burst.join();
    EXPECT_GT(StackCount(manager->StackHooks()), 0);
    const size_t sentBeforeClose = SentResults(sim, 1000).size();
    p.Close();

    const std::vector<Sent> sent = SentResults(sim, 1000);
    ASSERT_GE(sent.size(), sentBeforeClose);
    const std::set<QString> rows = JournalRows(p.Base());
    const QString log = p.Log();
    int burstFiled = 0;
    for (const QString& r : rows)
        burstFiled += r.startsWith("4242 2023.03.15 ") || r.startsWith("4242 2023.03.16 ");
    EXPECT_EQ(burstFiled, kBurst) << "the records left on the stack are filed at close";
    std::map<int, int> missing;
    for (const Sent& r : sent)
        if (!rows.count(Key(r.serial, r.date, r.izm)) && !log.contains(UnfiledKey(r.serial, r.date, r.izm)))
            ++missing[r.serial];
    for (const auto& [serial, n] : missing) {
        // Only the exchange a stopping driver cut short, each said lost.
        const int lost = int(log.count(QRegularExpression(QStringLiteral("'ОПРОС' \\[%1\\][^\\n]*потерян").arg(serial - 1000, 3, 10, QChar('0')))));
        EXPECT_LE(n, lost) << "instrument " << serial << ": results neither filed nor said lost";
        EXPECT_LE(n, 1) << "instrument " << serial;
    }
    EXPECT_FALSE(log.contains("измерение не записано в журнал")) << "the journal took every record";
    EXPECT_TRUE(log.contains(u("Измерений передано в журнал при закрытии: ")));
    EXPECT_EQ(p.boxes.Count(), 1) << "the close question only";
}

// A full stack: the results that do not fit are logged whole, each, and the operator is told once for the burst,
// in the journal's own words, that filing goes on by itself once there is room; and the next result is filed.
TEST(InstrumentsEndToEnd, ResultsThatFindTheStackFullAreLoggedWholeAndToldOnce)
{
    rqtest::Sim simA(215, {"--net", "--at", "3", "--result", "3=100/0/020324/1130"}, false);
    rqtest::Sim simB(216, {"--net", "--at", "5", "--result", "5=90/0/020324/1131"}, false);
    const QString source = u("TypeDev=VELT-A СЕТЕВЫЕ (тип 1)\r\nCOM=COM%1\r\nnetnums= %2; \r\n"
                             "Timeouts_OutTimeout=60\r\nLinkPeriod=100\r\nPollPeriod=20\r\n");
    Program p(u("[Device_000]\r\n") + source.arg(215).arg(3) + u("[Device_001]\r\n") + source.arg(216).arg(5));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.Shows(2, 20000));
    TManager* manager = p.window->Manager.get();
    const TStackHooks stack = manager->StackHooks();

    // The main thread busy elsewhere: the manager takes one record and waits for it, the stack fills. An idle
    // manager looks at the stack only now and then, so it may take its record after the stack is full: the
    // stack is topped up once it has.
    int fillers = 0;
    const auto fill = [&] {
        while (StackCount(stack) < stack.Capacity) {
            TVELTMeasurement filler = ZeroMeasurement();
            filler.SerialNumber = 9999;
            filler.Probe.Timestamp = 45000.0;
            filler.Probe.RecordType = 1;
            filler.DeviceType = 3;
            ASSERT_TRUE(PushMeasurement(stack, &filler));
            ++fillers;
        }
    };
    fill();
    ASSERT_TRUE(devtest::WaitUnserved([&] { return fillers - StackCount(stack) == 1; }, 30000))
        << fillers - StackCount(stack) << " taken";
    fill();
    simA.Tell("push 3 400 1");
    simB.Tell("push 5 250");
    ASSERT_TRUE(devtest::WaitUnserved([&] { return stack.Tally->Refused.load() == 2; }, 30000))
        << stack.Tally->Refused.load();
    // Room again: the fillers leave (none of them is a result).
    TVELTMeasurement out;
    while (PopMeasurement(stack, &out))
        EXPECT_EQ(out.SerialNumber, 9999);
    // The box comes from the event loop, after the records' handing over.
    ASSERT_TRUE(testutil::PumpUntil([&] { return p.boxes.Count() >= 1 && p.Log().count("measurement stack full") >= 2; }, 30000))
        << p.Log().right(3000).toStdString();

    const QString log = p.Log();
    const QString a = UnfiledKey(1003, "2024.01.01 10:30:00", "0.400"), b = UnfiledKey(1005, "2024.01.01 10:30:00", "0.250");
    for (const QString& key : {a, b}) {
        const auto at = log.indexOf(key);
        ASSERT_GE(at, 0) << key.toStdString() << "\n" << log.right(3000).toStdString();
        const QString line = log.mid(log.lastIndexOf('\n', at) + 1).section('\n', 0, 0);
        EXPECT_TRUE(line.contains("NewMeasure - error: измерение не записано в журнал (measurement stack full): "))
            << line.toStdString();
        EXPECT_TRUE(line.contains(" record=")) << "the record whole: " << line.toStdString();
    }
    const QString reason = u("очередь измерений от приборов переполнена");
    ASSERT_EQ(p.boxes.Count(), 1);
    const QString told = p.boxes.AskedSoFar()[0].text;
    EXPECT_TRUE(told == TUnfiledNotice::DroppedText(reason, u("прибор 1003, 2024.01.01 10:30:00, 0.400 мг/л")) ||
                told == TUnfiledNotice::DroppedText(reason, u("прибор 1005, 2024.01.01 10:30:00, 0.250 мг/л")))
        << told.toStdString();
    EXPECT_EQ(p.boxes.AskedSoFar()[0].caption, u("Ошибка!"));
    // Nothing is there to mend: the box must not send the operator looking for a cause.
    EXPECT_TRUE(told.contains(u("продолжится сама, как только в очереди освободится место"))) << told.toStdString();
    EXPECT_FALSE(told.contains(u("Пока причина не устранена"))) << told.toStdString();

    // The stack has room: the next result is filed.
    simA.Tell("push 3 150");
    ASSERT_TRUE(testutil::PumpUntil([&] { return p.GridRows("PRIBOR IZM").contains(u("1003|0,15")); }, 20000));
    const std::set<QString> rows = JournalRows(p.Base());
    EXPECT_FALSE(rows.count(Key(1003, "2024.01.01 10:30:00", "0.400")));
    EXPECT_FALSE(rows.count(Key(1005, "2024.01.01 10:30:00", "0.250")));
    EXPECT_GT(fillers, 5000);
    EXPECT_EQ(p.boxes.Count(), 1);
}

// Three printout instruments each print one long printout as the program starts: every result lands in the
// journal once. VELT_FLOOD_RESULTS sets a printout's length (300 unless set); scripts/flood.sh runs it long and
// many times over. A source that heard nothing leaves its silence in the log.
TEST(InstrumentsEndToEnd, ThreeLongPrintoutsAtStartAreFiledWhole)
{
    const int n = qEnvironmentVariableIsSet("VELT_FLOOD_RESULTS") ? qEnvironmentVariableIntValue("VELT_FLOOD_RESULTS") : 300;
    ASSERT_GT(n, 0);
    testutil::TempDir said; // what each simulator says of its line
    std::vector<std::unique_ptr<testutil::SimProcess>> sims;
    QString sources;
    std::set<QString> expected;
    for (int i = 0; i < 3; ++i) {
        const int number = 231 + i, serial = 1001 + i;
        // Lingering until the test ends: a line hung up early would take unread results with it.
        sims.push_back(std::make_unique<testutil::SimProcess>(
            number, QStringList{"--count", QString::number(n), "--serial", QString::number(serial), "--time",
                                "2024-01-01 00:00", "--values", "0.1,0.2,0.3", "--linger", "3600000"},
            said.file(QString::number(number))));
        ASSERT_TRUE(sims.back()->Ready());
        sources += u("[Device_%1]\r\nTypeDev=VELT-B (тип 1)\r\nCOM=COM%2\r\n").arg(i, 3, 10, QLatin1Char('0')).arg(number);
        const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
        for (int k = 0; k < n; ++k)
            expected.insert(Key(serial, first.addSecs(60 * k).toString("yyyy.MM.dd hh:mm:ss"),
                                QString::number(std::array{0.1, 0.2, 0.3}[size_t(k % 3)], 'f', 3)));
    }
    Program p(sources);
    ASSERT_TRUE(p.started);
    // A listener reads a record in about 20 ms; the bound leaves room for a machine loaded far past its processors.
    // The journal's file counts its records in its header.
    const auto inFile = [&] {
        QFile f(p.Base());
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
        return head.size() == 8 ? int(qFromLittleEndian<quint32>(head.constData() + 4)) : -1;
    };
    const bool filed = devtest::Pump([&] { return inFile() >= 3 * n && p.window->DBGrid->isEnabled(); }, std::max(60000, n * 80));
    const int shown = inFile();
    EXPECT_EQ(p.boxes.Count(), 0) << (p.boxes.Count() ? p.boxes.AskedSoFar()[0].text.toStdString() : "");
    QStringList sourceLines;
    for (const QString& line : p.Log().split('\n')) {
        if (line.contains("COM23") || line.contains("trash") || line.contains("header") || line.contains("incorrect"))
            sourceLines << line;
    }
    p.Close();
    EXPECT_TRUE(filed) << "filed " << shown << " of " << 3 * n << "\n"
                       << sourceLines.join('\n').toStdString();
    const std::set<QString> rows = JournalRows(p.Base());
    std::vector<QString> missing;
    std::set_difference(expected.begin(), expected.end(), rows.begin(), rows.end(), std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front().toStdString();
    EXPECT_EQ(rows.size(), expected.size());
    // Each line was set up (purged) by its listener before its printout went, and never purged after.
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::fromUtf8(testutil::readFile(said.file(QString::number(231 + i))));
        static const QRegularExpression purged(QStringLiteral("the line was purged (\\d+) ms after its open"));
        const QRegularExpressionMatch m = purged.match(text);
        EXPECT_TRUE(m.hasMatch()) << text.left(2000).toStdString();
        std::cout << "COM" << 231 + i << ": purged " << m.captured(1).toStdString() << " ms after its open\n";
        EXPECT_FALSE(text.contains("purged the line after results were sent"));
    }
}

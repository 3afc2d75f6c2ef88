/*
 * Builds the journal's main window and runs the program's start-up and shut-down around it. The
 * constructor only lays out the buttons, grid, status bar and menu and wires them to handlers;
 * FormCreate then takes the single-instance lock, offers to move old data folders, opens the data
 * link, checks or converts the journal table, asks for the operator, and creates the device
 * information, the TInterface facade and the device manager in that order. Every button, menu
 * command and window key ends in a handler run through guarded, so an exception becomes a message
 * box instead of ending the program. FormDestroy undoes start-up in reverse order, and closing or
 * a termination signal ends the event loops through the Terminate option or the application.
 */
#include "app/MainForm.h"

#include "app/EditOperForm.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/FormFont.h"
#include "platform/controls/KeyboardMenuBar.h"
#include "app/LoginForm.h"
#include "app/ProgParam.h"
#include "app/WorkFolder.h"
#include "Devices/Manager.h"
#include "core/Debug.h"
#include "core/IniWrite.h"
#include "app/ConverterDB.h"
#include "db/JournalTableCheck.h"
#include "db/DBInfoPribors.h"
#include "grid/ColumnEx.h"
#include "grid/ColumnTitleEx.h"
#include "grid/DBGridColumnsEx.h"
#include "grid/DBGridEx.h"
#include "journal/filing/JournalErrors.h"
#include "report/rpPrintJobs.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DataSource.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf8.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/MoveFolder.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/TerminationSignals.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cerrno>
#include <cstdlib>
#include <exception>

using namespace ctl;

namespace {

using rtl::u;
using rtl::b;

// A raised frame; the caller gives it a fixed width or height and a layout.
QFrame* panel(QWidget* parent)
{
    auto* p = new QFrame(parent);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return p;
}

// No auto-default, so Enter is never taken by a focused button and reaches formKeyDown. Tab focus
// only, so clicking a button leaves keyboard focus in the grid. Expanding vertically, so the
// button fills the panel's height.
QPushButton* button(QWidget* parent, const char* caption)
{
    auto* btn = new QPushButton(u(caption), parent);
    btn->setAutoDefault(false);
    btn->setFocusPolicy(Qt::TabFocus);
    btn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return btn;
}

// A row of buttons filling a panel of fixed width.
QHBoxLayout* buttonRow(QFrame* p)
{
    auto* row = new QHBoxLayout(p);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    return row;
}

// Menu item whose shortcut is shown but handled by the window's key handler, so each key acts once.
QAction* item(QMenu* menu, const char* caption, const char* shortcut = nullptr)
{
    // The shortcut is only text after a tab, which menus show as a shortcut label. No key sequence
    // is set on the action, so the key reaches eventFilter alone.
    QString text = u(caption);
    if (shortcut)
        text += QLatin1Char('\t') + QLatin1String(shortcut);
    return menu->addAction(text);
}

// The file TProgParam loads before the login dialog lists operators, and FormDestroy writes back.
const char* kVeltDat = "VELT.dat";

} // namespace

// Database errors are shown as a general sentence plus the system reason drawn from the message;
// any other exception shows its own text. With ending set, the message also says the program will
// close.
void ShowException(const std::exception& e, bool ending)
{
    QString text = QString::fromUtf8(e.what());
    // A pointer cast yields null for every other type, so only EDatabaseError and the types
    // derived from it take this branch.
    if (dynamic_cast<const EDatabaseError*>(&e)) {
        const QString reason = SystemReason(e.what());
        // With an empty reason the colon part is left out, and the sentence ends straight after
        // "журналом".
        text = u("Не удалось выполнить действие с журналом") + (reason.isEmpty() ? QString() : u(": ") + reason)
               + u(".\nПодробности записаны в протокол программы.");
    }
    if (ending)
        text += u("\n\nПрограмма будет закрыта.");
    MessageBox(text, QStringLiteral("VELT"), MB_OK | MB_ICONERROR);
}

// Nothing here opens or reads the journal; the data objects are created closed, and formCreate
// connects and fills them.
TfmMain::TfmMain(const QString& appDir, Options options)
    : options_(std::move(options))
{
    AppDir = QDir::cleanPath(appDir);
    WorkDir = ResolveWorkDir(AppDir, sys::DocumentsFolder());
    // Without a folder to write in, the program would run with no log and lose what it should keep.
    CheckWorkDir(WorkDir);
    // The log's base name is the work folder plus the executable's name without its extension; an
    // executable velt.exe logs under <WorkDir>/velt.
    Dbg().SetBaseName(QDir(WorkDir).filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()));
    Dbg().Print("Construct - OK");

    setObjectName("fmMain");
    ctl::SetFormFont(this);
    resize(1049, 668);
    // With no primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(client);

    Panel1 = panel(client);
    Panel1->setFixedHeight(49);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    Panel4 = panel(Panel1);
    Panel4->setFixedWidth(248);
    auto* row4 = buttonRow(Panel4);
    row4->addWidget(bBase = button(Panel4, "вся база"));
    row4->addWidget(bToday = button(Panel4, "за сегодня"));
    row4->addWidget(bFiltr = button(Panel4, "фильтр/поиск"));
    Panel6 = panel(Panel1);
    Panel6->setFixedWidth(115);
    buttonRow(Panel6)->addWidget(bLoadBasePribor = button(Panel6, "Загрузить базу"));
    // 250 pixels holds three buttons; formCreate narrows it to 178 once Delete is hidden.
    pEditButtom = panel(Panel1);
    pEditButtom->setFixedWidth(250);
    auto* rowE = buttonRow(pEditButtom);
    rowE->addWidget(bNew = button(pEditButtom, "новая запись"));
    rowE->addWidget(dUpdate = button(pEditButtom, "изменить"));
    rowE->addWidget(bDelete = button(pEditButtom, "удалить"));
    top->addWidget(Panel4);
    top->addWidget(Panel6);
    top->addStretch(1);
    top->addWidget(pEditButtom);
    column->addWidget(Panel1);

    // The journal receives this label through OpenJournal and writes its state there.
    pStat = new QLabel(client);
    pStat->setFixedHeight(24);
    pStat->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pStat->setAlignment(Qt::AlignCenter);
    column->addWidget(pStat);

    Panel3 = panel(client);
    Panel3->setFrameStyle(QFrame::NoFrame);
    auto* gridBox = new QVBoxLayout(Panel3);
    gridBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Panel3, 1);

    // ADOQuery reads table BASE and feeds the grid through DS. ADOQueryP shares the same
    // connection and has its own data source; both go to the journal and to the converter.
    ADOConnection = std::make_unique<TADOConnection>();
    ADOConnection->SetLoginPrompt(false);
    ADOConnection->SetMode(TADOConnection::cmShareExclusive);
    ADOQuery = std::make_unique<TADOQuery>(ADOConnection.get());
    ADOQuery->SetSQL(QStringLiteral("SELECT * FROM BASE"));
    ADOQuery->SetPrepared(true);
    DS = std::make_unique<TDataSource>(ADOQuery.get());
    ADOQueryP = std::make_unique<TADOQuery>(ADOConnection.get());
    DSPoisk_ = std::make_unique<TDataSource>(ADOQueryP.get());

    DBGrid = new TDBGridEx(Panel3);
    gridBox->addWidget(DBGrid);
    DBGrid->SetDataSource(DS.get());
    DBGrid->SetOptions(bit(dgTitles) | bit(dgIndicator) | bit(dgColumnResize) | bit(dgColLines) | bit(dgRowLines)
                       | bit(dgTabs) | bit(dgRowSelect) | bit(dgConfirmDelete) | bit(dgCancelOnExit) | bit(dgMultiSelect));
    DBGrid->VertScrollBar().SetTracking(true);
    // Design columns; the journal controller puts its own in their place.
    const char* const columns[][2] = {{"DATA_IZM", "дата"}, {"FIO", "Ф.И.О."}, {"IZM", "измерение (мг/л)"},
                                      {"PRIBOR", "прибор"}, {"NUM_VIDOH", "Номер выдоха"}, {"PAGE_FOOT", "Инф."}};
    for (const auto& c : columns) {
        TColumnEx* col = DBGrid->Columns().Add();
        col->SetFieldName(QString::fromLatin1(c[0]));
        col->Title().SetCaption(u(c[1]));
        col->Title().SetAlignment(taCenter);
        col->Title().GetFont().SetName(QStringLiteral("Tahoma"));
        col->Title().GetFont().SetStyle(gfx::fsBold);
    }
    // A click or a released key can move the current record, so whether it may be edited is asked
    // again.
    DBGrid->OnCellClick = [this](TColumnEx*) { refreshEditButton(); };
    DBGrid->OnKeyUp = [this](TCustomDBGridEx*, int&, TShiftState) { refreshEditButton(); };
    // A double click edits only when the edit button allows it, the same rule Enter follows in
    // formKeyDown.
    DBGrid->OnDblClick = [this](TCustomDBGridEx*) {
        if (dUpdate->isEnabled())
            dUpdate->click();
    };
    DBGrid->OnDrawColumnCell = [this](TCustomDBGridEx* sender, const gfx::TRect& rect, int dataCol, TColumnEx* col,
                                      TGridDrawState state) {
        // Until formCreate creates Interface, this handler draws nothing itself.
        if (Interface)
            Interface->DrawColumnCell(sender, rect, dataCol, col, state);
    };
    // Whatever moves the current record refreshes the edit command, as a click or a key in the grid
    // would; while the journal holds the grid disabled (a burst) the command stays as it set it.
    DS->OnDataChange = [this](TDataSource*, TField* field) {
        if (!field && DBGrid->isEnabled())
            refreshEditButton();
    };

    StatusVELT = new QStatusBar(this);
    StatusVELT->setSizeGripEnabled(true);
    // Panel 0 shows the operator and panel 3 the record count; panel 3 also goes to the journal as
    // one of its controls.
    const int widths[4] = {195, 180, 200, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusVELT);
        StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        if (i < 3)
            StatusPanels[i]->setFixedWidth(widths[i]);
        // The last panel takes the rest: "Всего записей: 12345" does not fit 50 pixels.
        StatusVELT->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    setStatusBar(StatusVELT);

    QMenuBar* menu = menuBar();
    nEdit = menu->addMenu(u("Редактирование"));
    nNew = item(nEdit, "Новая запись", "Ins");
    nUpdate = item(nEdit, "Изменить");
    nDelete = item(nEdit, "Удалить", "Del");
    nLoadBasePribor = item(nEdit, "Загрузить базу");
    nVid = menu->addMenu(u("Вид"));
    nBase = item(nVid, "Вся база", "F5");
    nToday = item(nVid, "За сегодня", "F6");
    nFiltr = item(nVid, "Фильтр/поиск", "F7");
    nPrint = menu->addAction(u("Печать Журнала"));
    N2 = menu->addAction(u("Сводный Отчёт"));
    nOptions = menu->addMenu(u("Опции"));
    nSetting = nOptions->addAction(u("Настройка"));
    nShowManager = nOptions->addAction(u("Источники измерений"));
    nChangeOper = menu->addAction(u("Смена оператора"));
    N1 = menu->addAction(u("Редакт. Опер."));
    nExit = menu->addAction(u("Выход"));
    ctl::KeyboardMenuBar(menu);

    // Each button runs its handler through guarded, so an exception is shown and the window stays.
    auto on = [this](QPushButton* btn, void (TfmMain::*handler)()) {
        connect(btn, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(bNew, &TfmMain::bNewClick);
    on(dUpdate, &TfmMain::dUpdateClick);
    on(bDelete, &TfmMain::bDeleteClick);
    on(bLoadBasePribor, &TfmMain::bLoadBasePriborClick);
    on(bBase, &TfmMain::bBaseClick);
    on(bToday, &TfmMain::bTodayClick);
    on(bFiltr, &TfmMain::bFiltrClick);

    // Menu items of a button act through it, only when it is enabled.
    auto through = [this](QAction* a, QPushButton* btn, bool mustBeVisible = false) {
        connect(a, &QAction::triggered, this, [btn, mustBeVisible] {
            if (btn->isEnabled() && (!mustBeVisible || !btn->isHidden()))
                btn->click();
        });
    };
    through(nNew, bNew);
    through(nUpdate, dUpdate);
    // Delete is checked for visibility too, because formCreate hides it while keeping it in the
    // window.
    through(nDelete, bDelete, true);
    through(nLoadBasePribor, bLoadBasePribor);
    through(nBase, bBase);
    through(nToday, bToday);
    through(nFiltr, bFiltr);
    // Commands that have no button run straight through guarded.
    auto act = [this](QAction* a, void (TfmMain::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    act(nPrint, &TfmMain::nPrintClick);
    act(N2, &TfmMain::N2Click);
    act(nSetting, &TfmMain::nSettingClick);
    act(nShowManager, &TfmMain::nShowManagerClick);
    act(nChangeOper, &TfmMain::nChangeOperClick);
    act(N1, &TfmMain::N1Click);
    act(nExit, &TfmMain::nExitClick);

    // The window sees every key of its controls first.
    qApp->installEventFilter(this);
}

TfmMain::~TfmMain()
{
    // Removed before anything is torn down, so no application event reaches this window while its
    // members go.
    qApp->removeEventFilter(this);
    // FormDestroy returns at once when it has already run, so calling it here as well does nothing
    // twice.
    FormDestroy();
}

// Maps the AppType setting to a TInterface code. The comparison is exact and case-sensitive:
// "Default" or any other spelling gives 0, which formCreate refuses.
int TfmMain::AppTypeCode(const QString& appType)
{
    if (appType == QLatin1String("default")) return TInterface::Default;
    if (appType == QLatin1String("medic")) return TInterface::Medic;
    if (appType == QLatin1String("police")) return TInterface::Police;
    if (appType == QLatin1String("default_mp")) return TInterface::DefaultMP;
    return 0;
}

// Only std::exception and its subclasses are caught; the exception is logged, then shown.
void TfmMain::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        Dbg().Print("Exception: %s", e.what());
        ShowException(e);
    }
}

// True only when start-up finished and no termination signal arrived during it. Otherwise the
// window is hidden and false is returned.
bool TfmMain::FormCreate()
{
    try {
        // A signal during start-up ends it as a cancelled login does.
        if (formCreate() && !endingSignal_)
            return true;
    } catch (const std::exception& e) {
        // A window with no operator or no journal must not stay: the error is shown and the program ends.
        Dbg().Print("Create - exception: %s", e.what());
        ShowException(e, true);
    }
    hide();
    return false;
}

// The order of the steps below matters, because each later object is given the earlier ones; any
// false return hides the window through FormCreate.
bool TfmMain::formCreate()
{
    Dbg().Print("Create...");

    // Delete starts hidden and disabled, in both the panel and the menu; the panel shrinks to fit
    // the two remaining buttons.
    bDelete->setEnabled(false);
    bDelete->hide();
    nDelete->setEnabled(false);
    nDelete->setVisible(false);
    pEditButtom->setFixedWidth(178);

    logEnvironment();

    // The single-instance lock comes before anything is moved: a second start must leave the files of
    // the running one alone.
    Dbg().Print("Определяем запущенно ли уже данное приложение...");
    Mutex = std::make_unique<sys::TInstanceLock>(QStringLiteral("VOVI_DEROVIVA_ZUD_UZER"));
    // Three outcomes: another instance holds the lock, and start-up stops; the lock fails, and the
    // failure is logged, the lock dropped, and start-up goes on without it; or the lock is taken
    // and kept until FormDestroy.
    const auto lock = Mutex->Acquire();
    if (lock == sys::TInstanceLock::Result::AlreadyExists) {
        Mutex.reset();
        MessageBox(u("Программа VELT уже запущенна!\nДопускается запуск только одного экземпляра."),
                   u("Предупреждение!"), MB_OK | MB_ICONWARNING);
        hide();
        return false;
    }
    if (lock == sys::TInstanceLock::Result::Failed) {
        errno = Mutex->LastError();
        Dbg().Print("Single-instance lock %s not taken +LE", b(Mutex->FilePath()).constData());
        Mutex.reset();
    }

    moveOldDataFolders();

    // Read until the window shows; every early return lets go of it.
    rtl::TIniFile ini(WorkFile(WorkDir, "VELT.ini"));

    // Set inside the block below and used after it, when TInterface is created.
    int code = 0;
    {
        Dbg().Print("Настройка компонента работы с БД...");
        // The data link names its folder relative to the work folder; the previous folder comes back on every path.
        const rtl::TScopeGuard restore([previous = QDir::currentPath()] { QDir::setCurrent(previous); });
        QDir::setCurrent(WorkDir);
        // Closed first, so the connection string and provider set next apply to a fresh open.
        ADOConnection->Close();
        const QString udl = WorkFile(WorkDir, "connect.udl");
        ADOConnection->SetConnectionString("FILE NAME=" + udl);
        ADOConnection->SetProvider(udl);
        // Attached before anything opens the query, so every open of the main query updates the
        // record count and the edit commands.
        ADOQuery->AfterOpen = [this](TDataSet* ds) { ADOQueryAfterOpen(ds); };
        ADOConnection->Open();

        Dbg().Print("Проверка типа БД...");
        // A missing key means "default_mp".
        const QString appType = ini.ReadString("Methods", "AppType", "default_mp");
        code = AppTypeCode(appType);
        if (code == 0) {
            // A misspelt type would otherwise offer to convert the journal into another variant's table.
            Dbg().Print("Проверка типа БД - неизвестный тип приложения AppType=%s", b(appType).constData());
            MessageBox(u("Неизвестный тип приложения в файле настроек VELT.ini: AppType=") + appType,
                       u("Ошибка!"), MB_OK | MB_ICONERROR);
            return false;
        }
        // A conversion that a crash cut short is undone before anything reads the journal.
        if (!TfmConverterDB::RecoverInterrupted(ADOConnection->DataFolder()) || !checkJournal(code, appType))
            return false;
    }

    Dbg().Print("Считывание закрытых параметров программы...");
    // Loaded before the login dialog, which lists and checks operators from it.
    ProgParam = std::make_unique<TProgParam>();
    ProgParam->LoadFromFile(WorkFile(WorkDir, kVeltDat));

    Dbg().Print("Запрос Логина-Пароля...");
    {
        // The dialog lives only in this block. OperatorName is copied even on cancel, but start-up
        // then stops.
        TfmLogin login;
        login.Setup(ProgParam.get(), WorkDir);
        const int result = ctl::ExecDialog(login);
        OperatorName = login.OperatorName;
        if (result != ctl::mrOk)
            return false;
    }

    Dbg().Print("Вход выполнил оператор: '%s'", b(OperatorName).constData());
    setOperatorPanel();

    Dbg().Print("Запуск приложения...");
    Dbg().Print("Создаём класс для хранения информации о приборах...");
    // Created before the facade and the manager, since both the journal binding and TManager
    // receive it.
    DBInfoPribors = std::make_unique<TDBInfoPribors>(WorkDir);

    Dbg().Print("Создаём интерфейс работы с приборами...");
    // For the medic and police codes the facade has no controller, so the consolidated report is
    // hidden below.
    Interface = std::make_unique<TInterface>(code, options_.ControllerFactory);
    // A command that would do nothing is not offered.
    N2->setVisible(Interface->HasConsolidatedReport());
    Interface->SetDirs(AppDir, WorkDir);
    Interface->SetOperator(OperatorName);

    const QString version = sys::AppVersion();
    // AppVersion returns "No" when no version information is found.
    if (version != QLatin1String("No"))
        setWindowTitle(u("VELT версия ") + version + u(" - Журнал измерений"));
    else
        setWindowTitle(u("VELT информация о версии отсутствует - Журнал измерений"));
    Dbg().Print("Определение версии приложения... VELT версия %s", b(version).constData());

    // The ini object opened above is still alive here, so the journal reads its settings from the
    // same file.
    OpenJournal(ini);
    Interface->SetUserInfo(OperatorName, QString());

    Dbg().Print("Инициализируем менеджер устройств-источников...");
    // Created after the facade because CreateControlMeasure hands it the facade as its measurement
    // sink. Start comes last, so no measurement arrives before the journal is open.
    Manager = std::make_unique<TManager>(true, WorkDir, DBInfoPribors.get());
    Manager->CreateControlMeasure(Interface.get());
    Manager->Start();

    if (ini.ReadBool("WindowState", "wsMaximized", false))
        showMaximized();
    else
        showNormal();
    Dbg().Print("Create - OK");
    return true;
}

// settingsRead_ is set only after OpenJournal returns. An exception inside leaves it false, and
// FormDestroy then does not write the journal's settings over the user's.
void TfmMain::OpenJournal(rtl::TIniFile& ini)
{
    Dbg().Print("Инициализация БД...");
    Interface->OpenJournal({ADOQuery.get(), ADOConnection.get(), DS.get(), ADOQueryP.get(), DBGrid, pStat, pEditButtom,
                            DBInfoPribors.get()},
                           ini, {dUpdate, bDelete, StatusPanels[3], bNew});
    settingsRead_ = true;
}

void TfmMain::logEnvironment()
{
    Dbg().Print("----------------------------------");
    Dbg().Print("UserName  = %s", b(sys::UserName()).constData());
    Dbg().Print("AppDir  = %s", b(AppDir).constData());
    Dbg().Print("WorkDir = %s", b(WorkDir).constData());
    Dbg().Print("----------------------------------");
}

// Each entry's %1 is the old folder under AppDir and %2 the work folder. Both questions are asked
// before any move, so each answer is given before either folder is touched.
void TfmMain::moveOldDataFolders()
{
    struct Old {
        QString folder;
        const char* question;
        const char* log;
        const char* failure;
        // A file of the work folder that the move must never join: the journal there is the one in use.
        const char* keep;
        bool move = false;
    };
    // Only the database entry has a file to keep; the photos folder is moved whatever the work
    // folder holds.
    Old olds[] = {
        {WorkFile(AppDir, "DATABASE"),
         "Во время запуска программа обнаружила по пути [%1] директорию Базы Данных. \nЭто месторасположение является устаревшим. \n"
         "Если вы хотите использовать информацию из старой версии программы, необходимо переместить содержимое директории на новое место: [%2].\n"
         "Сделать это сейчас?",
         "Во время запуска программы обнаружили папку с БД от прошлой версии (и пользователь дал согласие) - перемещаем в рабочую директорию...",
         "Не удалось переместить папку с Базой Данных программы: из %1 в %2", "DATABASE/Base.DBF"},
        {WorkFile(AppDir, "PHOTOS"),
         "Во время запуска программа обнаружила по пути [%1] директорию с файлами фотографий. \nЭто месторасположение является устаревшим. \n"
         "Если вы хотите использовать информацию из старой версии программы, необходимо переместить содержимое директории на новое место: [%2].\n"
         "Сделать это сейчас?",
         "Во время запуска программы обнаружили папку с файлами фотографий от прошлой версии (и пользователь дал согласие) - перемещаем в рабочую директорию...",
         "Не удалось переместить папку с файлами фотографий программы: из %1 в %2", nullptr},
    };
    // Both questions first, then the moves.
    for (Old& o : olds)
        if (QFileInfo(o.folder).isDir())
            o.move = MessageBox(u(o.question).arg(o.folder, WorkDir), u("Внимание!"), MB_YESNO | MB_ICONQUESTION) == IDYES;
    for (const Old& o : olds) {
        if (!o.move)
            continue;
        Dbg().Print("%s", o.log);
        // Merged into a folder that holds a journal, the old table's files would sit beside it.
        const bool occupied = o.keep && rtl::existsCaseInsensitive(QDir(WorkDir).filePath(QString::fromLatin1(o.keep)));
        if (occupied)
            Dbg().Print("%s is not moved: the work folder already holds %s", b(o.folder).constData(), o.keep);
        // Because of the short-circuit, MoveFolder never runs when the folder is occupied; both
        // cases show the same failure message.
        if (occupied || !sys::MoveFolder(o.folder, WorkDir))
            MessageBox(u(o.failure).arg(o.folder, WorkDir), u("Ошибка!"), MB_OK | MB_ICONERROR);
    }
}

void TfmMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    Dbg().Print("Destroy...");
    // One ini object is shared by the steps that write settings and is saved when this method
    // returns.
    rtl::TIniFile ini(WorkFile(WorkDir, "VELT.ini"));
    // Shut-down, the reverse of start-up. Each step does its object's last duty, then frees it; an error in a
    // duty is shown and the steps after it still run, so the operators are saved and the lock released
    // whatever the journal's settings did.
    const struct {
        const char* log;
        std::function<void()> duty;
        std::function<void()> free;
    } steps[] = {
        // Its thread is stopped and waited for before anything it delivers to goes.
        {"Удаление менеджера устройств-источников...", nullptr, [&] { Manager.reset(); }},
        // Print jobs still followed are logged as last seen.
        {nullptr, nullptr, [] { LetGoOfPrintJobs(); }},
        {"Сохранение настроек в *.ini файле...",
         [&] {
             IniWriteBool(ini, QStringLiteral("WindowState"), QStringLiteral("wsMaximized"), isMaximized());
         },
         nullptr},
        // A start-up that ended before the journal read its settings leaves the user's ones as they are.
        {"Удаление интерфейса работы с приборами...",
         [&] {
             if (Interface && settingsRead_)
                 Interface->SaveSettings(ini);
         },
         [&] { Interface.reset(); }},
        {"Удаление класса хранения информации о приборах...", nullptr, [&] { DBInfoPribors.reset(); }},
        {"Удаление класса хранения закрытых настроек...",
         [&] {
             if (ProgParam && ProgParam->SaveToFile(WorkFile(WorkDir, kVeltDat)) != 0)
                 Dbg().Print("VELT.dat not written: %s", ProgParam->LastError().toUtf8().constData());
         },
         [&] { ProgParam.reset(); }},
        {nullptr,
         [&] {
             if (Mutex)
                 Mutex->Release();
         },
         [&] { Mutex.reset(); }},
    };
    // Each step logs, runs its duty through guarded, then frees its object; steps with no duty or
    // no free skip that part.
    for (const auto& step : steps) {
        if (step.log)
            Dbg().Print("%s", step.log);
        if (step.duty)
            guarded(step.duty);
        if (step.free)
            step.free();
    }
    Dbg().Print("Destroy - OK");
}

void TfmMain::setOperatorPanel()
{
    StatusPanels[0]->setText(u(" Оператор: ") + OperatorName);
}

void TfmMain::bNewClick()
{
    // Each command handler checks its object, because a start-up that stopped early leaves it
    // null.
    if (Interface)
        Interface->New();
}

void TfmMain::dUpdateClick()
{
    if (Interface)
        Interface->Edit();
}

void TfmMain::bDeleteClick()
{
    if (Interface)
        Interface->Delete();
}

void TfmMain::bLoadBasePriborClick()
{
    // The button is disabled for the read so that a second click cannot start another, and the
    // guard enables it again on every path.
    bLoadBasePribor->setEnabled(false);
    const rtl::TScopeGuard enable([this] { bLoadBasePribor->setEnabled(true); });
    if (Manager)
        Manager->ReadCurrentDevice();
    // This sleep runs before the guard re-enables the button, which keeps it disabled at least 100
    // ms after the read returns.
    QThread::msleep(100);
}

void TfmMain::bBaseClick()
{
    if (Interface)
        Interface->ShowAll();
}

void TfmMain::bTodayClick()
{
    if (Interface)
        Interface->ShowToday();
}

void TfmMain::bFiltrClick()
{
    if (Interface)
        Interface->Filter();
}

void TfmMain::nPrintClick()
{
    if (Interface)
        Interface->Print();
}

void TfmMain::N2Click()
{
    if (Interface)
        Interface->ConsolidatedReport();
}

void TfmMain::nSettingClick()
{
    if (Interface)
        Interface->Settings();
}

void TfmMain::nShowManagerClick()
{
    if (Manager)
        Manager->ShowForm();
}

// A cancelled dialog leaves the current operator as it is. On success the status panel and the
// facade get the new name; the dialog itself has already stored it as the remembered operator.
void TfmMain::nChangeOperClick()
{
    TfmLogin login;
    login.Setup(ProgParam.get(), WorkDir);
    const int result = ctl::ExecDialog(login);
    const QString name = login.OperatorName;
    if (result != ctl::mrOk)
        return;
    Dbg().Print("Вибран оператор: был '%s', стал '%s'", b(OperatorName).constData(), b(name).constData());
    OperatorName = name;
    setOperatorPanel();
    if (Interface)
        Interface->SetOperator(OperatorName);
}

// The editor changes operators in ProgParam; FormDestroy writes them to the file at shut-down.
void TfmMain::N1Click()
{
    TfmEditOper editor;
    editor.Execute(ProgParam.get(), OperatorName, WorkDir);
    ctl::ExecDialog(editor);
}

void TfmMain::nExitClick()
{
    close();
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // The window never closes by itself: the answer decides whether the program ends.
    event->ignore();
    guarded([this] { ConfirmClose(); });
}

// Only a Yes ends the program; the Terminate option, when given, replaces quitting the
// application.
void TfmMain::ConfirmClose()
{
    if (MessageBox(u("Вы действительно хотите закрыть программу?"), u("Внимание!"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        options_.Terminate ? options_.Terminate() : QCoreApplication::quit();
}

// Only the first signal acts, and later ones return at once. endingSignal_ stays set, and
// FormCreate and checkJournal read it to stop start-up without asking the operator.
void TfmMain::EndBySignal(int signal)
{
    if (endingSignal_)
        return;
    endingSignal_ = signal;
    DbgPrintOrStandardError("Получен сигнал %s - программа закрывается без вопроса оператору",
                            b(sys::TTerminationSignals::Name(signal)).constData());
    EndEveryLoop();
}

void TfmMain::EndEveryLoop()
{
    // The conversion stops at its next row and puts the old journal back, as its cancel button has it do.
    if (converter_)
        converter_->Cancel = true;
    // Every loop running ends, a modal dialog's included, and a loop started after returns at once.
    options_.Terminate ? options_.Terminate() : QCoreApplication::exit(0);
}

// The grid takes focus on show, so arrow keys and the wheel act on records at once.
void TfmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    DBGrid->setFocus();
}

// Returns true when start-up may go on with the journal as it is, or as converted; false ends
// start-up after the reason has been shown.
bool TfmMain::checkJournal(int code, const QString& appType)
{
    using V = db::TJournalTableCheck::Verdict;
    const auto check = db::TJournalTableCheck::Examine(*ADOConnection, code);
    const QString& path = check.TablePath;
    const QString unknownStructure = u("Найденная БД имеет Неизвестную структуру.\nОна либо повреждена либо имеет новый формат. Возможно стоит обновить Программу...");
    // The truncation warning comes before the verdict, whatever that verdict is.
    if (check.MissingRecords > 0)
        MessageBox(u("Файл журнала %1 обрезан: в нём не хватает записей: %2.\n"
                     "Журнал будет открыт с уцелевшими записями: %3.").arg(path).arg(check.MissingRecords).arg(check.WholeRecords),
                   u("Внимание!"), MB_OK | MB_ICONWARNING);
    switch (check.verdict) {
    case V::Create:
    case V::Open:
        return true;
    // A newer structure is only warned about; the journal is still opened.
    case V::OpenNewer:
        MessageBox(unknownStructure, u("VELT. Внимание!"), MB_OK | MB_ICONWARNING);
        return true;
    case V::Convert:
    case V::ConvertLeaving: {
        const QString question = check.verdict == V::Convert
            ? u("Обнаруженная БД использует устаревший формат хранения данных!\nДля работы программы её нужно конвертировать.\nНачать конвертацию?")
            : u("Обнаруженная БД ведётся в формате, в который журнал этой программы не может записывать измерения.\n"
                "Для работы программы её нужно конвертировать: все записи перейдут в новую БД, а место составления, "
                "номер автомобиля и данные инспектора, которых в журнале этой программы нет, останутся в файле oldBASE.DBF.\n"
                "Начать конвертацию?");
        if (MessageBox(question, u("VELT. Внимание!"), MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        TfmConverterDB converter;
        converter.WorkDir = WorkDir;
        converter.ADOQuery = ADOQuery.get();
        converter.ADOQueryP = ADOQueryP.get();
        converter.ADOConnection = ADOConnection.get();
        // Set so that EndEveryLoop can cancel the conversion; the guard clears it on every path
        // before the converter leaves scope.
        converter_ = &converter;
        const rtl::TScopeGuard gone([this] { converter_ = nullptr; });
        // A signal that came while the question was open ends the program before anything is touched.
        return !endingSignal_ && converter.Convert(check.Required, check.Detected);
    }
    case V::Unopenable: {
        const QString reason = SystemReason(check.Reason.toUtf8().constData());
        MessageBox(u("Не удаётся открыть файл журнала %1%2.\nПодробности записаны в протокол программы.\n\nПрограмма будет закрыта.")
                       .arg(path, reason.isEmpty() ? QString() : u(": ") + reason),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    }
    case V::Damaged:
        MessageBox(u("Файл журнала %1 повреждён: его заголовок не согласуется с содержимым, программа не может с ним работать.\n"
                     "Подробности записаны в протокол программы.\n\n"
                     "Программа будет закрыта, файл оставлен как есть.").arg(path),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    case V::ReadOnly:
        MessageBox(u("Файл журнала %1 открыт только для чтения: новые измерения не могут быть в него записаны.\n\n"
                     "Программа будет закрыта.").arg(path),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    case V::Unknown:
        MessageBox(unknownStructure + u("\n\nПрограмма будет закрыта, файл журнала оставлен как есть."),
                   u("VELT. Внимание!"), MB_OK | MB_ICONWARNING);
        return false;
    case V::Unfit:
        MessageBox(u("Найденная БД не подходит для журнала этой программы: в ней нет граф %1, и измерения в неё не могут быть записаны.\n"
                     "Возможно, в файле настроек VELT.ini указан не тот тип приложения (AppType=%2).\n\n"
                     "Программа будет закрыта, файл журнала оставлен как есть.")
                       .arg(check.Missing.join(", "), appType),
                   u("VELT. Внимание!"), MB_OK | MB_ICONWARNING);
        return false;
    case V::OrphanMemo:
        MessageBox(u("В папке журнала есть файл фотографий журнала %1, но нет самого журнала %2.\n"
                     "Программа не создаёт новый журнал поверх этого файла, чтобы фотографии не пропали: верните файл "
                     "журнала на место или перенесите файл фотографий в другую папку.\n\nПрограмма будет закрыта.")
                       .arg(QDir::toNativeSeparators(check.MemoPath), QDir::toNativeSeparators(path)),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Reached only by a verdict value outside the listed ones, which ends start-up.
    return false;
}

// Runs after each open of the main query. With 0 records, Delete and Edit are disabled and the
// panel reads "Всего записей: 0"; with 1 or more, Delete is enabled and Edit follows the journal's
// answer.
void TfmMain::ADOQueryAfterOpen(TDataSet* dataSet)
{
    const int count = dataSet ? dataSet->RecordCount() : 0;
    StatusPanels[3]->setText(u("Всего записей: ") + QString::number(count));
    bDelete->setEnabled(count >= 1);
    nDelete->setEnabled(count >= 1);
    const bool editable = count >= 1 && Interface && Interface->IsRecordEditable();
    dUpdate->setEnabled(editable);
    nUpdate->setEnabled(editable);
}

void TfmMain::refreshEditButton()
{
    // Only the button changes here. The menu's Edit command acts through the button and checks its
    // state, so the menu follows it too.
    if (Interface)
        dUpdate->setEnabled(Interface->IsRecordEditable());
}

// Deltas add up to steps of 120. A mouse notch of 120 sends one Up key; three touch-pad deltas of
// 40 send one key on the third. A change of direction drops the remainder. Any non-zero delta is
// consumed, even when no step is sent yet.
bool TfmMain::gridWheel(QWheelEvent* wheel)
{
    // One wheel step moves one row, as the arrow keys do; touch pads add up small steps.
    const int dy = wheel->angleDelta().y();
    if (dy == 0)
        return false;
    if ((dy > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += dy;
    while (std::abs(wheelRest_) >= 120) {
        const int key = wheelRest_ > 0 ? Qt::Key_Up : Qt::Key_Down;
        wheelRest_ += wheelRest_ > 0 ? -120 : 120;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(DBGrid, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(DBGrid, &release);
    }
    return true;
}

// Every listed key is reported taken, even when its button is disabled, so the grid never acts on
// it itself. Escape goes through close, and so to the confirmation question.
bool TfmMain::formKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Insert:
        bNew->click();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (dUpdate->isEnabled())
            dUpdate->click();
        return true;
    case Qt::Key_Delete:
        if (bDelete->isEnabled() && !bDelete->isHidden())
            bDelete->click();
        return true;
    case Qt::Key_F5:
        bBase->click();
        return true;
    case Qt::Key_F6:
        bToday->click();
        return true;
    case Qt::Key_F7:
        bFiltr->click();
        return true;
    case Qt::Key_F8:
        nPrint->trigger();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel is redirected only while the grid has focus and the event is for the grid or a
    // widget inside it, such as its viewport.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && DBGrid->hasFocus()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((w == DBGrid || DBGrid->isAncestorOf(w)) && gridWheel(static_cast<QWheelEvent*>(event)))
            return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Keys of this window only, and not while a menu is open, the menu bar is driven from the
        // keyboard (Alt or F10) or a dialog is over it.
        if (w->window() == this && !QApplication::activePopupWidget() && !qobject_cast<QMenuBar*>(w)) {
            // By the key alone, whatever the modifiers: Ctrl+Del must not reach the grid's own deletion either.
            auto* key = static_cast<QKeyEvent*>(event);
            bool taken = false;
            // A handler's exception is shown, and the key then counts as not taken.
            guarded([&] { taken = formKeyDown(key->key()); });
            if (taken)
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

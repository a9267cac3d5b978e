/*
 * Lays out the operator's window and connects the session, the fleet model and the feature objects
 * through it. The constructor builds the widgets first, then connects the session's signals to
 * them, and creates the features last, because those receive pointers to the finished widgets. The
 * window fills the screen when the session reports a login and hides when it reports a stop.
 * Option boxes write their state to the session's config store as they are toggled. Closing runs
 * one fixed sequence: save the columns, announce the exit, shut the session down, quit.
 */
#include "app/ui/mainwindow.h"

#include "app/session.h"
#include "app/ui/features/alarmsfeature.h"
#include "app/ui/features/commandsfeature.h"
#include "app/ui/features/mainshell.h"
#include "app/ui/features/mapsfeature.h"
#include "app/ui/features/mediafeature.h"
#include "app/ui/features/queriesfeature.h"
#include "app/ui/features/weatherfeature.h"
#include "app/ui/notifier.h"
#include "app/ui/skindialog.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "commands/ui/vehiclecommands.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/drivermemo.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/grouptreepanel.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "maps/citytreemodel.h"
#include "maps/ui/citypanel.h"
#include "weather/weatherlookup.h"
#include "widgets/actionregistry.h"
#include "widgets/appdialogs.h"
#include "widgets/optionsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString Title = QStringLiteral("Quenmark---北斗车辆监控管理信息系统");
} // namespace

// The dialog lives on the stack and exec() blocks here until it is closed, so nothing of it
// outlasts the call.
void MainWindow::chooseSkin()
{
    SkinDialog dialog(m_session.config(), this);
    dialog.exec();
}

// The session is held by reference and used until the window closes, so it must outlive the
// window.
MainWindow::MainWindow(Session &session, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_actions(new ActionRegistry(this))
{
    setObjectName(QStringLiteral("Tfrmmain"));
    setWindowTitle(Title);
    ConfigStore &config = m_session.config();

    // Has to come before the rest: the lines below dereference m_log, m_showDlg, m_status and the
    // pages that are created in here.
    buildUi();
    // Needed before addFeatures(), which takes the lookup pointer from it for the dispatch message
    // dialog.
    m_weather = new WeatherFeature(m_session, this);

    m_notifier = new Notifier(m_log, this);
    // The box got its stored state during buildUi(), when there was no notifier to tell, so that
    // state is handed over once here. Later toggles arrive through the connection made in
    // buildOptionsPage().
    m_notifier->setPopupEnabled(m_showDlg->isChecked());
    connect(&m_session, &Session::notice, m_notifier, &Notifier::notify);
    connect(&m_session, &Session::logLine, m_notifier, &Notifier::appendLog);
    FleetModel *fleet = m_session.fleet();
    m_fleetViews = new FleetViews(fleet, this);
    m_monitorPage->layout()->addWidget(m_fleetViews->listPanel());
    m_groupPage->layout()->addWidget(m_fleetViews->treePanel());
    m_actions->offer(ActionPlace::FleetPopup, m_fleetViews->popupMenu());
    m_fleetViews->addMenuEntries(*m_actions);
    connect(m_fleetViews, &FleetViews::refreshRequested, &m_session, &Session::refreshVehicleList);
    // Column choices are stored at the moment they change, whereas widths and positions are
    // written on exit by saveColumnLayout(). The captured reference names the session's own store,
    // not a local copy, so it stays valid after the constructor returns.
    connect(m_fleetViews->listPanel(), &VehicleListPanel::headerColumnsChanged, this,
        [&config](const QString &value) {
            config.write(QLatin1String(ConfigKeys::HeaderColumns), value);
        });

    connect(&m_session, &Session::statusText, m_status, &QLabel::setText);
    connect(&m_session, &Session::loggedIn, this, &MainWindow::onLoggedIn);
    connect(&m_session, &Session::stopped, this, &QWidget::hide);
    // The next operator starts with an empty quick search.
    connect(&m_session, &Session::userSwitched, this,
        [this] { m_fleetViews->listPanel()->searchBox()->setCurrentText(QString()); });
    // Unreachable and Refused are the two kinds that get a dialog; a result of another kind passes
    // without a message here.
    connect(&m_session, &Session::refreshFailed, this, [this](const SettingsRefresh &result) {
        if (result.kind == SettingsRefresh::Kind::Unreachable)
            appdialogs::loginError(this, result.message);
        else if (result.kind == SettingsRefresh::Kind::Refused)
            appdialogs::prompt(this, result.message);
    });
    connect(
        &m_session, &Session::addressServicesChanged, this, [this](const QStringList &services) {
            // The old selection is not kept. Clearing a filled box emits an empty
            // currentTextChanged and adding the first item emits another, so the session is told
            // an empty service and then the first of the new list. With an empty list it stays at
            // the empty one.
            m_posUrl->clear();
            m_posUrl->addItems(services);
        });
    connect(m_posUrl, &QComboBox::currentTextChanged, &m_session, &Session::setAddressService);
    connect(m_autoPos, &QCheckBox::toggled, fleet, &FleetModel::setAutoPosition);
    connect(fleet, &FleetModel::driverMemoLine, this,
        [this](const QString &line) { appendDriverMemo(m_memo, line); });

    // Placed after the connections above, so that whatever the session signals from here on finds
    // its receivers.
    m_session.startupFiles();
    restoreColumnLayout();
    m_cities = new CityTreeModel(this);
    m_cities->loadFromResource();
    // Created without a parent; adding it to the page's layout on the next line gives it one, and
    // with it an owner.
    m_cityPanel = new CityPanel(m_cities);
    m_cityPage->layout()->addWidget(m_cityPanel);
    addFeatures();
}

// Runs once, at the end of the constructor, when all widgets and views that the shell passes on
// exist.
void MainWindow::addFeatures()
{
    m_options = new OptionsDialog(this);
    // Registered here rather than with the other buttons in buildToolBar() because its target, the
    // options dialog, does not exist until now. Its position of 80 still sorts it ahead of
    // switchUser at 90.
    m_actions->add({.id = QStringLiteral("main.settings"),
                       .caption = QStringLiteral("系统设置"),
                       .position = 80,
                       .icon = QStringLiteral("settings")},
        m_options, &QDialog::open);
    // Filled by position, so the order must follow the members of MainShell. Neighbours often
    // share a type, such as the two combo boxes or the two check boxes, and swapping them would
    // compile without a warning. The shell is a local: a feature that needs it after this function
    // must keep a copy.
    const MainShell shell {m_session, this, *m_actions, m_fleetViews, m_cityPanel, m_options,
        m_mapBar, m_overspeedLabel, m_mapArea, m_alarmPage, m_picturePage, m_picSize, m_posUrl,
        m_showToMap, m_alarmReplay};
    // First of the features, because the alarms and the maps are constructed with its command
    // object.
    m_commands = new CommandsFeature(shell, this);
    m_alarms = new AlarmsFeature(shell, m_commands->commands(), this);
    m_maps = new MapsFeature(shell, m_commands->commands(), this);
    m_queries = new QueriesFeature(shell, this);
    m_media = new MediaFeature(shell, this);

    // The alarms feature reaches the vehicle record and the map through signals joined here, so it
    // needs no pointer to either feature.
    connect(m_alarms, &AlarmsFeature::vehicleRecordRequested, m_queries,
        &QueriesFeature::openVehicleRecord);
    connect(
        m_alarms, &AlarmsFeature::vehicleShowRequested, m_maps, &MapsFeature::showVehicleCentred);
    // closeEvent() emits exiting before it shuts the session down, so the maps detach while the
    // session is still up.
    connect(this, &MainWindow::exiting, m_maps, &MapsFeature::detach);
    // "天气" of the dispatch message dialog offers the weather panel's last values.
    vehicleCommands()->messageDialog()->setWeatherSource(
        [w = m_weather->lookup()] { return w ? w->dispatchMessageText() : QString(); });
}

// Valid once addFeatures() has created the commands feature; before that m_commands is null and
// this would dereference it.
VehicleCommands *MainWindow::vehicleCommands() const
{
    return m_commands->commands();
}

WeatherLookup *MainWindow::weather() const
{
    return m_weather->lookup();
}

// Defined here and not in the header because the unique_ptr members need the complete ToolBarHost
// to delete it, and the header merely declares that class.
MainWindow::~MainWindow() = default;

// Reads back the three values that the columns signal and saveColumnLayout() store. It needs the
// list panel, so it runs after the fleet views are made.
void MainWindow::restoreColumnLayout()
{
    const ConfigStore &config = m_session.config();
    m_fleetViews->listPanel()->applyColumnLayout(
        config.read(QLatin1String(ConfigKeys::HeaderColumns)),
        config.read(QLatin1String(ConfigKeys::GpsGridWidth)),
        config.read(QLatin1String(ConfigKeys::GpsGridPos)));
}

void MainWindow::saveColumnLayout()
{
    ConfigStore &config = m_session.config();
    config.write(QLatin1String(ConfigKeys::GpsGridWidth), m_fleetViews->listPanel()->widthsText());
    config.write(QLatin1String(ConfigKeys::GpsGridPos), m_fleetViews->listPanel()->positionsText());
}

void MainWindow::onLoggedIn()
{
    // The side bar's options as this user left them; the session already applied them.
    const ConfigStore &config = m_session.config();
    // With signals blocked, setting the boxes neither writes the values back to the config nor
    // calls the slots behind toggled. The blockers last until the function returns.
    const QSignalBlocker b1(m_autoPos), b2(m_showToMap), b3(m_alarmReplay);
    m_autoPos->setChecked(
        config.read(QLatin1String(ConfigKeys::AutoPos), QStringLiteral("0")) == QLatin1String("1"));
    m_showToMap->setChecked(config.read(QLatin1String(ConfigKeys::ShowToMap), QStringLiteral("0"))
        == QLatin1String("1"));
    // On unless switched off: whatever is stored other than "0" checks this box, a missing value
    // included, while the two boxes above need an explicit "1".
    m_alarmReplay->setChecked(
        config.read(QLatin1String(ConfigKeys::AlarmReplay)) != QLatin1String("0"));
    // Without a window manager showMaximized() only sets the state; fill the screen anyway.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    // If the window was hidden, this also brings a fresh show event, and showEvent() then resets
    // the picture size and the state filter.
    showMaximized();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A further close event, such as one sent while the application quits, is accepted at once,
    // without asking again or repeating the shutdown.
    if (m_exiting) {
        event->accept();
        return;
    }
    // The prompt is skipped altogether when m_askOnClose is false. Otherwise an answer other than
    // Ok, including dismissing the box, keeps the window open and changes nothing.
    if (m_askOnClose
        && appdialogs::prompt(this, QStringLiteral("确定退出系统吗？"), QMessageBox::Warning)
            != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    // Set before the steps below, since each of them may run code that closes the window again.
    // The layout is saved and exiting emitted while the session is still running; shutdown and
    // quit come after.
    m_exiting = true;
    saveColumnLayout();
    Q_EMIT exiting();
    m_session.shutdown();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A restore from the task bar is no new showing: the operator's choices stay.
    if (event->spontaneous())
        return;
    // True on the first showing, as buildOptionsPage() leaves the box empty. Later showings find
    // it filled and skip this, so the entries are not doubled.
    if (m_picSize->currentIndex() < 0 || m_picSize->count() == 0) {
        m_picSize->clear();
        m_picSize->addItems({QStringLiteral("小"), QStringLiteral("中"), QStringLiteral("大"),
            QStringLiteral("最大")});
    }
    // Index 2 counts from zero, which selects "大". It is set again on each showing that the
    // program itself causes, so an earlier choice does not carry over to the next login.
    m_picSize->setCurrentIndex(2);
    m_fleetViews->listPanel()->resetStateFilter();
}

// Searches the top tool bar before the map bar and returns the first exact match, spaces included:
// "关  闭" needs both of its blanks. A button's menu is searched right after the button itself, one
// level deep, so entries of nested submenus are not found. Returns null when nothing matches.
QAction *MainWindow::action(const QString &caption) const
{
    for (QToolBar *bar : {m_toolBar, m_mapBar}) {
        for (QAction *a : bar->actions()) {
            if (a->text() == caption)
                return a;
            if (QMenu *menu = a->menu()) {
                for (QAction *item : menu->actions()) {
                    if (item->text() == caption)
                        return item;
                }
            }
        }
    }
    return nullptr;
}

// Makes a box that stores "1" or "0" under the key on each change. It does not read the stored
// value; callers set that themselves. A setChecked() that changes the state is written too, unless
// the box's signals are blocked.
QCheckBox *MainWindow::optionBox(const QString &caption, const char *key, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    // Copied into a QString so that the lambda holds the key itself and not the caller's pointer.
    const QString k = QLatin1String(key);
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
        m_session.config().write(k, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    return box;
}

// The two combo boxes start out empty: the sizes are filled in by showEvent(), the address
// services when the session announces them.
QWidget *MainWindow::buildOptionsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *sizeLabel = new QLabel(QStringLiteral("抓拍图像大小："), page);
    m_picSize = new QComboBox(page);
    m_picSize->setObjectName(QStringLiteral("picsize1"));
    m_picSize->setAccessibleName(QStringLiteral("抓拍图像大小"));
    sizeLabel->setBuddy(m_picSize);
    auto *urlLabel = new QLabel(QStringLiteral("位置解析服务列表："), page);
    m_posUrl = new QComboBox(page);
    m_posUrl->setObjectName(QStringLiteral("cbbposurl"));
    m_posUrl->setAccessibleName(QStringLiteral("位置解析服务列表"));
    urlLabel->setBuddy(m_posUrl);
    m_showToMap = optionBox(QStringLiteral("全车描点"), ConfigKeys::ShowToMap, page);
    m_alarmReplay = optionBox(QStringLiteral("警情声音提醒"), ConfigKeys::AlarmReplay, page);
    m_showDlg = optionBox(QStringLiteral("弹出提示框"), ConfigKeys::ShowDlg, page);
    m_showDlg->setObjectName(QStringLiteral("CheckBox1"));
    m_autoPos = optionBox(QStringLiteral("自动更新位置"), ConfigKeys::AutoPos, page);
    // A stored "1" toggles the box and is written back unchanged. Anything else leaves it
    // unchecked, and nothing is written.
    m_showDlg->setChecked(
        m_session.config().read(QLatin1String(ConfigKeys::ShowDlg), QStringLiteral("0"))
        == QLatin1String("1"));
    connect(m_showDlg, &QCheckBox::toggled, this, [this](bool on) {
        // The notifier is created after the page, so the pointer is still null while the window is
        // being built.
        if (m_notifier)
            m_notifier->setPopupEnabled(on);
    });
    // The list type is spelled out because the entries are labels, combo boxes and check boxes,
    // from which no common type would be deduced. Their order is the order on the page from top to
    // bottom.
    for (QWidget *w : std::initializer_list<QWidget *> {sizeLabel, m_picSize, urlLabel, m_posUrl,
             m_showToMap, m_alarmReplay, m_showDlg, m_autoPos})
        layout->addWidget(w);
    layout->addStretch(1);
    return page;
}

void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("main"));
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    // The registry is given a plain pointer, so the member is what keeps the host alive.
    m_toolBarHost = std::make_unique<ToolBarHost>(m_toolBar);
    m_actions->offer(ActionPlace::MainToolBar, m_toolBarHost.get());
    // The features' buttons go between these by their positions (docs/ARCHITECTURE.md).
    m_actions->add({.id = StatisticsMenuId.toString(),
        .caption = QStringLiteral("统计查询"),
        .position = 10,
        .icon = QStringLiteral("stats")});
    m_actions->add({.id = QStringLiteral("main.switchUser"),
                       .caption = QStringLiteral("切换用户"),
                       .position = 90,
                       .icon = QStringLiteral("switchuser")},
        &m_session, &Session::switchUser);
    // Goes through QWidget::close, so the button and the Quit shortcut both meet the confirmation
    // and exit steps in closeEvent().
    m_actions->add({.id = QStringLiteral("main.close"),
                       .caption = QStringLiteral("关  闭"),
                       .position = 100,
                       .icon = QStringLiteral("close"),
                       .shortcut = QKeySequence::Quit},
        this, &QWidget::close);
    m_actions->add({.id = QStringLiteral("main.skin"),
                       .caption = QStringLiteral("更换外观"),
                       .position = 110,
                       .icon = QStringLiteral("skin")},
        this, &MainWindow::chooseSkin);
}

QWidget *MainWindow::buildMapPanel()
{
    auto *mapPanel = new QWidget;
    auto *mapLayout = new QVBoxLayout(mapPanel);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    m_mapBar = new QToolBar(mapPanel);
    m_mapBar->setObjectName(QStringLiteral("mapToolBar"));
    m_mapBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_mapBar->setIconSize(QSize(16, 16));
    m_mapBar->addSeparator();
    // The action is kept instead of the label, because a tool bar shows and hides an embedded
    // widget through its action.
    m_overspeedLabel = m_mapBar->addWidget(new QLabel(QStringLiteral("超速报警车辆："), m_mapBar));
    m_mapBarHost = std::make_unique<ToolBarHost>(m_mapBar);
    m_actions->offer(ActionPlace::MapToolBar, m_mapBarHost.get());
    m_mapArea = new QWidget;
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    m_mapArea->setLayout(new QVBoxLayout);
    m_mapArea->layout()->setContentsMargins(0, 0, 0, 0);
    // A plain child widget does not paint its own background; without this the palette colour set
    // below would not show.
    m_mapArea->setAutoFillBackground(true);
    QPalette pal = m_mapArea->palette();
    pal.setColor(QPalette::Window, QColor(0xe8, 0xec, 0xf0));
    m_mapArea->setPalette(pal);
    mapLayout->addWidget(m_mapBar);
    // The stretch of 1 gives spare height to the map area, and the bar keeps its natural height.
    mapLayout->addWidget(m_mapArea, 1);
    return mapPanel;
}

// Widgets made here without a parent are adopted when they are added to a tab, splitter or status
// bar. Empty pages get a layout at once, since the constructor adds panels through page->layout()
// and would otherwise dereference null.
void MainWindow::buildUi()
{
    buildToolBar();

    // Left side bar.
    m_sideTabs = new QTabWidget;
    m_sideTabs->setObjectName(QStringLiteral("sideTabs"));
    m_groupPage = new QWidget;
    m_groupPage->setObjectName(QStringLiteral("groupPage"));
    m_groupPage->setLayout(new QVBoxLayout);
    m_groupPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_cityPage = new QWidget;
    m_cityPage->setObjectName(QStringLiteral("cityPage"));
    m_cityPage->setLayout(new QVBoxLayout);
    m_cityPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_sideTabs->addTab(m_groupPage, QStringLiteral("分组"));
    m_sideTabs->addTab(buildOptionsPage(), QStringLiteral("功能选项"));
    m_sideTabs->addTab(m_cityPage, QStringLiteral("城市地图"));

    // Map area with its toolbar and the overspeed ticker.
    QWidget *mapPanel = buildMapPanel();

    // Bottom panel.
    m_bottomTabs = new QTabWidget;
    m_bottomTabs->setObjectName(QStringLiteral("bottomTabs"));
    m_monitorPage = new QWidget;
    m_monitorPage->setObjectName(QStringLiteral("monitorPage"));
    m_monitorPage->setLayout(new QVBoxLayout);
    m_monitorPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_alarmPage = new QWidget;
    m_alarmPage->setObjectName(QStringLiteral("alarmPage"));
    m_alarmPage->setLayout(new QVBoxLayout);
    m_alarmPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_picturePage = new QWidget;
    m_picturePage->setObjectName(QStringLiteral("picturePage"));
    m_picturePage->setLayout(new QVBoxLayout);
    m_picturePage->layout()->setContentsMargins(0, 0, 0, 0);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("logRichEdit"));
    m_log->setReadOnly(true);
    m_log->setAccessibleName(QStringLiteral("日志监控"));
    m_memo = new QPlainTextEdit;
    m_memo->setObjectName(QStringLiteral("mmo1"));
    m_memo->setReadOnly(true);
    m_memo->setAccessibleName(QStringLiteral("司机信息"));
    m_bottomTabs->addTab(m_monitorPage, QStringLiteral("车辆监控"));
    m_bottomTabs->addTab(m_alarmPage, QStringLiteral("报警监控"));
    m_bottomTabs->addTab(m_picturePage, QStringLiteral("图片监控"));
    m_bottomTabs->addTab(m_log, QStringLiteral("日志监控"));
    m_bottomTabs->addTab(m_memo, QStringLiteral("司机信息"));

    auto *right = new QSplitter(Qt::Vertical);
    right->addWidget(mapPanel);
    right->addWidget(m_bottomTabs);
    // Index 0 is the map panel: when the window grows, it takes the extra height and the bottom
    // tabs keep theirs.
    right->setStretchFactor(0, 1);
    right->setSizes({416, 225});
    auto *main = new QSplitter(Qt::Horizontal);
    main->addWidget(m_sideTabs);
    main->addWidget(right);
    main->setStretchFactor(1, 1);
    // The widths add up to the 1359 the window is resized to below, 272 for the side bar and 1087
    // for the rest; the splitter adjusts them to the space it really has.
    main->setSizes({272, 1087});
    setCentralWidget(main);

    // Shown until the session's first statusText replaces it.
    m_status = new QLabel(QStringLiteral("状态：连接断开"));
    m_status->setObjectName(QStringLiteral("statusPanel"));
    m_status->setMinimumWidth(260);
    statusBar()->addWidget(m_status);
    resize(1359, 720);
}

/*
 * Builds the operator's window and joins the link, dispatcher, fleet model and login sequence
 * behind it. Lines from the link go to the dispatcher, which works on the shared login state, the
 * fleet and the notifier; status texts and notices come back as signals. The constructor creates
 * the widgets first, then the objects that use them, and reads the start-up files and server
 * settings last. A successful login ends in succeed(), and stopSession() takes that state down
 * again. Address lookups do not read the window's members but a locked copy that
 * updateAddressContext() renews.
 */
#include "app/tfrmmain.h"

#include "app/appdialogs.h"
#include "app/notifier.h"
#include "core/startupfiles.h"
#include "core/usersettingsfile.h"
#include "fleet/fleetmodel.h"
#include "fleet/fleetviews.h"
#include "fleet/grouptreepanel.h"
#include "fleet/vehiclelistpanel.h"
#include "link/dispatcher.h"
#include "link/httpclient.h"
#include "link/monitorlink.h"
#include "link/xmlreply.h"
#include "maps/citypanel.h"
#include "maps/citytreemodel.h"
#include "maps/mapresources.h"
#include "maps/ntuwgs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Held by shared_ptr from both the window and the resolver lambda, so it stays alive as long as
// either needs it. The window writes the fields and the resolver copies them out, both only while
// holding the mutex.
struct Tfrmmain::AddressContext
{
    QMutex mutex;
    ServerSettings settings;
    QString selectedService;
};

namespace {
const QString Title = QStringLiteral("Quenmark---北斗车辆监控管理信息系统");
}

Tfrmmain::Tfrmmain(const QString &programDir, QWidget *parent)
    : QMainWindow(parent), m_programDir(programDir), m_config(programDir)
{
    setObjectName(QStringLiteral("Tfrmmain"));
    setWindowTitle(Title);
    // Has to precede the setCipher() calls below and startupFiles(), which decrypts the saved user
    // name with it.
    m_cipher = cipherFrom(m_config);
    m_state.setDefaults(m_config.read(QStringLiteral("defaultserver"), QStringLiteral("127.0.0.1")));
    http::setTimeoutSeconds(m_config.read(QStringLiteral("httptimeout"), QStringLiteral("60")).toInt());

    // The widgets must exist before the lines below: the notifier takes m_log, the popup state
    // comes from m_showDlg, and the pages receive the fleet panels.
    buildUi();

    m_notifier = new Notifier(m_log, this);
    // buildOptionsPage() restored this box before its popup handler was connected, so the initial
    // state is handed over here.
    m_notifier->setPopupEnabled(m_showDlg->isChecked());
    m_fleet = new FleetModel(this);
    m_fleetViews = new FleetViews(m_fleet, this);
    m_monitorPage->layout()->addWidget(m_fleetViews->listPanel());
    m_groupPage->layout()->addWidget(m_fleetViews->treePanel());
    connect(m_fleetViews, &FleetViews::refreshRequested, this, &Tfrmmain::refreshVehicleList);
    // The column choice is stored at each change; widths and positions wait for
    // saveColumnLayout().
    connect(m_fleetViews->listPanel(), &VehicleListPanel::headerColumnsChanged, this,
            [this](const QString &value) { m_config.write(QLatin1String(ConfigKeys::HeaderColumns), value); });
    m_monitor = new MonitorLink(&m_state, this);
    m_monitor->setCipher(m_cipher);
    const int connectSeconds = m_config.read(QStringLiteral("connecttimeout"), QStringLiteral("5")).toInt();
    // Text that is not a number converts to 0 and, like a negative value, is raised to one second;
    // "5" gives 5000 ms.
    m_monitor->setConnectTimeoutMs(std::max(1, connectSeconds) * 1000);
    m_dispatcher = new Dispatcher(&m_state, m_fleet, m_notifier, this);
    m_dispatcher->setCipher(m_cipher);
    m_monitor->setLineHandler([this](const QString &line) { m_dispatcher->handleLine(line); });

    connect(m_monitor, &MonitorLink::statusText, this, &Tfrmmain::setStatus);
    connect(m_monitor, &MonitorLink::notice, this,
            [this](const QString &title, const QString &text) { m_notifier->notify(title, text); });
    connect(m_dispatcher, &Dispatcher::statusText, this, &Tfrmmain::setStatus);
    // Only that user's cache file is removed; the settings in memory stay as they are.
    connect(m_dispatcher, &Dispatcher::settingsCacheInvalid, this, [this](const QString &user) {
        UserSettingsFile(m_programDir, m_cipher).remove(user);
    });
    connect(m_dispatcher, &Dispatcher::addressLookupEnabled, this,
            [this] { m_fleet->setAddressLookupEnabled(true); });
    // The follow-up line waits for the complete list and carries the user name held in m_state at
    // that moment.
    connect(m_fleet, &FleetModel::vehicleListComplete, this, [this] {
        m_monitor->sendLine(QStringLiteral("CS_GETLOGINUSER ") + m_state.userName);
        setStatus(QStringLiteral("状态：正常"));
    });
    m_addressContext = std::make_shared<AddressContext>();
    // Captures the context, not the window, so a lookup never touches widgets or m_settings. The
    // lock covers only the two copies and is released before resolveAddress(), so a slow address
    // service cannot block updateAddressContext().
    m_fleet->setAddressResolver([context = m_addressContext](double lon, double lat) {
        ServerSettings settings;
        QString selected;
        {
            QMutexLocker lock(&context->mutex);
            settings = context->settings;
            selected = context->selectedService;
        }
        return resolveAddress(settings, selected, lon, lat, &httpGet);
    });
    // Also fires when the login sequence refills the list: clear() and addItems() change the
    // current text, and the context follows without a call of its own.
    connect(m_posUrl, &QComboBox::currentTextChanged, this, &Tfrmmain::updateAddressContext);
    connect(m_autoPos, &QCheckBox::toggled, m_fleet, &FleetModel::setAutoPosition);
    connect(m_fleet, &FleetModel::notice, this,
            [this](const QString &title, const QString &text) { m_notifier->notify(title, text); });
    // Keeps the memo bounded by emptying it whole, not by dropping the oldest line. With one block
    // per line, 1001 lines can stand, and the next one starts an empty memo.
    connect(m_fleet, &FleetModel::driverMemoLine, this, [this](const QString &line) {
        if (m_memo->document()->blockCount() > 1000)
            m_memo->clear();
        m_memo->appendPlainText(line);
    });

    // The sequence works on the window's own m_state and m_settings through pointers. The
    // callbacks cover the steps that need the window: reading the configured server, ending the
    // session and filling the address list.
    m_loginSequence = std::make_unique<LoginSequence>(&m_state, &m_settings, m_monitor);
    m_loginSequence->setCipher(m_cipher);
    m_loginSequence->reloadServer = [this] { reloadServerSettings(); };
    m_loginSequence->stopSession = [this] { stopSession(); };
    m_loginSequence->addressServices = [this](const QStringList &services) {
        m_posUrl->clear();
        m_posUrl->addItems(services);
    };

    startupFiles();
    // Follows startupFiles(), which first passes the configuration through firstStart() and
    // repairHeader().
    reloadServerSettings();
}

// Defaulted here and not in the header, because the unique_ptr to TNtuWGS needs the complete type
// to delete it.
Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::startupFiles()
{
    StartupFiles::createFolders(m_programDir);
    StartupFiles::writeMissingResources(m_programDir);
    // Receives the service address m_state holds before the configured server is read, since
    // reloadServerSettings() runs only after this method.
    m_config.firstStart(m_state.queryServiceUrl);
    m_config.repairHeader();
    const QString savedUser = m_config.read(QLatin1String(ConfigKeys::UserName));
    // The stored name is hex cipher text. Decrypted, it selects the user's cache file, whose
    // entries are put into m_settings before any login; without a saved name there is nothing to
    // load.
    if (!savedUser.isEmpty()) {
        QStringList entries;
        UserSettingsFile(m_programDir, m_cipher).load(m_cipher.decryptFromHex(savedUser), entries);
        m_settings.appendAll(entries);
    }
    restoreColumnLayout();
    m_offset = std::make_unique<TNtuWGS>();
    m_cities = new CityTreeModel(this);
    m_cities->loadFromResource();
    // Created without a parent; adding it to the page's layout makes m_cityPage its owner.
    m_cityPanel = new CityPanel(m_cities);
    m_cityPage->layout()->addWidget(m_cityPanel);
    unpackMapArchive(m_programDir);
    StartupFiles::writeAlarmGifIfMissing(m_programDir);
}

void Tfrmmain::restoreColumnLayout()
{
    m_fleetViews->listPanel()->applyColumnLayout(m_config.read(QLatin1String(ConfigKeys::HeaderColumns)),
                                                 m_config.read(QLatin1String(ConfigKeys::GpsGridWidth)),
                                                 m_config.read(QLatin1String(ConfigKeys::GpsGridPos)));
}

// Called from closeEvent() once the exit is certain, so a cancelled exit leaves the stored widths
// and positions unchanged.
void Tfrmmain::saveColumnLayout()
{
    m_config.write(QLatin1String(ConfigKeys::GpsGridWidth), m_fleetViews->listPanel()->widthsText());
    m_config.write(QLatin1String(ConfigKeys::GpsGridPos), m_fleetViews->listPanel()->positionsText());
}

// Does nothing unless logged in. Supervision stops before the connection is closed on purpose, and
// the list request goes last because it belongs on the new connection. The login state itself is
// kept.
void Tfrmmain::refreshVehicleList()
{
    if (!m_state.loggedIn)
        return;
    m_monitor->stopSupervision();
    m_fleet->clearForRefresh();
    m_monitor->close();
    m_monitor->connectMonitor(m_state.serverAddress, m_state.monitorPort);
    m_monitor->sendLine(MonitorLink::listRefreshLine(m_cipher, m_state.userName, m_state.password));
}

void Tfrmmain::reloadServerSettings()
{
    m_state.reloadServer(m_config.read(QLatin1String(ConfigKeys::ServerIp)),
                         m_config.read(QLatin1String(ConfigKeys::DbServerPort)),
                         m_config.read(QLatin1String(ConfigKeys::ServerPort)));
    // Taken from m_state after its reload, not from the raw configuration text, so the order of
    // these two calls matters.
    m_settings.setPlaceholders(m_state.serverAddress, m_state.queryPort, m_state.monitorPort);
}

// Both values are hex digits, so they can stand in the URL without percent-encoding.
QString Tfrmmain::credentialsQuery() const
{
    return QStringLiteral("UserName=") + m_cipher.encryptToHex(m_state.userName) + QStringLiteral("&PassWord=")
           + m_cipher.encryptToHex(m_state.password);
}

// Shared by switchUser() and the login sequence. Clearing loggedIn makes refreshVehicleList() and
// refreshSettings() refuse from here on. The fleet is emptied only after the link that feeds it
// has been closed.
void Tfrmmain::stopSession()
{
    m_monitor->stopSupervision();
    m_state.loggedIn = false;
    m_fleet->setLoggedIn(false);
    hide();
    m_monitor->close();
    m_fleet->clear();
    m_settings.clear();
}

// Returns only when the sequence has an outcome. Anything but Success skips succeed(), so the
// saved name and password are not rewritten.
LoginOutcome Tfrmmain::login(const QString &userName, const QString &password, bool rememberPassword)
{
    const LoginOutcome outcome = m_loginSequence->run(userName, password);
    if (outcome.kind == LoginOutcome::Kind::Success)
        succeed(userName, password, rememberPassword);
    return outcome;
}

void Tfrmmain::succeed(const QString &userName, const QString &password, bool rememberPassword)
{
    m_fleet->setLoggedIn(true);
    m_fleet->setUserLevel(m_state.userLevel);
    m_fleet->sortVehicles(1, true);
    m_fleet->sortTree();
    // The resolver must see the settings of this login before the next line enables lookups.
    updateAddressContext();
    m_fleet->setAddressLookupEnabled(true);
    // Settings applied after login that belong to this window; map kind and alarm options are
    // applied by their features on loggedIn().
    const QSignalBlocker b1(m_autoPos), b2(m_showToMap), b3(m_alarmReplay);
    // With signals blocked, setChecked() neither writes the value back to the configuration nor
    // reaches the fleet, which is why setAutoPosition() is called by hand below.
    m_autoPos->setChecked(m_config.read(QLatin1String(ConfigKeys::AutoPos), QStringLiteral("0")) == QLatin1String("1"));
    m_showToMap->setChecked(m_config.read(QLatin1String(ConfigKeys::ShowToMap), QStringLiteral("0")) == QLatin1String("1"));
    // On unless the stored text is exactly "0", so an empty value also checks it; the two options
    // above need an exact "1".
    m_alarmReplay->setChecked(m_config.read(QLatin1String(ConfigKeys::AlarmReplay)) != QLatin1String("0"));
    m_fleet->setAutoPosition(m_autoPos->isChecked());
    // Without a window manager showMaximized() only sets the state; fill the screen anyway.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
    m_config.write(QLatin1String(ConfigKeys::UserName), m_cipher.encryptToHex(userName));
    // Without the remember option an empty text is written, which replaces a password saved by an
    // earlier login.
    m_config.write(QLatin1String(ConfigKeys::Password), rememberPassword ? m_cipher.encryptToHex(password) : QString());
    setStatus(QStringLiteral("状态：正常"));
    // Emitted last, when fleet, options and stored name are ready. The signal blockers live until
    // this method returns, so a directly connected listener that changes one of the three boxes
    // triggers no toggled handler.
    Q_EMIT loggedIn();
}

// The signal comes after stopSession(), so its receivers find this window hidden and the session's
// data already emptied.
void Tfrmmain::switchUser()
{
    m_state.userName.clear();
    m_state.password.clear();
    m_state.reconnectCount = 0;
    stopSession();
    Q_EMIT userSwitched();
}

bool Tfrmmain::refreshSettings()
{
    if (!m_state.loggedIn)
        return false;
    // Dropped before the request, so an unreachable or refusing service leaves the settings empty
    // until a later refresh or login fills them.
    m_settings.clear();
    const QByteArray reply =
        http::getBytes(m_state.queryServiceUrl + QStringLiteral("?QueryNum=Q001&") + credentialsQuery());
    // An empty reply counts as no connection; a refusal that did arrive is shown with the
    // service's own text instead.
    if (reply.isEmpty()) {
        appdialogs::loginError(this, QStringLiteral("无法连接到服务器，网络出现异常"));
        return false;
    }
    const xmlreply::SettingsReply parsed = xmlreply::parseSettingsReply(reply);
    if (parsed.refused()) {
        appdialogs::prompt(this, parsed.msg);
        return false;
    }
    // Each pair becomes one entry with a lower-case name: name "MapKind" with text "3" is stored
    // as "mapkind=3".
    for (const auto &[name, text] : parsed.settings)
        m_settings.append(name.toLower() + u'=' + text);
    // Saves the same entry format that startupFiles() loads again through appendAll().
    UserSettingsFile(m_programDir, m_cipher).save(m_state.userName, m_settings.entries());
    updateAddressContext();
    return true;
}

// Empty means unknown here, so a setting whose real value is empty causes a refresh at each call.
// That refresh replaces all settings and may show a dialog. The result is still empty when the
// refresh fails or the service does not send the name.
QString Tfrmmain::settingWithRefresh(const QString &name)
{
    QString value = m_settings.lookupSetting(name);
    if (value.isEmpty() && refreshSettings())
        value = m_settings.lookupSetting(name);
    return value;
}

// The resolver sees changes to m_settings only after this call, so code that changes them must
// call it. The combo box is read here because widgets may be used only on the main thread.
void Tfrmmain::updateAddressContext()
{
    QMutexLocker lock(&m_addressContext->mutex);
    m_addressContext->settings = m_settings;
    m_addressContext->selectedService = m_posUrl->currentText();
}

void Tfrmmain::setStatus(const QString &text)
{
    m_status->setText(text);
}

void Tfrmmain::closeEvent(QCloseEvent *event)
{
    // A further close event, such as one sent while quit() closes the windows, must neither ask
    // again nor repeat the teardown.
    if (m_exiting) {
        event->accept();
        return;
    }
    if (m_askOnClose
        && appdialogs::prompt(this, QStringLiteral("确定退出系统吗？"), QMessageBox::Warning) != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    // Set before the signal goes out, so a close() called by a listener takes the short path
    // above.
    m_exiting = true;
    saveColumnLayout();
    // Listeners run while the connection is still open and the fleet still filled; both are taken
    // down right after.
    Q_EMIT exiting();
    m_monitor->stopSupervision();
    m_monitor->close();
    m_fleet->clear();
    m_settings.clear();
    event->accept();
    // Ends the event loop even when other windows are still open and closing this one alone would
    // not.
    QCoreApplication::quit();
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // True at the first show, when the list is empty. The selection made below then keeps it
    // false, so later shows do not fill the list again.
    if (m_picSize->currentIndex() < 0 || m_picSize->count() == 0) {
        m_picSize->clear();
        m_picSize->addItems({QStringLiteral("小"), QStringLiteral("中"), QStringLiteral("大"), QStringLiteral("最大")});
    }
    // Runs at each show, so both boxes return to index 2; for the picture size that is the third
    // entry, "大".
    m_picSize->setCurrentIndex(2);
    m_fleetViews->listPanel()->stateBox()->setCurrentIndex(2);
}

// Matches the exact caption, including the two spaces in "关  闭", so changing a caption in
// buildUi() breaks its lookup. Only toolbar buttons are searched, not menu entries; an unknown
// caption gives nullptr.
QAction *Tfrmmain::action(const QString &caption) const
{
    for (QAction *a : m_toolBar->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

QCheckBox *Tfrmmain::optionBox(const QString &caption, const char *key, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    const QString k = QLatin1String(key);
    // Connected before any state is set, so setChecked() in code also writes the configuration
    // when it changes the box, unless signals are blocked as in succeed(). The key is captured as
    // a QString copy.
    connect(box, &QCheckBox::toggled, this,
            [this, k](bool on) { m_config.write(k, on ? QStringLiteral("1") : QStringLiteral("0")); });
    return box;
}

QWidget *Tfrmmain::buildOptionsPage()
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
    // The only option restored before login; the other three boxes stay unchecked until succeed()
    // reads their values.
    m_showDlg->setChecked(m_config.read(QLatin1String(ConfigKeys::ShowDlg), QStringLiteral("0")) == QLatin1String("1"));
    connect(m_showDlg, &QCheckBox::toggled, this, [this](bool on) {
        // Null until the constructor has created the notifier, which happens after this page is
        // built.
        if (m_notifier)
            m_notifier->setPopupEnabled(on);
    });
    for (QWidget *w : std::initializer_list<QWidget *>{sizeLabel, m_picSize, urlLabel, m_posUrl, m_showToMap,
                                                        m_alarmReplay, m_showDlg, m_autoPos})
        layout->addWidget(w);
    layout->addStretch(1);
    return page;
}

void Tfrmmain::buildUi()
{
    m_toolBar = addToolBar(QStringLiteral("main"));
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    // Only "切换用户" and "关  闭" start enabled, the two buttons whose handlers are connected here.
    const auto add = [&](const QString &caption, QStyle::StandardPixmap p, bool enabled) {
        QAction *a = m_toolBar->addAction(icon(p), caption);
        a->setEnabled(enabled);
        return a;
    };
    QAction *stats = add(QStringLiteral("统计查询"), QStyle::SP_FileDialogDetailedView, false);
    auto *statsMenu = new QMenu(this);
    for (const char *item : {"轨迹回放", "历史图片", "里程统计", "警情查询", "日志查询", "司机插卡查询"})
        statsMenu->addAction(QString::fromUtf8(item));
    stats->setMenu(statsMenu);
    add(QStringLiteral("车辆定位"), QStyle::SP_DialogApplyButton, false);
    add(QStringLiteral("车辆跟踪"), QStyle::SP_ArrowForward, false);
    add(QStringLiteral("抓拍图像"), QStyle::SP_ComputerIcon, false);
    add(QStringLiteral("语音调度"), QStyle::SP_MediaVolume, false);
    add(QStringLiteral("区域查车"), QStyle::SP_FileDialogContentsView, false)->setToolTip(QStringLiteral("仅适用51地图"));
    add(QStringLiteral("解除警情"), QStyle::SP_MessageBoxWarning, false);
    add(QStringLiteral("系统设置"), QStyle::SP_FileDialogInfoView, false);
    connect(add(QStringLiteral("切换用户"), QStyle::SP_BrowserReload, true), &QAction::triggered, this,
            &Tfrmmain::switchUser);
    connect(add(QStringLiteral("关  闭"), QStyle::SP_DialogCloseButton, true), &QAction::triggered, this,
            &QWidget::close);
    add(QStringLiteral("更换外观"), QStyle::SP_DirHomeIcon, false);
    QAction *maps = add(QStringLiteral("切换地图"), QStyle::SP_DirIcon, false);
    auto *mapMenu = new QMenu(this);
    for (const char *item : {"51地图", "谷歌地图", "MapInfo地图", "MapAbc", "百度地图", "高德地图"})
        mapMenu->addAction(QString::fromUtf8(item));
    // Hidden by position, so reordering the list above would hide other entries. They stay in the
    // menu, which keeps the later indexes: the fifth entry is still at 4.
    mapMenu->actions().at(1)->setVisible(false);
    mapMenu->actions().at(3)->setVisible(false);
    maps->setMenu(mapMenu);
    add(QStringLiteral("围栏管理"), QStyle::SP_DialogResetButton, false)->setToolTip(QStringLiteral("仅适用51地图"));
    // Runs after the menus are attached, because a->menu() decides which buttons open their menu
    // on a plain click.
    for (QAction *a : m_toolBar->actions()) {
        if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(a))) {
            // Reachable with Tab like every other control.
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(a->text());
            if (a->menu())
                button->setPopupMode(QToolButton::InstantPopup);
        }
    }

    // Left side bar.
    m_sideTabs = new QTabWidget;
    m_sideTabs->setObjectName(QStringLiteral("sideTabs"));
    // This page and the city page get empty layouts; the constructor and startupFiles() add the
    // panels through layout().
    m_groupPage = new QWidget;
    m_groupPage->setLayout(new QVBoxLayout);
    m_groupPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_cityPage = new QWidget;
    m_cityPage->setLayout(new QVBoxLayout);
    m_cityPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_sideTabs->addTab(m_groupPage, QStringLiteral("分组"));
    m_sideTabs->addTab(buildOptionsPage(), QStringLiteral("功能选项"));
    m_sideTabs->addTab(m_cityPage, QStringLiteral("城市地图"));

    // Map area with its toolbar and the overspeed ticker.
    auto *mapPanel = new QWidget;
    auto *mapLayout = new QVBoxLayout(mapPanel);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    auto *mapBar = new QToolBar(mapPanel);
    mapBar->setObjectName(QStringLiteral("mapToolBar"));
    for (const char *caption : {"放大", "缩小", "全图", "测距", "清除", "保存", "刷新", "打开"})
        mapBar->addAction(QString::fromUtf8(caption))->setEnabled(false);
    mapBar->addSeparator();
    mapBar->addWidget(new QLabel(QStringLiteral("超速报警车辆："), mapBar));
    m_mapArea = new QWidget;
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    m_mapArea->setLayout(new QVBoxLayout);
    m_mapArea->layout()->setContentsMargins(0, 0, 0, 0);
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the colour set below would not show.
    m_mapArea->setAutoFillBackground(true);
    QPalette pal = m_mapArea->palette();
    pal.setColor(QPalette::Window, QColor(0xe8, 0xec, 0xf0));
    m_mapArea->setPalette(pal);
    mapLayout->addWidget(mapBar);
    mapLayout->addWidget(m_mapArea, 1);

    // Bottom panel.
    m_bottomTabs = new QTabWidget;
    m_bottomTabs->setObjectName(QStringLiteral("bottomTabs"));
    m_monitorPage = new QWidget;
    m_monitorPage->setLayout(new QVBoxLayout);
    m_monitorPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_alarmPage = new QWidget;
    m_alarmPage->setLayout(new QVBoxLayout);
    m_alarmPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_picturePage = new QWidget;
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
    // Extra height goes to the map side, as the bottom tabs keep stretch 0.
    right->setStretchFactor(0, 1);
    right->setSizes({416, 225});
    auto *main = new QSplitter(Qt::Horizontal);
    main->addWidget(m_sideTabs);
    main->addWidget(right);
    main->setStretchFactor(1, 1);
    // The two widths add up to 1359, the window width set by resize() below.
    main->setSizes({272, 1087});
    // The window takes ownership of the splitter and, through it, of the panels and tabs created
    // without a parent above.
    setCentralWidget(main);

    m_status = new QLabel(QStringLiteral("状态：连接断开"));
    m_status->setObjectName(QStringLiteral("statusPanel"));
    m_status->setMinimumWidth(260);
    statusBar()->addWidget(m_status);
    resize(1359, 720);
}

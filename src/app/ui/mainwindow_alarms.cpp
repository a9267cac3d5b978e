// The main window's share of alarms and terminal commands: the alarm window and its tab, the
// overspeed ticker, the alarm sound, the command buttons, the pop-up menu's command entries,
// the options window, the parameter answers and the duty check.
#include "alarms/alarmlistmodel.h"
#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarmoptionspage.h"
#include "alarms/ui/alarmwindow.h"
#include "alarms/ui/overspeedticker.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "app/ui/vehiclecommands.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/asynccall.h"
#include "link/httpclient.h"
#include "link/serversettings.h"
#include "platform/alarmsound.h"
#include "queries/querycontext.h"
#include "queries/ui/dutycheckanswerdialog.h"
#include "service/addresslookup.h"
#include "widgets/appdialogs.h"
#include "widgets/dialogrunner.h"
#include "widgets/optionsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QToolBar>

namespace {
QString vehicleIdOf(const FleetModel &fleet, const QString &deviceNo, const QString &plate)
{
    if (const VehicleRecord *v = fleet.vehicleByDevice(deviceNo); v && !v->vehicleId.isEmpty())
        return v->vehicleId;
    for (const VehicleRecord *v : fleet.vehicles()) {
        if (v->plate == plate && !v->vehicleId.isEmpty())
            return v->vehicleId;
    }
    return {};
}
} // namespace

// What the main window keeps for this feature.
class AlarmsWiring : public QObject
{
public:
    using QObject::QObject;
    AlarmMonitor monitor;
    platform::AlarmSound sound;
    QPointer<AlarmWindow> window;
    OverspeedTicker *ticker = nullptr;
    VehicleCommands *commands = nullptr;
    OptionsDialog *options = nullptr;
    QPointer<DutyCheckAnswerDialog> dutyCheck;
};

VehicleCommands *MainWindow::vehicleCommands() const
{
    return m_alarms->commands;
}

OptionsDialog *MainWindow::optionsWindow() const
{
    return m_alarms->options;
}

void MainWindow::wireAlarms()
{
    m_alarms = new AlarmsWiring(this);
    AlarmsWiring *a = m_alarms;
    Session &session = m_session;
    ConfigStore &config = session.config();
    AlarmMonitor &monitor = a->monitor;
    monitor.setSoundPlayer(&a->sound);
    monitor.setSoundFile(QDir(session.programDir()).filePath(QStringLiteral("sound/alarm.wav")));

    // The ticker takes the place of the plain label. A tool bar shows its widgets through their
    // actions: hiding the label itself would leave it on the bar.
    for (QAction *entry : m_mapBar->actions()) {
        const auto *label = qobject_cast<QLabel *>(m_mapBar->widgetForAction(entry));
        if (label && label->text() == u"超速报警车辆：")
            entry->setVisible(false);
    }
    a->ticker = new OverspeedTicker(m_mapBar);
    m_mapBar->addWidget(a->ticker);
    connect(&monitor, &AlarmMonitor::overspeedChanged, a->ticker, &OverspeedTicker::setText);

    a->commands = new VehicleCommands(session, m_fleetViews, this);
    VehicleCommands *commands = a->commands;
    const auto wire = [this](const QString &caption, auto slot) {
        if (QAction *action = this->action(caption)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, m_alarms, slot);
        }
    };
    wire(QStringLiteral("车辆定位"), [commands] { commands->locate(); });
    wire(QStringLiteral("车辆跟踪"), [commands] { commands->track(); });
    wire(QStringLiteral("语音调度"), [commands] { commands->dispatchMessage(); });
    wire(QStringLiteral("解除警情"), [commands] { commands->clearAlarm(); });
    connect(m_fleetViews->listPanel(), &VehicleListPanel::toolCommand, a,
        [commands](const QString &entry) {
            if (entry == u"车辆定位")
                commands->locate();
        });
    connect(m_fleetViews, &FleetViews::menuCommand, a,
        [commands](const FleetMenuRequest &r) { commands->runMenuEntry(r); });
    connect(session.dispatcher(), &Dispatcher::parameterResult, commands,
        &VehicleCommands::showParameterResult);

    // The options window, with the alarm page; other pages are added by their features.
    a->options = new OptionsDialog(this);
    const auto kindsUrl = [this] { return queryContext().service().alarmKinds().url; };
    a->options->addPage(QStringLiteral("警  情"),
        new AlarmOptionsPage(config, kindsUrl, [this](const QString &kinds, bool soundOn) {
            m_alarms->monitor.setKindsText(kinds);
            m_alarmReplay->setChecked(soundOn);
            m_alarms->monitor.setSoundOn(soundOn);
        }));
    wire(QStringLiteral("系统设置"), [a] { a->options->open(); });

    connect(m_alarmReplay, &QCheckBox::toggled, a, [a](bool on) { a->monitor.setSoundOn(on); });

    // The alarm window in the mode `alarmshow` chooses; a window of the other mode is replaced.
    const auto ensureWindow = [this]() -> AlarmListModel * {
        AlarmsWiring *a = m_alarms;
        const bool docked = a->monitor.docked();
        if (a->window && a->window->isDocked() != docked)
            delete a->window;
        if (!a->window) {
            auto *w = new AlarmWindow(docked, docked ? m_alarmPage : this);
            if (docked)
                m_alarmPage->layout()->addWidget(w);
            a->window = w;
            connect(w, &AlarmWindow::stopSoundRequested, a, [a] { a->monitor.stopSound(); });
            connect(w, &AlarmWindow::cancelRowRequested, a,
                [a, w](int row) { a->monitor.cancelRow(*w->model(), row, a->commands->sender()); });
            connect(w, &AlarmWindow::cancelAllRequested, a,
                [a, w] { a->monitor.cancelAll(*w->model(), a->commands->sender()); });
            connect(w, &AlarmWindow::dispatchRequested, a, [this, a, w] {
                DispatchMessageDialog *dialog = a->commands->messageDialog();
                if (dialogrunner::exec(dialog) != QDialog::Accepted || !w)
                    return;
                a->monitor.dispatchToChecked(
                    *w->model(), dialog->messageText(), m_session.cipher(), a->commands->sender());
            });
            connect(w, &AlarmWindow::vehicleActivated, this, &MainWindow::showVehicleOnMap);
            connect(w, &AlarmWindow::vehicleRecordRequested, this,
                [this](const QString &deviceNo, const QString &plate) {
                    // The record window reads by vehicle id; an alarm row knows the vehicle by
                    // its device number (and plate, should the device have been renumbered).
                    const QString id = vehicleIdOf(*m_session.fleet(), deviceNo, plate);
                    if (id.isEmpty()) {
                        appdialogs::show(this,
                            {QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("车辆") + plate
                                    + QStringLiteral("已不在车辆列表中，无法打开车辆信息"),
                                QMessageBox::Ok});
                        return;
                    }
                    openVehicleRecord(id);
                });
            connect(
                w, &AlarmWindow::placeNeeded, a, [this, w](quint64 rowId, double lon, double lat) {
                    // Looked up on a worker: the window stays responsive; the row may be gone by
                    // then.
                    const ServerSettings settings = m_session.settings();
                    const QString service = m_posUrl->currentText();
                    runAsync<QString>(
                        w,
                        [settings, service, lon, lat] {
                            return resolveAddress(settings, service, lon, lat, &httpGet);
                        },
                        [w, rowId](const QString &place) { w->model()->setPlace(rowId, place); });
                });
        }
        return a->window->model();
    };
    const auto showWindow = [a] {
        if (a->window && !a->window->isVisible())
            a->window->show();
    };
    monitor.setWindowHooks(ensureWindow, showWindow);

    FleetModel *fleet = session.fleet();
    connect(fleet, &FleetModel::alarmRaised, a, [a, fleet](const QString &deviceNo) {
        if (const VehicleRecord *v = fleet->vehicleByDevice(deviceNo))
            a->monitor.raise(*v);
    });
    connect(fleet, &FleetModel::vehicleListComplete, a, [a] { a->monitor.listComplete(); });
    // The alarm options of a login, read once as the server accepts it: the list that follows the
    // reply arrives while the login still waits, and its alarms already go by them.
    connect(
        session.dispatcher(), &Dispatcher::loginReplied, a, [a, &config](const LoginReply &reply) {
            if (reply.result != 2)
                return;
            a->monitor.setDocked(config.read(QLatin1String(ConfigKeys::AlarmShow)) != u"0");
            a->monitor.setKindsText(config.read(QLatin1String(ConfigKeys::AlarmType),
                QString::fromUtf8(ConfigDefaults::AlarmType)));
            a->monitor.setReuseRows(config.read(QLatin1String(ConfigKeys::AlarmInfoAdd)) != u"0");
            a->monitor.setSoundOn(config.read(QLatin1String(ConfigKeys::AlarmReplay)) != u"0");
        });
    connect(&session, &Session::loggedIn, a, [a] { a->ticker->scrollTimer()->start(); });
    connect(&session, &Session::userSwitched, a, [a] { delete a->window; });

    // The duty check: one answer window for the program's life.
    connect(
        session.dispatcher(), &Dispatcher::stationCheck, a, [this, a](const StationCheck &check) {
            if (!a->dutyCheck) {
                a->dutyCheck = new DutyCheckAnswerDialog(
                    m_session.cipher(),
                    [this](const QString &line) { return m_session.sendLine(line); }, this);
            }
            a->dutyCheck->request(check);
        });
}

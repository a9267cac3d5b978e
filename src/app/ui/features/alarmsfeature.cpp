#include "app/ui/features/alarmsfeature.h"

#include "alarms/alarmlistmodel.h"
#include "alarms/ui/alarmoptionspage.h"
#include "alarms/ui/alarmwindow.h"
#include "alarms/ui/overspeedticker.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "commands/ui/vehiclecommands.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "link/serversettings.h"
#include "link/userscope.h"
#include "queries/querycontext.h"
#include "service/addresslookup.h"
#include "widgets/appdialogs.h"
#include "widgets/dialogrunner.h"
#include "widgets/optionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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

AlarmsFeature::AlarmsFeature(const MainShell &shell, VehicleCommands *commands, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_commands(commands)
{
    Session &session = shell.session;
    m_monitor.setSoundPlayer(&m_sound);
    m_monitor.setSoundFile(QDir(session.programDir()).filePath(QStringLiteral("sound/alarm.wav")));

    // The ticker takes the place of the plain label. A tool bar shows its widgets through their
    // actions: hiding the label itself would leave it on the bar.
    if (shell.overspeedLabel)
        shell.overspeedLabel->setVisible(false);
    m_ticker = new OverspeedTicker(shell.mapBar);
    shell.mapBar->addWidget(m_ticker);
    connect(&m_monitor, &AlarmMonitor::overspeedChanged, m_ticker, &OverspeedTicker::setText);

    ConfigStore &config = session.config();
    const auto kindsRequest = [shell] { return shell.queryContext().service().alarmKinds(); };
    shell.options->addPage(QStringLiteral("警  情"),
        new AlarmOptionsPage(config, kindsRequest, [this](const QString &kinds, bool soundOn) {
            m_monitor.setKindsText(kinds);
            m_shell.alarmReplay->setChecked(soundOn);
            m_monitor.setSoundOn(soundOn);
        }));
    connect(shell.alarmReplay, &QCheckBox::toggled, this,
        [this](bool on) { m_monitor.setSoundOn(on); });

    m_monitor.setWindowHooks([this] { return ensureWindow(); },
        [this] {
            if (m_window && !m_window->isVisible())
                m_window->show();
        });

    FleetModel *fleet = session.fleet();
    connect(fleet, &FleetModel::alarmsRaised, this, [this](const RaisedAlarms &alarms) {
        for (const VehicleRecord &v : alarms)
            m_monitor.raise(v);
    });
    connect(fleet, &FleetModel::vehicleListComplete, this, [this] { m_monitor.listComplete(); });
    // The alarm options of a login, read once as the server accepts it: the list that follows the
    // reply arrives while the login still waits, and its alarms already go by them.
    connect(session.dispatcher(), &Dispatcher::loginReplied, this, [this](const LoginReply &r) {
        if (r.result == 2)
            applyLoginOptions();
    });
    connect(&session, &Session::loggedIn, this, [this] { m_ticker->scrollTimer()->start(); });
}

void AlarmsFeature::applyLoginOptions()
{
    const ConfigStore &config = m_shell.session.config();
    m_monitor.setDocked(config.read(QLatin1String(ConfigKeys::AlarmShow)) != u"0");
    m_monitor.setKindsText(config.read(
        QLatin1String(ConfigKeys::AlarmType), QString::fromUtf8(ConfigDefaults::AlarmType)));
    m_monitor.setReuseRows(config.read(QLatin1String(ConfigKeys::AlarmInfoAdd)) != u"0");
    m_monitor.setSoundOn(config.read(QLatin1String(ConfigKeys::AlarmReplay)) != u"0");
}

AlarmListModel *AlarmsFeature::ensureWindow()
{
    const bool docked = m_monitor.docked();
    if (m_window && m_window->isDocked() != docked)
        delete m_window;
    if (m_window)
        return m_window->model();
    // The user's alarms go with the user.
    auto *w = m_shell.session.userScope()->hold(
        new AlarmWindow(docked, docked ? m_shell.alarmPage : m_shell.window));
    if (docked)
        m_shell.alarmPage->layout()->addWidget(w);
    m_window = w;
    connect(w, &AlarmWindow::stopSoundRequested, this, [this] { m_monitor.stopSound(); });
    connect(w, &AlarmWindow::cancelRowRequested, this,
        [this, w](int row) { m_monitor.cancelRow(*w->model(), row, m_commands->sender()); });
    connect(w, &AlarmWindow::cancelAllRequested, this,
        [this, w] { m_monitor.cancelAll(*w->model(), m_commands->sender()); });
    connect(w, &AlarmWindow::dispatchRequested, this, [this, w] {
        // The window may go while the dialog is open (a user switch, the docking option).
        const QPointer<AlarmWindow> window(w);
        DispatchMessageDialog *dialog = m_commands->messageDialog();
        if (dialogrunner::exec(dialog) != QDialog::Accepted || !window)
            return;
        m_monitor.dispatchToChecked(*window->model(), dialog->messageText(),
            m_shell.session.cipher(), m_commands->sender());
    });
    connect(w, &AlarmWindow::vehicleActivated, this, &AlarmsFeature::vehicleShowRequested);
    connect(w, &AlarmWindow::vehicleRecordRequested, this, &AlarmsFeature::openRecordOf);
    connect(w, &AlarmWindow::placeNeeded, this, &AlarmsFeature::lookUpPlace);
    return w->model();
}

void AlarmsFeature::openRecordOf(const QString &deviceNo, const QString &plate)
{
    // The record window reads by vehicle id; an alarm row knows the vehicle by its device number
    // (and plate, should the device have been renumbered).
    const QString id = vehicleIdOf(*m_shell.session.fleet(), deviceNo, plate);
    if (id.isEmpty()) {
        appdialogs::show(m_shell.window,
            {QMessageBox::Information, QStringLiteral("提示"),
                QStringLiteral("车辆") + plate
                    + QStringLiteral("已不在车辆列表中，无法打开车辆信息"),
                QMessageBox::Ok});
        return;
    }
    Q_EMIT vehicleRecordRequested(id);
}

void AlarmsFeature::lookUpPlace(quint64 rowId, double lon, double lat)
{
    // Looked up on a worker: the window stays responsive; the row may be gone by then.
    AlarmWindow *w = m_window;
    if (!w)
        return;
    const ServerSettings settings = m_shell.session.settings();
    const QString service = m_shell.addressServices->currentText();
    addresslookup::lookUp(w, settings, service, lon, lat,
        [w, rowId](const QString &place) { w->model()->setPlace(rowId, place); });
}

#include "app/ui/features/queriesfeature.h"

#include "app/session.h"
#include "app/ui/macregistrationdialog.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/userscope.h"
#include "queries/querycontext.h"
#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/drivercardquerywindow.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/operationlogquerywindow.h"
#include "queries/ui/picturequerywindow.h"
#include "queries/ui/unitrecordwindow.h"
#include "queries/ui/userlistwindow.h"
#include "queries/ui/vehiclerecordwindow.h"

#include <functional>

QueriesFeature::QueriesFeature(const MainShell &shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
    // Query windows have no owner (they may lie behind the main window); the log window keeps
    // the main window as its owner.
    QWidget *window = shell.window;
    const std::pair<MainAction, std::function<QWidget *(const QueryContext &)>> queries[] = {
        {MainAction::PictureQuery, [](const QueryContext &c) { return new PictureQueryWindow(c); }},
        {MainAction::MileageQuery, [](const QueryContext &c) { return new MileageQueryWindow(c); }},
        {MainAction::AlarmQuery, [](const QueryContext &c) { return new AlarmQueryWindow(c); }},
        {MainAction::OperationLogQuery,
            [window](const QueryContext &c) { return new OperationLogQueryWindow(c, window); }},
        {MainAction::DriverCardQuery,
            [](const QueryContext &c) { return new DriverCardQueryWindow(c); }},
    };
    for (const auto &[id, make] : queries)
        shell.actions.bind(id, this, [this, make] { open(make(m_shell.queryContext())); });
    if (QAction *stats = shell.actions[MainAction::Statistics])
        stats->setEnabled(true);

    FleetViews *views = shell.fleetViews;
    connect(views, &FleetViews::vehicleRecordRequested, this, &QueriesFeature::openVehicleRecord);
    // "属性" opens a window of its own each time: to edit over the tree, to look at over the list.
    connect(views, &FleetViews::vehiclePropertiesRequested, this,
        [this](const QString &id) { openVehicleWindow(id, VehicleRecordWindow::Mode::Edit); });
    connect(views, &FleetViews::vehicleInfoRequested, this,
        [this](const QString &id) { openVehicleWindow(id, VehicleRecordWindow::Mode::ReadOnly); });
    connect(views, &FleetViews::companyRecordRequested, this, [this](const QString &id) {
        auto *w = new UnitRecordWindow(m_shell.queryContext());
        open(w);
        w->load(id);
    });
    connect(views->listPanel(), &VehicleListPanel::toolCommand, this,
        [this](ListTool tool, const QString &deviceNo) {
            if (tool != ListTool::VehicleInfo)
                return;
            const VehicleRecord *v = m_shell.session.fleet()->vehicleByDevice(deviceNo);
            if (v && !v->vehicleId.isEmpty())
                openVehicleWindow(v->vehicleId, VehicleRecordWindow::Mode::ReadOnly);
        });
    connect(views, &FleetViews::menuCommand, this, &QueriesFeature::runMenuEntry);
}

QWidget *QueriesFeature::keep(QWidget *w)
{
    return m_shell.session.userScope()->hold(w);
}

void QueriesFeature::open(QWidget *w)
{
    keep(w);
    w->show();
    w->raise();
    w->activateWindow();
}

void QueriesFeature::openVehicleWindow(const QString &vehicleId, VehicleRecordWindow::Mode mode)
{
    auto *w = new VehicleRecordWindow(m_shell.queryContext(), mode);
    keep(w)->show();
    w->load(vehicleId);
}

void QueriesFeature::runMenuEntry(const FleetMenuRequest &r)
{
    if (r.id == FleetMenuEntry::AddVehicle) {
        auto *w = new VehicleRecordWindow(m_shell.queryContext());
        w->setWindowModality(Qt::ApplicationModal);
        open(w);
    } else if (r.id == FleetMenuEntry::AddUnit) {
        if (!m_newUnitWindow)
            m_newUnitWindow = new UnitRecordWindow(m_shell.queryContext());
        open(m_newUnitWindow);
    } else if (r.id == FleetMenuEntry::UserManagement) {
        if (!m_userList) {
            m_userList = new UserListWindow(m_shell.queryContext());
            connect(m_userList, &UserListWindow::macRequested, this, [this] {
                auto *mac = new MacRegistrationDialog(m_shell.session, m_userList);
                mac->setAttribute(Qt::WA_DeleteOnClose);
                mac->open();
            });
        }
        open(m_userList);
    }
}

void QueriesFeature::openVehicleRecord(const QString &vehicleId)
{
    if (!m_carWindow) {
        m_carWindow = new VehicleRecordWindow(m_shell.queryContext());
        keep(m_carWindow)->show();
    }
    m_carWindow->load(vehicleId);
    m_carWindow->raise();
    m_carWindow->activateWindow();
}

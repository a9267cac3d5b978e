// MainWindow: the history queries of "统计查询", the vehicle and unit records and the user
// administration, opened from the toolbar, the list toolbar and the fleet pop-up menu.
#include "app/session.h"
#include "app/ui/macregistrationdialog.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "queries/querycontext.h"
#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/drivercardquerywindow.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/operationlogquerywindow.h"
#include "queries/ui/picturequerywindow.h"
#include "queries/ui/unitrecordwindow.h"
#include "queries/ui/userlistwindow.h"
#include "queries/ui/vehiclerecordwindow.h"

#include <QAction>
#include <QComboBox>
#include <functional>

// Gathers what a query window needs at the time it is opened. The platforms and the address
// service are read now, so a later change reaches only contexts built after it, while the fleet
// and the session are shared by pointer.
QueryContext MainWindow::queryContext() const
{
    QueryContext c;
    c.access = QueryAccess::from(
        m_session.state(), m_session.settings(), m_session.cipher(), m_session.programDir());
    c.cipher = m_session.cipher();
    c.fleet = m_session.fleet();
    Session *session = &m_session;
    c.sendLine = [session](const QString &line) { session->sendLine(line); };
    c.platforms = m_session.config().read(QStringLiteral("platforms"));
    c.addressService = m_posUrl->currentText().trimmed();
    return c;
}

// Remembers a window for closeQueryWindows and returns it so that calls can be chained. Entries
// whose window has been deleted are dropped first, and a window shown again, such as the user
// list, is not entered twice.
QWidget *MainWindow::keepQueryWindow(QWidget *w)
{
    m_queryWindows.removeAll(nullptr);
    if (!m_queryWindows.contains(w))
        m_queryWindows.append(w);
    return w;
}

void MainWindow::closeQueryWindows()
{
    // Their requests carry the credentials of the user who opened them.
    for (const QPointer<QWidget> &w : std::as_const(m_queryWindows)) {
        // A guarded pointer is null once its window has been deleted.
        if (w) {
            w->close();
            // Closing by itself may only hide a window. Deletion is deferred to the event loop, so
            // a window whose own code is still running is not destroyed under it.
            w->deleteLater();
        }
    }
    m_queryWindows.clear();
}

void MainWindow::wireQueries()
{
    connect(&m_session, &Session::userSwitched, this, &MainWindow::closeQueryWindows);
    // Query windows have no owner (they may lie behind the main window); the log window keeps
    // the main window as its owner.
    const auto open = [this](QWidget *w) {
        keepQueryWindow(w);
        w->show();
        w->raise();
        w->activateWindow();
    };
    // The table holds factories, not windows: each click makes a new window with a context built
    // at that moment.
    const std::pair<const char *, std::function<QWidget *()>> queries[] = {
        {"历史图片", [this] { return new PictureQueryWindow(queryContext()); }},
        {"里程统计", [this] { return new MileageQueryWindow(queryContext()); }},
        {"警情查询", [this] { return new AlarmQueryWindow(queryContext()); }},
        {"日志查询", [this] { return new OperationLogQueryWindow(queryContext(), this); }},
        {"司机插卡查询", [this] { return new DriverCardQueryWindow(queryContext()); }},
    };
    for (const auto &[caption, make] : queries) {
        if (QAction *a = action(QString::fromUtf8(caption))) {
            a->setEnabled(true);
            // The factory is copied into the connection because the table is local and gone when
            // this function returns.
            connect(a, &QAction::triggered, this, [open, make = make] { open(make()); });
        }
    }
    if (QAction *stats = action(QStringLiteral("统计查询")))
        stats->setEnabled(true);

    // The window is shown before the record is loaded into it, and each call makes another one,
    // unlike openVehicleRecord, which uses a single window again.
    const auto vehicleWindow = [this](const QString &vehicleId, VehicleRecordWindow::Mode mode) {
        auto *w = new VehicleRecordWindow(queryContext(), mode);
        keepQueryWindow(w)->show();
        w->load(vehicleId);
        return w;
    };
    connect(
        m_fleetViews, &FleetViews::vehicleRecordRequested, this, &MainWindow::openVehicleRecord);
    // "属性" opens a window of its own each time: to edit over the tree, to look at over the list.
    connect(m_fleetViews, &FleetViews::vehiclePropertiesRequested, this,
        [vehicleWindow](const QString &id) { vehicleWindow(id, VehicleRecordWindow::Mode::Edit); });
    connect(
        m_fleetViews, &FleetViews::vehicleInfoRequested, this, [vehicleWindow](const QString &id) {
            vehicleWindow(id, VehicleRecordWindow::Mode::ReadOnly);
        });
    connect(
        m_fleetViews, &FleetViews::companyRecordRequested, this, [this, open](const QString &id) {
            auto *w = new UnitRecordWindow(queryContext());
            open(w);
            w->load(id);
        });
    connect(m_fleetViews->listPanel(), &VehicleListPanel::toolCommand, this,
        [this, vehicleWindow](const QString &entry, const QString &deviceNo) {
            if (entry != u"车辆信息")
                return;
            // The record is looked up by vehicle id, not by device number, so a device without a
            // record or with an empty id opens nothing.
            const VehicleRecord *v = m_session.fleet()->vehicleByDevice(deviceNo);
            if (v && !v->vehicleId.isEmpty())
                vehicleWindow(v->vehicleId, VehicleRecordWindow::Mode::ReadOnly);
        });
    // Handles three entries of the pop-up menu; the camera and map entries arrive on the same
    // signal and fall through here.
    connect(m_fleetViews, &FleetViews::menuCommand, this, [this, open](const FleetMenuRequest &r) {
        if (r.id == FleetMenuEntry::AddVehicle) {
            auto *w = new VehicleRecordWindow(queryContext());
            // Set before the window is shown, since Qt does not apply a change of modality to a
            // visible window.
            w->setWindowModality(Qt::ApplicationModal);
            open(w);
        } else if (r.id == FleetMenuEntry::AddUnit) {
            // This window is kept: choosing the entry again brings the same one forward.
            if (!m_newUnitWindow)
                m_newUnitWindow = new UnitRecordWindow(queryContext());
            open(m_newUnitWindow);
        } else if (r.id == FleetMenuEntry::UserManagement) {
            // The connection belongs to the creation. Made on every opening, it would pile up, and
            // one request would bring up several dialogs.
            if (!m_userList) {
                m_userList = new UserListWindow(queryContext());
                connect(m_userList, &UserListWindow::macRequested, this, [this] {
                    auto *mac = new MacRegistrationDialog(m_session, m_userList);
                    // open() returns at once, so the dialog lives on the heap and deletes itself
                    // when closed.
                    mac->setAttribute(Qt::WA_DeleteOnClose);
                    mac->open();
                });
            }
            open(m_userList);
        }
    });
}

// Shows records one after another in a single window: asking for vehicle A and then B loads B into
// the window that held A.
void MainWindow::openVehicleRecord(const QString &vehicleId)
{
    if (!m_carWindow) {
        m_carWindow = new VehicleRecordWindow(queryContext());
        keepQueryWindow(m_carWindow)->show();
    }
    m_carWindow->load(vehicleId);
    m_carWindow->raise();
    m_carWindow->activateWindow();
}

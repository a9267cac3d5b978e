/*
 * Opens the query, record and user windows from the registered actions and from the signals of the
 * fleet views. The windows are created on demand with the shell's query context and handed to the
 * user's scope through keep(), mostly by way of open(), which also brings them to the front. Some
 * kinds get a new window for each request, while the shared vehicle window, the new unit window
 * and the user list are remembered in QPointers and reused until they are destroyed.
 */
#include "app/ui/features/queriesfeature.h"

#include "app/session.h"
#include "app/ui/macregistrationdialog.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/userscope.h"
#include "queries/querycontext.h"
#include "queries/ui/querywindows.h"
#include "queries/ui/unitrecordwindow.h"
#include "queries/ui/userlistwindow.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "widgets/actionregistry.h"

QueriesFeature::QueriesFeature(const MainShell &shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
    ActionRegistry &actions = shell.actions;
    for (const QueryWindowEntry &q : queryWindows()) {
        // The opener is copied into the handler, which therefore does not depend on the loop's
        // entry. The query context is fetched at the press, not at registration.
        actions.add({.id = QString::fromUtf16(q.id),
                        .caption = QString::fromUtf16(q.caption),
                        .position = q.position,
                        .menu = StatisticsMenuId.toString()},
            this, [this, make = q.open] { open(make(m_shell.queryContext(), m_shell.window)); });
    }
    // The records and the users: administrators, over the tree.
    const auto entry = [&](const char16_t *id, const char16_t *caption, int position,
                           void (QueriesFeature::*run)()) {
        // The enclosing lambda captures by reference but runs only inside this constructor; the
        // connection keeps just the member pointer.
        QAction *a = actions.add({.id = QString::fromUtf16(id),
                                     .caption = QString::fromUtf16(caption),
                                     .place = ActionPlace::FleetPopup,
                                     .section = 2,
                                     .position = position},
            this, run);
        FleetPopupMenu::setShown(a, FleetPopupMenu::TreeOnly, true);
    };
    entry(u"queries.addUnit", u"添加单位", 10, &QueriesFeature::addUnit);
    entry(u"queries.addVehicle", u"添加车辆", 20, &QueriesFeature::addVehicle);
    entry(u"queries.userManagement", u"用户管理", 30, &QueriesFeature::openUserList);

    FleetViews *views = shell.fleetViews;
    connect(views, &FleetViews::vehicleRecordRequested, this, &QueriesFeature::openVehicleRecord);
    // "属性" opens a window of its own each time: to edit over the tree, to look at over the list.
    connect(views, &FleetViews::vehiclePropertiesRequested, this,
        [this](const QString &id) { openVehicleWindow(id, VehicleRecordWindow::Mode::Edit); });
    connect(views, &FleetViews::vehicleInfoRequested, this,
        [this](const QString &id) { openVehicleWindow(id, VehicleRecordWindow::Mode::ReadOnly); });
    connect(views, &FleetViews::companyRecordRequested, this, [this](const QString &id) {
        // A new window for each request, shown first and then filled by id.
        auto *w = new UnitRecordWindow(m_shell.queryContext());
        open(w);
        w->load(id);
    });
    connect(views->listPanel(), &VehicleListPanel::toolCommand, this,
        [this](ListTool tool, const QString &deviceNo) {
            if (tool != ListTool::VehicleInfo)
                return;
            // The tool reports a device number, but the record window loads by vehicle id, so the
            // fleet has to translate. A vehicle that is not in the fleet or has no id opens
            // nothing.
            const VehicleRecord *v = m_shell.session.fleet()->vehicleByDevice(deviceNo);
            if (v && !v->vehicleId.isEmpty())
                openVehicleWindow(v->vehicleId, VehicleRecordWindow::Mode::ReadOnly);
        });
}

// Returns the widget so that a caller can hold and show it in one expression.
QWidget *QueriesFeature::keep(QWidget *w)
{
    return m_shell.session.userScope()->hold(w);
}

void QueriesFeature::open(QWidget *w)
{
    // addUnit() and openUserList() come here again with a window they opened earlier, so hold()
    // must accept a widget it already has.
    keep(w);
    w->show();
    // For a window that is already visible show() changes nothing; raising and activating bring it
    // forward.
    w->raise();
    w->activateWindow();
}

void QueriesFeature::openVehicleWindow(const QString &vehicleId, VehicleRecordWindow::Mode mode)
{
    auto *w = new VehicleRecordWindow(m_shell.queryContext(), mode);
    keep(w)->show();
    w->load(vehicleId);
}

void QueriesFeature::addVehicle()
{
    auto *w = new VehicleRecordWindow(m_shell.queryContext());
    // Set before open(), because Qt applies a modality change only when the window is next shown.
    // Nothing is loaded, as there is no vehicle id yet.
    w->setWindowModality(Qt::ApplicationModal);
    open(w);
}

void QueriesFeature::addUnit()
{
    // While the earlier window exists it is brought forward again with whatever has been typed
    // into it.
    if (!m_newUnitWindow)
        m_newUnitWindow = new UnitRecordWindow(m_shell.queryContext());
    open(m_newUnitWindow);
}

void QueriesFeature::openUserList()
{
    if (!m_userList) {
        m_userList = new UserListWindow(m_shell.queryContext());
        // Connected only when the window is created. Connecting on each opening would bring up
        // several dialogs for one request.
        connect(m_userList, &UserListWindow::macRequested, this, [this] {
            // The user list is the parent, so the dialog cannot outlive it. open() returns at
            // once, and the dialog deletes itself when closed.
            auto *mac = new MacRegistrationDialog(m_shell.session, m_userList);
            mac->setAttribute(Qt::WA_DeleteOnClose);
            mac->open();
        });
    }
    open(m_userList);
}

void QueriesFeature::openVehicleRecord(const QString &vehicleId)
{
    // Held and shown only on creation; later calls load another vehicle into the same window and
    // bring it forward.
    if (!m_carWindow) {
        m_carWindow = new VehicleRecordWindow(m_shell.queryContext());
        keep(m_carWindow)->show();
    }
    m_carWindow->load(vehicleId);
    m_carWindow->raise();
    m_carWindow->activateWindow();
}

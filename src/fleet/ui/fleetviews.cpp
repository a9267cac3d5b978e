/*
 * Joins the vehicle list and the group tree so that choosing a vehicle in one selects it in the
 * other and is announced once. Selection changes and double clicks from the panels come in here
 * and leave as signals carrying a device number or an id. Menu commands call menuRequest() to
 * learn what they concern, which reads the menu's origin and last entry together with the panels'
 * current entries. m_syncing is shared by the two selection handlers and stops one from answering
 * the other.
 */
#include "fleet/ui/fleetviews.h"

#include "fleet/fleetmodel.h"
#include "fleet/grouptreemodel.h"
#include "fleet/ui/fleetpopupmenu.h"
#include "fleet/ui/grouptreepanel.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleet/vehiclelistmodel.h"
#include "widgets/actionregistry.h"

FleetViews::FleetViews(FleetModel *fleet, QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_listModel(new VehicleListModel(fleet, this))
    , m_treeModel(new GroupTreeModel(fleet, this))
    , m_listPanel(new VehicleListPanel(m_listModel))
    , m_treePanel(new GroupTreePanel(m_treeModel))
    , m_menu(new FleetPopupMenu)
{
    // The panel is the context object of these two connections, so they end with it even if it
    // goes before this object.
    connect(fleet, &FleetModel::searchItemsChanged, m_listPanel,
        [this] { m_listPanel->setSearchItems(m_fleet->searchItems()); });
    connect(fleet, &FleetModel::groupChoicesChanged, m_listPanel,
        [this] { m_listPanel->setGroupChoices(m_fleet->groupChoices()); });

    VehicleListView *list = m_listPanel->gpslistview();
    QTreeView *tree = m_treePanel->groupcarlist();
    // The list reports changes of row alone, since moving between cells of one row keeps the
    // vehicle. The tree reports a change of the current index.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &FleetViews::onListSelection);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &FleetViews::onTreeSelection);
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const VehicleRecord *v = m_listModel->vehicleAt(index.row()))
            Q_EMIT vehicleActivated(v->deviceNo);
    });
    connect(tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const GroupNode *n = m_treeModel->nodeAt(index);
        if (n && !n->isGroup)
            Q_EMIT vehicleRecordRequested(n->id);
    });
    // The position arrives in viewport coordinates, so it is mapped through the viewport and not
    // through the view.
    connect(list, &QWidget::customContextMenuRequested, this,
        [this, list](const QPoint &pos) { openMenu(false, list->viewport()->mapToGlobal(pos)); });
    connect(tree, &QWidget::customContextMenuRequested, this,
        [this, tree](const QPoint &pos) { openMenu(true, tree->viewport()->mapToGlobal(pos)); });
}

// The QPointers turn null when a window has already deleted a panel. A panel that still has no
// parent is deleted here, as is the menu, which was created without one.
FleetViews::~FleetViews()
{
    // Panels the main window adopted are deleted with it.
    if (m_listPanel && !m_listPanel->parent())
        delete m_listPanel;
    if (m_treePanel && !m_treePanel->parent())
        delete m_treePanel;
    delete m_menu;
}

VehicleListPanel *FleetViews::listPanel() const
{
    return m_listPanel;
}

GroupTreePanel *FleetViews::treePanel() const
{
    return m_treePanel;
}

FleetPopupMenu *FleetViews::popupMenu() const
{
    return m_menu;
}

void FleetViews::onListSelection()
{
    if (m_syncing)
        return;
    VehicleRecord *v = m_listPanel->currentVehicle();
    if (!v)
        return;
    // A vehicle without a place text has its address requested on selection.
    if (v->place.isEmpty())
        m_fleet->requestAddress(v);
    // A vehicle with an empty id is matched to no tree entry, but its selection is still announced
    // below.
    if (const GroupNode *entry = m_fleet->treeVehicleById(v->vehicleId);
        entry && !v->vehicleId.isEmpty()) {
        // selectNode() changes the tree's current entry, which calls onTreeSelection() before it
        // returns. Without the flag that handler would emit vehicleSelected too, twice for one
        // click.
        m_syncing = true;
        m_treePanel->selectNode(entry);
        m_syncing = false;
    }
    Q_EMIT vehicleSelected(v->deviceNo);
}

void FleetViews::onTreeSelection()
{
    if (m_syncing)
        return;
    const GroupNode *node = m_treePanel->currentNode();
    if (!node || node->isGroup)
        return;
    // Selecting a group, or a vehicle whose device number finds no record, leaves the list as it
    // is and emits nothing.
    if (const VehicleRecord *v = m_fleet->vehicleByDevice(node->deviceNo)) {
        m_syncing = true;
        m_listPanel->selectVehicle(v);
        m_syncing = false;
        Q_EMIT vehicleSelected(v->deviceNo);
    }
}

void FleetViews::showCheckedVehicles()
{
    m_listModel->showOnly(m_fleet->checkedDevices());
}

void FleetViews::openMenu(bool fromTree, const QPoint &globalPos)
{
    // Must come before popup(): it stores the origin that menuRequest() reads later and decides
    // which entries are visible.
    m_menu->prepare(
        fromTree ? FleetPopupMenu::FromTree : FleetPopupMenu::FromList, m_fleet->userLevel());
    m_menu->popup(globalPos);
}

void FleetViews::addMenuEntries(ActionRegistry &registry)
{
    constexpr auto Popup = ActionPlace::FleetPopup;
    QAction *checked = registry.add(
        {QStringLiteral("fleet.showChecked"), QStringLiteral("设置监控车辆"), Popup, 1, 20}, this,
        &FleetViews::showCheckedVehicles);
    // The rule can be set after registering because prepare() reads it anew at each opening. The
    // entries below without a rule appear over both views.
    FleetPopupMenu::setShown(checked, FleetPopupMenu::TreeOnly);
    QAction *columns = registry.add(
        {QStringLiteral("fleet.chooseColumns"), QStringLiteral("设置显示列"), Popup, 1, 30}, this,
        [this] { m_listPanel->chooseColumns(); });
    FleetPopupMenu::setShown(columns, FleetPopupMenu::ListOnly);
    registry.add({QStringLiteral("fleet.properties"), QStringLiteral("属性"), Popup, 2, 40}, this,
        &FleetViews::showProperties);
    registry.add({QStringLiteral("fleet.refresh"), QStringLiteral("刷新"), Popup, 3, 10}, this,
        &FleetViews::refreshRequested);
}

FleetMenuRequest FleetViews::menuRequest() const
{
    FleetMenuRequest r;
    if (const QAction *entry = m_menu->currentEntry()) {
        r.id = ActionRegistry::idOf(entry);
        r.entry = entry->text();
    }
    r.fromTree = m_menu->origin() == FleetPopupMenu::FromTree;
    // A tree group fills groupId alone, a tree vehicle fills deviceNo and vehicleId. Over the list
    // the current row supplies both; with nothing current, all three stay empty.
    if (r.fromTree) {
        if (const GroupNode *n = m_treePanel->currentNode()) {
            if (n->isGroup) {
                r.groupId = n->id;
            } else {
                r.deviceNo = n->deviceNo;
                r.vehicleId = n->id;
            }
        }
    } else if (const VehicleRecord *v = m_listPanel->currentVehicle()) {
        r.deviceNo = v->deviceNo;
        r.vehicleId = v->vehicleId;
    }
    r.checkedDevices = m_fleet->checkedDevices();
    return r;
}

void FleetViews::runMenuEntry(const QString &caption, bool fromTree)
{
    QAction *entry = m_menu->entry(caption);
    // An entry that holds a submenu is no command of its own and is not triggered.
    if (!entry || entry->menu())
        return;
    // The origin has to be set before trigger(), since the command reads it while it runs.
    // prepare() is not called, so the visibility of the entries stays as it was.
    m_menu->setOrigin(fromTree ? FleetPopupMenu::FromTree : FleetPopupMenu::FromList);
    entry->trigger();
}

void FleetViews::showProperties()
{
    const FleetMenuRequest r = menuRequest();
    // A group id comes from the tree alone, so it is tested first. For a vehicle the origin
    // decides between the two signals; without any id nothing is emitted.
    if (!r.groupId.isEmpty())
        Q_EMIT companyRecordRequested(r.groupId);
    else if (r.vehicleId.isEmpty())
        return;
    else if (r.fromTree)
        Q_EMIT vehiclePropertiesRequested(r.vehicleId);
    else
        Q_EMIT vehicleInfoRequested(r.vehicleId);
}

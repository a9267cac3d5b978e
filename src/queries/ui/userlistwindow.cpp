/*
 * Lists the operator accounts in a table and opens edit windows on them. reload() fetches the
 * accounts on a worker, and setAccounts() then fills m_accounts and the model in the same order.
 * Row i of the table therefore stands for m_accounts[i], which changing and deleting rely on. A
 * save in an edit window comes back through rowSaved and updates the list and the table together,
 * with no new fetch.
 */
#include "queries/ui/userlistwindow.h"

#include "fleet/fleetmodel.h"
#include "queries/ui/usereditwindow.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace records;

UserListWindow::UserListWindow(const QueryContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setObjectName(QStringLiteral("Tfrmuserlist"));
    setWindowTitle(QStringLiteral("用户管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_toolBar = new QToolBar(this);
    connect(m_toolBar->addAction(QStringLiteral("添加")), &QAction::triggered, this,
        &UserListWindow::addUser);
    connect(m_toolBar->addAction(QStringLiteral("修改")), &QAction::triggered, this,
        &UserListWindow::changeUser);
    connect(m_toolBar->addAction(QStringLiteral("MAC地址管理")), &QAction::triggered, this,
        &UserListWindow::macRequested);
    connect(
        m_toolBar->addAction(QStringLiteral("退出")), &QAction::triggered, this, &QWidget::close);
    m_toolBar->setVisible(context.access.administrative());

    m_model = new QueryTableModel(
        {{QStringLiteral("序号")}, {QStringLiteral("登录名")}, {QStringLiteral("姓名")},
            {QStringLiteral("密码")}, {QStringLiteral("联系电话")}, {QStringLiteral("邮箱地址")},
            {QStringLiteral("所属单位")}},
        Serial, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("userlist"));
    m_view->setAccessibleName(QStringLiteral("用户列表"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setVisible(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // changeUser() works from the view's current index, which the double click has already moved
    // to this row, so the signal's own index is not needed.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { changeUser(); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // popup() returns at once, so the menu must live on the heap and delete itself when it
        // closes.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(QStringLiteral("添加")), &QAction::triggered, this,
            &UserListWindow::addUser);
        connect(menu->addAction(QStringLiteral("修改")), &QAction::triggered, this,
            &UserListWindow::changeUser);
        connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &UserListWindow::deleteUser);
        menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view);
    resize(760, 420);
    reload();
}

UserListWindow::~UserListWindow()
{
    // The completion callback uses the window, so a run still in progress is cancelled before the
    // window goes.
    if (m_run)
        m_run->cancel();
}

void UserListWindow::reload()
{
    // An older run is given up first, so that its accounts do not replace those of the newer
    // request.
    if (m_run)
        m_run->cancel();
    // Built here on the window's thread; the worker gets a copy and touches no member of the
    // window.
    const ServiceRequest request = m_context.service().userList();
    // Shared by both callbacks: the worker fills the list and the completion reads it. The
    // accounts travel this way, which is why the QueryOutcome is returned empty.
    auto accounts = std::make_shared<QList<Fields>>();
    m_run = SearchTask::start(
        WorkPool::Interactive, this,
        [request, accounts](const std::atomic_bool &cancelled) {
            *accounts = ServiceClient::fetchUsers(request, &cancelled);
            return QueryOutcome {};
        },
        [this, accounts](QueryOutcome &&) {
            // The handle is dropped before loaded() goes out, so a slot that calls reload() finds
            // no finished run to cancel.
            m_run.reset();
            setAccounts(*accounts);
            Q_EMIT loaded();
        });
}

// Builds the cells in the order of the Column enum, which must stay in step with the headers given
// to the model. The unit name stays empty without a fleet or when the group id is unknown.
QStringList UserListWindow::rowOf(const Fields &a) const
{
    QString unitName;
    if (m_context.fleet) {
        if (const GroupNode *g = m_context.fleet->groupById(a.value(QStringLiteral("dw"))))
            unitName = g->name;
    }
    // The password column never shows the password.
    return {QString(), a.value(QStringLiteral("nm")), a.value(QStringLiteral("xm")), passwordMask(),
        a.value(QStringLiteral("dh")), a.value(QStringLiteral("ml")), unitName};
}

void UserListWindow::setAccounts(const QList<Fields> &accounts)
{
    m_accounts = accounts;
    m_model->clear();
    std::vector<QStringList> rows;
    for (const Fields &a : accounts)
        rows.push_back(rowOf(a));
    m_model->appendRows(std::move(rows));
}

UserEditWindow *UserListWindow::openEdit(const Fields &row, int index)
{
    auto *edit = new UserEditWindow(m_context, row, this);
    edit->setWindowModality(Qt::WindowModal);
    // The callback keeps its own index, because the edit window can save more than once. With 5
    // accounts, a new one is appended as row 5 and index becomes 5; a later save of that account,
    // with `added` false, then rewrites row 5 instead of appending it again.
    connect(edit, &UserEditWindow::rowSaved, this,
        [this, index](const Fields &saved, bool added) mutable {
            if (added || index < 0 || index >= m_accounts.size()) {
                m_accounts.append(saved);
                m_model->appendRows({rowOf(saved)});
                index = int(m_accounts.size()) - 1;
                return;
            }
            const QString unitName = m_model->cellText(index, Unit);
            m_accounts[index] = saved;
            QStringList r = rowOf(saved);
            for (int c = 0; c < ColumnCount; ++c)
                m_model->setRowText(index, c, c == Unit ? unitName : r[c]);
        });
    m_edit = edit;
    // open() does not wait for the dialog, so the caller gets the window while it is still
    // showing. m_edit is a QPointer and turns null once the window is destroyed.
    edit->open();
    return edit;
}

UserEditWindow *UserListWindow::addUser()
{
    // The index -1 belongs to no row, so the first save takes the appending branch.
    return openEdit({}, -1);
}

UserEditWindow *UserListWindow::changeUser()
{
    const QModelIndex current = m_view->currentIndex();
    // Without a current row the index is invalid. The bound guards the access to m_accounts, which
    // is indexed by the view's row.
    if (!current.isValid() || current.row() >= m_accounts.size())
        return nullptr;
    return openEdit(m_accounts[current.row()], current.row());
}

void UserListWindow::deleteUser()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || current.row() >= m_accounts.size())
        return;
    // The service defines no deletion of accounts: the question is asked and nothing changes.
    appdialogs::show(this,
        {QMessageBox::Question, QStringLiteral("提示"),
            QStringLiteral("确定要是删除用户“")
                + m_accounts[current.row()].value(QStringLiteral("nm")) + QStringLiteral("”吗？"),
            QMessageBox::Yes | QMessageBox::No});
}

/*
 * Edits one user account, handed over as a table row, in a dialog that deletes itself on closing.
 * The constructor fills the controls from the row and, for an existing account of level 0, starts
 * reading the ids of its vehicles, which tickVehicles() then ticks in a copy of the group tree. A
 * save takes a snapshot with record(), posts it on a worker and hands the reply to
 * takeSaveReply(), which brings m_row up to date and emits it with rowSaved(). Reading and saving
 * share m_request, so one has to end before the other starts. An empty "id" in m_row marks a new
 * account.
 */
#include "queries/ui/usereditwindow.h"

#include "fleet/fleetmodel.h"
#include "queries/ui/recordwindow.h"
#include "queries/ui/typingfilter.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

using namespace records;

namespace {
// Each tree item carries its id and whether it is a group; ticking and record() tell vehicles from
// groups by the second.
constexpr int IdRole = Qt::UserRole + 1;
constexpr int GroupRole = Qt::UserRole + 2;

// A copy of the group tree, ticks unset. Walked without recursion and detached from the
// view until complete: the fleet model takes chains of groups far deeper than the call stack
// would, and the view then takes them in one insertion. Entries deeper than
// records::MaxUnitIndent hang under their ancestor at that depth, as the item classes recurse
// over their children.
QList<QTreeWidgetItem *> copyOfTree(const FleetModel &fleet)
{
    QList<QTreeWidgetItem *> roots;
    std::vector<QTreeWidgetItem *> items; // the group shown at each depth of the walk
    records::walkTree(fleet, [&](const GroupNode &n, int realDepth) {
        // With a limit of M, an entry M + 3 deep is treated as M deep and hangs under items[M -
        // 1].
        const size_t depth = size_t(std::min(realDepth, records::MaxUnitIndent));
        auto *item = new QTreeWidgetItem;
        item->setText(0, n.name);
        item->setData(0, IdRole, n.id);
        item->setData(0, GroupRole, n.isGroup);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        if (depth == 0)
            roots.append(item);
        else
            items[depth - 1]->addChild(item);
        // items holds the chain of groups above the current place: for group A, group B in it and
        // a vehicle in B it is {A, B}, and the vehicle goes under items[1]. The resize drops
        // groups of a branch already left. A group at the limit is not entered, so what lies below
        // it becomes its sibling.
        if (n.isGroup && depth < size_t(records::MaxUnitIndent)) {
            items.resize(depth + 1);
            items[depth] = item;
        }
        return n.isGroup;
    });
    return roots;
}
} // namespace

UserEditWindow::UserEditWindow(const QueryContext &context, const Fields &row, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_row(row)
    , m_request(this, [this](bool idle) {
        // Every command but leaving starts a request.
        const auto actions = m_toolBar->actions();
        for (QAction *a : actions) {
            // Leaving is told by its place, so its action has to stay the last one added to the
            // toolbar. The callback needs m_toolBar, which is set in the constructor body; the
            // first request starts at the end of that body.
            if (a != actions.last())
                a->setEnabled(idle);
        }
    })
{
    setObjectName(QStringLiteral("Tfrmuseredit"));
    setWindowTitle(QStringLiteral("用户编辑"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_toolBar = new QToolBar(this);
    connect(m_toolBar->addAction(QStringLiteral("保存")), &QAction::triggered, this,
        [this] { save(); });
    connect(m_toolBar->addAction(QStringLiteral("保存并关闭")), &QAction::triggered, this,
        &UserEditWindow::saveAndClose);
    connect(m_toolBar->addAction(QStringLiteral("保存并新增")), &QAction::triggered, this,
        &UserEditWindow::saveAndNew);
    connect(
        m_toolBar->addAction(QStringLiteral("退出")), &QAction::triggered, this, &QWidget::close);
    m_toolBar->setVisible(context.access.administrative());

    m_tabs = new QTabWidget(this);
    auto *basic = new QWidget(m_tabs);
    auto *form = new QFormLayout(basic);
    const auto row_ = [&](const QString &label, QWidget *control) {
        auto *l = new QLabel(label, basic);
        l->setBuddy(control);
        // The accessible name is the label without its full-width colon: "密码：" is read out as
        // "密码".
        control->setAccessibleName(QString(label).remove(u'：'));
        form->addRow(l, control);
    };
    const auto edit = [&](const QString &label, bool filtered) {
        auto *e = new QLineEdit(basic);
        if (filtered)
            typingfilter::attach(e);
        row_(label, e);
        return e;
    };
    m_name = edit(QStringLiteral("用户名："), true);
    m_password = edit(QStringLiteral("密码："), true);
    m_password->setEchoMode(QLineEdit::Password);
    m_contact = edit(QStringLiteral("联系人："), true);
    m_phone = edit(QStringLiteral("联系电话："), true);
    m_mail = edit(QStringLiteral("Email："), true);
    m_unit = new QComboBox(basic);
    RecordWindow::fillUnits(m_unit, context.fleet);
    row_(QStringLiteral("所属单位："), m_unit);
    m_level = new QComboBox(basic);
    m_level->addItems(userLevels());
    row_(QStringLiteral("用户级别："), m_level);
    m_systemName = edit(QStringLiteral("系统名称："), false);
    m_remark = new QPlainTextEdit(basic);
    m_remark->setMaximumHeight(70);
    typingfilter::attach(m_remark);
    row_(QStringLiteral("备注："), m_remark);
    m_editable = new QCheckBox(QStringLiteral("基础数据可编辑选项"), basic);
    form->addRow(m_editable);
    m_tabs->addTab(basic, QStringLiteral("用户基本信息"));

    m_vehiclePage = new QWidget(m_tabs);
    auto *vl = new QVBoxLayout(m_vehiclePage);
    m_tree = new QTreeWidget(m_vehiclePage);
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(QStringLiteral("监控车辆"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *item = m_tree->currentItem();
        if (!item)
            return;
        // popup() returns at once, so the menu has to outlive this handler; it deletes itself when
        // closed. The item is fixed now, so a later change of the current item does not redirect
        // the command.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(QStringLiteral("选择")), &QAction::triggered, this,
            [this, item] { setTicked(item, true); });
        connect(menu->addAction(QStringLiteral("取消选择")), &QAction::triggered, this,
            [this, item] { setTicked(item, false); });
        menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    vl->addWidget(m_tree);
    buildTree();
    m_tabs->addTab(m_vehiclePage, QStringLiteral("监控车辆"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_tabs);
    connect(m_level, &QComboBox::currentIndexChanged, this, &UserEditWindow::levelChanged);

    // An existing account fills the boxes, as the service gave it.
    typingfilter::showLoaded(m_name, row.value(QStringLiteral("nm")));
    typingfilter::showLoaded(m_password, row.value(QStringLiteral("mm")));
    typingfilter::showLoaded(m_contact, row.value(QStringLiteral("xm")));
    typingfilter::showLoaded(m_phone, row.value(QStringLiteral("dh")));
    typingfilter::showLoaded(m_mail, row.value(QStringLiteral("ml")));
    // This edit has no filter attached, so showLoaded() comes down to a plain setText().
    typingfilter::showLoaded(m_systemName, row.value(QStringLiteral("sm")));
    typingfilter::showLoaded(m_remark, row.value(QStringLiteral("mo")));
    m_editable->setChecked(row.value(QStringLiteral("fedit")).trimmed() == u"1");
    // A unit that is not in the list leaves the selection as it is.
    const int unit = m_unit->findData(row.value(QStringLiteral("dw")));
    if (unit >= 0)
        m_unit->setCurrentIndex(unit);
    bool ok = false;
    int level = row.value(QStringLiteral("lv")).toInt(&ok);
    // Four levels, 0 to 3: "2" gives 2, while an empty text, "x" or "9" gives 0.
    if (!ok || level < 0 || level > 3)
        level = 0;
    m_level->setCurrentIndex(level);
    // Called by hand, as setCurrentIndex() signals nothing when the box is already at that level,
    // which is the case for level 0.
    levelChanged();
    m_tabs->setCurrentIndex(0);
    resize(460, 520);
    const QString id = row.value(QStringLiteral("id"));
    // A new account has no vehicles to ask for, and the other levels have no vehicle page.
    if (!id.isEmpty() && level == 0) {
        const ServiceRequest request = context.service().userVehicles(id);
        // The worker gets its own copy of the request and touches no member of the window; the
        // ticks are set in the second function, from the finished list.
        m_request.start<QStringList>(
            [request](const std::atomic_bool &cancelled) {
                return ServiceClient::fetchIdList(request, &cancelled);
            },
            [this](const QStringList &ids) {
                tickVehicles(ids);
                Q_EMIT vehiclesLoaded();
            });
    }
}

UserEditWindow::~UserEditWindow() = default;

// Accepting, rejecting and closing a shown dialog all pass through here. The request is cancelled
// first, while the window its callbacks refer to still exists.
void UserEditWindow::done(int result)
{
    m_request.cancel();
    QDialog::done(result);
}

void UserEditWindow::buildTree()
{
    m_tree->clear();
    // Without a fleet the tree stays empty. Only the top groups are opened, so a large fleet does
    // not start fully unfolded.
    if (m_context.fleet)
        m_tree->addTopLevelItems(copyOfTree(*m_context.fleet));
    m_tree->expandToDepth(0);
}

void UserEditWindow::levelChanged()
{
    // Hiding the page leaves its ticks alone: changing from level 0 to 1 and back brings them
    // back, and record() reads them at level 0 only.
    const int page = m_tabs->indexOf(m_vehiclePage);
    m_tabs->setTabVisible(page, m_level->currentIndex() == 0);
}

void UserEditWindow::tickVehicles(const QStringList &ids)
{
    // A set, as every item of the tree is looked up in it.
    const QSet<QString> wanted(ids.begin(), ids.end());
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        // Groups are passed over even when an id matches, since ticking one would tick everything
        // below it. Their own state follows from the vehicles.
        if (!(*it)->data(0, GroupRole).toBool()
            && wanted.contains((*it)->data(0, IdRole).toString()))
            (*it)->setCheckState(0, Qt::Checked);
    }
}

void UserEditWindow::setTicked(QTreeWidgetItem *item, bool ticked)
{
    // Every entry is auto-tristate: the item passes the state down to all below it.
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

UserRecord UserEditWindow::record() const
{
    UserRecord u;
    u.id = m_row.value(QStringLiteral("id"));
    // No selected unit is sent as an empty id. The texts go in untrimmed; trimming happens when a
    // successful save is written to the row.
    u.unitId = m_unit->currentIndex() >= 0 ? m_unit->currentData().toString() : QString();
    u.name = m_name->text();
    u.password = m_password->text();
    u.contact = m_contact->text();
    u.phone = m_phone->text();
    u.mail = m_mail->text();
    u.remark = typingfilter::textOf(m_remark);
    u.systemName = m_systemName->text();
    u.level = m_level->currentIndex();
    u.editable = m_editable->isChecked();
    if (u.level == 0) {
        // A group's state is worked out from everything below it: ask vehicles only.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if (!(*it)->data(0, GroupRole).toBool() && (*it)->checkState(0) == Qt::Checked)
                u.vehicleIds.append((*it)->data(0, IdRole).toString());
        }
    }
    return u;
}

// Checks, posts and reports. Each way out runs `end` once, which calls `then` before it signals
// saveEnded(). `then` may close the window: deletion on closing is deferred to the event loop, so
// the signal after it still has a living sender.
void UserEditWindow::saveThen(const std::function<void(bool done)> &then)
{
    const auto end = [this, then](bool done) {
        if (then)
            then(done);
        Q_EMIT saveEnded(done);
    };
    // Also holds while the vehicle list is still being read: a save at that moment would send the
    // account without the ticks that are yet to come.
    if (busy()) {
        end(false);
        return;
    }
    // A name or password of blanks only counts as empty. The first failing field gets the focus,
    // and nothing is posted.
    if (m_name->text().trimmed().isEmpty()) {
        tell(QStringLiteral("用户名不能为空"));
        m_name->setFocus();
        end(false);
        return;
    }
    if (m_password->text().trimmed().isEmpty()) {
        tell(QStringLiteral("密码不能为空"));
        m_password->setFocus();
        end(false);
        return;
    }
    if (!m_context.service().canPost()) {
        tell(QStringLiteral("无法访问服务器，更新地址错误"));
        end(false);
        return;
    }
    // One snapshot serves both the post and the reply, so the row receives what was sent, not what
    // has been typed since.
    const UserRecord u = record();
    const ServiceRequest request = m_context.service().userSave(u);
    m_request.start<PostReply>(
        [request](const std::atomic_bool &cancelled) {
            return ServiceClient::postRecord(request, &cancelled);
        },
        [this, u, end](const PostReply &reply) { end(takeSaveReply(u, reply)); });
}

// True lets the caller close or clear the window. A transport failure is dealt with first, as
// there is then no answer to judge; it gives false and leaves the input as it was.
bool UserEditWindow::takeSaveReply(const UserRecord &u, const PostReply &reply)
{
    if (!reply.transportError.isEmpty()) {
        appdialogs::error(this, reply.transportError);
        return false;
    }
    if (!reply.success()) {
        // "Yes" returns to the name field with all input kept. "No" counts as done although m_row
        // is unchanged and no rowSaved() goes out.
        if (appdialogs::show(this,
                {QMessageBox::Question, QStringLiteral("提示"),
                    reply.failureText() + QStringLiteral(",是否重新填写？"),
                    QMessageBox::Yes | QMessageBox::No})
            == QMessageBox::Yes) {
            m_name->setFocus();
            return false;
        }
        return true;
    }
    // Taken from the posted record, because the next step writes the new id into m_row. From then
    // on a further save in this window updates the account instead of adding another.
    const bool added = u.id.isEmpty();
    if (!reply.fid.isEmpty())
        m_row.insert(QStringLiteral("id"), reply.fid);
    // When the reply names a unit, that one counts and the box follows it if it is listed.
    if (!reply.pid.isEmpty()) {
        m_row.insert(QStringLiteral("dw"), reply.pid);
        const int unit = m_unit->findData(reply.pid);
        if (unit >= 0)
            m_unit->setCurrentIndex(unit);
    }
    // The same keys the constructor reads, so the row can open this window again. " Li " is stored
    // as "Li".
    m_row.insert(QStringLiteral("nm"), u.name.trimmed());
    m_row.insert(QStringLiteral("mm"), u.password.trimmed());
    m_row.insert(QStringLiteral("xm"), u.contact.trimmed());
    m_row.insert(QStringLiteral("dh"), u.phone.trimmed());
    m_row.insert(QStringLiteral("ml"), u.mail.trimmed());
    m_row.insert(QStringLiteral("sm"), u.systemName.trimmed());
    m_row.insert(QStringLiteral("lv"), QString::number(u.level));
    m_row.insert(QStringLiteral("mo"), u.remark.trimmed());
    m_row.insert(QStringLiteral("fedit"), u.editable ? QStringLiteral("1") : QStringLiteral("0"));
    // Sent before the message, so the listeners have the row while the message is still open.
    // `added` tells them whether to append it or to replace one.
    Q_EMIT rowSaved(m_row, added);
    tell(QStringLiteral("信息保存成功"));
    return true;
}

void UserEditWindow::tell(const QString &text)
{
    appdialogs::show(
        this, {QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok});
}

void UserEditWindow::saveAndClose()
{
    saveThen([this](bool done) {
        if (done)
            close();
    });
}

void UserEditWindow::saveAndNew()
{
    saveThen([this](bool done) {
        if (!done)
            return;
        // takeSaveReply() has just stored the id of the saved account; without it the next save
        // adds a new one. Unit, system name, the editable tick and the ticked vehicles stay as a
        // start for the next account.
        m_row.remove(QStringLiteral("id"));
        for (QLineEdit *e : {m_name, m_password, m_contact, m_phone, m_mail})
            e->clear();
        m_remark->clear();
        m_level->setCurrentIndex(0);
    });
}

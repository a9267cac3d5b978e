/*
 * Searches the operation log by period and user. The user names are loaded by a task started in
 * the constructor, while the box already exists and is empty. prepare() checks the range by date,
 * then builds the request with the exact times, and its job fetches the reply and converts it to
 * rows.
 */
#include "queries/ui/operationlogquerywindow.h"

#include "queries/historyqueries.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QStringListModel>
#include <QTimeEdit>
#include <QToolBar>

using namespace historyqueries;

OperationLogQueryWindow::OperationLogQueryWindow(const QueryContext &context, QWidget *parent)
    : QueryWindow(context, QStringLiteral("操作日志查询"), logColumns(), 0, parent)
{
    setObjectName(QStringLiteral("Tfrmloginfoqy"));
    const QDateTime now = QDateTime::currentDateTime();
    m_start = addDateTime(0, 0, QStringLiteral("开始时间："), now);
    m_end = addDateTime(0, 1, QStringLiteral("结束时间："), now);
    m_user = filterBox({});
    addCriterion(1, 0, QStringLiteral("用户："), m_user);
    // The tool bar is visible only if the access data counts as administrative.
    toolBar()->setVisible(context.access.administrative());
    clearAction()->setEnabled(false);
    setShowCount(true);

    const ServiceRequest users = context.service().userNames();
    m_usersRun = SearchTask::start(
        WorkPool::Interactive, this,
        [users](const std::atomic_bool &cancelled) {
            QueryOutcome o;
            o.extra = ServiceClient::fetchUserNames(users, &cancelled);
            return o;
        },
        [this](QueryOutcome &&o) {
            // The names have arrived, so the handle is dropped and the destructor has nothing left
            // to cancel.
            m_usersRun.reset();
            m_user->addItems(o.extra);
            // Clears the selection, so that no user is preset as a filter once the names are in.
            m_user->setCurrentIndex(-1);
            // The completer suggests from a string list model of its own, so it is given the names
            // as well as the box.
            if (auto *model = qobject_cast<QStringListModel *>(m_user->completer()->model()))
                model->setStringList(o.extra);
            Q_EMIT usersLoaded();
        });
}

OperationLogQueryWindow::~OperationLogQueryWindow()
{
    if (m_usersRun)
        m_usersRun->cancel();
}

SearchTask::Job OperationLogQueryWindow::prepare()
{
    // The check reads the two date pickers as they are, without the times.
    const QDateTime start(m_start.first->date(), QTime(0, 0));
    const QDateTime end(m_end.first->date(), QTime(0, 0));
    const QString range = queryrequests::rangeMessage(
        start, end, QStringLiteral("抱歉！最多可查询一个月报警数据！"));
    // An empty text means the dates are accepted; otherwise no job is returned.
    if (!range.isEmpty()) {
        message(range);
        return {};
    }
    // Unlike the check above, the request carries the picked times too.
    const ServiceRequest request
        = context().service().operationLog(instant(m_start.first, m_start.second),
            instant(m_end.first, m_end.second), m_user->currentText().trimmed());
    return [request](const std::atomic_bool &cancelled) {
        QueryOutcome o;
        o.rows = logRows(ServiceClient::fetchList(request, &parseLog, &cancelled));
        return o;
    };
}

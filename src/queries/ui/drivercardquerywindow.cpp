/*
 * Searches driver card insertions by plate and period. prepare() turns the boxes into a request,
 * and the job it returns fetches the reply and converts it to rows. Unlike a search that checks
 * its range first, this one returns a job for whatever period is set.
 */
#include "queries/ui/drivercardquerywindow.h"

#include "queries/historyqueries.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>

using namespace historyqueries;

DriverCardQueryWindow::DriverCardQueryWindow(const QueryContext &context, QWidget *parent)
    : QueryWindow(context, QStringLiteral("司机插卡信息查询"), driverColumns(), 0, parent)
{
    setObjectName(QStringLiteral("Tfrmqdivinfo"));
    m_plate = new QLineEdit(this);
    addCriterion(0, 0, QStringLiteral("车牌号："), m_plate);
    // Both pickers start from one reading of the clock, so start and end are equal when the window
    // opens.
    const QDateTime now = QDateTime::currentDateTime();
    m_start = addDateTime(1, 0, QStringLiteral("开始时间："), now);
    m_end = addDateTime(1, 1, QStringLiteral("结束时间："), now);
    clearAction()->setEnabled(false);
    setShowCount(true);
}

SearchTask::Job DriverCardQueryWindow::prepare()
{
    // An empty or unusable template still runs and ends with an empty list.
    const ServiceRequest request = context().service().driverCards(m_plate->text().trimmed(),
        instant(m_start.first, m_start.second), instant(m_end.first, m_end.second));
    // The job holds its own copy of the request and does not read the boxes while it runs.
    return [request](const std::atomic_bool &cancelled) {
        QueryOutcome o;
        if (request.valid())
            o.rows = driverRows(ServiceClient::fetchList(request, &parseDriverCards, &cancelled));
        return o;
    };
}

/*
 * Searches stored pictures by plate, unit and period and shows them one per second rather than as
 * list rows. prepare() checks the period and makes the worker's job; deliver() puts the entries
 * found into m_queue and starts m_timer; tick() takes one entry at a time and hands it to the page
 * as a script. Unless there is a message to show, the search ends only when a tick finds the queue
 * empty.
 */
#include "queries/ui/picturequerywindow.h"

#include "fleet/fleetmodel.h"
#include "media/ui/picturebrowser.h"
#include "queries/historyqueries.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>

using namespace historyqueries;

PictureQueryWindow::PictureQueryWindow(const QueryContext &context, QWidget *parent)
    : QueryWindow(context, QStringLiteral("图像查询"), {}, -1, parent)
{
    setObjectName(QStringLiteral("Tfrmpicinfoqy"));
    const FleetModel *fleet = context.fleet;
    m_plate = filterBox(fleet ? fleet->plates() : QStringList());
    m_unit = filterBox(fleet ? fleet->groupNames() : QStringList());
    addCriterion(0, 0, QStringLiteral("车牌："), m_plate);
    addCriterion(0, 1, QStringLiteral("单位："), m_unit);
    m_start = addDateTime(
        1, 0, QStringLiteral("开始时间："), QDateTime(QDate::currentDate(), QTime(0, 0)));
    m_end = addDateTime(1, 1, QStringLiteral("结束时间："), QDateTime::currentDateTime());
    toolBar()->hide();
    list()->hide();
    // With the variable set m_page stays null: loadPage() and tick() skip the page, while
    // pictureShown still carries the scripts.
    if (!qEnvironmentVariableIsSet("ROVLANE_NO_WEBENGINE")) {
        m_page = new PictureBrowser(context.access.programDir, this);
        m_page->setAccessibleName(QStringLiteral("图片"));
        delete layout()->replaceWidget(list(), m_page); // the list's item is ours to free
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &PictureQueryWindow::tick);
    loadPage();
}

void PictureQueryWindow::loadPage()
{
    if (m_page)
        m_page->loadPage();
}

void PictureQueryWindow::showEvent(QShowEvent *event)
{
    QueryWindow::showEvent(event);
    // A show in the middle of a run drops the entries still waiting; the next tick then finds the
    // queue empty and ends the search.
    m_queue.clear();
    loadPage();
}

SearchTask::Job PictureQueryWindow::prepare()
{
    // instant() drops the seconds: an end time of 14:35:50 becomes 14:35:00.
    const QDateTime start = instant(m_start.first, m_start.second);
    const QDateTime end = instant(m_end.first, m_end.second);
    const QString range
        = queryrequests::rangeMessage(start, end, QStringLiteral("抱歉！最多可查询一个月数据！"));
    if (!range.isEmpty()) {
        appdialogs::prompt(this, range);
        return {};
    }
    m_queue.clear();
    loadPage();
    const ServiceRequest request = context().service().pictures(
        m_plate->currentText().trimmed(), m_unit->currentText().trimmed(), start, end);
    const QString address = context().access.serverAddress;
    const QString base = context().access.setting(QStringLiteral("picaddr"));
    // The job holds copies only: the worker is not waited for and may outlive the window.
    return [request, address, base](const std::atomic_bool &cancelled) {
        QueryOutcome o;
        QByteArray bytes;
        const listreply::List l
            = ServiceClient::fetchList(request, &parsePictures, &cancelled, &bytes);
        // An empty reply gives neither message nor entries, so deliver() reports 0 pictures and
        // the first tick ends the search.
        if (bytes.isEmpty())
            return o;
        o.message = listreply::errorMessage(l);
        if (o.message.isEmpty())
            o.extra = pictureEntries(l, address, base);
        return o;
    };
}

void PictureQueryWindow::deliver(QueryOutcome &&outcome)
{
    if (!outcome.message.isEmpty()) {
        QueryWindow::deliver(std::move(outcome));
        return;
    }
    m_queue += outcome.extra;
    statusLabel()->setText(QStringLiteral("共 %1 张图片").arg(outcome.extra.size()));
    // "检索" stays busy until the timer has shown the queue.
    stopButton()->setEnabled(false);
    // The first tick comes after a full interval: three entries go out at about 1, 2 and 3 s, and
    // the tick at 4 s ends the search.
    m_timer->start();
}

QString PictureQueryWindow::addImageScript(const QString &entry)
{
    const QStringList parts = entry.split(u',');
    if (parts.size() < 3)
        return {};
    // The texts go in as JSON strings: a quote in a plate or a URL stays text.
    const QJsonArray args {parts[0], parts[1], parts[2]};
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    // apply() spreads the array over the arguments: "A1,u.jpg,08:00" calls addimg with "A1",
    // "u.jpg" and "08:00". The inserted text is not scanned again, so a "%20" in a URL stays.
    return QStringLiteral("addimg.apply(null, %1);").arg(json);
}

void PictureQueryWindow::tick()
{
    if (m_queue.isEmpty()) {
        m_timer->stop();
        setIdle();
        Q_EMIT searchFinished();
        return;
    }
    const QString script = addImageScript(m_queue.takeFirst());
    // An entry with fewer than three parts uses up its tick and shows nothing.
    if (script.isEmpty())
        return;
    if (m_page)
        m_page->runWhenReady(script);
    Q_EMIT pictureShown(script);
}

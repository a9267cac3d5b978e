/*
 * Collects plate, unit, type and period on the UI side and hands the search to a background job
 * that works on copies. prepare() either reports why the search cannot run and returns an empty
 * job, or returns the job whose rows the table shows. Both charts are computed from that table's
 * model. The type list comes from a separate task started in the constructor, and the address
 * lookup walks the listed rows on request.
 */
#include "queries/ui/alarmquerywindow.h"

#include "fleet/fleetmodel.h"
#include "queries/historyqueries.h"
#include "queries/ui/statchartpanel.h"
#include "service/addresslookup.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QTimeEdit>

using namespace historyqueries;

AlarmQueryWindow::AlarmQueryWindow(const QueryContext &context, QWidget *parent)
    : QueryWindow(context, QStringLiteral("报警信息查询"), alarmColumns(), AlarmSerial, parent)
{
    setObjectName(QStringLiteral("Tfrmalarminfoqy"));
    const FleetModel *fleet = context.fleet;
    m_plate = filterBox(fleet ? fleet->plates() : QStringList());
    m_unit = filterBox(fleet ? fleet->groupNames() : QStringList());
    m_type = new QComboBox(this);
    // Item 0 means no type filter and has no code, so item i belongs to m_typeCodes[i - 1].
    m_type->addItem(QStringLiteral("全部类型"));
    m_overspeed = new QCheckBox(QStringLiteral("只统计超速"), this);
    const QDateTime now = QDateTime::currentDateTime();
    addCriterion(0, 0, QStringLiteral("车牌："), m_plate);
    addCriterion(0, 1, QStringLiteral("单    位："), m_unit);
    m_start = addDateTime(1, 0, QStringLiteral("开始时间："), now);
    m_end = addDateTime(1, 1, QStringLiteral("结束时间："), now);
    addCriterion(2, 0, QStringLiteral("类型"), m_type);
    criteria()->addWidget(m_overspeed, 2, 3);
    m_position = new QPushButton(QStringLiteral("获取位置"), this);
    criteria()->addWidget(m_position, 2, 4);
    connect(m_position, &QPushButton::clicked, this, &AlarmQueryWindow::getPositions);
    connect(this, &QueryWindow::walkFinished, this, &AlarmQueryWindow::positionsDone);
    clearAction()->setEnabled(false);

    // The type list comes from the service when the window opens.
    const ServiceRequest request = context.service().alarmTypes();
    // The job captures only the request and returns each type as a row {code, name}; widgets and
    // members are touched in the second callback alone.
    m_typesRun = SearchTask::start(
        WorkPool::Interactive, this,
        [request](const std::atomic_bool &cancelled) {
            QueryOutcome o;
            for (const auto &t : ServiceClient::fetchAlarmTypes(request, &cancelled))
                o.rows.push_back({t.code, t.name});
            return o;
        },
        [this](QueryOutcome &&o) {
            for (const QStringList &t : o.rows) {
                // Code and name are appended in the same step, which keeps the code list and the
                // box items aligned.
                m_typeCodes.append(t[0]);
                m_type->addItem(t[1]);
            }
            m_typesRun.reset();
            Q_EMIT typesLoaded();
        });

    auto *charts = new QSplitter(Qt::Vertical, this);
    m_kindChart
        = new StatChartPanel(QStringLiteral("报警类型统计"), QStringLiteral("次数"), charts);
    m_dayChart = new StatChartPanel(QStringLiteral("每日报警统计"), QStringLiteral("次数"), charts);
    charts->addWidget(m_kindChart);
    charts->addWidget(m_dayChart);
    addBesideList(charts);
    // One callback, registered on the kind chart, fills both charts, so the rows are counted once
    // for the two.
    m_kindChart->follow(model(), [this] {
        statcharts::AlarmCounts counts = statcharts::alarmCounts(*model());
        m_kindChart->setBars(std::move(counts.byKind));
        m_dayChart->setBars(std::move(counts.byDay));
    });
}

AlarmQueryWindow::~AlarmQueryWindow()
{
    // The handle is reset when the types arrive, so it is set here only if that callback has not
    // run yet.
    if (m_typesRun)
        m_typesRun->cancel();
}

QList<int> AlarmQueryWindow::exportColumns() const
{
    QList<int> out;
    // Keeps the order of the fixed export list and drops the columns that are hidden in the table.
    for (int c : alarmExportColumns()) {
        if (!list()->isColumnHidden(c))
            out.append(c);
    }
    return out;
}

SearchTask::Job AlarmQueryWindow::prepare()
{
    const QString tmpl = context().access.setting(QStringLiteral("StatAlarmURL"));
    if (tmpl.isEmpty()) {
        message(QStringLiteral("无法获取到查询警情地址！"));
        return {};
    }
    queryrequests::AlarmCriteria c;
    c.plate = m_plate->currentText().trimmed();
    c.unit = m_unit->currentText().trimmed();
    c.start = instant(m_start.first, m_start.second);
    c.end = instant(m_end.first, m_end.second);
    const QString range = queryrequests::rangeMessage(
        c.start, c.end, QStringLiteral("抱歉！最多可查询一个月报警数据！"));
    // An empty text means the range is accepted; otherwise the text is shown and the empty job
    // stops the search.
    if (!range.isEmpty()) {
        appdialogs::prompt(this, range);
        return {};
    }
    c.overspeedOnly = m_overspeed->isChecked();
    // Index 3 reads m_typeCodes[2]. With 全部类型 chosen, typeCode keeps its default.
    if (m_type->currentIndex() > 0)
        c.typeCode = m_typeCodes.value(m_type->currentIndex() - 1);
    const ServiceRequest request = context().service().alarmSearch(tmpl, c);
    if (!request.valid()) {
        message(QStringLiteral("无法获取到查询警情地址！"));
        return {};
    }
    const QString file = QDir(context().access.programDir).filePath(QStringLiteral("res/tem.xml"));
    // Request and path are captured by value, so the running job reads neither the boxes nor the
    // window's context.
    return [request, file](const std::atomic_bool &cancelled) {
        QueryOutcome o;
        // Parsed as received: another alarm window may be writing res/tem.xml at the same time.
        QByteArray bytes;
        const listreply::List list
            = ServiceClient::fetchList(request, &parseAlarms, &cancelled, &bytes);
        // Without any received bytes the outcome has no rows, and the stored file keeps the
        // previous reply.
        if (bytes.isEmpty())
            return o;
        o.rows = alarmRows(list);
        // The file keeps the last reply, whole: written aside and renamed into place.
        QSaveFile out(file);
        // commit() replaces the old file only after every byte was written. If opening or writing
        // fails, the old file stays and the rows are still returned.
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
        return o;
    };
}

void AlarmQueryWindow::getPositions()
{
    // Works in two stages: this outer function reads the row and the current settings, and the
    // function it returns does the lookup on copies of them.
    walkRows(AlarmPlace, [this](const QStringList &row) -> RowLookup {
        bool okLon = false, okLat = false;
        const double lon = row.value(AlarmLon).toDouble(&okLon);
        const double lat = row.value(AlarmLat).toDouble(&okLat);
        const ServerSettings settings = context().access.settings;
        // The service is asked for per row, so a change made during the walk applies to the rows
        // still to come. With no callback set, the name is empty.
        const QString service = context().addressService ? context().addressService() : QString();
        return [=](const std::atomic_bool &cancelled) {
            // A coordinate that does not parse is passed as 0.
            return resolveAddress(settings, service, okLon ? lon : 0, okLat ? lat : 0,
                [&cancelled](const QString &url) {
                    return ServiceClient::fetchText(ServiceRequest(url), &cancelled);
                });
        };
    });
}

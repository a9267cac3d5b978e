/*
 * Builds the simulator's parts in the order of their dependencies and takes them down again.
 * start() opens or seeds the database, creates the engine from the stored fleet, back-fills
 * history for a new database, then brings up the history writer, the monitoring server, the query
 * service and the video service, and only then sets the engine running. Position rows flow from
 * the engine to the history writer by signal. The services work on raw pointers to the database,
 * the engine and each other, so shutdown() has to release the users before what they use.
 */
#include "fleetsimapp.h"

#include "common/simlog.h"
#include "server/mediaservice.h"
#include "server/monitorserver.h"
#include "server/queryservice.h"
#include "server/recordservice.h"
#include "simulation/fleetengine.h"
#include "simulation/historywriter.h"
#include "store/simstore.h"

FleetSimApp::FleetSimApp(const SimOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{ }

// Also cleans up after a start() that failed half way; shutdown() checks which parts exist.
FleetSimApp::~FleetSimApp()
{
    shutdown();
}

bool FleetSimApp::start(QString *error)
{
    m_db = std::make_unique<SimStore>(QStringLiteral("fleetsim-main"));
    // The callee's message is wrapped in place, so error must not be null.
    if (!m_db->open(m_options.dbFile, error)) {
        *error = QStringLiteral("cannot open the database %1: %2").arg(m_options.dbFile, *error);
        return false;
    }
    // Has to be asked before seeding, since it also decides further down whether history is
    // back-filled.
    const bool fresh = !m_db->hasFleet();
    if (fresh) {
        simlog::write(QStringLiteral("seeding a new fleet of %1 vehicles (seed %2) into %3")
                          .arg(m_options.vehicles)
                          .arg(m_options.seed)
                          .arg(m_options.dbFile));
        if (!m_db->seed(m_options.vehicles, m_options.seed)) {
            *error = QStringLiteral("cannot seed the database: ") + m_db->lastError();
            return false;
        }
    }
    const QList<SimUnit> units = m_db->fleet().units();
    const QList<SimVehicle> vehicles = m_db->fleet().vehicles();
    simlog::write(
        QStringLiteral("fleet: %1 units, %2 vehicles").arg(units.size()).arg(vehicles.size()));
    if (!fresh && vehicles.size() != m_options.vehicles) {
        simlog::write(
            QStringLiteral("note: the database keeps its own fleet; --vehicles and --seed "
                           "only shape a new database"));
    }

    FleetEngine::Config config;
    config.periodSeconds = m_options.periodSeconds;
    config.historySeconds = m_options.historySeconds;
    config.seed = m_options.seed;
    config.outages = m_options.outages;
    config.alarmEverySeconds = m_options.alarmEverySeconds;
    config.alarmDrill = m_options.alarmDrill;
    config.parkMaxSeconds = m_options.parkMaxSeconds;
    m_engine = std::make_unique<FleetEngine>(units, vehicles, config);
    if (fresh && m_options.historyHours > 0) {
        // Written here, before the history writer's own connection opens.
        bool stored = true;
        // Hours become milliseconds: 1.5 hours are 5400000. The callback holds a reference to the
        // local flag, and after one failed write the short circuit skips the remaining batches.
        m_engine->backfill(qint64(m_options.historyHours * 3600 * 1000),
            QDateTime::currentDateTime(), [this, &stored](const QList<HistoryRow> &rows) {
                stored = stored && m_db->history().write(rows);
            });
        if (!stored) {
            *error = QStringLiteral("cannot store the back-filled history: ") + m_db->lastError();
            return false;
        }
        simlog::write(QStringLiteral("history: %1 hours back-filled").arg(m_options.historyHours));
    }

    m_history = std::make_unique<HistoryWriter>(m_options.dbFile);
    m_history->start();
    // The connection has the engine as its context and ends with it; shutdown() stops the engine
    // before it releases the writer this raw pointer refers to.
    HistoryWriter *history = m_history.get();
    connect(m_engine.get(), &FleetEngine::historyReady, m_engine.get(),
        [history](const QList<HistoryRow> &rows) { history->push(rows); });

    m_monitor = std::make_unique<MonitorServer>(m_engine.get(), m_db.get(), m_options);
    if (!m_monitor->listen(m_options.listenAddress, m_options.monitorPort, error)) {
        *error = QStringLiteral("monitoring port %1: %2").arg(m_options.monitorPort).arg(*error);
        return false;
    }
    if (!m_monitor->startServices(error)) {
        *error = QStringLiteral("command log %1: %2").arg(m_options.commandLog, *error);
        return false;
    }
    // Created before the query service, which gets a pointer to it below.
    m_records = std::make_unique<RecordService>(
        m_db.get(), m_engine.get(), TextCipher(m_options.cipherKey));
    m_query = std::make_unique<QueryService>(m_db.get(), m_options.cipherKey);
    m_query->setFaultDrills(m_options.faults);
    m_query->setUpdateFolder(
        {m_options.updateDir, m_options.updateCutAfter, m_options.updateSigningKey});
    m_query->setRecordService(m_records.get());
    if (!m_query->listenOn(m_options.listenAddress, m_options.queryPort, error)) {
        *error = QStringLiteral("query port %1: %2").arg(m_options.queryPort).arg(*error);
        return false;
    }
    m_media = std::make_unique<MediaService>(m_engine.get(), m_options);
    // The video service is an extra: a taken port leaves it off and the rest running.
    QString videoError;
    if (!m_media->listen(m_options.listenAddress, m_options.videoPort, &videoError)) {
        simlog::write(QStringLiteral("video service off: port %1: %2")
                          .arg(m_options.videoPort)
                          .arg(videoError));
    }
    // The port is read back from the running service, so this can only follow a successful
    // listenOn().
    m_media->setQueryPort(m_query->port());
    m_monitor->setMedia(m_media.get());
    m_query->setMedia(m_media.get());
    // Comes last, when the history connection and all the services are in place.
    m_engine->start();
    return true;
}

void FleetSimApp::shutdown()
{
    // main() calls this explicitly and the destructor calls it again; the second call must do
    // nothing.
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_engine)
        m_engine->stop();
    // The monitoring and query servers hold pointers to the media service, and the query server
    // also to the record service, so those two servers go first.
    m_monitor.reset();
    m_query.reset();
    m_records.reset();
    m_media.reset();
    if (m_engine && m_history) {
        // Taken after the engine has stopped and the servers are gone, and pushed before finish(),
        // so that the last positions are still part of the history.
        QList<HistoryRow> last;
        for (int v = 0; v < m_engine->vehicleCount(); ++v)
            last.append(m_engine->snapshot(v));
        m_history->push(last);
    }
    if (m_history) {
        // The row counts are read only after finish(), when the queue has been dealt with.
        m_history->finish();
        simlog::write(QStringLiteral("history: %1 rows written, %2 dropped")
                          .arg(m_history->written())
                          .arg(m_history->dropped()));
    }
    m_history.reset();
    m_engine.reset();
    // The database goes last because the servers and services were built on a pointer to it.
    m_db.reset();
}

quint16 FleetSimApp::monitorPort() const
{
    // Like the other two port getters, gives 0 before start() and after shutdown().
    return m_monitor ? m_monitor->port() : 0;
}

quint16 FleetSimApp::queryPort() const
{
    return m_query ? m_query->port() : 0;
}

quint16 FleetSimApp::videoPort() const
{
    return m_media ? m_media->port() : 0;
}

#pragma once
// The moving demo fleet: every vehicle drives trips between real places, stops (a delivery now
// and then), parks (the night through), raises alarms and drops offline now and then. Each round
// formats the due vehicles' lines once, as GBK bytes grouped by unit, so that any number of
// connections can send them without further work.
#include "store/simrows.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

// The lines of one round, by unit index (FleetEngine::unitIndex), each ended by CR LF.
struct FleetBatch
{
    QList<QByteArray> chunks;
    QList<int> lineCounts;
    int totalLines = 0;
};

class FleetEngine : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        double periodSeconds = 5.0;
        double historySeconds = 10.0;
        quint64 seed = 1;
        bool outages = true;
        double alarmEverySeconds = 7200;
        int alarmDrill = 0; // vehicles raising a fresh alarm every second
        double parkMaxSeconds = 0; // drill: longest stay parked, 0 natural
    };

    FleetEngine(const QList<SimUnit> &units, const QList<SimVehicle> &vehicles, Config config,
        QObject *parent = nullptr);

    void start();
    void stop();
    // Before start(): drives the fleet through the `spanMs` before `end` as it drives live, and
    // hands the history that makes to `store` in batches (nothing goes to the connections). The
    // live run then goes on from there, so that a track query over the last hours finds trips,
    // deliveries and the night's rest.
    void backfill(qint64 spanMs, const QDateTime &end,
        const std::function<void(const QList<HistoryRow> &rows)> &store);
    // One round at engine time nowMs with wall time `wall` (public so that tests can step it).
    void tick(qint64 nowMs, const QDateTime &wall);
    qint64 elapsedMs() const;

    int unitCount() const { return int(m_units.size()); }
    const SimUnit &unit(int index) const { return m_units[index]; }
    int unitIndex(int unitId) const { return m_unitIndex.value(unitId, -1); }
    // Unit indices below (and including) the unit, parents before children.
    QList<int> subtree(int unitId) const;

    int vehicleCount() const { return int(m_vehicles.size()); }
    int vehicleIndex(const QString &device) const { return m_byDevice.value(device, -1); }
    int vehicleUnitIndex(int v) const { return m_vehicles[v].unitIndex; }
    const SimVehicle &record(int v) const { return m_vehicles[v].rec; }

    QByteArray groupLine(int unitIndex) const; // "CS_INFO id,parent,name,sortKey"
    QByteArray vehicleInfoLine(int v) const; // "CS_INFO " + the 25 fields
    HistoryRow snapshot(int v) const;

    // Commands from the monitoring connections.
    bool isOnline(int v) const;
    void requestReport(int v);
    void setIntervalSeconds(int v, int seconds);
    int intervalSeconds(int v) const;
    void setSpeedLimit(int v, int kmh);
    int speedLimit(int v) const;
    bool cancelAlarm(int v);
    double mileage(int v) const;

    static const QStringList &alarmKinds();

    // Record changes saved through the query service (fleetenginerecords.cpp). Indices stay
    // valid: a removed unit or vehicle keeps its slot and is skipped from then on.
    void upsertUnit(const SimUnit &unit);
    void removeUnit(int unitId);
    void upsertVehicle(const SimVehicle &rec);
    void removeVehicle(int vehicleId);
    bool isRemoved(int v) const { return m_vehicles[v].removed; }
    int vehicleIndexById(int vehicleId) const;

Q_SIGNALS:
    // Emitted on the engine's thread after each round that produced lines.
    void batchReady(const FleetBatch &batch);
    void historyReady(const QList<HistoryRow> &rows);

private:
    enum class Phase : quint8 { Driving, Stopped, Parked, Offline };
    struct Vehicle;
    static void encodeRecordFields(Vehicle &v);
    struct Vehicle
    {
        SimVehicle rec;
        int unitIndex = 0;
        QByteArray gpsPrefix;
        // The CS_INFO fields that change only with the record, encoded once: a login lists
        // every vehicle, and encoding them per line made up most of the list's time.
        QByteArray infoIdentity; // fields 3-6
        QByteArray infoDriverCard; // fields 11-12
        QByteArray infoTail; // fields 15-24
        QByteArray device;
        quint64 rng = 0; // splitmix64 state: small enough for 20,000 vehicles
        double lon = 0, lat = 0, heading = 0, speed = 0, mileage = 0;
        double fromLon = 0, fromLat = 0, ctrlLon = 0, ctrlLat = 0, toLon = 0, toLat = 0;
        double tripKm = 0, doneKm = 0, cruise = 0;
        bool tripDone = true;
        int fromCity = 0, toCity = 0;
        bool intercity = false;
        Phase phase = Phase::Parked;
        qint64 phaseUntilMs = 0;
        bool acc = false;
        int alarmKind = -1; // index into alarmKinds(); 0 (overspeed) only from the drill
        qint64 alarmUntilMs = 0;
        bool aggressive = false;
        bool reportsPlace = true;
        QByteArray placeText;
        QByteArray road;
        double placeLon = 0, placeLat = 0;
        qint64 periodMs = 5000, nextDueMs = 0, lastStepMs = -1, lastHistoryMs = -1;
        qint64 lastReportSecs = 0;
        int reportCount = 0;
        bool forceReport = false;
        bool sentOffline = false;
        bool removed = false;
    };

    double uniform(Vehicle &v) const;
    void startTrip(Vehicle &v, qint64 nowMs);
    void step(Vehicle &v, double dt, qint64 nowMs, QByteArray &out, int &lines);
    void updatePlace(Vehicle &v);
    void appendPosition(Vehicle &v, const QByteArray &timeText, QByteArray &out);
    void alarmDrill(qint64 nowMs);
    // The end of a stay parked, cut short by the drill.
    qint64 parkedUntil(qint64 nowMs, qint64 natural) const;
    // Between 22:00 and 05:00 (wall time of the round): the end of the night's rest, about 06:00
    // (`u` spreads it over half an hour); 0 by day.
    qint64 nightRestUntil(qint64 nowMs, double u) const;

    Config m_config;
    QTime m_wallTime; // of the round being stepped: nights are spent parked
    QList<SimUnit> m_units;
    QHash<int, int> m_unitIndex;
    QList<Vehicle> m_vehicles;
    QHash<QString, int> m_byDevice;
    QSet<int> m_removedUnits; // unit indices
    QList<QByteArray> m_directionTexts; // by whole degree
    QList<QByteArray> m_alarmTexts;
    QByteArray m_stateText;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_clockOffsetMs = 0; // engine time spent in the back-fill
    QList<HistoryRow> *m_backfillRows = nullptr; // while back-filling
    qint64 m_lastDrillMs = -1;
    int m_drillVehicle = 0;
    int m_drillKind = 0;
};

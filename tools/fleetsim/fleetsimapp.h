#pragma once
// Wires the simulator together: database, fleet, history writer, both servers.
#include "simoptions.h"

#include <QObject>
#include <memory>

class SimStore;
class FleetEngine;
class HistoryWriter;
class MonitorServer;
class QueryService;
class RecordService;
class MediaService;

class FleetSimApp : public QObject
{
    Q_OBJECT
public:
    explicit FleetSimApp(const SimOptions &options, QObject *parent = nullptr);
    ~FleetSimApp() override;

    // Opens (and seeds) the database and starts listening. On failure *error says why.
    bool start(QString *error);
    // Stores every vehicle's last position and waits for the history to reach the disk.
    void shutdown();

    quint16 monitorPort() const;
    quint16 queryPort() const;
    quint16 videoPort() const;

private:
    SimOptions m_options;
    std::unique_ptr<SimStore> m_db;
    std::unique_ptr<FleetEngine> m_engine;
    std::unique_ptr<HistoryWriter> m_history;
    std::unique_ptr<MonitorServer> m_monitor;
    std::unique_ptr<RecordService> m_records;
    std::unique_ptr<QueryService> m_query;
    std::unique_ptr<MediaService> m_media;
    bool m_stopped = false;
};

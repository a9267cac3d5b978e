#pragma once
// Track playback ("历史轨迹查询"): fetches one vehicle's recorded positions, lists them, draws the
// whole track on a map of its own and replays it point by point.
#include "fleet/vehiclerecord.h"
#include "link/asynccall.h"
#include "maps/trackhistory.h"
#include "maps/trackstops.h"
#include "service/serviceclient.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QTimer;
class MapWindow;
class TrackStopsPanel;
class TrackSpeedChart;
class TrackTimeline;

// The rows of the track list.
class TrackPointModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static QStringList headers();
    void setPoints(std::vector<VehicleRecord> points);
    const std::vector<VehicleRecord> &points() const { return m_points; }
    void setPlace(int row, const QString &place);
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<VehicleRecord> m_points;
};

class TrackPlaybackWindow : public QWidget
{
    Q_OBJECT
public:
    struct Context
    {
        // Makes the window's own map (the main window's current kind), parented to `parent`.
        std::function<MapWindow *(QWidget *parent)> createMap;
        bool baidu = false; // the Baidu kind draws track points only
        bool convertsPositions = false; // the polyline goes in the offset frame
        std::function<void(double &lon, double &lat)> toMapFrame;
        // The requests (the track query needs `historyurl`).
        std::function<ServiceClient()> service;
        QStringList plates;
        // The coordinate-form address lookup and the HTTP GET; any thread. Both give up soon
        // after *cancelled turns true, so a walk or fetch that is ended lets its thread go.
        std::function<QString(double lon, double lat, const std::atomic_bool *cancelled)> resolve;
        std::function<QByteArray(const QString &url, const std::atomic_bool *cancelled)> fetch;
        // The `limit` of a vehicle's record by its plate; empty when unknown.
        std::function<QString(const QString &plate)> speedLimit;
    };

    explicit TrackPlaybackWindow(Context context, QWidget *parent = nullptr);
    ~TrackPlaybackWindow() override;

    // Controls, for the program's keyboard users and the tests.
    QComboBox *plateBox = nullptr;
    QDateEdit *startDate = nullptr;
    QTimeEdit *startTime = nullptr;
    QDateEdit *endDate = nullptr;
    QTimeEdit *endTime = nullptr;
    QLineEdit *speedEdit = nullptr;
    QPushButton *searchButton = nullptr;
    QPushButton *playButton = nullptr, *pauseButton = nullptr, *resumeButton = nullptr,
                *replayButton = nullptr, *clearButton = nullptr, *placesButton = nullptr,
                *exportButton = nullptr;
    QTableView *pointList = nullptr;
    QLabel *statusText = nullptr;
    QTimer *stepTimer = nullptr;
    QTimer *drawTimer = nullptr;
    // Beside the list and under the map: the stops and trips, and the timeline.
    QTabWidget *listTabs = nullptr;
    TrackStopsPanel *stopsPanel = nullptr;
    TrackTimeline *timeline = nullptr;
    TrackSpeedChart *speedChart = nullptr;

    MapWindow *map() const { return m_map; }
    TrackPointModel *model() const { return m_model; }
    trackhistory::TrackReplay &replay() { return m_replay; }

    void search();
    void play();
    void pause();
    void resume();
    void replayFromStart();
    void clear();
    void lookupAllPlaces();
    // Export to a chosen file (the dialog is skipped when `path` is given).
    void exportCsv(const QString &path = {});
    void replayStep();
    void drawTrack();
    void exportStops(const QString &path = {});
    // The map and the lists at one point of the timeline (a position of its axis).
    void showTimelinePoint(int position);
    void showStop(int stop);
    void showTrip(int trip);

Q_SIGNALS:
    void queryFinished(int rows);
    void replayFinished();
    // The timeline moved the map and the list to this point of its axis.
    void timelineMoved(int position);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // A place found by a lookup: the track it was asked for, the row and the text.
    struct Place
    {
        quint64 track = 0;
        int row = -1;
        QString text;
    };

    // A fetched track as the worker leaves it: read, and its stops derived with `thresholds`.
    struct FetchedTrack
    {
        trackhistory::ParsedTrack track;
        trackstops::Result stops;
        trackstops::Thresholds thresholds;
    };

    int stepInterval() const;
    void clearAll();
    // Replaces the listed track; lookups still running for the old one are ended and their
    // late answers dropped. `fetched` holds its stops when they were derived already.
    void setTrack(std::vector<VehicleRecord> points, FetchedTrack *fetched = nullptr);
    // Starts a walk over the rows in place of the one `walk` holds; `done` runs when it ends.
    void lookupPlaces(AsyncHandle &walk, const std::vector<int> &rows, std::function<void()> done);
    void endLookups();
    void lookupNextRows();
    void showTrack(FetchedTrack fetched);
    // The stops and trips of the listed track were derived anew.
    void stopsDerived();
    void drawStops();
    trackhistory::PolylineTexts polylineTexts(const std::vector<VehicleRecord> &points) const;
    // The dialogs of "导出" and the file; `cell(row, column)` gives the texts.
    void writeCsv(const QString &given, const QStringList &headers, int rows,
        const std::function<QString(int, int)> &cell);

    Context m_ctx;
    MapWindow *m_map = nullptr;
    TrackPointModel *m_model = nullptr;
    trackhistory::TrackReplay m_replay;
    AsyncHandle m_query; // the track fetch in progress
    // The walk of "获取位置", and the rows asked for by double clicks, which run beside it.
    AsyncHandle m_places;
    AsyncHandle m_rowPlaces;
    std::vector<int> m_rowsWaiting;
    quint64 m_track = 0; // bumped whenever the list gets another track
    trackstops::TimeAxis m_axis;
    double m_speedLimit = 0; // of the vehicle asked for, 0 unknown
};

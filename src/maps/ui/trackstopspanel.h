#pragma once
// The stops and trips of the listed track: the tab beside the point list of the playback window,
// with its thresholds, the list and the places of the stops.
#include "fleet/vehiclerecord.h"
#include "link/asynccall.h"
#include "maps/trackstops.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableView;

// Stops and trips in time order, one row each.
class TrackStopsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static QStringList headers();
    void setResult(trackstops::Result result);
    const trackstops::Result &result() const { return m_result; }
    void setPlace(int stop, const QString &place);
    // The stop (true) or trip and its index in the result of a row.
    std::pair<bool, int> entry(int row) const { return m_rows[size_t(row)]; }
    // The row of a stop or trip.
    int rowOf(bool stop, int index) const;
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    trackstops::Result m_result;
    std::vector<std::pair<bool, int>> m_rows;
    std::vector<QString> m_places;
};

class TrackStopsPanel : public QWidget
{
    Q_OBJECT
public:
    // `resolve` is the coordinate-form address lookup (any thread, given up soon after
    // *cancelled turns true); none leaves places empty.
    explicit TrackStopsPanel(
        std::function<QString(double lon, double lat, const std::atomic_bool *cancelled)> resolve,
        QWidget *parent = nullptr);
    ~TrackStopsPanel() override;

    QDoubleSpinBox *speedEdit = nullptr;
    QSpinBox *minutesEdit = nullptr;
    QTableView *view = nullptr;
    QPushButton *exportButton = nullptr;

    TrackStopsModel *model() const { return m_model; }
    trackstops::Thresholds thresholds() const;
    // Derives from `rows` (which must outlive the panel's next setTrack); null clears.
    void setTrack(const std::vector<VehicleRecord> *rows);
    // Takes a derivation made elsewhere (on a worker) from these rows with `used`; derives anew
    // when the thresholds were changed meanwhile.
    void setTrack(const std::vector<VehicleRecord> *rows, trackstops::Result result,
        const trackstops::Thresholds &used);

Q_SIGNALS:
    void stopActivated(int stop);
    void tripActivated(int trip);
    void derived();

private:
    void derive();
    void showResult(trackstops::Result result);
    void lookupPlaces();

    std::function<QString(double, double, const std::atomic_bool *)> m_resolve;
    const std::vector<VehicleRecord> *m_rows = nullptr;
    TrackStopsModel *m_model = nullptr;
    AsyncHandle m_places;
    quint64 m_generation = 0; // bumped with every derivation; late places of older ones dropped
};

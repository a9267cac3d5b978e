/*
 * Lists a track's stops and trips in one table, derived from the track with thresholds the user
 * can edit, and fills in the stops' addresses as they arrive. Each new track or threshold change
 * ends in showResult, which ends the running address walk, replaces the model's content, starts a
 * new walk and emits derived. The panel keeps only a pointer to the caller's rows and reads them
 * again on each threshold change, so they must outlive their use here. m_generation ties each
 * address to the derivation it was asked for.
 */
#include "maps/ui/trackstopspanel.h"

#include "core/formatting.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

// ---- model -----------------------------------------------------------------------------------

QStringList TrackStopsModel::headers()
{
    // The order here must match the column numbers in cellText, the count in columnCount and the
    // place column 8 in setPlace.
    return {QStringLiteral("序号"), QStringLiteral("类型"), QStringLiteral("开始时间"),
        QStringLiteral("结束时间"), QStringLiteral("时长"), QStringLiteral("里程(公里)"),
        QStringLiteral("最高速度"), QStringLiteral("平均速度"), QStringLiteral("位置")};
}

void TrackStopsModel::setResult(trackstops::Result result)
{
    beginResetModel();
    m_result = std::move(result);
    // One empty text per stop, so cellText can index it before any address has arrived.
    m_places.assign(m_result.stops.size(), QString());
    m_rows.clear();
    size_t s = 0, t = 0;
    // Both lists are in time order and alternate; a trip ends where the next stop begins.
    while (s < m_result.stops.size() || t < m_result.trips.size()) {
        // Takes the stop when the trips are used up or when it starts no later than the next trip.
        // Stops from rows 0 and 50 with trips from 20 and 80 give stop, trip, stop, trip.
        const bool stopFirst = t == m_result.trips.size()
            || (s < m_result.stops.size() && m_result.stops[s].from <= m_result.trips[t].from);
        // Each entry holds the kind and the index within that kind's own list; only the list taken
        // from moves on.
        m_rows.emplace_back(stopFirst, int(stopFirst ? s++ : t++));
    }
    endResetModel();
}

void TrackStopsModel::setPlace(int stop, const QString &place)
{
    if (stop < 0 || stop >= int(m_places.size()))
        return;
    m_places[size_t(stop)] = place;
    // Place answers count stops, while the view counts mixed rows, so the stop's row is searched
    // for before the cell is repainted.
    const int row = rowOf(true, stop);
    Q_EMIT dataChanged(index(row, 8), index(row, 8), {Qt::DisplayRole});
}

int TrackStopsModel::rowOf(bool stop, int index) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), std::pair<bool, int>(stop, index));
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

QString TrackStopsModel::cellText(int row, int column) const
{
    // The row is not checked here; callers must pass one below rowCount.
    const auto [isStop, i] = m_rows[size_t(row)];
    auto time = [](const QDateTime &t) { return fmt::dateTimeText(t); };
    if (isStop) {
        const trackstops::Stop &s = m_result.stops[size_t(i)];
        switch (column) {
        case 0:
            // Stops and trips are numbered separately, so the column can read 1, 1, 2, 2.
            return QString::number(i + 1);
        case 1:
            return s.off ? QStringLiteral("停留(无数据)") : QStringLiteral("停留");
        case 2:
            // An open start or end is only a bound: the stop began at this time or earlier, or
            // ended at this time or later.
            return (s.openStart ? QStringLiteral("≤") : QString()) + time(s.start);
        case 3:
            return (s.openEnd ? QStringLiteral("≥") : QString()) + time(s.end);
        case 4:
            return trackstops::durationText(s.seconds);
        case 8:
            return m_places[size_t(i)];
        default:
            return {};
        }
    }
    const trackstops::Trip &t = m_result.trips[size_t(i)];
    switch (column) {
    case 0:
        return QString::number(i + 1);
    case 1:
        return QStringLiteral("行程");
    case 2:
        return time(t.start);
    case 3:
        return time(t.end);
    case 4:
        return trackstops::durationText(t.seconds);
    case 5:
        return fmt::fixed2(t.km);
    case 6:
        return fmt::fixed2(t.maxSpeed);
    case 7:
        return fmt::fixed2(t.averageSpeed);
    default:
        return {};
    }
}

int TrackStopsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrackStopsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 9;
}

QVariant TrackStopsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant TrackStopsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers().value(section);
    return {};
}

// ---- panel -----------------------------------------------------------------------------------

TrackStopsPanel::TrackStopsPanel(
    std::function<QString(double lon, double lat, const std::atomic_bool *cancelled)> resolve,
    QWidget *parent)
    : QWidget(parent)
    , m_resolve(std::move(resolve))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        buddy->setAccessibleName(text);
        bar->addWidget(l);
        bar->addWidget(buddy);
    };
    const trackstops::Thresholds defaults;
    speedEdit = new QDoubleSpinBox(this);
    speedEdit->setRange(0.1, 50);
    speedEdit->setDecimals(1);
    speedEdit->setSuffix(QStringLiteral(" 公里/小时"));
    speedEdit->setValue(defaults.speedKmh);
    label(QStringLiteral("停留速度低于："), speedEdit);
    minutesEdit = new QSpinBox(this);
    // The range comes before the value, since a spin box clamps to the range it has and starts out
    // with a maximum of 99.
    minutesEdit->setRange(1, 24 * 60);
    minutesEdit->setSuffix(QStringLiteral(" 分钟"));
    // Whole minutes only: thresholds() multiplies by 60 again, so a default that is not a multiple
    // of 60 seconds would be read back smaller.
    minutesEdit->setValue(defaults.minStopSeconds / 60);
    label(QStringLiteral("最短停留："), minutesEdit);
    exportButton = new QPushButton(QStringLiteral("导出"), this);
    exportButton->setAccessibleName(QStringLiteral("导出停留与行程"));
    bar->addStretch(1);
    bar->addWidget(exportButton);
    layout->addLayout(bar);

    m_model = new TrackStopsModel(this);
    view = new QTableView(this);
    view->setObjectName(QStringLiteral("trackstopsview"));
    view->setAccessibleName(QStringLiteral("停留与行程"));
    view->setModel(m_model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setStretchLastSection(true);
    // The times are what the operator reads first: whole, not cut to "2026-12-18 …".
    const QFontMetrics metrics = view->fontMetrics();
    const auto widthOf
        = [&metrics](const QString &sample) { return metrics.horizontalAdvance(sample) + 16; };
    const int timeWidth = widthOf(QStringLiteral("≤2026-12-18 00:00:00"));
    const int widths[] = {widthOf(QStringLiteral("序号0")), widthOf(QStringLiteral("停留(无数据)")),
        timeWidth, timeWidth, widthOf(QStringLiteral("00小时00分00秒")),
        widthOf(QStringLiteral("里程(公里)")), widthOf(QStringLiteral("最高速度")),
        widthOf(QStringLiteral("平均速度"))};
    // Sections exist only once the model is set, so the widths follow setModel. The ninth column,
    // the place, has no width because it stretches.
    for (int c = 0; c < int(std::size(widths)); ++c)
        view->setColumnWidth(c, widths[c]);
    layout->addWidget(view, 1);

    // Connected after the initial setValue calls and the creation of the model; connected earlier,
    // those calls would run derive before there is a model to fill.
    connect(speedEdit, &QDoubleSpinBox::valueChanged, this, &TrackStopsPanel::derive);
    connect(minutesEdit, &QSpinBox::valueChanged, this, &TrackStopsPanel::derive);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (!i.isValid())
            return;
        // The signals carry the index within the stops or the trips, not the table row.
        const auto [isStop, index] = m_model->entry(i.row());
        if (isStop)
            Q_EMIT stopActivated(index);
        else
            Q_EMIT tripActivated(index);
    });
}

TrackStopsPanel::~TrackStopsPanel()
{
    // The address walk may still be running; its worker uses its own copies of the resolver and
    // the coordinates, not members of this panel.
    if (m_places)
        m_places->cancel();
}

trackstops::Thresholds TrackStopsPanel::thresholds() const
{
    return {speedEdit->value(), minutesEdit->value() * 60};
}

// Null is allowed and empties the table.
void TrackStopsPanel::setTrack(const std::vector<VehicleRecord> *rows)
{
    m_rows = rows;
    derive();
}

void TrackStopsPanel::setTrack(const std::vector<VehicleRecord> *rows, trackstops::Result result,
    const trackstops::Thresholds &used)
{
    m_rows = rows;
    const trackstops::Thresholds now = thresholds();
    // The result was derived elsewhere and the boxes may have changed since. If it used 300
    // seconds and the box now says 10 minutes, it is dropped and the stops are derived again with
    // 600. The exact comparison of speeds holds when the used values came from thresholds().
    if (now.speedKmh != used.speedKmh || now.minStopSeconds != used.minStopSeconds)
        derive();
    else
        showResult(std::move(result));
}

void TrackStopsPanel::derive()
{
    showResult(m_rows ? trackstops::derive(*m_rows, thresholds()) : trackstops::Result());
}

void TrackStopsPanel::showResult(trackstops::Result result)
{
    if (m_places)
        m_places->cancel();
    m_places.reset();
    // Raised before the model changes, so an address still on its way from the old walk no longer
    // matches and is dropped.
    ++m_generation;
    m_model->setResult(std::move(result));
    lookupPlaces();
    // Comes last so that listeners read the new result from the model; it is emitted for an empty
    // one too.
    Q_EMIT derived();
}

// Only the stops are looked up, on a worker; a walk of an older derivation delivers nothing.
void TrackStopsPanel::lookupPlaces()
{
    const auto &stops = m_model->result().stops;
    if (!m_resolve || stops.empty())
        return;
    struct Place
    {
        quint64 generation = 0;
        int stop = -1;
        QString text;
    };
    // Coordinates are copied because the next derivation replaces the model's stops while an old
    // walk may still be reading.
    std::vector<std::pair<double, double>> work;
    work.reserve(stops.size());
    for (const trackstops::Stop &s : stops)
        work.emplace_back(s.lon, s.lat);
    m_places = runAsyncStream<Place>(
        WorkPool::Long, this,
        [resolve = m_resolve, work, generation = m_generation](
            const auto &send, const std::atomic_bool &cancelled) {
            // Cancelling is checked between stops and also passed into the lookup, so a slow one
            // can give up early. That lookup's answer is still sent, and the generation check
            // decides whether it counts.
            for (size_t i = 0; i < work.size() && !cancelled; ++i)
                send(
                    Place {generation, int(i), resolve(work[i].first, work[i].second, &cancelled)});
        },
        [this](const Place &p) {
            // The same index can mean a different stop after a new derivation, so an old answer
            // would put its address on the wrong row.
            if (p.generation == m_generation)
                m_model->setPlace(p.stop, p.text);
        },
        [this] { m_places.reset(); });
}

#pragma once
// The position history: written by the history writer, read by the history queries.
#include "store/simrows.h"
#include "store/storetable.h"

#include <QList>
#include <QSet>

class HistoryStore : public StoreTable
{
public:
    using StoreTable::StoreTable;

    // One transaction: the rows go into the history, and each vehicle's last position is kept.
    bool write(const QList<HistoryRow> &rows);
    int count();

    // History rows of the vehicles in [from, to] (seconds), by vehicle and time.
    QList<HistoryRow> positions(
        qint64 from, qint64 to, const QSet<int> &vehicles, bool alarmsOnly, int limit);
    struct MileageRow
    {
        int vehicleId = 0;
        QString bucket;
        qint64 first = 0, last = 0;
        double startKm = 0, endKm = 0;
    };
    // Per vehicle and bucket ("%Y-%m-%d", "%Y-%m" or "" for the whole range).
    QList<MileageRow> mileage(
        qint64 from, qint64 to, const QSet<int> &vehicles, const QString &bucketFormat);
};

/*
 * Turns table rows into labelled bars: mileage rows map one to one, while alarm rows are tallied
 * by kind and by day. The model is only read.
 */
#include "queries/statcharts.h"

#include "queries/historyqueries.h"
#include "queries/querytablemodel.h"

#include <QHash>
#include <QMap>
#include <algorithm>

namespace statcharts {

std::vector<Bar> mileageBars(const QueryTableModel &model, int limit)
{
    std::vector<Bar> bars;
    // A negative limit makes n negative, so reserve() gets 0 and the loop does not run.
    const int n = std::min(model.rowCount(), limit);
    bars.reserve(size_t(std::max(0, n)));
    for (int r = 0; r < n; ++r) {
        const QStringList &row = model.row(r);
        QString km = row.value(6);
        // The cell carries its unit: "12.5公里" becomes 12.5, and text that is no number becomes 0.
        km.remove(QStringLiteral("公里"));
        const QString start = row.value(2).trimmed();
        bars.push_back({start.isEmpty() ? row.value(0) : row.value(0) + u' ' + start,
            km.trimmed().toDouble()});
    }
    return bars;
}

AlarmCounts alarmCounts(const QueryTableModel &model)
{
    QHash<QString, int> kinds;
    QMap<QString, int> days; // "yyyy-MM-dd" sorts as the dates do
    for (int r = 0; r < model.rowCount(); ++r) {
        const QStringList &row = model.row(r);
        ++kinds[row.value(historyqueries::AlarmText).trimmed()];
        // Ten characters keep the date only: "2024-05-01 08:30:00" counts under "2024-05-01".
        ++days[row.value(historyqueries::AlarmTime).trimmed().left(10)];
    }
    AlarmCounts c;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        c.byKind.push_back({it.key(), double(it.value())});
    // The hash has no fixed order, so equal counts are ordered by label to keep the bars from
    // changing places.
    std::sort(c.byKind.begin(), c.byKind.end(), [](const Bar &a, const Bar &b) {
        return a.value != b.value ? a.value > b.value : a.label < b.label;
    });
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        c.byDay.push_back({it.key(), double(it.value())});
    return c;
}

} // namespace statcharts

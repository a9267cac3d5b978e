#pragma once
// What the charts beside the statistics tables draw, read from the tables themselves so that
// they follow the tables' order, threshold and content.
#include <QString>
#include <vector>

class QueryTableModel;

namespace statcharts {

struct Bar
{
    QString label;
    double value = 0;
};

// "里程查询": the driven km of the first `limit` rows in the table's order, each named by its
// plate and start ("豫A12345 2024-05").
std::vector<Bar> mileageBars(const QueryTableModel &model, int limit);

// "报警信息查询": alarms by kind (most first, then by name) and by day (in date order).
struct AlarmCounts
{
    std::vector<Bar> byKind;
    std::vector<Bar> byDay;
};
AlarmCounts alarmCounts(const QueryTableModel &model);

} // namespace statcharts

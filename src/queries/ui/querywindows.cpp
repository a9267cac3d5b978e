#include "queries/ui/querywindows.h"

#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/drivercardquerywindow.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/operationlogquerywindow.h"
#include "queries/ui/picturequerywindow.h"

namespace {
// Query windows have no owner (they may lie behind the main window); the log window keeps the
// main window as its owner.
template <class W> QWidget *unowned(const QueryContext &c, QWidget *)
{
    return new W(c);
}
template <class W> QWidget *owned(const QueryContext &c, QWidget *owner)
{
    return new W(c, owner);
}

constexpr QueryWindowEntry Entries[] = {
    {u"queries.pictures", u"历史图片", 20, &unowned<PictureQueryWindow>},
    {u"queries.mileage", u"里程统计", 30, &unowned<MileageQueryWindow>},
    {u"queries.alarms", u"警情查询", 40, &unowned<AlarmQueryWindow>},
    {u"queries.operationLog", u"日志查询", 50, &owned<OperationLogQueryWindow>},
    {u"queries.driverCards", u"司机插卡查询", 60, &unowned<DriverCardQueryWindow>},
};
} // namespace

std::span<const QueryWindowEntry> queryWindows()
{
    return Entries;
}

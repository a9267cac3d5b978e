#include "fleet/ui/fleetpopupmenu.h"

#include <array>
#include <utility>

namespace {
using Entry = FleetMenuEntry;
// In menu order; the submenu "抓拍图像" holds the two cameras.
constexpr std::array<std::pair<Entry, const char16_t *>, 21> Captions {{
    {Entry::ParameterQuery, u"参数查询"},
    {Entry::AlarmParameters, u"报警参数设置"},
    {Entry::FatigueDriving, u"疲劳驾驶设置"},
    {Entry::NightSpeed, u"夜间限速设置"},
    {Entry::NightCurfew, u"夜间禁行设置"},
    {Entry::AutoPhoto, u"自动拍照设置"},
    {Entry::AutoReturn, u"自动回位"},
    {Entry::SpeedLimit, u"限速设置"},
    {Entry::Camera1, u"1路摄像头"},
    {Entry::Camera2, u"2路摄像头"},
    {Entry::VoiceDispatch, u"语音调度"},
    {Entry::Track, u"跟踪"},
    {Entry::StopTracking, u"取消跟踪"},
    {Entry::ShowVehicles, u"显示车辆"},
    {Entry::ShowCheckedVehicles, u"设置监控车辆"},
    {Entry::ChooseColumns, u"设置显示列"},
    {Entry::AddUnit, u"添加单位"},
    {Entry::AddVehicle, u"添加车辆"},
    {Entry::UserManagement, u"用户管理"},
    {Entry::Properties, u"属性"},
    {Entry::Refresh, u"刷新"},
}};
} // namespace

QString fleetMenuCaption(FleetMenuEntry entry)
{
    for (const auto &[e, caption] : Captions) {
        if (e == entry)
            return QString::fromUtf16(caption);
    }
    return {};
}

std::optional<FleetMenuEntry> fleetMenuEntry(const QString &caption)
{
    for (const auto &[e, text] : Captions) {
        if (caption == QStringView(text))
            return e;
    }
    return std::nullopt;
}

FleetPopupMenu::FleetPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("fleetPopupMenu"));
    auto add = [this](QMenu *menu, Entry e) {
        const QString text = fleetMenuCaption(e);
        QAction *a = menu->addAction(text);
        a->setObjectName(text);
        connect(a, &QAction::triggered, this, [this, e] { Q_EMIT entryTriggered(e); });
        return a;
    };
    for (Entry e :
        {Entry::ParameterQuery, Entry::AlarmParameters, Entry::FatigueDriving, Entry::NightSpeed,
            Entry::NightCurfew, Entry::AutoPhoto, Entry::AutoReturn, Entry::SpeedLimit})
        add(this, e);
    QMenu *photo = addMenu(QStringLiteral("抓拍图像"));
    photo->menuAction()->setObjectName(QStringLiteral("抓拍图像"));
    add(photo, Entry::Camera1);
    add(photo, Entry::Camera2);
    for (Entry e : {Entry::VoiceDispatch, Entry::Track, Entry::StopTracking})
        add(this, e);
    addSeparator();
    for (Entry e : {Entry::ShowVehicles, Entry::ShowCheckedVehicles, Entry::ChooseColumns})
        add(this, e);
    addSeparator();
    for (Entry e : {Entry::AddUnit, Entry::AddVehicle, Entry::UserManagement, Entry::Properties})
        add(this, e);
    addSeparator();
    add(this, Entry::Refresh);
}

QAction *FleetPopupMenu::entry(FleetMenuEntry e) const
{
    return entry(fleetMenuCaption(e));
}

QAction *FleetPopupMenu::entry(const QString &text) const
{
    return findChild<QAction *>(text);
}

void FleetPopupMenu::prepare(Origin origin, int userLevel)
{
    const bool list = origin == FromList;
    entry(Entry::ChooseColumns)->setVisible(list);
    for (Entry e : {Entry::ShowVehicles, Entry::ShowCheckedVehicles, Entry::AddUnit,
             Entry::AddVehicle, Entry::UserManagement})
        entry(e)->setVisible(!list);
    if (userLevel != 1) {
        for (Entry e : {Entry::AutoReturn, Entry::SpeedLimit, Entry::AddUnit, Entry::AddVehicle,
                 Entry::UserManagement})
            entry(e)->setVisible(false);
    } else {
        for (Entry e : {Entry::AutoReturn, Entry::SpeedLimit})
            entry(e)->setVisible(true);
    }
}

QStringList FleetPopupMenu::visibleEntries() const
{
    QStringList out;
    for (QAction *a : actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        out.append(a->text());
        if (QMenu *sub = a->menu()) {
            for (QAction *s : sub->actions()) {
                if (s->isVisible())
                    out.append(s->text());
            }
        }
    }
    return out;
}

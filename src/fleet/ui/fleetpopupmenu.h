#pragma once
// The pop-up menu shared by the vehicle list and the group tree.
#include <QMenu>
#include <optional>

// The entries of the pop-up menu. Features act on these; the captions are only what the operator
// reads (fleetMenuCaption).
enum class FleetMenuEntry {
    ParameterQuery, // "参数查询"
    AlarmParameters, // "报警参数设置"
    FatigueDriving, // "疲劳驾驶设置"
    NightSpeed, // "夜间限速设置"
    NightCurfew, // "夜间禁行设置"
    AutoPhoto, // "自动拍照设置"
    AutoReturn, // "自动回位"
    SpeedLimit, // "限速设置"
    Camera1, // "1路摄像头", inside "抓拍图像"
    Camera2, // "2路摄像头"
    VoiceDispatch, // "语音调度"
    Track, // "跟踪"
    StopTracking, // "取消跟踪"
    ShowVehicles, // "显示车辆"
    ShowCheckedVehicles, // "设置监控车辆"
    ChooseColumns, // "设置显示列"
    AddUnit, // "添加单位"
    AddVehicle, // "添加车辆"
    UserManagement, // "用户管理"
    Properties, // "属性"
    Refresh, // "刷新"
};

QString fleetMenuCaption(FleetMenuEntry entry);
std::optional<FleetMenuEntry> fleetMenuEntry(const QString &caption);

class FleetPopupMenu : public QMenu
{
    Q_OBJECT
public:
    enum Origin { FromList, FromTree };

    explicit FleetPopupMenu(QWidget *parent = nullptr);

    // Shows and hides entries for where the menu opens and the user level.
    void prepare(Origin origin, int userLevel);
    QAction *entry(FleetMenuEntry entry) const;
    // The entry by its caption ("1路摄像头" and "2路摄像头" are inside "抓拍图像").
    QAction *entry(const QString &text) const;
    // Texts of the entries visible now, in menu order.
    QStringList visibleEntries() const;

Q_SIGNALS:
    void entryTriggered(FleetMenuEntry entry);
};

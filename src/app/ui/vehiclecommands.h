#pragma once
// The commands of the main toolbar and of the vehicle lists' pop-up menu that go to terminals:
// position query, reporting interval, alarm speed, dispatch message, clearing an alarm,
// tracking and the terminal parameters. Targets are the focused row of the vehicle list
// (single form) or the checked vehicles of the group tree (selection form).
#include "commands/commandtargets.h"
#include "fleet/ui/fleetpopupmenu.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class FleetViews;
class Session;
class DispatchMessageDialog;
class TrackingSet;
class QWidget;
struct FleetMenuRequest;

class VehicleCommands : public QObject
{
    Q_OBJECT
public:
    VehicleCommands(Session &session, FleetViews *views, QWidget *window);
    ~VehicleCommands() override;

    TrackingSet *trackingSet() const { return m_tracking; }
    // Created at its first use, kept until the program ends.
    DispatchMessageDialog *messageDialog();
    // Whether a map window exists (the map glue sets it); tracking a list row needs one.
    void setMapWindowCheck(std::function<bool()> check) { m_hasMap = std::move(check); }
    CommandSender &sender() { return m_sender; }

    // Main toolbar.
    void locate(); // "车辆定位"
    void track(); // "车辆跟踪"
    void dispatchMessage(); // "语音调度"
    void clearAlarm(); // "解除警情"
    // Pop-up menu entries of this feature; false for entries of other features.
    bool runMenuEntry(const FleetMenuRequest &request);
    // SC_PARVALUE with a pending query: a new result window.
    void showParameterResult(
        const QString &deviceNo, const QString &plate, const QString &parameterText);

private:
    std::optional<CommandTarget> listTarget() const;
    QList<CommandTarget> targetsByOrigin(bool fromTree) const;
    bool askYesNo(const QString &question) const; // system box
    bool askOk(const QString &question) const; // the main window's box
    void notify(const QString &text) const;
    void setInterval(bool fromTree);
    void setAlarmSpeed(bool fromTree);
    void dispatchToSelection();
    void queryParameters();
    void setParameters(FleetMenuEntry entry, bool fromTree);
    void trackFromMenu(bool fromTree);

    Session &m_session;
    FleetViews *m_views;
    QWidget *m_window;
    TrackingSet *m_tracking;
    QPointer<DispatchMessageDialog> m_messageDialog;
    std::function<bool()> m_hasMap;
    CommandSender m_sender;
};

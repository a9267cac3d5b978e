#pragma once
// The terminal commands of the main toolbar and of the fleet pop-up menu: position query,
// reporting interval, alarm speed, dispatch message, clearing an alarm, tracking and the terminal
// parameters. Targets are the focused row of the vehicle list (single form) or the checked
// vehicles of the group tree (selection form). It registers its own entries; a new command is a
// line builder in commandlines, a method here and its entry in registerActions().
#include "commands/commandtargets.h"
#include "core/textcipher.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class ActionRegistry;
class DispatchMessageDialog;
class FleetViews;
class NotifySink;
class TrackingSet;
class QWidget;

class VehicleCommands : public QObject
{
    Q_OBJECT
public:
    // Lines go out through `send`; notices go to `notices`.
    VehicleCommands(CommandSender::SendLine send, NotifySink &notices, const TextCipher &cipher,
        const QString &programDir, FleetViews *views, QWidget *window);
    ~VehicleCommands() override;

    // The toolbar buttons and the pop-up entries these commands carry out.
    void registerActions(ActionRegistry &registry);

    TrackingSet *trackingSet() const { return m_tracking; }
    // Created at its first use, kept until the program ends.
    DispatchMessageDialog *messageDialog();
    // Whether a map window exists (the map feature sets it); tracking a list row needs one.
    void setMapWindowCheck(std::function<bool()> check) { m_hasMap = std::move(check); }
    CommandSender &sender() { return m_sender; }

    void locate(); // "车辆定位"
    void track(); // "车辆跟踪"
    void dispatchMessage(); // "语音调度"
    void clearAlarm(); // "解除警情"

Q_SIGNALS:
    // "参数查询" is about to go out: the answer that follows is matched by this alone.
    void parameterQueryStarted();

private:
    enum class ParameterSet { AlarmParameters, FatigueDriving, NightSpeed, NightCurfew, AutoPhoto };

    std::optional<CommandTarget> listTarget() const;
    QList<CommandTarget> targetsByOrigin(bool fromTree) const;
    bool fromTree() const; // where the pop-up menu opened
    bool askYesNo(const QString &question) const; // system box
    bool askOk(const QString &question) const; // the main window's box
    void notify(const QString &text) const;
    void setInterval(bool fromTree);
    void setAlarmSpeed(bool fromTree);
    void dispatchFromMenu(bool fromTree);
    void dispatchToSelection();
    void queryParameters();
    void setParameters(ParameterSet set, bool fromTree);
    void trackFromMenu(bool fromTree);

    NotifySink &m_notices;
    TextCipher m_cipher;
    QString m_programDir;
    FleetViews *m_views;
    QWidget *m_window;
    TrackingSet *m_tracking;
    QPointer<DispatchMessageDialog> m_messageDialog;
    std::function<bool()> m_hasMap;
    CommandSender m_sender;
};

/*
 * Turns toolbar buttons and fleet pop-up entries into command lines for the vehicles' terminals. A
 * handler finds its targets, asks for input or confirmation where the command needs it, builds a
 * line with a commandlines function and hands it to m_sender with the success text.
 * registerActions() ties the handlers to their entries; a pop-up entry passes on where the menu
 * opened, which chooses between the current list row and the tree's checked vehicles. Boxes and
 * dialogs open in the middle of handlers, so it matters whether a target is read before or after
 * them.
 */
#include "commands/ui/vehiclecommands.h"

#include "commands/commandlines.h"
#include "commands/trackingset.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "commands/ui/parameterdialogs.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetpopupmenu.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/notifysink.h"
#include "widgets/actionregistry.h"
#include "widgets/appdialogs.h"
#include "widgets/dialogrunner.h"

#include <memory>

using namespace commandlines;

namespace {
// Openings of the confirmation questions; a handler appends the action's own words, so Single +
// "发送调度短信吗？" makes one complete question.
const QString Selection = QString::fromUtf16(SelectionPrefix);
const QString Single = QString::fromUtf16(SinglePrefix);
} // namespace

// `notices` is kept by reference, in m_notices and again in the lambda given to m_sender, so the
// sink must outlive this object. The cipher is a copy: a key changed later does not reach it.
// m_tracking is a child of this object and goes with it, while m_views and m_window are plain
// pointers that are not deleted here.
VehicleCommands::VehicleCommands(CommandSender::SendLine send, NotifySink &notices,
    const TextCipher &cipher, const QString &programDir, FleetViews *views, QWidget *window)
    : QObject(window)
    , m_notices(notices)
    , m_cipher(cipher)
    , m_programDir(programDir)
    , m_views(views)
    , m_window(window)
    , m_tracking(new TrackingSet(this))
    , m_sender(std::move(send),
          [&notices](const QString &text) { notices.notify(QStringLiteral("提示"), text); })
{ }

VehicleCommands::~VehicleCommands() = default;

DispatchMessageDialog *VehicleCommands::messageDialog()
{
    // The window is the dialog's parent and may delete it; the QPointer then reads as null and the
    // next call builds a new dialog instead of returning a dangling pointer.
    if (!m_messageDialog)
        m_messageDialog = new DispatchMessageDialog(m_programDir, m_window);
    return m_messageDialog;
}

// Copies the current row into a CommandTarget, or gives nullopt when no row is current. The result
// describes the moment of the call, so a handler that must follow the list after a dialog calls
// this again.
std::optional<CommandTarget> VehicleCommands::listTarget() const
{
    if (const VehicleRecord *v = m_views->listPanel()->currentVehicle())
        return targetOf(*v);
    return std::nullopt;
}

// The list gives one target or none, the tree as many as are checked. A missing row is an empty
// list here, not a message to the user.
QList<CommandTarget> VehicleCommands::targetsByOrigin(bool fromTree) const
{
    if (fromTree)
        return checkedTargets(*m_views->fleet());
    if (const auto t = listTarget())
        return {*t};
    return {};
}

bool VehicleCommands::askYesNo(const QString &question) const
{
    // Anything but Yes counts as a refusal, however the box was left.
    return appdialogs::show(m_window,
               {QMessageBox::Warning, QStringLiteral("提示"), question,
                   QMessageBox::Yes | QMessageBox::No})
        == QMessageBox::Yes;
}

bool VehicleCommands::askOk(const QString &question) const
{
    return appdialogs::prompt(m_window, question) == QMessageBox::Ok;
}

void VehicleCommands::notify(const QString &text) const
{
    m_notices.notify(QStringLiteral("提示"), text);
}

void VehicleCommands::locate()
{
    const auto target = listTarget();
    if (!target) {
        appdialogs::prompt(m_window, QString::fromUtf16(ChooseVehicle));
        return;
    }
    // No question is asked for a position query, so the row read above is still the one the user
    // sees.
    m_sender.send(
        *target, getDistance(target->deviceNo), QStringLiteral(",定位、查询里程命令发送成功"));
}

void VehicleCommands::track()
{
    const auto target = listTarget();
    // An empty m_hasMap counts as "a map exists". It has to be tested first, since calling an
    // empty std::function throws.
    if (target && (!m_hasMap || m_hasMap()))
        m_tracking->setSingle(target->deviceNo);
    notify(QString::fromUtf16(TrackingSetNotice));
}

void VehicleCommands::trackFromMenu(bool fromTree)
{
    // The tree branch hands over all checked devices at once and does not ask m_hasMap; only the
    // list-row branch depends on a map window.
    if (fromTree) {
        QStringList devices;
        for (const CommandTarget &t : checkedTargets(*m_views->fleet()))
            devices << t.deviceNo;
        m_tracking->setSelection(devices);
        return;
    }
    const auto target = listTarget();
    if (target && (!m_hasMap || m_hasMap()))
        m_tracking->setSingle(target->deviceNo);
}

void VehicleCommands::dispatchMessage()
{
    // This first look only keeps the dialog from opening when there is no row; the target that
    // gets the message is read again at the end.
    const auto target = listTarget();
    if (!target) {
        notify(QString::fromUtf16(NoListVehicle));
        return;
    }
    DispatchMessageDialog *dialog = messageDialog();
    if (dialogrunner::exec(dialog) != QDialog::Accepted)
        return;
    const QString text = dialog->messageText();
    // The empty text is tested first, so pressing OK on an empty message ends quietly without a
    // question.
    if (text.isEmpty() || !askYesNo(Single + QStringLiteral("发送调度短信吗？")))
        return;
    // The vehicle may have left the list while the dialog was open.
    const auto now = listTarget();
    if (!now)
        return;
    m_sender.send(
        *now, dispatchLine(now->deviceNo, text, m_cipher), QStringLiteral(",调度短信发送成功"));
}

void VehicleCommands::dispatchToSelection()
{
    DispatchMessageDialog *dialog = messageDialog();
    if (dialogrunner::exec(dialog) != QDialog::Accepted)
        return;
    const QString text = dialog->messageText();
    // One question covers the whole selection, then the loop asks again for each vehicle.
    if (text.isEmpty() || !askOk(Selection + QStringLiteral("发送调度短信吗？")))
        return;
    // The targets are collected once, after the first question. A refusal ends the loop, not just
    // that vehicle's turn: with three checked vehicles and a refusal at the second, the first has
    // already been sent its message and the third is not asked about.
    for (const CommandTarget &t : checkedTargets(*m_views->fleet())) {
        if (!askOk(Single + QStringLiteral("发送调度短信吗？")))
            return;
        m_sender.send(
            t, dispatchLine(t.deviceNo, text, m_cipher), QStringLiteral(",调度短信发送成功"));
    }
}

void VehicleCommands::clearAlarm()
{
    const auto target = listTarget();
    if (!target) {
        notify(QString::fromUtf16(NoListVehicle));
        return;
    }
    // The target was copied before this question and is used after it, so the command goes to the
    // vehicle that was current when the user asked, even if the row changes meanwhile.
    if (!askOk(Single + QStringLiteral("执行取消报警操作吗？")))
        return;
    // Unlike send(), which gets only the ending, cancelAlarm() is given the success text already
    // joined with the plate.
    m_sender.cancelAlarm(
        *target, successText(target->plate, QStringLiteral(",取消报警命令发送成功")));
}

void VehicleCommands::setInterval(bool fromTree)
{
    const QString caption = QStringLiteral("设置定时回传时间间隔...");
    const QString prompt = QStringLiteral("请输入时间（秒）：");
    const auto badNumber
        = [this] { m_notices.notify(QStringLiteral("错误"), QString::fromUtf16(BadInterval)); };
    const QString ending = QStringLiteral(",设置时间间隔命令发送成功");
    if (fromTree) {
        const auto in = dialogrunner::input(m_window, caption, prompt, QStringLiteral("30"));
        if (!in.ok || in.text.isEmpty())
            return;
        // The text is converted before the question, so the user is not asked to confirm a value
        // that cannot be used.
        const auto seconds = roundedNumber(in.text);
        if (!seconds) {
            badNumber();
            return;
        }
        if (!askOk(Selection + QStringLiteral("执行设置时间间隔操作吗？")))
            return;
        // The builder runs per target because the device number is part of each line; the seconds
        // are the same for all.
        m_sender.sendToEach(
            checkedTargets(*m_views->fleet()),
            [&](const CommandTarget &t) { return gpsInterval(t.deviceNo, *seconds); }, ending);
        return;
    }
    // Only checks that a row exists before asking for a number. The target itself is read after
    // both boxes, as the list can change while they are open.
    if (!listTarget()) {
        appdialogs::show(m_window,
            {QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf16(ChooseVehicle),
                QMessageBox::Ok});
        return;
    }
    const auto in = dialogrunner::input(m_window, caption, prompt, QStringLiteral("30"));
    // The order counts: cancelling the input skips the question, while an empty text is looked at
    // only after the user has agreed.
    if (!in.ok || !askOk(Single + QStringLiteral("执行时间间隔吗？")) || in.text.isEmpty())
        return;
    const auto seconds = roundedNumber(in.text);
    if (!seconds) {
        badNumber();
        return;
    }
    if (const auto target = listTarget())
        m_sender.send(*target, gpsInterval(target->deviceNo, *seconds), ending);
}

void VehicleCommands::setAlarmSpeed(bool fromTree)
{
    // The unique_ptr deletes the dialog on every return. With the window as its only owner, a
    // dialog would be left behind by each use until the window closes.
    const auto dialog = std::make_unique<SpeedLimitDialog>(m_window);
    if (dialogrunner::exec(dialog.get()) != QDialog::Accepted)
        return;
    const qint64 speed = alarmSpeed(dialog->speedText());
    const qint64 seconds = alarmSeconds(dialog->secondsText());
    // Targets are gathered after the dialog closes, so they reflect the checks or the row at that
    // time; speed and seconds are converted once and shared by all lines.
    m_sender.sendToEach(
        targetsByOrigin(fromTree),
        [&](const CommandTarget &t) { return limitSpeed(t.deviceNo, speed, seconds); },
        QStringLiteral(",报警速度命令发送成功"));
}

void VehicleCommands::queryParameters()
{
    const auto target = listTarget();
    // Returning before the signal matters: without a row nothing is sent, and listeners must not
    // start waiting for an answer.
    if (!target)
        return;
    // Set before the line goes out, whether or not it can: the answer is matched by it alone.
    Q_EMIT parameterQueryStarted();
    m_sender.send(*target, queryPar(target->deviceNo), QStringLiteral(",查询参数命令发送成功"));
}

// One flow serves all parameter sets: the branches choose the dialog, the question, the success
// ending and, through `pub`, whether setParPub() or setPar() builds the line. The rest is common.
void VehicleCommands::setParameters(ParameterSet set, bool fromTree)
{
    std::unique_ptr<CommandDialog> dialog;
    QString question;
    QString ending;
    bool pub = false;
    if (set == ParameterSet::AlarmParameters) {
        dialog = std::make_unique<TimedSpeedLimitDialog>(m_window);
        question = QStringLiteral("确认参数设置吗？");
        ending = QStringLiteral(",参数设置发送成功");
    } else if (set == ParameterSet::FatigueDriving) {
        dialog = std::make_unique<FatigueDialog>(m_window);
        question = QStringLiteral("确认进行疲劳驾驶参数设置吗？");
        ending = QStringLiteral(",疲劳驾驶参数设置发送成功");
        pub = true;
    } else if (set == ParameterSet::NightSpeed) {
        dialog = std::make_unique<NightSpeedDialog>(m_programDir, m_window);
        question = Selection + QStringLiteral("夜间行驶参数设置吗？");
        // The two night sets leave out the leading comma when the targets come from the tree; the
        // other sets keep it for both origins.
        ending = QString(fromTree ? QString() : QStringLiteral(","))
            + QStringLiteral("夜间行驶参数设置发送成功");
    } else if (set == ParameterSet::NightCurfew) {
        dialog = std::make_unique<CurfewDialog>(m_programDir, m_window);
        question = Selection + QStringLiteral("禁行时段参数设置吗？");
        ending = QString(fromTree ? QString() : QStringLiteral(","))
            + QStringLiteral("禁行时段参数设置发送成功");
    } else {
        // AutoPhoto is what remains here. A new ParameterSet value would also end up in this
        // branch until it gets a test of its own.
        dialog = std::make_unique<AutoPhotoDialog>(m_window);
        question = QStringLiteral("确认进行自动拍照设置吗？");
        ending = QStringLiteral(",自动拍照设置发送成功");
        pub = true;
    }
    if (dialogrunner::exec(dialog.get()) != QDialog::Accepted)
        return;
    // This result() is the dialog's parameter text, not QDialog's integer code. It must be copied
    // before reset() destroys the dialog, which happens ahead of the question so that the two are
    // not on screen together.
    const QString parameters = dialog->result();
    dialog.reset();
    if (parameters.isEmpty() || !askYesNo(question))
        return;
    m_sender.sendToEach(
        targetsByOrigin(fromTree),
        [&](const CommandTarget &t) {
            // `parameters` is the same text for every target; only the device number differs from
            // line to line.
            return pub ? setParPub(t.deviceNo, parameters) : setPar(t.deviceNo, parameters);
        },
        ending);
}

bool VehicleCommands::fromTree() const
{
    // Any origin other than FromTree is treated as the vehicle list.
    return m_views->popupMenu()->origin() == FleetPopupMenu::FromTree;
}

void VehicleCommands::dispatchFromMenu(bool fromTree)
{
    if (fromTree)
        dispatchToSelection();
    else
        dispatchMessage();
}

void VehicleCommands::registerActions(ActionRegistry &registry)
{
    const auto button = [&](const char16_t *id, const char16_t *caption, int position,
                            const char16_t *icon, void (VehicleCommands::*run)()) {
        // `place` is not named, so buttons keep the default place of the action description; the
        // pop-up entries below set theirs.
        registry.add({.id = QString::fromUtf16(id),
                         .caption = QString::fromUtf16(caption),
                         .position = position,
                         .icon = QString::fromUtf16(icon)},
            this, run);
    };
    button(u"commands.locate", u"车辆定位", 20, u"locate", &VehicleCommands::locate);
    button(u"commands.track", u"车辆跟踪", 30, u"track", &VehicleCommands::track);
    button(u"commands.dispatch", u"语音调度", 50, u"voice", &VehicleCommands::dispatchMessage);
    button(u"commands.clearAlarm", u"解除警情", 70, u"cancelalarm", &VehicleCommands::clearAlarm);

    // Pop-up entries work on the list row or the tree's checked vehicles, by where it opened.
    const auto entry = [&](const char16_t *id, const char16_t *caption, int position,
                           std::function<void(bool fromTree)> run) {
        // fromTree() is called when the entry is triggered, not when it is registered, so a single
        // entry serves both places. `run` is moved into the closure because the parameter is gone
        // by then.
        return registry.add({.id = QString::fromUtf16(id),
                                .caption = QString::fromUtf16(caption),
                                .place = ActionPlace::FleetPopup,
                                .position = position},
            this, [this, run = std::move(run)] { run(fromTree()); });
    };
    // Makes a handler for one set. `set` is captured by value, since the inner lambda runs long
    // after this call has returned.
    const auto parameters
        = [this](ParameterSet set) { return [this, set](bool tree) { setParameters(set, tree); }; };
    // The origin is ignored: even when opened from the tree, the query goes to the current list
    // row.
    entry(u"commands.parameterQuery", u"参数查询", 10, [this](bool) { queryParameters(); });
    entry(u"commands.alarmParameters", u"报警参数设置", 20,
        parameters(ParameterSet::AlarmParameters));
    entry(
        u"commands.fatigueDriving", u"疲劳驾驶设置", 30, parameters(ParameterSet::FatigueDriving));
    entry(u"commands.nightSpeed", u"夜间限速设置", 40, parameters(ParameterSet::NightSpeed));
    entry(u"commands.nightCurfew", u"夜间禁行设置", 50, parameters(ParameterSet::NightCurfew));
    entry(u"commands.autoPhoto", u"自动拍照设置", 60, parameters(ParameterSet::AutoPhoto));
    // entry() returns what the registry created, which is what setShown() needs here.
    FleetPopupMenu::setShown(
        entry(u"commands.interval", u"自动回位", 70, [this](bool tree) { setInterval(tree); }),
        FleetPopupMenu::Everywhere, true);
    FleetPopupMenu::setShown(
        entry(u"commands.alarmSpeed", u"限速设置", 80, [this](bool tree) { setAlarmSpeed(tree); }),
        FleetPopupMenu::Everywhere, true);
    entry(u"commands.dispatchFromMenu", u"语音调度", 100,
        [this](bool tree) { dispatchFromMenu(tree); });
    entry(u"commands.trackFromMenu", u"跟踪", 110, [this](bool tree) { trackFromMenu(tree); });
    // Clears the whole tracking set whichever place the menu was opened from.
    entry(u"commands.stopTracking", u"取消跟踪", 120, [this](bool) { m_tracking->clear(); });
}

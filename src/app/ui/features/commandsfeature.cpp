#include "app/ui/features/commandsfeature.h"

#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/features/mainshell.h"
#include "app/ui/vehiclecommands.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/userscope.h"
#include "queries/ui/dutycheckanswerdialog.h"

CommandsFeature::CommandsFeature(const MainShell &shell, QObject *parent)
    : QObject(parent)
    , m_commands(new VehicleCommands(shell.session, shell.fleetViews, shell.window))
{
    VehicleCommands *commands = m_commands;
    shell.actions.bind(MainAction::Locate, this, [commands] { commands->locate(); });
    shell.actions.bind(MainAction::Track, this, [commands] { commands->track(); });
    shell.actions.bind(
        MainAction::VoiceDispatch, this, [commands] { commands->dispatchMessage(); });
    shell.actions.bind(MainAction::CancelAlarm, this, [commands] { commands->clearAlarm(); });
    connect(shell.fleetViews->listPanel(), &VehicleListPanel::toolCommand, this,
        [commands](ListTool tool) {
            if (tool == ListTool::Locate)
                commands->locate();
        });
    connect(shell.fleetViews, &FleetViews::menuCommand, this,
        [commands](const FleetMenuRequest &r) { commands->runMenuEntry(r); });
    Session &session = shell.session;
    connect(session.dispatcher(), &Dispatcher::parameterResult, commands,
        &VehicleCommands::showParameterResult);

    // One answer window for the signed-in user.
    QWidget *window = shell.window;
    connect(session.dispatcher(), &Dispatcher::stationCheck, this,
        [this, &session, window](const StationCheck &check) {
            if (!m_dutyCheck) {
                m_dutyCheck = session.userScope()->hold(new DutyCheckAnswerDialog(
                    session.cipher(),
                    [&session](const QString &line) { return session.sendLine(line); }, window));
            }
            m_dutyCheck->request(check);
        });
}

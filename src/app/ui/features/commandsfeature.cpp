/*
 * Connects the vehicle commands to the toolbars, the dispatcher and the session. Command lines go
 * out through the session; parameter answers and station checks come back as dispatcher signals
 * and open windows held in the user scope.
 */
#include "app/ui/features/commandsfeature.h"

#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/features/mainshell.h"
#include "commands/ui/parameterresultwindow.h"
#include "commands/ui/vehiclecommands.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/userscope.h"
#include "queries/ui/dutycheckanswerdialog.h"

CommandsFeature::CommandsFeature(const MainShell &shell, QObject *parent)
    : QObject(parent)
{
    Session &session = shell.session;
    // The shell is only borrowed for this constructor, so the lambdas here capture the session and
    // the window pointer, not the shell. The session must outlive them.
    m_commands
        = new VehicleCommands([&session](const QString &line) { return session.sendLine(line); },
            session, session.cipher(), session.programDir(), shell.fleetViews, shell.window);
    VehicleCommands *commands = m_commands;
    commands->registerActions(shell.actions);
    connect(shell.fleetViews->listPanel(), &VehicleListPanel::toolCommand, this,
        [commands](ListTool tool) {
            if (tool == ListTool::Locate)
                commands->locate();
        });
    Dispatcher *dispatcher = session.dispatcher();
    // The dispatcher has to know that a query is open before the answer arrives, so the flag is
    // set as the query starts.
    connect(commands, &VehicleCommands::parameterQueryStarted, dispatcher,
        [dispatcher] { dispatcher->setParameterQueryPending(true); });
    // SC_PARVALUE with a pending query: a new result window.
    connect(dispatcher, &Dispatcher::parameterResult, this,
        [&session, window = shell.window](
            const QString &deviceNo, const QString &plate, const QString &parameterText) {
            // Nothing is reused here: two answers give two windows, each held by the user scope.
            session.userScope()
                ->hold(new ParameterResultWindow(deviceNo, plate, parameterText, window))
                ->show();
        });

    // One answer window for the signed-in user.
    QWidget *window = shell.window;
    connect(session.dispatcher(), &Dispatcher::stationCheck, this,
        [this, &session, window](const StationCheck &check) {
            // Null before the first check and again once the dialog has been destroyed; the next
            // check then builds a new one. While it exists, further checks go to the same dialog.
            if (!m_dutyCheck) {
                m_dutyCheck = session.userScope()->hold(new DutyCheckAnswerDialog(
                    session.cipher(),
                    [&session](const QString &line) { return session.sendLine(line); }, window));
            }
            m_dutyCheck->request(check);
        });
}

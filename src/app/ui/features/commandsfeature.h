#pragma once
// Terminal commands from the main toolbar, the list toolbar and the fleet pop-up menu, the
// parameter answers and the duty check.
#include <QObject>
#include <QPointer>

class DutyCheckAnswerDialog;
class VehicleCommands;
struct MainShell;

class CommandsFeature : public QObject
{
    Q_OBJECT
public:
    CommandsFeature(const MainShell &shell, QObject *parent);

    VehicleCommands *commands() const { return m_commands; }

private:
    VehicleCommands *m_commands = nullptr;
    QPointer<DutyCheckAnswerDialog> m_dutyCheck;
};

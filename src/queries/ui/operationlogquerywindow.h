/*
 * Adds a user box and a start and end picker pair to the common query window, and loads the user
 * names on its own.
 */
#pragma once
// "操作日志查询": the service's log of operations (Q019), with the user list from Q005A.
#include "queries/ui/querywindow.h"

class OperationLogQueryWindow : public QueryWindow
{
    Q_OBJECT
public:
    OperationLogQueryWindow(const QueryContext &context, QWidget *parent = nullptr);
    ~OperationLogQueryWindow() override;

    QComboBox *userBox() const { return m_user; }
    QDateEdit *startDate() const { return m_start.first; }
    QTimeEdit *startTime() const { return m_start.second; }
    QDateEdit *endDate() const { return m_end.first; }
    QTimeEdit *endTime() const { return m_end.second; }

Q_SIGNALS:
    // Emitted once both the box and its completer have been given the names.
    void usersLoaded();

protected:
    SearchTask::Job prepare() override;

private:
    QComboBox *m_user;
    std::pair<QDateEdit *, QTimeEdit *> m_start;
    std::pair<QDateEdit *, QTimeEdit *> m_end;
    // Set while the user names are loading; the destructor cancels a load that is still open.
    AsyncHandle m_usersRun;
};

/*
 * Adds a plate box and a start and end picker pair to the common query window, and supplies the
 * search through prepare().
 */
#pragma once
// "司机插卡信息查询": driver card insertions of a period from the `qdivinfo` service.
#include "queries/ui/querywindow.h"

class QLineEdit;

class DriverCardQueryWindow : public QueryWindow
{
    Q_OBJECT
public:
    DriverCardQueryWindow(const QueryContext &context, QWidget *parent = nullptr);

    QLineEdit *plateEdit() const { return m_plate; }
    QDateEdit *startDate() const { return m_start.first; }
    QTimeEdit *startTime() const { return m_start.second; }
    QDateEdit *endDate() const { return m_end.first; }
    QTimeEdit *endTime() const { return m_end.second; }

protected:
    SearchTask::Job prepare() override;

private:
    QLineEdit *m_plate;
    // Each pair is a date picker and a time picker; instant() joins them into one point in time
    // when the search is prepared.
    std::pair<QDateEdit *, QTimeEdit *> m_start;
    std::pair<QDateEdit *, QTimeEdit *> m_end;
};

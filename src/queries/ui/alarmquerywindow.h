#pragma once
// "报警信息查询": alarms of a period from the `StatAlarmURL` service, with "获取位置".
#include "queries/ui/querywindow.h"

class QCheckBox;
class StatChartPanel;

class AlarmQueryWindow : public QueryWindow
{
    Q_OBJECT
public:
    AlarmQueryWindow(const QueryContext &context, QWidget *parent = nullptr);
    ~AlarmQueryWindow() override;

    QComboBox *plateBox() const { return m_plate; }
    QComboBox *unitBox() const { return m_unit; }
    QComboBox *typeBox() const { return m_type; }
    QCheckBox *overspeedBox() const { return m_overspeed; }
    QDateEdit *startDate() const { return m_start.first; }
    QTimeEdit *startTime() const { return m_start.second; }
    QDateEdit *endDate() const { return m_end.first; }
    QTimeEdit *endTime() const { return m_end.second; }
    QPushButton *positionButton() const { return m_position; }
    StatChartPanel *kindChart() const { return m_kindChart; }
    StatChartPanel *dayChart() const { return m_dayChart; }
    // "获取位置": one row after the other, each looked up off the UI thread with the address
    // service chosen when its turn comes.
    void getPositions();

Q_SIGNALS:
    void typesLoaded();
    void positionsDone();

protected:
    SearchTask::Job prepare() override;
    queryexport::Form exportForm() const override { return queryexport::Form::Cells; }
    QList<int> exportColumns() const override;

private:
    QComboBox *m_plate;
    QComboBox *m_unit;
    QComboBox *m_type;
    QCheckBox *m_overspeed;
    std::pair<QDateEdit *, QTimeEdit *> m_start;
    std::pair<QDateEdit *, QTimeEdit *> m_end;
    QPushButton *m_position;
    QStringList m_typeCodes;
    AsyncHandle m_typesRun;
    StatChartPanel *m_kindChart = nullptr;
    StatChartPanel *m_dayChart = nullptr;
};

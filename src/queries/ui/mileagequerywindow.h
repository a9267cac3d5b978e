/*
 * Extends the common query window with a mode box, three stacked pages for the span, a threshold
 * box and a chart. One page is visible at a time, but the widgets of all three exist for the
 * window's whole life and keep their values when the mode changes.
 */
#pragma once
// "里程查询": driven mileage by day, month or period (Q008), with the distance threshold and
// the header-click sort.
#include "queries/ui/querywindow.h"

class QLineEdit;
class QSpinBox;
class QStackedWidget;
class StatChartPanel;

class MileageQueryWindow : public QueryWindow
{
    Q_OBJECT
public:
    MileageQueryWindow(const QueryContext &context, QWidget *parent = nullptr);

    QComboBox *plateBox() const { return m_plate; }
    QComboBox *unitBox() const { return m_unit; }
    QComboBox *modeBox() const { return m_mode; } // 0 天统计, 1 月统计, 2 时间段
    QLineEdit *thresholdBox() const { return m_threshold; }
    QDateEdit *dayStart() const { return m_dayStart; }
    QDateEdit *dayEnd() const { return m_dayEnd; }
    QSpinBox *startYear() const { return m_startYear; }
    QSpinBox *endYear() const { return m_endYear; }
    QComboBox *startMonth() const { return m_startMonth; }
    QComboBox *endMonth() const { return m_endMonth; }
    QDateEdit *periodStartDate() const { return m_start.first; }
    QTimeEdit *periodStartTime() const { return m_start.second; }
    QDateEdit *periodEndDate() const { return m_end.first; }
    QTimeEdit *periodEndTime() const { return m_end.second; }
    // The driven distance of the listed rows, as many as a chart can name.
    static constexpr int MaxBars = 40;
    StatChartPanel *chart() const { return m_chart; }

protected:
    SearchTask::Job prepare() override;
    queryexport::Form exportForm() const override { return queryexport::Form::Cells; }
    void exported() override;

private:
    QComboBox *m_plate;
    QComboBox *m_unit;
    QComboBox *m_mode;
    // Starts as "0"; thresholdOf() converts the text to an int when a search is prepared.
    QLineEdit *m_threshold;
    // The page index equals the mode index, so a new mode needs a page at the same position.
    QStackedWidget *m_panels;
    // Page 0, whole days without times.
    QDateEdit *m_dayStart;
    QDateEdit *m_dayEnd;
    // Page 1. The years are limited to 2000 to 2099; the month boxes hold indexes 0 to 11, one
    // less than the month number.
    QSpinBox *m_startYear;
    QSpinBox *m_endYear;
    QComboBox *m_startMonth;
    QComboBox *m_endMonth;
    // Page 2, a date picker and a time picker for each end of the span.
    std::pair<QDateEdit *, QTimeEdit *> m_start;
    std::pair<QDateEdit *, QTimeEdit *> m_end;
    // Created at the end of the constructor and null until then.
    StatChartPanel *m_chart = nullptr;
};

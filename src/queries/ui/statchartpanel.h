#pragma once
// A bar chart beside a statistics table.
#include "queries/statcharts.h"
#include "widgets/chartpanel.h"

#include <functional>

class QAbstractItemModel;
class QBarCategoryAxis;
class QTimer;
class QBarSeries;
class QValueAxis;

class StatChartPanel : public ChartPanel
{
    Q_OBJECT
public:
    StatChartPanel(
        const QString &accessibleName, const QString &valueTitle, QWidget *parent = nullptr);
    void setBars(std::vector<statcharts::Bar> bars);
    const std::vector<statcharts::Bar> &bars() const { return m_bars; }
    // Runs `refresh` once after each run of changes of `model` (rows in batches, a sort, a clear).
    void follow(QAbstractItemModel *model, std::function<void()> refresh);

private:
    void colour();

    std::vector<statcharts::Bar> m_bars;
    QBarSeries *m_series = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
    QTimer *m_refresh = nullptr;
};

/*
 * Draws one set of bars over text categories, with a value axis scaled to the tallest bar.
 * setBars() replaces everything shown in one go and keeps the bars for bars(). follow() ties a
 * refresh callback to the change signals of a model through a timer of no length, so the callback
 * runs once control is back in the event loop.
 */
#include "queries/ui/statchartpanel.h"

#include <QAbstractItemModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

StatChartPanel::StatChartPanel(
    const QString &accessibleName, const QString &valueTitle, QWidget *parent)
    : ChartPanel(accessibleName, parent)
{
    chart()->setTitle(accessibleName);
    m_series = new QBarSeries(this);
    chart()->addSeries(m_series);
    m_categories = new QBarCategoryAxis(this);
    m_categories->setLabelsAngle(-60);
    m_values = new QValueAxis(this);
    m_values->setTitleText(valueTitle);
    m_values->setLabelFormat(QStringLiteral("%g"));
    // Both axes have to belong to the chart before the series can be attached to them.
    chart()->addAxis(m_categories, Qt::AlignBottom);
    chart()->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_categories);
    m_series->attachAxis(m_values);
    connect(this, &ChartPanel::skinChanged, this, &StatChartPanel::colour);
    applySkin();
    setMinimumWidth(260);
}

void StatChartPanel::setBars(std::vector<statcharts::Bar> bars)
{
    m_bars = std::move(bars);
    // clear() deletes the old set, and append() below hands the new one to the series, so the set
    // needs no parent.
    m_series->clear();
    m_categories->clear();
    auto *set = new QBarSet(accessibleName());
    QStringList labels;
    double top = 0;
    for (const statcharts::Bar &b : m_bars) {
        // Equal labels would fall onto one category.
        QString label = b.label;
        // Spaces are added until the label is unique: three bars "A" become "A", "A " and "A  ".
        // m_bars keeps the label as given.
        while (labels.contains(label))
            label += u' ';
        labels << label;
        *set << b.value;
        top = std::max(top, b.value);
    }
    m_series->append(set);
    m_categories->append(labels);
    // A tenth of headroom, rounded up: a top of 42 gives 46.2 and so 47. With no bar above zero
    // the axis runs to 1, as a range of 0 to 0 has no height.
    m_values->setRange(0, top > 0 ? std::ceil(top * 1.1) : 1);
    // The set is new and has no skin colour yet.
    colour();
}

void StatChartPanel::colour()
{
    for (QBarSet *set : m_series->barSets()) {
        set->setColor(seriesColor());
        set->setBorderColor(seriesColor());
    }
}

void StatChartPanel::follow(QAbstractItemModel *model, std::function<void()> refresh)
{
    if (!m_refresh) {
        m_refresh = new QTimer(this);
        m_refresh->setSingleShot(true);
        m_refresh->setInterval(0);
    }
    connect(m_refresh, &QTimer::timeout, this, std::move(refresh));
    // Starting a running timer restarts it, so a hundred inserted rows signalled in one go end in
    // one timeout.
    auto later = [t = m_refresh] { t->start(); };
    connect(model, &QAbstractItemModel::modelReset, m_refresh, later);
    connect(model, &QAbstractItemModel::layoutChanged, m_refresh, later);
    connect(model, &QAbstractItemModel::rowsInserted, m_refresh, later);
    connect(model, &QAbstractItemModel::rowsRemoved, m_refresh, later);
    connect(model, &QAbstractItemModel::dataChanged, m_refresh, later);
}

/*
 * Shows a QChart in a view that fills the widget and paints both from the widget's palette. The
 * constructor colours the still empty chart through applySkin(). Style and palette changes come in
 * through changeEvent(), which colours it again and then tells the owner. The view's context menu
 * leads to saveAs(), which gets a path and hands it to savePng().
 */
#include "widgets/chartpanel.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QVBoxLayout>

ChartPanel::ChartPanel(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
{
    m_chart = new QChart;
    m_chart->legend()->setVisible(false);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);
    // The view takes ownership of the chart, so m_chart lives as long as m_view.
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->setAccessibleName(accessibleName);
    // With this policy a right click arrives as customContextMenuRequested instead of going to the
    // view's own handler.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(accessibleName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("保存为图片..."), this, &ChartPanel::saveAs);
        menu->popup(m_view->mapToGlobal(at));
    });
    applySkin();
}

bool ChartPanel::savePng(const QString &path)
{
    return m_view->grab().save(path, "PNG");
}

void ChartPanel::saveAs()
{
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存为图片"), {}, QStringLiteral("PNG图片(*.png)"));
    if (path.isEmpty())
        return;
    // "report" becomes "report.png", while "report.PNG" stays as it is.
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    savePng(path);
}

QColor ChartPanel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

QColor ChartPanel::seriesColor() const
{
    return palette().color(QPalette::Highlight);
}

void ChartPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        applySkin();
        // Sent after applySkin(), so the axes already have the new colours when the owner
        // recolours its series.
        Q_EMIT skinChanged();
    }
}

// A style sheet reaches the chart only through the widget's palette.
void ChartPanel::applySkin()
{
    const QPalette p = palette();
    m_chart->setBackgroundBrush(p.color(QPalette::Base));
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setTitleBrush(p.color(QPalette::WindowText));
    m_view->setBackgroundBrush(p.color(QPalette::Window));
    QColor grid = p.color(QPalette::WindowText);
    grid.setAlpha(50);
    // Covers the axes present now; the constructor's call finds none, so axes added later need
    // another call.
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setLabelsColor(p.color(QPalette::WindowText));
        axis->setTitleBrush(p.color(QPalette::WindowText));
        axis->setLinePenColor(p.color(QPalette::Mid));
        axis->setGridLineColor(grid);
    }
}

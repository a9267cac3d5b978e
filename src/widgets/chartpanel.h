#pragma once
// A chart in a window: the one place that knows the chart module (newer Qt versions replace it),
// follows the skin (the palette its style sheet gives the widget), and saves itself as a PNG
// picture from its context menu.
#include <QWidget>

class QChart;
class QChartView;

class ChartPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ChartPanel(const QString &accessibleName, QWidget *parent = nullptr);

    QChart *chart() const { return m_chart; }
    QChartView *view() const { return m_view; }
    // False when the picture could not be written.
    bool savePng(const QString &path);
    // The skin's colours as the chart uses them.
    QColor textColor() const;
    QColor seriesColor() const;
    // Colours the axes the owner added; the panel does it again whenever the skin changes.
    void applySkin();

Q_SIGNALS:
    // The skin changed; series coloured by the owner take the new colours from here.
    void skinChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void saveAs();

    QChartView *m_view = nullptr;
    QChart *m_chart = nullptr;
};

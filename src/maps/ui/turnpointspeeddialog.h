#pragma once
// "线路拐点速度": the segment attributes of a route, one row per turning point.
#include <QWidget>

class QTableWidget;

class TurnPointSpeedDialog : public QWidget
{
    Q_OBJECT
public:
    TurnPointSpeedDialog(const QString &points, const QString &gdspeed, QWidget *parent = nullptr);

    QTableWidget *grid = nullptr;
    // "设置路段属性" on the selected row (opens the segment dialog).
    void editSelected();
    void setValue(int row, const QString &value);
    // "确定": the values, each followed by ";", go to the editor.
    void accept();

Q_SIGNALS:
    void accepted(const QString &gdspeed);
};

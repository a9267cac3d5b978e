#pragma once
// The vehicle list grid `gpslistview`: uniform 20 px rows, grid lines, full-row selection.
#include <QTableView>

class VehicleListView : public QTableView
{
    Q_OBJECT
public:
    explicit VehicleListView(QWidget *parent = nullptr);

Q_SIGNALS:
    // A letter or digit was typed: the quick search box takes over.
    void typedToSearch(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

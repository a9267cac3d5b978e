#pragma once
// The answer to a terminal parameter query ("终端参数查询结果"): one window per answer, freed
// when closed.
#include <QDialog>

class QTableWidget;

class ParameterResultWindow : public QDialog
{
    Q_OBJECT
public:
    ParameterResultWindow(const QString &deviceNo, const QString &plate,
        const QString &parameterText, QWidget *parent = nullptr);
    QTableWidget *grid() const { return m_grid; }

private:
    QTableWidget *m_grid;
};

/*
 * Shows the named items of a parameter answer as a read-only table of names and values. The
 * constructor fills it once from parameterlist::answerRows, and nothing here updates it later.
 */
#include "commands/ui/parameterresultwindow.h"

#include "commands/parameterlist.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

ParameterResultWindow::ParameterResultWindow(
    const QString &deviceNo, const QString &plate, const QString &parameterText, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrmcscsjg"));
    // Closing deletes the window, so it has to be created with new, and a pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("终端参数查询结果") + u'(' + plate + u',' + deviceNo + u')');
    auto *layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(4, 2, this);
    m_grid->setObjectName(QStringLiteral("parameterGrid"));
    m_grid->setAccessibleName(QStringLiteral("终端参数"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("参数"), QStringLiteral("值")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto rows = parameterlist::answerRows(parameterText);
    // The grid only grows: two items leave two of the four rows blank, six items make six rows.
    if (rows.size() > m_grid->rowCount())
        m_grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_grid->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    layout->addWidget(m_grid);
    resize(360, 240);
}

/*
 * Edits the attribute value of the turning points of a route in a table. The constructor gives
 * each part of the points text a row; column 2 holds the raw value and column 1 its description,
 * and setValue writes both together. Editing sends the raw value through a segment dialog and
 * back, and accept collects column 2 into the text it emits.
 */
#include "maps/ui/turnpointspeeddialog.h"

#include "maps/fence.h"
#include "maps/ui/routesegmentdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TurnPointSpeedDialog::TurnPointSpeedDialog(
    const QString &points, const QString &gdspeed, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("线路拐点速度"));
    setWindowFlag(Qt::Window);
    auto *layout = new QVBoxLayout(this);
    grid = new QTableWidget(this);
    grid->setAccessibleName(QStringLiteral("线路拐点速度"));
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("属性"), QStringLiteral("值")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Empty parts are kept: "a;b;" makes three rows, the last one blank.
    const QStringList items = points.split(u';');
    const QStringList values = fence::segmentValues(points, gdspeed);
    grid->setRowCount(int(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        grid->setItem(
            i, 0, new QTableWidgetItem(items[i].isEmpty() ? QString() : QString::number(i + 1)));
        // Blank rows get their cells too, because setValue, editSelected and accept use item()
        // without a null check.
        grid->setItem(i, 1, new QTableWidgetItem);
        grid->setItem(i, 2, new QTableWidgetItem);
        if (!items[i].isEmpty())
            setValue(i, values.value(i));
    }
    layout->addWidget(grid);
    auto *buttons = new QHBoxLayout;
    auto *edit = new QPushButton(QStringLiteral("设置路段属性"), this);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(edit);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(edit, &QPushButton::clicked, this, &TurnPointSpeedDialog::editSelected);
    connect(grid, &QTableWidget::cellDoubleClicked, this, &TurnPointSpeedDialog::editSelected);
    connect(ok, &QPushButton::clicked, this, &TurnPointSpeedDialog::accept);
}

void TurnPointSpeedDialog::setValue(int row, const QString &value)
{
    grid->item(row, 1)->setText(fence::segmentDescription(value));
    grid->item(row, 2)->setText(value);
}

void TurnPointSpeedDialog::editSelected()
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    auto *dialog = new RouteSegmentDialog(grid->item(row, 2)->text(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The row is fixed when the dialog opens, as open() returns at once and the selection may
    // change before the answer comes.
    connect(
        dialog, &QDialog::accepted, this, [this, dialog, row] { setValue(row, dialog->value()); });
    dialog->open();
}

void TurnPointSpeedDialog::accept()
{
    QStringList values;
    // Blank rows add an empty value, so an index in the list remains the row number.
    for (int r = 0; r < grid->rowCount(); ++r)
        values << grid->item(r, 2)->text();
    Q_EMIT accepted(fence::gdspeedFrom(values));
    close();
}

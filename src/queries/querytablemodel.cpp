/*
 * Holds the result rows of a query window and serves them to Qt's views as a flat table. Display,
 * tooltips, sorting and the CSV export read cells through cellText, which makes the serial number
 * from the row's position. Changes to the rows are wrapped in the matching model signals, so views
 * and persistent indexes stay in step.
 */
#include "queries/querytablemodel.h"

#include <algorithm>

QueryTableModel::QueryTableModel(QList<QueryColumn> columns, int serialColumn, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_serialColumn(serialColumn)
{ }

int QueryTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent must answer 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString QueryTableModel::cellText(int row, int column) const
{
    // Computed from the position, so the numbers still run 1, 2, 3 after a sort.
    if (column == m_serialColumn)
        return QString::number(row + 1);
    const QStringList &r = m_rows[size_t(row)];
    return column < r.size() ? r[column] : QString();
}

QVariant QueryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(index.row(), index.column());
    if (role == RowRole)
        return m_rows[size_t(index.row())];
    return {};
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void QueryTableModel::setRowText(int row, int field, const QString &text)
{
    if (row < 0 || row >= int(m_rows.size()) || field < 0)
        return;
    QStringList &r = m_rows[size_t(row)];
    // A row may hold fewer texts than the field asked for; the gap is filled with empty ones.
    while (r.size() <= field)
        r.append(QString());
    r[field] = text;
    // The whole row is announced, since the field may lie beyond the columns and have no cell of
    // its own.
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void QueryTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Clearing alone keeps the vector's capacity, which can be large after a big reply.
    m_rows.shrink_to_fit();
    endResetModel();
}

void QueryTableModel::appendRows(std::vector<QStringList> rows)
{
    // An empty batch would announce a last row before the first, which beginInsertRows does not
    // allow.
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.insert(
        m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void QueryTableModel::headerClicked(int column)
{
    if (column < 0 || column >= m_columns.size() || column == m_serialColumn)
        return;
    if (column == m_sortColumn)
        m_descending = !m_descending;
    else
        m_sortColumn = column;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    // Row numbers are sorted instead of the rows, because the comparison reads m_rows and the
    // index mapping needs the old positions.
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const int c = column;
    const bool desc = m_descending;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int r = QString::compare(cellText(a, c), cellText(b, c), Qt::CaseInsensitive);
        // Both directions are strict comparisons, so rows with equal texts keep their present
        // order.
        return desc ? r > 0 : r < 0;
    });
    std::vector<int> newRowOf(m_rows.size());
    std::vector<QStringList> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // With order {2, 0, 1}, old row 2 moves to 0, row 0 to 1 and row 1 to 2.
        newRowOf[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
    }
    m_rows.swap(sorted);
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

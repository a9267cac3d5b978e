#pragma once
// The result list of a query window: fixed columns, one row of display texts per result (a row
// may carry more texts than columns: values the window needs but does not show). Rows arrive in
// batches so that a reply of 100,000 rows never holds the UI thread for long.
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

struct QueryColumn
{
    QString caption;
    bool hidden = false;
};

class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { RowRole = Qt::UserRole + 1 }; // the row's texts (QStringList)

    // `serialColumn`: the column that shows the row number from 1 (-1: none).
    explicit QueryTableModel(
        QList<QueryColumn> columns, int serialColumn = -1, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<QueryColumn> &columns() const { return m_columns; }
    int serialColumn() const { return m_serialColumn; }
    // The text a cell shows (the serial number included).
    QString cellText(int row, int column) const;
    const QStringList &row(int row) const { return m_rows[size_t(row)]; }
    // Changes one text of a row and repaints it (the position walk).
    void setRowText(int row, int field, const QString &text);

    void clear();
    void appendRows(std::vector<QStringList> rows);

    // The header click of the mileage window: sorts by the column's displayed text without
    // regard to case; the same column again reverses the direction.
    void headerClicked(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

private:
    QList<QueryColumn> m_columns;
    int m_serialColumn;
    std::vector<QStringList> m_rows;
    int m_sortColumn = -1;
    bool m_descending = false;
};

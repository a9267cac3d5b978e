#pragma once
// Painting of the vehicle list (row colours, text colours, status dot) and the group tree.
#include <QStyledItemDelegate>

class VehicleListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Colours as painted, for checks: background and text of one cell.
    static QColor background(const QStyleOptionViewItem &option, const QModelIndex &index);
    static QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index);
};

class GroupTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

/*
 * Paints the list cells completely by hand, while the tree keeps the standard painting with a
 * changed palette. Both take the current entry from the view behind the style option, not from the
 * selection state. In the list, paint() gets its colours from the two static functions, which
 * depend on the option and index alone and so can be called without painting.
 */
#include "fleet/ui/fleetdelegates.h"

#include "fleet/vehiclecolumns.h"
#include "fleet/vehiclelistmodel.h"

#include <QAbstractItemView>
#include <QPainter>

static QModelIndex currentOf(const QStyleOptionViewItem &option)
{
    // Without a view as the option's widget the index is invalid, and no row then counts as
    // current.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->currentIndex() : QModelIndex();
}

QColor VehicleListDelegate::background(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QModelIndex cur = currentOf(option);
    if (cur.isValid() && cur.row() == index.row())
        return option.palette.color(QPalette::Active, QPalette::Highlight);
    // Rows are uniform, so the row number is the display position counted from the top.
    return index.row() % 2 ? option.palette.color(QPalette::ToolTipBase)
                           : option.palette.color(QPalette::Base);
}

QColor VehicleListDelegate::textColour(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QVariant fg = index.data(Qt::ForegroundRole);
    const QModelIndex cur = currentOf(option);
    if (cur.isValid() && cur.row() == index.row()) {
        // In the current row the model's own colour gives way: red in the other cells, the
        // inverted background in the focused one. A background of (0, 120, 215) gives the text
        // (255, 135, 40).
        if (cur.column() != index.column())
            return QColor(Qt::red);
        const QColor bg = background(option, index);
        return QColor(255 - bg.red(), 255 - bg.green(), 255 - bg.blue());
    }
    return fg.isValid() ? fg.value<QColor>() : option.palette.color(QPalette::Text);
}

void VehicleListDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, background(option, index));
    const QColor text = textColour(option, index);
    const bool dot = index.column() == vehiclecolumns::SerialNo;
    // The dot column gives up 14 pixels on the right: 12 for the dot and its margin, 2 as a gap to
    // the text.
    QRect r = option.rect.adjusted(3, 0, dot ? -14 : -3, 0);
    painter->setPen(text);
    painter->setFont(option.font);
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    painter->drawText(r, align,
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
    if (dot) {
        const QColor c = index.data(VehicleListModel::StatusDotRole).value<QColor>();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(c.darker(140));
        painter->setBrush(c);
        // QRect::right() is one less than the real edge, hence the + 1. The dot starts 12 pixels
        // before the edge, is 10 wide and leaves 2; 5 pixels from the top centre it in a 20-pixel
        // row.
        painter->drawEllipse(QRectF(option.rect.right() + 1 - 12, option.rect.top() + 5, 10, 10));
    }
    painter->restore();
}

QSize VehicleListDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 20);
}

QSize GroupTreeDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 20);
}

void GroupTreeDelegate::initStyleOption(
    QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Done after the base call, which fills the palette from the model. Both roles are set because
    // a selected entry is drawn with HighlightedText and others with Text.
    if (index == currentOf(*option)) {
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
}

/*
 * Sets up a read-only table grid with single-row selection and handles two kinds of input ahead of
 * the stock QTableView behaviour. Plain letters and digits leave as the typedToSearch signal
 * instead of reaching the table. Mouse presses and releases on the horizontal header pass through
 * an event filter that switches the header's movable flag around each press, and that flag is the
 * only state the handlers share.
 */
#include "fleet/ui/vehiclelistview.h"

#include "fleet/ui/fleetdelegates.h"
#include "fleet/vehiclecolumns.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

VehicleListView::VehicleListView(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("gpslistview"));
    setItemDelegate(new VehicleListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // The view does not sort on a header click; the sections stay clickable below, so the header
    // still emits its click signals.
    setSortingEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(20);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultSectionSize(50);
    horizontalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the header object
    // itself would miss them.
    horizontalHeader()->viewport()->installEventFilter(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void VehicleListView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Shift is left out of the mask, so a capital letter still goes to the search, while Ctrl+C
    // falls through to the table.
    const auto mods
        = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!mods && text.size() == 1 && text.at(0).isLetterOrNumber()) {
        Q_EMIT typedToSearch(text);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool VehicleListView::eventFilter(QObject *watched, QEvent *event)
{
    // The serial number column stays where it is: a press on it never starts a drag.
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *me = static_cast<QMouseEvent *>(event);
            // The filter runs before the header sees the press, so the flag is already set when a
            // drag could begin. The index is logical, so the test holds wherever the column is
            // displayed; empty header space gives -1 and leaves dragging on.
            const int logical = horizontalHeader()->logicalIndexAt(me->position().toPoint());
            horizontalHeader()->setSectionsMovable(logical != vehiclecolumns::SerialNo);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Queued so that the header handles this release before the flag changes back; with
            // this as context, the call is dropped if the view is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { horizontalHeader()->setSectionsMovable(true); },
                Qt::QueuedConnection);
        }
    }
    return QTableView::eventFilter(watched, event);
}

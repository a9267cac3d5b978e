/*
 * Builds the alarm window from a tool bar, a table over its own AlarmListModel and a popup menu.
 * Clearing, checking, sorting and exporting work on the model directly, while cancelling,
 * dispatching, stopping the sound and vehicle requests leave as signals. selectedRow() supplies
 * the row for the commands that concern one vehicle. Selecting a row without a place emits
 * placeNeeded with the row's id rather than its position, since a sort may move the row before the
 * answer comes.
 */
#include "alarms/ui/alarmwindow.h"

#include "alarms/alarmlistmodel.h"
#include "widgets/appdialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

// A docked window is an ordinary child widget; a free one is a top-level window on top of others
// even when it has a parent.
AlarmWindow::AlarmWindow(bool docked, QWidget *parent)
    : QWidget(parent, docked ? Qt::Widget : Qt::Window | Qt::WindowStaysOnTopHint)
    , m_docked(docked)
    , m_model(new AlarmListModel(this))
{
    setObjectName(QStringLiteral("Tfrmalarminfo"));
    setWindowTitle(QStringLiteral("报警信息"));
    if (!docked) {
        // Closing a free window destroys the model and its rows with it, so no pointer to them may
        // be kept past the close.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(900, 300);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("alarmToolBar"));
    const auto add = [bar](const QString &caption, auto slot) {
        QAction *a = bar->addAction(caption);
        // The caption doubles as the object name, so a changed caption also changes the name the
        // action is found by.
        a->setObjectName(caption);
        QObject::connect(a, &QAction::triggered, bar, slot);
        return a;
    };
    add(QStringLiteral("导出"), [this] { exportAsked(); });
    add(QStringLiteral("停止声音"), [this] { Q_EMIT stopSoundRequested(); });
    add(QStringLiteral("全部解除"), [this] { Q_EMIT cancelAllRequested(); });
    // Carries -1 when no row is current, so the receiver must accept a position without a row.
    add(QStringLiteral("单车解除"), [this] { Q_EMIT cancelRowRequested(selectedRow()); });
    add(QStringLiteral("全部清除"), [this] { m_model->clearRows(); });
    add(QStringLiteral("语音调度"), [this] { Q_EMIT dispatchRequested(); });
    m_all = new QCheckBox(QStringLiteral("全选"), bar);
    m_all->setObjectName(QStringLiteral("selectAll"));
    bar->addWidget(m_all);
    // clicked is not emitted by setChecked(), so setting the box from code leaves the rows' check
    // marks alone.
    connect(m_all, &QCheckBox::clicked, m_model, &AlarmListModel::setAllChecked);
    // The buttons take the focus by Tab only; a mouse click on one leaves it where it was, for
    // instance in the list.
    for (QAction *a : bar->actions()) {
        if (QWidget *w = bar->widgetForAction(a))
            w->setFocusPolicy(Qt::TabFocus);
    }
    layout->addWidget(bar);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("alarmList"));
    m_list->setAccessibleName(QStringLiteral("报警信息"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_list->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // Widths and moves need the header's sections, which exist only once the model is set.
    for (int c = 0; c < AlarmListModel::ColumnCount; ++c)
        m_list->setColumnWidth(c, AlarmListModel::width(c));
    // Display order: 序号, 车牌, 单位, 更新时间, ...
    for (int pos = 0; pos < AlarmListModel::ColumnCount; ++pos) {
        // Positions are filled from the left, so a move shifts only columns not yet placed: one at
        // 8 that wants 2 pushes 2 to 7 one to the right and leaves 0 and 1 alone. Logical column
        // numbers stay the same, so the model's enum remains valid for hiding and sorting.
        for (int c = 0; c < AlarmListModel::ColumnCount; ++c) {
            if (AlarmListModel::displayPosition(c) == pos)
                header->moveSection(header->visualIndex(c), pos);
        }
    }
    m_list->setColumnHidden(AlarmListModel::HiddenPlace, true);
    // On a click the header flips its indicator by its own rule. It is set again from the model,
    // which keeps the direction when the column changes.
    connect(header, &QHeaderView::sectionClicked, m_model, [this](int column) {
        m_model->sortBy(column);
        if (m_model->sortColumn() == column)
            m_list->horizontalHeader()->setSortIndicator(
                column, m_model->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const AlarmRow *r = m_model->row(index.row()))
            Q_EMIT vehicleActivated(r->deviceNo);
    });
    // setModel() creates the selection model, so this connection has to come after it; another
    // setModel() would need a new connection.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &AlarmWindow::rowSelected);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("alarmPopupMenu"));
    connect(m_menu->addAction(QStringLiteral("解除全部车辆")), &QAction::triggered, this,
        [this] { Q_EMIT cancelAllRequested(); });
    connect(m_menu->addAction(QStringLiteral("单车解除")), &QAction::triggered, this,
        [this] { Q_EMIT cancelRowRequested(selectedRow()); });
    connect(m_menu->addAction(QStringLiteral("车辆属性")), &QAction::triggered, this, [this] {
        if (const AlarmRow *r = m_model->row(selectedRow()))
            Q_EMIT vehicleRecordRequested(r->deviceNo, r->plate);
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the viewport, not the whole table; mapping it from the table
    // would be off by the header's height.
    connect(m_list, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_menu->popup(m_list->viewport()->mapToGlobal(pos)); });
}

AlarmWindow::~AlarmWindow() = default;

int AlarmWindow::selectedRow() const
{
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void AlarmWindow::rowSelected()
{
    const AlarmRow *r = m_model->row(selectedRow());
    // As long as the place stays empty, selecting the row anew asks again.
    if (r && r->place.isEmpty())
        Q_EMIT placeNeeded(r->id, r->lon, r->lat);
}

bool AlarmWindow::exportTo(const QString &chosen)
{
    QString path = chosen;
    // "a" becomes "a.csv" and "a.txt" becomes "a.txt.csv", while "a.CSV" is kept.
    if (QFileInfo(path).suffix().toLower() != u"csv")
        path += QStringLiteral(".csv");
    // Tested after the suffix is added, so the question concerns the file really written.
    // Answering no also returns false.
    if (QFileInfo::exists(path)
        && appdialogs::show(this,
               {QMessageBox::Information, QStringLiteral("提示"),
                   QStringLiteral("文件已经存在，确认覆盖吗？"),
                   QMessageBox::Yes | QMessageBox::No})
            != QMessageBox::Yes)
        return false;
    return m_model->exportCsv(path);
}

void AlarmWindow::exportAsked()
{
    // The dialog's own overwrite question is off because exportTo() asks it for the final name.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出..."), QString(),
        QStringLiteral("文件(*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        exportTo(path);
}

/*
 * Builds the vehicle list with its tool bar, its filter and search boxes and its column setup, and
 * exports the rows as CSV. The two filter boxes pass their state to the model, while the search
 * leaves the rows alone and moves the selection. Tool buttons emit a command with the current
 * vehicle's device number. Column state lives in the header except for the widths, which are also
 * kept in m_widths because a hidden section reports size 0. Layouts leave as texts through the
 * three text functions and return through applyColumnLayout().
 */
#include "fleet/ui/vehiclelistpanel.h"

#include "core/columnlayout.h"
#include "fleet/ui/columnsetupdialog.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleet/vehiclecolumns.h"
#include "fleet/vehiclelistmodel.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vehiclecolumns;

VehicleListPanel::VehicleListPanel(VehicleListModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_toolbar(new QToolBar(this))
    , m_unit(new QComboBox(this))
    , m_state(new QComboBox(this))
    , m_search(new QComboBox(this))
    , m_searchItems(new QStringListModel(this))
    , m_view(new VehicleListView(this))
{
    setObjectName(QStringLiteral("vehicleListPanel"));
    // Text only: the row also holds the three filter boxes and must fit the 1359-pixel layout.
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolbar->setIconSize(QSize(16, 16));
    static const QHash<QString, QString> icons
        = {{QStringLiteral("导出"), QStringLiteral("export")},
            {QStringLiteral("查询"), QStringLiteral("query")},
            {QStringLiteral("车辆定位"), QStringLiteral("locate")},
            {QStringLiteral("车辆信息"), QStringLiteral("vehicleinfo")},
            {QStringLiteral("抓拍图像"), QStringLiteral("camera")},
            {QStringLiteral("视频监控"), QStringLiteral("video")}};
    // The text serves as caption, object name and key into the icon table, so a changed caption
    // also needs its key changed there.
    auto addTool = [this](const QString &text) {
        QAction *a = m_toolbar->addAction(
            QIcon(QStringLiteral(":/ui/icons/") + icons.value(text) + QStringLiteral(".svg")),
            text);
        a->setObjectName(text);
        // Tool bar buttons take no focus by default; these are the panel's commands.
        if (QWidget *button = m_toolbar->widgetForAction(a))
            button->setFocusPolicy(Qt::TabFocus);
        return a;
    };
    connect(
        addTool(QStringLiteral("导出")), &QAction::triggered, this, &VehicleListPanel::exportCsv);
    QAction *find = addTool(QStringLiteral("查询"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        // Nothing typed yet: Ctrl+F takes the operator to the box.
        if (searchKey(m_search->currentText()).isEmpty())
            m_search->setFocus(Qt::ShortcutFocusReason);
        else
            quickSearch();
    });
    for (ListTool tool :
        {ListTool::Locate, ListTool::VehicleInfo, ListTool::Photograph, ListTool::Video}) {
        // With no current row the command is still emitted, with an empty device number.
        connect(addTool(toolCaption(tool)), &QAction::triggered, this, [this, tool] {
            const VehicleRecord *v = currentVehicle();
            Q_EMIT toolCommand(tool, v ? v->deviceNo : QString());
        });
    }

    m_unit->setObjectName(QStringLiteral("ComboBox1"));
    m_unit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_unit->setMinimumContentsLength(12);
    m_unit->addItem(QStringLiteral("全部"));
    m_state->setObjectName(QStringLiteral("cbb1"));
    m_state->addItems(
        {QStringLiteral("在线车辆"), QStringLiteral("离线车辆"), QStringLiteral("忽略过滤")});
    // The order of the items matters: applyFilter() passes the index to the model, and index 2 (no
    // state filter) is used again in resetStateFilter().
    m_state->setCurrentIndex(2);
    // activated is sent for the user's choice alone. Code that sets these boxes has to call
    // applyFilter() itself.
    connect(m_unit, &QComboBox::activated, this, &VehicleListPanel::applyFilter);
    connect(m_state, &QComboBox::activated, this, &VehicleListPanel::applyFilter);

    m_search->setObjectName(QStringLiteral("carksq"));
    m_search->setEditable(true);
    // Enter would otherwise add the typed text to the item list.
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_search->setMinimumContentsLength(22);
    // The drop-down and the completer share this model, so setSearchItems() updates both at once.
    m_search->setModel(m_searchItems);
    // Equal item sizes spare the popup from measuring each item of a long list.
    if (auto *popup = qobject_cast<QListView *>(m_search->view()))
        popup->setUniformItemSizes(true);
    auto *completer = new QCompleter(m_searchItems, m_search);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_search->setCompleter(completer);
    // Enter, picking an item and the completer can all fire for one action: search once.
    auto *searchSoon = new QTimer(this);
    // A start while the timer is pending merely restarts it, so several signals of one action end
    // in one timeout. That comes from the event loop, after the box has taken over the chosen
    // text.
    searchSoon->setSingleShot(true);
    searchSoon->setInterval(0);
    connect(searchSoon, &QTimer::timeout, this, &VehicleListPanel::quickSearch);
    connect(
        m_search->lineEdit(), &QLineEdit::returnPressed, searchSoon, qOverload<>(&QTimer::start));
    connect(m_search, &QComboBox::activated, searchSoon, qOverload<>(&QTimer::start));
    connect(completer, qOverload<const QString &>(&QCompleter::activated), searchSoon,
        qOverload<>(&QTimer::start));

    auto boxLabel = [this](const QString &text, QWidget *buddy, const QString &name) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        buddy->setAccessibleName(name);
        return l;
    };
    auto *boxes = new QHBoxLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->addWidget(m_toolbar);
    boxes->addSpacing(8);
    boxes->addWidget(boxLabel(QStringLiteral("单位栏："), m_unit, QStringLiteral("单位栏")));
    boxes->addWidget(m_unit);
    boxes->addWidget(boxLabel(QStringLiteral("过滤栏："), m_state, QStringLiteral("过滤栏")));
    boxes->addWidget(m_state);
    boxes->addWidget(boxLabel(QStringLiteral("快速查询："), m_search, QStringLiteral("快速查询")));
    boxes->addWidget(m_search);
    boxes->addStretch(1);

    m_view->setModel(model);
    m_view->setAccessibleName(QStringLiteral("车辆监控"));
    connect(m_view, &VehicleListView::typedToSearch, this, &VehicleListPanel::typedToSearch);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, model,
        &VehicleListModel::headerClicked);
    // Hiding a column is reported as a resize to 0. Skipping it keeps the last real width for
    // showing the column again.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int logical, int, int size) {
            if (size > 0 && logical >= 0 && logical < m_widths.size())
                m_widths[logical] = size;
        });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(boxes);
    layout->addWidget(m_view, 1);
    // Needs the model to be set already: the header has no sections to size or move before that.
    applyDefaultLayout();
}

VehicleRecord *VehicleListPanel::currentVehicle() const
{
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? m_model->vehicleAt(cur.row()) : nullptr;
}

void VehicleListPanel::selectVehicle(const VehicleRecord *vehicle)
{
    // Keeps the focused column while the row changes; with no current cell the column is -1 and
    // becomes 0.
    const int column = qMax(0, m_view->currentIndex().column());
    const QModelIndex idx = m_model->indexOf(vehicle, column);
    // A vehicle for which the model gives no index leaves the current selection untouched.
    if (!idx.isValid())
        return;
    m_view->selectionModel()->setCurrentIndex(
        idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Centred vertically only: the columns stay where the operator scrolled them.
    const int h = m_view->horizontalScrollBar()->value();
    m_view->scrollTo(idx, QAbstractItemView::PositionAtCenter);
    m_view->horizontalScrollBar()->setValue(h);
}

void VehicleListPanel::setSearchItems(const QStringList &items)
{
    // Replacing the list would clear what the operator is typing.
    const QString text = m_search->currentText();
    // The cursor is saved apart from the text because setting the text moves it to the end.
    const int cursor = m_search->lineEdit()->cursorPosition();
    m_searchItems->setStringList(items);
    // With no current item the box does not take on an entry of the new list; this empties the
    // text, which is then put back.
    m_search->setCurrentIndex(-1);
    m_search->setEditText(text);
    m_search->lineEdit()->setCursorPosition(cursor);
}

void VehicleListPanel::setGroupChoices(const QStringList &choices)
{
    // The choice is remembered by its text, since its index can differ in the new list. If it is
    // found, the filter stays as it is and the rows are not filtered again; if not, the first
    // choice takes over. An empty list of choices still offers "全部".
    const QString current = m_unit->currentText();
    m_unit->clear();
    m_unit->addItems(choices.isEmpty() ? QStringList {QStringLiteral("全部")} : choices);
    const int i = m_unit->findText(current);
    m_unit->setCurrentIndex(i >= 0 ? i : 0);
    // The unit shown is gone: the rows must not stay filtered by it.
    if (m_unit->currentText() != current)
        applyFilter();
}

void VehicleListPanel::applyFilter()
{
    m_model->applyFilter(m_unit->currentText(), m_state->currentIndex());
}

// The unit filter stays in force; only the state box goes back to showing all.
void VehicleListPanel::resetStateFilter()
{
    m_state->setCurrentIndex(2);
    applyFilter();
}

QString VehicleListPanel::toolCaption(ListTool tool)
{
    switch (tool) {
    case ListTool::Locate:
        return QStringLiteral("车辆定位");
    case ListTool::VehicleInfo:
        return QStringLiteral("车辆信息");
    case ListTool::Photograph:
        return QStringLiteral("抓拍图像");
    case ListTool::Video:
        return QStringLiteral("视频监控");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Takes the part before the first comma: " A12 , 345" is trimmed, cut to "A12 " and trimmed again
// to "A12". The second trim removes the blank before the comma. Text that begins with a comma
// gives an empty key.
QString VehicleListPanel::searchKey(const QString &text)
{
    QString key = text.trimmed();
    const qsizetype comma = key.indexOf(u',');
    if (comma >= 0)
        key.truncate(comma);
    return key.trimmed();
}

bool VehicleListPanel::quickSearch()
{
    const QString key = searchKey(m_search->currentText());
    const int rows = m_model->rowCount();
    if (key.isEmpty() || rows == 0)
        return false;
    const QModelIndex cur = m_view->currentIndex();
    // The search starts below the current row and wraps, so repeating it steps through the
    // matches. With 5 rows and row 2 current the order is 3, 4, 0, 1, 2; from the last row it
    // starts at 0. The current row comes last, so a single match is found again.
    const int start = cur.isValid() && cur.row() < rows - 1 ? cur.row() + 1 : 0;
    for (int i = 0; i < rows; ++i) {
        const int r = (start + i) % rows;
        const VehicleRecord *v = m_model->vehicleAt(r);
        // A part of any of the four numbers or names is enough, in either case of letters.
        if (v->plate.contains(key, Qt::CaseInsensitive)
            || v->deviceNo.contains(key, Qt::CaseInsensitive)
            || v->simNo.contains(key, Qt::CaseInsensitive)
            || v->videoNo.contains(key, Qt::CaseInsensitive)) {
            selectVehicle(v);
            // Sent even when the vehicle found was current already, where the selection does not
            // change.
            Q_EMIT vehicleFound(v->deviceNo);
            return true;
        }
    }
    return false;
}

void VehicleListPanel::typedToSearch(const QString &text)
{
    m_search->show();
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->setEditText(text);
    // Leaves the cursor behind the text handed over, so that further typing continues it.
    m_search->lineEdit()->setCursorPosition(int(text.size()));
}

void VehicleListPanel::applyDefaultLayout()
{
    QHeaderView *header = m_view->horizontalHeader();
    // Sized before the first resizeSection(), whose sectionResized signal writes into this list.
    m_widths.resize(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) {
        m_widths[c] = defaultWidth(c);
        header->resizeSection(c, m_widths[c]);
        header->setSectionResizeMode(
            c, fixedWidth(c) ? QHeaderView::Fixed : QHeaderView::Interactive);
        m_view->setColumnHidden(c, !defaultVisible(c));
    }
    // Fills the places from left to right. The column for place p then comes from p or further
    // right, and moving it shifts only sections from p on, so the places already filled keep their
    // columns.
    for (int p = 0; p < ColumnCount; ++p) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (defaultPosition(c) == p) {
                header->moveSection(header->visualIndex(c), p);
                break;
            }
        }
    }
}

void VehicleListPanel::applyColumnLayout(
    const QString &headerColumns, const QString &widths, const QString &positions)
{
    QHeaderView *header = m_view->horizontalHeader();
    const QList<columnlayout::ColumnSettings> settings
        = columnlayout::parse(headerColumns, widths, positions, ColumnCount);
    // Columns before FirstStoredColumn are not touched. A value missing from the settings leaves
    // that property of the column as it is.
    for (int c = columnlayout::FirstStoredColumn; c < ColumnCount; ++c) {
        const auto &s = settings[c];
        if (s.visible)
            m_view->setColumnHidden(c, !*s.visible);
        if (s.width && *s.width > 0) {
            // Stored here as well because the header sends no sectionResized for a hidden column.
            m_widths[c] = *s.width;
            header->resizeSection(c, *s.width);
        }
    }
    // Placed in the order of their target positions, so that a later move cannot push an
    // earlier one off its place: the written layout comes back exactly.
    std::vector<std::pair<int, int>> moves; // position, column
    for (int c = columnlayout::FirstStoredColumn; c < ColumnCount; ++c) {
        const auto &s = settings[c];
        // Positions outside the columns are dropped; moveSection() needs a valid target.
        if (s.position && *s.position >= 0 && *s.position < ColumnCount)
            moves.emplace_back(*s.position, c);
    }
    // Equal positions stay in column order. If columns 4 and 6 both ask for place 2, 4 is placed
    // first, then 6 takes place 2 and pushes 4 to place 3 when it comes from the right.
    std::stable_sort(
        moves.begin(), moves.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[position, column] : moves)
        header->moveSection(header->visualIndex(column), position);
}

QList<bool> VehicleListPanel::columnVisibility() const
{
    QList<bool> out;
    for (int c = 0; c < ColumnCount; ++c)
        out.append(!m_view->isColumnHidden(c));
    return out;
}

void VehicleListPanel::setColumnVisibility(const QList<bool> &visible)
{
    for (int c = 0; c < ColumnCount && c < visible.size(); ++c) {
        // The Plate column stays shown whatever the list says. Columns beyond the end of a shorter
        // list keep their state.
        const bool show = visible[c] || c == Plate;
        m_view->setColumnHidden(c, !show);
        // A section that comes back with no width would still be invisible, so it gets its
        // remembered one.
        if (show && m_view->horizontalHeader()->sectionSize(c) == 0)
            m_view->horizontalHeader()->resizeSection(c, m_widths[c]);
    }
}

// Gives the remembered width, also for a hidden column; 0 means a number out of range.
int VehicleListPanel::columnWidth(int column) const
{
    return column >= 0 && column < m_widths.size() ? m_widths[column] : 0;
}

QString VehicleListPanel::headerColumnsText() const
{
    return columnlayout::formatVisibility(columnVisibility());
}

QString VehicleListPanel::widthsText() const
{
    return columnlayout::formatNumbers(m_widths);
}

// Lists the place of each column in column order, hidden ones included. If the third of three
// columns is moved to the front, the places are 1, 2, 0.
QString VehicleListPanel::positionsText() const
{
    QList<int> positions;
    for (int c = 0; c < ColumnCount; ++c)
        positions.append(m_view->horizontalHeader()->visualIndex(c));
    return columnlayout::formatNumbers(positions);
}

void VehicleListPanel::chooseColumns()
{
    QStringList captions;
    for (int c = 0; c < ColumnCount; ++c)
        captions.append(caption(c));
    ColumnSetupDialog dialog(captions, columnVisibility(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Applied before the signal, so the text sent describes the columns as they now are, including
    // a Plate column that was unticked but kept.
    setColumnVisibility(dialog.visibility());
    Q_EMIT headerColumnsChanged(headerColumnsText());
}

QString VehicleListPanel::csvFileName(const QString &chosen)
{
    // The test ignores case: "list.CSV" stays, "list" becomes "list.csv" and "a.b" becomes
    // "a.b.csv".
    if (QFileInfo(chosen).suffix().toLower() != u"csv")
        return chosen + QStringLiteral(".csv");
    return chosen;
}

bool VehicleListPanel::writeCsv(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = m_model->csv();
    // QFile buffers its output, so a full disk may show only at the flush; both results count for
    // success.
    return file.write(bytes) == bytes.size() && file.flush();
}

void VehicleListPanel::exportCsv()
{
    // The dialog's own overwrite question is switched off because the suffix is added afterwards.
    // The check below asks about the final name: for "list" it looks for "list.csv".
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("导出..."), QString(),
        QStringLiteral("文件(*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    name = csvFileName(name);
    if (QFileInfo::exists(name)
        && appdialogs::show(this,
               {QMessageBox::Information, QStringLiteral("提示"),
                   QStringLiteral("文件已经存在，确认覆盖吗？"),
                   QMessageBox::Yes | QMessageBox::No})
            != QMessageBox::Yes)
        return;
    // The old content is lost once the file is opened for writing, so a failure after that does
    // not bring it back.
    if (!writeCsv(name)) {
        appdialogs::error(
            this, QStringLiteral("导出失败：无法写入文件 ") + QDir::toNativeSeparators(name));
        return;
    }
    appdialogs::show(this,
        {QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("导出完成"),
            QMessageBox::Ok});
}

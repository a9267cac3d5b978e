#include "queries/ui/querywindow.h"

#include "widgets/appdialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr size_t BatchRows = 5000;
}

QueryWindow::QueryWindow(const QueryContext &context, const QString &caption,
    QList<QueryColumn> columns, int serialColumn, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_toolBar = new QToolBar(this);
    m_export = m_toolBar->addAction(QStringLiteral("数据导出"));
    m_clear = m_toolBar->addAction(QStringLiteral("清空数据"));
    connect(m_export, &QAction::triggered, this, &QueryWindow::exportClick);

    m_criteria = new QGridLayout;
    m_search = new QPushButton(QStringLiteral("检索"), this);
    m_search->setObjectName(QStringLiteral("btn1"));
    m_search->setDefault(true);
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setEnabled(false);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->setVisible(false);
    connect(m_search, &QPushButton::clicked, this, &QueryWindow::search);
    connect(m_stop, &QPushButton::clicked, this, &QueryWindow::stop);

    m_model = new QueryTableModel(std::move(columns), serialColumn, this);
    // A walk's rows are row numbers: they hold only while the list keeps its rows in place.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &QueryWindow::stopWalk);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, &QueryWindow::stopWalk);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QueryWindow::stopWalk);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("list"));
    m_view->setAccessibleName(QStringLiteral("查询结果"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setShowGrid(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setVisible(false);
    // Fixed row heights keep 100,000 rows as cheap as ten.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Time columns show a whole "yyyy-mm-dd hh:mm:ss".
    const int timeWidth = std::max(
        130, fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QueryColumn &column = m_model->columns()[c];
        m_view->setColumnHidden(c, column.hidden);
        m_view->setColumnWidth(c,
            c == serialColumn                      ? 50
                : column.caption.contains(u"时间") ? timeWidth
                                                   : 130);
    }
    m_status = new QLabel(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_search);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_busy);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addLayout(m_criteria);
    layout->addLayout(buttons);
    m_split = new QSplitter(this);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_view);
    layout->addWidget(m_split, 1);
    layout->addWidget(m_status);
    resize(900, 560);
}

QueryWindow::~QueryWindow()
{
    // The worker is not waited for: it ends on its own and its outcome finds no window.
    if (m_run)
        m_run->cancel();
    stopWalk();
}

namespace {
// The controls a Tab reaches inside `w`, in the order they were made: a control that hands its
// focus on (a date and time pair, a spin box's text) counts through what it holds.
void collectTabStops(QWidget *w, QList<QWidget *> &out)
{
    if (!w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)) {
        out << w;
        return;
    }
    for (QObject *o : w->children()) {
        if (auto *child = qobject_cast<QWidget *>(o); child && !child->isWindow())
            collectTabStops(child, out);
    }
}

void collectTabStops(QLayoutItem *item, QList<QWidget *> &out)
{
    if (QWidget *w = item->widget())
        collectTabStops(w, out);
    else if (QLayout *l = item->layout()) {
        for (int i = 0; i < l->count(); ++i)
            collectTabStops(l->itemAt(i), out);
    }
}
} // namespace

void QueryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_tabOrderSet)
        return;
    m_tabOrderSet = true;
    // The buttons and the list are made before a window adds its criteria: Tab goes through the
    // criteria row by row first, as they are read, and the window opens on the first of them.
    QList<QWidget *> stops;
    for (int r = 0; r < m_criteria->rowCount(); ++r) {
        for (int c = 0; c < m_criteria->columnCount(); ++c) {
            QLayoutItem *item = m_criteria->itemAtPosition(r, c);
            // A control spanning several cells is met once.
            if (item && m_criteria->indexOf(item) >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                m_criteria->getItemPosition(
                    m_criteria->indexOf(item), &row, &column, &rows, &columns);
                if (row == r && column == c)
                    collectTabStops(item, stops);
            }
        }
    }
    QWidget *firstCriterion = stops.isEmpty() ? m_search : stops.first();
    stops << m_search << m_stop << m_view;
    // Tool bar buttons take no focus by default: without this "数据导出" had no key.
    QList<QWidget *> bar;
    for (QAction *a : m_toolBar->actions()) {
        QWidget *b = m_toolBar->widgetForAction(a);
        if (b && !a->isSeparator()) {
            b->setFocusPolicy(Qt::TabFocus);
            bar << b;
        }
    }
    stops = bar + stops;
    for (int i = 0; i + 1 < stops.size(); ++i)
        setTabOrder(stops[i], stops[i + 1]);
    firstCriterion->setFocus(Qt::TabFocusReason);
}

void QueryWindow::closeEvent(QCloseEvent *event)
{
    if (m_run)
        m_run->cancel();
    stopWalk();
    QWidget::closeEvent(event);
}

QLabel *QueryWindow::addCriterion(int row, int column, const QString &label, QWidget *control)
{
    auto *l = new QLabel(label, this);
    l->setBuddy(control);
    control->setAccessibleName(QString(label).remove(u'：').remove(u' '));
    m_criteria->addWidget(l, row, column * 2);
    m_criteria->addWidget(control, row, column * 2 + 1);
    return l;
}

std::pair<QDateEdit *, QTimeEdit *> QueryWindow::addDateTime(
    int row, int column, const QString &label, const QDateTime &when)
{
    auto *date = new QDateEdit(when.date(), this);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    auto *time = new QTimeEdit(when.time(), this);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setAccessibleName(QString(label).remove(u'：') + QStringLiteral("时刻"));
    auto *box = new QWidget(this);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(date);
    h->addWidget(time);
    // The label leads to the date. The pair's holder takes no focus of its own: as a focus
    // proxy it would be a second stop for the date where Tab order is set.
    addCriterion(row, column, label, box)->setBuddy(date);
    date->setAccessibleName(QString(label).remove(u'：'));
    return {date, time};
}

QComboBox *QueryWindow::filterBox(const QStringList &items)
{
    auto *box = new QComboBox(this);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setMinimumWidth(150);
    auto *completer = new QCompleter(items, box);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box->setCompleter(completer);
    return box;
}

QDateTime QueryWindow::instant(const QDateEdit *date, const QTimeEdit *time)
{
    const QTime t = time->time();
    return QDateTime(date->date(), QTime(t.hour(), t.minute()));
}

void QueryWindow::search()
{
    if (m_run)
        return; // one search per window at a time
    SearchTask::Job job = prepare();
    if (!job)
        return;
    stopWalk();
    m_pending.clear();
    m_pendingPos = 0;
    m_model->clear();
    m_status->setText(QStringLiteral("正在检索……"));
    m_search->setEnabled(false);
    m_search->setText(QStringLiteral("请等待"));
    m_stop->setEnabled(true);
    m_busy->setVisible(true);
    m_run = SearchTask::start(
        WorkPool::Interactive, this, std::move(job), [this](QueryOutcome &&outcome) {
            m_run.reset();
            deliver(std::move(outcome));
        });
}

void QueryWindow::stop()
{
    if (m_run)
        m_run->cancel();
    m_run.reset();
    m_pending.clear();
    m_pendingPos = 0;
    m_status->setText(QStringLiteral("检索已停止"));
    setIdle();
    Q_EMIT searchFinished();
}

void QueryWindow::setIdle()
{
    m_search->setEnabled(true);
    m_search->setText(QStringLiteral("检索"));
    m_stop->setEnabled(false);
    m_busy->setVisible(false);
}

void QueryWindow::message(const QString &text)
{
    appdialogs::show(
        this, {QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok});
}

void QueryWindow::deliver(QueryOutcome &&outcome)
{
    if (!outcome.message.isEmpty()) {
        setIdle();
        m_status->clear();
        message(outcome.message);
        Q_EMIT searchFinished();
        return;
    }
    appendRowsBatched(std::move(outcome.rows));
}

void QueryWindow::appendRowsBatched(std::vector<QStringList> rows)
{
    m_pending = std::move(rows);
    m_pendingPos = 0;
    // Still "searching" while the rows go in, so that "停止" can end a huge list early.
    m_stop->setEnabled(true);
    insertBatch();
}

void QueryWindow::insertBatch()
{
    const size_t end = std::min(m_pending.size(), m_pendingPos + BatchRows);
    std::vector<QStringList> batch(
        std::make_move_iterator(m_pending.begin() + qsizetype(m_pendingPos)),
        std::make_move_iterator(m_pending.begin() + qsizetype(end)));
    m_pendingPos = end;
    m_model->appendRows(std::move(batch));
    if (m_pendingPos < m_pending.size()) {
        m_status->setText(
            QStringLiteral("正在列出 %1 / %2").arg(m_pendingPos).arg(m_pending.size()));
        // The rest after the events queued meanwhile: the window keeps painting and answering.
        QTimer::singleShot(0, this, [this, total = m_pending.size()] {
            if (m_pending.size() == total && m_pendingPos < total)
                insertBatch();
        });
        return;
    }
    m_pending.clear();
    m_pendingPos = 0;
    setIdle();
    m_status->setText(m_showCount ? QStringLiteral("检索完成记录数：%1").arg(m_model->rowCount())
                                  : QStringLiteral("检索完成"));
    Q_EMIT searchFinished();
}

void QueryWindow::walkRows(int column, LookupFor lookupFor)
{
    stopWalk();
    if (m_model->rowCount() == 0)
        return;
    m_walkColumn = column;
    m_walkLookup = std::move(lookupFor);
    walkStep(m_walk.ticket(), 0);
}

void QueryWindow::stopWalk()
{
    // The pending tick and the answer in flight carry the walk before: they find nothing.
    m_walk.take();
    if (m_walkRun)
        m_walkRun->cancel();
    m_walkRun.reset();
    m_walkLookup = nullptr;
}

void QueryWindow::walkStep(HeldRecord::Ticket walk, int row)
{
    if (!m_walk.holds(walk))
        return;
    if (row >= m_model->rowCount()) {
        m_walkLookup = nullptr;
        Q_EMIT walkFinished();
        return;
    }
    RowLookup lookup = m_walkLookup(m_model->row(row));
    // A walk is long work: it never holds up the searches and saves the operator waits for.
    m_walkRun = SearchTask::start(
        WorkPool::Long, this,
        [lookup](const std::atomic_bool &cancelled) {
            QueryOutcome o;
            o.message = lookup(cancelled); // the text, not shown as a message
            return o;
        },
        [this, walk, row](QueryOutcome &&o) {
            if (!m_walk.holds(walk))
                return;
            m_walkRun.reset();
            m_model->setRowText(row, m_walkColumn, o.message);
            // One row per 100 ms tick, as the lookup service expects.
            QTimer::singleShot(100, this, [this, walk, row] { walkStep(walk, row + 1); });
        });
}

QList<int> QueryWindow::exportColumns() const
{
    QList<int> all;
    for (int c = 0; c < m_model->columnCount(); ++c)
        all.append(c);
    return all;
}

void QueryWindow::addBesideList(QWidget *widget)
{
    m_split->addWidget(widget);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(m_split->count() - 1, 2);
}

void QueryWindow::exportClick()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("导出..."), QString(),
        QStringLiteral("文件(*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        exportTo(chosen);
}

void QueryWindow::exportTo(const QString &chosen)
{
    const QString name = queryexport::exportFileName(chosen);
    if (QFileInfo::exists(name)
        && appdialogs::show(this,
               {QMessageBox::Information, QStringLiteral("提示"),
                   QStringLiteral("文件已经存在，确认覆盖吗？"),
                   QMessageBox::Yes | QMessageBox::No})
            != QMessageBox::Yes)
        return;
    // A file error ends the export without a word, as the operator knows it.
    if (queryexport::writeFile(name, queryexport::lines(*m_model, exportColumns(), exportForm())))
        exported();
}

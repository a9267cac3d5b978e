#pragma once
// The common shape of the history query windows: criteria on top, "检索" (with "停止" while a
// search runs), the result list, the toolbar with "数据导出" and "清空数据", and a status line.
// A search runs on its own worker (SearchTask); its rows reach the list in batches. A walk over
// the rows ("获取位置") asks for one row at a time; each answer carries its walk and row and goes
// to that row alone.
#include "queries/querycontext.h"
#include "queries/queryexport.h"
#include "queries/querytablemodel.h"
#include "queries/queryworker.h"
#include "widgets/heldrecord.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QProgressBar;
class QSplitter;
class QPushButton;
class QTableView;
class QTimeEdit;
class QToolBar;
class QAction;

class QueryWindow : public QWidget
{
    Q_OBJECT
public:
    QueryWindow(const QueryContext &context, const QString &caption, QList<QueryColumn> columns,
        int serialColumn, QWidget *parent = nullptr);
    ~QueryWindow() override;

    QPushButton *searchButton() const { return m_search; }
    QPushButton *stopButton() const { return m_stop; }
    QTableView *list() const { return m_view; }
    QueryTableModel *model() const { return m_model; }
    QToolBar *toolBar() const { return m_toolBar; }
    QLabel *statusLabel() const { return m_status; }
    bool searching() const { return bool(m_run); }
    bool walking() const { return m_walkLookup != nullptr; }
    // "检索": validates the criteria and starts the worker; "停止": drops the running search.
    void search();
    void stop();
    // "数据导出" to a file name (the dialog's answer); the overwrite question is asked first.
    void exportTo(const QString &fileName);

Q_SIGNALS:
    // A search ended (rows listed, a message shown, or stopped).
    void searchFinished();
    // A walk reached the end of the list.
    void walkFinished();

protected:
    // The criteria area: subclasses add their rows.
    QGridLayout *criteria() const { return m_criteria; }
    // Adds "label" + control in a row of the criteria grid; the label names the control.
    QLabel *addCriterion(int row, int column, const QString &label, QWidget *control);
    // A date picker and an "HH:mm" time picker set to `when`.
    std::pair<QDateEdit *, QTimeEdit *> addDateTime(
        int row, int column, const QString &label, const QDateTime &when);
    // An editable box that filters its drop-down as the operator types.
    QComboBox *filterBox(const QStringList &items);
    static QDateTime instant(const QDateEdit *date, const QTimeEdit *time);

    // Validates the criteria and makes the job; an empty job means no search (the message,
    // if any, has been shown).
    virtual SearchTask::Job prepare() = 0;
    // Puts an outcome in place (default: its message, else its rows).
    virtual void deliver(QueryOutcome &&outcome);
    virtual queryexport::Form exportForm() const { return queryexport::Form::Records; }
    virtual QList<int> exportColumns() const;
    virtual void exported() { }
    // Shown after the rows are in: "检索完成记录数：" + count.
    void setShowCount(bool on) { m_showCount = on; }

    // One row's lookup: made on this thread when the row's turn comes (so it takes the choices of
    // that moment), run on a worker; the text it gives goes to the row it was made for.
    using RowLookup = std::function<QString(const std::atomic_bool &cancelled)>;
    using LookupFor = std::function<RowLookup(const QStringList &row)>;
    // From the first row to the last, one row per 100 ms tick, each answer into `column` of its
    // row. A new walk, a search, a change of the list's rows and closing the window end the walk
    // before: its pending tick and its lookup in flight.
    void walkRows(int column, LookupFor lookupFor);
    void stopWalk();

    void appendRowsBatched(std::vector<QStringList> rows);
    void message(const QString &text);
    void setIdle();
    QAction *exportAction() const { return m_export; }
    QAction *clearAction() const { return m_clear; }
    const QueryContext &context() const { return m_context; }

    // Puts `widget` (a chart) beside the result list, in a splitter with it.
    void addBesideList(QWidget *widget);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void insertBatch();
    void exportClick();
    void walkStep(HeldRecord::Ticket walk, int row);

    QueryContext m_context;
    QGridLayout *m_criteria;
    QPushButton *m_search;
    QPushButton *m_stop;
    QProgressBar *m_busy;
    QTableView *m_view;
    QSplitter *m_split = nullptr;
    QueryTableModel *m_model;
    QToolBar *m_toolBar;
    QAction *m_export;
    QAction *m_clear;
    QLabel *m_status;
    AsyncHandle m_run;
    HeldRecord m_walk; // each walk is the next
    AsyncHandle m_walkRun;
    LookupFor m_walkLookup;
    int m_walkColumn = -1;
    std::vector<QStringList> m_pending;
    size_t m_pendingPos = 0;
    bool m_showCount = false;
    bool m_inserting = false;
    bool m_tabOrderSet = false;
};

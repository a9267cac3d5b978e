/*
 * Shows the service's fences as checkable rows and starts drawing, editing, deleting and vehicle
 * configuration from them. Row i of the list and m_records[i] describe the same fence, so the two
 * are filled, cleared and shortened together. download() fetches on a worker and hands the result
 * to setRecords. startDrawing hides the window, and the editor's saved signal brings it back with
 * a fresh download. Deleting goes to the service first and to the checked vehicles after it
 * succeeds, while sendLines talks to the vehicles alone.
 */
#include "maps/ui/fencemanagerwindow.h"

#include "link/asynccall.h"
#include "maps/mapoperations.h"
#include "maps/ui/fenceeditdialog.h"
#include "widgets/appdialogs.h"

#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

FenceManagerWindow::FenceManagerWindow(FenceContext context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(std::move(context))
{
    setWindowTitle(QStringLiteral("围栏管理"));
    setWindowFlag(Qt::Window);
    resize(900, 420);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("下载围栏"), this, &FenceManagerWindow::download);
    bar->addSeparator();
    bar->addAction(QStringLiteral("添加矩形区域"), this, [this] { startDrawing(0); });
    bar->addAction(QStringLiteral("添加圆形区域"), this, [this] { startDrawing(1); });
    bar->addAction(QStringLiteral("添加不规则区域"), this, [this] { startDrawing(2); });
    bar->addAction(QStringLiteral("添加线路"), this, [this] { startDrawing(3); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("修改"), this, &FenceManagerWindow::editFocused);
    bar->addAction(QStringLiteral("删除"), this, &FenceManagerWindow::deleteFocused);
    bar->addSeparator();
    bar->addAction(
        QStringLiteral("配置围栏到车辆"), this, [this] { sendLines(fence::LineKind::Configure); });
    bar->addAction(
        QStringLiteral("删除车辆围栏"), this, [this] { sendLines(fence::LineKind::RemoveListed); });
    bar->addAction(QStringLiteral("删除车辆所有围栏"), this,
        [this] { sendLines(fence::LineKind::RemoveAll); });
    layout->addWidget(bar);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("arealist"));
    list->setAccessibleName(QStringLiteral("围栏列表"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("类型"),
        QStringLiteral("警情状态"), QStringLiteral("限速"), QStringLiteral("超速允许时间"),
        QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("配置车辆")});
    layout->addWidget(list);
    // A double click makes its row the current one first, so editFocused finds it without the item
    // being passed on.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { editFocused(); });
}

FenceManagerWindow::~FenceManagerWindow()
{
    // The editor is a window without a parent, so it is deleted here. If it is already gone the
    // QPointer is null and nothing happens.
    delete m_editor;
}

FenceEditDialog *FenceManagerWindow::editor()
{
    // The connection is made once for each editor built, so one save causes one download. The
    // window is shown again because startDrawing has hidden it.
    if (!m_editor) {
        m_editor = new FenceEditDialog(m_ctx);
        connect(m_editor, &FenceEditDialog::saved, this, [this] {
            show();
            download();
        });
    }
    return m_editor;
}

void FenceManagerWindow::setRecords(const QList<FenceRecord> &records)
{
    // Rows are added in the order of the records and no sorting is switched on; the other methods
    // rely on this when they use a row number as an index into m_records.
    m_records = records;
    list->clear();
    for (const FenceRecord &r : records) {
        auto *item = new QTreeWidgetItem(list,
            {QString::number(r.areaid), r.areaname, fence::areaTypeText(r.areatype), r.alarmtype,
                r.speed, QString::number(r.speedtime), r.starttime, r.endtime, r.car});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    Q_EMIT downloaded(int(records.size()));
}

void FenceManagerWindow::download()
{
    // Both are emptied before the request goes out, so no old row can be edited or deleted while
    // the reply is awaited. Without a service the list simply stays empty.
    list->clear();
    m_records.clear();
    if (!m_ctx.service)
        return;
    const ServiceRequest request = m_ctx.service().fences();
    runAsync<QList<FenceRecord>>(
        WorkPool::Interactive, this, [request] { return ServiceClient::fetchFences(request); },
        [this](const QList<FenceRecord> &rows) { setRecords(rows); });
}

void FenceManagerWindow::startDrawing(int type)
{
    // Drops the old editor with any unsaved input, so the next call of editor() builds an empty
    // one for the new shape. The QPointer turns null by itself.
    delete m_editor;
    if (m_ctx.fenceDrawingStarted)
        m_ctx.fenceDrawingStarted();
    MapOperations *map = m_ctx.currentMap ? m_ctx.currentMap() : nullptr;
    if (map) {
        switch (type) {
        case 0:
            map->drawRectangle();
            break;
        case 1:
            map->drawCircle();
            break;
        case 2:
            map->drawPolygon();
            break;
        // Type 3 is a line, and so is any other number not listed above.
        default:
            map->drawLine();
            break;
        }
    }
    hide();
}

void FenceManagerWindow::editFocused()
{
    // With no current item the index is -1, which the next check turns away.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0 || row >= m_records.size())
        return;
    FenceEditDialog *form = editor();
    form->loadRecord(m_records[row]);
    form->show();
    form->raise();
}

void FenceManagerWindow::deleteFocused()
{
    auto box = [this](QMessageBox::Icon icon, const QString &text,
                   QMessageBox::StandardButtons buttons) {
        return appdialogs::show(this, {icon, QStringLiteral("提示"), text, buttons});
    };
    if (!m_ctx.service || !m_ctx.service().canPost()) {
        box(QMessageBox::Warning, QStringLiteral("无法访问服务器，更新地址错误"), QMessageBox::Ok);
        return;
    }
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0 || row >= m_records.size()) {
        box(QMessageBox::Information, QStringLiteral("请选择要删除的围栏！"), QMessageBox::Ok);
        return;
    }
    // A copy, not a reference: the list may be downloaded again while the question or the post is
    // pending, and the reply still needs the number and name.
    const FenceRecord r = m_records[row];
    if (box(QMessageBox::Warning,
            QStringLiteral("确认删除围栏“") + r.areaname + QStringLiteral("”吗？"),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const ServiceRequest request = m_ctx.service().fenceDelete(r.areaid);
    runAsync<fence::PostReply>(
        WorkPool::Interactive, this, [request] { return ServiceClient::postFence(request); },
        [this, box, r](const fence::PostReply &reply) {
            if (!reply.ok) {
                box(QMessageBox::Warning,
                    reply.msg.isEmpty() ? QStringLiteral("删除失败") : reply.msg, QMessageBox::Ok);
                Q_EMIT deleteFinished(false);
                return;
            }
            // The row is found again by number: the list may have changed meanwhile.
            for (int i = 0; i < m_records.size(); ++i) {
                if (m_records[i].areaid == r.areaid) {
                    m_records.removeAt(i);
                    // Taking the item out passes its ownership to the caller, hence the delete. It
                    // goes in the same step as the record, so the rows below stay aligned.
                    delete list->takeTopLevelItem(i);
                    break;
                }
            }
            // The vehicles are told only after the service has dropped the fence. The line is sent
            // even when notify is unset; a notice appears only for a line that sendLine reports as
            // sent.
            if (m_ctx.checkedVehicles && m_ctx.sendLine) {
                for (const auto &[device, plate] : m_ctx.checkedVehicles()) {
                    if (m_ctx.sendLine(fence::fenceLine(
                            fence::LineKind::RemoveListed, device, QString::number(r.areaid)))
                        && m_ctx.notify)
                        m_ctx.notify(fence::lineNotice(fence::LineKind::RemoveListed, plate));
                }
            }
            box(QMessageBox::Information, QStringLiteral("信息删除成功"), QMessageBox::Ok);
            Q_EMIT deleteFinished(true);
            close();
        });
}

void FenceManagerWindow::sendLines(fence::LineKind kind)
{
    QList<int> ids;
    // Ticked rows count here, not the focused one. With the rows of fences 4 and 9 ticked, ids
    // holds 4 and 9 and one line per vehicle carries both.
    for (int i = 0; i < list->topLevelItemCount() && i < m_records.size(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            ids << m_records[i].areaid;
    if (appdialogs::show(this,
            {QMessageBox::Warning, QStringLiteral("提示"), fence::lineQuestion(kind),
                QMessageBox::Yes | QMessageBox::No})
        != QMessageBox::Yes)
        return;
    const QString idText = fence::idList(ids);
    // Removing every fence from a vehicle needs no numbers, so only the other two kinds stop when
    // nothing is ticked.
    if (kind != fence::LineKind::RemoveAll && idText.isEmpty())
        return;
    if (!m_ctx.checkedVehicles || !m_ctx.sendLine)
        return;
    for (const auto &[device, plate] : m_ctx.checkedVehicles()) {
        if (m_ctx.sendLine(fence::fenceLine(kind, device, idText)) && m_ctx.notify)
            m_ctx.notify(fence::lineNotice(kind, plate));
    }
}

#pragma once
// The fence manager ("围栏管理"): the service's fences, drawing new ones, editing, deleting, and
// configuring them on the checked vehicles.
#include "maps/fence.h"
#include "maps/fencecontext.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QTreeWidget;
class FenceEditDialog;

class FenceManagerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FenceManagerWindow(FenceContext context, QWidget *parent = nullptr);
    ~FenceManagerWindow() override;

    QTreeWidget *list = nullptr;
    const QList<FenceRecord> &records() const { return m_records; }

    // "下载围栏".
    void download();
    void setRecords(const QList<FenceRecord> &records);
    // "添加矩形区域" (0), "添加圆形区域" (1), "添加不规则区域" (2), "添加线路" (3).
    void startDrawing(int type);
    // "修改" / double click.
    void editFocused();
    // "删除".
    void deleteFocused();
    // The fence lines to the checked vehicles.
    void sendLines(fence::LineKind kind);

    // The editor, created on demand (MapCallBack hands shapes to it).
    FenceEditDialog *editor();
    FenceEditDialog *existingEditor() const { return m_editor; }

Q_SIGNALS:
    void downloaded(int rows);
    void deleteFinished(bool ok);

private:
    FenceContext m_ctx;
    QList<FenceRecord> m_records;
    QPointer<FenceEditDialog> m_editor;
};

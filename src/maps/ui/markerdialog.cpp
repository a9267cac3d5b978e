/*
 * Collects a name and a coordinate text, posts them as a marker on a worker, and labels the
 * current map once the service has accepted them. The save button starts the request and stays
 * disabled until the reply, so one dialog has one request under way. A reply of either kind closes
 * the dialog, while a failed input check leaves it open for correction.
 */
#include "maps/ui/markerdialog.h"

#include "link/asynccall.h"
#include "maps/fence.h"
#include "maps/mapoperations.h"
#include "widgets/appdialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MarkerDialog::MarkerDialog(FenceContext context, const QString &coordinates, QWidget *parent)
    : QDialog(parent)
    , m_ctx(std::move(context))
{
    setWindowTitle(QStringLiteral("添加标注"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    pointEdit = new QLineEdit(coordinates, this);
    pointEdit->setAccessibleName(QStringLiteral("标注坐标："));
    nameEdit = new QLineEdit(this);
    nameEdit->setAccessibleName(QStringLiteral("标注名称："));
    form->addRow(QStringLiteral("标注坐标："), pointEdit);
    form->addRow(QStringLiteral("标注名称："), nameEdit);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, &MarkerDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    nameEdit->setFocus();
}

void MarkerDialog::save()
{
    auto box = [this](const QString &text) {
        appdialogs::show(
            this, {QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok});
    };
    const QString name = nameEdit->text();
    const QString point = pointEdit->text();
    if (name.trimmed().isEmpty()) {
        box(QStringLiteral("标注名称不能为空"));
        nameEdit->setFocus();
        return;
    }
    if (point.trimmed().isEmpty()) {
        box(QStringLiteral("标注坐标为空"));
        pointEdit->setFocus();
        return;
    }
    // The service is asked for again at each save, so the request uses the access data of that
    // moment.
    if (!m_ctx.service || !m_ctx.service().canPost()) {
        box(QStringLiteral("无法访问服务器，更新地址错误"));
        return;
    }
    // The request is built before the worker starts, so the worker handles only its own copy and
    // touches no widget.
    const ServiceRequest request = m_ctx.service().markerSave(fid, name, point);
    saveButton->setEnabled(false);
    runAsync<fence::PostReply>(
        WorkPool::Interactive, this, [request] { return ServiceClient::postFence(request); },
        [this, box, name, point](const fence::PostReply &reply) {
            saveButton->setEnabled(true);
            if (!reply.ok) {
                box(reply.msg.isEmpty() ? QStringLiteral("保存失败") : reply.msg);
                reject();
                return;
            }
            box(QStringLiteral("信息保存成功"));
            // "116.40, 39.90" splits at index 6 into 116.40 and 39.90. Without a comma indexOf
            // gives -1, left(-1) returns the whole text as longitude, and the latitude becomes 0.
            const qsizetype comma = point.indexOf(u',');
            const double lon = point.left(comma).trimmed().toDouble();
            const double lat = comma < 0 ? 0.0 : point.mid(comma + 1).trimmed().toDouble();
            // The map is looked up when the reply arrives, because the current map may have
            // changed or gone since the save began.
            if (MapOperations *map = m_ctx.currentMap ? m_ctx.currentMap() : nullptr)
                map->addLabel(name, QString(), lon, lat);
            accept();
        });
}

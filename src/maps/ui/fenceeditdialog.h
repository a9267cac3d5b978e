#pragma once
// The fence editor ("区域编辑"): the properties of one fence, checked and saved to the service.
#include "maps/fence.h"
#include "maps/fencecontext.h"
#include "widgets/heldrecord.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TurnPointSpeedDialog;

class FenceEditDialog : public QWidget
{
    Q_OBJECT
public:
    explicit FenceEditDialog(FenceContext context, QWidget *parent = nullptr);
    ~FenceEditDialog() override;

    // A shape drawn for a new fence (areaid 0) or with an explicit type (areaid kept).
    void editNewFence(int type, const QString &points);
    void editFenceShape(int type, const QString &points);
    // "修改": the boxes from a listed fence.
    void loadRecord(const FenceRecord &record);
    // What the boxes hold now.
    fence::EditorInput input() const;
    // "保存" (the post runs on a worker; `saveFinished` tells the outcome).
    void save();

    int areaid = 0;
    int areatype = 0;
    QString points;
    QString gdspeed;

    QLineEdit *nameEdit = nullptr, *speedEdit = nullptr, *speedTimeEdit = nullptr,
              *remarkEdit = nullptr;
    QLineEdit *startDateEdit = nullptr, *startTimeEdit = nullptr, *endDateEdit = nullptr,
              *endTimeEdit = nullptr;
    QCheckBox *switches[6] = {};
    QPushButton *saveButton = nullptr, *showButton = nullptr, *routeButton = nullptr;

Q_SIGNALS:
    void saveFinished(bool ok);
    // A save succeeded: the manager shows itself and downloads again.
    void saved();

private:
    void showOnMap();
    void openSegments();
    // The segment window belongs to the route it was opened on: another fence closes it.
    void closeSegments();

    FenceContext m_ctx;
    QPointer<TurnPointSpeedDialog> m_segments;
    HeldRecord m_fence; // a listed fence or a new drawing taken in
};

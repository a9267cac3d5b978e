/*
 * Edits one fence and posts it to the service. A shape arrives through editNewFence or
 * editFenceShape, or a listed fence through loadRecord; what has no box (number, type, points,
 * segment speeds) waits in public fields beside the boxes. save() gathers both with input(),
 * checks them, and posts on a worker. The reply sets areaid only while the same fence is still
 * held, which m_fence's ticket decides. The turn point speed window is separate and is cut off
 * whenever another shape or fence comes in.
 */
#include "maps/ui/fenceeditdialog.h"

#include "link/asynccall.h"
#include "maps/mapoperations.h"
#include "maps/ui/turnpointspeeddialog.h"
#include "widgets/appdialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// Three outcomes: no value for an empty box, a valid date, or a value holding an invalid date.
// "2024-02-30" passes the validator's pattern but gives the third, which save() reports instead of
// treating the box as empty.
std::optional<QDate> dateOf(const QLineEdit *e)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

// Same three outcomes as dateOf; "25:00:00" gives a held but invalid time.
std::optional<QTime> timeOf(const QLineEdit *e)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return QTime::fromString(t, QStringLiteral("hh:mm:ss"));
}
} // namespace

FenceEditDialog::FenceEditDialog(FenceContext context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(std::move(context))
{
    setWindowTitle(QStringLiteral("区域编辑"));
    setWindowFlag(Qt::Window);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto edit = [&](const QString &label, const QString &text = {}) {
        auto *e = new QLineEdit(text, this);
        e->setAccessibleName(label);
        form->addRow(label, e);
        return e;
    };
    nameEdit = edit(QStringLiteral("区域名称："));
    speedEdit = edit(QStringLiteral("区域内限速(公里)："));
    speedTimeEdit = edit(QStringLiteral("超速持续时间(秒)："), QStringLiteral("60"));
    remarkEdit = edit(QStringLiteral("备注："));
    layout->addLayout(form);

    auto *period = new QGroupBox(QStringLiteral("有效时间段(不设置日期则为每天时间段)"), this);
    auto *grid = new QGridLayout(period);
    // The patterns only limit what can be typed: every part is optional, so half-typed text such
    // as "2024-1" is accepted. Whether the text is a real date or time is decided in save().
    auto *dateCheck = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,4}(-\\d{0,2}(-\\d{0,2})?)?$")), this);
    auto *timeCheck = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,2}(:\\d{0,2}(:\\d{0,2})?)?$")), this);
    // date and time are references to the member pointers, so each call creates the boxes and also
    // stores them in the members the caller names.
    auto boxes = [&](int row, const QString &label, QLineEdit *&date, QLineEdit *&time) {
        date = new QLineEdit(period);
        date->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
        date->setValidator(dateCheck);
        date->setAccessibleName(label + QStringLiteral("日期"));
        time = new QLineEdit(QStringLiteral("00:00:00"), period);
        time->setPlaceholderText(QStringLiteral("hh:mm:ss"));
        time->setValidator(timeCheck);
        time->setAccessibleName(label + QStringLiteral("时刻"));
        auto *l = new QLabel(label, period);
        l->setBuddy(date);
        grid->addWidget(l, row, 0);
        grid->addWidget(date, row, 1);
        grid->addWidget(time, row, 2);
    };
    boxes(0, QStringLiteral("开始时间："), startDateEdit, startTimeEdit);
    boxes(1, QStringLiteral("结束时间："), endDateEdit, endTimeEdit);
    layout->addWidget(period);

    auto *alarms = new QGroupBox(QStringLiteral("报警开关"), this);
    auto *ag = new QGridLayout(alarms);
    const QStringList captions = fence::alarmSwitchCaptions();
    // Two columns: switch 3 lands in row 1, column 1. The captions must number at least six, and
    // their order must match the alarm bits, because loadRecord and input() go by the same index.
    for (int i = 0; i < 6; ++i) {
        switches[i] = new QCheckBox(captions[i], alarms);
        ag->addWidget(switches[i], i / 2, i % 2);
    }
    layout->addWidget(alarms);

    auto *buttons = new QHBoxLayout;
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    showButton = new QPushButton(QStringLiteral("显示区域到地图"), this);
    routeButton = new QPushButton(QStringLiteral("线路围栏请设置拐点速度"), this);
    for (QPushButton *b : {saveButton, cancel, showButton, routeButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, &FenceEditDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(showButton, &QPushButton::clicked, this, &FenceEditDialog::showOnMap);
    connect(routeButton, &QPushButton::clicked, this, &FenceEditDialog::openSegments);
}

FenceEditDialog::~FenceEditDialog()
{
    // The segment window is created without a parent, so it is not destroyed along with this
    // editor and has to be closed here.
    closeSegments();
}

void FenceEditDialog::editNewFence(int type, const QString &pts)
{
    // Taking a new record makes older tickets stale, so the reply to a save still under way cannot
    // put its number on this new drawing. The number 0 marks a fence the service does not know
    // yet.
    m_fence.take();
    areaid = 0;
    editFenceShape(type, pts);
}

void FenceEditDialog::editFenceShape(int type, const QString &pts)
{
    // The open segment window was built from the old points, so it goes before they are replaced.
    // areaid and the ticket stay: this is still the same fence with another shape.
    closeSegments();
    areatype = type;
    points = pts;
    show();
    raise();
    activateWindow();
}

void FenceEditDialog::loadRecord(const FenceRecord &r)
{
    closeSegments();
    m_fence.take();
    areaid = r.areaid;
    nameEdit->setText(r.areaname);
    speedEdit->setText(r.speed);
    speedTimeEdit->setText(QString::number(r.speedtime));
    remarkEdit->setText(r.remark);
    areatype = r.areatype;
    points = r.points;
    gdspeed = r.gdspeed;
    // timeBoxes may yield only a date or only a time. Without clearing first, a fence stored
    // without dates would show those of the fence edited before.
    for (QLineEdit *e : {startDateEdit, startTimeEdit, endDateEdit, endTimeEdit})
        e->clear();
    auto fill = [](const QString &stored, QLineEdit *date, QLineEdit *time) {
        const fence::TimeBoxes b = fence::timeBoxes(stored);
        if (b.date)
            date->setText(b.date->toString(QStringLiteral("yyyy-MM-dd")));
        if (b.time)
            time->setText(b.time->toString(QStringLiteral("hh:mm:ss")));
    };
    fill(r.starttime, startDateEdit, startTimeEdit);
    fill(r.endtime, endDateEdit, endTimeEdit);
    // The array starts from the current check marks, so it is never read uninitialised, and the
    // boxes change only if switchesFrom returns true for the stored text.
    bool bits[6];
    for (int i = 0; i < 6; ++i)
        bits[i] = switches[i]->isChecked();
    if (fence::switchesFrom(r.alarmtype, bits))
        for (int i = 0; i < 6; ++i)
            switches[i]->setChecked(bits[i]);
}

fence::EditorInput FenceEditDialog::input() const
{
    fence::EditorInput in;
    in.areaid = areaid;
    in.areatype = areatype;
    in.points = points;
    in.gdspeed = gdspeed;
    in.name = nameEdit->text();
    in.speed = speedEdit->text();
    in.speedTime = speedTimeEdit->text();
    in.remark = remarkEdit->text();
    in.startDate = dateOf(startDateEdit);
    in.startTime = timeOf(startTimeEdit);
    in.endDate = dateOf(endDateEdit);
    in.endTime = timeOf(endTimeEdit);
    for (int i = 0; i < 6; ++i)
        in.switches[i] = switches[i]->isChecked();
    return in;
}

void FenceEditDialog::save()
{
    // One snapshot serves the checks and the record that is sent. The checks run from the boxes to
    // the shape and then the service, and each one stops at its first problem with a message.
    const fence::EditorInput in = input();
    // A box whose text is no date or time would be saved as "every day" without a word.
    for (const auto &[date, edit] :
        {std::pair {in.startDate, startDateEdit}, std::pair {in.endDate, endDateEdit}}) {
        if (date && !date->isValid()) {
            appdialogs::show(this,
                {QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("日期格式应为yyyy-mm-dd！"), QMessageBox::Ok});
            edit->setFocus();
            return;
        }
    }
    for (const auto &[time, edit] :
        {std::pair {in.startTime, startTimeEdit}, std::pair {in.endTime, endTimeEdit}}) {
        if (time && !time->isValid()) {
            appdialogs::show(this,
                {QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("时间格式应为hh:mm:ss！"), QMessageBox::Ok});
            edit->setFocus();
            return;
        }
    }
    const fence::Validation v = fence::validate(in);
    if (!v.error.isEmpty()) {
        appdialogs::show(
            this, {QMessageBox::NoIcon, QStringLiteral("提示"), v.error, QMessageBox::Ok});
        Q_EMIT saveFinished(false);
        return;
    }
    if (points.trimmed().isEmpty()) {
        // Nothing drawn: the service could not keep a fence without a shape.
        appdialogs::show(this,
            {QMessageBox::NoIcon, QStringLiteral("提示"),
                QStringLiteral("区域坐标为空，请先在地图上画出区域！"), QMessageBox::Ok});
        Q_EMIT saveFinished(false);
        return;
    }
    // The service is fetched through a callback at each use, and an unset callback counts as no
    // service.
    if (!m_ctx.service || !m_ctx.service().canPost()) {
        appdialogs::show(this,
            {QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("保存失败！"),
                QMessageBox::Ok});
        Q_EMIT saveFinished(false);
        return;
    }
    // The request is complete before the worker starts and is captured by value, so the worker
    // touches no widget and later edits do not alter what is sent.
    const ServiceRequest request = m_ctx.service().fenceSave(v.record, v.speedTimeText);
    saveButton->setEnabled(false);
    runAsync<fence::PostReply>(
        WorkPool::Interactive, this, [request] { return ServiceClient::postFence(request); },
        [this, asked = m_fence.ticket()](const fence::PostReply &reply) {
            saveButton->setEnabled(true);
            // The id names the fence saved: the editor may hold another one by now.
            if (reply.fid && m_fence.holds(asked))
                areaid = *reply.fid;
            if (!reply.ok) {
                appdialogs::show(this,
                    {QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("保存失败！"),
                        QMessageBox::Ok});
                Q_EMIT saveFinished(false);
                return;
            }
            appdialogs::show(this,
                {QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("信息保存成功！"),
                    QMessageBox::Ok});
            Q_EMIT saveFinished(true);
            Q_EMIT saved();
        });
}

void FenceEditDialog::showOnMap()
{
    if (MapOperations *map = m_ctx.currentMap ? m_ctx.currentMap() : nullptr)
        map->addFence(areatype, points, areaid);
}

void FenceEditDialog::openSegments()
{
    // Only lines, type 3, have turn points with speeds of their own.
    if (areatype != 3)
        return;
    if (!m_segments) {
        // The window deletes itself on closing and the QPointer then turns null, so the next click
        // builds a fresh one from the current points and gdspeed. While it is open, a click only
        // raises it.
        m_segments = new TurnPointSpeedDialog(points, gdspeed);
        m_segments->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_segments, &TurnPointSpeedDialog::accepted, this,
            [this](const QString &value) { gdspeed = value; });
    }
    m_segments->show();
    m_segments->raise();
}

void FenceEditDialog::closeSegments()
{
    if (!m_segments)
        return;
    // Its "确定" must not reach the next fence, even before the window is gone.
    disconnect(m_segments, nullptr, this, nullptr);
    // Closing only schedules the deletion, so the object outlives this call for a moment.
    m_segments->close();
}

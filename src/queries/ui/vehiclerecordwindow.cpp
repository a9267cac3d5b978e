/*
 * Shows one vehicle record as a form and turns it back into the elements the service takes. Most
 * input widgets are kept in m_edits and m_boxes under their element names, so loading, collecting
 * and clearing can go through them by key. load() ends in showRecord(); saveThen() checks the
 * form, posts fields() and hands the reply to takeSaveReply(), which updates the window and the
 * fleet model. Three members describe the record held: m_id (-1 for a new one), m_previousDevice
 * (the device number last loaded or saved) and m_carried (elements without a widget).
 */
#include "queries/ui/vehiclerecordwindow.h"

#include "fleet/fleetmodel.h"
#include "queries/ui/typingfilter.h"
#include "service/queryrequests.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolBar>

using namespace records;

namespace {
// Elements that have no widget here. showRecord() keeps them in m_carried and fields() starts from
// that, so a save sends them back instead of losing them.
const QStringList &carriedElements()
{
    static const QStringList e = {QStringLiteral("qpsd"), QStringLiteral("az"),
        QStringLiteral("yszh"), QStringLiteral("xkzh"), QStringLiteral("cjd"),
        QStringLiteral("voice"), QStringLiteral("FICdriverName"), QStringLiteral("FICdriverCode"),
        QStringLiteral("FICdriverOrgCode"), QStringLiteral("FICdriverOrgName")};
    return e;
}
// Elements whose boxes accept any character.
bool unfiltered(const QString &element)
{
    return element == u"sim" || element == u"gpsno" || element == u"f3gno" || element == u"fbjptid";
}
} // namespace

VehicleRecordWindow::VehicleRecordWindow(const QueryContext &context, Mode mode, QWidget *parent)
    : RecordWindow(context, QStringLiteral("车辆信息编辑"), parent)
{
    setObjectName(QStringLiteral("Tfrmcarinfo"));
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    form()->addRow(columns);

    m_unit = new QComboBox(this);
    fillUnits(m_unit, context.fleet);
    addRow(left, QStringLiteral("车辆所属单位："), m_unit);
    // The element name becomes the key in m_edits, by which showRecord() finds the box and
    // fields() names its value.
    const auto text = [&](QFormLayout *f, const char *element, const char *label) {
        const QString e = QString::fromLatin1(element);
        m_edits.insert(e, addEdit(f, QString::fromUtf8(label), !unfiltered(e)));
    };
    const auto list = [&](QFormLayout *f, const char *element, const char *label,
                          const QStringList &items, bool editable) {
        auto *b = new QComboBox(this);
        b->addItems(items);
        b->setEditable(editable);
        b->setCurrentIndex(-1);
        // lineEdit() is null for a list that is not editable, so the filter can be attached only
        // after setEditable(true).
        if (editable)
            typingfilter::attach(b->lineEdit());
        m_boxes.insert(QString::fromLatin1(element), b);
        addRow(f, QString::fromUtf8(label), b);
    };
    text(left, "carno", "车牌号：");
    text(left, "sim", "卡  号：");
    text(left, "gpsno", "终端号：");
    text(left, "manname", "车主：");
    text(left, "mantel", "车主电话：");
    text(left, "drivername", "驾驶员：");
    text(left, "drivertel", "驾驶员电话：");
    text(left, "engineno", "发动机号：");
    text(left, "frameno", "车架号：");
    text(left, "cartype", "车型：");
    list(left, "carcolor", "车牌颜色：", carColorNames(), true);
    list(right, "carsort", "经营类别：", businessKinds(), true);
    list(right, "bxlx", "班线类型：", lineKinds(), false);
    list(right, "jyqy", "经营区域：", regionKinds(), false);
    text(right, "zcrs", "准乘人数：");
    text(right, "hddw", "核定吨位：");
    text(right, "f3gno", "视频号：");
    list(right, "traffi", "所属行业：", tradeNames(), true);
    list(right, "video", "安装摄像头：", cameraChoices(), false);
    text(right, "xl", "运营线路：");
    m_installDate = new QDateEdit(QDate::currentDate(), this);
    m_installDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_installDate->setCalendarPopup(true);
    addRow(right, QStringLiteral("安装日期："), m_installDate);
    text(right, "fbjptid", "上级平台接入码：");
    right->addRow(new QLabel(QStringLiteral("（对接多个平台接入码用英文下逗号分隔）"), this));
    m_platforms = new QListWidget(this);
    m_platforms->setAccessibleName(QStringLiteral("上级平台"));
    // The list items are created in the order of these entries; platformTicked() pairs the two by
    // position.
    m_platformEntries = platformEntries(context.platforms);
    for (const auto &p : m_platformEntries) {
        auto *item = new QListWidgetItem(p.first + u',' + p.second, m_platforms);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_platforms->setMaximumHeight(110);
    right->addRow(m_platforms);
    // Connected after the items are made, since setting their flags and check states would already
    // emit itemChanged.
    connect(m_platforms, &QListWidget::itemChanged, this, &VehicleRecordWindow::platformTicked);
    m_remark = new QPlainTextEdit(this);
    m_remark->setMaximumHeight(70);
    typingfilter::attach(m_remark);
    addRow(form(), QStringLiteral("备注："), m_remark);
    // Brings the form into the new-record state. It touches the widgets of the whole form, so it
    // has to come after the last of them is created.
    clearRecord();
    // Wide enough for the platform names beside the code box.
    resize(660, sizeHint().height());

    connect(m_toolBar->addAction(QStringLiteral("保存")), &QAction::triggered, this,
        [this] { save(); });
    connect(m_toolBar->addAction(QStringLiteral("保存并关闭")), &QAction::triggered, this,
        &RecordWindow::saveAndClose);
    connect(m_toolBar->addAction(QStringLiteral("保存并新增")), &QAction::triggered, this,
        &VehicleRecordWindow::saveAndNew);
    connect(m_toolBar->addAction(QStringLiteral("删除")), &QAction::triggered, this,
        &VehicleRecordWindow::deleteRecord);
    connect(
        m_toolBar->addAction(QStringLiteral("退出")), &QAction::triggered, this, &QWidget::close);
    if (mode == Mode::ReadOnly)
        m_toolBar->hide();
    else
        applyRestriction();
}

// Narrows the form for accounts with editRestricted 1: they may change the owner, driver, frame
// and engine texts and the bxlx list, and nothing else. They see the toolbar even without
// administrative access, but not the commands to delete or to start a new record.
void VehicleRecordWindow::applyRestriction()
{
    const bool restricted = context().access.editRestricted == 1;
    m_toolBar->setVisible(restricted || context().access.administrative());
    if (!restricted)
        return;
    // These labels must match the ones given to addAction() in the constructor.
    toolAction(QStringLiteral("删除"))->setVisible(false);
    toolAction(QStringLiteral("保存并新增"))->setVisible(false);
    static const QStringList open
        = {QStringLiteral("manname"), QStringLiteral("mantel"), QStringLiteral("drivername"),
            QStringLiteral("drivertel"), QStringLiteral("frameno"), QStringLiteral("engineno")};
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        it.value()->setReadOnly(!open.contains(it.key()));
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        it.value()->setEnabled(it.key() == u"bxlx");
    m_unit->setEnabled(false);
    m_installDate->setReadOnly(true);
    m_remark->setReadOnly(true);
    // Ticking a platform rewrites the fbjptid box with setText(), which a read-only box does not
    // stop, so the list itself is disabled.
    m_platforms->setEnabled(false);
}

// Builds the access code text from the ticks of all items, so whatever stood in the box before,
// typed or loaded, is replaced.
void VehicleRecordWindow::platformTicked()
{
    QList<bool> ticked;
    for (int i = 0; i < m_platforms->count(); ++i)
        ticked.append(m_platforms->item(i)->checkState() == Qt::Checked);
    m_edits.value(QStringLiteral("fbjptid"))->setText(platformCodes(m_platformEntries, ticked));
}

void VehicleRecordWindow::load(const QString &vehicleId)
{
    // The first callback sets m_id to the id asked for; showRecord() replaces it if the reply
    // carries a numeric fid.
    read(
        context().service().vehicleRead(vehicleId), QStringLiteral("CarInfo"),
        [this, vehicleId] { m_id = vehicleId.toInt(); },
        [this](const RecordRead &r) { showRecord(r); });
}

// Spreads the elements of the reply over the form. A refused or empty read changes nothing here,
// and an element missing from the reply leaves its widget as it is. Elements matched by no branch
// are dropped and so are not sent back by a save.
void VehicleRecordWindow::showRecord(const RecordRead &r)
{
    if (r.refused()) {
        info(r.msg);
        return;
    }
    if (!r.hasRecord)
        return;
    const Fields &f = r.fields;
    for (auto it = f.begin(); it != f.end(); ++it) {
        const QString &e = it.key();
        const QString &v = it.value();
        // value() returns a null pointer for an element without a text box, which leads on to the
        // other branches.
        if (QLineEdit *edit = m_edits.value(e)) {
            typingfilter::showLoaded(edit, v);
        } else if (e == u"carcolor" || e == u"traffi") {
            QComboBox *b = m_boxes.value(e);
            // The code's position in the code list is also the position of its name in the box. A
            // code that is not in the list is shown as plain text instead of being lost.
            const int i = indexOfCode(e == u"carcolor" ? carColorCodes() : tradeCodes(), v);
            if (i >= 0)
                b->setCurrentIndex(i);
            else
                typingfilter::showLoaded(b->lineEdit(), v);
        } else if (e == u"carsort") {
            typingfilter::showLoaded(m_boxes.value(e)->lineEdit(), v);
        } else if (e == u"video" || e == u"bxlx" || e == u"jyqy") {
            // These elements hold the list index itself: "2" selects the third entry and "-1"
            // none. Text that is no number, or an index beyond the list, leaves the box alone.
            bool ok = false;
            const int i = v.toInt(&ok);
            QComboBox *b = m_boxes.value(e);
            if (ok && i >= -1 && i < b->count())
                b->setCurrentIndex(i);
        } else if (e == u"pid") {
            selectUnit(m_unit, v);
        } else if (e == u"voice") {
            // Reduced to "1" or "0", so "3" is carried as "1". Text that is no number keeps the
            // value already carried.
            bool ok = false;
            const int n = v.toInt(&ok);
            if (ok)
                m_carried.insert(e, n != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (e == u"insertdate") {
            // Only the day is read; a time following it is cut off. An unreadable day leaves the
            // date box unchanged.
            const QDate d = QDate::fromString(v.left(10), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                m_installDate->setDate(d);
        } else if (e == u"remark") {
            typingfilter::showLoaded(m_remark, v);
        } else if (e == u"fid") {
            bool ok = false;
            const int id = v.toInt(&ok);
            if (ok)
                m_id = id;
        } else if (carriedElements().contains(e)) {
            m_carried.insert(e, v);
        }
    }
    // Read after the loop, because the elements come in no useful order. The fleet model is later
    // told this number as the one the vehicle had before the change.
    m_previousDevice = m_edits.value(QStringLiteral("gpsno"))->text();
}

Fields VehicleRecordWindow::fields() const
{
    // The carried elements come first, and the values of the widgets are then laid over them.
    Fields f = m_carried;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        f.insert(it.key(), it.value()->text());
    f.insert(QStringLiteral("pid"), unitIdAt(m_unit));
    // This box and the trade box are editable, so codeOf() gets the typed text along with the
    // index, which may be -1.
    const QComboBox *color = m_boxes.value(QStringLiteral("carcolor"));
    f.insert(QStringLiteral("carcolor"),
        codeOf(carColorNames(), carColorCodes(), color->currentIndex(), color->currentText()));
    const QComboBox *trade = m_boxes.value(QStringLiteral("traffi"));
    f.insert(QStringLiteral("traffi"),
        codeOf(tradeNames(), tradeCodes(), trade->currentIndex(), trade->currentText()));
    f.insert(QStringLiteral("carsort"), m_boxes.value(QStringLiteral("carsort"))->currentText());
    // Sent as list indexes, the form showRecord() reads back; no choice goes out as "-1".
    for (const char *e : {"bxlx", "jyqy", "video"})
        f.insert(QString::fromLatin1(e),
            QString::number(m_boxes.value(QString::fromLatin1(e))->currentIndex()));
    f.insert(QStringLiteral("remark"), typingfilter::textOf(m_remark));
    f.insert(
        QStringLiteral("insertdate"), m_installDate->date().toString(QStringLiteral("yyyy-MM-dd")));
    return f;
}

// Checks the three required texts in turn and stops at the first empty one. Each way out passes
// through endSave(), so the caller's `then` gets its result for a refused form as well.
void VehicleRecordWindow::saveThen(Then then)
{
    for (const auto &[element, text] : {std::pair {"carno", "车牌号不能为空"},
             std::pair {"sim", "卡号不能为空"}, std::pair {"gpsno", "终端号不能为空"}}) {
        QLineEdit *e = m_edits.value(QString::fromLatin1(element));
        // Trimming serves only this test, so that blanks count as empty; fields() sends the text
        // as typed.
        if (e->text().trimmed().isEmpty()) {
            info(QString::fromUtf8(text));
            e->setFocus();
            endSave(then, false);
            return;
        }
    }
    // The values as sent are kept for the reply, so the fleet model gets the posted plate and
    // device number even if those boxes have changed since.
    const Fields f = fields();
    post(context().service().vehicleSave(m_id, f),
        [this, f, then](
            const std::optional<PostReply> &reply) { endSave(then, takeSaveReply(f, reply)); });
}

bool VehicleRecordWindow::takeSaveReply(const Fields &f, const std::optional<PostReply> &reply)
{
    if (!reply)
        return false;
    if (!reply->success()) {
        // If the operator wants to correct the refused record, the save counts as not done and the
        // form stays. Otherwise it counts as done although nothing was saved, so that closing or
        // starting a new record can go on.
        if (retryAfter(*reply)) {
            m_edits.value(QStringLiteral("carno"))->setFocus();
            return false;
        }
        return true;
    }
    // Selected before the fleet update below, which takes the unit's name from this box.
    selectUnit(m_unit, reply->pid);
    bool ok = false;
    const int id = reply->fid.toInt(&ok);
    // A new record gets its id here, so the next save no longer goes out with -1. A reply without
    // a numeric id keeps the present one.
    if (ok)
        m_id = id;
    info(QStringLiteral("信息保存成功"));
    if (FleetModel *fleet = context().fleet) {
        FleetModel::VehicleSaved s;
        s.vehicleId = QString::number(m_id);
        s.unitId = reply->pid;
        s.videoNo = f.value(QStringLiteral("f3gno")).trimmed();
        s.voice = f.value(QStringLiteral("voice")).toInt() != 0 ? 1 : 0;
        // The position in the list is the number of cameras: index 2 gives 2, and no choice (-1)
        // gives 0.
        s.cameraCount = std::max(0, m_boxes.value(QStringLiteral("video"))->currentIndex());
        s.driverPhone = f.value(QStringLiteral("drivertel"));
        s.unitName = m_unit->currentText();
        s.deviceNo = f.value(QStringLiteral("gpsno"));
        s.previousDeviceNo = m_previousDevice;
        s.plate = f.value(QStringLiteral("carno"));
        fleet->applyVehicleSaved(s);
    }
    // Moved on only after the fleet model has been told. If device 100 was changed to 200, the
    // model gets 200 with 100 as the previous number, and the next save starts from 200.
    m_previousDevice = f.value(QStringLiteral("gpsno"));
    Q_EMIT saved();
    return true;
}

// After a finished save the window goes over to a new record but keeps the unit, the lists, the
// date and some texts, as a start for a similar vehicle. If the save is not done, the form and its
// id stay as they are.
void VehicleRecordWindow::saveAndNew()
{
    saveThen([this](bool done) {
        if (!done)
            return;
        takeRecord();
        m_id = -1;
        m_previousDevice.clear();
        clearTexts();
    });
}

void VehicleRecordWindow::clearRecord()
{
    m_id = -1;
    m_previousDevice.clear();
    // A new record has no loaded elements, yet fields() must still send a voice value, so it
    // starts at "0".
    m_carried = {{QStringLiteral("voice"), QStringLiteral("0")}};
    for (QLineEdit *e : std::as_const(m_edits))
        typingfilter::showLoaded(e, QString());
    for (QComboBox *b : std::as_const(m_boxes)) {
        b->setCurrentIndex(-1);
        if (b->isEditable())
            typingfilter::showLoaded(b->lineEdit(), QString());
    }
    m_unit->setCurrentIndex(-1);
    m_installDate->setDate(QDate::currentDate());
    typingfilter::showLoaded(m_remark, QString());
    // Without the block, each tick removed would run platformTicked() and write the access code
    // box again.
    const QSignalBlocker block(m_platforms);
    for (int i = 0; i < m_platforms->count(); ++i)
        m_platforms->item(i)->setCheckState(Qt::Unchecked);
}

// Clears the texts that belong to one vehicle. The type (cartype), zcrs, hddw and xl are not in
// the list and stay for the next one, unlike in clearRecord().
void VehicleRecordWindow::clearTexts()
{
    for (const char *e : {"carno", "sim", "gpsno", "manname", "mantel", "drivername", "drivertel",
             "frameno", "engineno", "f3gno", "fbjptid"})
        m_edits.value(QString::fromLatin1(e))->clear();
    m_remark->clear();
    const QSignalBlocker block(m_platforms);
    for (int i = 0; i < m_platforms->count(); ++i)
        m_platforms->item(i)->setCheckState(Qt::Unchecked);
}

void VehicleRecordWindow::deleteRecord()
{
    // The id and device number are copied now, so the fleet model removes the vehicle the command
    // was given for, whatever the window holds when the callback runs.
    deleteWith(
        QStringLiteral("U005"), m_id, [id = m_id, device = m_previousDevice](FleetModel &fleet) {
            fleet.applyVehicleDeleted(QString::number(id), device);
        });
}

/*
 * Edits one unit of the group tree: its parent unit, a few text fields and a remark. load() has
 * the base class read the record, and showRecord() spreads the reply over the controls. Each save
 * goes through saveThen(), which checks the name, posts the fields and lets takeSaveReply() decide
 * whether the save counts as done; the buttons differ only in what they do after that. m_id ties
 * these together: -1 is a new record, and a successful save puts the id from the service in its
 * place.
 */
#include "queries/ui/unitrecordwindow.h"

#include "fleet/fleetmodel.h"
#include "queries/ui/typingfilter.h"
#include "service/queryrequests.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>

using namespace records;

UnitRecordWindow::UnitRecordWindow(const QueryContext &context, QWidget *parent)
    : RecordWindow(context, QStringLiteral("单位信息编辑"), parent)
{
    setObjectName(QStringLiteral("Tfrmcompanyinfo"));
    m_parent = new QComboBox(this);
    fillUnits(m_parent, context.fleet);
    addRow(form(), QStringLiteral("所属单位："), m_parent);
    // The element name of the record is the key of the edit, so showRecord() and fields() need no
    // code per field. A further text field takes one more pair here.
    for (const auto &[element, label] : {std::pair {"companyname", "单位名称："},
             std::pair {"manager", "负 责 人："}, std::pair {"address", "单位地址："},
             std::pair {"tel", "办公电话："}, std::pair {"mobile", "移动电话："}})
        m_edits.insert(QString::fromLatin1(element), addEdit(form(), QString::fromUtf8(label)));
    m_remark = new QPlainTextEdit(this);
    m_remark->setMaximumHeight(80);
    typingfilter::attach(m_remark);
    addRow(form(), QStringLiteral("备    注："), m_remark);

    connect(m_toolBar->addAction(QStringLiteral("保存")), &QAction::triggered, this,
        [this] { save(); });
    connect(m_toolBar->addAction(QStringLiteral("保存并关闭")), &QAction::triggered, this,
        &RecordWindow::saveAndClose);
    connect(m_toolBar->addAction(QStringLiteral("保存并新增")), &QAction::triggered, this,
        &UnitRecordWindow::saveAndNew);
    connect(m_toolBar->addAction(QStringLiteral("删除")), &QAction::triggered, this,
        &UnitRecordWindow::deleteRecord);
    connect(m_toolBar->addAction(QStringLiteral("取消编辑")), &QAction::triggered, this,
        &QWidget::close);
    m_toolBar->setVisible(context.access.administrative());
    resize(420, 360);
}

void UnitRecordWindow::load(const QString &unitId)
{
    read(
        context().service().unitRead(unitId), QStringLiteral("CompanyInfo"),
        [this, unitId] {
            // This runs after clearRecord() has set -1. "17" gives 17; for "abc" toInt() returns
            // 0, which would pass for an id, so -1 is put back.
            bool ok = false;
            m_id = unitId.toInt(&ok);
            if (!ok)
                m_id = -1;
        },
        [this](const RecordRead &r) { showRecord(r); });
}

void UnitRecordWindow::showRecord(const RecordRead &r)
{
    if (r.refused()) {
        info(r.msg);
        return;
    }
    // Elements without a control are passed over. A control whose element is absent stays empty,
    // as clearRecord() left it before the read.
    for (auto it = r.fields.begin(); it != r.fields.end(); ++it) {
        if (QLineEdit *e = m_edits.value(it.key()))
            typingfilter::showLoaded(e, it.value());
        else if (it.key() == u"pid")
            selectUnit(m_parent, it.value());
        else if (it.key() == u"remark")
            typingfilter::showLoaded(m_remark, it.value());
    }
}

Fields UnitRecordWindow::fields() const
{
    Fields f;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        f.insert(it.key(), it.value()->text());
    f.insert(QStringLiteral("pid"), unitIdAt(m_parent));
    f.insert(QStringLiteral("remark"), typingfilter::textOf(m_remark));
    return f;
}

// Every way out ends in endSave(), so whoever waits for saveEnded() hears of a refused name too.
// The name is only trimmed for the check; fields() sends it as typed.
void UnitRecordWindow::saveThen(Then then)
{
    QLineEdit *name = m_edits.value(QStringLiteral("companyname"));
    if (name->text().trimmed().isEmpty()) {
        info(QStringLiteral("单位名称不能为空"));
        name->setFocus();
        endSave(then, false);
        return;
    }
    // The reply is handled with the values that were posted, whatever the fields hold by then.
    const Fields f = fields();
    post(context().service().unitSave(m_id, f),
        [this, f, then](
            const std::optional<PostReply> &reply) { endSave(then, takeSaveReply(f, reply)); });
}

// True means the window may go on, to close or to start a new record. That includes a refused save
// the operator does not want to correct; a missing reply or the wish to correct gives false and
// keeps the input.
bool UnitRecordWindow::takeSaveReply(const Fields &f, const std::optional<PostReply> &reply)
{
    if (!reply)
        return false;
    if (!reply->success()) {
        if (retryAfter(*reply)) {
            m_edits.value(QStringLiteral("companyname"))->setFocus();
            return false;
        }
        return true;
    }
    bool ok = false;
    // A reply whose fid is no number leaves the id as it was. With a fid, the next save updates
    // this unit instead of adding a second one.
    const int id = reply->fid.toInt(&ok);
    if (ok)
        m_id = id;
    // The new unit can take the next unit under it at once.
    const QString idText = QString::number(m_id);
    // Looked up by id, so saving a listed unit again adds no second entry.
    if (m_parent->findData(idText) < 0)
        m_parent->addItem(f.value(QStringLiteral("companyname")), idText);
    info(QStringLiteral("信息保存成功"));
    if (FleetModel *fleet = context().fleet)
        fleet->applyUnitSaved(
            idText, f.value(QStringLiteral("pid")), f.value(QStringLiteral("companyname")));
    Q_EMIT saved();
    return true;
}

void UnitRecordWindow::saveAndNew()
{
    saveThen([this](bool done) {
        if (!done)
            return;
        // The parent unit stays selected, so several units can be entered under one parent. With
        // -1 as id the next save adds a unit.
        takeRecord();
        m_id = -1;
        for (QLineEdit *e : std::as_const(m_edits))
            e->clear();
        m_remark->clear();
    });
}

void UnitRecordWindow::clearRecord()
{
    m_id = -1;
    // No selection, so that a record without a pid does not appear to belong to the first unit of
    // the list.
    m_parent->setCurrentIndex(-1);
    // Emptied through the filter, so the value it remembers as loaded is emptied with the field
    // and cannot come back through textOf().
    for (QLineEdit *e : std::as_const(m_edits))
        typingfilter::showLoaded(e, QString());
    typingfilter::showLoaded(m_remark, QString());
}

void UnitRecordWindow::deleteRecord()
{
    // The id is copied now: the fleet is told of the unit that was posted for deletion, even if
    // m_id has changed by the time of the reply.
    deleteWith(QStringLiteral("U006"), m_id,
        [id = m_id](FleetModel &fleet) { fleet.applyUnitDeleted(QString::number(id)); });
}

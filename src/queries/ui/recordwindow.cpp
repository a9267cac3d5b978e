#include "queries/ui/recordwindow.h"

#include "app/ui/appdialogs.h"
#include "fleet/fleetmodel.h"
#include "link/httpclient.h"
#include "queries/ui/typingfilter.h"
#include "queries/unitlistmodel.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

RecordWindow::RecordWindow(const QueryContext &context, const QString &caption, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_toolBar = new QToolBar(this);
    m_form = new QFormLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addLayout(m_form);
}

QAction *RecordWindow::toolAction(const QString &caption) const
{
    for (QAction *a : m_toolBar->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

void RecordWindow::addRow(QFormLayout *form, const QString &label, QWidget *control)
{
    auto *l = new QLabel(label, this);
    l->setBuddy(control);
    control->setAccessibleName(QString(label).remove(u'：').remove(u' '));
    form->addRow(l, control);
}

QLineEdit *RecordWindow::addEdit(QFormLayout *form, const QString &label, bool filtered)
{
    auto *edit = new QLineEdit(this);
    if (filtered)
        typingfilter::attach(edit);
    addRow(form, label, edit);
    return edit;
}

void RecordWindow::fillUnits(QComboBox *box, const FleetModel *fleet)
{
    box->setModel(UnitListModel::of(fleet, box));
    // Sized by a fixed length, not by measuring every unit of a tree that may hold 100,000.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    box->setCurrentIndex(-1);
}

QString RecordWindow::unitIdAt(const QComboBox *box) const
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

void RecordWindow::selectUnit(QComboBox *box, const QString &id)
{
    const int i = box->findData(id);
    if (i >= 0)
        box->setCurrentIndex(i);
}

std::optional<records::PostReply> RecordWindow::post(const QString &document)
{
    const QString url = m_context.access.postUrl();
    if (url.isEmpty()) {
        info(QStringLiteral("无法访问服务器，更新地址错误"));
        return std::nullopt;
    }
    const http::PostResult result = httpPostXml(url, document);
    if (!result.ok) {
        appdialogs::show(
            this, {QMessageBox::Critical, QStringLiteral("错误"), result.error, QMessageBox::Ok});
        return std::nullopt;
    }
    return records::parsePostReply(result.body);
}

bool RecordWindow::retryAfter(const records::PostReply &reply)
{
    return appdialogs::show(this,
               {QMessageBox::Question, QStringLiteral("提示"),
                   reply.failureText() + QStringLiteral(",是否重新填写？"),
                   QMessageBox::Yes | QMessageBox::No})
        == QMessageBox::Yes;
}

void RecordWindow::info(const QString &text)
{
    appdialogs::show(
        this, {QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok});
}

void RecordWindow::saveAndClose()
{
    if (save())
        close();
}

void RecordWindow::deleteWith(
    const QString &type, int id, const std::function<void(FleetModel &)> &notice)
{
    const auto reply = post(records::deleteDocument(type, id));
    if (!reply)
        return;
    if (!reply->success()) {
        info(reply->failureText());
        return;
    }
    info(QStringLiteral("信息删除成功"));
    if (FleetModel *fleet = m_context.fleet)
        notice(*fleet);
    Q_EMIT deleted();
    close();
}

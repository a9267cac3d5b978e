/*
 * Gives record windows their toolbar, form and the one request they may have running. read()
 * fetches a record and passes it to the caller's show function; post() sends a change and passes
 * the reply, or nothing, to its caller. Both go through m_request, and m_reading tells which kind
 * was started last. A read asked for during a post waits in m_nextRead until runNextRead() starts
 * it. Closing or destroying the window drops both the request and the waiting read.
 */
#include "queries/ui/recordwindow.h"

#include "fleet/fleetmodel.h"
#include "queries/ui/typingfilter.h"
#include "queries/unitlistmodel.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

// The callback given to m_request uses m_toolBar, which is made only in the body, so no request
// may start before that.
RecordWindow::RecordWindow(const QueryContext &context, const QString &caption, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
    , m_request(this, [this](bool idle) { setCommandsEnabled(idle); })
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_toolBar = new QToolBar(this);
    m_form = new QFormLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addLayout(m_form);
}

// The shown caption is the key: it must match exactly, and the result is null when no action has
// it.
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
    // Must follow setModel(), which selects the first unit by itself; the box is to open with none
    // chosen.
    box->setCurrentIndex(-1);
}

QString RecordWindow::unitIdAt(const QComboBox *box) const
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

// An id that is not in the list leaves the present choice standing; it does not clear it.
void RecordWindow::selectUnit(QComboBox *box, const QString &id)
{
    const int i = box->findData(id);
    if (i >= 0)
        box->setCurrentIndex(i);
}

RecordWindow::~RecordWindow()
{
    cancelRequest();
}

// The leaving command is known only by its place, so it must be the last action on the toolbar;
// one added after it would stay enabled during a request.
void RecordWindow::setCommandsEnabled(bool enabled)
{
    // Every command but leaving starts a request.
    const auto actions = m_toolBar->actions();
    for (QAction *a : actions) {
        if (a != actions.last())
            a->setEnabled(enabled);
    }
}

void RecordWindow::cancelRequest()
{
    m_nextRead = {};
    m_request.cancel();
}

void RecordWindow::runNextRead()
{
    // m_nextRead is emptied before the call, so a read stored while this one starts is not lost.
    // The callback before may have started a new request; the waiting read then stays until that
    // one ends.
    if (!busy() && m_nextRead)
        std::exchange(m_nextRead, {})();
}

void RecordWindow::closeEvent(QCloseEvent *event)
{
    cancelRequest();
    QWidget::closeEvent(event);
}

void RecordWindow::read(const ServiceRequest &request, const QString &recordElement,
    std::function<void()> begin, std::function<void(const records::RecordRead &)> show)
{
    auto start = [this, request, recordElement, begin = std::move(begin), show = std::move(show)] {
        m_request.takeRecord();
        clearRecord();
        begin();
        m_reading = true;
        m_request.start<records::RecordRead>(
            [request, recordElement](const std::atomic_bool &cancelled) {
                return ServiceClient::fetchRecord(request, recordElement, &cancelled);
            },
            [this, show](records::RecordRead &&r) {
                show(r);
                Q_EMIT loadEnded();
                runNextRead();
            });
    };
    // Only a post makes a read wait. During read A, read B starts at once; during a save, B is
    // stored, and a later read C takes its place, so only the newest runs.
    if (busy() && !m_reading) {
        m_nextRead = std::move(start);
        return;
    }
    start();
}

// `then` gets nullopt when no reply came: at once, before post() returns, if the window is busy or
// the request is invalid, or later after a transport error. A reply that did come may still be a
// refusal, so callers check success().
void RecordWindow::post(const ServiceRequest &request,
    std::function<void(const std::optional<records::PostReply> &)> then)
{
    if (busy()) {
        then(std::nullopt);
        return;
    }
    if (!request.valid()) {
        info(QStringLiteral("无法访问服务器，更新地址错误"));
        then(std::nullopt);
        return;
    }
    // Makes a read that arrives during this post wait instead of starting over it.
    m_reading = false;
    m_request.start<records::PostReply>(
        [request](const std::atomic_bool &cancelled) {
            return ServiceClient::postRecord(request, &cancelled);
        },
        [this, then = std::move(then)](records::PostReply &&reply) {
            if (!reply.transportError.isEmpty()) {
                appdialogs::show(this,
                    {QMessageBox::Critical, QStringLiteral("错误"), reply.transportError,
                        QMessageBox::Ok});
                then(std::nullopt);
            } else {
                then(reply);
            }
            // `then` may have closed the window. closeEvent() has then dropped the waiting read,
            // and the deletion on close is deferred, so the members can still be used here.
            runNextRead();
        });
}

// `then` may be empty and runs before the signal: after saveAndClose(), the window is already
// closed when saveEnded(true) goes out.
void RecordWindow::endSave(const Then &then, bool done)
{
    if (then)
        then(done);
    Q_EMIT saveEnded(done);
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
    // A save that fails leaves the window open with what was typed.
    saveThen([this](bool done) {
        if (done)
            close();
    });
}

void RecordWindow::deleteWith(
    const QString &type, int id, const std::function<void(FleetModel &)> &notice)
{
    // `notice` is copied into the callback because the reply comes after deleteWith() has
    // returned.
    post(m_context.service().recordDelete(type, id), [this, notice](const auto &reply) {
        if (!reply)
            return;
        if (!reply->success()) {
            info(reply->failureText());
            return;
        }
        info(QStringLiteral("信息删除成功"));
        // The fleet model is changed before deleted() goes out, so whoever handles the signal
        // finds it up to date.
        if (FleetModel *fleet = m_context.fleet)
            notice(*fleet);
        Q_EMIT deleted();
        close();
    });
}

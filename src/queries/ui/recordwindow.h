#pragma once
// What the vehicle, unit and user edit windows share: labelled rows, the toolbar, the typing
// filter, the unit list, and the requests: a record read and the post of a record document with
// its reply, each on a worker while the window shows it is busy.
#include "queries/querycontext.h"
#include "queries/records.h"
#include "queries/ui/windowrequest.h"

#include <QWidget>
#include <functional>
#include <optional>

class FleetModel;
class QAction;
class QCloseEvent;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;

class RecordWindow : public QWidget
{
    Q_OBJECT
public:
    RecordWindow(const QueryContext &context, const QString &caption, QWidget *parent = nullptr);
    ~RecordWindow() override;

    QToolBar *toolBar() const { return m_toolBar; }
    QAction *toolAction(const QString &caption) const;

    // Starts the save; saveEnded() tells how it ended.
    void save() { saveThen({}); }
    void saveAndClose();
    // A read or post is in progress: the commands that would start another are disabled.
    bool busy() const { return m_request.busy(); }
    // A unit list (here and in the user window): every unit of the group tree, indented by
    // level, with its id.
    static void fillUnits(QComboBox *box, const FleetModel *fleet);

Q_SIGNALS:
    void saved();
    void deleted();
    // `done`: the record was saved (or the operator chose not to fix a refused save).
    void saveEnded(bool done);
    // A read has been shown (or refused, or failed).
    void loadEnded();

protected:
    QLineEdit *addEdit(QFormLayout *form, const QString &label, bool filtered = true);
    void addRow(QFormLayout *form, const QString &label, QWidget *control);
    QString unitIdAt(const QComboBox *box) const;
    void selectUnit(QComboBox *box, const QString &id);

    using Then = std::function<void(bool done)>;
    virtual void saveThen(Then then) = 0;
    // Every field the window holds, shown or not, to the new-record state (id -1).
    virtual void clearRecord() = 0;
    // The window goes on with another record ("保存并新增"): no answer of the one before applies.
    void takeRecord() { m_request.takeRecord(); }
    // Runs `then` and tells the end of a save.
    void endSave(const Then &then, bool done);

    // Reads the record (a Q0xx URL) on a worker. As it starts the window takes the record:
    // clearRecord() and then `begin` run, so that a refused, failed or partial read leaves
    // nothing of the record held before; `show` gets the record on this thread. A read asked for
    // during another read replaces it; during a post it waits for the post's end.
    void read(const ServiceRequest &request, const QString &recordElement,
        std::function<void()> begin, std::function<void(const records::RecordRead &)> show);
    // Posts the document to `updata` on a worker; `then` gets the reply, or nothing when
    // `updata` is missing ("无法访问服务器，更新地址错误") or the transport failed (its message
    // shown as the general error).
    void post(const ServiceRequest &request,
        std::function<void(const std::optional<records::PostReply> &)> then);
    // A failed save: the failure text + ",是否重新填写？"; true when the operator wants to fix it.
    bool retryAfter(const records::PostReply &reply);
    // "删除": posts the delete document of the record; on success "信息删除成功", the fleet
    // notice, and the window closes.
    void deleteWith(const QString &type, int id, const std::function<void(FleetModel &)> &notice);
    void info(const QString &text);

    const QueryContext &context() const { return m_context; }
    QFormLayout *form() const { return m_form; }

    void closeEvent(QCloseEvent *event) override;

    QueryContext m_context;
    QToolBar *m_toolBar;
    QFormLayout *m_form;

private:
    void setCommandsEnabled(bool enabled);
    void cancelRequest();
    void runNextRead();

    WindowRequest m_request;
    bool m_reading = false;
    std::function<void()> m_nextRead; // a read asked for during a post
};

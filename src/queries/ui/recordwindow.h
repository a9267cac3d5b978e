#pragma once
// What the vehicle, unit and user edit windows share: labelled rows, the toolbar, the typing
// filter, the unit list, and the post of a record document with its reply.
#include "queries/querycontext.h"
#include "queries/records.h"

#include <QWidget>
#include <functional>
#include <optional>

class FleetModel;
class QAction;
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

    QToolBar *toolBar() const { return m_toolBar; }
    QAction *toolAction(const QString &caption) const;

    // True when the record was saved (or the operator chose not to fix a refused save).
    virtual bool save() = 0;
    void saveAndClose();
    // A unit list (here and in the user window): every unit of the group tree, indented by
    // level, with its id.
    static void fillUnits(QComboBox *box, const FleetModel *fleet);

Q_SIGNALS:
    void saved();
    void deleted();

protected:
    QLineEdit *addEdit(QFormLayout *form, const QString &label, bool filtered = true);
    void addRow(QFormLayout *form, const QString &label, QWidget *control);
    QString unitIdAt(const QComboBox *box) const;
    void selectUnit(QComboBox *box, const QString &id);

    // Posts the document to `updata`. Nothing when `updata` is missing
    // ("无法访问服务器，更新地址错误") or the transport failed (its message shown as the general
    // error).
    std::optional<records::PostReply> post(const QString &document);
    // A failed save: the failure text + ",是否重新填写？"; true when the operator wants to fix it.
    bool retryAfter(const records::PostReply &reply);
    // "删除": posts the delete document of the record; on success "信息删除成功", the fleet
    // notice, and the window closes.
    void deleteWith(const QString &type, int id, const std::function<void(FleetModel &)> &notice);
    void info(const QString &text);

    const QueryContext &context() const { return m_context; }
    QFormLayout *form() const { return m_form; }

    QueryContext m_context;
    QToolBar *m_toolBar;
    QFormLayout *m_form;
};

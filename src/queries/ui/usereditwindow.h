#pragma once
// "用户编辑": one operator account, with the vehicles a plain monitoring operator may watch
// (read with Q006). Saved with U003; both requests run on a worker.
#include "queries/querycontext.h"
#include "queries/records.h"
#include "queries/ui/windowrequest.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class UserEditWindow : public QDialog
{
    Q_OBJECT
public:
    // `row` empty: a new account.
    UserEditWindow(
        const QueryContext &context, const records::Fields &row, QWidget *parent = nullptr);
    ~UserEditWindow() override;

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *contactEdit() const { return m_contact; }
    QLineEdit *phoneEdit() const { return m_phone; }
    QLineEdit *mailEdit() const { return m_mail; }
    QLineEdit *systemNameEdit() const { return m_systemName; }
    QPlainTextEdit *remark() const { return m_remark; }
    QComboBox *unitBox() const { return m_unit; }
    QComboBox *levelBox() const { return m_level; }
    QCheckBox *editableBox() const { return m_editable; }
    QTabWidget *tabs() const { return m_tabs; }
    QTreeWidget *vehicleTree() const { return m_tree; }
    QToolBar *toolBar() const { return m_toolBar; }
    const records::Fields &row() const { return m_row; }

    // Ticks the vehicles with these ids.
    void tickVehicles(const QStringList &ids);
    // "选择" / "取消选择" on an entry and everything below it.
    void setTicked(QTreeWidgetItem *item, bool ticked);
    // The account as it would be sent now.
    records::UserRecord record() const;

    // Starts the save; saveEnded() tells how it ended.
    void save() { saveThen({}); }
    void saveAndClose();
    void saveAndNew();
    // The vehicle list or a save is in progress.
    bool busy() const { return m_request.busy(); }
    // Leaving drops a request in progress.
    void done(int result) override;

Q_SIGNALS:
    // `done`: the account was saved (or the operator chose not to fix a refused save).
    void saveEnded(bool done);
    // The account's vehicles have been ticked.
    void vehiclesLoaded();
    // The account was saved; `added` when it was a new one.
    void rowSaved(const records::Fields &row, bool added);

private:
    void levelChanged();
    void buildTree();
    void saveThen(const std::function<void(bool done)> &then);
    bool takeSaveReply(const records::UserRecord &u, const records::PostReply &reply);
    void tell(const QString &text);

    QueryContext m_context;
    records::Fields m_row;
    QToolBar *m_toolBar;
    QTabWidget *m_tabs;
    QWidget *m_vehiclePage;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_contact;
    QLineEdit *m_phone;
    QLineEdit *m_mail;
    QLineEdit *m_systemName;
    QPlainTextEdit *m_remark;
    QComboBox *m_unit;
    QComboBox *m_level;
    QCheckBox *m_editable;
    QTreeWidget *m_tree;
    WindowRequest m_request;
};

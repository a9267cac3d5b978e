#pragma once
// "用户管理": the accounts the logged-in user may see (Q005), with add, change and the MAC
// address window.
#include "queries/querycontext.h"
#include "queries/querytablemodel.h"
#include "queries/queryworker.h"
#include "queries/records.h"
#include "queries/ui/usereditwindow.h"

#include <QPointer>
#include <QWidget>

class QTableView;
class QToolBar;

class UserListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UserListWindow(const QueryContext &context, QWidget *parent = nullptr);
    ~UserListWindow() override;

    enum Column { Serial, Login, Contact, Password, Phone, Mail, Unit, ColumnCount };
    static QString passwordMask() { return QStringLiteral("******"); }

    QTableView *list() const { return m_view; }
    QueryTableModel *model() const { return m_model; }
    QToolBar *toolBar() const { return m_toolBar; }
    const QList<records::Fields> &accounts() const { return m_accounts; }
    UserEditWindow *editWindow() const { return m_edit; }

    void reload();
    // "添加" and "修改" (the selected row; nothing without one). The edit window is modal.
    UserEditWindow *addUser();
    UserEditWindow *changeUser();
    void deleteUser();

Q_SIGNALS:
    void loaded();
    // "MAC地址管理": the main window opens the workstation address window.
    void macRequested();

private:
    void setAccounts(const QList<records::Fields> &accounts);
    QStringList rowOf(const records::Fields &account) const;
    UserEditWindow *openEdit(const records::Fields &row, int index);

    QueryContext m_context;
    QToolBar *m_toolBar;
    QTableView *m_view;
    QueryTableModel *m_model;
    QList<records::Fields> m_accounts;
    AsyncHandle m_run;
    QPointer<UserEditWindow> m_edit;
};

#pragma once
// "添加MAC地址": registers a MAC address with the service (post UT001) on a worker; "保存" is
// disabled meanwhile and leaving drops the request.
#include "queries/ui/windowrequest.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class Session;

class MacRegistrationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MacRegistrationDialog(Session &session, QWidget *parent = nullptr);

    QLineEdit *macEdit() const { return m_mac; }
    QLineEdit *contactEdit() const { return m_contact; }
    QLineEdit *companyEdit() const { return m_company; }

    void saveClick();
    bool busy() const { return m_request.busy(); }
    void done(int result) override;

Q_SIGNALS:
    // The reply of a registration has been shown.
    void saveEnded();

private:
    Session &m_session;
    QLineEdit *m_mac;
    QLineEdit *m_contact;
    QLineEdit *m_company;
    QPushButton *m_save = nullptr;
    WindowRequest m_request;
};

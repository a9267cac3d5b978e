/*
 * Declares a dialog that edits connection settings in the session's configuration store, with
 * accessors that hand out its input widgets so that callers can reach them.
 */
#pragma once
// The server settings dialog "设置": address and the two ports of the service.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class Session;

class ServerAddressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerAddressDialog(Session &session, QWidget *parent = nullptr);

    QLineEdit *addressEdit() const { return m_ip; }
    QLineEdit *monitorPortEdit() const { return m_gpsPort; }
    QLineEdit *queryPortEdit() const { return m_queryPort; }
    QCheckBox *lanBox() const { return m_lan; }

    void okClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Held by reference, so the session must outlive the dialog.
    Session &m_session;
    QLineEdit *m_ip;
    QLineEdit *m_gpsPort;
    QLineEdit *m_queryPort;
    QCheckBox *m_lan;
};

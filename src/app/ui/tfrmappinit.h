#pragma once
// The server settings dialog "设置": address and the two ports of the service.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class Session;

class Tfrmappinit : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmappinit(Session &session, QWidget *parent = nullptr);

    QLineEdit *Edit1() const { return m_ip; }
    QLineEdit *Edit2() const { return m_gpsPort; }
    QLineEdit *edit3() const { return m_queryPort; }
    QCheckBox *lanBox() const { return m_lan; }

    void okClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Session &m_session;
    QLineEdit *m_ip;
    QLineEdit *m_gpsPort;
    QLineEdit *m_queryPort;
    QCheckBox *m_lan;
};

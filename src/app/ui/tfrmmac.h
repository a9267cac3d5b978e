/*
 * Declares a dialog that works on a borrowed session and exposes its three input boxes through
 * accessors.
 */
#pragma once
// "添加MAC地址": registers a MAC address with the service (post UT001).
#include <QDialog>

class QLineEdit;
class Session;

class Tfrmmac : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmmac(Session &session, QWidget *parent = nullptr);

    QLineEdit *edt1() const { return m_mac; }
    QLineEdit *edt2() const { return m_contact; }
    QLineEdit *edt3() const { return m_company; }

    void saveClick();

    // Takes the values in the reverse order of edt1 to edt3; all are strings, so the compiler
    // accepts a swap.
    static QString document(const QString &company, const QString &contact, const QString &mac);

private:
    Session &m_session;
    QLineEdit *m_mac;
    QLineEdit *m_contact;
    QLineEdit *m_company;
};

/*
 * Collects a MAC address, a contact and a company and sends them to the service as one
 * registration request. saveClick() builds the request, m_request runs the exchange and reports
 * back, and the reply is shown before saveEnded is emitted. The dialog stays open after a save;
 * closing it cancels an exchange still under way.
 */
#include "app/ui/macregistrationdialog.h"

#include "app/session.h"
#include "link/xmlreply.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The idle callback uses m_save, which is created further down, so m_request must not report
// before the constructor has got that far.
MacRegistrationDialog::MacRegistrationDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_request(this, [this](bool idle) { m_save->setEnabled(idle); })
{
    setObjectName(QStringLiteral("Tfrmmac"));
    setWindowTitle(QStringLiteral("添加MAC地址"));
    m_mac = new QLineEdit(this);
    m_mac->setObjectName(QStringLiteral("edt1"));
    m_contact = new QLineEdit(this);
    m_contact->setObjectName(QStringLiteral("edt2"));
    m_company = new QLineEdit(this);
    m_company->setObjectName(QStringLiteral("edt3"));
    auto *form = new QFormLayout;
    const auto row = [&](const QString &label, const QString &name, QLineEdit *edit) {
        auto *l = new QLabel(label, this);
        l->setBuddy(edit);
        // The visible label ends in a colon; the accessible name is given separately without it.
        edit->setAccessibleName(name);
        form->addRow(l, edit);
    };
    row(QStringLiteral("MAC："), QStringLiteral("MAC"), m_mac);
    row(QStringLiteral("联系人："), QStringLiteral("联系人"), m_contact);
    row(QStringLiteral("所属公司："), QStringLiteral("所属公司"), m_company);
    auto *buttons = new QDialogButtonBox(this);
    // A button with ActionRole emits neither accepted nor rejected, so pressing it does not close
    // the dialog.
    m_save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(m_save, &QPushButton::clicked, this, &MacRegistrationDialog::saveClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(340);
}

void MacRegistrationDialog::saveClick()
{
    if (busy())
        return;
    // Built from the edits before the start and captured by value, so the exchange does not touch
    // the widgets.
    const ServiceRequest request
        = m_session.service().macRegistration(m_company->text(), m_contact->text(), m_mac->text());
    m_request.start<http::Result>(
        [request](const std::atomic_bool &cancelled) {
            // The flag is passed on so that the cancel in done() can reach a running exchange.
            return ServiceClient::exchange(request, &cancelled);
        },
        [this](const http::Result &result) {
            // ok tells only whether the exchange worked. The service's own answer is taken from
            // the reply and shown as it stands, without judging whether the registration was
            // accepted.
            if (!result.ok)
                appdialogs::show(this,
                    {QMessageBox::Critical, QStringLiteral("错误"), result.error, QMessageBox::Ok});
            else
                appdialogs::show(this,
                    {QMessageBox::NoIcon, QString(), xmlreply::postMessage(result.body),
                        QMessageBox::Ok});
            // Emitted after the message box has been answered, on success and on failure alike.
            Q_EMIT saveEnded();
        });
}

// QDialog leads accept, reject and the window's close button here, so one override covers each way
// of closing. The cancel comes first because the result callback uses this dialog, which may be
// deleted once it is closed.
void MacRegistrationDialog::done(int result)
{
    m_request.cancel();
    QDialog::done(result);
}

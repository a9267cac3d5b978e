/*
 * Edits the server address, the two ports and the network type held in the session's
 * configuration. Each showing refills the fields from the store; "确定" writes them back with outer
 * blanks removed and closes the dialog, and "取消" closes it without writing.
 */
#include "app/ui/serveraddressdialog.h"

#include "app/session.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServerAddressDialog::ServerAddressDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Tfrmappinit"));
    setWindowTitle(QStringLiteral("设置"));
    m_ip = new QLineEdit(this);
    m_ip->setObjectName(QStringLiteral("Edit1"));
    m_ip->setAccessibleName(QStringLiteral("IP"));
    // This text and the one of the query port last only until the first showing, when showEvent
    // puts the stored values in their place.
    m_gpsPort = new QLineEdit(QStringLiteral("7101"), this);
    m_gpsPort->setObjectName(QStringLiteral("Edit2"));
    // The validator limits what is typed; text set by the program, as in showEvent, is not held
    // back by it.
    m_gpsPort->setValidator(new QIntValidator(0, 65535, m_gpsPort));
    m_gpsPort->setAccessibleName(QStringLiteral("GPS端口"));
    m_queryPort = new QLineEdit(QStringLiteral("30001"), this);
    m_queryPort->setObjectName(QStringLiteral("edit3"));
    m_queryPort->setValidator(new QIntValidator(0, 65535, m_queryPort));
    m_queryPort->setAccessibleName(QStringLiteral("查询端口"));
    m_lan = new QCheckBox(QStringLiteral("局域网用户"), this);
    // The box is hidden but still filled and saved, so confirming keeps a stored "1"; any other
    // stored value becomes "0".
    m_lan->setVisible(false);

    auto *form = new QFormLayout;
    const auto row = [&](const QString &label, QLineEdit *edit) {
        auto *l = new QLabel(label, this);
        l->setBuddy(edit);
        form->addRow(l, edit);
    };
    row(QStringLiteral("IP："), m_ip);
    row(QStringLiteral("GPS端口："), m_gpsPort);
    row(QStringLiteral("查询端口："), m_queryPort);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Accepting goes through okClick, which writes the values before it closes the dialog;
    // rejecting goes straight to the base class.
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerAddressDialog::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_lan);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void ServerAddressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ConfigStore &config = m_session.config();
    m_ip->setText(config.read(QLatin1String(ConfigKeys::ServerIp)));
    m_gpsPort->setText(config.read(QLatin1String(ConfigKeys::ServerPort)));
    m_queryPort->setText(config.read(QLatin1String(ConfigKeys::DbServerPort)));
    m_lan->setChecked(config.read(QLatin1String(ConfigKeys::NetType)) == QLatin1String("1"));
    m_session.reloadServerSettings();
}

void ServerAddressDialog::okClick()
{
    ConfigStore &config = m_session.config();
    config.write(QLatin1String(ConfigKeys::ServerIp), m_ip->text().trimmed());
    config.write(QLatin1String(ConfigKeys::ServerPort), m_gpsPort->text().trimmed());
    config.write(QLatin1String(ConfigKeys::DbServerPort), m_queryPort->text().trimmed());
    config.write(QLatin1String(ConfigKeys::NetType),
        m_lan->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    accept();
}

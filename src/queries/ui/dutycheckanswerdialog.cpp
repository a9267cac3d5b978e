/*
 * Shows a duty check request and sends the operator's answer. request() stores the check in
 * m_state and fills the boxes from it; answer() builds the reply line from the stored id and the
 * typed text, passes it to the send callback and hides the window. Both buttons hide the dialog,
 * so the same object can show the next request.
 */
#include "queries/ui/dutycheckanswerdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DutyCheckAnswerDialog::DutyCheckAnswerDialog(
    const TextCipher &cipher, SendLine send, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_cipher(cipher)
    , m_send(std::move(send))
{
    setObjectName(QStringLiteral("TfrmCheckStationRes"));
    setWindowTitle(QStringLiteral("查岗应答"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("fromEdit"));
    m_from->setReadOnly(true);
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("contentEdit"));
    m_content->setReadOnly(true);
    // Tab moves the focus on to the answer box instead of being taken by the text box.
    m_content->setTabChangesFocus(true);
    m_answer = new QLineEdit(this);
    m_answer->setObjectName(QStringLiteral("answerEdit"));
    form->addRow(QStringLiteral("查岗来自于："), m_from);
    form->addRow(QStringLiteral("查岗内容："), m_content);
    form->addRow(QStringLiteral("应答内容："), m_answer);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("注：查岗需在5分钟内进行应答。"), this));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *onDuty
        = buttons->addButton(QStringLiteral("我在岗"), QDialogButtonBox::AcceptRole);
    onDuty->setObjectName(QStringLiteral("onDutyButton"));
    // As the default button it also reacts to Enter in the answer box.
    onDuty->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    // Connected to answer() and not to QDialog::accept(), so the reply is sent before the window
    // hides.
    connect(buttons, &QDialogButtonBox::accepted, this, &DutyCheckAnswerDialog::answer);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
}

void DutyCheckAnswerDialog::request(const StationCheck &check)
{
    // The state comes first: the boxes below are filled from it, and answer() later takes the id
    // from it.
    m_state.apply(check);
    m_from->setText(m_state.from);
    m_content->setPlainText(m_state.content);
    m_answer->clear();
    show();
    // show() changes nothing for a window that is already visible, so raising and activating are
    // needed to bring it forward for a further request.
    raise();
    activateWindow();
    m_answer->setFocus();
}

void DutyCheckAnswerDialog::answer()
{
    // A dropped connection is reported by the send itself; the window closes all the same.
    m_send(dutyCheckAnswerLine(m_state.id, m_answer->text(), m_cipher));
    hide();
}

/*
 * Builds a tabbed window over three buttons and moves the settings through its pages. Showing the
 * window loads the pages, and apply() saves them in the order they were added. The accept button
 * runs apply() before it closes.
 */
#include "widgets/optionsdialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

OptionsDialog::OptionsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrmoptions"));
    setWindowTitle(QStringLiteral("系统配置"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("optionPages"));
    layout->addWidget(m_tabs);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("okButton"));
    // The button box has accepted and rejected signals for the other two roles, but none for
    // ApplyRole, so this button is kept and connected itself.
    QPushButton *applyButton
        = buttons->addButton(QStringLiteral("应用"), QDialogButtonBox::ApplyRole);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(applyButton, &QPushButton::clicked, this, &OptionsDialog::apply);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        this->apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 360);
}

void OptionsDialog::addPage(const QString &title, OptionsPage *page)
{
    page->setParent(m_tabs);
    m_tabs->addTab(page, title);
    m_pages.append(page);
}

void OptionsDialog::apply()
{
    for (OptionsPage *p : std::as_const(m_pages))
        p->save();
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    // Loading at each show discards edits left in the pages by an earlier cancel.
    for (OptionsPage *p : std::as_const(m_pages))
        p->load();
    QDialog::showEvent(event);
}

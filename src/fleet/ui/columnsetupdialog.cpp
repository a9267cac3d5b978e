/*
 * Lets the user tick which columns are shown. The constructor fills a check list from the captions
 * and the current visibility, and visibility() reads the ticks back in the same order, so an
 * item's row is its column number. The dialog changes nothing itself: its user runs it and applies
 * the result once it was accepted.
 */
#include "fleet/ui/columnsetupdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ColumnSetupDialog::ColumnSetupDialog(
    const QStringList &captions, const QList<bool> &visible, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_all(new QCheckBox(QStringLiteral("全选"), this))
{
    setWindowTitle(QStringLiteral("设置"));
    auto *label = new QLabel(QStringLiteral("显示列："), this);
    label->setBuddy(m_list);
    m_list->setAccessibleName(QStringLiteral("显示列"));
    for (qsizetype i = 0; i < captions.size(); ++i) {
        auto *item = new QListWidgetItem(captions[i], m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A visibility list shorter than the captions counts as hidden from there on: with 5
        // captions and 3 flags, items 3 and 4 start unchecked.
        item->setCheckState(i < visible.size() && visible[i] ? Qt::Checked : Qt::Unchecked);
    }
    // clicked comes from the user's click, not from setChecked() in code.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(m_all);
    layout->addWidget(buttons);
    resize(240, 460);
}

QList<bool> ColumnSetupDialog::visibility() const
{
    QList<bool> out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->checkState() == Qt::Checked);
    return out;
}

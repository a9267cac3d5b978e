/*
 * Offers the available skins and sets the chosen one as style sheet of the whole application. Its
 * id is saved only after the sheet has loaded, and applySaved sets the stored one without showing
 * a dialog.
 */
#include "app/ui/skindialog.h"

#include "app/skins.h"
#include "core/configstore.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

SkinDialog::SkinDialog(ConfigStore &config, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
{
    setWindowTitle(QStringLiteral("更换外观"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("选择外观："), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("skinList"));
    m_list->setAccessibleName(QStringLiteral("选择外观"));
    label->setBuddy(m_list);
    const QString current = config.read(QLatin1String(skins::ConfigKey), QStringLiteral("default"));
    for (const Skin &skin : skins::available()) {
        auto *item = new QListWidgetItem(skin.caption, m_list);
        item->setData(Qt::UserRole, skin.id);
        if (skin.id == current)
            m_list->setCurrentItem(item);
    }
    // Reached when the stored id matches no skin: the first row is chosen. With an empty list
    // there is still no current item, which accept checks for.
    if (!m_list->currentItem())
        m_list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(260, 220);
}

// Loads into a local string first, so a failure leaves the present look untouched.
bool SkinDialog::apply(const QString &id)
{
    QString sheet;
    if (!skins::styleSheet(id, &sheet))
        return false;
    qApp->setStyleSheet(sheet);
    return true;
}

void SkinDialog::applySaved(const ConfigStore &config)
{
    // The result is ignored: a stored skin that fails to load simply changes nothing.
    apply(config.read(QLatin1String(skins::ConfigKey)));
}

// Overrides a virtual method, so the OK button and an activated row both arrive here. On failure
// the dialog stays open for another choice.
void SkinDialog::accept()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    if (!apply(id)) {
        appdialogs::error(this, QStringLiteral("外观加载失败，仍使用当前外观"));
        return;
    }
    m_config.write(QLatin1String(skins::ConfigKey), id);
    QDialog::accept();
}

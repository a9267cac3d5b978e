/*
 * Lets the operator choose the map kind with three radio buttons and a geoset path with a line
 * edit, and keeps both in the settings under MapType and MapFilename. load() must run before
 * save(): it fills the widgets and remembers the stored kind, which save() consults. Without it,
 * an untouched page would store "0" and an empty path. Nothing is written until save() runs.
 */
#include "maps/ui/mapoptionspage.h"

#include "core/configstore.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

MapOptionsPage::MapOptionsPage(MapSettingsAccess settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("mapOptionsPage"));
    auto *layout = new QVBoxLayout(this);
    auto *kinds = new QGroupBox(QStringLiteral("地图"), this);
    auto *kl = new QVBoxLayout(kinds);
    // The common parent makes the buttons mutually exclusive, so checking one in load() unchecks
    // the others.
    wyditu = new QRadioButton(QStringLiteral("51地图"), kinds);
    google = new QRadioButton(QStringLiteral("谷歌地图"), kinds);
    mapinfo = new QRadioButton(QStringLiteral("MapInfo地图"), kinds);
    for (QRadioButton *b : {wyditu, google, mapinfo})
        kl->addWidget(b);
    layout->addWidget(kinds);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("地图文件："), this);
    fileEdit = new QLineEdit(this);
    fileEdit->setAccessibleName(QStringLiteral("地图文件"));
    label->setBuddy(fileEdit);
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    row->addWidget(label);
    row->addWidget(fileEdit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("地图文件"), fileEdit->text(), QStringLiteral("地图文件(*.gst)"));
        // A cancelled dialog returns an empty string; the path already entered then stays.
        if (!f.isEmpty())
            fileEdit->setText(f);
    });
}

void MapOptionsPage::load()
{
    const QString kind
        = m_settings.value(QString::fromLatin1(ConfigKeys::MapType), QStringLiteral("0")).trimmed();
    if (kind == QLatin1String("1"))
        google->setChecked(true);
    else if (kind == QLatin1String("2"))
        mapinfo->setChecked(true);
    else
        wyditu->setChecked(true);
    // Keeps the trimmed value even when no button stands for it: a stored "5" checks wyditu, yet
    // save() can still write "5" back.
    m_loadedKind = kind;
    fileEdit->setText(m_settings.value(QString::fromLatin1(ConfigKeys::MapFilename), QString()));
}

void MapOptionsPage::save()
{
    // "0" also results when no button is checked.
    QString kind = google->isChecked() ? QStringLiteral("1")
        : mapinfo->isChecked()         ? QStringLiteral("2")
                                       : QStringLiteral("0");
    // A kind chosen from the map menu that this page cannot show (Baidu, AMap) stays stored
    // unless the operator picked another one here.
    if (kind == QLatin1String("0") && !m_loadedKind.isEmpty() && m_loadedKind != QLatin1String("1")
        && m_loadedKind != QLatin1String("2"))
        kind = m_loadedKind;
    m_settings.setValue(QString::fromLatin1(ConfigKeys::MapType), kind);
    m_settings.setValue(QString::fromLatin1(ConfigKeys::MapFilename), fileEdit->text());
}

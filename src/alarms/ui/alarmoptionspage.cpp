/*
 * Shows the alarm kinds as a checkable list with a sound box and keeps the choice in the
 * configuration. load() empties and disables the list and asks the service for the kinds; fill()
 * builds the items and enables the list again. save() writes the choice back and hands it to the
 * applied callback. m_loaded tells save() whether the list may be trusted as the choice, and
 * m_generation ties a reply to the load() that asked for it.
 */
#include "alarms/ui/alarmoptionspage.h"

#include "alarms/alarmkinds.h"
#include "core/configstore.h"
#include "link/asynccall.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

AlarmOptionsPage::AlarmOptionsPage(ConfigStore &config, std::function<ServiceRequest()> kinds,
    std::function<void(const QString &, bool)> applied, QWidget *parent)
    : OptionsPage(parent)
    , m_config(config)
    , m_kinds(std::move(kinds))
    , m_applied(std::move(applied))
{
    setObjectName(QStringLiteral("alarmOptionsPage"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("默认提醒警情："), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("alarmKindList"));
    m_list->setAccessibleName(QStringLiteral("默认提醒警情"));
    // Two columns.
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setGridSize(QSize(200, 22));
    label->setBuddy(m_list);
    m_sound = new QCheckBox(QStringLiteral("默认开启声音提醒"), this);
    m_sound->setObjectName(QStringLiteral("defaultSound"));
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_sound);
}

void AlarmOptionsPage::load()
{
    m_loaded = false;
    m_list->clear();
    m_list->setEnabled(false);
    m_sound->setChecked(m_config.read(QLatin1String(ConfigKeys::AlarmReplay),
                            QLatin1String(ConfigDefaults::AlarmReplayInOptions))
        == u"1");
    // The service's list comes over the network: the window stays usable meanwhile, and a
    // reply for an earlier showing is dropped.
    const int generation = ++m_generation;
    const ServiceRequest request = m_kinds ? m_kinds() : ServiceRequest();
    // Without a valid request the page is filled from the configuration at once, so kindsLoaded is
    // emitted before load() returns.
    if (!request.valid()) {
        fill({});
        return;
    }
    // The worker's function holds its own copy of the request and touches no member of the page;
    // the widgets are changed only in the reply function.
    runAsync<QStringList>(
        WorkPool::Interactive, this, [request] { return ServiceClient::fetchAlarmKinds(request); },
        [this, generation](const QStringList &served) {
            if (generation == m_generation)
                fill(served);
        });
}

void AlarmOptionsPage::fill(const QStringList &served)
{
    QStringList kinds = served;
    if (kinds.isEmpty())
        kinds
            = m_config.read(QLatin1String(ConfigKeys::AlarmStatus)).split(u',', Qt::SkipEmptyParts);
    const QString chosen = m_config.read(
        QLatin1String(ConfigKeys::AlarmType), QString::fromUtf8(ConfigDefaults::AlarmType));
    for (const QString &k : std::as_const(kinds)) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(k, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(k) ? Qt::Checked : Qt::Unchecked);
    }
    m_list->setEnabled(true);
    m_loaded = true;
    Q_EMIT kindsLoaded();
}

void AlarmOptionsPage::save()
{
    const bool sound = m_sound->isChecked();
    m_config.write(
        QLatin1String(ConfigKeys::AlarmReplay), sound ? QStringLiteral("1") : QStringLiteral("0"));
    // Saved before the list arrived, the kinds would be lost: they are kept as they are.
    QString kinds = m_config.read(
        QLatin1String(ConfigKeys::AlarmType), QString::fromUtf8(ConfigDefaults::AlarmType));
    if (m_loaded) {
        kinds.clear();
        for (int i = 0; i < m_list->count(); ++i) {
            // A comma follows each checked kind, the last one too: A and B checked are stored as
            // "A,B,", and none checked as an empty string.
            if (m_list->item(i)->checkState() == Qt::Checked)
                kinds += m_list->item(i)->text() + u',';
        }
        m_config.write(QLatin1String(ConfigKeys::AlarmType), kinds);
    }
    // kinds is now either the text just written or, when the list had not arrived, the stored one,
    // so the callback gets what the configuration holds.
    if (m_applied)
        m_applied(kinds, sound);
}

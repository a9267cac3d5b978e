#pragma once
// The alarm page ("警  情") of the options window: which alarm kinds raise the alarm window, and
// whether the sound is on by default.
#include "service/serviceclient.h"
#include "widgets/optionsdialog.h"

#include <QPointer>
#include <functional>

class ConfigStore;
class QCheckBox;
class QListWidget;

class AlarmOptionsPage : public OptionsPage
{
    Q_OBJECT
public:
    // kinds: the Q013 request of the moment, invalid when none can be formed; it is sent on a
    // worker thread. applied: the saved kinds and sound choice, to take effect at once.
    AlarmOptionsPage(ConfigStore &config, std::function<ServiceRequest()> kinds,
        std::function<void(const QString &kinds, bool soundOn)> applied, QWidget *parent = nullptr);

    void load() override;
    void save() override;
    QListWidget *kindList() const { return m_list; }
    QCheckBox *soundBox() const { return m_sound; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void kindsLoaded();

private:
    void fill(const QStringList &served);

    ConfigStore &m_config;
    std::function<ServiceRequest()> m_kinds;
    std::function<void(const QString &, bool)> m_applied;
    QListWidget *m_list;
    QCheckBox *m_sound;
    bool m_loaded = false;
    int m_generation = 0;
};

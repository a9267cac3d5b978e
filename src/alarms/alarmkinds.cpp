/*
 * Keeps the chosen kinds both as raw text, which raises() searches, and as a split list, which
 * kindOf() walks; setText() replaces the two together.
 */
#include "alarms/alarmkinds.h"

#include "core/configstore.h"

AlarmKinds::AlarmKinds()
    : AlarmKinds(QString::fromUtf8(ConfigDefaults::AlarmType))
{ }

AlarmKinds::AlarmKinds(const QString &text)
{
    setText(text);
}

void AlarmKinds::setText(const QString &text)
{
    m_text = text;
    m_kinds = text.split(u',', Qt::SkipEmptyParts);
}

bool AlarmKinds::raises(QStringView alarmText) const
{
    // An empty view would be found in every text.
    return !alarmText.isEmpty() && QStringView(m_text).contains(alarmText);
}

QString AlarmKinds::kindOf(QStringView alarmText) const
{
    for (const QString &k : m_kinds) {
        if (alarmText.contains(k))
            return k;
    }
    return {};
}

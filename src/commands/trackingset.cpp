/*
 * Keeps the followed device numbers in two forms, the text as it was set and a lower-case set for
 * lookups. The setters all go through setText, which renews both before it emits changed.
 */
#include "commands/trackingset.h"

TrackingSet::TrackingSet(QObject *parent)
    : QObject(parent)
{ }

bool TrackingSet::contains(const QString &deviceNo) const
{
    return !deviceNo.isEmpty() && m_devices.contains(deviceNo.toLower());
}

QStringList TrackingSet::devices() const
{
    return m_text.split(u',', Qt::SkipEmptyParts);
}

QString TrackingSet::selectionText(const QStringList &deviceNos)
{
    // The leading comma keeps one checked vehicle apart from setSingle's text: ",A1," against
    // "A1".
    QString text = QStringLiteral(",");
    for (const QString &d : deviceNos)
        text += d + u',';
    return text;
}

void TrackingSet::setSingle(const QString &deviceNo)
{
    setText(deviceNo);
}

void TrackingSet::setSelection(const QStringList &deviceNos)
{
    setText(selectionText(deviceNos));
}

void TrackingSet::clear()
{
    setText(QString());
}

void TrackingSet::setText(const QString &text)
{
    m_text = text;
    m_devices.clear();
    for (const QString &d : text.split(u',', Qt::SkipEmptyParts))
        m_devices.insert(d.toLower());
    Q_EMIT changed(m_text);
}

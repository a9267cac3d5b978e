#pragma once
// TrackingSet: the device numbers of the vehicles the map follows ("跟踪" / "取消跟踪").
#include <QObject>
#include <QSet>
#include <QString>

class TrackingSet : public QObject
{
    Q_OBJECT
public:
    explicit TrackingSet(QObject *parent = nullptr)
        : QObject(parent)
    { }

    bool contains(const QString &deviceNo) const { return m_devices.contains(deviceNo); }
    bool isEmpty() const { return m_devices.isEmpty(); }
    QSet<QString> devices() const { return m_devices; }

    void add(const QString &deviceNo)
    {
        if (deviceNo.isEmpty() || m_devices.contains(deviceNo))
            return;
        m_devices.insert(deviceNo);
        Q_EMIT changed();
    }
    void remove(const QString &deviceNo)
    {
        if (m_devices.remove(deviceNo))
            Q_EMIT changed();
    }
    // "跟踪": the set becomes these device numbers.
    void setDevices(const QSet<QString> &devices)
    {
        if (devices == m_devices)
            return;
        m_devices = devices;
        Q_EMIT changed();
    }
    void clear()
    {
        if (m_devices.isEmpty())
            return;
        m_devices.clear();
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_devices;
};

#pragma once
// The vehicles the map follows ("跟踪"), kept as the text the commands write: one device number
// alone (a vehicle of the list), or "," + each number + "," (the checked vehicles of the tree;
// a single "," when none was checked). Empty: nothing is followed. Main thread only.
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class TrackingSet : public QObject
{
    Q_OBJECT
public:
    explicit TrackingSet(QObject *parent = nullptr);

    QString text() const { return m_text; }
    bool isEmpty() const { return m_devices.isEmpty(); }
    // Whether the device is one of the followed numbers (whole numbers, without regard to case).
    bool contains(const QString &deviceNo) const;
    QStringList devices() const;

    // "跟踪" over the list and the toolbar's "车辆跟踪": that vehicle alone.
    void setSingle(const QString &deviceNo);
    // "跟踪" over the tree: the checked vehicles in tree order.
    void setSelection(const QStringList &deviceNos);
    // "取消跟踪"
    void clear();

    static QString selectionText(const QStringList &deviceNos);

Q_SIGNALS:
    // After every command that set it (also when the text stayed the same).
    void changed(const QString &text);

private:
    void setText(const QString &text);

    QString m_text;
    QSet<QString> m_devices; // lower case
};

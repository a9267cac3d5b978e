#pragma once
// The name=value settings handed out by the service at login (or read from the user's cache),
// with "%addr", "%port" and "%clport" filled on lookup.
#include <QString>
#include <QStringList>
#include <optional>

class ServerSettings
{
public:
    void clear() { m_entries.clear(); }
    void append(const QString &entry) { m_entries.append(entry); }
    void appendAll(const QStringList &entries) { m_entries.append(entries); }
    const QStringList &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Values for the placeholders, written in decimal.
    void setPlaceholders(const QString &address, int queryPort, int monitorPort);
    QString replacePlaceholders(const QString &value) const;

    // First entry whose name matches without regard to case; placeholders replaced; empty when
    // none.
    QString lookupSetting(const QString &name) const;

private:
    QStringList m_entries;
    QString m_address;
    int m_queryPort = 0;
    int m_monitorPort = 0;
};

// Fills the "%s" places of an address template in order. More places than arguments, or any
// other "%" directive, fails (nullopt); extra arguments are left unused. "%%" is a percent.
std::optional<QString> fillTemplate(const QString &tmpl, const QStringList &args);

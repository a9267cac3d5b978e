#pragma once
// The list replies of the query service: a root "Root" (any case), a list element named per
// query (any case), "item" rows (exact) whose fields are child elements read by name. Read with
// a streaming reader, so a reply of many thousand rows costs only its texts.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace listreply {

struct List
{
    bool parsed = false; // well-formed as far as read, root named "root" in any case
    bool hasEnvelope = false; // the root has a `resultCode` or `msg` child
    QString resultCode;
    QString msg;
    QList<QStringList> items; // per item, the texts of the wanted fields ("" when missing)
};

// `itemName` empty takes every child element of the list as a row (the user list).
// `cancelled`, when given, is polled between rows.
List parse(const QByteArray &bytes, const QString &listName, const QStringList &fields,
    const QString &itemName = QStringLiteral("item"), const std::atomic_bool *cancelled = nullptr);

// The error reply rule of the mileage and picture windows: the message to show, or empty.
QString errorMessage(const List &list);

// Per-field conversions: a text that does not convert gives 0 or an invalid date-time.
double toNumber(const QString &text);
QDateTime toDateTime(const QString &text);

} // namespace listreply

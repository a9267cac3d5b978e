#pragma once
// What the query service keeps of its requests: the operation log and the record posts as
// they were received.
#include "store/storetable.h"

#include <QList>
#include <QStringList>

class LogStore : public StoreTable
{
public:
    using StoreTable::StoreTable;

    void addOperation(const QString &user, const QString &unit, const QString &text,
        const QString &type, const QString &address);
    // un, dw, ms, tp, time, ad of the entries in [from, to], optionally of one user.
    QList<QStringList> operations(qint64 from, qint64 to, const QString &user);

    bool addPost(const QString &type, const QString &user, const QString &document);
};

#pragma once
// The parameters each terminal was set to (CS_SETPAR), answered again by CS_QUERYPAR.
#include "store/storetable.h"

#include <QList>
#include <QPair>

class TerminalParamStore : public StoreTable
{
public:
    using StoreTable::StoreTable;

    QList<QPair<QString, QString>> read(const QString &device);
    bool write(const QString &device, const QList<QPair<QString, QString>> &items);
};

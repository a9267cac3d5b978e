/*
 * Reads a whole embedded resource into memory and replaces the caller's buffer only after a
 * complete read, so a failure leaves its old contents.
 */
#include "maps/resourcestream.h"

#include <QFile>

bool loadResourceStream(const QString &type, const QString &name, QByteArray &stream)
{
    if (type.isEmpty() || name.isEmpty())
        return false;
    QFile file(QStringLiteral(":/%1/%2").arg(name, type));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return false;
    stream = bytes;
    return true;
}

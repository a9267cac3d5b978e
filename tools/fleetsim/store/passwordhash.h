#pragma once
// Salted PBKDF2 password hashes: the simulator only checks passwords, it never needs them back.
#include <QByteArray>
#include <QString>

namespace passwordhash {
QByteArray newSalt();
QByteArray hash(const QString &password, const QByteArray &salt);
bool verify(const QString &password, const QByteArray &salt, const QByteArray &expected);
} // namespace passwordhash

/*
 * Makes and checks salted password hashes. A caller stores the salt from newSalt() with the result
 * of hash(), and verify() derives the hash again from that salt, so changing Iterations or
 * KeyLength makes stored hashes stop matching.
 */
#include "store/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace passwordhash {

namespace {
    constexpr int Iterations = 20000;
    constexpr int KeyLength = 32;
} // namespace

QByteArray newSalt()
{
    // fillRange() writes four 32-bit words, exactly these 16 bytes.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    return salt;
}

QByteArray hash(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, Iterations, KeyLength);
}

bool verify(const QString &password, const QByteArray &salt, const QByteArray &expected)
{
    const QByteArray actual = hash(password, salt);
    // Without the isEmpty() test two empty arrays would skip the loop and match.
    if (actual.size() != expected.size() || actual.isEmpty())
        return false;
    // Compare every byte so the time does not tell how much matched.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace passwordhash

/*
 * Encrypts text with DES and reverses it. On the way in, the text becomes GBK bytes, is padded to
 * whole 8-byte blocks, encrypted block by block and optionally written as hex; on the way out the
 * steps run backwards and trailing zeros are cut off. Both directions use the key prepared once in
 * the constructor.
 */
#include "textcipher.h"

#include "des.h"
#include "gbk.h"

namespace {

// Reads eight bytes without checking the size; the constructor guarantees that many.
std::array<uint8_t, 8> keyArray(const QByteArray &key)
{
    std::array<uint8_t, 8> k {};
    for (int i = 0; i < 8; ++i)
        k[i] = static_cast<uint8_t>(key.at(i));
    return k;
}

// The first byte ends up in the top eight bits, and storeBlock writes the bytes back in the same
// order.
uint64_t loadBlock(const char *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

void storeBlock(uint64_t v, char *p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<char>(v & 0xff);
        v >>= 8;
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

TextCipher::TextCipher(const QString &key)
    : m_key(gbk::encode(key).left(8))
{
    // left(8) keeps the count from going negative; a seven-byte key gets one zero, an eight-byte
    // key none.
    m_key.append(QByteArray(8 - m_key.size(), '\0'));
}

std::optional<QByteArray> TextCipher::encryptBytes(QByteArrayView plain, QString *error) const
{
    // decryptBytes strips trailing zeros, so a zero that belongs to the data would be lost there.
    if (!plain.isEmpty() && plain.back() == '\0') {
        if (error)
            *error = QString::fromLatin1(NullCharError);
        return std::nullopt;
    }
    QByteArray padded(plain.data(), plain.size());
    // 13 bytes get 3 zeros, 16 bytes none, and empty input stays empty.
    if (padded.size() % 8)
        padded.append(QByteArray(8 - padded.size() % 8, '\0'));
    const Des des(keyArray(m_key));
    QByteArray out(padded.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < padded.size(); i += 8)
        storeBlock(des.encryptBlock(loadBlock(padded.constData() + i)), out.data() + i);
    return out;
}

QByteArray TextCipher::decryptBytes(QByteArrayView cipher) const
{
    // An incomplete last block is ignored: of 20 bytes, 16 are decrypted.
    const qsizetype whole = cipher.size() / 8 * 8;
    const Des des(keyArray(m_key));
    QByteArray out(whole, Qt::Uninitialized);
    for (qsizetype i = 0; i < whole; i += 8)
        storeBlock(des.decryptBlock(loadBlock(cipher.data() + i)), out.data() + i);
    while (!out.isEmpty() && out.back() == '\0')
        out.chop(1);
    return out;
}

std::optional<QByteArray> TextCipher::encrypt(const QString &text, QString *error) const
{
    return encryptBytes(gbk::encode(text), error);
}

QString TextCipher::decrypt(QByteArrayView cipher) const
{
    return gbk::decode(decryptBytes(cipher));
}

QString TextCipher::encryptToHex(const QString &text, QString *error) const
{
    const auto bytes = encrypt(text, error);
    if (!bytes)
        return {};
    return QString::fromLatin1(bytes->toHex());
}

QByteArray TextCipher::bytesFromHex(QStringView hex)
{
    QByteArray out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        int value = 0;
        for (qsizetype j = i; j < i + 2; ++j) {
            const int d = hexDigit(hex[j]);
            // A skipped character does not shift the other digit: "4x" gives 4, not 0x40, and "zz"
            // still yields a zero byte.
            if (d >= 0)
                value = value * 16 + d;
        }
        out.append(static_cast<char>(value & 0xff));
    }
    return out;
}

QString TextCipher::decryptFromHex(QStringView hex) const
{
    return decrypt(bytesFromHex(hex));
}

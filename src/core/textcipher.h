#pragma once
// DES-ECB text cipher with zero padding and its lowercase hexadecimal form. Immutable after
// construction, so one instance may be used from any number of threads at once.
#include <QByteArray>
#include <QString>
#include <optional>

class TextCipher
{
public:
    static constexpr const char *DefaultKey = "mplorva";
    static constexpr const char *NullCharError = "Error: the last char is NULL char.";

    explicit TextCipher(const QString &key = QString::fromLatin1(DefaultKey));

    // Byte forms. encryptBytes fails (nullopt, *error set) when the last byte is zero.
    std::optional<QByteArray> encryptBytes(QByteArrayView plain, QString *error = nullptr) const;
    QByteArray decryptBytes(QByteArrayView cipher) const;

    // Text forms: texts are GBK on the wire.
    std::optional<QByteArray> encrypt(const QString &text, QString *error = nullptr) const;
    QString decrypt(QByteArrayView cipher) const;
    // An unencryptable text gives an empty result; callers never pass one.
    QString encryptToHex(const QString &text, QString *error = nullptr) const;
    QString decryptFromHex(QStringView hex) const;

    // Hex digits to bytes exactly as the service writes them: pairs, odd tail dropped,
    // non-digits skipped inside a pair.
    static QByteArray bytesFromHex(QStringView hex);

    QByteArray keyBytes() const { return m_key; }

private:
    QByteArray m_key; // the 8 key bytes after padding/truncation
};

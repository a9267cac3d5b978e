#include "payloadcheck.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace update {

namespace {

    constexpr int KeySize = 32;
    constexpr int SignatureSize = 64;

    quint16 le16(const QByteArray &b, qsizetype at)
    {
        return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8;
    }

    quint32 le32(const QByteArray &b, qsizetype at)
    {
        return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
    }

    // ELF e_machine of this build.
    constexpr quint16 nativeElfMachine()
    {
#if defined(__x86_64__)
        return 62; // EM_X86_64
#elif defined(__aarch64__)
        return 183; // EM_AARCH64
#elif defined(__i386__)
        return 3; // EM_386
#elif defined(__arm__)
        return 40; // EM_ARM
#elif defined(__riscv)
        return 243; // EM_RISCV
#else
        return 0; // unknown: any machine
#endif
    }

    [[maybe_unused]] bool isElf(const QByteArray &head)
    {
        if (head.size() < 20
            || !head.startsWith("\x7f"
                                "ELF"))
            return false;
        const int elfClass = sizeof(void *) == 8 ? 2 : 1;
        if (head[4] != char(elfClass) || head[5] != 1) // little-endian only
            return false;
        const quint16 type = le16(head, 16);
        if (type != 2 && type != 3) // ET_EXEC or ET_DYN (position-independent programs)
            return false;
        return nativeElfMachine() == 0 || le16(head, 18) == nativeElfMachine();
    }

    [[maybe_unused]] bool isPortableExecutable(const QByteArray &head)
    {
        if (head.size() < 0x40 || !head.startsWith("MZ"))
            return false;
        const quint32 peOffset = le32(head, 0x3c);
        return peOffset + 4 <= quint32(head.size())
            && head.mid(qsizetype(peOffset), 4) == QByteArray("PE\0\0", 4);
    }

    QByteArray signatureBytes(const QByteArray &text)
    {
        if (text.size() == SignatureSize)
            return text;
        const auto decoded = QByteArray::fromBase64Encoding(
            text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded && decoded.decoded.size() == SignatureSize ? decoded.decoded : QByteArray();
    }

} // namespace

bool isNativeExecutable(const QByteArray &head)
{
#ifdef Q_OS_WIN
    return isPortableExecutable(head);
#else
    return isElf(head);
#endif
}

QByteArray ed25519KeyFromText(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("-----BEGIN")) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(trimmed.constData(), int(trimmed.size())), &BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr,
            &EVP_PKEY_free);
        if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
            return {};
        QByteArray raw(KeySize, '\0');
        size_t length = KeySize;
        if (EVP_PKEY_get_raw_public_key(
                key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length)
                != 1
            || length != KeySize)
            return {};
        return raw;
    }
    const auto decoded
        = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == KeySize ? decoded.decoded : QByteArray();
}

bool verifyEd25519(const QByteArray &data, const QByteArray &signature, const QByteArray &rawKey)
{
    const QByteArray sig = signatureBytes(signature);
    if (rawKey.size() != KeySize || sig.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(rawKey.constData()), KeySize),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
               size_t(sig.size()), reinterpret_cast<const unsigned char *>(data.constData()),
               size_t(data.size()))
        == 1;
}

PayloadVerdict checkPayload(const QByteArray &data, qint64 expectedLength,
    const std::optional<QByteArray> &publicKey, const QByteArray &signature, bool allowUnsigned)
{
    if (data.isEmpty() || (expectedLength >= 0 && data.size() != expectedLength))
        return PayloadVerdict::Truncated;
    if (!isNativeExecutable(data.left(4096)))
        return PayloadVerdict::NotExecutable;
    if (!publicKey)
        return allowUnsigned ? PayloadVerdict::Accepted : PayloadVerdict::NoKey;
    if (publicKey->size() != KeySize)
        return PayloadVerdict::KeyUnusable;
    return verifyEd25519(data, signature, *publicKey) ? PayloadVerdict::Accepted
                                                      : PayloadVerdict::BadSignature;
}

std::optional<QByteArray> configuredPublicKey(const QString &updaterDir)
{
#ifdef ROVLANE_UPDATE_PUBLIC_KEY
    const QByteArray builtIn(ROVLANE_UPDATE_PUBLIC_KEY);
#else
    const QByteArray builtIn;
#endif
    if (!builtIn.isEmpty())
        return ed25519KeyFromText(builtIn);
    QFile file(updaterDir + QStringLiteral("Update.pub"));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return ed25519KeyFromText(file.read(4096));
}

QString verdictText(PayloadVerdict verdict)
{
    switch (verdict) {
    case PayloadVerdict::Accepted:
        return QString();
    case PayloadVerdict::Truncated:
        return QStringLiteral("下载不完整");
    case PayloadVerdict::NotExecutable:
        return QStringLiteral("下载的文件不是本系统的程序");
    case PayloadVerdict::BadSignature:
        return QStringLiteral("签名校验失败");
    case PayloadVerdict::KeyUnusable:
        return QStringLiteral("公钥无法使用");
    case PayloadVerdict::NoKey:
        return QStringLiteral("没有配置校验更新签名的公钥，为安全起见不安装下载的程序，"
                              "请联系系统管理员");
    }
    return QString();
}

} // namespace update

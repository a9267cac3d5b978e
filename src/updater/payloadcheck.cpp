/*
 * Decides whether an update may be installed and names the reason when it may not. The functions
 * follow the order of an update: configuredPublicKey finds the key, keyVerdict judges it before
 * any download, openManifest verifies and then parses the manifest, checkManifest holds it against
 * the installation, and checkReceived holds the finished download against the manifest. No state
 * is kept between calls. Each check returns the first reason that applies, so the order of the
 * tests decides which verdict is reported.
 */
#include "payloadcheck.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace update {

namespace {

    constexpr int KeySize = 32;
    constexpr int SignatureSize = 64;

    // Built byte by byte, so the host's byte order and alignment do not matter: bytes 3e 00 give
    // 62. The quint8 casts keep a byte of 0x80 or more from being sign-extended. The caller must
    // make sure that at + 1 is inside the array.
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
        // Twenty bytes reach just past the machine field at offset 18, so the fixed indexes below
        // are in range. The literal is split because the E would otherwise be read as one more hex
        // digit of \x7f.
        if (head.size() < 20
            || !head.startsWith("\x7f"
                                "ELF"))
            return false;
        // Byte 4 of the header is 1 for 32-bit and 2 for 64-bit files. The updater's own pointer
        // size picks the expected one, so a 64-bit updater refuses a 32-bit program.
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
        // 0x40 bytes is the whole DOS header; its last field, at 0x3c, holds the offset of the PE
        // header.
        if (head.size() < 0x40 || !head.startsWith("MZ"))
            return false;
        const quint32 peOffset = le32(head, 0x3c);
        // The PE mark must lie inside the given head: with peOffset 128, at least 132 bytes are
        // needed. The length 4 is explicit because the mark ends in two zero bytes.
        return peOffset + 4 <= quint32(head.size())
            && head.mid(qsizetype(peOffset), 4) == QByteArray("PE\0\0", 4);
    }

    // Exactly 64 bytes count as a raw signature and are not trimmed, since a raw byte may look
    // like white space. Padded base64 of 64 bytes is 88 characters, so the two forms cannot be
    // confused. Empty means neither form.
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
        // The BIO reads trimmed's memory without copying it, so trimmed has to outlive it.
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(trimmed.constData(), int(trimmed.size())), &BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr,
            &EVP_PKEY_free);
        // A PEM key of another algorithm, such as RSA, parses well and is turned away here.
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
    // The size test has to come first: the call below is told to read KeySize bytes and would run
    // past a shorter array.
    if (rawKey.size() != KeySize || sig.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(rawKey.constData()), KeySize),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 takes the whole message in one call and no separate digest. Only 1 means a valid
    // signature; 0 and negative results both count as failure.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
               size_t(sig.size()), reinterpret_cast<const unsigned char *>(data.constData()),
               size_t(data.size()))
        == 1;
}

PayloadVerdict keyVerdict(const std::optional<QByteArray> &publicKey, bool allowUnsigned)
{
    // No value means that no key is configured, and only then does allowUnsigned count. An empty
    // array means a key that is there but unusable, which allowUnsigned cannot override.
    if (!publicKey)
        return allowUnsigned ? PayloadVerdict::Accepted : PayloadVerdict::NoKey;
    return publicKey->size() == KeySize ? PayloadVerdict::Accepted : PayloadVerdict::KeyUnusable;
}

PayloadVerdict openManifest(const QByteArray &bytes, const QByteArray &signature,
    const QByteArray &rawKey, ReleaseManifest *manifest)
{
    if (bytes.isEmpty())
        return PayloadVerdict::ManifestMissing;
    // Verified over the bytes as fetched, before parsing, so unsigned input does not reach
    // fromBytes from here. A missing signature is reported as BadSignature too. *manifest stays
    // untouched unless the result is Accepted.
    if (!verifyEd25519(bytes, signature, rawKey))
        return PayloadVerdict::BadSignature;
    const auto parsed = ReleaseManifest::fromBytes(bytes);
    if (!parsed)
        return PayloadVerdict::ManifestMalformed;
    *manifest = *parsed;
    return PayloadVerdict::Accepted;
}

PayloadVerdict checkManifest(const ReleaseManifest &manifest, const Installation &here)
{
    if (manifest.program.compare(programNameOf(here.target), Qt::CaseInsensitive) != 0)
        return PayloadVerdict::OtherProgram;
    if (manifest.platform != thisPlatform())
        return PayloadVerdict::OtherPlatform;
    // An equal version is refused as well. Without a program file installedVersion is 0, so
    // version 1 already passes.
    if (manifest.version <= here.installedVersion)
        return PayloadVerdict::NotNewer;
    // Matters when the program file is gone: with version 12 last accepted, a manifest for 11 is
    // refused although installedVersion is 0. The very manifest accepted last still passes, so a
    // lost file can be installed again.
    if (const auto &last = here.lastAccepted;
        last && (manifest.version < last->version || manifest.signedAt < last->signedAt))
        return PayloadVerdict::Replayed;
    if (manifest.size > MaxProgramBytes)
        return PayloadVerdict::TooLarge;
    return PayloadVerdict::Accepted;
}

PayloadVerdict checkReceived(const ReceivedFile &file, const ReleaseManifest *manifest)
{
    if (file.size <= 0 || (file.announced >= 0 && file.size != file.announced))
        return PayloadVerdict::Truncated;
    if (manifest) {
        if (file.size > manifest->size)
            return PayloadVerdict::TooLarge;
        if (file.size < manifest->size)
            return PayloadVerdict::Truncated;
        // Both lengths agree by now, so HashMismatch means different content, not a broken-off
        // download.
        if (file.sha256 != manifest->sha256)
            return PayloadVerdict::HashMismatch;
    }
    return isNativeExecutable(file.head) ? PayloadVerdict::Accepted : PayloadVerdict::NotExecutable;
}

bool needsOperator(PayloadVerdict verdict)
{
    switch (verdict) {
    case PayloadVerdict::NoKey:
    case PayloadVerdict::KeyUnusable:
    case PayloadVerdict::OtherProgram:
    case PayloadVerdict::OtherPlatform:
    case PayloadVerdict::NotNewer:
    case PayloadVerdict::Replayed:
    case PayloadVerdict::InstalledUnknown:
    case PayloadVerdict::Busy:
        return true;
    // Accepted and the download failures end here, and so does a new verdict until it is added to
    // the list above.
    default:
        return false;
    }
}

std::optional<QByteArray> configuredPublicKey(const QString &updaterDir)
{
#ifdef ROVLANE_UPDATE_PUBLIC_KEY
    const QByteArray builtIn(ROVLANE_UPDATE_PUBLIC_KEY);
#else
    const QByteArray builtIn;
#endif
    // A built-in key wins outright: if its text cannot be parsed the result is an empty key, with
    // no fallback to Update.pub.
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
        return QStringLiteral("更新清单签名校验失败");
    case PayloadVerdict::KeyUnusable:
        return QStringLiteral("公钥无法使用");
    case PayloadVerdict::NoKey:
        return QStringLiteral("没有配置校验更新签名的公钥，为安全起见不安装下载的程序，"
                              "请联系系统管理员");
    case PayloadVerdict::ManifestMissing:
        return QStringLiteral("无法下载更新清单或其签名");
    case PayloadVerdict::ManifestMalformed:
        return QStringLiteral("更新清单格式不正确");
    case PayloadVerdict::OtherProgram:
        return QStringLiteral("更新清单不是本程序的，请联系系统管理员");
    case PayloadVerdict::OtherPlatform:
        return QStringLiteral("更新清单不是本系统平台的，请联系系统管理员");
    case PayloadVerdict::NotNewer:
        return QStringLiteral("更新清单的版本不高于已安装的版本，不降级安装");
    case PayloadVerdict::Replayed:
        return QStringLiteral("更新清单早于本机上次接受的更新清单，可能是旧版本被重放，"
                              "请联系系统管理员");
    case PayloadVerdict::TooLarge:
        return QStringLiteral("下载的文件超过允许的大小");
    case PayloadVerdict::HashMismatch:
        return QStringLiteral("下载的文件与更新清单不符（SHA-256 不一致）");
    case PayloadVerdict::InstalledUnknown:
        return QStringLiteral("无法读取已安装程序的版本，请联系系统管理员");
    case PayloadVerdict::Busy:
        return QStringLiteral("另一个升级程序正在运行，本次不升级");
    }
    return QString();
}

} // namespace update

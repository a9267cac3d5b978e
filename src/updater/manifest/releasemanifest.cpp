/*
 * Describes a released program file by name, version, platform, size and SHA-256, and turns that
 * description into JSON bytes and back. describeFile() makes the manifest from a file, toBytes()
 * gives the bytes to store and sign, and fromBytes() accepts only input whose fields all have the
 * right type and range. signEd25519() and ed25519PublicKeyOf() work on raw bytes and a PEM private
 * key. The signature belongs to the exact bytes, so the manifest must be stored as it was signed,
 * not written anew.
 */
#include "updater/manifest/releasemanifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace update {

namespace {

    using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

    // Gives null for text that is no readable private key and for a key of another type, so
    // callers have one test to make. The BIO reads the caller's bytes without copying them; the
    // key does not depend on them once it is read.
    KeyPtr privateKey(const QByteArray &pem)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
        KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
            &EVP_PKEY_free);
        if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
            key.reset();
        return key;
    }

    QString platformSystem()
    {
#ifdef Q_OS_WIN
        // Fixed here because kernelType() gives "winnt" on Windows.
        return QStringLiteral("windows");
#else
        return QSysInfo::kernelType();
#endif
    }

} // namespace

// QJsonObject sorts its keys, so the order of the inserts does not matter: the text starts with
// "platform" and ends with "version". The closing newline is part of the bytes and thus of what is
// signed.
QByteArray ReleaseManifest::toBytes() const
{
    QJsonObject o;
    o.insert(QStringLiteral("program"), program);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("platform"), platform);
    o.insert(QStringLiteral("size"), size);
    o.insert(QStringLiteral("sha256"), QString::fromLatin1(sha256.toHex()));
    o.insert(QStringLiteral("signed"), signedAt.toUTC().toString(Qt::ISODate));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<ReleaseManifest> ReleaseManifest::fromBytes(const QByteArray &bytes)
{
    // Checked first, so that oversized input is not parsed at all.
    if (bytes.size() > MaxManifestBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue program = o.value(QStringLiteral("program"));
    const QJsonValue version = o.value(QStringLiteral("version"));
    const QJsonValue platform = o.value(QStringLiteral("platform"));
    const QJsonValue size = o.value(QStringLiteral("size"));
    const QJsonValue sha = o.value(QStringLiteral("sha256"));
    const QJsonValue date = o.value(QStringLiteral("signed"));
    if (!program.isString() || !version.isDouble() || !platform.isString() || !size.isDouble()
        || !sha.isString() || !date.isString())
        return std::nullopt;
    ReleaseManifest m;
    m.program = program.toString();
    m.platform = platform.toString();
    // JSON numbers are doubles: whole numbers in range only.
    const double v = version.toDouble();
    const double s = size.toDouble();
    // 1.5 fails the comparison with its whole part, and 0 fails the lower bound. The upper bounds
    // are the largest int for the version and 2^53 for the size, up to which a double holds every
    // whole number exactly.
    if (v != double(qint64(v)) || v < 1 || v > 2147483647.0 || s != double(qint64(s)) || s < 1
        || s > 9007199254740992.0)
        return std::nullopt;
    m.version = int(v);
    m.size = qint64(s);
    const QByteArray hex = sha.toString().toLatin1();
    m.sha256 = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits, so the lengths alone prove little: 63
    // digits and one "g" still give 32 bytes. Turning the bytes back into hex and comparing finds
    // this. Upper-case digits are accepted.
    if (hex.size() != 64 || m.sha256.size() != 32 || m.sha256.toHex() != hex.toLower())
        return std::nullopt;
    m.signedAt = QDateTime::fromString(date.toString(), Qt::ISODate);
    if (!m.signedAt.isValid() || m.program.isEmpty() || m.platform.isEmpty())
        return std::nullopt;
    // A date with another offset, or with none and so read as local time, is brought to UTC, the
    // form toBytes() writes.
    m.signedAt = m.signedAt.toUTC();
    return m;
}

// Joins system and architecture, as in "windows-x86_64". The architecture is the one Qt was built
// for, not that of the machine it runs on.
QString thisPlatform()
{
    return platformSystem() + u'-' + QSysInfo::buildCpuArchitecture();
}

QString manifestFileName(const QString &programFile)
{
    return programFile + QStringLiteral(".manifest");
}

// Builds on the manifest's name: "Client.exe" gives "Client.exe.manifest.sig". The program's
// suffix stays, unlike in the manifest's `program` field.
QString manifestSignatureFileName(const QString &programFile)
{
    return manifestFileName(programFile) + QStringLiteral(".sig");
}

// Drops the suffix in any case, so "Client.EXE" and "Client" both give "Client".
QString programNameOf(const QString &programFile)
{
    if (programFile.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return programFile.chopped(4);
    return programFile;
}

std::optional<ReleaseManifest> describeFile(
    const QString &path, int version, const QString &platform, const QDateTime &signedAt)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file to its end through the hash, so a large program is not held in memory as a
    // whole.
    if (!hash.addData(&file))
        return std::nullopt;
    ReleaseManifest m;
    m.program = programNameOf(QFileInfo(path).fileName());
    m.version = version;
    m.platform = platform;
    m.size = file.size();
    m.sha256 = hash.result();
    const QDateTime at = signedAt.isValid() ? signedAt : QDateTime::currentDateTimeUtc();
    // Cut to whole seconds because the ISO text in toBytes() has no fractions; the date read back
    // by fromBytes() then equals this one.
    m.signedAt = QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch(), Qt::UTC);
    return m;
}

QByteArray signEd25519(const QByteArray &data, const QByteArray &privateKeyPem)
{
    const KeyPtr key = privateKey(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named, as Ed25519 does its own hashing; OpenSSL rejects one here.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // Ed25519 signs in a single call over the whole data. `length` goes in as the room in the
    // buffer and comes back as the size written, which must be the full 64 bytes.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            != 1
        || length != 64)
        return {};
    return signature;
}

// Derives the raw 32-byte public key from the private one, without PEM or other wrapping; empty
// when the key cannot be used.
QByteArray ed25519PublicKeyOf(const QByteArray &privateKeyPem)
{
    const KeyPtr key = privateKey(privateKeyPem);
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (!key
        || EVP_PKEY_get_raw_public_key(
               key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length)
            != 1
        || length != 32)
        return {};
    return raw;
}

} // namespace update

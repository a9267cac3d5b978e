#pragma once
// The signed description of one release of a program file: what the update signature vouches
// for. The updater checks it before it downloads the file; fleetsim and tools/signrelease write
// it. Qt Core and OpenSSL only, so that the tools can use it without the updater.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace update {

struct ReleaseManifest
{
    QString program; // base name, without the platform's ".exe"
    int version = 0;
    QString platform; // thisPlatform() of the build the file is for
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    QDateTime signedAt; // UTC, whole seconds

    // Compact JSON, the bytes the signature covers.
    QByteArray toBytes() const;
    // Every field present and well formed, else nothing.
    static std::optional<ReleaseManifest> fromBytes(const QByteArray &bytes);
};

// Manifests and signatures are small: anything longer is refused unread.
constexpr qint64 MaxManifestBytes = 4096;

// "linux-x86_64", "windows-x86_64": the system and processor this build runs on.
QString thisPlatform();

// "<program file>.manifest" beside the program file, its signature "<...>.manifest.sig".
QString manifestFileName(const QString &programFile);
QString manifestSignatureFileName(const QString &programFile);

// The program name a manifest carries for a program file name ("Rovlane.exe" -> "Rovlane").
QString programNameOf(const QString &programFile);

// A manifest for the file, its size and hash read in blocks; nothing when it cannot be read.
std::optional<ReleaseManifest> describeFile(const QString &path, int version,
    const QString &platform = thisPlatform(), const QDateTime &signedAt = {});

// Ed25519 signature (64 bytes) of data with a private key in PEM ("openssl genpkey -algorithm
// ed25519"); empty when the key cannot be used.
QByteArray signEd25519(const QByteArray &data, const QByteArray &privateKeyPem);

// The public key (32 raw bytes) of such a private key; empty when it is none.
QByteArray ed25519PublicKeyOf(const QByteArray &privateKeyPem);

} // namespace update

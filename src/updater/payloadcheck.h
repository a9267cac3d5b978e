#pragma once
// Checks before a program file may replace the running one: the key, the signed release
// manifest against this installation, and the downloaded file against the manifest (complete,
// the hash it names, an executable of this platform). Without a key nothing is accepted unless
// the administrator has allowed unsigned updates.
#include "updater/manifest/releasemanifest.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace update {

enum class PayloadVerdict {
    Accepted,
    Truncated,
    NotExecutable,
    BadSignature, // of the manifest
    KeyUnusable,
    NoKey,
    ManifestMissing,
    ManifestMalformed,
    OtherProgram,
    OtherPlatform,
    NotNewer,
    Replayed,
    TooLarge,
    HashMismatch,
    InstalledUnknown,
    Busy,
};

// The most any program file may be, whatever a manifest or a server says.
constexpr qint64 MaxProgramBytes = qint64(512) << 20;

// True when the file's first bytes start a program of this platform: ELF of the same class and
// machine as this build on Linux, MZ with a PE header on Windows.
bool isNativeExecutable(const QByteArray &head);

// A public key in PEM ("-----BEGIN PUBLIC KEY-----") or the 32 raw key bytes in base64; an
// empty result when the text is neither.
QByteArray ed25519KeyFromText(const QByteArray &text);

// Ed25519 check of a detached signature (64 bytes, raw or base64) over the whole file.
bool verifyEd25519(const QByteArray &data, const QByteArray &signature, const QByteArray &rawKey);

// Before anything is fetched. No public key: refused (NoKey) unless allowUnsigned; a configured
// key that is unusable refuses all, and a usable one always requires a signed manifest.
PayloadVerdict keyVerdict(const std::optional<QByteArray> &publicKey, bool allowUnsigned);

// The manifest as fetched: signed by the key and well formed (then *manifest is set).
PayloadVerdict openManifest(const QByteArray &bytes, const QByteArray &signature,
    const QByteArray &rawKey, ReleaseManifest *manifest);

// What this installation has: the program file it replaces, the version that file reports
// and the last manifest it accepted.
struct Installation
{
    QString target;
    int installedVersion = 0; // 0: no program file
    std::optional<ReleaseManifest> lastAccepted;
};

// A signed manifest this installation may install: this program and platform, newer than what
// is installed, not older than the last one accepted here, and within MaxProgramBytes.
PayloadVerdict checkManifest(const ReleaseManifest &manifest, const Installation &here);

// The downloaded file as it was received (hashed and its head kept on the way).
struct ReceivedFile
{
    qint64 size = 0;
    qint64 announced = -1; // Content-Length, -1: none
    QByteArray sha256;
    QByteArray head;
};

// The file against the manifest; without one (unsigned updates allowed) against the announced
// length only.
PayloadVerdict checkReceived(const ReceivedFile &file, const ReleaseManifest *manifest);

// Refusals an administrator has to act on: the updater window stays with the reason. Other
// refusals (a broken or tampered download) end the run like any other.
bool needsOperator(PayloadVerdict verdict);

// The key the updater checks signatures with: the one built in (ROVLANE_UPDATE_PUBLIC_KEY at
// configuration), else the file "Update.pub" in its folder. Nothing when neither is there; an
// empty key when one is there but cannot be read.
std::optional<QByteArray> configuredPublicKey(const QString &updaterDir);

// What the log says about a refusal.
QString verdictText(PayloadVerdict verdict);

} // namespace update

#pragma once
// Checks on a downloaded program file before it may replace the running one: complete, an
// executable of this platform, and signed by the configured key. Without a key nothing is
// accepted unless the administrator has allowed unsigned updates.
#include <QByteArray>
#include <QString>
#include <optional>

namespace update {

enum class PayloadVerdict { Accepted, Truncated, NotExecutable, BadSignature, KeyUnusable, NoKey };

// True when the file's first bytes start a program of this platform: ELF of the same class and
// machine as this build on Linux, MZ with a PE header on Windows.
bool isNativeExecutable(const QByteArray &head);

// A public key in PEM ("-----BEGIN PUBLIC KEY-----") or the 32 raw key bytes in base64; an
// empty result when the text is neither.
QByteArray ed25519KeyFromText(const QByteArray &text);

// Ed25519 check of a detached signature (64 bytes, raw or base64) over the whole file.
bool verifyEd25519(const QByteArray &data, const QByteArray &signature, const QByteArray &rawKey);

// The verdict on a downloaded file. expectedLength < 0: the server announced none.
// No public key: refused (NoKey) unless allowUnsigned; a configured key that is unusable refuses
// all, and a usable one always requires its signature.
PayloadVerdict checkPayload(const QByteArray &data, qint64 expectedLength,
    const std::optional<QByteArray> &publicKey, const QByteArray &signature,
    bool allowUnsigned = false);

// The key the updater checks signatures with: the one built in (ROVLANE_UPDATE_PUBLIC_KEY at
// configuration), else the file "Update.pub" in its folder. Nothing when neither is there; an
// empty key when one is there but cannot be read.
std::optional<QByteArray> configuredPublicKey(const QString &updaterDir);

// What the log says about a refusal.
QString verdictText(PayloadVerdict verdict);

} // namespace update

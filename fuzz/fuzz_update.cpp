// The updater's checks on what it downloads: the public key text, the signed release manifest
// and the program file. Compiled from the updater's own sources; it links nothing of the client.
// What must hold: a key is 32 bytes or nothing, a manifest opens only with the signature the
// key's owner made and reads back as it was written, and a file passes only when it is complete,
// of the manifest's size and hash, and a program of this platform.
#include "fuzzsupport.h"
#include "updater/payloadcheck.h"

#include <QCryptographicHash>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

namespace {

struct Signer
{
    QByteArray publicKey;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key {nullptr, &EVP_PKEY_free};

    Signer()
    {
        static const unsigned char seed[32] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};
        key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
        size_t length = 32;
        publicKey.resize(32);
        if (!key
            || EVP_PKEY_get_raw_public_key(
                   key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &length)
                != 1)
            std::abort();
    }

    QByteArray sign(const QByteArray &data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray sig(64, '\0');
        size_t length = 64;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
            || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &length,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
                != 1)
            std::abort();
        return sig;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    static const Signer signer;
    fuzzsupport::Bytes in(data, size);
    const uint8_t split = in.next();
    const uint8_t lengthDelta = in.next();
    const QByteArray rest = in.rest().toByteArray();
    // The input is a key or signature text, then a manifest or program file.
    const qsizetype cut = qMin<qsizetype>(rest.size(), split);
    const QByteArray text = rest.left(cut);
    const QByteArray file = rest.mid(cut);
    using update::PayloadVerdict;

    const QByteArray key = update::ed25519KeyFromText(text);
    FUZZ_CHECK(key.isEmpty() || key.size() == 32);

    // A manifest opens with its owner's signature alone, and reads back as it was written.
    update::ReleaseManifest manifest;
    const PayloadVerdict forged = update::openManifest(file, text, signer.publicKey, &manifest);
    FUZZ_CHECK(
        forged != PayloadVerdict::Accepted || update::verifyEd25519(file, text, signer.publicKey));
    const auto parsed = update::ReleaseManifest::fromBytes(file);
    if (!file.isEmpty()) {
        const PayloadVerdict signedByOwner
            = update::openManifest(file, signer.sign(file), signer.publicKey, &manifest);
        FUZZ_CHECK((signedByOwner == PayloadVerdict::Accepted) == parsed.has_value());
    }
    if (parsed) {
        const auto again = update::ReleaseManifest::fromBytes(parsed->toBytes());
        FUZZ_CHECK(again && again->toBytes() == parsed->toBytes());
    }

    // The file as received against a manifest that describes it, and one that does not.
    const qint64 announced = lengthDelta == 0 ? -1 : file.size() + (lengthDelta & 7) - 3;
    update::ReceivedFile received;
    received.size = file.size();
    received.announced = announced;
    received.sha256 = QCryptographicHash::hash(file, QCryptographicHash::Sha256);
    received.head = file.left(4096);
    const bool complete = !file.isEmpty() && (announced < 0 || announced == file.size());
    const bool native = update::isNativeExecutable(received.head);
    update::ReleaseManifest describes;
    describes.size = file.size();
    describes.sha256 = received.sha256;
    FUZZ_CHECK((update::checkReceived(received, &describes) == PayloadVerdict::Accepted)
        == (complete && native));
    FUZZ_CHECK((update::checkReceived(received, nullptr) == PayloadVerdict::Accepted)
        == (complete && native));
    update::ReleaseManifest other = describes;
    other.sha256[0] = char(other.sha256[0] ^ 1);
    FUZZ_CHECK(update::checkReceived(received, &other) != PayloadVerdict::Accepted);
    return 0;
}

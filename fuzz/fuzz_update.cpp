// The updater's checks on what it downloads: the public key text, the signature text and the
// program file. Compiled from the updater's own sources; it links nothing of the client.
// What must hold: a key is 32 bytes or nothing, a file passes only when it is complete and a
// program of this platform, nothing passes without a key unless unsigned updates are allowed,
// and no signature passes but the one the key's owner made.
#include "fuzzsupport.h"
#include "updater/payloadcheck.h"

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
    // The input is a key or signature text, then the file.
    const qsizetype cut = qMin<qsizetype>(rest.size(), split);
    const QByteArray text = rest.left(cut);
    const QByteArray file = rest.mid(cut);

    const QByteArray key = update::ed25519KeyFromText(text);
    FUZZ_CHECK(key.isEmpty() || key.size() == 32);

    const bool native = update::isNativeExecutable(file.left(4096));
    using update::PayloadVerdict;
    const qint64 announced = lengthDelta == 0 ? -1 : file.size() + (lengthDelta & 7) - 3;
    const PayloadVerdict plain = update::checkPayload(file, announced, std::nullopt, {}, true);
    const bool complete = !file.isEmpty() && (announced < 0 || announced == file.size());
    FUZZ_CHECK((plain == PayloadVerdict::Accepted) == (complete && native));
    FUZZ_CHECK(complete || plain == PayloadVerdict::Truncated);

    const QByteArray genuine = signer.sign(file);
    // Without a key nothing passes unless unsigned updates are allowed, and allowing them never
    // weakens a configured key.
    FUZZ_CHECK(
        update::checkPayload(file, announced, std::nullopt, genuine) != PayloadVerdict::Accepted);
    FUZZ_CHECK(update::checkPayload(file, announced, signer.publicKey, text, true)
            != PayloadVerdict::Accepted
        || update::verifyEd25519(file, text, signer.publicKey));
    if (complete && native) {
        FUZZ_CHECK(update::checkPayload(file, announced, signer.publicKey, genuine)
            == PayloadVerdict::Accepted);
        FUZZ_CHECK(update::checkPayload(file, announced, signer.publicKey, genuine.toBase64())
            == PayloadVerdict::Accepted);
        // A configured key that did not read refuses everything.
        if (key.isEmpty())
            FUZZ_CHECK(
                update::checkPayload(file, announced, key, genuine) == PayloadVerdict::KeyUnusable);
    }
    if (update::verifyEd25519(file, text, signer.publicKey)) {
        const auto decoded = QByteArray::fromBase64Encoding(text.trimmed());
        FUZZ_CHECK(text == genuine || decoded.decoded == genuine);
    }
    return 0;
}

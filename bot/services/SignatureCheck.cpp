/*
 * Checks raw signature bytes over a block of data against a PEM public key and sorts the outcome
 * into three results. The key is settled first, then the signature, and each OpenSSL object is
 * freed by its owner on every return path.
 */
#include "services/SignatureCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

namespace services {

SignatureCheck verifyDetachedSignature(const QByteArray& publicKeyPem, const QByteArray& data,
                                       const QByteArray& signature)
{
    // The BIO reads the caller's bytes in place without copying them, so publicKeyPem has to
    // outlive it.
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    if (!bio)
        return SignatureCheck::BadKey;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        return SignatureCheck::BadKey;
    // Stays null for Ed25519, since OpenSSL refuses a separate digest for that key type.
    const EVP_MD* digest = nullptr; // Ed25519 hashes inside the scheme
    switch (EVP_PKEY_base_id(key.get())) {
    case EVP_PKEY_RSA:
        digest = EVP_sha256();
        break;
    case EVP_PKEY_ED25519:
        break;
    default:
        return SignatureCheck::BadKey;
    }
    // Tested after the key, so an unusable key gives BadKey even when the signature is missing.
    if (signature.isEmpty())
        return SignatureCheck::Invalid;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return SignatureCheck::BadKey;
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.constData()), std::size_t(signature.size()),
        reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    // OpenSSL returns 0 for a mismatch and may return a negative value for other errors; both
    // become Invalid.
    return verified == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

} // namespace services

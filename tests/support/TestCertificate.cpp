/*
 * Makes a self-signed CA and a server certificate signed by it, and writes them with the server
 * key as three PEM files. The first instance() call runs the constructor, which takes over the
 * files of a kept folder when reuse() accepts them and otherwise makes all of them anew. The CA's
 * private key is never written, so a new server certificate always comes with a new CA. keepIn()
 * has an effect only before that first call, because the folder is read just once.
 */
#include "TestCertificate.h"

#include "TempDir.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// These deleters free the OpenSSL objects also when check() throws halfway.
struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter
{
    void operator()(X509* cert) const { X509_free(cert); }
};
// Freeing a file BIO also closes its file, which writes out what is still buffered.
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context names both certificates because some values are computed: "hash" comes from the
// subject's public key, "keyid:always" from the key identifier of the issuer. Both must be set
// before this is called.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    check(X509_add_ext(cert, extension, -1) == 1, "add extension");
    // X509_add_ext stores a copy, so this one still belongs to the function.
    X509_EXTENSION_free(extension);
}

// A null issuer makes the certificate self-signed: it is its own signer, and its own key signs it.
Cert makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey, bool isCa)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    X509* c = cert.get();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Valid from an hour ago, so a clock slightly behind still accepts it, until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 30L * 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Korvex tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : c;
    // For a self-signed certificate this reads the subject name filled in just above, so the order
    // matters.
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    addExtension(c, signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(c, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(c, signer, NID_ext_key_usage, "serverAuth");
        // Clients compare an IP address with this entry, not with the common name.
        addExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing comes last because the signature covers every field and extension. X509_sign returns
    // the signature length, hence the test for more than 0.
    check(X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

// Writes whichever parts are not null, in the order first, second, key.
void writePem(const std::string& path, X509* first, X509* second, EVP_PKEY* key)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(path.c_str(), "w"));
    check(bio != nullptr, "open file");
    if (first)
        check(PEM_write_bio_X509(bio.get(), first) == 1, "write certificate");
    if (second)
        check(PEM_write_bio_X509(bio.get(), second) == 1, "write certificate");
    if (key) {
        // The mode is narrowed before the key is written to the file.
        check(chmod(path.c_str(), 0600) == 0, "key file mode");
        check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    }
}

std::string& keptFolder()
{
    static std::string folder;
    return folder;
}

// The static object keeps the folder until the process ends, so the paths stay good for every
// test.
std::string temporaryFolder()
{
    static const TempDir folder;
    return folder.path().string();
}

} // namespace

void TestCertificate::keepIn(const std::string& folder)
{
    keptFolder() = folder;
}

const TestCertificate& TestCertificate::instance()
{
    static const TestCertificate certificate;
    return certificate;
}

// Sets the three paths even when it returns false; the constructor then sets them again. The key
// and CA files only have to open, while the server certificate is also parsed.
bool TestCertificate::reuse(const std::string& folder)
{
    m_caFile = folder + "/ca.pem";
    m_certFile = folder + "/server.pem";
    m_keyFile = folder + "/server-key.pem";
    std::unique_ptr<BIO, BioDeleter> key(BIO_new_file(m_keyFile.c_str(), "r"));
    std::unique_ptr<BIO, BioDeleter> ca(BIO_new_file(m_caFile.c_str(), "r"));
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(m_certFile.c_str(), "r"));
    if (!key || !ca || !bio)
        return false;
    const Cert server(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!server)
        return false;
    const time_t tomorrow = time(nullptr) + 24 * 3600;
    // X509_cmp_time gives 0 on an error, which counts as not reusable. A certificate made for 30
    // days is thus taken again for about 29.
    return X509_cmp_time(X509_get0_notAfter(server.get()), const_cast<time_t*>(&tomorrow)) > 0;
}

TestCertificate::TestCertificate()
{
    const std::string folder = keptFolder().empty() ? temporaryFolder() : keptFolder();
    if (!keptFolder().empty() && reuse(folder))
        return;
    std::filesystem::create_directories(folder);
    const Key caKey = makeKey();
    const Cert ca = makeCert(caKey.get(), "Korvex Test CA", 1, nullptr, nullptr, true);
    const Key serverKey = makeKey();
    const Cert server = makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);

    m_caFile = folder + "/ca.pem";
    m_certFile = folder + "/server.pem";
    m_keyFile = folder + "/server-key.pem";
    writePem(m_caFile, ca.get(), nullptr, nullptr);
    // The server's own certificate goes first and its issuer after it, the order TLS expects in a
    // chain file; reuse() also relies on it, as it reads only the first.
    writePem(m_certFile, server.get(), ca.get(), nullptr);
    writePem(m_keyFile, nullptr, nullptr, serverKey.get());
}

} // namespace testsupport

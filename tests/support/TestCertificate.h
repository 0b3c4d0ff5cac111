#pragma once
// A test CA and a server certificate for https://127.0.0.1 (subjectAltName IP:127.0.0.1), made with OpenSSL the
// first time a test asks, in a temp folder that goes with the process (or in the folder keepIn() named, where those
// of an earlier process are taken again while valid); no key is ever kept in the repository.
// Thread-safe: made once under a static initialiser.

#include <string>

namespace testsupport {

class TestCertificate
{
public:
    static const TestCertificate& instance();
    // Before the first instance(): the files are kept in this folder (made when missing) and outlive the process,
    // so that a peer that trusts the CA file trusts a restarted server too.
    static void keepIn(const std::string& folder);

    const std::string& caFile() const { return m_caFile; }     // PEM: the CA certificate to trust
    const std::string& certFile() const { return m_certFile; } // PEM: the server certificate, then the CA's
    const std::string& keyFile() const { return m_keyFile; }   // PEM: the server's private key

private:
    TestCertificate();
    // The files in `folder` when all three are there and the server certificate is valid for another day.
    bool reuse(const std::string& folder);

    std::string m_caFile;
    std::string m_certFile;
    std::string m_keyFile;
};

} // namespace testsupport

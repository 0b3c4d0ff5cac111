#pragma once
// Detached signatures of downloaded code: a PEM public key (RSA, checked as PKCS #1 v1.5 over SHA-256, or Ed25519)
// and the raw signature bytes over the whole file. No state; any thread.

#include <QtCore/qbytearray.h>

namespace services {

enum class SignatureCheck {
    Valid,
    Invalid, // the signature does not belong to these bytes under this key (a missing one included)
    BadKey,  // the key is no PEM public key of the two kinds
};

SignatureCheck verifyDetachedSignature(const QByteArray& publicKeyPem, const QByteArray& data,
                                       const QByteArray& signature);

} // namespace services

#include "exchanges/Signing.h"

#include "platform/Cp1251.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <initializer_list>

namespace signing {

namespace {

// Qt 6.4 has no "+" for QStringView.
QString join(std::initializer_list<QStringView> parts)
{
    QString text;
    for (const QStringView part : parts)
        text.append(part);
    return text;
}

QString hmacHex(const EVP_MD* digest, QStringView text, QStringView secret)
{
    const QByteArray key = codec::toCp1251(secret);
    const QByteArray data = codec::toCp1251(text);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty secret is a valid HMAC key; OpenSSL wants a pointer even then.
    static const unsigned char emptyKey[1] = {0};
    const void* keyBytes = key.isEmpty() ? static_cast<const void*>(emptyKey) : key.constData();
    if (!HMAC(digest, keyBytes, int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              std::size_t(data.size()), out, &length))
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex());
}

} // namespace

QString hmacSha512Hex(QStringView text, QStringView secret)
{
    return hmacHex(EVP_sha512(), text, secret);
}

QString hmacSha256Hex(QStringView text, QStringView secret)
{
    return hmacHex(EVP_sha256(), text, secret);
}

QString base64(QStringView text)
{
    const QByteArray input = codec::toCp1251(text);
    QByteArray output(4 * ((input.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(output.data()),
                                        reinterpret_cast<const unsigned char*>(input.constData()), int(input.size()));
    output.truncate(written);
    return QString::fromLatin1(output);
}

QStringList exmoLines(QStringView key, QStringView secret, QStringView signedText)
{
    return {join({u"Key:", key}), join({u"Sign:", hmacSha512Hex(signedText, secret)})};
}

QStringList yobitLines(QStringView key, QStringView secret, QStringView body)
{
    return {join({u"Key: ", key}), join({u"Sign: ", hmacSha512Hex(body, secret)})};
}

SignedRequest binanceGet(QStringView endpoint, QStringView query, QStringView key, QStringView secret)
{
    SignedRequest request;
    request.url = join({endpoint, u"?", query, u"&signature=", hmacSha256Hex(query, secret)});
    request.authLines = {join({u"X-MBX-APIKEY:", key})};
    return request;
}

SignedRequest binancePost(QStringView endpoint, QStringView query, QStringView key, QStringView secret)
{
    SignedRequest request;
    request.url = join({endpoint, u"?signature=", hmacSha256Hex(query, secret)});
    request.body = query.toUtf8();
    request.authLines = {join({u"X-MBX-APIKEY:", key})};
    return request;
}

QString kunaQuery(QStringView key, QStringView parameters, QStringView nonce)
{
    return join({u"access_key=", key, parameters, u"&tonce=", nonce});
}

QString kunaSignedText(QStringView method, QStringView path, QStringView query)
{
    return join({method, u"|", KunaApiV2, path, u"|", query});
}

SignedRequest kuna(QStringView method, QStringView endpoint, QStringView path, QStringView query, QStringView secret)
{
    SignedRequest request;
    request.url =
        join({endpoint, u"?", query, u"&signature=", hmacSha256Hex(kunaSignedText(method, path, query), secret)});
    return request;
}

QStringList hitbtcLines(QStringView key, QStringView secret)
{
    return {join({u"authorization: Basic ", base64(join({key, u":", secret}))})};
}

} // namespace signing

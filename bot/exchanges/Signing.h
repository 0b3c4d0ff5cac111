#pragma once
// How each exchange authenticates a private request. Pure functions: the caller passes the nonce inside its
// query or body, and the API key and secret; nothing is read from the program's state, so any thread may call.
// Signed texts, secrets and the Base64 input are taken in windows-1251 (a character the code page lacks becomes
// "?"); digests are lowercase hex. A request signs once per try: a resend builds and signs anew.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace signing {

// Path prefix of Kuna's private requests, part of the text Kuna signs.
inline constexpr QStringView KunaApiV2 = u"/api/v2";

QString hmacSha512Hex(QStringView text, QStringView secret);
QString hmacSha256Hex(QStringView text, QStringView secret);
QString base64(QStringView text);

// What a signed request sends: the address, the form body of a POST, the authentication header lines that go in
// front of the common ones.
struct SignedRequest
{
    QString url;
    QByteArray body;
    QStringList authLines;
};

// EXMO: "Key:" + key, "Sign:" + HMAC-SHA512 of the signed text (the form body, or the text a GET names).
QStringList exmoLines(QStringView key, QStringView secret, QStringView signedText);

// YoBit: "Key: " + key, "Sign: " + HMAC-SHA512 of the form body.
QStringList yobitLines(QStringView key, QStringView secret, QStringView body);

// Binance signs its query with HMAC-SHA256; the key goes in "X-MBX-APIKEY:" + key.
// GET: endpoint + "?" + query + "&signature=" + hex, no body.
SignedRequest binanceGet(QStringView endpoint, QStringView query, QStringView key, QStringView secret);
// POST: the query is the body, the address endpoint + "?signature=" + hex.
SignedRequest binancePost(QStringView endpoint, QStringView query, QStringView key, QStringView secret);

// Kuna's query: "access_key=" + key, the request's own parameters (each beginning with "&"), "&tonce=" + nonce.
QString kunaQuery(QStringView key, QStringView parameters, QStringView nonce);
// Kuna's signed text: method + "|/api/v2" + path + "|" + query, path below "/api/v2" with its leading "/".
QString kunaSignedText(QStringView method, QStringView path, QStringView query);
// endpoint + "?" + query + "&signature=" + HMAC-SHA256 of the signed text; no header line.
SignedRequest kuna(QStringView method, QStringView endpoint, QStringView path, QStringView query, QStringView secret);

// HitBTC: "authorization: Basic " + Base64(key + ":" + secret); no signature and no nonce.
QStringList hitbtcLines(QStringView key, QStringView secret);

} // namespace signing

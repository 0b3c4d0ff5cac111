#include "exchanges/Signing.h"

#include <gtest/gtest.h>

namespace {

struct DigestCase
{
    const char* name;
    QString (*digest)(QStringView, QStringView);
    QString text;
    QString secret;
    QString expected; // from `openssl dgst -hmac` or the published example
};

TEST(Signing, DigestsMatchKnownVectors)
{
    const DigestCase cases[] = {
        {"EXMO body", signing::hmacSha512Hex, QStringLiteral("nonce=1613663518000"), QStringLiteral("secret"),
         QStringLiteral("28eb2ba89da08a841e7498acaee2d8c6d543eb9f6cbf38ba99fe4d73c1728de062f455d634ecb40f233bae977b9"
                        "c46809af4085c79db9e23b94018bb2d9e7242")},
        {"YoBit body", signing::hmacSha512Hex, QStringLiteral("method=getInfo&nonce=1613663518"),
         QStringLiteral("secret"),
         QStringLiteral("ecd942b6de38c60eb430a8e21accb2d91451f63f4e1f11c5406d480500a442df9d38dcb6158832a0e066e73dc5c"
                        "69ff6525b8d5d3f8afda4cf219df09edf53d5")},
        {"Binance order query", signing::hmacSha256Hex,
         QStringLiteral("symbol=LTCBTC&side=buy&type=LIMIT&quantity=0.5&timestamp=1613663518000&recvWindow=60000&"
                        "timeInForce=GTC&price=0.0012"),
         QStringLiteral("secret"), QStringLiteral("1c8b285ac83f66ad3f0f5767f807e04bae851669b7bda9ff147e3e3e3c11d60b")},
        {"Kuna account", signing::hmacSha256Hex,
         QStringLiteral("GET|/api/v2/members/me|access_key=key&tonce=1613663518000"), QStringLiteral("secret"),
         QStringLiteral("42943559422cfba32bc95e6bd1f1a33618d2a21ff3e7d8731c33699c040992f8")},
        {"RFC 4231 case 2, SHA-256", signing::hmacSha256Hex, QStringLiteral("what do ya want for nothing?"),
         QStringLiteral("Jefe"), QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")},
        {"RFC 4231 case 2, SHA-512", signing::hmacSha512Hex, QStringLiteral("what do ya want for nothing?"),
         QStringLiteral("Jefe"),
         QStringLiteral("164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f"
                        "0e6fdcaeab1a34d4a6b4b636e070a38bce737")},
        {"Binance published example", signing::hmacSha256Hex,
         QStringLiteral("symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&recvWindow=5000&"
                        "timestamp=1499827319559"),
         QStringLiteral("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j"),
         QStringLiteral("c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71")},
        {"Kuna published example", signing::hmacSha256Hex,
         QStringLiteral("GET|/api/v2/markets|access_key=xxx&foo=bar&tonce=123456789"), QStringLiteral("yyy"),
         QStringLiteral("e324059be4491ed8e528aa7b8735af1e96547fbec96db962d51feb7bf1b64dee")},
        {"empty secret", signing::hmacSha256Hex, QString(), QString(),
         QStringLiteral("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad")},
        {"empty secret, SHA-512", signing::hmacSha512Hex, QStringLiteral("abc"), QString(),
         QStringLiteral("29689f6b79a8dd686068c2eeae97fd8769ad3ba65cb5381f838358a8045a358ee3ba1739c689c7805e31734fb60"
                        "72f87261d1256995370d55725cba00d10bdd0")},
        {"secret in windows-1251", signing::hmacSha512Hex, QStringLiteral("nonce=1"), QStringLiteral("sй"),
         QStringLiteral("aa90258c26d2e38be82aaefd492884b12e6d4607f21ee56f81efbe18cf9ea7c114c225512a3caf2862bf8eb52c4"
                        "2d939b79cb0e8c3a404ffe734327dc4822990")},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.digest(c.text, c.secret), c.expected);
    }
}

TEST(Signing, HeaderLinesAndAddressesTakeEachExchangesForm)
{
    const QString exmoSign = signing::hmacSha512Hex(u"nonce=1613663518000", u"secret");
    EXPECT_EQ(signing::exmoLines(u"K", u"secret", u"nonce=1613663518000"),
              QStringList({QStringLiteral("Key:K"), QStringLiteral("Sign:") + exmoSign}));
    EXPECT_EQ(exmoSign.size(), 128);

    const QString yobitSign = signing::hmacSha512Hex(u"method=getInfo&nonce=1613663518", u"secret");
    EXPECT_EQ(signing::yobitLines(u"K", u"secret", u"method=getInfo&nonce=1613663518"),
              QStringList({QStringLiteral("Key: K"), QStringLiteral("Sign: ") + yobitSign}));

    const QString query = QStringLiteral("timestamp=1613663518000&recvWindow=60000");
    const QString binanceSign = signing::hmacSha256Hex(query, u"secret");
    const signing::SignedRequest get = signing::binanceGet(u"https://h/api/v3/account", query, u"K", u"secret");
    EXPECT_EQ(get.url,
              QStringLiteral("https://h/api/v3/account?") + query + QStringLiteral("&signature=") + binanceSign);
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_EQ(get.authLines, QStringList({QStringLiteral("X-MBX-APIKEY:K")}));
    const signing::SignedRequest post = signing::binancePost(u"https://h/api/v3/order", query, u"K", u"secret");
    EXPECT_EQ(post.url, QStringLiteral("https://h/api/v3/order?signature=") + binanceSign);
    EXPECT_EQ(post.body, query.toUtf8());
    EXPECT_EQ(post.authLines, get.authLines);

    const QString kunaQuery = signing::kunaQuery(u"key", u"", u"1613663518000");
    EXPECT_EQ(kunaQuery, QStringLiteral("access_key=key&tonce=1613663518000"));
    EXPECT_EQ(signing::kunaQuery(u"key", u"&market=btcuah", u"5"),
              QStringLiteral("access_key=key&market=btcuah&tonce=5"));
    const signing::SignedRequest kuna =
        signing::kuna(u"GET", u"https://h/api/v2/members/me", u"/members/me", kunaQuery, u"secret");
    EXPECT_EQ(kuna.url, QStringLiteral("https://h/api/v2/members/me?access_key=key&tonce=1613663518000&signature="
                                       "42943559422cfba32bc95e6bd1f1a33618d2a21ff3e7d8731c33699c040992f8"));
    EXPECT_TRUE(kuna.authLines.isEmpty());

    EXPECT_EQ(signing::hitbtcLines(u"key", u"secret"),
              QStringList({QStringLiteral("authorization: Basic a2V5OnNlY3JldA==")}));
    // A character outside the code page is sent as the code page maps it ("?").
    EXPECT_EQ(signing::hitbtcLines(u"ke✓", u"secret"),
              QStringList({QStringLiteral("authorization: Basic a2U/OnNlY3JldA==")}));
}

} // namespace

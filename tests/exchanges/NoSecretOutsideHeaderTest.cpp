// Every private request of every exchange, built as the program builds it: the secret appears nowhere in an address
// or a body, the key only where the exchange's documented authentication puts it (the Key, X-MBX-APIKEY or Basic
// header; Kuna's access_key parameter), and no other header names either.

#include "OrderTestFixture.h"

#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderStatus.h"

#include <QtCore/qurl.h>

#include <functional>
#include <string>

namespace {

using testsupport::ExchangeDialect;

const QString Pair = QStringLiteral("LTC/BTC");

// The header that the exchange documents as carrying the key (and, for HitBTC, the secret in its Basic value).
std::string authHeader(ExchangeDialect dialect)
{
    switch (dialect) {
    case ExchangeDialect::Exmo:
    case ExchangeDialect::Yobit:
        return "Key";
    case ExchangeDialect::Binance:
        return "X-MBX-APIKEY";
    case ExchangeDialect::Hitbtc:
        return "Authorization";
    case ExchangeDialect::Kuna:
        break;
    }
    return {};
}

class NoSecretOutsideHeader : public OrderTest
{
protected:
    // What an address or body may hold of the account: Kuna's documented access_key parameter, nothing else.
    ::testing::AssertionResult clean(ExchangeDialect dialect, const std::string& where, std::string text) const
    {
        text = QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
        if (dialect == ExchangeDialect::Kuna) {
            const std::string parameter = std::string("access_key=") + Key;
            for (std::size_t at = text.find(parameter); at != std::string::npos; at = text.find(parameter))
                text.erase(at, parameter.size());
        }
        if (text.find(Secret) != std::string::npos)
            return ::testing::AssertionFailure() << where << " carries the secret: " << text;
        if (text.find(Key) != std::string::npos)
            return ::testing::AssertionFailure() << where << " carries the key: " << text;
        return ::testing::AssertionSuccess();
    }

    // A header line other than the documented one names neither; the documented one never the secret in clear.
    ::testing::AssertionResult cleanHeader(ExchangeDialect dialect, const std::string& name,
                                           const std::string& value) const
    {
        const bool documented =
            !authHeader(dialect).empty() &&
            QString::fromStdString(name).compare(QString::fromStdString(authHeader(dialect)), Qt::CaseInsensitive) == 0;
        if (value.find(Secret) != std::string::npos || (!documented && value.find(Key) != std::string::npos))
            return ::testing::AssertionFailure() << "header " << name << ": " << value;
        return ::testing::AssertionSuccess();
    }

    void expectCleanRequests(ExchangeDialect dialect) const
    {
        for (const testsupport::RecordedRequest& request : m_fake->requests()) {
            SCOPED_TRACE(request.method + ' ' + request.path);
            EXPECT_TRUE(clean(dialect, "the path", request.path));
            EXPECT_TRUE(clean(dialect, "the query", request.query));
            EXPECT_TRUE(clean(dialect, "the body", request.body));
            for (const auto& [name, value] : request.headers)
                EXPECT_TRUE(cleanHeader(dialect, name, value));
        }
    }
};

// The placement builders, market and limit, buy and sell, as they leave the program.
TEST_F(NoSecretOutsideHeader, NoPlacementCarriesTheKeyOrSecretOutsideItsAuthentication)
{
    for (ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                    ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        exchange(dialect);
        const exchanges::Birza birza = exchanges::birzaOf(name(dialect));
        for (const char* type : {"buy", "sell", "market_buy", "market_sell"}) {
            SCOPED_TRACE(name(dialect).toStdString() + ' ' + type);
            const exchanges::OrderFields order{exchanges::exchangeSymbol(birza, Pair), QString::fromLatin1(type),
                                               QStringLiteral("0.5"), QStringLiteral("0.0012"),
                                               QStringLiteral("1613663518000")};
            const std::optional<exchanges::OrderRequest> built =
                exchanges::orderRequest(birza, order, {QString::fromLatin1(Key), QString::fromLatin1(Secret), {}});
            ASSERT_TRUE(built);
            EXPECT_TRUE(clean(dialect, "the address", built->request.url.toStdString()));
            EXPECT_TRUE(clean(dialect, "the body", built->request.body.toStdString()));
            EXPECT_TRUE(clean(dialect, "the error address", built->errorUrl.toStdString()));
            for (const QString& line : built->request.authLines) {
                const qsizetype colon = line.indexOf(u':');
                EXPECT_TRUE(cleanHeader(dialect, line.left(colon).trimmed().toStdString(),
                                        line.mid(colon + 1).trimmed().toStdString()));
            }
        }
    }
}

// The account, open-order, history, status and cancel requests, as the fake receives them.
TEST_F(NoSecretOutsideHeader, NoAccountOrOrderRequestCarriesTheKeyOrSecretOutsideItsAuthentication)
{
    const struct
    {
        ExchangeDialect dialect;
        std::function<void()> accountReads; // the exchange's own balance, open-order and list requests
    } cases[] = {
        {ExchangeDialect::Exmo,
         [] {
             GetUserInfoEXMO();
             GetUserOpenOrdersEXMO();
             GetCurrencyEXMO();
             GetStatValParEXMO();
             GetStatValParPrice();
             GetPairSettingsEXMO();
         }},
        {ExchangeDialect::Binance,
         [] {
             GetUserInfoBINANCE();
             GetUserOpenOrdersBINANCE();
             GetMyTradesBINANCE(Pair);
         }},
        {ExchangeDialect::Yobit,
         [] {
             GetUserInfoYOBIT();
             GetUserOpenOrdersYOBIT(Pair);
         }},
        {ExchangeDialect::Hitbtc,
         [] {
             GetUserInfoHITBTC();
             GetUserOpenOrdersHITBTC();
         }},
        {ExchangeDialect::Kuna,
         [] {
             GetUserInfoKUNA();
             GetUserOpenOrdersKUNA(Pair);
         }},
    };
    for (const auto& c : cases) {
        const QString birza = name(c.dialect);
        SCOPED_TRACE(birza.toStdString());
        exchange(c.dialect);
        addOpenOrder("700");
        addClientId(QStringLiteral("700"), QStringLiteral("c700"));
        c.accountReads();
        GetOrderTrade(QStringLiteral("700"), Pair, birza, false);
        GetOrderFate(QStringLiteral("700"), Pair, birza, false);
        GetUserTrade(Pair, birza);
        GetOrderCencel(QStringLiteral("700"), Pair, birza, false, false);
        EXPECT_GE(m_fake->requests().size(), 5u);
        expectCleanRequests(c.dialect);
        EXPECT_TRUE(noSecretShown());
        m_db.database().execute(QStringLiteral("delete from ORDERID_STRING"));
    }
}

} // namespace

#include "OrderTestFixture.h"

#include "LogAssert.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"

using testsupport::ExchangeDialect;

OrderTest::OrderTest() : m_db(folder())
{
    BirzaAPIKey.set(QString::fromLatin1(Key));
    BirzaAPISecret.set(QString::fromLatin1(Secret));
    exchanges::forgetIssuedEmulationIds();
    setAddTrashOrderHook([this](const QString& pair, const QString& birza, const QString& id) {
        m_trashed << pair + u'|' + birza + u'|' + id;
    });
    setOpenOrdersDelHook([this](const QString& id, const QString& pair, const QString& birza) {
        m_openOrdersDeleted << id + u'|' + pair + u'|' + birza;
    });
}

OrderTest::~OrderTest()
{
    setAddTrashOrderHook({});
    setOpenOrdersDelHook({});
    EmulationMode = false;
    PumpEmulationMode = false;
    resetRequestState();
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
    ActiveBirzaName.set({});
    exchanges::forgetIssuedEmulationIds();
}

QString OrderTest::name(ExchangeDialect dialect)
{
    static const char* const names[] = {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"};
    return QString::fromLatin1(names[int(dialect)]);
}

testsupport::FakeExchange& OrderTest::exchange(ExchangeDialect dialect)
{
    m_fake.reset();
    resetRequestState();
    // A new exchange account: no nonce of the one before stands.
    m_db.database().execute(QStringLiteral("delete from API_NONCE"));
    ActiveBirzaName.set(name(dialect));
    testsupport::FakeExchange& fake = startFake(dialect);
    fake.setCredentials(Key, Secret);
    m_ui.clear();
    http::clearRecordedWaits();
    return fake;
}

void OrderTest::addOpenOrder(const std::string& id, const std::string& side)
{
    m_fake->edit([&](testsupport::FakeState& state) {
        testsupport::FakeOrder order;
        order.id = id;
        order.clientId = "c" + id;
        order.pair = "LTC/BTC";
        order.side = side;
        order.price = "0.00350000";
        order.quantity = "1.00000000";
        order.created = state.serverTime - 60;
        state.orders.push_back(order);
    });
}

void OrderTest::addClientId(const QString& orderId, const QString& clientId)
{
    m_db.database().execute(
        QStringLiteral("insert into ORDERID_STRING (VALUTNAYAPARA, BIRZA, ORDERID, ORDERIDSTRING) values "
                       "('LTC/BTC', 'HITBTC', '%1', '%2')")
            .arg(orderId, clientId));
}

::testing::AssertionResult OrderTest::onlyRequestWas(const char* method, const char* path, const char* parameters) const
{
    const std::vector<testsupport::RecordedRequest> sent = m_fake->requests();
    if (sent.size() != 1)
        return ::testing::AssertionFailure() << sent.size() << " requests";
    const testsupport::RecordedRequest& request = sent.front();
    // A POST carries its parameters in the body, except Kuna's, whose body is empty and address signed.
    const std::string carried = request.method == "POST" && !request.body.empty()
                                    ? request.body
                                    : request.query.substr(0, request.query.find("&signature="));
    if (request.method != method || request.path != path || carried != parameters)
        return ::testing::AssertionFailure() << request.method << ' ' << request.path << ' ' << carried;
    return m_fake->signaturesMatched();
}

::testing::AssertionResult OrderTest::noSecretShown() const
{
    QStringList secrets{QString::fromLatin1(Key), QString::fromLatin1(Secret)};
    if (m_fake) {
        for (const testsupport::RecordedRequest& request : m_fake->requests()) {
            for (const char* name : {"Sign", "Authorization"}) {
                const auto it = request.headers.find(name);
                if (it != request.headers.end() && !it->second.empty())
                    secrets << QString::fromStdString(it->second).section(u' ', -1);
            }
            const std::size_t at = request.query.find("signature=");
            if (at != std::string::npos)
                secrets << QString::fromStdString(request.query.substr(at + 10));
        }
    }
    QStringList shown =
        testsupport::dayLogTexts(testsupport::DayLog::Main) + testsupport::dayLogTexts(testsupport::DayLog::Pump);
    shown << RequestErrorURL.get() << RequestErrorURLPump.get();
    for (const QString& text : shown)
        for (const QString& secret : secrets)
            if (!secret.isEmpty() && text.contains(secret))
                return ::testing::AssertionFailure() << text.toStdString() << " shows a secret";
    return ::testing::AssertionSuccess();
}

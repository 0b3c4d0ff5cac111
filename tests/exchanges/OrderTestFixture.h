#pragma once
// The order requests against the fake exchange: a program folder with the fake of one dialect, the database with the
// whole schema, the active exchange's keys, and recording fakes of the cancel's two bookkeeping hooks.

#include "ExchangeTestFixture.h"
#include "TempDatabase.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <string>
#include <vector>

class OrderTest : public ExchangeTest
{
protected:
    OrderTest();
    ~OrderTest() override;

    static constexpr const char* Key = "KEYk3y9";
    static constexpr const char* Secret = "SECRETs3cr3t";
    static QString name(testsupport::ExchangeDialect dialect);

    // The fake of the dialect with LTC/BTC, its name as the active exchange, the clock at the fake's time.
    testsupport::FakeExchange& exchange(testsupport::ExchangeDialect dialect);
    // An open LTC/BTC order on the fake (client id "c" + id).
    void addOpenOrder(const std::string& id, const std::string& side = "buy");
    // The HitBTC client id of an order in ORDERID_STRING.
    void addClientId(const QString& orderId, const QString& clientId);

    // The fake got exactly one request, with this method and path, carrying these parameters (the body of a POST
    // that has one, else the query without its signature), and its signature matched.
    ::testing::AssertionResult onlyRequestWas(const char* method, const char* path, const char* parameters) const;

    // Every log line (main and pump), RequestErrorURL of both modes: none holds the key, the secret or a signature
    // of a recorded request.
    ::testing::AssertionResult noSecretShown() const;

    // Calls of the two hooks: "pair|birza|id" and "id|pair|birza".
    QStringList m_trashed;
    QStringList m_openOrdersDeleted;
    testsupport::InstalledDatabase m_db;
};

#pragma once
// Order placement on a real database with the fake exchange of EXMO started: the pair LTC/BTC with a deposit, its
// prices and limits; the orders that passed all checks are read back from the fake's placements.

#include "../exchanges/ReferenceTestFixture.h"
#include "TextLiteral.h"

#include "trading/ordercreate/OrderCreateCall.h"

#include <QtCore/qstringlist.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class OrderCreateTest : public ReferenceTest
{
public:
    OrderCreateTest();
    ~OrderCreateTest() override;

    static inline const QString Pair = QStringLiteral("LTC/BTC");

    // The pair's rows on an exchange: VALUTNAYAPARA with DEPO 1000, the prices, the limits (wide), tick 6 and
    // step 3 digits where the exchange keeps a limits table.
    void pairRows(const QString& birza);
    // Starts the fake of another exchange in place of the first one.
    void switchExchange(testsupport::ExchangeDialect dialect) { startFake(dialect); }
    void sql(const QString& statement) { database().execute(statement); }
    // Digits of the pair's tick and step on EXMO.
    void digits(int tick, int step);
    // Sets [section] key in conf.conf.
    static void conf(QStringView section, QStringView key, QStringView value);

    // A typical order of the trading run on EXMO, long, every flag clear.
    static ordercreate::Inputs order(const QString& type, const QString& quantity, const QString& price);
    // Places the order as the first pass of a working period does (the lines told once are told again).
    static void place(const ordercreate::Inputs& in);
    // Places it again within the same working period, as the next pass does.
    static void placeAgain(const ordercreate::Inputs& in);

    // What one call sent (see sent()) and the main log lines it wrote.
    struct Placed
    {
        QStringList sent;
        QStringList lines;
    };
    Placed placeAndWatch(const ordercreate::Inputs& in);

    // "birza|symbol|type|quantity|price" of each placement the fake exchange received (the market types of Binance,
    // HitBTC and Kuna without a price).
    QStringList sent() const;
    int historyRows();
    QStringList pumpLines() const;
    // The main log lines that contain `text`.
    QStringList linesWith(const QString& text) const;
};

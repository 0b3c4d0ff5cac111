#pragma once
// A pair in short trading against the fake exchange: LTC/BTC on the active exchange with the whole order placement
// set up (OrderCreateTest), helpers for the short's rows and the long rows it is built from, the fake's orders, and
// the requests and lines a step left. Waits are instant; the bot runs.

#include "../trading/OrderCreateFixture.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <string>

class ShortFixture : public OrderCreateTest
{
protected:
    ShortFixture();
    ~ShortFixture() override;

    // Starts the fake of another exchange with the pair's rows on it.
    void useExchange(testsupport::ExchangeDialect dialect);

    // The short's base row (IDSHORT "7", bought 1 LTC at 100 for 100).
    void shortRow(const QString& price = QStringLiteral("100"));
    // An ORDERBUYSHORT row of the short: type "buy" or "sell", SELL "Нет" unless `sell`.
    void ladder(const QString& orderId, const QString& type, const QString& price, const QString& dateTime,
                bool sell = false, const QString& quantity = QStringLiteral("1"));
    // The pair's stored current buy and sell prices.
    void prices(const QString& buy, const QString& sell);
    QString ladderValue(const QString& column, const QString& orderId);
    int ladderRows(const QString& where = QStringLiteral("1=1"));

    // The fake's order of that id on LTC/BTC; status "open", "filled", "partly", "cancelled".
    void fakeOrder(const std::string& id, const std::string& side, const std::string& status,
                   const std::string& quantity = "1", const std::string& price = "100");
    // The fake refuses the cancel of that order.
    void refuseCancel(const std::string& id);
    // Requests whose path holds the fragment.
    std::size_t requestsTo(const char* fragment) const;
    // The status and cancel requests of the active exchange.
    std::size_t statusRequests() const;
    std::size_t cancelRequests() const;

    // Main log lines written since the last mark().
    void mark() { m_mark = logLines().size(); }
    QStringList newLines() const { return logLines().mid(m_mark); }
    // Figures text of an order of the short.
    QString shortFigures(const QString& orderId, const QString& kind);

    QString m_birza = QStringLiteral("EXMO");
    static inline const QString IdShort = QStringLiteral("7");

private:
    qsizetype m_mark = 0;
};

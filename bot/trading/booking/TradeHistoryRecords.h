#pragma once
// The records of an exchange's order or trade history of one pair, as the follow-up of partly filled buy orders
// reads them: one record per object of the answer, its values read by each exchange's documented member names
// (numbers bare or quoted, in any member order). No state beyond the reader: any thread.

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

#include "exchanges/orders/HitbtcOrders.h"

namespace tradehistory {

struct Record
{
    qint64 date = 0; // Unix seconds
    QString side;    // "buy" or "sell" (a record the exchange's filters reject reads "sell")
    QString orderId;
    QString quantity; // with "."
    QString price;    // with "."
    QString amount;   // in the quote currency, with "."
    // Binance: the order's own limit where `price` is what its fills cost; empty where `price` is the limit or the
    // exchange names the trade's own price.
    QString limitPrice;
    // The commission the trade names (EXMO) and its currency; both empty when it names none.
    QString commission;
    QString commissionCurrency;
    // What the commission took of the coins of `base`: 0 when it was taken in another currency; none when the trade
    // names no commission.
    std::optional<double> commissionOf(const QString& base) const;
};

// The pair's quantity and price digits (step and tick size), which Binance, HitBTC and Kuna values are cut to.
struct Digits
{
    int step = 8;
    int tick = 8;
};

// The commission the exchange took of an order's bought coins, as a trades answer names it per trade (EXMO's
// "commission_amount" and "commission_currency", Binance's "commission" and "commissionAsset"): the sum over the
// order's trades of what was taken in `base`, the bought currency (a commission taken in another currency takes
// nothing of the bought coins). None when a trade of the order does not name its commission and currency, or none of
// its trades is in the answer: the fee setting stands then. A trade that names no order id counts as the order's.
std::optional<double> baseCommission(const QString& answer, const QString& orderId, const QString& base);

class Reader
{
public:
    Reader(QString answer, const QString& birza, Digits digits);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // A record is left to read.
    bool hasMore() const;
    // The next record; none for a record that lacks one of its keys or whose number does not read (it is passed
    // over all the same). Call only while hasMore().
    std::optional<Record> next();

private:
    std::vector<std::optional<Record>> m_records; // in answer order
    std::size_t m_next = 0;
};

} // namespace tradehistory

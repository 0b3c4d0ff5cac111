#pragma once
// The records of an exchange's order or trade history of one pair, as the follow-up of partly filled buy orders
// reads them: one record per object of the answer, its values found by each exchange's own keys. The answer is
// kept once and read through a view that moves on record by record. No state beyond the reader: any thread.

#include <QtCore/qstring.h>

#include <optional>

namespace tradehistory {

struct Record
{
    qint64 date = 0;  // Unix seconds
    QString side;     // "buy" or "sell" (a record the exchange's filters reject reads "sell")
    QString orderId;
    QString quantity; // with "."
    QString price;    // with "."
    QString amount;   // in the quote currency, with "."
};

// The pair's quantity and price digits (step and tick size), which Binance, HitBTC and Kuna values are cut to.
struct Digits
{
    int step = 8;
    int tick = 8;
};

class Reader
{
public:
    Reader(QString answer, const QString& birza, Digits digits);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The answer still holds the exchange's record marker.
    bool hasMore() const;
    // The next record; none for a record that lacks one of its keys or whose number does not read (it is passed
    // over all the same). Call only while hasMore().
    std::optional<Record> next();

private:
    QString m_answer;
    QStringView m_rest; // the part of m_answer not read yet
    QString m_birza;
    Digits m_digits;
};

} // namespace tradehistory

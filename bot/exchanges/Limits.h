#pragma once
// The order limits and precisions of the active exchange's pairs: the limit columns of PRICEALLVALUTNAYAPARA and
// the exchange's own <EXCHANGE>_LIMITS table (YoBit has none), refreshed from the exchange's reference answer, and
// two small routines on the price rows. LimitsCriptovaluta runs on the main, trading and pump threads; one lock
// serialises whole refreshes. The others run on their caller's thread over their own query pair.

#include <QtCore/qstring.h>

#include <optional>

// Refreshes the limits of every pair of ArrayValutnayaPara when needed: unless LimitsForceUpdate is set, only while
// fewer pairs than listed were refreshed and the price rows lack limits; never while the start-up window shows.
// The answer is fetched and read first; the rows of the pairs it holds are then replaced in one transaction. A pair
// whose record is missing or not numeric keeps its old limits (one line per refresh names them).
void LimitsCriptovaluta(const QString& exchange);

// True when PRICEALLVALUTNAYAPARA has a row for the pair and exchange, and also after a database failure (so that
// no duplicate row is inserted). True without a read when neither the start-up window nor the pair settings window
// shows and the bot is stopped.
bool GetExistAllPriceValPair(const QString& pair, const QString& exchange);

// The quantity cut to the pair's quantity decimals and lowered by one step ("0.########"); "0" when nothing is
// left or the quantity is no number. YoBit, which has no limits table, counts 8 decimals.
QString GetPriceRazryadnost(const QString& quantity, const QString& pair, const QString& exchange);

namespace exchanges {

// One pair's limits as the refresh stores them (decimal texts with "."); the Binance-only columns stay empty for
// the other exchanges, the tick and step sizes for YoBit.
struct PairLimits
{
    QString minQuantity, maxQuantity, minPrice, maxPrice, minAmount, maxAmount;
    QString tickSize, stepSize; // normalised to 8 decimals where the exchange gives digits or short steps
    QString baseAssetPrecision, quotePrecision, binanceMinPrice, binanceMaxPrice, minQty, maxQty, minNotional;
};

// The pair's record ("BASE/QUOTE") in the exchange's reference answer; none when the answer is not whole, the record
// is missing, or a value is not numeric (an EXMO or Kuna precision outside 0 to 8 included).
std::optional<PairLimits> pairLimitsOf(QStringView exchange, const QString& answer, const QString& pair);

// The step of `digits` decimals as an 8-decimal text: 0 "1.00000000" ... 8 "0.00000001"; none outside 0 to 8.
std::optional<QString> stepOfDigits(int digits);

} // namespace exchanges

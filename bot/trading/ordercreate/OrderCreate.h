#pragma once
// OrderCreate: the one routine that places an order of any kind on the active exchange. One call checks the order,
// sends it and books it before it returns; callers judge a resend by the call's own outcome, never by the shared
// request-error state, which another thread may have written meanwhile.
// Runs on the caller's thread (trading thread, pump threads, windows); several calls may run at once.

#include <QtCore/qstring.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace exchanges {
struct PassOutcome;
}

// Flags a caller sets around its own calls. They belong to the calling thread: a pump thread's market sale must not
// let the trading thread's buy at price "0" past the zero check, nor may one thread's sell of a bought row be booked
// as another thread's.
// MarketOrderActive: the caller places a market order at price "0" (stop-loss or pump sale, BNB top-up).
inline thread_local bool MarketOrderActive = false;
// SellBoughtOrder: the next "sell" closes an already bought row (the re-purchase calls it ResellOrderBuyEnabled; it
// is this one flag).
inline thread_local bool SellBoughtOrder = false;
// SellTypeMinimal: a sell of a remainder below the exchange minimum; set by the sell rules, cleared by the booking
// of a sell. While it is set, sells skip the fee deduction.
inline thread_local bool SellTypeMinimal = false;
// SellFeeTaken: what the exchange's commission took of the bought coins, in the base currency, as the answer on the
// fill named it: the next sell of a bought row asks for its quantity less this instead of less the fee setting's
// share. Unset where no answer named it. Cleared, as the flags above, when a sell call ends.
inline thread_local std::optional<double> SellFeeTaken;
// OrderCreateOK: whether this thread's last OrderCreate call placed (and booked) its order; each caller reads it
// right after its own call.
inline thread_local bool OrderCreateOK = false;
// FundsRefusedBuys: this thread's buy calls (not a pump's) that the exchange refused for want of funds, counted, so
// that a caller tells its own call's refusal by the count moving. FundsRefusalQuiet: set by a caller whose pair
// already waits for funds, so that the same refusal again writes no line.
inline thread_local std::uint64_t FundsRefusedBuys = 0;
inline thread_local bool FundsRefusalQuiet = false;

void OrderCreate(const QString& InNameBirza, const QString& InValutnayaPara, const QString& InQuantity,
                 const QString& InPrice, const QString& InType, const QString& InOrderIDBuy,
                 const QString& InMaxProfitPriceSell, const QString& InNumberIDBD, const QString& InPosition,
                 bool InTypeMinimal, bool InTrailingUpdate, bool InPumpOrder, const QString& InTypePumpPotok,
                 bool UpdateTrailingStopPricePotok, bool InFirstSell, bool InManualAddShort, bool InActiveShortTrailing,
                 exchanges::PassOutcome* outcome = nullptr);

// A pump buy's sell order stands this many percent above the buy's price.
inline constexpr double PumpSellMarkupPercent = 0.85;

// Pairs of an exchange whose placed order the books could not take in this run of the program: the pair step
// places no new order for them until the program starts again, so a database that takes nothing more is not fed
// order after order. Any thread; one mutex guards the set.
void rememberBookingFailure(const QString& birza, const QString& pair);
bool bookingFailedBefore(const QString& birza, const QString& pair);
// Tests: forgets every pair.
void forgetBookingFailures();

// The help pages that the refusal lines link to.
inline constexpr QStringView ZeroOrderHelpUrl = u"https://en.wikipedia.org/wiki/Order_(exchange)#Limit_order";
inline constexpr QStringView BuyLimitHelpUrl = u"https://developers.binance.com/docs/binance-spot-api-docs/filters";

// The sell quantity cut to the free balance of the base currency (quantity, pair, exchange): QuantitySellFromBalance
// unless a test sets its own.
using QuantitySellFromBalanceHook =
    std::function<QString(const QString& quantity, const QString& pair, const QString& birza)>;
void setQuantitySellFromBalanceHook(QuantitySellFromBalanceHook hook);
QString GetQuantitySellFromBalance(const QString& quantity, const QString& pair, const QString& birza);

// The deposit check of the pair's open buys after a long sell (pair, exchange): cancels an open buy that would
// exceed the pair's fixed deposit: the re-purchase routines' check unless a test sets its own.
using CheckDepoOrdersBuyHook = std::function<void(const QString& pair, const QString& birza)>;
void setCheckDepoOrdersBuyHook(CheckDepoOrdersBuyHook hook);
void CheckDepoOrdersBuy(const QString& pair, const QString& birza);

#pragma once
// One call of OrderCreate as an object: the inputs, the values handed from phase to phase, and the phases in the
// order they run. Each phase that refuses the order logs its reason (where it has one) and ends the call.
// One object per call, on the caller's thread only.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>
#include <utility>

#include "trading/openorders/OpenOrdersTable.h"

namespace http {
struct RequestOutcome;
}
struct DbFailureSite;
struct EmulatedOrder;
namespace fb {
class Query;
}

namespace exchanges {
struct ResendLoop;
struct PassOutcome;
} // namespace exchanges

namespace ordercreate {

struct SentOrder;
struct TailValues;
struct BookingStep;
struct BookingStatement;
enum class Booked;
struct OrderBuyRow;

struct Inputs
{
    QString InNameBirza{};
    QString InValutnayaPara{};
    QString InQuantity{};
    QString InPrice{};
    QString InType{};
    QString InOrderIDBuy{};
    QString InMaxProfitPriceSell{};
    QString InNumberIDBD{};
    QString InPosition{};
    bool InTypeMinimal = false;
    bool InTrailingUpdate = false;
    bool InPumpOrder = false;
    QString InTypePumpPotok{};
    bool UpdateTrailingStopPricePotok = false;
    bool InFirstSell = false;
    bool InManualAddShort = false;
    bool InActiveShortTrailing = false;
};

// The message of a limit check: through AddLog when [log] `key` is "true", else a file-only line in `style`.
void limitLine(const QString& text, const QStringList& outside, QStringView style);
// A number in a message: "0.00000000" with ".".
QString amountText(double value);

// The inputs in their order as "name=value" lines joined by a carriage return, Booleans as "True" or "False".
QString callRecord(const Inputs& inputs);

// A sent order as the order journal keeps it: the inputs as they went out (after the checks changed price and
// quantity) and what the booking reads besides them, so that an order found later is booked as its answer would have
// booked it.
struct JournalRecord
{
    Inputs inputs;
    double buyAmount = 0;
    double maxProfitPercent = 0;
    QString strategy;
    bool sellBoughtOrder = false;
    bool sellTypeMinimal = false;
};
// callRecord's lines followed by the booking's own; the reader gives defaults for lines it does not find.
QString journalText(const JournalRecord& record);
JournalRecord readJournalText(const QString& text);

struct LookUp;

class Call : private Inputs
{
public:
    explicit Call(Inputs inputs) : Inputs(inputs), m_original(std::move(inputs)) {}
    // The call of an earlier request whose order a look-up found: only bookFound runs on it.
    explicit Call(const JournalRecord& record);
    void run();
    // Runs the call and judges it for the caller's resend loop: an order it placed and booked is a success whatever
    // its later requests met; otherwise the call failed when its own requests left this thread's error flag of its
    // mode set, with its own error text where the order request left one.
    exchanges::PassOutcome runJudged();
    // Books the found order as accepted, with the earlier request's figures and flags; the booking removes the
    // request's journal row.
    void bookFound(const LookUp& found, const QString& journalId);

private:
    enum class Outcome { GoOn, End, FailurePath };

    // Entry: cancelled-order guard, zero check, Internet wait, fixed-deposit guard; false ends the call.
    bool entryChecks();
    bool zeroCheck();
    bool waitInternet();
    bool fixedDepositGuard();
    // History row, nonce, symbol and currencies.
    void prepare();
    // The sell price and quantity rules; false ends the call.
    bool sellRules();
    // What a sell of a pump row may ask: what its buy bought less the commission its fills took (else the fee
    // setting's share), at most the account's free balance of the coin. None for any other sell.
    std::optional<double> pumpRowSale();
    // A pump row's market sale asks no more than pumpRowSale.
    void boundMarketSale();
    bool lossGuard();

    // The limit, price, deposit and balance checks and the announcements, in their order.
    Outcome checks();
    bool sellLimits();
    Outcome buyRules();
    bool buyGuards();
    bool sellGuards();
    void marketBuyAnnouncement();
    void marketStepCut();
    bool frozenPairRefused();

    // The six limits of the pair; false (after the forced refresh and its line) when one of them is 0.
    struct Limits
    {
        double minQuantity, maxQuantity, minPrice, maxPrice, minAmount, maxAmount;
    };
    bool readLimits(Limits& limits);
    void refreshOpenOrders();

    // Whether prices and quantities are cut to the pair's decimals on this exchange.
    bool cuts() const;
    // What the exchange's fee took of `quantity` bought coins: nothing where it takes its fee in the quote currency,
    // SellFeeTaken where the fill's answer named it (and it is less than the coins), else the fee setting's share.
    double feeOfBought(double quantity) const;
    QString sellTail() const;
    void balanceLine(int mode, const QString& currency);

    // The request to the exchange and what follows it; filled by the request, booking and closing steps.
    void request();
    // How the request went: accepted, refused (the failure path), or ended (the caller reads the error state).
    enum class Sent { Accepted, Refused, Ended };
    Sent send();
    Sent afterStatus(const http::RequestOutcome& outcome);
    // The order's fate is unknown: look it up before anything is booked or resent.
    Sent lookUpPlaced();
    // An earlier order of this pair and side left unsettled is looked up first; false ends the call.
    bool settleEarlier();
    // The journal row of this request, committed before it leaves; false (reported) when it could not be written.
    bool writeJournal();
    // The row goes once the answer settled the order; an unsettled order keeps it.
    void closeJournal();
    void accept(const QString& orderId);
    void debugLine() const;
    bool pumpState() const;
    SentOrder sentOrder() const;

    // The booking of an accepted order: limit orders (buy, sell) and market orders (market_sell, market_buy) in
    // their own files; any other type goes to the success end.
    void book();
    void bookBuy();
    void bookSell();
    void bookMarketSale();
    void bookMarketBuy();
    // Market orders: the fill price and amount, the trade answer of the accepted order, the sale's reports and the
    // pump buy's follow-up sell.
    struct MarketFill;
    MarketFill marketFill(bool sale);
    QString tradeAnswer(bool sale);
    exchanges::ResendLoop lookupLoop() const;
    void recheckBinanceTrade(QString& answer);
    void saleReports(const MarketFill& fill);
    // False when Stop or a manual action ended the sell's loop.
    bool pumpFollowUpSell(const MarketFill& fill);
    bool recordPumpEmulation(const MarketFill& fill);
    // After the sell of a bought row was booked: the bought-order notification (VK, Telegram, the sound "покупка")
    // and the fee remainder of the bought quantity as a MINIMAL row (not on YoBit) with its line and messages.
    // feeRemainder is false when the row's insert failed (reported): the call ends there like any failed booking.
    void boughtOrderNotice();
    bool feeRemainder();
    // A booking statement failed, or changed no row, after the exchange took the order (price and amount as the
    // booking used them): a limit order is cancelled on the exchange so that books and exchange agree, one line
    // names the order; the call ends without its closing steps and OrderCreateOK is false.
    void bookingFailed(const QString& price, const QString& amount);
    // The failure report of a booking statement: `line` (with its outside fragments) as the routine's own message
    // and, should a damaged database end the program at the repair question, the line naming the order first.
    DbFailureSite bookingSite(const QString& line, const QStringList& outside, const QString& price,
                              const QString& amount) const;
    // The line naming an order that the books do not hold: whether it was cancelled on the exchange.
    enum class Cancel { Cancelled, NotCancelled, Stopping, Market };
    void bookingLine(Cancel cancel, const QString& price, const QString& amount) const;
    // HitBTC's client order id recorded against the numeric one.
    void recordClientId() const;
    // The sell steps of a long position with a bought row: of the bought row, after a time-period cancel, after a
    // trailing-stop cancel. False when the booking failed (the call has ended).
    bool bookBoughtRowSell(double amount);
    bool bookTimeResell(double amount);
    bool bookTrailingResell(double sellPrice, double amount);
    // Runs one booking statement with its line; after a failure the order is dealt with (bookingFailed) and the
    // call has ended: false.
    bool bookStatement(const BookingStep& step);
    // runBooking with the order's journal row removed in the first booking transaction that commits: once the
    // order is in the books, a restart finds nothing left to settle.
    Booked bookWithJournal(BookingStatement statement, DbFailureSite site);
    void handPumpSell() const;
    bool emulated() const;
    // The ORDERBUY row of this order with the columns every booked row shares (amount and sale columns empty).
    OrderBuyRow bookedRow() const;
    // The order as the virtual order book of emulation records it; none outside emulation.
    std::optional<EmulatedOrder> emulatedOrder(const QString& side) const;
    TailValues tailValues(const QString& price, const QString& amount) const;
    // The ORDERBUYSHORT insert of this order (`type`, price and amount), its values read beforehand.
    std::function<void(fb::Query&)> shortInsert(const QString& type, const QString& price, const QString& amount) const;

    void failurePath();
    void priceStopAnnouncement();
    void refusalLines();
    // Binance: a sell of bought coins refused for want of them, where what the buy delivered was not learnt, goes
    // out once more for the free balance (never above the bought quantity, cut to the step), with one line. True
    // when it went out again: that call ended this one.
    bool freeBalanceSell();
    void smallerSell();
    void successEnd();
    void failureEnd();
    void closingSteps();

    QString BirzaSymbol;
    QString BaseCurrency;
    QString QuoteCurrency;
    QString OrderNonce;
    QString ServerOtvet;
    bool RequestAccepted = false;
    bool BuyPriceAboveStop = false;
    double BuyAmount = 0;
    double SellAmount = 0;
    QString OrderId;
    // HitBTC's client order id of the placed order ("" elsewhere).
    QString ClientOrderId;
    // The request's own outcome and the exchange time it left at, for the look-up.
    QString m_since;
    // The request's journal row ("" when none was written) and whether the order stays unsettled in it.
    QString m_journalId;
    bool m_unsettled = false;
    bool m_journalBooked = false; // a booking transaction removed the row
    // The pair's strategy when the call began (the trading run sets it per pair), read by the buy's booking.
    QString m_strategy;
    // The sell flags of a resumed call, as they stood when its request left.
    bool m_sellBoughtOrder = false;
    bool m_sellTypeMinimal = false;
    QString m_errorText;
    QString m_errorUrl;
    QString m_answer;
    // The inputs as the caller passed them, for the resend with a smaller quantity.
    Inputs m_original;
    // The call is the once-more sell for the free balance; and this call's sell went out once more so.
    bool m_freeBalanceTry = false;
    bool m_freeBalanceSent = false;
    double MaxProfitPercent = 0;

    // The sell quantity after the fee deduction and the sell price after the high-profit rule: what the sell
    // limits judge.
    double m_sellQuantity = 0;
    double m_sellPrice = 0;
    // From the request of a sell whose row the closing steps store until that row is in.
    std::optional<OpenOrdersPlacing> m_placing;
};

} // namespace ordercreate

#pragma once
// The exchanges of the end-to-end road: each one's set-up and what its two runs must leave behind.

#include "ProgramRoad.h"
#include "TextLiteral.h"

#include <ostream>

namespace e2e {

// What one exchange's road must leave behind, besides what every exchange must (see the test).
struct Expectations
{
    // Run 1: the buys placed at the fake and the stop-loss pair's seeded sell, "pair|side|price|quantity" (the fake's
    // open orders, sorted).
    QStringList openAfterRun1;
    // Run 2, after the fake filled the first buy wholly and the second one half: the fake's open orders, and the
    // state the half-filled buy is left in at the fake by the exchange's rules for part fills.
    QStringList openAfterRun2;
    std::string partlyFilledBuy;
    // "ОШИБКА" lines the road may write besides the start-up's (the exchange's own reactions).
    QStringList allowedErrors;

    // The books, the orders named by their placement at the fake ("b1", "b2": the buys of run 1 in order, "s1",
    // "s2": the limit sells of run 2, "m1": the stop-loss pair's market sale; its seeded orders "seeded-buy" and
    // "seeded-sell"), each list sorted. OPENORDERS is the copy of the fake's open orders that a pair step
    // reads before it places: the orders placed after a run's last reading are not in it yet.
    QStringList unreadAfterRun1;
    QStringList unreadAfterRun2;
    // After run 2: ORDERBUY "ORDERID|VALUTNAYAPARA|QUANTITY|SELL|ORDERIDSELL|ORDERPARTS", TRASH_ORDERS
    // "ORDERID|VALUTNAYAPARA|ORDER_EXECUTED|ORDER_NOT_ADD", MINIMAL "ORDERID|VALUTNAYAPARA|QUANTITY" and the BNB fee
    // rows "ORDERID|VALUTNAYAPARA|TYPEORDER" of the buys bought (where fees are paid in BNB).
    QStringList orderBuyAfterRun2;
    QStringList trashAfterRun2;
    QStringList minimalAfterRun2;
    QStringList bnbFeesAfterRun2;
    // In emulation, the virtual sell of the filled buy where it differs from the real one (a virtual fill names no
    // commission: the fee setting's share is taken); empty: the first of openAfterRun2.
    QString emulatedSell = {};
};

struct ExchangeCase
{
    e2e::ExchangeSetup setup;
    Expectations expect;
};

inline void PrintTo(const ExchangeCase& c, std::ostream* out)
{
    *out << c.setup.name.toStdString();
}

// Error lines of every start-up here: none. No service server is configured, which is no error: one plain line says
// that its settings and coin icons stay away.
inline const QStringList StartUpErrors{};

// The run after a fill finds the filled buy gone from the exchange's open orders before its own books follow: an
// ordinary fill, no error line.
inline const QStringList Discrepancy{};

// The third pair: stop loss and trailing stop on, a bought long whose sell is open at the fake.
inline const PairPlan StopLossPair{testsupport::S(u"XRP/BTC"), testsupport::S(u"умеренная"), true, true};

// Its sell, open at the fake until run 2 finds the bid below its stop.
inline const QString StopLossSell = testsupport::S(u"XRP/BTC|sell|0.001020|2.000");
// Run 2 cancels that sell (set aside as every cancelled order is) and sells the coins at market, booked on the row.
inline const QString StopLossRow = testsupport::S(u"seeded-buy|XRP/BTC|2.000|Да|m1|FALSE");
inline const QString StopLossTrash = testsupport::S(u"seeded-sell|XRP/BTC|FALSE|FALSE");

inline const ExchangeCase Exchanges[] = {
    {{testsupport::ExchangeDialect::Binance,
      testsupport::S(u"BINANCE"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      // The fee setting at 0.1 %, no fee paid in BNB; the exchange keeps 0.2 % of the bought coins.
      {{testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE"), testsupport::S(u"0.1")},
       {testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE_Taker"), testsupport::S(u"0")},
       {testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE_Maker"), testsupport::S(u"0")}},
      [](testsupport::FakeState& s) { s.commissionPercent = "0.2"; }},
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      // The filled buy's sell at +1 %, cut to the tick, of what its trades delivered (50.200 less 0.2 %), cut to the
      // step; the half-filled buy's rest cancelled, its bought part less its trade's commission sold.
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.099"), testsupport::S(u"LTC/BTC|sell|0.003521|0.285")},
      "cancelled",
      Discrepancy,
      // The stop-loss pair's step reads every open order after the last buy. The half-filled buy is cut to its
      // bought part (cancelled rest, ORDERPARTS, set aside twice and never to be booked again) and sold; what the
      // step leaves of the coins delivered is kept below the minimum.
      {},
      {},
      {testsupport::S(u"b1|ETH/BTC|50.200|Да|s1|FALSE"), testsupport::S(u"b2|LTC/BTC|0.286|Да|s2|TRUE"), StopLossRow},
      {testsupport::S(u"b2|LTC/BTC|FALSE|TRUE"), testsupport::S(u"b2|LTC/BTC|FALSE|TRUE"), StopLossTrash},
      {testsupport::S(u"b1|ETH/BTC|0.00060000"), testsupport::S(u"b2|LTC/BTC|0.00042700")},
      {},
      testsupport::S(u"ETH/BTC|sell|0.001005|50.149")}},
    {{testsupport::ExchangeDialect::Exmo,
      testsupport::S(u"EXMO"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // EXMO keeps eight quantity decimals; the sell carries the bought quantity less the fee.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.20080321"), testsupport::S(u"LTC/BTC|buy|0.003487|0.57355893"),
      StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.05020080"), testsupport::S(u"LTC/BTC|buy|0.003487|0.57355893")},
      "partly",
      Discrepancy,
      // A half-filled EXMO buy stays open and keeps its row, unsold; the fee leaves nothing over.
      {},
      {},
      {testsupport::S(u"b1|ETH/BTC|50.20080321|Да|s1|FALSE"), testsupport::S(u"b2|LTC/BTC|0.57355893|Нет||FALSE"),
       StopLossRow},
      {StopLossTrash},
      {},
      {}}},
    {{testsupport::ExchangeDialect::Hitbtc,
      testsupport::S(u"HITBTC"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // A part-filled HitBTC buy stays open; HitBTC takes its fee in the quote currency, so the sell carries the whole
     // bought quantity.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      Discrepancy,
      // The half-filled buy keeps its row; the sold buy leaves nothing below the minimum.
      {},
      {},
      {testsupport::S(u"b1|ETH/BTC|50.200|Да|s1|FALSE"), testsupport::S(u"b2|LTC/BTC|0.573|Нет||FALSE"), StopLossRow},
      {StopLossTrash},
      {},
      {}}},
    {{testsupport::ExchangeDialect::Yobit,
      testsupport::S(u"YOBIT"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false}},
      {}},
     // YoBit takes the quantities and prices as sent; a part-filled buy stays open, the sell carries the bought
     // quantity less the fee.
     {{testsupport::S(u"ETH/BTC|buy|0.00099650|50.17561465"), testsupport::S(u"LTC/BTC|buy|0.00348775|0.57343559")},
      {testsupport::S(u"ETH/BTC|sell|0.00100647|50.07526342"), testsupport::S(u"LTC/BTC|buy|0.00348775|0.57343559")},
      "partly",
      {},
      // YoBit's open orders are read per pair, each before its buy; the quantities go as sent, so the sale leaves
      // nothing below the step.
      {testsupport::S(u"b1"), testsupport::S(u"b2")},
      {},
      {testsupport::S(u"b1|ETH/BTC|50.17561465|Да|s1|FALSE"), testsupport::S(u"b2|LTC/BTC|0.57343559|Нет||FALSE")},
      {},
      {},
      {}}},
    {{testsupport::ExchangeDialect::Kuna,
      testsupport::S(u"KUNA"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // A part-filled Kuna buy stays open and is not sold until it is filled.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.074"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      {},
      // Kuna's open orders are read per pair, each before its buy: the stop-loss pair's reading leaves the buys out.
      {testsupport::S(u"b1"), testsupport::S(u"b2")},
      {},
      {testsupport::S(u"b1|ETH/BTC|50.200|Да|s1|FALSE"), testsupport::S(u"b2|LTC/BTC|0.573|Нет||FALSE"), StopLossRow},
      {StopLossTrash},
      {testsupport::S(u"b1|ETH/BTC|0.00050000")},
      {}}},
};

} // namespace e2e

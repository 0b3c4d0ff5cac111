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

// Error lines of every start-up here: no service server is configured, so its settings and coin icons stay away.
inline const QStringList StartUpErrors{testsupport::S(u"ОШИБКА! Адрес сервера Korvex не задан: настройки сервиса не загружены"),
                                testsupport::S(u"ОШИБКА! Не удалось получить данные об иконках криптовалют с сервера")};

// The run after a fill finds the filled buy gone from the exchange's open orders before its own books follow.
inline const QStringList Discrepancy{testsupport::S(u"ОШИБКА! По валютной паре ETH/BTC идет расхождение в открытых ордерх между БД и "
                                u"биржей. Будет сделана проверка открытых ордеров.")};

// The third pair: stop loss and trailing stop on, a bought long whose sell is open at the fake.
inline const PairPlan StopLossPair{testsupport::S(u"XRP/BTC"), testsupport::S(u"умеренная"), true, true};

// Its sell, open at the fake until run 2 finds the bid below its stop.
inline const QString StopLossSell = testsupport::S(u"XRP/BTC|sell|0.001020|2.000");

inline const ExchangeCase Exchanges[] = {
    {{testsupport::ExchangeDialect::Binance,
      testsupport::S(u"BINANCE"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      // The fee paid in BNB: its taker and maker rates.
      {{testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE"), testsupport::S(u"0")},
       {testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE_Taker"), testsupport::S(u"0.075")},
       {testsupport::S(u"core"), testsupport::S(u"Fee_BINANCE_Maker"), testsupport::S(u"0.075")}}},
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      // The filled buy's sell at +1 %, cut to the tick; the half-filled buy's remainder cancelled.
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.200")},
      "cancelled",
      Discrepancy}},
    {{testsupport::ExchangeDialect::Exmo,
      testsupport::S(u"EXMO"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // EXMO keeps eight quantity decimals; the sell carries the bought quantity less the fee.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.20080321"), testsupport::S(u"LTC/BTC|buy|0.003487|0.57355893"),
      StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.05020080")},
      "cancelled",
      Discrepancy}},
    {{testsupport::ExchangeDialect::Hitbtc,
      testsupport::S(u"HITBTC"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // A part-filled HitBTC buy stays open; the sell carries the bought quantity less the fee, cut to the step.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.149"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      Discrepancy}},
    {{testsupport::ExchangeDialect::Kuna,
      testsupport::S(u"KUNA"),
      {{testsupport::S(u"ETH/BTC"), testsupport::S(u"умеренная"), false, false}, {testsupport::S(u"LTC/BTC"), testsupport::S(u"агрессивная"), true, false},
       StopLossPair},
      {}},
     // A part-filled Kuna buy stays open and is not sold until it is filled.
     {{testsupport::S(u"ETH/BTC|buy|0.000996|50.200"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573"), StopLossSell},
      {testsupport::S(u"ETH/BTC|sell|0.001005|50.074"), testsupport::S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      {}}},
};

} // namespace e2e

#pragma once
// The fake exchange's state as the fake_exchange command reads it from its market file and shows it on its control
// port, and the names its control port takes.

#include "FakeExchange.h"

#include <QJsonObject>

#include <optional>
#include <string>

namespace testsupport::fakeserver {

// The state of a fresh fake_exchange: the default pairs and coins until 11 pairs, every currency with a balance
// (zero for the added coins), the exchange's clock at the machine's.
FakeState startState();

// Takes the market file's members into the state: "pairs" (each with base, quote and any FakePair member),
// "tickers", "balances" replace what the state has; "commissionPercent", "commissionAsset", "checkFunds" set theirs.
// Every currency of a pair is listed, with a zero balance where the file gives none. The error when a member is
// not of its kind.
std::optional<std::string> applyMarket(const QJsonObject& market, FakeState& state);

QJsonObject stateJson(const FakeState& state);
QJsonObject requestJson(const RecordedRequest& request, RequestKind kind);

std::optional<ExchangeDialect> dialectNamed(const std::string& name);
std::string dialectName(ExchangeDialect dialect);
std::optional<FakeLayout> layoutNamed(const std::string& name);
std::optional<FakePlacement> placementNamed(const std::string& name);

} // namespace testsupport::fakeserver

#pragma once
// Yobit's requests. Its unsigned GET reports an error status by the status line alone and asks at start-up whether
// to go on (exchanges::publicGet). Any thread.

#include <QtCore/qstring.h>

#include <optional>

namespace http {
struct RequestOutcome;
}

// The body of a GET of the public address URL (an endpoint-table entry plus its query), "" after a failure.
// `outcome`, when given, receives this call's own result.
QString GetResponceToServerYOBIT(const QString& URL, http::RequestOutcome* outcome = nullptr);

// The fee in percent that YoBit's public info states for the pair ("BASE/QUOTE"): its "pairs" entry's "fee",
// a number or a text of one. None when the answer is no whole JSON or names no such fee.
std::optional<double> yobitPairFee(const QString& infoAnswer, const QString& pair);
// The same asked of the exchange (one GET of the info address); none after a failure.
std::optional<double> GetPairFeeYOBIT(const QString& pair);

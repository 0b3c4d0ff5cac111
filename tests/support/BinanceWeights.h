#pragma once
// Binance's documented request weights, as the fake exchange counts them: the exchange's own table, kept apart from
// the program's so that a figure the program gets wrong shows up against it.

#include <optional>
#include <string>

namespace testsupport {

// The documented weight of one request to Binance's spot API by method, path ("/api/v3/openOrders") and query as
// sent; nothing for an endpoint the table does not list.
std::optional<int> binanceDocumentedWeight(const std::string& method, const std::string& path,
                                           const std::string& query);

} // namespace testsupport

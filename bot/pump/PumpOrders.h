#pragma once
// The rows of the pump orders window: the pump buys (ORDERBUYPUMP) of an exchange, newest exchange time first.
// GUI thread (the window's own query pair).

#include <optional>

#include "database/accessors/TextRows.h"

class QString;

// None after a failed read, which took the database-error path and showed the data-error box.
std::optional<TextRows> readPumpOrders(const QString& exchange);

#pragma once
// Readers of the short routines that must tell a failure from an empty answer: a failed read leaves the caller's
// out text unchanged, while no row gives the routine's default. Built on the accessor frame (database/Accessor.h).
// Any thread.

#include "database/Accessor.h"

#include <functional>
#include <optional>

namespace shortreads {

// Field 0 of the first row into `value` (none for Null or no row); false after a failure.
bool readField(const accessor::Definition& def, accessor::Params params, std::optional<QString>& value);

// The sum of field 0 over the rows: `count` gives their number, then `select` reads that many (fewer end the sum),
// a Null adding 0; `eachRow` runs for every row read. Empty after a failure. A text that is no number throws
// numbers::NumberFormatError.
std::optional<double> readSum(const accessor::Definition& count, const accessor::Definition& select,
                              accessor::Params params, const std::function<void()>& eachRow = {});

// A stored amount or price: "." or "," as separator; the empty text counts 0.
double amount(const QString& text);

} // namespace shortreads

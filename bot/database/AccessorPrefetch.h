#pragma once
// The rows a PrefetchScope of this thread holds for one accessor call (see Accessor.h); used by the readers.

#include "database/Accessor.h"

namespace accessor::prefetch {

// The rows of the call's key, loaded set-wise when needed; none when the call is not covered (no scope, no set-wise
// form, a band pair, a key the rows cannot tell, a failed or too often repeated load): the reader runs its statement.
const std::vector<Row>* rowsOf(const Definition& def, Params params, QStringView threadName);

// A key as the database compares it: WIN1251 texts equal up to trailing blanks. Outside ASCII the parameter's
// transliteration could differ from the stored text: none then, and the key is left to its own statement.
std::optional<QStringView> keyView(QStringView value);

} // namespace accessor::prefetch

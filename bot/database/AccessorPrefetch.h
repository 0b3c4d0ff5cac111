#pragma once
// The rows a PrefetchScope of this thread holds for one accessor call (see Accessor.h); used by the readers.

#include "database/Accessor.h"

namespace accessor::prefetch {

// The rows of the call's key, loaded set-wise when needed; none when the call is not covered (no scope, no set-wise
// form, a band pair, a key the rows cannot tell, a failed or too often repeated load): the reader runs its statement.
const std::vector<Row>* rowsOf(const Definition& def, Params params, QStringView threadName);

} // namespace accessor::prefetch

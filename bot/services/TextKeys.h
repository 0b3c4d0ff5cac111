#pragma once
// Hash and equality over text views, for standard tables keyed by QString: a look-up by view builds no string.

#include <QtCore/qhashfunctions.h>
#include <QtCore/qstringview.h>

#include <cstddef>

namespace textkeys {

// Not noexcept on purpose: the standard tables then keep each key's hash beside it, so a look-up walks a bucket by
// the stored hashes instead of hashing every text it passes.
struct Hash
{
    using is_transparent = void;
    std::size_t operator()(QStringView text) const { return qHash(text); }
};

struct Equal
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

} // namespace textkeys

#pragma once
// The game's integers are 16-bit and trap on overflow instead of wrapping.
#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace sg {

inline int16_t Check16(long v) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        throw GameError("Dépassement de capacité");
    return static_cast<int16_t>(v);
}
inline int16_t add16(long a, long b) { return Check16(a + b); }
inline int16_t sub16(long a, long b) { return Check16(a - b); }
inline int16_t mul16(long a, long b) { return Check16(a * b); }

}  // namespace sg

#pragma once
// Booleans, two-bit fields and parameter modes packed in the flag bytes of node records.

#include <cstdint>

namespace Vornik::QuelmCpu {

// The flag bytes A and B of the node records pack booleans, two-bit fields and parameter
// modes; every family parser reads them with these.

inline bool flagBit(uint8_t flags, uint32_t index)
{
    return ((flags >> index) & 1u) != 0;
}

// Two flag bits from `first` on.
inline uint32_t flagField(uint8_t flags, uint32_t first)
{
    return (flags >> first) & 3u;
}

// A parameter mode kept as one flag bit per mode: `one` set = 1 (constant), `two` set = 2
// (function), neither = 0 (default).
inline uint32_t flagMode(uint8_t flags, uint8_t one, uint8_t two)
{
    return (flags & one) ? 1u : (flags & two) ? 2u : 0u;
}

} // namespace Vornik::QuelmCpu

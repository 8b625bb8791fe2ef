#pragma once
// The content ids of compiled assemblies: deterministic from the bytes, or from the clock.

#include <cstddef>
#include <cstdint>

namespace Zelk::Cooker::Detail {

// The content-id constant of every compiled assembly this program writes: the seed of the
// deterministic content id and the mask of the clock-based one. Never change it: equal content
// must keep giving equal ids across versions.
inline constexpr uint32_t ContentIdConstant = 0x5EC0A11Du;

// MurmurHash3, x86 32-bit variant (public algorithm); the length mixed in is `length` as uint32.
uint32_t murmurHash3x86_32(const void* data, size_t length, uint32_t seed);

// Deterministic content id: the hash of the finished buffer (header and section table still zero).
uint32_t deterministicContentId(const void* data, size_t length);

// Content id of a non-deterministic cook: (seconds + a draw of the process-wide uid counter)
// XOR the constant.
uint32_t clockContentId();

} // namespace Zelk::Cooker::Detail

#pragma once
// SpookyHash V2, the 128-bit non-cryptographic hash of shader cache keys, one-shot and incremental.

#include <cstddef>
#include <cstdint>

namespace Zelk::ColorManagement {

// SpookyHash V2 (Bob Jenkins' public 128-bit non-cryptographic hash), one-shot and
// incremental; feeding a message in pieces gives the one-shot result.
class SpookyHash
{
public:
    static void hash128(const void* message, size_t length, uint64_t& hash1, uint64_t& hash2);
    static uint32_t hash32(const void* message, size_t length, uint32_t seed);

    void init(uint64_t seed1, uint64_t seed2);
    void update(const void* message, size_t length);
    void final(uint64_t& hash1, uint64_t& hash2) const;

private:
    static constexpr size_t NumVars = 12;
    static constexpr size_t BlockSize = NumVars * 8; // 96
    static constexpr size_t BufSize = 2 * BlockSize; // 192

    static void shortHash(const void* message, size_t length, uint64_t& hash1, uint64_t& hash2);

    uint64_t m_data[2 * NumVars] = {};
    uint64_t m_state[NumVars] = {};
    size_t m_length = 0;
    size_t m_remainder = 0;
};

} // namespace Zelk::ColorManagement

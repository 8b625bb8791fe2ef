// MD5, for the content hashes that formats of others ask for (never for security).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Zelk::Core {

using Md5Digest = std::array<std::uint8_t, 16>;

// The state MD5 starts from, before the first block.
inline constexpr std::array<std::uint32_t, 4> md5InitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// MD5's block function (RFC 1321, 3.4) over one 64-byte block, its words little-endian: for
// formats that pad the last block their own way.
void md5Block(std::array<std::uint32_t, 4>& state, const std::uint8_t* block);

// The state words as digest bytes, little-endian.
Md5Digest md5StateBytes(const std::array<std::uint32_t, 4>& state);

// The MD5 digest of the bytes, MD5's own padding included.
Md5Digest md5(const void* data, std::size_t size);

// The MD5 digest of bytes given in pieces (a file read a buffer at a time): the pieces' digest
// is that of their concatenation.
class Md5Stream
{
public:
    void add(const void* data, std::size_t size);
    // The digest of what was added; the stream is done.
    Md5Digest finish();

private:
    std::array<std::uint32_t, 4> m_state = md5InitialState;
    std::uint8_t m_block[64] = {};
    std::size_t m_filled = 0;
    std::uint64_t m_size = 0;
};

} // namespace Zelk::Core

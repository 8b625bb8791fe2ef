#include "linker/dyncl/shaders/ContainerChecksum.h"

#include "core/digest/Md5.h"

#include <array>
#include <cstring>

namespace Dyx::Linker::Detail::DynCl {

namespace {

void putChecksumWord(uint8_t* p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

void containerChecksum(uint8_t out[16], const uint8_t* data, uint32_t n)
{
    auto state = Zelk::Core::md5InitialState;
    const uint32_t bits = n * 8u;
    const uint32_t tail = n % 64;
    const uint32_t k = (bits >> 2) | 1;
    for (uint32_t offset = 0; offset < n - tail; offset += 64)
        Zelk::Core::md5Block(state, data + offset);
    const uint8_t* rest = data + (n - tail);
    std::array<uint8_t, 64> block{};
    if (tail < 56) {
        // One final block: the bit count, the tail, 0x80, zeros, k.
        putChecksumWord(block.data(), bits);
        if (tail > 0)
            std::memcpy(block.data() + 4, rest, tail);
        block[4 + tail] = 0x80;
        putChecksumWord(block.data() + 60, k);
        Zelk::Core::md5Block(state, block.data());
    } else {
        // The tail with 0x80 fills one block; the counts take a second.
        std::memcpy(block.data(), rest, tail);
        block[tail] = 0x80;
        Zelk::Core::md5Block(state, block.data());
        block.fill(0);
        putChecksumWord(block.data(), bits);
        putChecksumWord(block.data() + 60, k);
        Zelk::Core::md5Block(state, block.data());
    }
    const Zelk::Core::Md5Digest digest = Zelk::Core::md5StateBytes(state);
    std::memcpy(out, digest.data(), digest.size());
}

} // namespace Dyx::Linker::Detail::DynCl

/*
 * Converts old gradient keys during layout instead of ahead of it: the constructor works out the
 * output size from mode and key count, and fill reads the source bytes later. The source must
 * therefore stay readable until fill has run. The two size functions and fill describe the same
 * key shapes and have to change together.
 */
#include "linker/records/GradientFiller.h"

#include "linker/output/PieceWriter.h"

#include <cstring>

namespace Dyx::Linker::Detail {

DecodePreV8GradientData::DecodePreV8GradientData(const uint8_t* source, bool colour, uint32_t mode, uint32_t keyCount)
    : m_source(source)
    , m_keyCount(keyCount)
    , m_mode(mode & 3)
    , m_size(uint64_t(keyCount) * outputKeySize(colour, mode & 3))
    , m_colour(colour)
{
}

uint64_t DecodePreV8GradientData::sourceKeySize(bool colour, uint32_t mode)
{
    const uint64_t c = colour ? 1 : 0;
    if (mode >= 2)
        return 4 + (colour ? 16 : 4) + (mode == 3 ? 4 : 0);
    return 2 + 2 + 2 * c + (mode == 1 ? 2 : 0);
}

uint64_t DecodePreV8GradientData::outputKeySize(bool colour, uint32_t mode)
{
    const uint64_t c = colour ? 1 : 0;
    if (mode >= 2)
        return (2 + 3 * c + (mode == 2 ? 1 : 0)) * 4;
    return 2 * c + 4 + (mode == 0 ? 2 : 0);
}

bool DecodePreV8GradientData::equals(const PieceFillBase&) const
{
    return false;
}

// Only the source address and the mode are mixed in; since equals is false throughout, a collision
// cannot merge two pieces.
uint64_t DecodePreV8GradientData::hash() const
{
    const uint64_t position = reinterpret_cast<uint64_t>(m_source);
    uint8_t positionBytes[8];
    for (int i = 0; i < 8; ++i)
        positionBytes[i] = uint8_t(position >> (8 * i));
    const uint8_t modeBytes[4] = {uint8_t(m_mode), uint8_t(m_mode >> 8), uint8_t(m_mode >> 16), uint8_t(m_mode >> 24)};
    return hashCombine(hashCombine(0, fnv1a(positionBytes, 8)), fnv1a(modeBytes, 4));
}

void DecodePreV8GradientData::fill(PieceWriter& writer) const
{
    writer.reserve(m_size);
    uint8_t* out = writer.skip(m_size);
    const uint8_t* in = m_source;
    const bool wide = m_mode >= 2;
    // Position and value bytes are copied bit for bit.
    const uint64_t kept = wide ? 4 + (m_colour ? 16 : 4) : 2 + (m_colour ? 4 : 2);
    for (uint32_t key = 0; key < m_keyCount; ++key) {
        std::memcpy(out, in, kept);
        out += kept;
        in += kept;
        // A colour key in mode 0 grows from 6 to 8 bytes; one in mode 3 shrinks from 24 to 20,
        // because only the input pointer passes its last field.
        if (m_mode == 0 || m_mode == 2) {
            const uint64_t extra = wide ? 4 : 2;
            std::memset(out, 0, extra);
            out += extra;
        } else {
            in += wide ? 4 : 2;
        }
    }
}

} // namespace Dyx::Linker::Detail

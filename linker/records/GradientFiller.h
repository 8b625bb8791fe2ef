#pragma once
// Gradient keys of older assemblies rewritten in the current layout when laid out.

#include "linker/output/Piece.h"

#include <cstdint>

namespace Dyx::Linker::Detail {

// Gradient keys of assemblies before format version 8, rewritten in the current layout
// while the buffer is laid out. Modes 0 and 1 have 16-bit keys, 2 and 3 32-bit keys; the
// even modes gain a zero extra field, the odd modes drop their trailing field.
class DecodePreV8GradientData : public PieceFillBase
{
public:
    DecodePreV8GradientData(const uint8_t* source, bool colour, uint32_t mode, uint32_t keyCount);

    static uint64_t sourceKeySize(bool colour, uint32_t mode);
    static uint64_t outputKeySize(bool colour, uint32_t mode);

    uint64_t size() const override { return m_size; }
    // Never equal: two gradient pieces are not merged.
    bool equals(const PieceFillBase& other) const override;
    uint64_t hash() const override;
    void fill(PieceWriter& writer) const override;

private:
    const uint8_t* m_source;
    uint32_t m_keyCount;
    uint32_t m_mode;
    uint64_t m_size;
    bool m_colour;
};

} // namespace Dyx::Linker::Detail

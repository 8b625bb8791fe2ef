#pragma once
// What every node record carries besides its kind's fields, and the reader of its common tail.

#include "platform/quelm_engine/src/image/StorageFormat.h"
#include "platform/quelm_engine/src/records/ParameterRecord.h"

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// What every node record carries besides its kind's own fields. The family parsers fill
// depth and tiling from the flag bits of their layout and read the common tail.
struct NodeHeader {
    uint32_t index = 0;          // linked node number (also the profiling index)
    uint8_t kind = 0;
    bool color = false;          // bit 0 of the kind
    uint32_t depth = 0;          // 0-3: gray 0-1 Gray16, 2-3 GrayF32; colour 0 RGBA8, 1-3 RGBAF32
    uint32_t tiling = 3;         // 1 horizontal, 2 vertical, 3 both, 0 none

    // Common tail: the node's parameter function (header bit 16) and four copied u16 (bit 17).
    bool hasFunction = false;
    FunctionRef function;
    bool hasTailWords = false;
    std::array<uint16_t, 4> tailWords{};
    // Tail with pair: the pixel-size pair (Cx, Cy); default (1, 1).
    ParameterRecord pixelSize;

    StorageFormat storage() const
    {
        if (color)
            return depth == 0 ? StorageFormat::RGBA8 : StorageFormat::RGBAF32;
        return depth <= 1 ? StorageFormat::Gray16 : StorageFormat::GrayF32;
    }
};

// Reads the common tail: records with header bit 16 carry the node's function, bit 17 four
// u16. Which header bits those are in a record's flag bytes is the caller's (its layout).
bool readCommonTail(RecordReader& reader, bool hasFunction, bool hasTailWords, NodeHeader& header);
// The common tail, then the pixel-size pair of mode m (1 two floats, 2 a function).
bool readTailWithPair(RecordReader& reader, bool hasFunction, bool hasTailWords, uint32_t pairMode,
                      NodeHeader& header);

} // namespace Vornik::QuelmCpu

#pragma once

// Runs an operation list of the dynamic code compiler (before register allocation) with
// the lane semantics of the SSE instructions each operation becomes: packed arithmetic on
// all four lanes, loads that fill `width` lanes and clear the others, CVTTPS2DQ's
// 0x80000000 for out-of-range values, MINPS/MAXPS and CMPPS NaN rules. Tests use it to
// check what translations and lowerings compute without generating code.

#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/Operation.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace LinkerTest {

using Lanes = std::array<uint32_t, 4>;

// A texture as the CPU sampling code reads it: the item fields and the tiled texels.
struct EvaluatorItem {
    float width = 0;
    float height = 0;
    std::array<uint32_t, 4> masks{};  // (size - 1) per axis: x, y, x, y
    uint32_t rowShift = 0;            // shift of the tile-row bits of y
    std::vector<uint8_t> texels;
};

struct EvaluatorMemory {
    // Slots address words as the engine's slot block does: packed slot (index, lane) is
    // word index + lane of its region.
    std::map<uint32_t, uint32_t> inputs;      // MemInput, by word
    std::map<uint32_t, Lanes> parameters;     // MemParameter, by uid: component words
    std::map<uint32_t, uint32_t> tables[3];   // MemTable7-9, by word
    uint32_t seed = 0;
    std::map<uint32_t, uint32_t> outputs;     // MemOutput, by slot (lane 0 of width-1 stores)
    std::vector<EvaluatorItem> items;
};

struct EvaluationResult {
    bool completed = false;
    std::string error;
    uint64_t steps = 0;
};

// Runs ops; constants are the compile unit's entries (pool loads name an entry). An
// operation the SSE backend cannot emit for the target (sse41: SSE4.1 present) is an
// error, and so is running more than maxSteps operations (a loop that does not end).
EvaluationResult evaluateOperations(std::span<const Dyx::Linker::Detail::DynCl::Operation> ops,
                                    std::span<const Dyx::Linker::Detail::DynCl::ConstantEntry> constants,
                                    EvaluatorMemory& memory, bool sse41, uint64_t maxSteps = 1u << 26);

float asFloat(uint32_t bits);
uint32_t asBits(float value);

} // namespace LinkerTest

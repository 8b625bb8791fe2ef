#pragma once
// The engine bytecode of one dynamic value with its flags, inputs and format version.

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <string>

namespace Zelk::Cooker::Detail {

// The engine bytecode of one dynamic value, as the bytecode writer leaves it.
struct DynamicProgram
{
    // Flag bits of a program.
    enum Flags : std::uint8_t {
        ReadsRandomSeed = 1, // the node that writes it carries the random-seed flag (64)
        Volatile = 2,        // a cached map of inherited values holding it is stale
    };

    // The instruction stream; its first 16-bit little-endian word counts the instructions.
    std::string code;
    std::uint8_t flags = 0;
    // Uids of the engine inputs that the program reads.
    boost::container::small_vector<std::uint32_t, 4> inputs;
    // The assembly format version the program needs.
    std::uint32_t formatVersion = 0;

    // The number of instructions (the first word of code); 0 for an empty code.
    std::uint16_t instructionCount() const;
};

} // namespace Zelk::Cooker::Detail

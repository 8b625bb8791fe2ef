#pragma once
// The header of a linked buffer, read for vornik-graph's dumps.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace VornikGraph {

// The header of a linked buffer as the engine reads it; offsets are from the buffer's start.
struct LinkedHeader
{
    struct Output
    {
        std::uint32_t uid = 0;
        std::uint16_t format = 0;
        std::uint8_t flags = 0;
        std::uint8_t kind = 0;
        std::uint32_t node = 0;
    };
    struct OpenInput
    {
        std::uint32_t type = 0;
        std::uint32_t users = 0;
        std::uint32_t slot = 0;
        std::uint32_t uid = 0;
        std::vector<std::uint32_t> nodes;
    };

    std::uint32_t platform = 0;
    std::vector<Output> outputs;
    std::vector<std::uint32_t> records;
    std::uint32_t target = 0;
    std::uint32_t inputBlockSize = 0, inputBlock = 0;
    std::uint32_t codeSize = 0, code = 0;
    std::uint32_t poolSize = 0, pool = 0;
    std::uint32_t tailCount = 0, tailOffsets = 0, tailStart = 0;
    std::vector<std::uint32_t> dependencies;
    std::vector<std::uint32_t> nodeInfo;
    std::uint32_t parameterWordsLog2 = 0;
    std::vector<OpenInput> openInputs;
    // Bytes of the header, up to the end of the open inputs.
    std::uint32_t headerSize = 0;
};

// True when the bytes start with a linked buffer's magic (142 in the low 10 bits).
bool looksLinked(const std::string& bytes);

// Reads the header; every field and piece it names must lie inside the bytes, else the
// error names the first one that does not.
std::optional<LinkedHeader> readLinkedHeader(const std::string& bytes, std::string& error);

// The stable text dump of vornik-graph inspect (tools/vornik-graph/README.md).
void dumpLinkedBuffer(const std::string& bytes, const LinkedHeader& header, std::ostream& out);

} // namespace VornikGraph

#pragma once

#include "quelm/QuelmEngineApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QuelmEngineTest {

struct NodePlan {
    uint8_t kind = 12;
    uint8_t sizeByte = 0;
    std::vector<uint32_t> dependencies;
};

struct OutputPlan {
    uint32_t uid = 0;
    uint16_t format = 0;
    uint8_t flags = 0;
    uint8_t kind = 0;
    uint32_t node = 0;
};

struct InputPlan {
    uint32_t uid = 0;
    uint32_t type = 0;
    uint16_t slot = 0;
    std::vector<uint32_t> users;
    bool manyUsers = false;
};

// What a linked buffer holds, in the terms of its header.
struct LinkedBufferPlan {
    uint32_t platform = QuelmEngineID_Sse2Cpu;
    uint32_t target = QUELM_TARGET_WORD(1, 0x103);
    std::vector<OutputPlan> outputs;
    std::vector<NodePlan> nodes;
    std::vector<InputPlan> inputs;
    std::vector<uint32_t> inputBlock;
    std::vector<uint8_t> code;
    std::vector<uint32_t> pool;
    std::vector<std::vector<uint8_t>> tail;
    uint8_t parameterWordsLog2 = 2;
};

// Offsets of the header fields in a built buffer, so that a test can damage one.
struct LinkedLayout {
    std::size_t outputTable = 0;
    std::size_t nodeTable = 0;
    std::size_t target = 0;
    std::size_t inputBlockSize = 0;
    std::size_t codeSize = 0;
    std::size_t poolSize = 0;
    std::size_t tailCount = 0;
    std::size_t dependencyList = 0;
    std::size_t nodeInfo = 0;
    std::size_t parameterWordsLog2 = 0;
    std::size_t inputTable = 0;
    std::size_t headerEnd = 0;
    std::vector<std::size_t> nodeRecords;
};

struct LinkedBuffer {
    std::vector<uint8_t> bytes;
    LinkedLayout layout;

    void putU16(std::size_t offset, uint16_t value);
    void putU32(std::size_t offset, uint32_t value);
    uint32_t u32(std::size_t offset) const;
};

// Lays the buffer out as the linker does: the header, then node records, input block,
// code, pool and tail offset table at their alignments, then the 64-aligned tail data.
LinkedBuffer buildLinkedBuffer(const LinkedBufferPlan& plan);

// Three nodes (colour uniform -> blur, and a value processor), three outputs and five
// open inputs of different types, native code, a pool and two tail pieces.
LinkedBufferPlan samplePlan();

} // namespace QuelmEngineTest

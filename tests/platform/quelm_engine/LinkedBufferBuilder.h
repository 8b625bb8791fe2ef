#pragma once
// Linked buffers built from a plan of nodes, inputs and outputs, for the CPU engine's tests.

#include "quelm/QuelmEngineApi.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace QuelmEngineTest {

struct NodePlan {
    NodePlan(uint8_t kind = 12, uint8_t sizeByte = 0, std::vector<uint32_t> dependencies = {}, uint8_t flagsA = 0,
             uint8_t flagsB = 0, std::vector<uint8_t> body = {})
        : kind(kind), sizeByte(sizeByte), dependencies(std::move(dependencies)), flagsA(flagsA), flagsB(flagsB),
          body(std::move(body))
    {
    }

    uint8_t kind;
    uint8_t sizeByte;
    std::vector<uint32_t> dependencies;
    uint8_t flagsA;
    uint8_t flagsB;
    // The record after its 4 header bytes; empty writes one zero word.
    std::vector<uint8_t> body;
};

// A piece reference inside a record body: the word at bodyOffset of node's body receives
// the buffer offset of piece (an index into LinkedBufferPlan::pieces).
struct PieceSlot {
    std::size_t node = 0;
    std::size_t bodyOffset = 0;
    std::size_t piece = 0;
};

// Little-endian appends for record bodies and pieces.
void appendU8(std::vector<uint8_t>& bytes, uint8_t value);
void appendU16(std::vector<uint8_t>& bytes, uint16_t value);
void appendU32(std::vector<uint8_t>& bytes, uint32_t value);
void appendF32(std::vector<uint8_t>& bytes, float value);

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
    // Pieces placed after the node records, 4-aligned, and the record words that name them.
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<PieceSlot> pieceSlots;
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
    std::vector<std::size_t> pieces;
};

struct BuiltLinkedBuffer {
    std::vector<uint8_t> bytes;
    LinkedLayout layout;

    void putU16(std::size_t offset, uint16_t value);
    void putU32(std::size_t offset, uint32_t value);
    uint32_t u32(std::size_t offset) const;
};

// Lays the buffer out as the linker does: the header, then node records, input block,
// code, pool and tail offset table at their alignments, then the 64-aligned tail data.
BuiltLinkedBuffer buildLinkedBuffer(const LinkedBufferPlan& plan);

// Three nodes (colour uniform -> blur, and a value processor of one component), three
// outputs and five open inputs of different types, native code, a pool and two tail pieces.
// Every record is one the engine's parsers accept.
LinkedBufferPlan samplePlan();

} // namespace QuelmEngineTest

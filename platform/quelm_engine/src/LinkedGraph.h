#pragma once
// A validated linked buffer: the engine's copy of the bytes and the header decoded from it.

#include "platform/quelm_engine/src/AlignedBytes.h"
#include "platform/quelm_engine/src/EngineError.h"

#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu {

// Offset and length of a piece inside the linked buffer.
struct LinkedPiece {
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct LinkedOutput {
    uint32_t uid = 0;
    uint16_t format = 0;     // image outputs: bits 0-3 mipmap count, bits 4-11 pixel format code
    uint8_t flags = 0;       // 0x80: dynamic output size
    uint8_t kind = 0;        // QuelmValueType
    uint32_t node = 0;

    static constexpr uint8_t dynamicSize = 0x80;
    bool isImage() const { return kind == QuelmValueType_Image; }
    uint32_t pixelFormat() const { return (format >> 4) & 0xFFu; }
};

struct LinkedNode {
    uint32_t recordOffset = 0;
    uint8_t kind = 0;          // record byte 0 without the image-source mark
    bool imageSource = false;  // read as an image by an FX-map
    uint8_t sizeByte = 0;      // high nibble log2 width, low nibble log2 height
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
    uint32_t firstDependency = 0; // index into LinkedGraph::dependencies
    uint32_t dependencyCount = 0;
    bool entryFlag = false;    // node entry flag 0x40 of the linker

    uint32_t widthLog2() const { return sizeByte >> 4; }
    uint32_t heightLog2() const { return sizeByte & 0xFu; }
};

struct LinkedInput {
    uint32_t uid = 0;
    uint32_t type = 0;         // QuelmValueType
    uint32_t slot = 0;         // word of the parameter block
    bool manyUsers = false;    // read by too many nodes to list
    std::vector<uint32_t> users; // node numbers, ascending

    uint32_t userCount() const { return manyUsers ? QUELM_MANY_USERS : static_cast<uint32_t>(users.size()); }
};

struct LinkedTarget {
    bool codeGenEnabled = false;
    uint8_t levelHigh = 0;     // bit 0: SSE4.1 allowed
    uint8_t callingMode = 0;
};

// A validated linked buffer: the engine's own copy of the bytes and the header decoded
// from it. Every offset, count and node number in here was checked against the copy.
struct LinkedGraph {
    AlignedBytes bytes;
    std::size_t headerSize = 0;
    std::vector<LinkedOutput> outputs;   // ascending uid
    std::vector<LinkedNode> nodes;       // by node number
    std::vector<uint32_t> dependencies;  // node numbers, per node in number order
    LinkedTarget target;
    LinkedPiece inputBlock;
    LinkedPiece code;
    LinkedPiece pool;
    std::vector<LinkedPiece> tailPieces; // sizes include the padding up to the next piece
    uint8_t parameterWordsLog2 = 0;
    std::vector<LinkedInput> inputs;     // ascending uid
    std::vector<uint32_t> evaluationOrder; // every node after the nodes it reads

    // Words of the parameter block: class 0, then the input values and parameter classes 1-3.
    uint32_t parameterWords() const { return QUELM_CLASS0_WORDS + (1u << parameterWordsLog2); }
};

// Words an input value of this type takes in the parameter block (0 for unknown types).
uint32_t valueTypeWords(uint32_t type);

// Copies the caller's bytes and validates all of the header before anything is used.
EngineError parseLinkedGraph(const void* data, uint64_t size, LinkedGraph& graph);

} // namespace Vornik::QuelmCpu

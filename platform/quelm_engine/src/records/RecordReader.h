#pragma once
// A bounds-checked cursor over one node record that keeps its first failure as a message.

#include "platform/quelm_engine/src/LinkedGraph.h"

#include <cstdint>
#include <string>

namespace Vornik::QuelmCpu {

// A function written into a record: for buffers with native code the offset of its code
// inside the code piece, for buffers with function programs the buffer offset of its program.
struct FunctionRef {
    uint32_t offset = 0;
};

// Cursor over one node record of a validated linked buffer, just past its 4 header bytes.
// Every read is bounds-checked against the buffer; the first failure is kept as a message
// naming the node and what was being read, and every later read fails as well, so parsers
// can read a whole layout and check once.
class RecordReader {
public:
    RecordReader(const LinkedGraph& graph, uint32_t node);

    const LinkedGraph& graph() const { return graph_; }
    uint32_t nodeIndex() const { return node_; }
    const LinkedNode& node() const { return graph_.nodes[node_]; }
    uint8_t kind() const { return node().kind; }
    bool isColor() const { return (node().kind & 1u) != 0; }
    uint8_t flagsA() const { return node().flagsA; }
    uint8_t flagsB() const { return node().flagsB; }
    uint32_t position() const { return position_; } // buffer offset of the next byte

    bool u8(uint8_t& value);
    bool u16(uint16_t& value);
    bool u32(uint32_t& value);
    bool f32(float& value);
    bool bytes(void* out, uint32_t count);
    bool skip(uint32_t count);

    // A node reference: the number of a node this one reads; it must be among its dependencies.
    bool nodeReference(uint32_t& node);
    // An input-parameter reference: the word of the parameter block in its low 16 bits.
    bool inputSlot(uint32_t& slot);
    // A piece reference: the buffer offset of a piece of at least minSize bytes.
    bool pieceReference(uint32_t& offset, uint32_t minSize = 0);
    bool function(FunctionRef& ref);

    // Records a failure (the first one wins) and returns false.
    bool fail(const std::string& what);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool take(void* out, uint32_t count, const char* what);

    const LinkedGraph& graph_;
    uint32_t node_;
    uint32_t position_;
    std::string error_;
};

// Bounds-checked reads of a piece (gradient keys, curve points, shape lists, bitmaps, blobs)
// at buffer offsets; failures are reported through the record's reader.
class PieceReader {
public:
    PieceReader(RecordReader& record, uint32_t offset);

    bool u8(uint8_t& value);
    bool u16(uint16_t& value);
    bool u32(uint32_t& value);
    bool f32(float& value);
    bool bytes(void* out, uint32_t count);
    bool skip(uint32_t count);
    // Points at count bytes without copying them (bitmaps, JPEG streams, font blobs).
    bool view(const uint8_t*& data, uint32_t count);
    uint32_t position() const { return position_; }
    bool fail(const std::string& what) { return record_.fail(what); }

private:
    RecordReader& record_;
    uint32_t position_;
};

} // namespace Vornik::QuelmCpu

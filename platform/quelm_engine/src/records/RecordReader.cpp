/*
 * Reads a linked graph's node records and the pieces they point to, checking bounds on each step
 * through the buffer. A record reader holds a position and the first error; once an error is set,
 * later reads return false without moving, so calls can be chained and tested once. References are
 * read as plain words and then checked against the node's dependencies, the buffer's extent or the
 * code piece. Piece readers keep their own position but report errors to the record they came
 * from, so a bad piece also stops the record.
 */
#include "platform/quelm_engine/src/records/RecordReader.h"

#include "platform/quelm_engine/src/native/ProgramReference.h"
#include "platform/quelm_engine/src/records/ReferenceChecks.h"

#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

constexpr uint32_t recordHeaderBytes = 4;
// Native functions start at 16-byte boundaries of the code piece.
constexpr uint32_t codeAlignment = 16;

// Copies count bytes at offset of the buffer when they lie inside it.
bool readBuffer(const LinkedGraph& graph, uint32_t offset, void* out, uint32_t count)
{
    const std::size_t size = graph.bytes.size();
    // The offset is tested first so that the subtraction can't wrap. Adding offset and count
    // instead could overflow 32 bits and let a huge offset pass.
    if (offset > size || count > size - offset)
        return false;
    // Copying lets a field sit at any alignment; multi-byte values are taken in the host's byte
    // order.
    std::memcpy(out, graph.bytes.data() + offset, count);
    return true;
}

} // namespace

// The node index is used unchecked, so it must be a valid index into the graph's nodes. Reading
// begins just past the record's header.
RecordReader::RecordReader(const LinkedGraph& graph, uint32_t node)
    : graph_(graph), node_(node), position_(graph.nodes[node].recordOffset + recordHeaderBytes)
{
}

// Keeps the first message only, since later ones would be consequences of it. It always returns
// false so that callers can return its result directly.
bool RecordReader::fail(const std::string& what)
{
    if (error_.empty())
        error_ = formatText("node %u: %s", node_, what.c_str());
    return false;
}

// On failure neither the output nor the position changes.
bool RecordReader::take(void* out, uint32_t count, const char* what)
{
    if (!ok())
        return false;
    if (!readBuffer(graph_, position_, out, count))
        return fail(formatText("the record ends at the end of the buffer before its %s (%u bytes at offset %u)", what,
                               count, position_));
    position_ += count;
    return true;
}

bool RecordReader::u8(uint8_t& value) { return take(&value, sizeof value, "byte field"); }
bool RecordReader::u16(uint16_t& value) { return take(&value, sizeof value, "16-bit field"); }
bool RecordReader::u32(uint32_t& value) { return take(&value, sizeof value, "32-bit field"); }
bool RecordReader::f32(float& value) { return take(&value, sizeof value, "float field"); }
bool RecordReader::bytes(void* out, uint32_t count) { return take(out, count, "bytes"); }

bool RecordReader::skip(uint32_t count)
{
    if (!ok())
        return false;
    const std::size_t size = graph_.bytes.size();
    if (position_ > size || count > size - position_)
        return fail(formatText("the record ends at the end of the buffer (skipping %u bytes at offset %u)", count,
                               position_));
    position_ += count;
    return true;
}

// The output is written before the check, so it holds the refused number when this returns false;
// callers must test the result before using it.
bool RecordReader::nodeReference(uint32_t& referenced)
{
    return take(&referenced, sizeof referenced, "node reference") && checkNodeReference(*this, referenced);
}

bool RecordReader::inputSlot(uint32_t& slot)
{
    // The word is read into a local so that the caller's slot changes only once it has passed the
    // checks. A word such as 0x00010002 is refused for its non-zero high half, whatever the
    // block's size.
    uint32_t word = 0;
    if (!take(&word, sizeof word, "input-parameter reference"))
        return false;
    // The linker writes the slot into the low half of a zero word.
    if ((word >> 16) != 0 || word >= graph_.parameterWords())
        return fail(formatText("its input-parameter reference 0x%08x is not a word of the %u-word parameter block", word,
                               graph_.parameterWords()));
    slot = word;
    return true;
}

bool RecordReader::pieceReference(uint32_t& offset, uint32_t minSize)
{
    return take(&offset, sizeof offset, "piece reference") && checkPieceReference(*this, offset, minSize);
}

bool RecordReader::function(FunctionRef& ref)
{
    return take(&ref.offset, sizeof ref.offset, "function reference") && checkFunctionReference(*this, ref);
}

// Scans the node's own range of the shared dependency array. A node without dependencies therefore
// can't refer to any node, not even one that exists in the graph.
bool checkNodeReference(RecordReader& record, uint32_t referenced)
{
    const LinkedGraph& graph = record.graph();
    const LinkedNode& self = record.node();
    for (uint32_t k = 0; k < self.dependencyCount; ++k)
        if (graph.dependencies[self.firstDependency + k] == referenced)
            return true;
    return record.fail(formatText("it reads node %u, which is not among its dependencies", referenced));
}

bool checkPieceReference(RecordReader& record, uint32_t offset, uint32_t minSize)
{
    const LinkedGraph& graph = record.graph();
    const std::size_t size = graph.bytes.size();
    // A piece may not start inside the graph's header. An offset equal to the buffer size passes
    // only when the minimum size is 0.
    if (offset < graph.headerSize || offset > size || minSize > size - offset)
        return record.fail(formatText(
            "its piece reference %u (at least %u bytes) lies outside the pieces of the %zu-byte buffer", offset, minSize,
            size));
    return true;
}

bool checkFunctionReference(RecordReader& record, FunctionRef function)
{
    const LinkedGraph& graph = record.graph();
    if (graph.target.codeGenEnabled) {
        // In a 40-byte code piece, offset 32 passes, 24 fails as it is no multiple of 16, and 48
        // fails as it lies past the end.
        if (function.offset >= graph.code.size || function.offset % codeAlignment != 0)
            return record.fail(formatText(
                "its function reference %u is not a 16-byte boundary inside the %u-byte code piece", function.offset,
                graph.code.size));
        return true;
    }
    // A function program: the buffer offset of its piece (at least one token word).
    const std::size_t size = graph.bytes.size();
    // The size comparison must precede the subtraction, which would wrap for an offset beyond the
    // buffer.
    if (function.offset < graph.headerSize || function.offset % 4 != 0 || function.offset > size
        || size - function.offset < 4)
        return record.fail(formatText("its function reference %u is not a program piece of the %zu-byte buffer",
                                      function.offset, size));
    // Damaged programs are refused here, while the handle is made, not when they first run.
    std::string error;
    if (!programAt(graph, function.offset, error))
        return record.fail(formatText("its function program at %u is refused: %s", function.offset, error.c_str()));
    return true;
}

// The starting offset isn't checked here; each read checks its own bounds. The record is held by
// reference and must outlive this reader.
PieceReader::PieceReader(RecordReader& record, uint32_t offset) : record_(record), position_(offset) {}

namespace {

// Advances the piece's position only, so reading a piece leaves the record's own position where it
// was.
bool takePiece(RecordReader& record, uint32_t& position, void* out, uint32_t count, const char* what)
{
    if (!record.ok())
        return false;
    if (!readBuffer(record.graph(), position, out, count))
        return record.fail(formatText("its piece ends at the end of the buffer before its %s (%u bytes at offset %u)",
                                      what, count, position));
    position += count;
    return true;
}

} // namespace

bool PieceReader::u8(uint8_t& value) { return takePiece(record_, position_, &value, sizeof value, "byte field"); }
bool PieceReader::u16(uint16_t& value) { return takePiece(record_, position_, &value, sizeof value, "16-bit field"); }
bool PieceReader::u32(uint32_t& value) { return takePiece(record_, position_, &value, sizeof value, "32-bit field"); }
bool PieceReader::f32(float& value) { return takePiece(record_, position_, &value, sizeof value, "float field"); }
bool PieceReader::bytes(void* out, uint32_t count) { return takePiece(record_, position_, out, count, "bytes"); }

bool PieceReader::skip(uint32_t count)
{
    // Skipping is a view whose pointer is dropped, so it gets the same bounds check.
    const uint8_t* ignored = nullptr;
    return view(ignored, count);
}

// Gives a pointer into the graph's buffer without copying, so it is usable only while that buffer
// stays in place, and it carries no alignment guarantee. On failure the pointer is left as it was.
bool PieceReader::view(const uint8_t*& data, uint32_t count)
{
    if (!record_.ok())
        return false;
    const std::size_t size = record_.graph().bytes.size();
    if (position_ > size || count > size - position_)
        return record_.fail(formatText("its piece ends at the end of the buffer (%u bytes wanted at offset %u)", count,
                                       position_));
    data = record_.graph().bytes.data() + position_;
    position_ += count;
    return true;
}

} // namespace Vornik::QuelmCpu

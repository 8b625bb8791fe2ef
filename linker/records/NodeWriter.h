#pragma once
// The engine record of one node written into its piece: header, body and referenced pieces.

#include "linker/passes/FunctionTable.h"
#include "linker/records/ParamCursor.h"

#include <cstdint>

namespace Dyx::Linker::Api {
struct LinkStatistics;
}

namespace Dyx::Linker::Detail {

class PieceWriter;
struct Piece;

namespace DynCl {
class FunctionContext;
}

// Positions of the link statistics' counters.
enum LinkStatistic : int {
    StatNodes = 0,
    StatProcessorNodes = 1,
    StatBitmapNodes = 2,
    StatBitmapPixels = 3,
    StatShapePoints = 4,
    StatSizedUniformNodes = 5,
    StatLargeFlaggedNodes = 6,
    StatUnfedKind20Nodes = 7,
};

// Adds to a counter with 32-bit wrap-around.
void addStatistic(Api::LinkStatistics& statistics, LinkStatistic counter, uint64_t amount);

// Writes the engine record of one node into the node's record piece: the 4-byte header
// (kind, size, two flag bytes) and the body of the node's kind, with the pieces the body
// refers to. Parameter data is read through bounded cursors: a damaged node ends the link
// with a LinkFailure.
class NodeWriter
{
public:
    // Room reserved for the record before any other piece of the main store is started.
    static constexpr uint64_t RecordReservation = 256;

    explicit NodeWriter(DynCl::FunctionContext& context);
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;
    // Finishes the record when translation left by an exception.
    ~NodeWriter();

    // nodeData is the word after the node's header word in the assembly data.
    void translate(const uint8_t* nodeData, Api::LinkStatistics& statistics);
    // Sets the piece's length and writes the four header bytes at its start.
    void finish();

    DynCl::FunctionContext& context() { return *m_context; }
    PieceWriter& writer();
    uint32_t header() const { return m_header; }
    bool colourKind() const { return (m_header & 1) != 0; }
    uint8_t& kindByte() { return m_bytes[0]; }
    uint8_t& flagsA() { return m_bytes[2]; }
    uint8_t& flagsB() { return m_bytes[3]; }
    // A cursor at an offset of the graph's data block.
    ParamCursor cursorAt(uint64_t offset) const;

    // Field writers shared by the kinds.
    void writeNodeReference(ParamCursor& cursor);
    // The same for a graph-local node index known already (FX-map images, sampled inputs).
    void writeNodeReferenceTo(uint32_t localIndex);
    void writeInputReference(ParamCursor& cursor);
    void writeCommonTail(ParamCursor& cursor);
    void writeTailWithPair(ParamCursor& cursor);
    // Mode 1 copies words, mode 2 writes a function reference, modes 0 and 3 nothing.
    uint32_t writeParameter(ParamCursor& cursor, uint32_t words, uint32_t mode);
    uint32_t writeColourOrGray(ParamCursor& cursor, uint32_t argument);
    void copyWords(ParamCursor& cursor, uint32_t words);
    void copyBytes(ParamCursor& cursor, uint64_t n);
    // A piece over n bytes of the data block at offset.
    Piece& externalPiece(ParamCursor& cursor, uint64_t offset, uint64_t n, uint64_t alignment);

    // Function-driven parameters, processors, shape lists and FX-map trees.
    FunctionPieceRef writeFunctionReference(ParamCursor& cursor, uint32_t kind);
    FunctionPieceRef writeConstantFunction(float value, uint32_t kind);
    Piece& writeShapeList(ParamCursor& list, Api::LinkStatistics& statistics);
    void translateProcessor(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateFxMap(ParamCursor& cursor, Api::LinkStatistics& statistics);

private:
    void translateKind(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateGradient(ParamCursor& cursor);
    void translateBlend(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateTransformation(ParamCursor& cursor);
    void translateGrayscaleConversion(ParamCursor& cursor);
    void translateChannelShuffle(ParamCursor& cursor);
    void translateSvg(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateUniformColour(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateWarp(ParamCursor& cursor);
    void translateEmboss(ParamCursor& cursor);
    void translateMotionBlur(ParamCursor& cursor);
    void translateBlur(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateDirectionalBlur(ParamCursor& cursor);
    void translateDirectionalWarp(ParamCursor& cursor);
    void translateSharpen(ParamCursor& cursor);
    void translateHsl(ParamCursor& cursor);
    void translateLevels(ParamCursor& cursor);
    void translateBitmap(ParamCursor& cursor, Api::LinkStatistics& statistics);
    void translateText(ParamCursor& cursor);
    void translateNormal(ParamCursor& cursor);
    void translateDynamicGradient(ParamCursor& cursor);
    void translateDistance(ParamCursor& cursor);
    void translateCurve(ParamCursor& cursor);
    void translateFallback(ParamCursor& cursor);

    void put8(uint8_t value);
    void put16(uint16_t value);
    void put32(uint32_t value);
    void putFloat(float value);
    void setFunctionDriven();
    uint32_t h(int bit, int count = 1) const { return (m_header >> bit) & ((1u << count) - 1); }

    DynCl::FunctionContext* m_context;
    uint32_t m_header;
    uint8_t m_bytes[4];
    bool m_finished = false;
};

} // namespace Dyx::Linker::Detail

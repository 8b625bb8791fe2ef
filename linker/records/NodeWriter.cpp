/*
 * Turns one assembly node into one engine record. The constructor reserves space and writes a
 * four-byte placeholder, translate picks a routine by the low header byte, and that routine reads
 * the node's parameters through a cursor while appending to the record. Flag bits gather in
 * m_bytes meanwhile and reach the placeholder only in finish, which the destructor also calls, so
 * a routine may set flags before or after the values they describe. Both streams are positional: a
 * conditional read has to match its mode bits, and swapping two steps shifts what follows.
 */
#include "linker/records/NodeWriter.h"

#include "linker/api/LinkerRecords.h"
#include "linker/core/LinkFailure.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "linker/records/BitmapFillers.h"
#include "linker/records/GradientFiller.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <cstring>

namespace Dyx::Linker::Detail {

namespace {

constexpr int32_t RecordNodeRefKind = 2;
constexpr int32_t RecordInputRefKind = 3;
constexpr uint32_t RecordFunctionDrivenFlag = 0x40;

// 0x2/0x4 style flags: first when mode is 1, second when it is 2.
uint8_t recordModeFlag(uint32_t mode, uint8_t whenOne, uint8_t whenTwo)
{
    // Modes 0 and 3 set neither flag.
    return mode == 1 ? whenOne : mode == 2 ? whenTwo : 0;
}

} // namespace

void addStatistic(Api::LinkStatistics& statistics, LinkStatistic counter, uint64_t amount)
{
    // The sum is formed unsigned, so a counter that overflows wraps instead of causing undefined
    // signed overflow.
    statistics.counters[counter] = int32_t(uint32_t(statistics.counters[counter]) + uint32_t(amount));
}

NodeWriter::NodeWriter(DynCl::FunctionContext& context)
    : m_context(&context)
    , m_header(context.entry->header)
{
    PieceWriter& record = context.writer;
    record.reserve(RecordReservation);
    record.put32(0);
    m_bytes[0] = uint8_t(m_header);
    // The two four-bit fields trade places: header bits 12 to 15 go to the low half and bits 8 to
    // 11 to the high half, so 0xA5 in the header's second byte becomes 0x5A.
    m_bytes[1] = uint8_t(((m_header >> 12) & 0xF) | (((m_header >> 8) & 0xF) << 4));
    m_bytes[2] = 0;
    m_bytes[3] = 0;
}

NodeWriter::~NodeWriter()
{
    finish();
}

PieceWriter& NodeWriter::writer()
{
    return m_context->writer;
}

// Takes effect once: the destructor's call after an explicit one does nothing, and flag bits
// changed after the first call never reach the record.
void NodeWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    PieceWriter& record = writer();
    Piece* piece = record.piece();
    if (!piece || !piece->store)
        return;
    // The length only grows here, so a piece already longer than the write position keeps its
    // length.
    piece->length = std::max(piece->length, record.position());
    std::memcpy(piece->store->bytes() + piece->start, m_bytes, 4);
}

ParamCursor NodeWriter::cursorAt(uint64_t offset) const
{
    return ParamCursor(*m_context->data, offset, m_context->globalIndex(), m_header & 0xFF);
}

void NodeWriter::put8(uint8_t value)
{
    writer().reserve(1);
    writer().put8(value);
}

void NodeWriter::put16(uint16_t value)
{
    writer().reserve(2);
    writer().put16(value);
}

void NodeWriter::put32(uint32_t value)
{
    writer().reserve(4);
    writer().put32(value);
}

void NodeWriter::putFloat(float value)
{
    writer().reserve(4);
    writer().putFloat(value);
}

void NodeWriter::setFunctionDriven()
{
    m_context->entry->flags |= RecordFunctionDrivenFlag;
}

void NodeWriter::copyBytes(ParamCursor& cursor, uint64_t n)
{
    const uint8_t* bytes = cursor.bytes(n);
    writer().reserve(n);
    writer().putBytes(bytes, n);
}

void NodeWriter::copyWords(ParamCursor& cursor, uint32_t words)
{
    copyBytes(cursor, uint64_t(words) * 4);
}

Piece& NodeWriter::externalPiece(ParamCursor& cursor, uint64_t offset, uint64_t n, uint64_t alignment)
{
    const uint8_t* bytes = cursor.span(offset, n);
    Piece& piece = m_context->allocatePiece(alignment);
    piece.setExternal(bytes, n);
    return piece;
}

void NodeWriter::writeNodeReference(ParamCursor& cursor)
{
    writeNodeReferenceTo(cursor.u32());
}

// References are local to the graph in the assembly and link-wide in the record: with a base of
// 100, node 3 becomes 103. A node that reads the same input twice adds it to the dependencies
// twice.
void NodeWriter::writeNodeReferenceTo(uint32_t localIndex)
{
    const uint64_t graphNodes = m_context->pass->nodes.size() - m_context->base;
    if (localIndex >= graphNodes)
        cursorAt(0).fail("node reference " + std::to_string(localIndex) + " names none of the graph's " +
                         std::to_string(graphNodes) + " nodes");
    // A node cannot read its own result: the engine would refuse the dependency cycle.
    if (localIndex == m_context->nodeIndex)
        cursorAt(0).fail("node " + std::to_string(localIndex) + " reads itself");
    const uint32_t global = m_context->base + localIndex;
    writer().reserve(4);
    writer().putRef(RecordNodeRefKind, global, 0);
    m_context->dependencies->push_back(global);
}

void NodeWriter::writeInputReference(ParamCursor& cursor)
{
    const uint32_t uid = m_context->remapUid(cursor.u32());
    m_context->recordInputUse(uid);
    writer().reserve(4);
    writer().putRef(RecordInputRefKind, uid, 0);
}

// Mode 1 copies the constant, mode 2 writes one function reference whatever the word count, and
// other modes read and write nothing. Returning the mode lets callers put it in the flags.
uint32_t NodeWriter::writeParameter(ParamCursor& cursor, uint32_t words, uint32_t mode)
{
    if (mode == 1)
        copyWords(cursor, words);
    else if (mode == 2)
        writeFunctionReference(cursor, 0);
    return mode;
}

// The argument arrives unmasked because its higher bits matter for a colour: 3 means four bytes
// follow, while 7 has the same low bits but ends up as mode 3 and reads nothing. A gray node looks
// only at the low two bits.
uint32_t NodeWriter::writeColourOrGray(ParamCursor& cursor, uint32_t argument)
{
    if (!colourKind())
        return writeParameter(cursor, 1, argument & 3);
    // A colour given as four bytes is told apart by the whole argument being 3.
    if (argument == 3) {
        copyBytes(cursor, 4);
        return 3;
    }
    return writeParameter(cursor, 4, argument & 3);
}

// The parameters stand in a fixed order of seed, function and eight bytes, each read only if its
// header bits ask for it. The seed adds nothing to the record here; it goes to the context, as a
// value for mode 1 or a pointer for mode 2.
void NodeWriter::writeCommonTail(ParamCursor& cursor)
{
    const uint32_t seedMode = h(22, 2);
    if (seedMode == 1) {
        m_context->seedValue = cursor.u32();
    } else if (seedMode == 2) {
        const uint32_t offset = cursor.u32();
        // The block's own length is measured when the function is keyed; its count word must be there.
        m_context->seedFunction = cursor.span(offset, 2);
    }
    if (h(16))
        m_context->entry->functionRef = writeFunctionReference(cursor, 0);
    if (h(17))
        copyBytes(cursor, 8);
}

void NodeWriter::writeTailWithPair(ParamCursor& cursor)
{
    writeCommonTail(cursor);
    writeParameter(cursor, 2, h(26, 2));
}

void NodeWriter::translate(const uint8_t* nodeData, Api::LinkStatistics& statistics)
{
    const Dyx::Vuv::UnpackedData& data = *m_context->data;
    // An address before the block wraps to a huge offset, which the check below turns into a
    // failure.
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(nodeData) - reinterpret_cast<uintptr_t>(data.data));
    ParamCursor cursor = cursorAt(offset);
    if (nodeData < data.data)
        cursor.fail("node data lies before the data block");
    cursor.pointer();

    addStatistic(statistics, StatNodes, 1);
    if (h(16) && (h(8, 4) > 8 || h(12, 4) > 8))
        addStatistic(statistics, StatLargeFlaggedNodes, 1);
    translateKind(cursor, statistics);
}

void NodeWriter::translateKind(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    // Most kinds come as an even and odd pair sharing one routine. Kinds 28 and 36 and everything
    // above 45 have no routine of their own and take the default.
    switch (m_header & 0xFF) {
    case 0:
    case 1:
        return translateGradient(cursor);
    case 2:
    case 3:
        return translateBlend(cursor, statistics);
    case 4:
    case 5:
        return translateTransformation(cursor);
    case 6:
        return translateGrayscaleConversion(cursor);
    case 7:
        return translateChannelShuffle(cursor);
    case 8:
    case 9:
        return translateFxMap(cursor, statistics);
    case 10:
    case 11:
        return translateSvg(cursor, statistics);
    case 12:
    case 13:
        return translateUniformColour(cursor, statistics);
    case 14:
    case 15:
        return translateWarp(cursor);
    case 16:
    case 17:
        return translateEmboss(cursor);
    case 18:
    case 19:
        return translateMotionBlur(cursor);
    case 20:
    case 21:
        return translateBlur(cursor, statistics);
    case 22:
    case 23:
        return translateDirectionalBlur(cursor);
    case 24:
    case 25:
        return translateDirectionalWarp(cursor);
    case 26:
    case 27:
        return translateSharpen(cursor);
    case 29:
        return translateHsl(cursor);
    case 30:
    case 31:
        return translateLevels(cursor);
    case 32:
    case 33:
        return translateBitmap(cursor, statistics);
    case 34:
    case 35:
        return translateText(cursor);
    case 37:
        return translateNormal(cursor);
    case 38:
    case 39:
        return translateDynamicGradient(cursor);
    case 40:
    case 41:
        return translateProcessor(cursor, statistics);
    case 42:
    case 43:
        return translateDistance(cursor);
    case 44:
    case 45:
        return translateCurve(cursor);
    default:
        return translateFallback(cursor);
    }
}

void NodeWriter::translateGradient(ParamCursor& cursor)
{
    // From format 8 on, the key layout sits in other header bits. The older branch brings the same
    // facts to the same record bits: bit 25 marks wide keys instead of bit 26, and a clear bit 24
    // stands for the extra field that decoding adds.
    const bool current = m_context->formatVersion >= 8;
    const uint32_t colour = colourKind() ? 1 : 0;
    flagsA() |= uint8_t(h(18, 4) | h(16) << 4);
    if (current)
        flagsB() |= uint8_t(h(27) << 3 | h(26) << 4 | h(24, 2) << 5 | h(17) << 7);
    else
        flagsB() |= uint8_t(h(26) << 3 | h(25) << 4 | (h(24) ? 0 : 1) << 5 | h(17) << 7);
    writeNodeReference(cursor);
    // The record stores the count in 16 bits, and the size of the key data is worked out from the
    // same masked value, so the two agree.
    const uint32_t keyCount = cursor.u32() & 0xFFFF;
    put16(uint16_t(keyCount));
    put16(0);
    // This word stands before the key offset; left unread, it would be taken for the offset.
    if (current && h(24, 2) == 2)
        copyWords(cursor, 1);
    const uint32_t keys = cursor.u32();
    Piece* keyPiece;
    if (current) {
        const uint32_t extra = h(24, 2) == 1 ? 1 : 0;
        // A wide colour key with the extra field takes 8 + 12 + 4 = 24 bytes, a narrow gray one
        // without it 4.
        const uint64_t keySize = h(26) ? 8 + 12 * colour + 4 * extra : 4 + 2 * colour + 2 * extra;
        keyPiece = &externalPiece(cursor, keys, keyCount * keySize, 4);
    } else {
        const uint32_t mode = h(24, 2);
        const uint8_t* source = cursor.span(keys, keyCount * DecodePreV8GradientData::sourceKeySize(colour != 0, mode));
        keyPiece = &m_context->allocatePiece(4);
        keyPiece->setFiller(new DecodePreV8GradientData(source, colour != 0, mode, keyCount));
    }
    writer().reserve(4);
    writer().putPieceRef(*keyPiece);
    writeCommonTail(cursor);
}

void NodeWriter::translateBlend(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    const uint32_t p = cursor.u32();
    const uint32_t opacity = (p >> 4) & 3;
    // Opacity 1 and 2 are themselves the parameter mode; 0 and 3 take it from bits 9 and 10. With
    // p = 0x230 opacity is 3 and the mode 1, so a third node reference is followed by a constant.
    const uint32_t opacityMode = (opacity == 1 || opacity == 2) ? opacity : (p >> 9) & 3;
    const uint32_t mask = (p >> 6) & 3;
    uint32_t colourBlending = (p >> 11) & 3;
    // Value 3 is kept only when the low four bits of p are 0.
    if (colourBlending == 3 && (p & 0xF) != 0)
        colourBlending = 0;
    flagsA() |= uint8_t(h(17) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(mask | colourBlending << 2 | (opacity == 3 ? 0x10 : 0) | ((p >> 8) & 1) << 5 |
                        recordModeFlag(opacityMode, 0x40, 0x80));
    // Values 12 to 15 are held at 11, so 14 is stored as 0xB0.
    put8(uint8_t(std::min(p & 0xF, 11u) << 4));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    if (opacity == 3)
        writeNodeReference(cursor);
    writeParameter(cursor, 1, opacityMode);
    if (mask == 1) {
        copyBytes(cursor, 8);
    } else if (mask == 2) {
        ParamCursor list = cursor.at(cursor.u32());
        Piece& shapes = writeShapeList(list, statistics);
        writer().reserve(4);
        writer().putPieceRef(shapes);
    } else if (mask == 3) {
        writeInputReference(cursor);
    }
    // Marks the node only when a function drives the opacity and neither a mask nor a third node
    // takes part.
    if (opacityMode == 2 && mask == 0 && opacity != 3)
        setFunctionDriven();
}

void NodeWriter::translateTransformation(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t mipLevel = p & 0x1F;
    const uint32_t matrixMode = (p >> 6) & 7;
    const uint32_t offsetMode = (p >> 25) & 7;
    flagsA() |= uint8_t(h(17) | h(24, 2) << 1 | h(20, 2) << 3);
    flagsB() |= uint8_t(h(16) | ((p >> 5) & 1) << 1 | matrixMode << 2 | ((p >> 28) & 7) << 5);
    // Five bits and three share the byte: level 4 with offset mode 2 gives 4 + 64 = 68.
    put8(uint8_t(mipLevel + (offsetMode << 5)));
    put8(uint8_t(h(18, 2)));
    put8(uint8_t(p >> 17));
    put8(uint8_t(p >> 9));
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    // Level 30 is the one value that brings a function, and its reference precedes the matrix.
    if (mipLevel == 30)
        writeFunctionReference(cursor, 0);
    // Modes 1 and 2 stand for four words or a function, mode 3 for a two-word form. The offset
    // below has a short form of four bytes from mode 4 on, and offset mode 3 reads nothing.
    if (matrixMode == 1 || matrixMode == 2)
        writeParameter(cursor, 4, matrixMode);
    else if (matrixMode == 3)
        copyWords(cursor, 2);
    if (offsetMode == 1 || offsetMode == 2)
        writeParameter(cursor, 2, offsetMode);
    else if (offsetMode >= 4)
        copyBytes(cursor, 4);
    writeColourOrGray(cursor, p >> 28);
}

void NodeWriter::translateGrayscaleConversion(ParamCursor& cursor)
{
    flagsA() |= uint8_t(h(28) | h(17) << 1 | h(20, 2) << 2 | h(16) << 4);
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    const uint32_t weightsMode = writeParameter(cursor, 4, h(24, 2));
    // All header bits from 26 up go in, so a colour node takes the four-byte form only if bits 28
    // to 31 are clear.
    const uint32_t matteMode = writeColourOrGray(cursor, m_header >> 26);
    flagsB() |= uint8_t(matteMode << 4 | weightsMode << 6);
}

void NodeWriter::translateChannelShuffle(ParamCursor& cursor)
{
    flagsA() |= uint8_t(h(17) << 1 | h(20, 2) << 2 | h(16) << 4);
    copyBytes(cursor, 4);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeCommonTail(cursor);
}

void NodeWriter::translateSvg(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    flagsA() |= uint8_t(h(18, 4) << 1);
    // Bit 24 picks between an input named by uid and a shape list stored in the assembly; either
    // way the record gets one reference here.
    if (h(24)) {
        writeInputReference(cursor);
    } else {
        ParamCursor list = cursor.at(cursor.u32());
        Piece& shapes = writeShapeList(list, statistics);
        writer().reserve(4);
        writer().putPieceRef(shapes);
    }
    writeCommonTail(cursor);
    // 3 is left for a background taken from a node. The other branch cannot return it, because an
    // argument whose low two bits are 3 has already gone to the first.
    uint32_t backgroundMode = 3;
    if (h(25, 2) == 3)
        writeNodeReference(cursor);
    else
        backgroundMode = writeColourOrGray(cursor, m_header >> 25);
    flagsB() |= uint8_t(h(16) << 3 | (h(24) ? 0x10 : 0) | backgroundMode << 5 | h(17) << 7);
}

void NodeWriter::translateUniformColour(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    writeCommonTail(cursor);
    const uint32_t mode = writeColourOrGray(cursor, m_header >> 24);
    flagsA() |= uint8_t(mode | h(17) << 2 | h(20, 2) << 3);
    flagsB() |= uint8_t(h(16) << 7);
    if (h(8, 4) != 0 || h(12, 4) != 0)
        addStatistic(statistics, StatSizedUniformNodes, 1);
}

void NodeWriter::translateWarp(ParamCursor& cursor)
{
    // Older formats have no such word, and reading one would swallow the first node reference.
    const uint32_t lead = m_context->formatVersion >= 9 ? cursor.u32() & 3 : 0;
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(h(29, 2) | h(18, 2) << 2 | h(26, 2) << 4 | h(28) << 6 | h(17) << 7);
    put8(uint8_t(lead));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    if (h(28))
        copyBytes(cursor, 8);
    writeParameter(cursor, 1, h(29, 2));
    // Three bits are compared, so bit 31 must be clear besides mode 2 in bits 29 and 30.
    if (h(29, 3) == 2)
        setFunctionDriven();
    if (lead == 2)
        writeFunctionReference(cursor, 0);
}

void NodeWriter::translateEmboss(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(h(18, 2) << 2 | h(26, 2) << 4 | (p & 1) << 6 | h(17) << 7);
    // The four two-bit fields are stored in reverse order. For p = 0x0C, bits 1 and 2 hold 2 and
    // bits 3 and 4 hold 1, which gives 2 << 6 | 1 << 4 = 0x90.
    put8(uint8_t(((p >> 7) & 3) | ((p >> 5) & 3) << 2 | ((p >> 3) & 3) << 4 | ((p >> 1) & 3) << 6));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    if (p & 1)
        copyBytes(cursor, 8);
    const uint32_t intensityMode = (p >> 1) & 3;
    writeParameter(cursor, 1, intensityMode);
    const uint32_t angleMode = (p >> 3) & 3;
    writeParameter(cursor, 1, angleMode);
    writeColourOrGray(cursor, p >> 5);
    writeColourOrGray(cursor, p >> 7);
    if (intensityMode == 2)
        setFunctionDriven();
}

void NodeWriter::translateMotionBlur(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t first = p & 3;
    const uint32_t second = (p >> 2) & 3;
    flagsA() |= uint8_t(h(26, 2) | h(17) << 2 | h(24, 2) << 3);
    // The flags of second sit below those of first, yet its value is written after the other one.
    flagsB() |= uint8_t(h(16) | recordModeFlag(second, 0x2, 0x4) | recordModeFlag(first, 0x8, 0x10) | h(20, 2) << 5 |
                        h(19) << 7);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    writeParameter(cursor, 1, first);
    writeParameter(cursor, 1, second);
    if (first == 2)
        setFunctionDriven();
}

void NodeWriter::translateBlur(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    const uint32_t intensityMode = h(28, 2);
    flagsA() |= uint8_t(h(26, 2) | h(17) << 2 | h(24, 2) << 3);
    flagsB() |= uint8_t(h(20, 2) | h(16) << 2 | recordModeFlag(intensityMode, 0x8, 0x10) | h(18, 2) << 6);
    // A second cursor peeks at the reference, because writeNodeReference still has to read the
    // same word from the first.
    const uint32_t input = cursorAt(cursor.offset()).u32();
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    writeParameter(cursor, 1, intensityMode);
    // The input's kind: its entry when it is taken in already, else its header in the assembly.
    uint32_t inputHeader = 0;
    // A later node is looked up in the first variant's node data, whose first four bytes are the
    // header. If neither branch applies, the header stays 0 and the node is counted.
    if (input < m_context->nodeIndex) {
        inputHeader = m_context->graphNode(input).header;
    } else if (!m_context->view->variants.empty() && input < m_context->view->variants.front().nodes.size()) {
        std::memcpy(&inputHeader, m_context->view->variants.front().nodes[input], 4);
    }
    const uint32_t inputKind = inputHeader & 0xFF;
    if (inputKind != 10 && inputKind != 11)
        addStatistic(statistics, StatUnfedKind20Nodes, 1);
}

void NodeWriter::translateDirectionalBlur(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t first = p & 3;
    const uint32_t second = (p >> 2) & 3;
    flagsA() |= uint8_t(h(26, 2) | h(17) << 2 | h(24, 2) << 3);
    // Modes 0 and 3 leave both flags clear and also write no value, so flags and data agree.
    flagsB() |= uint8_t(h(16) | h(19) << 1 | recordModeFlag(second, 0x4, 0x8) | recordModeFlag(first, 0x10, 0x20) |
                        h(20, 2) << 6);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    writeParameter(cursor, 1, first);
    writeParameter(cursor, 1, second);
}

void NodeWriter::translateDirectionalWarp(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t intensityMode = (p >> 1) & 3;
    const uint32_t angleMode = (p >> 3) & 3;
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(recordModeFlag(angleMode, 0x1, 0x2) | (intensityMode == 2 ? 0x4 : 0) | h(19) << 3 |
                        h(26, 2) << 4 | (p & 1) << 6 | h(17) << 7);
    // Bits 5 to 8 hold two modes that share this byte: the lower one brings data only as a
    // function, the upper one as a constant or a function. That data comes last, in the same
    // order.
    put8(uint8_t((p >> 5) & 0xF));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    if (p & 1)
        copyBytes(cursor, 8);
    if (intensityMode != 0) {
        writeParameter(cursor, 1, intensityMode);
        if (intensityMode == 2)
            setFunctionDriven();
    } else {
        // Mode 0 still fills the constant's place, with 10, and the intensity flag above stays
        // clear as it does for a constant.
        putFloat(10.0f);
    }
    writeParameter(cursor, 1, angleMode);
    if (((p >> 5) & 3) == 2)
        writeFunctionReference(cursor, 0);
    if (((p >> 7) & 3) != 0)
        writeParameter(cursor, 1, (p >> 7) & 3);
}

void NodeWriter::translateSharpen(ParamCursor& cursor)
{
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(h(28, 2) << 1 | h(18, 2) << 3 | h(26, 2) << 5 | h(17) << 7);
    put8(uint8_t(h(30, 2)));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    writeParameter(cursor, 1, h(28, 2));
    // Value 2 in the leading byte announces this function, whose reference ends the record.
    if (h(30, 2) == 2)
        writeFunctionReference(cursor, 0);
}

void NodeWriter::translateHsl(ParamCursor& cursor)
{
    flagsA() |= uint8_t(h(18, 4) | h(16) << 4);
    // The modes are packed from header bit 28 down to bit 24, while the values below follow from
    // bit 24 up.
    flagsB() |= uint8_t(h(28, 2) << 1 | h(26, 2) << 3 | h(24, 2) << 5 | h(17) << 7);
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    writeParameter(cursor, 1, h(24, 2));
    writeParameter(cursor, 1, h(26, 2));
    writeParameter(cursor, 1, h(28, 2));
}

void NodeWriter::translateLevels(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    // An absent bound is written as its default, in the parameter's colour or gray form.
    const auto bound = [&](uint32_t argument, float fallback) -> uint32_t {
        if ((argument & 3) != 0)
            return writeColourOrGray(cursor, argument);
        // A missing upper bound of a colour node becomes four floats of 1, 16 bytes in all.
        for (int i = 0; i < (colourKind() ? 4 : 1); ++i)
            putFloat(fallback);
        return 0;
    };
    const uint32_t inLowMode = bound(p, 0.0f);
    const uint32_t inHighMode = bound(p >> 2, 1.0f);
    const uint32_t inMidMode = writeColourOrGray(cursor, p >> 4);
    const uint32_t outLowMode = writeColourOrGray(cursor, p >> 6);
    const uint32_t outHighMode = writeColourOrGray(cursor, p >> 8);
    // The flags come last because the modes are known only once the values are written. An absent
    // bound and a constant one both leave the bound's bit clear, since the default was written in
    // the constant's form.
    flagsA() |= uint8_t((inLowMode > 1 ? 1 : 0) | h(17) << 1 | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(((p >> 10) & 1 ? 0 : 1) | outHighMode << 1 | outLowMode << 3 | inMidMode << 5 |
                        (inHighMode >= 2 ? 0x80 : 0));
}

void NodeWriter::translateText(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t size = cursor.u32();
    flagsA() |= uint8_t(h(16, 2) | h(20, 2) << 3);
    put8(uint8_t(h(24, 2) + ((p & 3) << 2) + (((p >> 12) & 3) << 4) + (((p >> 8) & 3) << 6)));
    put8(0);
    put16(uint16_t(size));
    // Bit 1 of p means the text comes from an input, and bit 0 further down says the same of the
    // font. For both, an offset of 0 writes a zero word instead of a piece reference.
    if ((p >> 1) & 1) {
        writeInputReference(cursor);
    } else if (const uint32_t text = cursor.u32(); text == 0) {
        put32(0);
    } else {
        const uint64_t characters = cursor.at(text).u32();
        // The count word is part of the piece: 5 characters take 5 * 4 + 4 = 24 bytes.
        Piece& piece = externalPiece(cursor, text, characters * 4 + 4, 4);
        writer().reserve(4);
        writer().putPieceRef(piece);
    }
    if (p & 1) {
        writeInputReference(cursor);
    } else if (const uint32_t font = cursor.u32(); font == 0) {
        put32(0);
    } else {
        // Font data is shared by identifier across the whole link.
        ParamCursor blob = cursor.at(font);
        const uint32_t identifier = blob.u32();
        const uint64_t length = blob.u32();
        // The first node to name an identifier creates the piece from its own font data; later
        // ones refer to that piece, whatever offset they give. The 8 bytes added to the length are
        // the identifier and length words.
        auto [shared, created] = m_context->pass->sharedBlocks.try_emplace(identifier, nullptr);
        if (created)
            shared->second = &externalPiece(cursor, font, length + 8, 4);
        writer().reserve(4);
        writer().putPieceRef(*shared->second);
    }
    writeCommonTail(cursor);
    uint32_t colourMode = 3;
    if (((p >> 2) & 3) == 3)
        writeNodeReference(cursor);
    else
        colourMode = writeColourOrGray(cursor, p >> 2);
    const uint32_t backgroundMode = writeColourOrGray(cursor, p >> 4);
    const uint32_t matrixMode = writeParameter(cursor, 4, (p >> 10) & 3);
    const uint32_t positionMode = (p >> 6) & 3;
    if (positionMode == 1)
        copyWords(cursor, 2);
    else if (positionMode == 2)
        writeFunctionReference(cursor, 0);
    const uint32_t sizeMode = (p >> 8) & 3;
    writeParameter(cursor, 1, sizeMode);
    if (((p >> 12) & 3) == 3)
        writeFunctionReference(cursor, 0);
    flagsB() |= uint8_t(positionMode | matrixMode << 2 | backgroundMode << 4 | colourMode << 6);
}

void NodeWriter::translateNormal(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    // Formats below 5 store 1 here regardless of p.
    put8(uint8_t(m_context->formatVersion < 5 ? 1 : (p >> 4) & 3));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    writeTailWithPair(cursor);
    const uint32_t intensityMode = writeParameter(cursor, 1, p & 3);
    if (((p >> 2) & 3) == 2)
        writeFunctionReference(cursor, 0);
    if (((p >> 4) & 3) == 2)
        writeFunctionReference(cursor, 0);
    // The field at bit 2 of p is stored plus one, so 0, 1 and 2 become 1, 2 and 3.
    flagsB() |= uint8_t((((p >> 2) & 3) + 1) | intensityMode << 2 | h(26, 2) << 4 | h(17) << 6 | h(19) << 7);
}

void NodeWriter::translateDynamicGradient(ParamCursor& cursor)
{
    const uint32_t mode = h(25, 2);
    flagsA() |= uint8_t(h(18, 4) | h(16) << 4);
    flagsB() |= uint8_t(h(27) << 3 | recordModeFlag(mode, 0x10, 0x20) | h(24) << 6 | h(17) << 7);
    writeNodeReference(cursor);
    writeNodeReference(cursor);
    writeCommonTail(cursor);
    writeParameter(cursor, 1, mode);
}

void NodeWriter::translateDistance(ParamCursor& cursor)
{
    const uint32_t p = cursor.u32();
    const uint32_t distanceMode = (p >> 2) & 3;
    const uint32_t lead = (p >> 4) & 7;
    flagsA() |= uint8_t(h(24, 2) | h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(recordModeFlag(distanceMode, 0x1, 0x2) | (p & 3) << 2 | h(26, 2) << 4 | h(17) << 7);
    put8(uint8_t(lead));
    put8(0);
    put16(0);
    writeNodeReference(cursor);
    // The second input is present only when bit 0 of p is set, and that bit also reaches the flags
    // through p & 3.
    if (p & 1)
        writeNodeReference(cursor);
    writeTailWithPair(cursor);
    writeParameter(cursor, 1, distanceMode);
    // lead is three bits wide, and only its highest value, 7, brings a function.
    if (lead == 7)
        writeFunctionReference(cursor, 0);
}

void NodeWriter::translateCurve(ParamCursor& cursor)
{
    flagsA() |= uint8_t(h(18, 4) | h(16) << 4);
    flagsB() |= uint8_t(h(25) << 5 | h(24) << 6 | h(17) << 7);
    writeNodeReference(cursor);
    const uint64_t points = cursor.u32();
    put32(uint32_t(points));
    const uint32_t data = cursor.u32();
    // A colour curve with 3 points has 5 + 18 = 23 words, 92 bytes. The count is held in 64 bits
    // so that a large one cannot wrap the product.
    const uint64_t words = (colourKind() ? 5 : 1) + 6 * points;
    Piece& piece = externalPiece(cursor, data, words * 4, 4);
    writer().reserve(4);
    writer().putPieceRef(piece);
    writeCommonTail(cursor);
}

void NodeWriter::translateFallback(ParamCursor& cursor)
{
    // An unlisted kind is written as 12 or 13, the uniform colour kinds, keeping its low bit: 36
    // becomes 12 and 47 becomes 13. The flags match those of translateUniformColour with colour
    // mode 0, and no parameters beyond the common tail are read.
    kindByte() = uint8_t(12 + (m_header & 1));
    flagsA() |= uint8_t(h(17) << 2 | h(20, 2) << 3);
    flagsB() |= uint8_t(h(16) << 7);
    writeCommonTail(cursor);
}

} // namespace Dyx::Linker::Detail

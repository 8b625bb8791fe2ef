// Function-driven parameters, processor nodes and shape lists of node records.
#include "linker/records/NodeWriter.h"

#include "linker/core/LinkFailure.h"
#include "linker/core/LinkSettings.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"
#include "linker/records/FunctionWriter.h"
#include "linker/records/ShaderBlobCompiler.h"

#include <bit>
#include <cstring>
#include <string>

namespace Dyx::Linker::Detail {

namespace {

// Shape points are stored as 16-bit fractions of this step (the f32 with bits 0x37800080).
const float shapePointStep = std::bit_cast<float>(uint32_t(0x37800080));

// Selects what a pixel processor's body becomes: a plain function reference, a Direct3D blob, or a
// GLSL blob that also refers to the function.
enum class PixelProcessorTarget { Cpu, Direct3D, Glsl };

// Platforms without a case here fall back to Cpu, so a new GPU platform gets a plain function
// reference until it is added.
PixelProcessorTarget pixelProcessorTarget(uint32_t platform)
{
    switch (platform) {
    case 7:
    case 11:
        return PixelProcessorTarget::Direct3D;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 12:
    case 15:
    case 18:
    case 23:
    case 31:
        return PixelProcessorTarget::Glsl;
    default:
        return PixelProcessorTarget::Cpu;
    }
}

} // namespace

// Takes the function's offset from the node's parameters and writes the four bytes that stand for
// it. Resolving may write the function into a piece of its own, and it uses up the node's waiting
// seed.
FunctionPieceRef NodeWriter::writeFunctionReference(ParamCursor& cursor, uint32_t kind)
{
    const uint32_t offset = cursor.u32();
    const FunctionPieceRef function = FunctionWriter(context()).resolve(cursor, offset, kind);
    writer().reserve(4);
    FunctionWriter::put(writer(), function);
    return function;
}

// Does the same for a function that just returns value, without reading any parameters.
FunctionPieceRef NodeWriter::writeConstantFunction(float value, uint32_t kind)
{
    const FunctionPieceRef function = FunctionWriter(context()).resolveConstant(value, kind);
    writer().reserve(4);
    FunctionWriter::put(writer(), function);
    return function;
}

// Translates a list of tagged words into a piece of its own; the node's writer is not touched, so
// the caller has to place the reference. The low three bits of a word are the record kind and the
// rest its count or packed fields. For example 0x21 is kind 1 with 4 points: 16 bytes are read and
// 8 + 32 written.
Piece& NodeWriter::writeShapeList(ParamCursor& list, Api::LinkStatistics& statistics)
{
    Piece& piece = context().allocatePiece(4);
    PieceWriter out;
    out.open(piece, context().pass->mainStore);
    for (;;) {
        const uint32_t w = list.u32();
        const uint32_t k = w & 7;
        if (k == 0)
            break;
        const uint32_t c = w >> 3;
        switch (k) {
        case 1:
        case 2: {
            const uint8_t* points = list.bytes(uint64_t(4) * c);
            // Each point is two 16-bit values in the list and two floats in the piece, so four
            // bytes grow to eight.
            out.reserve(8 + uint64_t(8) * c);
            out.put32(k);
            out.put32(c);
            for (uint64_t i = 0; i < uint64_t(2) * c; ++i) {
                uint16_t v;
                std::memcpy(&v, points + 2 * i, 2);
                // A stored 65535 becomes exactly 1.0, while 32768 lands slightly above 0.5.
                out.putFloat(float(v) * shapePointStep);
            }
            addStatistic(statistics, StatShapePoints, c);
            break;
        }
        case 3:
            out.reserve(4);
            // The word carries no count here: its bits 3 to 26 are three separate bytes.
            out.put8(3);
            out.put8(uint8_t(w >> 3));
            out.put8(uint8_t(w >> 11));
            out.put8(uint8_t(w >> 19));
            break;
        case 4: {
            const uint8_t* entries = list.bytes(uint64_t(8) * c);
            // Six of each entry's eight bytes are kept. An odd count leaves the data two bytes
            // short of a multiple of four, so padding follows: 3 entries take 8 + 18 + 2 = 28
            // bytes.
            out.reserve(8 + uint64_t(6) * c + 2);
            out.put32(4);
            out.put32(c);
            for (uint64_t i = 0; i < c; ++i)
                out.putBytes(entries + 8 * i, 6);
            if (c % 2 == 1)
                out.put16(0);
            break;
        }
        case 5:
        case 6: {
            // Linear: three coefficients; radial: the frame's two rows, centre, focus, radius.
            const uint64_t size = k == 5 ? 12 : 44;
            const uint8_t* values = list.bytes(size);
            out.reserve(4 + size);
            out.put8(uint8_t(k));
            out.put8(uint8_t(w >> 6));
            out.put8(uint8_t((w >> 3) & 7));
            out.put8(0);
            out.putBytes(values, size);
            break;
        }
        default:
            break;
        }
    }
    out.reserve(8);
    // Each record above starts with its nonzero kind, so zeros here end the list.
    out.put64(0);
    out.close();
    return piece;
}

// Writes a processor node in a fixed order: common tail, body, sampled inputs, then a function for
// a seed that is still waiting. The low 16 bits of p count the inputs. Bits 16 to 18 are zero for
// a pixel processor, whose body depends on the target platform; other values take a plain function
// reference.
void NodeWriter::translateProcessor(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    DynCl::FunctionContext& node = context();
    addStatistic(statistics, StatProcessorNodes, 1);
    const uint32_t p = cursor.u32();
    const uint32_t inputCount = p & 0xFFFF;
    const uint32_t* inputs = readInputIndices(cursor, inputCount, node);
    // Tail, function, sampled inputs and the seed's function at most.
    writer().reserve(32 + uint64_t(4) * inputCount);
    // Must precede the body and the sampled inputs, since writeSampledInputs looks up sampler
    // positions in this list.
    node.setInputs(inputs, inputCount);

    flagsA() |= uint8_t(h(20, 2) << 2 | h(16) << 4);
    flagsB() |= uint8_t(((p >> 16) & 7) << 5);
    writeCommonTail(cursor);

    // The node's own seed is written after the body, not into it.
    const uint32_t seedValue = node.seedValue;
    const uint8_t* seedFunction = node.seedFunction;
    // With these two cleared, a function resolved for the body can carry only a pending seed.
    node.seedValue = 0;
    node.seedFunction = nullptr;
    if ((p >> 16) & 7) {
        writeFunctionReference(cursor, ProcessorFunction);
    } else {
        const uint32_t platform = node.pass->settings->platform();
        const PixelProcessorTarget target = pixelProcessorTarget(platform);
        if (target == PixelProcessorTarget::Direct3D) {
            const uint32_t offset = cursor.u32();
            Piece& blob = compileD3D1xBlob(node, cursor, offset);
            writer().reserve(4);
            writer().putPieceRef(blob);
        } else if (target == PixelProcessorTarget::Glsl) {
            // The shader text, then in its piece the reference to the function as native code or program.
            const uint32_t offset = cursor.u32();
            // Resolved before the blob is compiled, because the blob takes the reference.
            const FunctionPieceRef function = FunctionWriter(node).resolve(cursor, offset, ProcessorFunction);
            const bool vulkan = platform != 12 && platform != 15; // OpenGL 3 x64 and arm64
            Piece& blob = compileGlslBlob(node, cursor, offset, vulkan, function);
            writer().reserve(4);
            writer().putPieceRef(blob);
        } else {
            writeFunctionReference(cursor, ProcessorFunction);
        }
    }
    // Put back for the seed check at the end, which would otherwise miss the node's own seed.
    node.seedValue = seedValue;
    node.seedFunction = seedFunction;

    // Comes after the body, when the order in which functions sampled the inputs is known. The
    // flag is set only if a list was written.
    if (inputCount > 0 && writeSampledInputs(*this, cursor))
        flagsA() |= 1;
    // True for the node's own seed, or for a pending one that the body did not use up. The
    // constant 0 is only a carrier: writing it emits the seed in front.
    if (FunctionWriter(node).seedWaiting()) {
        flagsA() |= 2;
        writeConstantFunction(0.0f, ProcessorFunction);
    }
}

} // namespace Dyx::Linker::Detail

// The record header word, the size rules and the cached-value writes of a node record.
#include "cooker/records/CachedValues.h"
#include "cooker/CookerLog.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/parameters/InheritedValue.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/CompNodeStruct.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Zelk::Cooker::Detail {

namespace {

// Size classes by base code: bit 0-1 tiling, bit 2 pixel size, 15 a doubled pixel size.
int sizeClassOf(int engineCode, uint32_t nodeType)
{
    // The header writer tests whether the low two bits equal 3. The default 1 and both results for
    // code 40 fail that test, so those records carry neither tiling nor pixel size.
    switch (engineCode) {
    case 4:
    case 8:
    case 34:
        return 3;
    case 14:
        return 15;
    case 16:
    case 18:
    case 20:
    case 22:
    case 24:
    case 26:
    case 37:
    case 42:
        return 7;
    case 40:
        return (nodeType & 3) ? 1 : 0;
    default:
        return 1;
    }
}

} // namespace

// Filter writers call this with their base code before writeNodeRecordHeader, which packs the
// values stored here into the header word.
void RecordWriter::fillNodeSizeContext(CompNodeStruct& node, NodeRecordContext& record, int engineCode)
{
    record.engineCode = engineCode;
    const auto [width, height] = getOutputSize(node);
    record.outputSizeLog2[0] = width;
    record.outputSizeLog2[1] = height;
    // The cast to unsigned makes a negative value huge, so it is clamped to 3 as well: -1 becomes
    // 4294967295, then 3. Both clamped fields have two bits in the header.
    record.tiling = int(std::min(unsigned(cachedInt(node, "tiling")), 3u));
    record.pixelRatio = cachedInt(node, "pixelratio");
    record.format = int(std::min(unsigned(cachedInt(node, "format")), 3u));
    // Formats 2 and 3 need version 5, the same rule the output descriptors follow.
    if (record.format > 1)
        raiseVersion(5);
}

// Returns log2 sizes between 0 and the context's limit. Each call reports its warnings again, so
// callers keep the result in the record and do not ask twice.
std::pair<int, int> RecordWriter::getOutputSize(CompNodeStruct& node)
{
    const Data::Vec<int, 2> size = cachedInt2(node, "outputsize");
    if (size[0] < 0 || size[1] < 0)
        // A relative size whose sum falls below one pixel: drawn at one pixel a side, and said.
        m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                             tr("Size below one pixel:\n   Size (log2): %1x%2\n   From Graph: %3\n   Node: %4\n   "
                                "Drawn one pixel a side")
                                 .arg(size[0])
                                 .arg(size[1])
                                 .arg(graphName(node))
                                 .arg(node.uid));
    // Each side is clamped by itself: log2 (-2, 5) becomes (0, 5), an image of 1 by 32 pixels.
    int width = std::max(size[0], 0);
    int height = std::max(size[1], 0);
    const int limit = m_context.sizeLimit;
    if (width > limit || height > limit) {
        // 2^n for n up to 31 fits; larger log2 sizes are printed as the power they stand for.
        const auto power = [](int n) { return QString::number(n < 63 ? (uint64_t(1) << n) : 0); };
        m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                             tr("Size out of bounds:\n   Size: %1x%2\n   From Graph: %3")
                                 .arg(power(width), power(height), graphName(node)));
        width = std::min(width, limit);
        height = std::min(height, limit);
    }
    return {width, height};
}

// Last step of a record: packs the header word and joins the parts collected so far. The size
// context and the static and parameter parts must be filled in before.
bool RecordWriter::writeNodeRecordHeader(CompNodeStruct& node, NodeRecordContext& record)
{
    // Looked up with the base code, before a colour node moves it up by one.
    const int sizeClass = sizeClassOf(record.engineCode, node.type);
    int code = record.engineCode;
    // Type 1 is colour, whose code follows the grey one: base 42 becomes 43. Codes 6, 7, 29 and 37
    // stay as they are for both.
    if (node.type == 1 && code != 6 && code != 7 && code != 29 && code != 37)
        ++code;
    uint32_t word = record.flagWord | uint32_t(code & 0xFF);

    BinaryStream sizePart;
    // Bit 19 is set in both cases; bit 16 is added when the size is computed at run time and its
    // value goes into the size part.
    uint32_t sizeBits = 0x80000;
    if (!record.sizeFixed && cachedIsDynamic(node, "outputsize")) {
        m_parameters.writeCachedNodeValue<Data::Vec<int, 2>>(node, "outputsize", sizePart);
        sizeBits = 0x90000;
    }
    // Code in bits 0-7, width in 8-11, height in 12-15, format in 20-21. Code 43 at log2 10 by 9
    // with format 0 and a constant size gives 0x89A2B, before flags. Four bits per side hold at
    // most 15.
    word |= uint32_t(record.outputSizeLog2[0] & 0xF) << 8 | uint32_t(record.outputSizeLog2[1] & 0xF) << 12 |
            uint32_t(record.format & 3) << 20 | sizeBits;

    if ((sizeClass & 3) == 3) {
        if (sizeClass & 4) {
            int pixelCode;
            // With pixel ratio 1 the pixel size is corrected for the shape of the output;
            // otherwise the node's value is written unchanged.
            if (record.pixelRatio == 1) {
                const std::optional<int> code = writePixelSize(node, record.outputSizeLog2, sizePart, sizeClass == 15);
                if (!code)
                    return fail(node, tr("a pixel size program beyond 65535 instructions"));
                pixelCode = *code;
            } else {
                pixelCode = m_parameters.writeCachedNodeValue<Data::Vec<float, 2>>(node, "pixelsize", sizePart);
            }
            word |= uint32_t(pixelCode & 3) << 26;
        }
        // Tiling takes bits 24-25, next to the pixel size code in 26-27.
        word |= uint32_t(record.tiling & 3) << 24;
    }

    BinaryStream seedPart;
    // The processors set this flag on their node before the header is written; without it bits
    // 22-23 stay 0 and no seed is stored.
    if (node.flags & CompNodeStruct::ReadsRandomSeed)
        word |= uint32_t(m_parameters.writeCachedNodeValue<int>(node, "randomseed", seedPart) & 3) << 22;

    // This order is the record's layout. The seed comes before the sizes although it is produced
    // after them, which is why each part has its own buffer. Nothing reaches the node's stream
    // until the pixel size has succeeded.
    BinaryStream& out = *node.recordStream;
    out.writeUInt32(word);
    out.append(record.staticPart);
    out.append(seedPart);
    out.append(sizePart);
    out.append(record.parameterPart);
    return true;
}

// Writes the pixel size multiplied by the aspect correction. Returns 0 when nothing had to be
// written, 1 for a constant, the code from writeProgram for a program, and no value when the
// program grew too long.
std::optional<int> RecordWriter::writePixelSize(CompNodeStruct& node, const int sizeLog2[2], BinaryStream& sizeValues,
                                                bool doubled)
{
    const InheritedValue* pixelEntry = findCachedValue(node, "pixelsize");
    const bool pixelDynamic = pixelEntry && pixelEntry->program;
    const bool sizeDynamic = cachedIsDynamic(node, "outputsize");
    // For a dynamic pixel size this is a placeholder, and the branches below do not read it in
    // that case.
    const Data::Vec<float, 2> pixel = pixelDynamic ? Data::Vec<float, 2>{} : cachedFloat2(node, "pixelsize");

    // The clamped size of the record: reading it again would repeat the bounds message.
    Data::Vec<float, 2> correction{{1.0f, 1.0f}};
    // Only the longer side is scaled down: log2 10 by 8 gives (0.25, 1), or (0.0625, 1) when
    // doubled. With a dynamic size this stays at 1 and the program computes the scale.
    if (!sizeDynamic) {
        const int factor = doubled ? 2 : 1;
        correction[0] = std::ldexp(1.0f, std::min(sizeLog2[1] - sizeLog2[0], 0) * factor);
        correction[1] = std::ldexp(1.0f, std::min(sizeLog2[0] - sizeLog2[1], 0) * factor);
    }

    if (!pixelDynamic && !sizeDynamic) {
        // A product of exactly 1 on both axes is left out: pixel size (4, 1) with correction
        // (0.25, 1) needs no value.
        correction = Data::Vec<float, 2>{{correction[0] * pixel[0], correction[1] * pixel[1]}};
        if (correction[0] == 1.0f && correction[1] == 1.0f)
            return 0;
        sizeValues.writeVec(correction);
        return 1;
    }

    // Only the engine knows the value: a program of the node computes it per render.
    constexpr std::uint32_t float2 = 0x200;
    BytecodeWriter writer(m_context, m_parameters.functions(), &node.variables, &node, false);
    if (pixelDynamic) {
        // Continues the node's existing pixel size program, so its result can be multiplied
        // further.
        writer.beginFrom(*pixelEntry->program);
        if (sizeDynamic) {
            // The multiply needs both operands by instruction index: the last one of the inherited
            // program and the last one emitted for the aspect. The second has to be read before
            // the multiply is added, since it is derived from the count.
            BytecodeWriter::ValueSlot pixelSlot, aspectSlot;
            pixelSlot.valid = 1;
            pixelSlot.instruction = BytecodeWriter::slotIndex(writer.inheritedLast);
            writer.emitAspectScale(doubled);
            aspectSlot.valid = 1;
            aspectSlot.instruction = BytecodeWriter::slotIndex(uint16_t(writer.instructionCount() - 1));
            writer.emitInstruction(OpMultiply, float2, {&pixelSlot, &aspectSlot});
        } else {
            emitWithPreviousConstant(writer, OpMultiply, correction);
        }
    } else {
        // Here the size is dynamic and the pixel size constant, so the multiply is left out when
        // the constant is (1, 1).
        writer.emitAspectScale(doubled);
        if (pixel[0] != 1.0f || pixel[1] != 1.0f)
            emitWithPreviousConstant(writer, OpMultiply, pixel);
    }
    // Checked before finish, so an overlong program is not written; the caller turns the missing
    // value into an error for this node.
    if (writer.overflowed())
        return std::nullopt;
    DynamicProgram program;
    writer.finish(program);
    return m_parameters.writeProgram(node, sizeValues, program);
}

} // namespace Zelk::Cooker::Detail

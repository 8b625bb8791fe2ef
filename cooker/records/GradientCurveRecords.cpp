// Records of the remapping filters: the gradient map with its key block, the dynamic gradient,
// and the curve with its block of points per channel.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookerLog.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/GradientStruct.h"
#include "cooker/writers/DataBlockBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Zelk::Cooker::Detail {

namespace {

constexpr unsigned GradientUsual = 7; // defaults left out, constants inline, evaluation option off

// The truncating float-to-int conversion of the key encodings, defined for every input: a
// value outside the int range (or NaN) gives INT_MIN, as the processor's own conversion does,
// instead of undefined behaviour.
int truncateKeyValue(float value)
{
    // The lower bound is the next float below -2147483648, so that -2147483648 itself still
    // converts. NaN fails both comparisons, which is why the test is a negated range and not two
    // tests for being outside.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT_MIN;
    return int(value);
}

// A colour component limited to 0 ... 1; NaN counts as 0.
float unitComponent(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// Rounds to 16 bits: 0.5 gives 32768 and 1.0 gives 65535.
std::uint16_t packedPosition(float position)
{
    return std::uint16_t(truncateKeyValue(position * 65535.0f + 0.5f));
}

// Each sign has its own scale so that both ends fit: 1.0 gives 32767 and -1.0 gives -32768. The
// fraction is cut off, so 0.5 gives 16383.
std::int16_t packedMidpoint(float midpoint)
{
    return std::int16_t(truncateKeyValue(midpoint >= 0.0f ? midpoint * 32767.0f : midpoint * 32768.0f));
}

// The key entries of a gradient map in their stored order.
void writeGradientKeys(const GradientStruct& gradient, bool grayscale, bool floatKeys, bool midpoints, bool ownMidpoints,
                       BinaryStream& block)
{
    for (const GradientNodeKey& key : gradient.keys) {
        // Keys without midpoints of their own all store -1, which is -32768 in the 16-bit form.
        const float midpoint = ownMidpoints ? key.midpoint : -1.0f;
        const float* c = key.value;
        if (floatKeys) {
            block.writeFloat(key.position);
            if (grayscale) {
                // A grey gradient stores the plain mean of red, green and blue and ignores alpha.
                // Float keys keep values outside 0 ... 1, while the integer form below limits each
                // component first.
                block.writeFloat((c[0] + c[1] + c[2]) / 3.0f);
            } else {
                for (int i = 0; i < 4; ++i)
                    block.writeFloat(c[i]);
            }
            if (midpoints)
                block.writeFloat(midpoint);
            continue;
        }
        block.writeUInt16(packedPosition(key.position));
        if (grayscale) {
            const float sum = unitComponent(c[0]) + unitComponent(c[1]) + unitComponent(c[2]);
            // The limited sum is at most 3, so the result fits 16 bits: components 1, 0.5 and 0
            // give 1.5 * 65535 / 3 + 0.5 = 32768.
            block.writeUInt16(std::uint16_t(truncateKeyValue(sum * 65535.0f / 3.0f + 0.5f)));
        } else {
            for (int i = 0; i < 4; ++i)
                block.writeUInt8(std::uint8_t(truncateKeyValue(unitComponent(c[i]) * 255.0f + 0.5f)));
        }
        if (midpoints)
            block.writeUInt16(std::uint16_t(packedMidpoint(midpoint)));
    }
}

} // namespace

bool RecordWriter::writeGradient(CompNodeStruct& node, NodeRecordContext& record)
{
    if (!node.gradient)
        return fail(node, tr("it holds no gradient keys"));
    fillNodeSizeContext(node, record, 0);
    // Taken once, with 0 for an unset version, so that the flag layout, the midpoint rule and the
    // smoothness field all follow the same level even if repeating raises the version below.
    const uint32_t level = m_version.value_or(0);
    const int mode = m_parameters.readParameter<int>(node, "interpmode");
    // The mode that carries midpoints depends on the level: mode 1 from level 8 on, mode 0 before.
    const bool midpoints = level >= 8 ? mode == 1 : mode == 0;
    // 8-bit keys would round a 16-bit graph's colours to 1/255: every format past 8 bits keeps
    // the keys' floats.
    const bool floatKeys = record.format > 0 || mode == 2;
    const bool repeat = m_parameters.readParameter<bool>(node, "addressingrepeat");
    if (repeat)
        raiseVersion(5);
    // From level 8 on the mode itself takes bits 24-25, which moves the other flags up by one.
    // Mode 2 with repeat then gives 0x02000000 + 0x04000000 + 0x08000000 = 0x0E000000.
    if (level < 8)
        record.flagWord |= uint32_t(midpoints) << 24 | uint32_t(floatKeys) << 25 | uint32_t(repeat) << 26;
    else
        record.flagWord |= uint32_t(mode & 3) << 24 | uint32_t(floatKeys) << 26 | uint32_t(repeat) << 27;

    BinaryStream& fixed = record.staticPart;
    if (!writeRequiredIndex(node, "input1", fixed))
        return false;
    fixed.writeUInt16(std::uint16_t(node.gradient->keys.size()));
    // Fills the 32-bit word begun by the key count.
    fixed.writeUInt16(0);
    // An extra field between the count and the key reference; the mode bits in the flag word tell
    // a reader that it is there.
    if (level >= 8 && mode == 2)
        fixed.writeFloat(m_parameters.readParameter<float>(node, "smoothness"));
    BinaryStream* keys = m_builder.newStream();
    fixed.writeFixup(keys->slot());
    writeGradientKeys(*node.gradient, node.type == 2, floatKeys, midpoints, level >= 8, *keys);
    return true;
}

bool RecordWriter::writeDynamicGradient(CompNodeStruct& node, NodeRecordContext& record)
{
    raiseVersion(4);
    fillNodeSizeContext(node, record, 38);
    const bool repeat = m_parameters.readParameter<bool>(node, "addressingrepeat");
    if (repeat)
        raiseVersion(5);
    const int coordinate =
        m_parameters.writeParameter<float>(node, node, GradientUsual, "coordinate", record.parameterPart, nullptr);
    const int column = std::clamp(m_parameters.readParameter<int>(node, "uvselector"), 0, 1);
    // Bit 24 repeat, 25-26 the code of the coordinate, 27 the column. Repeat, a coordinate code of
    // 2 and column 1 give 0x0D000000.
    record.flagWord |= uint32_t(repeat) << 24 | uint32_t(coordinate & 3) << 25 | uint32_t(column) << 27;
    return writeRequiredIndex(node, "input1", record.staticPart) &&
           writeRequiredIndex(node, "input2", record.staticPart);
}

bool RecordWriter::writeCurve(CompNodeStruct& node, NodeRecordContext& record)
{
    if (!node.curve)
        return fail(node, tr("it holds no curve points"));
    raiseVersion(5);
    fillNodeSizeContext(node, record, 44);
    const bool repeat = m_parameters.readParameter<bool>(node, "addressingrepeat");
    record.flagWord |= uint32_t(repeat) << 24 | uint32_t(node.curve->exposed) << 25;

    // Only a node of type 1 stores all channels; the others store the first one, and points in
    // further channels are neither counted nor written.
    const int channelCount = node.type == 1 ? int(CurveStruct::ChannelCount) : 1;
    // Counted ahead of the writing because the total stands in the static part before the block
    // reference. It must cover the same channels as the loop that fills the block.
    uint32_t total = 0;
    for (int channel = 0; channel < channelCount; ++channel)
        total += uint32_t(node.curve->channels[channel].size());
    BinaryStream& fixed = record.staticPart;
    if (!writeRequiredIndex(node, "input1", fixed))
        return false;
    fixed.writeUInt32(total);
    BinaryStream* block = m_builder.newStream();
    fixed.writeFixup(block->slot());
    for (int channel = 0; channel < channelCount; ++channel) {
        const auto& points = node.curve->channels[channel];
        block->writeUInt32(uint32_t(points.size()));
        // Each point takes six floats: position, left and right, x before y. A channel of 2 points
        // fills 4 + 2 * 24 = 52 bytes with its count, and an empty channel still writes its count
        // of 0.
        for (const CurveNodePoint& point : points)
            for (const auto& [x, y] : {point.position, point.left, point.right}) {
                block->writeFloat(x);
                block->writeFloat(y);
            }
    }
    return true;
}

} // namespace Zelk::Cooker::Detail

// Records of the filters that combine or recolour images: blend, grayscale conversion,
// channel shuffle, uniform colour, HSL and levels.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/CookerLog.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/structures/CompNodeStruct.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

constexpr unsigned Usual = 7; // defaults left out, constants inline, evaluation option off

// The cast to unsigned comes before the comparison, so a negative value turns into a huge one and
// ends at the maximum, not at zero: with a maximum of 3, both 9 and -1 give 3.
uint32_t limited(int value, unsigned maximum)
{
    return std::min(unsigned(value), maximum);
}

// Fixed-point coordinate in steps of 1/32768, rounded to nearest: 0.5 gives 16384 and 1.0 gives
// 32768. The clamp keeps the result within 16 bits, and 2.0 ends at 32768 too.
uint16_t maskCoordinate(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return uint16_t(int(clamped * 32768.0f + 0.5f));
}

bool isGrayscale(const CompNodeStruct& node)
{
    return node.type == 2;
}

} // namespace

bool RecordWriter::writeBlend(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 2);
    BinaryStream& params = record.parameterPart;
    // The parameter part has no tags, so its order is part of the format: index of the connected
    // opacity image, opacity multiplier, then the mask data. The static word built at the end
    // tells which of them are present.
    const bool opacityConnected = writeConnectedOrderIndex(node, "opacity", params);
    const int opacityCode = m_parameters.writeParameter<float>(node, node, Usual, "opacitymult", params, nullptr);
    const bool alphaBlending = m_parameters.readParameter<bool>(node, "alphablending");
    const uint32_t colorBlending = limited(m_parameters.readParameter<int>(node, "colorblending"), 3);
    const uint32_t blendingMode = limited(m_parameters.readParameter<int>(node, "blendingmode"), 11);

    // 0 means no mask, 1 a rectangle, 2 a vector shape. The vector shape wins: the rectangle is
    // looked at only when no shape was written.
    uint32_t maskKind = 0;
    if (getParameterPresence(node, "maskvectorresourcepath") == 2) {
        maskKind = 2;
        writeSvgResource(node, node.parameters.find("maskvectorresourcepath")->second.get(), true, false, params);
    } else if (getParameterPresence(node, "maskrectangle") != 1) {
        // left, right, top, bottom
        const auto rectangle = m_parameters.readParameter<Data::Vec<float, 4>>(node, "maskrectangle");
        const uint16_t left = maskCoordinate(rectangle[0]);
        const uint16_t right = maskCoordinate(rectangle[1]);
        const uint16_t top = maskCoordinate(rectangle[2]);
        const uint16_t bottom = maskCoordinate(rectangle[3]);
        // The edges are compared after rounding, so a rectangle thinner than one 1/32768 step
        // counts as empty. An empty or reversed one only gives a warning: nothing is added to the
        // parameters, the kind stays 0 and the blend is written without a mask. The stored order
        // is left, top, right, bottom, which differs from the order in the parameter.
        if (left < right && top < bottom) {
            maskKind = 1;
            params.writeUInt16(left);
            params.writeUInt16(top);
            params.writeUInt16(right);
            params.writeUInt16(bottom);
        } else {
            m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                                 tr("Invalid rectangle mask parameter:\n   From Graph: %1").arg(graphName(node)));
        }
    }

    // Modes 8 to 11, a colour blending other than 0, and a multiplier on top of a connected
    // opacity image need version 4; simpler blends leave the version as it is.
    if (blendingMode > 7 || colorBlending != 0 || (opacityConnected && opacityCode != 0))
        raiseVersion(4);
    // The two-bit source field holds 3 for a connected image, a value kept apart from the
    // multiplier's own codes. The multiplier's code then moves to its separate field; without an
    // image it sits in the source field and the separate one stays 0.
    const uint32_t opacitySource = opacityConnected ? 3 : uint32_t(opacityCode);
    const uint32_t opacityMultiplier = opacityConnected ? uint32_t(opacityCode) : 0;
    // Bits 0-3 mode, 4-5 opacity source, 6-7 mask kind, 8 alpha blending, 9-10 multiplier, 11-12
    // colour blending. Mode 3 with an unconnected opacity of code 1, a rectangle and alpha
    // blending gives 3 + 16 + 64 + 256 = 339. The limits of 11 and 3 applied above keep the fields
    // from running into each other.
    record.staticPart.writeUInt32(blendingMode | opacitySource << 4 | maskKind << 6 | uint32_t(alphaBlending) << 8 |
                                  opacityMultiplier << 9 | colorBlending << 11);
    return writeRequiredIndex(node, "destination", record.staticPart) &&
           writeRequiredIndex(node, "source", record.staticPart);
}

bool RecordWriter::writeGrayscaleConversion(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 6);
    const int weights = m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, Usual, "channelsweights", record.parameterPart, nullptr);
    const int matte = m_parameters.writeParameter<float>(node, node, Usual, "mattelevel", record.parameterPart, nullptr);
    const bool alphaMult = m_parameters.readParameter<bool>(node, "alphamult");
    // Each two-bit code tells how its value was stored, so the codes must match the order of the
    // writes above: weights first, then the matte level.
    record.flagWord |= uint32_t(weights) << 24 | uint32_t(matte) << 26 | uint32_t(alphaMult) << 28;
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeShuffle(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 7);
    const CompNodeStruct* first = node.getInputNode("input1");
    const CompNodeStruct* second = node.getInputNode("input2");
    // Both sources are dereferenced below, for their type and their order index, so both must
    // exist. When neither is connected, the message names "input1".
    if (!first || !second)
        return fail(node, tr("its input \"%1\" is not connected").arg(first ? "input2" : "input1"));
    // A grey input has one colour channel: its red, green and blue read that channel, and its
    // alpha (3 or 7) stays the alpha the engine gives a grey image (opaque).
    for (const char* channel : {"channelred", "channelgreen", "channelblue", "channelalpha"}) {
        // Sources 0-3 pick a channel of the first input and 4-7 one of the second. With two grey
        // inputs, the choices 0, 5, 2, 7 are stored as 0, 4, 0, 7.
        uint8_t source = uint8_t(m_parameters.readParameter<int>(node, channel));
        if (isGrayscale(*first) && source < 3)
            source = 0;
        if (isGrayscale(*second) && source > 4 && source < 7)
            source = 4;
        record.staticPart.writeUInt8(source);
    }
    record.staticPart.writeUInt32(first->orderIndex);
    record.staticPart.writeUInt32(second->orderIndex);
    record.flagWord |= 1u << 24;
    return true;
}

bool RecordWriter::writeUniform(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 12);
    // The node's own type picks the encoding, one grey value or a colour, and the code returned
    // goes into bits 24-25 of the flag word.
    const int code = isGrayscale(node)
                         ? m_parameters.writeGrayscaleParameter(node, node, Usual, "outputcolor", record.parameterPart, nullptr)
                         : m_parameters.writeColorParameter(node, node, Usual, "outputcolor", record.parameterPart, nullptr);
    record.flagWord |= uint32_t(code) << 24;
    return true;
}

bool RecordWriter::writeHsl(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 29);
    int shift = 24;
    // The order of this list fixes both the order of the stored values and their bit pairs: hue in
    // bits 24-25, saturation in 26-27, luminosity in 28-29.
    for (const char* id : {"hue", "saturation", "luminosity"}) {
        record.flagWord |= uint32_t(m_parameters.writeParameter<float>(node, node, Usual, id, record.parameterPart, nullptr)) << shift;
        shift += 2;
    }
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeLevels(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 30);
    uint32_t word = 0;
    int shift = 0;
    // Five two-bit codes fill bits 0-9 of a word in the static part, not of the flag word. If only
    // "levelinmid" is stored, with code 1, the word is 1 << 4 = 16.
    for (const char* id : {"levelinlow", "levelinhigh", "levelinmid", "leveloutlow", "levelouthigh"}) {
        const int code = isGrayscale(node) ? m_parameters.writeGrayscaleParameter(node, node, Usual, id, record.parameterPart, nullptr)
                                           : m_parameters.writeColorParameter(node, node, Usual, id, record.parameterPart, nullptr);
        word |= uint32_t(code) << shift;
        shift += 2;
    }
    // Bit 10 has the inverse sense of the parameter: it is set when intermediate clamping is off,
    // and only that case needs version 5.
    if (!m_parameters.readParameter<bool>(node, "clampinterm")) {
        word |= 1u << 10;
        raiseVersion(5);
    }
    record.staticPart.writeUInt32(word);
    return writeRequiredIndex(node, "input1", record.staticPart);
}

} // namespace Zelk::Cooker::Detail

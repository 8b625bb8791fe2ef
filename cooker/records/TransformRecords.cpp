// Records of the filters that move, blur, sharpen or relight the pixels of an input:
// transformation, warp, emboss, motion blur, blur, directional motion blur, directional warp,
// sharpen and normal map.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/structures/CompNodeStruct.h"

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

constexpr unsigned Usual = 7;      // defaults left out, constants inline, evaluation option off
constexpr unsigned ToVariable = 6; // constants handed back (never left out), programs written

// A boolean the engine takes as a flag: 2 for a program, else the constant.
uint32_t booleanState(int code, bool value)
{
    return code == 2 ? 2u : (value ? 1u : 0u);
}

} // namespace

bool RecordWriter::writeTransformation(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 4);
    BinaryStream& params = record.parameterPart;
    const int filtering = m_parameters.readParameter<int>(node, "filtering");
    uint32_t mipLevel = 31;
    if (m_parameters.readParameter<int>(node, "mipmapmode") != 0) {
        int level = 30;
        if (m_parameters.writeParameter<int>(node, node, ToVariable, "manualmiplevel", params, &level) == 2)
            mipLevel = 30;
        else
            mipLevel = uint32_t(std::clamp(level, 0, 29));
    }
    const int matrix = m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, Usual, "matrix22", params, nullptr);
    const int offset = m_parameters.writeParameter<Data::Vec<float, 2>>(node, node, Usual, "offset", params, nullptr);
    int matte = 0;
    if (record.tiling != 3)
        matte = node.type == 2 ? m_parameters.writeGrayscaleParameter(node, node, Usual, "mattecolor", params, nullptr)
                               : m_parameters.writeColorParameter(node, node, Usual, "mattecolor", params, nullptr);
    record.staticPart.writeUInt32(mipLevel | uint32_t(filtering == 0) << 5 | uint32_t(matrix) << 6 |
                                  uint32_t(offset) << 25 | uint32_t(matte) << 28);
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeWarp(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 14);
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", record.parameterPart, nullptr);
    bool warpFilter = false;
    const int filterCode = m_parameters.writeParameter<bool>(node, node, ToVariable, "warpfilter", record.parameterPart, &warpFilter);
    record.flagWord |= uint32_t(intensity) << 29;
    if (m_version.value_or(0) >= 9)
        record.staticPart.writeUInt32(booleanState(filterCode, warpFilter));
    return writeRequiredIndex(node, "input1", record.staticPart) &&
           writeRequiredIndex(node, "inputgradient", record.staticPart);
}

bool RecordWriter::writeEmboss(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 16);
    BinaryStream& params = record.parameterPart;
    const bool grayscale = node.type == 2;
    uint32_t word = uint32_t(m_parameters.writeParameter<float>(node, node, Usual, "intensity", params, nullptr)) << 1;
    word |= uint32_t(m_parameters.writeParameter<float>(node, node, Usual, "lightangle", params, nullptr)) << 3;
    int shift = 5;
    for (const char* id : {"highlightcolor", "shadowcolor"}) {
        const int code = grayscale ? m_parameters.writeGrayscaleParameter(node, node, Usual, id, params, nullptr)
                                   : m_parameters.writeColorParameter(node, node, Usual, id, params, nullptr);
        word |= uint32_t(code) << shift;
        shift += 2;
    }
    record.staticPart.writeUInt32(word);
    return writeRequiredIndex(node, "input1", record.staticPart) &&
           writeRequiredIndex(node, "inputgradient", record.staticPart);
}

bool RecordWriter::writeMotionBlur(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 18);
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", record.parameterPart, nullptr);
    const int angle = m_parameters.writeParameter<float>(node, node, Usual, "shiftangle", record.parameterPart, nullptr);
    record.staticPart.writeUInt32(uint32_t(intensity) | uint32_t(angle) << 2);
    return writeRequiredIndex(node, "input1", record.staticPart) &&
           writeRequiredIndex(node, "inputgradient", record.staticPart);
}

bool RecordWriter::writeBlur(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 20);
    record.flagWord |= uint32_t(m_parameters.writeParameter<float>(node, node, Usual, "intensity", record.parameterPart, nullptr)) << 28;
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeDirectionalMotionBlur(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 22);
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", record.parameterPart, nullptr);
    const int angle = m_parameters.writeParameter<float>(node, node, Usual, "mblurangle", record.parameterPart, nullptr);
    record.staticPart.writeUInt32(uint32_t(intensity) | uint32_t(angle) << 2);
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeDirectionalWarp(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 24);
    BinaryStream& params = record.parameterPart;
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", params, nullptr);
    const int angle = m_parameters.writeParameter<float>(node, node, Usual, "warpangle", params, nullptr);
    bool warpFilter = false;
    const int filterCode = m_parameters.writeParameter<bool>(node, node, ToVariable, "warpfilter", params, &warpFilter);
    const int offset = m_parameters.writeParameter<float>(node, node, Usual, "intensityoffset", params, nullptr);
    record.staticPart.writeUInt32(uint32_t(intensity) << 1 | uint32_t(angle) << 3 |
                                  booleanState(filterCode, warpFilter) << 5 | uint32_t(offset) << 7);
    return writeRequiredIndex(node, "input1", record.staticPart) &&
           writeRequiredIndex(node, "inputintensity", record.staticPart);
}

bool RecordWriter::writeSharpen(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 26);
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", record.parameterPart, nullptr);
    bool punchThrough = false;
    const int punchCode = m_parameters.writeParameter<bool>(node, node, ToVariable, "punchthrough", record.parameterPart, &punchThrough);
    record.flagWord |= uint32_t(intensity) << 28;
    if (punchCode == 2)
        record.flagWord |= 1u << 31;
    else if (punchThrough)
        record.flagWord |= 1u << 30;
    return writeRequiredIndex(node, "input1", record.staticPart);
}

bool RecordWriter::writeNormal(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 37);
    BinaryStream& params = record.parameterPart;
    const int intensity = m_parameters.writeParameter<float>(node, node, Usual, "intensity", params, nullptr);
    bool inverseDy = false;
    const int inverseCode = m_parameters.writeParameter<bool>(node, node, ToVariable, "inversedy", params, &inverseDy);
    bool input2Alpha = false;
    const int alphaCode = m_parameters.writeParameter<bool>(node, node, ToVariable, "input2alpha", params, &input2Alpha);
    const bool alphaTrue = alphaCode != 2 && input2Alpha;
    if (!alphaTrue)
        raiseVersion(5);
    record.staticPart.writeUInt32(uint32_t(intensity) | booleanState(inverseCode, inverseDy) << 2 |
                                  uint32_t(alphaTrue) << 4 | uint32_t(alphaCode == 2) << 5);
    return writeRequiredIndex(node, "input1", record.staticPart);
}

} // namespace Zelk::Cooker::Detail

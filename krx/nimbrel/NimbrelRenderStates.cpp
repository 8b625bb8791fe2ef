#include "krx/nimbrel/NimbrelRenderStates.h"

#include <array>
#include <bit>
#include <string>
#include <unordered_map>
#include <vector>

#include <toml++/toml.h>

#include "krx/nimbrel/NimbrelDiagnostics.h"

namespace KRXNimbrelRenderStates {
namespace {

using KRXNimbrelEffectDescLoaderModule::loaderCategory;
using KRXNimbrelEffectDescLoaderModule::logError;

constexpr KRXNimbrelValueName primitiveTopologyNames[] = {
    {"PointList", 0},     {"LineList", 1},   {"LineStrip", 2}, {"TriangleList", 3},
    {"TriangleStrip", 4}, {"TriangleFan", 5}, {"LineListWithAdjacency", 6}, {"LineStripWithAdjacency", 7},
    {"TriangleListWithAdjacency", 8}, {"TriangleStripWithAdjacency", 9}, {"PatchList", 10}};
constexpr KRXNimbrelValueName fillModeNames[] = {{"Fill", 0}, {"Wireframe", 1}, {"Point", 2}};
constexpr KRXNimbrelValueName cullModeNames[] = {{"None", 0}, {"Front", 1}, {"Back", 2}};
constexpr KRXNimbrelValueName faceWindingNames[] = {{"Clockwise", 0}, {"CounterClockwise", 1}};
constexpr KRXNimbrelValueName compareFuncNames[] = {{"Never", 0},   {"Less", 1},     {"Equal", 2},
                                                    {"LessOrEqual", 3}, {"Greater", 4}, {"NotEqual", 5},
                                                    {"GreaterOrEqual", 6}, {"Always", 7}};
constexpr KRXNimbrelValueName stencilOpNames[] = {{"Keep", 0},          {"Zero", 1},   {"Replace", 2},
                                                  {"IncrementSaturate", 3}, {"DecrementSaturate", 4},
                                                  {"Invert", 5},        {"IncrementWrap", 6}, {"DecrementWrap", 7}};
constexpr KRXNimbrelValueName logicOperatorNames[] = {
    {"Clear", 0}, {"Set", 1}, {"Copy", 2},  {"CopyInverted", 3}, {"Nop", 4},         {"Invert", 5},
    {"And", 6},   {"Nand", 7}, {"Or", 8},   {"Nor", 9},          {"Xor", 10},        {"Equivalent", 11},
    {"AndReverse", 12}, {"AndInverted", 13}, {"OrReverse", 14}, {"OrInverted", 15}};
constexpr KRXNimbrelValueName blendFactorNames[] = {
    {"Zero", 0},           {"One", 1},               {"SrcColor", 2},       {"InvSrcColor", 3},
    {"SrcAlpha", 4},       {"InvSrcAlpha", 5},       {"DstAlpha", 6},       {"InvDstAlpha", 7},
    {"ConstantColor", 8},  {"InvConstantColor", 9},  {"ConstantAlpha", 10}, {"InvConstantAlpha", 11},
    {"DstColor", 12},      {"InvDstColor", 13},      {"SrcAlphaSaturate", 14}, {"Src1Color", 15},
    {"InvSrc1Color", 16},  {"Src1Alpha", 17},        {"InvSrc1Alpha", 18}};
constexpr KRXNimbrelValueName blendOperatorNames[] = {
    {"Add", 0}, {"Subtract", 1}, {"ReverseSubtract", 2}, {"Min", 3}, {"Max", 4}};

using Kind = KRXNimbrelStateKind;

struct NamedState {
    const char* key;
    Kind kind;
    std::span<const KRXNimbrelValueName> names;
};

// Uids 0 to 37, in uid order.
const NamedState fixedStates[] = {
    {"PrimitiveTopology", Kind::Enum, primitiveTopologyNames},
    {"TopologyPatchSize", Kind::Int, {}},
    {"PrimitiveRestartEnable", Kind::Bool, {}},
    {"FillMode", Kind::Enum, fillModeNames},
    {"CullMode", Kind::Enum, cullModeNames},
    {"FaceWinding", Kind::Enum, faceWindingNames},
    {"DepthBias", Kind::Float, {}},
    {"DepthBiasClamp", Kind::Float, {}},
    {"DepthBiasSlopeScale", Kind::Float, {}},
    {"DepthClampEnable", Kind::Bool, {}},
    {"RasterizerDiscard", Kind::Bool, {}},
    {"DepthEnable", Kind::Bool, {}},
    {"DepthWriteEnable", Kind::Bool, {}},
    {"DepthCompareFunc", Kind::Enum, compareFuncNames},
    {"StencilTestEnable", Kind::Bool, {}},
    {"Front_StencilFailOp", Kind::Enum, stencilOpNames},
    {"Front_StencilPassOp", Kind::Enum, stencilOpNames},
    {"Front_StencilDepthFailOp", Kind::Enum, stencilOpNames},
    {"Front_CompareOp", Kind::Enum, compareFuncNames},
    {"Back_StencilFailOp", Kind::Enum, stencilOpNames},
    {"Back_StencilPassOp", Kind::Enum, stencilOpNames},
    {"Back_StencilDepthFailOp", Kind::Enum, stencilOpNames},
    {"Back_CompareOp", Kind::Enum, compareFuncNames},
    {"StencilReadMask", Kind::Int, {}},
    {"StencilWriteMask", Kind::Int, {}},
    {"StencilReference", Kind::Int, {}},
    {"LogicOperatorEnable", Kind::Bool, {}},
    {"SampleCount", Kind::Int, {}},
    {"PerSampleShading", Kind::Bool, {}},
    {"AlphaToCoverageEnable", Kind::Bool, {}},
    {"LogicOperator", Kind::Enum, logicOperatorNames},
    {"ViewportCount", Kind::Int, {}},
    {"ScissorCount", Kind::Int, {}},
    {"ColorAttachmentCount", Kind::Int, {}},
    {"BlendConstantR", Kind::Float, {}},
    {"BlendConstantG", Kind::Float, {}},
    {"BlendConstantB", Kind::Float, {}},
    {"BlendConstantA", Kind::Float, {}},
};
static_assert(std::size(fixedStates) == KRXNimbrelRenderState_RT0_BlendEnable);

// The eight blend states of each render target, k = 0 to 7.
const NamedState targetStates[] = {
    {"BlendEnable", Kind::Bool, {}},
    {"SrcColorBlendFactor", Kind::Enum, blendFactorNames},
    {"DstColorBlendFactor", Kind::Enum, blendFactorNames},
    {"ColorBlendOperator", Kind::Enum, blendOperatorNames},
    {"SrcAlphaBlendFactor", Kind::Enum, blendFactorNames},
    {"DstAlphaBlendFactor", Kind::Enum, blendFactorNames},
    {"AlphaBlendOperator", Kind::Enum, blendOperatorNames},
    {"WriteMask", Kind::Int, {}},
};

KRXNimbrelStateReader readerOf(Kind kind)
{
    switch (kind) {
    case Kind::Bool: return readBoolState;
    case Kind::Int: return readIntState;
    case Kind::Float: return readFloatState;
    case Kind::Enum: return readEnumState;
    }
    return nullptr;
}

// Every state by uid with its key, and the keys' index; built once, read-only afterwards.
struct RenderStateTable {
    std::array<KRXNimbrelRenderStateInfo, KRXNimbrelRenderState_Count> infos{};
    std::array<std::string, KRXNimbrelRenderState_Count> keys;
    std::unordered_map<std::string_view, uint32_t> byKey;

    void add(uint32_t uid, std::string key, Kind kind, std::span<const KRXNimbrelValueName> names)
    {
        infos[uid] = {uid, kind, readerOf(kind), names};
        keys[uid] = std::move(key);
    }

    RenderStateTable()
    {
        uint32_t uid = 0;
        for (const NamedState& state : fixedStates)
            add(uid++, state.key, state.kind, state.names);
        for (uint32_t target = 0; target < 8; ++target)
            for (const NamedState& state : targetStates)
                add(uid++, "RT" + std::to_string(target) + "_" + state.key, state.kind, state.names);
        add(uid++, "RaytracingRecursionDepth", Kind::Int, {});
        for (uint32_t constant = 0; constant < 16; ++constant)
            add(uid++, "SpecializationConstant" + std::to_string(constant), Kind::Int, {});
        infos[uid] = {uid, Kind::Float, nullptr, {}}; // the line width: no key, no reader
        for (uint32_t i = 0; i < KRXNimbrelRenderState_LineWidth; ++i)
            byKey.emplace(keys[i], i);
    }
};

const RenderStateTable& renderStateTable()
{
    static const RenderStateTable table;
    return table;
}

} // namespace

int32_t readBoolState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                      std::span<const KRXNimbrelValueName>, const IKRXLogger* logger)
{
    setting->uid = uid;
    const std::optional<bool> value = states[key].value_exact<bool>();
    if (!value) {
        logError(logger, loaderCategory, "Error while parsing key {0}, not a valid boolean.", key);
        return -3;
    }
    setting->value = *value ? 1 : 0;
    return 0;
}

int32_t readIntState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                     std::span<const KRXNimbrelValueName>, const IKRXLogger* logger)
{
    setting->uid = uid;
    const std::optional<int64_t> value = states[key].value_exact<int64_t>();
    if (!value) {
        logError(logger, loaderCategory, "Error while parsing key {0}, not a valid integer.", key);
        return -3;
    }
    setting->value = static_cast<uint32_t>(*value);
    return 0;
}

int32_t readFloatState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                       std::span<const KRXNimbrelValueName>, const IKRXLogger* logger)
{
    setting->uid = uid;
    const std::optional<double> value = states[key].value<double>();
    if (!value) {
        logError(logger, loaderCategory, "Error while parsing key {0}, not a valid float.", key);
        return -3;
    }
    setting->value = std::bit_cast<uint32_t>(static_cast<float>(*value));
    return 0;
}

int32_t readEnumState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                      std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger)
{
    setting->uid = uid;
    const std::optional<std::string_view> text = states[key].value_exact<std::string_view>();
    if (!text) {
        logError(logger, loaderCategory, "Error while parsing key {0}, not a valid string.", key);
        return -3;
    }
    for (const KRXNimbrelValueName& entry : valueNames) {
        if (entry.name == *text) {
            setting->value = static_cast<uint32_t>(entry.number);
            return 0;
        }
    }
    logError(logger, loaderCategory, "Unexpected value for enum {0} {1}.", key, *text);
    return -3;
}

const KRXNimbrelRenderStateInfo* findRenderState(std::string_view key)
{
    const RenderStateTable& table = renderStateTable();
    const auto found = table.byKey.find(key);
    return found == table.byKey.end() ? nullptr : &table.infos[found->second];
}

std::string_view renderStateKey(uint32_t uid)
{
    return uid < KRXNimbrelRenderState_Count ? std::string_view(renderStateTable().keys[uid]) : std::string_view();
}

const KRXNimbrelRenderStateInfo* renderStateInfo(uint32_t uid)
{
    return uid < KRXNimbrelRenderState_Count ? &renderStateTable().infos[uid] : nullptr;
}

} // namespace KRXNimbrelRenderStates

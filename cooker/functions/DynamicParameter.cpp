// A dynamic parameter: its function graph folded to a constant of the requested type, or
// written as instructions whose last one computes the value in that type.

#include "cooker/parameters/BytecodeWriter.h"

#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/functions/FuncGraphEvaluator.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "package/content/descriptions/DescParameter.h"

#include <boost/variant/get.hpp>

namespace Zelk::Cooker::Detail {

namespace {

constexpr std::uint32_t dynamicFloatType = 0x100;
constexpr std::uint32_t dynamicFloat4Type = 0x800;
constexpr std::uint32_t dynamicStringType = 0x4000;
// Parameter description flag: a Float stands for the alpha of a Float4 and back.
constexpr std::uint32_t alphaMappingFlag = 0x800000;

bool hasAlphaMapping(const FuncGraphStruct& graph)
{
    const ParamStruct* parameter = findOwnerParam(&graph);
    return parameter && parameter->desc && (parameter->desc->flags & alphaMappingFlag);
}

} // namespace

int BytecodeWriter::emitDynamicParameter(FuncGraphStruct& graph, std::uint32_t acceptedTypes,
                                         std::uint32_t requestedType)
{
    if (!graph.outputNode)
        return NoValue;
    const bool stringRequest = !(flags & CookTimeOnly) && requestedType == dynamicStringType;
    flags = static_cast<std::uint8_t>(stringRequest ? flags | StringRequest | CookTimeOnly : flags & ~StringRequest);

    FuncGraphEvaluator evaluator(this);
    ValueSlot* out = evaluator.evaluate(graph, acceptedTypes);
    if (!out || !out->valid || m_overflowed || (readsRuntimeValue && !(flags & StringRequest)))
        return NoValue;
    if (flags & StringRequest) {
        flags = static_cast<std::uint8_t>(flags & ~CookTimeOnly);
        out->isConstant = dependencies.empty();
    }
    const std::uint32_t produced = graph.outputNode->type;
    const bool alpha = (produced & requestedType) ? false : hasAlphaMapping(graph);
    if (out->isConstant) {
        if (produced & requestedType) {
            result = out->value;
        } else if (requestedType == dynamicFloat4Type) {
            const float v = boost::get<float>(out->value);
            result = alpha ? Data::Vec<float, 4>{{1.0f, 1.0f, 1.0f, v}} : Data::Vec<float, 4>{{v, v, v, 1.0f}};
        } else {
            const auto& v = boost::get<Data::Vec<float, 4>>(out->value);
            result = alpha ? v[3] : ((v[0] + v[1]) + v[2]) / 3.0f;
        }
        return ConstantValue;
    }
    if (produced & requestedType)
        return DynamicValue;
    ValueSlot constant;
    constant.valid = 1;
    if (requestedType == dynamicFloat4Type) {
        emitInstruction(OpConstant, dynamicFloatType, {}, immediateOf(1.0f));
        constant.instruction = BytecodeWriter::slotIndex(m_count - 1);
        if (alpha)
            emitInstruction(OpVector4, dynamicFloat4Type, {&constant, &constant, &constant, out});
        else
            emitInstruction(OpVector4, dynamicFloat4Type, {out, out, out, &constant});
    } else if (alpha) {
        emitInstruction(OpSwizzle, dynamicFloatType, {out}, wordImmediate(3));
    } else {
        const float third = 1.0f / 3.0f;
        emitInstruction(OpConstant, dynamicFloat4Type, {}, immediateOf(Data::Vec<float, 4>{{third, third, third, 0.0f}}));
        constant.instruction = BytecodeWriter::slotIndex(m_count - 1);
        emitInstruction(OpDot, dynamicFloatType, {out, &constant});
    }
    return m_overflowed ? NoValue : DynamicValue;
}

} // namespace Zelk::Cooker::Detail

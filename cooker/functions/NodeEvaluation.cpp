/*
 * Evaluates one function node by gathering its operands one at a time, then folding it to a
 * constant or emitting an instruction. evaluateNode finds the source of the next input and returns
 * after requestOperand, which may name a pending node for the evaluator; continueWithOperand takes
 * up that result and re-enters evaluateNode. Between calls the frame keeps its place in
 * inputIndex, operands and allOperandsConstant, so each declared input must add exactly one
 * operand, even a null one. The result lands in the node's slot of the frame's value table.
 */
#include "cooker/functions/CookTimeEvaluators.h"
#include "cooker/functions/FuncGraphEvaluator.h"

#include "cooker/CookerLog.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "package/content/descriptions/DescFunction.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

constexpr std::uint32_t evaluationVoidType = 0x10000;
constexpr std::uint32_t evaluationTemplateType = 0x20000;

// The source connected to the input named identifier; null when none. Nodes have at most
// three inputs, so a linear search also serves connections that are not kept sorted.
FuncNodeStruct* connectedSource(const FuncNodeStruct& node, const std::string& identifier)
{
    for (const auto& connection : node.inputs)
        if (connection.identifier && identifier == connection.identifier)
            return connection.source;
    return nullptr;
}

} // namespace

// Type bits a source may have to feed this input. The result 0, also given without a function or
// for an index past its inputs, refuses the source. A template input follows node.type when the
// output is a template too; otherwise the source needs a type from the first template set.
std::uint32_t acceptedInputTypes(const FuncNodeStruct& node, std::size_t inputIndex, std::uint32_t sourceType)
{
    const QLMData::Desc::Function* function = node.function;
    if (!function || inputIndex >= function->inputs.size())
        return 0;
    const std::uint32_t mask = function->inputs[inputIndex].type;
    if (!(mask & evaluationTemplateType))
        return mask;
    if (function->type & evaluationTemplateType)
        return node.type;
    const std::uint32_t templates = function->templateTypes.empty() ? 0 : static_cast<std::uint32_t>(function->templateTypes.front());
    return templates & sourceType;
}

FuncGraphEvaluator::ValueSlot& FuncGraphEvaluator::Frame::slot() const
{
    return table->nodeSlots[node->index];
}

// A source that is missing, of an unaccepted type or outside the table leaves child null, which
// continueWithOperand turns into a null operand. A source that already has an instruction is not
// scheduled again.
void FuncGraphEvaluator::Frame::requestOperand(FuncGraphEvaluator& evaluator, ValueTable* sourceTable,
                                               FuncNodeStruct* source, std::uint32_t accepted, std::uint32_t nextState)
{
    state = nextState;
    const bool fits = source && ((source->type & accepted) != 0 || accepted == evaluationVoidType)
                      && source->index < sourceTable->nodeSlots.size();
    child = fits ? source : nullptr;
    if (fits && sourceTable->nodeSlots[source->index].instruction < 0) {
        evaluator.pendingTable = sourceTable;
        evaluator.pendingNode = source;
    }
}

void FuncGraphEvaluator::Frame::requestOperand(FuncGraphEvaluator& evaluator, FuncNodeStruct* source,
                                               std::uint32_t accepted, std::uint32_t nextState)
{
    requestOperand(evaluator, table, source, accepted, nextState);
}

void FuncGraphEvaluator::Frame::continueWithOperand(FuncGraphEvaluator& evaluator)
{
    ValueSlot* operand = child ? &table->nodeSlots[child->index] : nullptr;
    if (operand && !operand->valid)
        operand = nullptr;
    operands.push_back(operand);
    // A null operand does not clear the flag, so missing inputs alone do not prevent folding.
    if (operand && !operand->isConstant)
        allOperandsConstant = false;
    ++inputIndex;
    evaluateNode(evaluator);
}

void FuncGraphEvaluator::Frame::evaluateNode(FuncGraphEvaluator& evaluator)
{
    ValueSlot& own = slot();
    const bool cookTimeOnly = (evaluator.writer->flags & BytecodeWriter::CookTimeOnly) != 0;
    if (!own.isConstant) {
        if (node->function) {
            const auto& inputs = node->function->inputs;
            while (inputIndex < inputs.size()) {
                FuncNodeStruct* source = connectedSource(*node, inputs[inputIndex].identifier);
                if (!source) {
                    operands.push_back(nullptr);
                    ++inputIndex;
                    continue;
                }
                requestOperand(evaluator, source, acceptedInputTypes(*node, inputIndex, source->type), TakeOperand);
                return;
            }
        }
        if (allOperandsConstant || cookTimeOnly) {
            if (CookTimeEvaluator fold = cookTimeEvaluatorFor(node->type))
                fold(evaluator.writer, node, OperandRange(operands.data(), operands.size()), &own);
            else if (node->type != evaluationVoidType)
                cookerLog.error(QStringLiteral("FuncGraph: Unknown output type"));
        }
    }
    // A cook-time run emits nothing, even when folding left the slot without a constant.
    if (cookTimeOnly || own.isConstant) {
        const std::uint32_t held = cookValueType(own.value);
        // A Boolean result (0x4) may be held as an Integer (0x10); any other difference makes the
        // slot invalid.
        own.valid = held == own.expectedType || (own.expectedType == 0x4 && held == 0x10);
    } else {
        own.instruction = evaluator.writer->emitInstruction(opcode, node->type, operands.data(),
                                                            operands.data() + operands.size(), imm);
    }
    state = Finished;
}

} // namespace Zelk::Cooker::Detail

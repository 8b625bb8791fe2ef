#pragma once
// The cook-time evaluators of function nodes, one per result type, that fold constants.

#include "cooker/functions/FuncGraphEvaluator.h"

namespace Zelk::Cooker::Detail {

// The cook-time evaluators, one per result type: when the node's function folds to a
// constant, its slot becomes constant with that value; otherwise the slot is left as it
// was. A function code above 86 logs "Bytecode: Unknown function type". A constant operand
// of another alternative than the rule reads raises boost::bad_get.
using CookTimeEvaluator = void (*)(BytecodeWriter* writer, const FuncNodeStruct* node,
                                   FuncGraphEvaluator::OperandRange operands, FuncGraphEvaluator::ValueSlot* slot);

void foldBoolean(BytecodeWriter*, const FuncNodeStruct*, FuncGraphEvaluator::OperandRange, FuncGraphEvaluator::ValueSlot*);
void foldString(BytecodeWriter*, const FuncNodeStruct*, FuncGraphEvaluator::OperandRange, FuncGraphEvaluator::ValueSlot*);

// The evaluator of an output type (one Desc::Type bit); null for Void and for any type
// without one.
CookTimeEvaluator cookTimeEvaluatorFor(std::uint32_t outputType);

} // namespace Zelk::Cooker::Detail

#pragma once
// The folding rules of function codes: a node's constant value from its operands.

#include "cooker/functions/FoldedValue.h"

namespace Zelk::Cooker::Detail {

// The cook-time value of node (function code code, result type T) from its operands; the
// empty value (not constant) for every code that does not fold to T. Codes outside 0 to
// 86 give the empty value. Instantiated for the ten result types of FoldedValue.
template <class T>
FoldedValue<T> foldByCode(int code, const FuncNodeStruct& node, FuncGraphEvaluator::OperandRange operands);

// Whether function code code has a folding rule for result type typeBit (one Desc::Type bit).
bool foldsFor(int code, std::uint32_t typeBit);

} // namespace Zelk::Cooker::Detail

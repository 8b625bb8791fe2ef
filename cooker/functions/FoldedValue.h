#pragma once
// A typed operand or result of cook-time folding, with whether it is known at cook time.

#include "cooker/functions/FuncGraphEvaluator.h"

#include <string>
#include <utility>

namespace Zelk::Cooker::Detail {

// A typed operand or result of cook-time folding: a value of one of the ten result types
// (bool, int, Vec<int,2..4>, float, Vec<float,2..4>, std::string) and whether it is known
// at cook time. Vectors and strings start zero or empty; a scalar's value of a result
// that is not constant is never read.
template <class T>
struct FoldedValue
{
    using Slot = FuncGraphEvaluator::ValueSlot;
    using OperandRange = FuncGraphEvaluator::OperandRange;

    T value{};
    bool isConstant = false;

    FoldedValue() = default;
    explicit FoldedValue(bool isConstant)
        : isConstant(isConstant)
    {
    }
    FoldedValue(T value, bool isConstant)
        : value(std::move(value))
        , isConstant(isConstant)
    {
    }

    // A null slot (an unconnected input) is a constant zero; a slot that is not constant a
    // zero that is not; otherwise the slot's value (a bool tests the integer against zero).
    // boost::bad_get when the slot holds another alternative. Not for strings.
    static FoldedValue fromSlot(const Slot* slot);
    // The entry at index of a node's operands (an index past the end reads as unconnected).
    static FoldedValue fromOperand(OperandRange operands, std::uint32_t index)
    {
        return fromSlot(index < operands.size() ? operands[index] : nullptr);
    }
    // As fromSlot, but a constant slot holding another alternative gives a constant zero and
    // typeMatches false instead of raising. For int, float and Vec<float,2..4> only.
    static FoldedValue tryFromSlot(const Slot* slot, bool& typeMatches);
    static FoldedValue tryFromOperand(OperandRange operands, std::uint32_t index, bool& typeMatches)
    {
        return tryFromSlot(index < operands.size() ? operands[index] : nullptr, typeMatches);
    }
};

// Instantiated in FoldedValue.cpp.
extern template struct FoldedValue<bool>;
extern template struct FoldedValue<int>;
extern template struct FoldedValue<Data::Vec<int, 2>>;
extern template struct FoldedValue<Data::Vec<int, 3>>;
extern template struct FoldedValue<Data::Vec<int, 4>>;
extern template struct FoldedValue<float>;
extern template struct FoldedValue<Data::Vec<float, 2>>;
extern template struct FoldedValue<Data::Vec<float, 3>>;
extern template struct FoldedValue<Data::Vec<float, 4>>;
extern template struct FoldedValue<std::string>;

} // namespace Zelk::Cooker::Detail

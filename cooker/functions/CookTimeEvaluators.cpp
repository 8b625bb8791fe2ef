#include "cooker/functions/CookTimeEvaluators.h"

#include "cooker/CookerLog.h"
#include "cooker/functions/Folding.h"
#include "cooker/functions/FunctionCatalogue.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "package/content/descriptions/DescFunction.h"

#include <type_traits>

namespace Zelk::Cooker::Detail {

namespace {

// Booleans and integers are stored in alternative 0 as their 32-bit pattern.
template <class T>
CookValue toCookValue(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return CookValue(static_cast<unsigned int>(value ? 1 : 0));
    else if constexpr (std::is_same_v<T, int>)
        return CookValue(static_cast<unsigned int>(value));
    else
        return CookValue(value);
}

template <class T>
void foldAs(const FuncNodeStruct* node, FuncGraphEvaluator::OperandRange operands, FuncGraphEvaluator::ValueSlot* slot)
{
    const int code = functionCodeOf(node->function);
    if (code < 0 || code > QLMData::Desc::FUNCTION_PASSTHROUGH) {
        cookerLog.error(QStringLiteral("Bytecode: Unknown function type"));
        return;
    }
    FoldedValue<T> folded = foldByCode<T>(code, *node, operands);
    if (!folded.isConstant)
        return;
    slot->isConstant = 1;
    slot->value = toCookValue(folded.value);
}

} // namespace

void foldBoolean(BytecodeWriter*, const FuncNodeStruct* node, FuncGraphEvaluator::OperandRange operands,
                 FuncGraphEvaluator::ValueSlot* slot)
{
    foldAs<bool>(node, operands, slot);
}

// One folder per result type: the value type picks the conversion of the folded operands.
template<class T>
void foldTyped(BytecodeWriter*, const FuncNodeStruct* node, FuncGraphEvaluator::OperandRange operands,
               FuncGraphEvaluator::ValueSlot* slot)
{
    foldAs<T>(node, operands, slot);
}

void foldString(BytecodeWriter*, const FuncNodeStruct* node, FuncGraphEvaluator::OperandRange operands,
                FuncGraphEvaluator::ValueSlot* slot)
{
    foldAs<std::string>(node, operands, slot);
}

CookTimeEvaluator cookTimeEvaluatorFor(std::uint32_t outputType)
{
    switch (outputType) {
    case 0x4:
        return foldBoolean;
    case 0x10:
        return foldTyped<int>;
    case 0x20:
        return foldTyped<Data::Vec<int, 2>>;
    case 0x40:
        return foldTyped<Data::Vec<int, 3>>;
    case 0x80:
        return foldTyped<Data::Vec<int, 4>>;
    case 0x100:
        return foldTyped<float>;
    case 0x200:
        return foldTyped<Data::Vec<float, 2>>;
    case 0x400:
        return foldTyped<Data::Vec<float, 3>>;
    case 0x800:
        return foldTyped<Data::Vec<float, 4>>;
    case 0x4000:
        return foldString;
    default:
        return nullptr;
    }
}

} // namespace Zelk::Cooker::Detail

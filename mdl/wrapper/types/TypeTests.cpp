/*
 * Answers two questions about a pair of types, assignable or same, through one shared routine that
 * converts both to SDK types within a transaction and compares them there. The public functions
 * only choose the test. The routine strips aliases, hands array sources to a comparison of their
 * own and leaves the rest to the type factory. A failure on the way, such as a type that cannot be
 * converted, also answers false, so false alone does not prove that two types differ.
 */
#include "mdl/wrapper/types/TypeTests.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/database/TransactionGuard.h"

namespace Zelk::IRay {

namespace {

using TypeHandle = mi::base::Handle<const mi::neuraylib::IType>;

enum class Test { Assignable, Same };

// Arrays: the element types must be equal; a deferred-size target takes any size, an
// immediate-sized one only the same size.
bool compareArrays(const mi::neuraylib::IType_factory& types, const mi::neuraylib::IType_array& source,
                   const mi::neuraylib::IType* target)
{
    const mi::base::Handle<const mi::neuraylib::IType_array> targetArray(target->get_interface<mi::neuraylib::IType_array>());
    if (!targetArray)
        return false;
    const TypeHandle sourceElement(source.get_element_type());
    const TypeHandle targetElement(targetArray->get_element_type());
    // compare() gives 0 only for equal types, so array elements get no compatible-type leeway,
    // even in the assignable test.
    if (!sourceElement || !targetElement || types.compare(sourceElement.get(), targetElement.get()) != 0)
        return false;
    if (!targetArray->is_immediate_sized())
        return true;
    // For a target of size 3, a source of size 3 passes; one of size 4 or of deferred size does
    // not.
    return source.is_immediate_sized() && source.get_size() == targetArray->get_size();
}

bool runTest(Context* context, const MDLTypeBase& source, const MDLTypeBase& target, Test test)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext)
        return false;
    // Declared before the handles below, so that they are released first and the transaction guard
    // goes last.
    const TransactionGuard transaction = sdkContext->createTransaction();
    if (!transaction)
        return false;
    const mi::base::Handle<mi::neuraylib::IType_factory> types = sdkContext->createTypeFactory(transaction.get());
    if (!types)
        return false;
    const TypeHandle sourceType(Context::convertType(types.get(), source));
    const TypeHandle targetType(Context::convertType(types.get(), target));
    if (!sourceType || !targetType)
        return false;
    // Tested on the wrapper types, since the comparison below works on types without their
    // aliases. A source with neither bit set passes.
    if (test == Test::Assignable && (target.getModifier() & MDLTypeBase::Uniform) && (source.getModifier() & MDLTypeBase::Varying))
        return false;
    const TypeHandle plainSource(sourceType->skip_all_type_aliases());
    const TypeHandle plainTarget(targetType->skip_all_type_aliases());
    if (!plainSource || !plainTarget)
        return false;
    const mi::base::Handle<const mi::neuraylib::IType_array> sourceArray(
        plainSource->get_interface<mi::neuraylib::IType_array>());
    if (sourceArray)
        return compareArrays(*types, *sourceArray, plainTarget.get());
    // A negative answer means incompatible; zero and above count as a pass.
    if (test == Test::Assignable)
        return types->is_compatible(plainSource.get(), plainTarget.get()) >= 0;
    return types->compare(plainSource.get(), plainTarget.get()) == 0;
}

} // namespace

bool isTypeAssignable(Context* context, const MDLTypeBase& source, const MDLTypeBase& target)
{
    return runTest(context, source, target, Test::Assignable);
}

bool isSameType(Context* context, const MDLTypeBase& first, const MDLTypeBase& second)
{
    return runTest(context, first, second, Test::Same);
}

} // namespace Zelk::IRay

/*
 * Looks up one database element in the constructor and answers questions about it through the
 * interface of its kind. Most queries go through definition(), which is empty for a missing name
 * or another kind of element. The caller's transaction gets one more reference but is neither
 * committed nor aborted here.
 */
#include "mdl/wrapper/definitions/DefinitionAccess.h"

namespace Zelk::IRay {

DefinitionAccess::DefinitionAccess(mi::neuraylib::ITransaction* newTransaction, const char* newName,
                                   mi::neuraylib::IMdl_factory* newFactory)
    : transaction(mi::base::make_handle_dup(newTransaction)),
      factory(mi::base::make_handle_dup(newFactory)),
      name(newName ? newName : "")
{
    if (transaction && newName)
        element = mi::base::Handle<const mi::neuraylib::IScene_element>(
            transaction->access<mi::neuraylib::IScene_element>(newName));
    elementType = element ? element->get_element_type() : 0;
}

DefinitionAccess::~DefinitionAccess()
{
    name.clear();
    factory.reset();
    // The element is let go before the transaction it was accessed in.
    element.reset();
    transaction.reset();
}

bool DefinitionAccess::isValid() const
{
    return element && (elementType == mi::neuraylib::ELEMENT_TYPE_FUNCTION_DEFINITION ||
                       elementType == mi::neuraylib::ELEMENT_TYPE_MATERIAL_DEFINITION);
}

mi::base::Handle<const mi::neuraylib::IDefinition_base> DefinitionAccess::definition() const
{
    if (!isValid())
        return {};
    if (elementType == mi::neuraylib::ELEMENT_TYPE_FUNCTION_DEFINITION)
        return element.get_interface<const mi::neuraylib::IFunction_definition>();
    return element.get_interface<const mi::neuraylib::IMaterial_definition>();
}

const char* DefinitionAccess::getModuleName() const
{
    const auto found = definition();
    // The text belongs to the element, which this object keeps, so the pointer must not be used
    // after the accessor is gone.
    return found ? found->get_module() : nullptr;
}

mi::Size DefinitionAccess::getParameterCount() const
{
    const auto found = definition();
    return found ? found->get_parameter_count() : 0;
}

const mi::neuraylib::IType_list* DefinitionAccess::getParameterTypes() const
{
    const auto found = definition();
    return found ? found->get_parameter_types() : nullptr;
}

const mi::neuraylib::IType* DefinitionAccess::getReturnType() const
{
    // Answers for functions only: a material definition gives null here although isValid() is
    // true.
    if (elementType != mi::neuraylib::ELEMENT_TYPE_FUNCTION_DEFINITION || !element)
        return nullptr;
    const auto function = element.get_interface<const mi::neuraylib::IFunction_definition>();
    return function ? function->get_return_type() : nullptr;
}

} // namespace Zelk::IRay

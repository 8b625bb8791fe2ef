/*
 * Resolves a call value, held as the name of a database element, to the function definition behind
 * it, and pairs that same name with the definition to form a material instance.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

std::shared_ptr<FunctionDefinition> MDLCall::getFunctionDefinition(Context* context) const
{
    if (text.empty() || !context)
        return nullptr;
    std::string definitionName;
    {
        // The inner block destroys the guard before the definition manager is asked. The name
        // outlives it because it is copied into a std::string of our own.
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return nullptr;
        const mi::base::Handle<const mi::neuraylib::IFunction_call> call(
            transaction->access<mi::neuraylib::IFunction_call>(text.c_str()));
        if (!call || !call->get_function_definition())
            return nullptr;
        definitionName = call->get_function_definition();
    }
    // The call names its definition with the full signature: that very overload.
    const auto functions = context->getFunctionDefinitionMgr();
    return functions ? functions->getFunctionDefinitionBySignature(definitionName) : nullptr;
}

std::shared_ptr<MaterialInstance> MDLCall::toMaterialInstance(Context* context) const
{
    const auto definition = getFunctionDefinition(context);
    // Without a definition no instance is made, so an empty or unknown call name gives null here
    // too.
    return definition ? std::make_shared<MaterialInstance>(context, text, definition) : nullptr;
}

} // namespace Zelk::IRay

/*
 * Creates a call of a function definition as a uniquely named instance and keeps the two together.
 * Name and parameters are read from the instance, which create() guarantees to be present; the
 * methods use it unchecked.
 */
#include "mdl/sdk/FunctionCall.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/Database.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/MaterialInstance.h"

namespace Zelk::IRay {

FunctionCall::FunctionCall(std::shared_ptr<Definition> definition, std::shared_ptr<MaterialInstance> instance)
    : definition(std::move(definition)), instance(std::move(instance))
{
}

std::shared_ptr<FunctionCall> FunctionCall::create(Context*& context, const std::shared_ptr<Definition>& definition,
                                                   const std::vector<std::shared_ptr<Data>>& arguments)
{
    const auto database = context ? context->getDatabase() : nullptr;
    // The cast refuses an empty definition as well as a material, which DefinitionInstance handles
    // itself.
    if (!database || !std::dynamic_pointer_cast<FunctionDefinition>(definition))
        return nullptr;
    auto instance = std::make_shared<MaterialInstance>(context, database->generateUniqueName("function_call"),
                                                       definition->getDBName(), arguments);
    // A missing controller is the sign that the instance was not created.
    if (!instance->getParametersController())
        return nullptr;
    return std::make_shared<FunctionCall>(definition, std::move(instance));
}

const std::string& FunctionCall::getDBName() const
{
    return instance->getDBName();
}

std::shared_ptr<ParametersController> FunctionCall::getParametersController() const
{
    return instance->getParametersController();
}

} // namespace Zelk::IRay

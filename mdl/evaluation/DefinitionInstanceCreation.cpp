/*
 * Creates a call of an MDL definition, supplying generated values for just those parameters that
 * have no default of their own.
 */
#include "mdl/evaluation/DefinitionInstanceCreation.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/DefinitionDetails.h"
#include "mdl/sdk/DefinitionInstance.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/ParametersController.h"

#include <vector>

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::DefinitionInstance> createDefinitionInstance(Zelk::IRay::Context* context,
                                                                         const std::shared_ptr<Zelk::IRay::Definition>& definition)
{
    // A null context or definition gives a null instance.
    if (!context || !definition)
        return {};
    const auto details = Zelk::IRay::DefinitionDetails::read(context, definition->getDBName());
    const auto factory = context->getDataFactory();
    bool complete = true;
    std::vector<std::shared_ptr<Zelk::IRay::Data>> arguments;
    if (details.parameters && factory) {
        for (const auto& parameter : details.parameters->getParameterTable()) {
            std::shared_ptr<Zelk::IRay::Data> value;
            if (details.parameters->getDefaultValue(parameter->name, value) && value) {
                // Left unset: the definition's own default expression stays in the call.
                arguments.push_back(nullptr);
                continue;
            }
            // One parameter without a default is enough to need the argument list. With a default
            // on the first of two parameters only, the list is null, then a value of the second
            // one's type; the null keeps the positions aligned with the parameter table.
            complete = false;
            arguments.push_back(factory->createData(parameter->type));
        }
    }
    // Also taken when there is no parameter table or no factory, since complete then stays true.
    if (complete)
        return Zelk::IRay::DefinitionInstance::create(context, definition);
    return Zelk::IRay::DefinitionInstance::createWithArguments(context, definition, arguments);
}

} // namespace Dyx::MDLDataEvaluation

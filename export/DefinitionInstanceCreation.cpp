/*
 * Creates a definition instance from an argument list that argumentsWithoutGaps prepares, so that
 * no parameter is left open.
 */
#include "export/DefinitionInstanceCreation.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/FunctionCall.h"

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::DefinitionInstance> createDefinitionInstance(Zelk::IRay::Context* context,
                                                                         const std::shared_ptr<Zelk::IRay::Definition>& definition)
{
    // Both pointers are tested first because the definition is dereferenced below; if either is
    // null, the result is empty.
    if (!context || !definition)
        return {};
    return Zelk::IRay::DefinitionInstance::createWithArguments(context, definition,
                                                               Zelk::IRay::argumentsWithoutGaps(context, *definition));
}

} // namespace Dyx::MDLDataEvaluation

#include "export/DefinitionInstanceCreation.h"

#include "mdl/wrapper/Definition.h"
#include "mdl/wrapper/DefinitionInstance.h"
#include "mdl/wrapper/FunctionCall.h"

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::DefinitionInstance> createDefinitionInstance(Zelk::IRay::Context* context,
                                                                         const std::shared_ptr<Zelk::IRay::Definition>& definition)
{
    if (!context || !definition)
        return {};
    return Zelk::IRay::DefinitionInstance::createWithArguments(context, definition,
                                                               Zelk::IRay::argumentsWithoutGaps(context, *definition));
}

} // namespace Dyx::MDLDataEvaluation

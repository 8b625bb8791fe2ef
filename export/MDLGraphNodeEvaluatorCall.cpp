#include "export/MDLGraphNodeEvaluatorCall.h"

#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorCall::evaluate(int)
{
    return call ? Zelk::IRay::MDLCall::create(call->getDBName()) : nullptr;
}

std::shared_ptr<Zelk::IRay::DefinitionInstance>
MDLGraphNodeEvaluatorCall::getDefinitionInstance(const std::string&) const
{
    return call;
}

bool MDLGraphNodeEvaluatorCall::setInputValue(const std::string& inputIdentifier,
                                              const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return setParameterValue(getParameterName(inputIdentifier), value);
}

bool MDLGraphNodeEvaluatorCall::setParameterValue(const std::string& parameterName,
                                                  const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return !parameterName.empty() && call && call->setParameterValue(parameterName, value);
}

bool MDLGraphNodeEvaluatorCall::getParameterDefaultValue(std::shared_ptr<Zelk::IRay::Data>& value,
                                                         const std::string& parameterName) const
{
    std::shared_ptr<Zelk::IRay::Data> found =
        !parameterName.empty() && call ? call->getDefaultValue(parameterName) : nullptr;
    if (!found)
        return false;
    value = std::move(found);
    return true;
}

} // namespace Dyx::MDLDataEvaluation

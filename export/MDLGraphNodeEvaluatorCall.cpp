/*
 * Answers everything from the one held call: evaluation wraps its database name in a new value,
 * and a write by input is turned into a write by parameter name before it reaches the call's
 * arguments. Without a held call, reads give an empty pointer and writes return false.
 */
#include "export/MDLGraphNodeEvaluatorCall.h"

#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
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
    return setParameterValue(getParameterName(inputIdentifier), value, nullptr);
}

bool MDLGraphNodeEvaluatorCall::setParameterValue(const std::string& parameterName,
                                                  const std::shared_ptr<Zelk::IRay::Data>& value,
                                                  Zelk::IRay::ArgumentRefusal* refusal)
{
    if (call)
        return call->setParameterValue(parameterName, value, refusal);
    // A caller that passed a place for the reason gets one here too; setInputValue passes none, so
    // its callers have only the false result.
    if (refusal)
        *refusal = {0, "the node holds no call"};
    return false;
}

std::shared_ptr<Zelk::IRay::Data>
MDLGraphNodeEvaluatorCall::getParameterDefaultValue(const std::string& parameterName) const
{
    return !parameterName.empty() && call ? call->getDefaultValue(parameterName) : nullptr;
}

} // namespace Dyx::MDLDataEvaluation

#include "export/MDLGraphNodeEvaluatorStructureParameterSelector.h"

#include "core/log/Log.h"
#include "package/mdl/MDLGraph.h"
#include "export/DefinitionInstanceCreation.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;

namespace {

const Zelk::Core::Log::ChannelLogger logger("IRay/Evaluation");

// One resolution of the node's selection.
struct MemberSelection
{
    Zelk::IRay::Context* sdkContext = nullptr;
    std::shared_ptr<Zelk::IRay::MDLTypeStruct> structType;
    int memberIndex = -1;
};

void resolve(MemberSelection& selection, const MDLData::Content::MDLGraphNodeImplementationSelector& selector)
{
    const std::string typeName = Zelk::IRay::toDBName(selector.structType.value());
    const auto types = selection.sdkContext ? selection.sdkContext->getTypeMgr() : nullptr;
    const auto type = types ? types->getType(typeName) : nullptr;
    if (!type) {
        logger.warning(QStringLiteral("Unknown type '%1'").arg(QString::fromStdString(typeName)));
        return;
    }
    selection.structType = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(type);
    if (!selection.structType) {
        logger.warning(QStringLiteral("Type '%1' is not a Structure").arg(QString::fromStdString(typeName)));
        return;
    }
    const std::string& member = selector.name.value();
    const int index = selection.structType->getFieldIndex(member);
    if (index < 0) {
        logger.warning(QStringLiteral("No parameter '%1' not found in structure '%2'")
                           .arg(QString::fromStdString(member), QString::fromStdString(selection.structType->getName())));
        return;
    }
    const auto& memberType = selection.structType->getMemberType(index);
    const std::string memberTypeName = memberType ? memberType->getName() : std::string();
    // Compared as stored, without normalising either spelling.
    if (memberTypeName != selector.type.value()) {
        logger.warning(QStringLiteral("Structure member type '%1' don't match parameter's type '%2'")
                           .arg(QString::fromStdString(selector.type.value()), QString::fromStdString(memberTypeName)));
        return;
    }
    selection.memberIndex = index;
}

} // namespace

MDLGraphNodeEvaluatorStructureParameterSelector::MDLGraphNodeEvaluatorStructureParameterSelector(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context_,
    const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context_, nodePath)
{
    rebuild();
    connectInputEvaluators();
}

MDLGraphNodeEvaluatorStructureParameterSelector::~MDLGraphNodeEvaluatorStructureParameterSelector() = default;

void MDLGraphNodeEvaluatorStructureParameterSelector::rebuild()
{
    MDLGraphNodeController* controller = getNodeController();
    if (!controller)
        return;
    MemberSelection selection;
    selection.sdkContext = context ? context->sdkContext : nullptr;
    const auto& node = getNode();
    const auto* selector = node ? node->implementation.valueAs<MDLData::Content::MDLGraphNodeImplementationSelector>() : nullptr;
    if (!controller->getInputConnectors().isEmpty() && node && node->isInDataTree() && selector && selector->isInDataTree())
        resolve(selection, *selector);

    std::shared_ptr<Zelk::IRay::FunctionDefinition> getter;
    const auto functions = selection.sdkContext ? selection.sdkContext->getFunctionDefinitionMgr() : nullptr;
    if (selection.structType && selection.memberIndex >= 0 && functions) {
        const auto& field = selection.structType->getFields().at(std::size_t(selection.memberIndex));
        const Zelk::IRay::FunctionDefinitionMgr::FunctionList overloads = functions->getFunctionDefinitionsByName(
            Zelk::IRay::toDBName(selection.structType->getName() + "." + field.name));
        if (!overloads.empty())
            getter = overloads.front();
    }
    if (getter && definitionInstance) {
        const auto current = definitionInstance->getDefinition();
        if (current && current->getDBName() == getter->getDBName())
            return;
    }
    definitionInstance.reset();
    if (getter)
        definitionInstance = createDefinitionInstance(selection.sdkContext, getter);
}

std::string MDLGraphNodeEvaluatorStructureParameterSelector::getParameterName(const std::string&) const
{
    const auto parameters = definitionInstance ? definitionInstance->getParametersController() : nullptr;
    if (!parameters || parameters->getParameterTable().empty())
        return {};
    return parameters->getParameterTable().front()->getName();
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorStructureParameterSelector::evaluate(int)
{
    rebuild();
    if (!definitionInstance)
        return {};
    return std::make_shared<Zelk::IRay::MDLCall>(Zelk::IRay::MDLTypeCall::create(0), definitionInstance->getDBName());
}

int MDLGraphNodeEvaluatorStructureParameterSelector::getOutputTypeModifier(int) const
{
    return 0;
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorStructureParameterSelector::getDefinitionInstance(
    const std::string&) const
{
    return definitionInstance;
}

bool MDLGraphNodeEvaluatorStructureParameterSelector::setParameterValue(const std::string& parameterName,
                                                                        const std::shared_ptr<Zelk::IRay::Data>& value,
                                                                        Zelk::IRay::ArgumentRefusal* refusal)
{
    rebuild();
    if (definitionInstance)
        return definitionInstance->setParameterValue(parameterName, value, refusal);
    if (refusal)
        *refusal = {0, "the selector's call cannot be made"};
    return false;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeEvaluatorStructureParameterSelector::getParameterType(
    MDLGraphNodeController*, const std::string& parameterName) const
{
    const auto parameters = definitionInstance ? definitionInstance->getParametersController() : nullptr;
    const auto parameter = parameters ? parameters->getParameterByName(parameterName) : nullptr;
    return parameter ? parameter->getType() : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorStructureParameterSelector::getParameterValue(
    MDLGraphNodeController*, const std::string&) const
{
    return {};
}

} // namespace Dyx::MDLDataEvaluation

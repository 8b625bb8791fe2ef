#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeTests.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

std::string descriptionOf(const std::shared_ptr<Zelk::IRay::AnnotationsController>& annotations)
{
    static const std::string signature = Zelk::IRay::toDBName("::anno::description(string)");
    const auto text = annotations ? annotations->getAnnotationArgument(signature, 0) : nullptr;
    return text ? text->toString() : std::string();
}

} // namespace

bool isTemplateLikeFunction(Zelk::IRay::Context* context, const std::string& dbName)
{
    // The cast, index, ternary and length operators and the array constructor are named as
    // operators; only those are looked up (the lookup by semantic walks every definition).
    const std::string simple = Zelk::IRay::getSimpleNameWithoutSignature(dbName);
    if (simple.find("operator") == std::string::npos && simple.rfind("T[]", 0) != 0)
        return false;
    const auto manager = context ? context->getFunctionDefinitionMgr() : nullptr;
    if (!manager)
        return false;
    for (const auto& special : {manager->getCastOperator(), manager->getArrayIndexOperator(), manager->getTernaryOperator(),
                                manager->getArrayLengthOperator(), manager->getArrayConstructor()})
        if (special && special->getDBName() == dbName)
            return true;
    return false;
}

std::shared_ptr<Zelk::IRay::Definition> findDefinition(const std::string& dbName)
{
    Zelk::IRay::Context* context = currentIRayContext();
    if (!context)
        return nullptr;
    if (const auto functions = context->getFunctionDefinitionMgr()) {
        if (auto function = functions->getFunctionDefinitionBySignature(dbName))
            return function;
        if (auto function = functions->getFunctionDefinition(dbName))
            return function;
    }
    const auto materials = context->getMaterialDefinitionMgr();
    return materials ? materials->getMaterialDefinition(dbName) : nullptr;
}

MDLGraphNodeControllerInstance::MDLGraphNodeControllerInstance(const NodeBox& node,
                                                               Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(node);
    pathListener.connect(this, &MDLGraphNodeControllerInstance::onMDLPathChanged);
    instance->path.addListener(&pathListener);
    if (getDefinitionKind() == NoDefinition)
        return;
    appendOutputConnector("output", 0);
    for (const auto& parameter : parameters())
        addInputConnector(new Zelk::QLMDataControl::InputConnectorController(this, parameter->getName()), -1);
    const auto function = functionDefinition();
    if (!function)
        return;
    Zelk::IRay::Context* context = currentIRayContext();
    isTemplateLike = isTemplateLikeFunction(context, function->getDBName());
    if (details().arrayConstructor)
        return;
    parameterTypes = getConnectedInputTypes();
    Zelk::IRay::FunctionDefinitionList matches;
    Zelk::IRay::deduceFunctionTypes(context, matches, *function, parameterTypes, returnType.type, false);
    if (!returnType.type)
        returnType = {details().returnType, details().annotations};
}

MDLGraphNodeControllerInstance::~MDLGraphNodeControllerInstance() = default;

MDLGraphNodeController* MDLGraphNodeControllerInstance::sCreate(const NodeBox& node,
                                                                Zelk::QLMDataControl::GraphController* graphController)
{
    if (!mdlInstanceOf(node))
        return nullptr;
    return new MDLGraphNodeControllerInstance(node, graphController);
}

std::string MDLGraphNodeControllerInstance::dbPath() const
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(getMDLGraphNode());
    return instance ? Zelk::IRay::toDBName(instance->path.value()) : std::string();
}

const std::shared_ptr<Zelk::IRay::Definition>& MDLGraphNodeControllerInstance::definition() const
{
    // Keyed by the stored path: the evaluators ask several times per node, and the
    // database form would be built for each question.
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(getMDLGraphNode());
    static const std::string none;
    const std::string& path = instance ? instance->path.value() : none;
    if (!cacheValid || path != cachedPath) {
        cacheValid = true;
        cachedPath = path;
        cachedDefinition = findDefinition(Zelk::IRay::toDBName(path));
        cachedDetails.reset();
    }
    return cachedDefinition;
}

std::shared_ptr<Zelk::IRay::FunctionDefinition> MDLGraphNodeControllerInstance::functionDefinition() const
{
    return std::dynamic_pointer_cast<Zelk::IRay::FunctionDefinition>(definition());
}

const Zelk::IRay::DefinitionDetails& MDLGraphNodeControllerInstance::details() const
{
    const auto& found = definition();
    if (!cachedDetails)
        cachedDetails = std::make_shared<Zelk::IRay::DefinitionDetails>(
            found ? Zelk::IRay::DefinitionDetails::read(currentIRayContext(), found->getDBName())
                  : Zelk::IRay::DefinitionDetails());
    return *cachedDetails;
}

std::vector<std::shared_ptr<Zelk::IRay::ElementParameter>> MDLGraphNodeControllerInstance::parameters() const
{
    const auto& table = details().parameters;
    return table ? table->getParameterTable() : Zelk::IRay::ParameterTable();
}

std::string MDLGraphNodeControllerInstance::getDefinitionDBName() const
{
    const auto& found = definition();
    return found ? found->getDBName() : std::string();
}

int MDLGraphNodeControllerInstance::getDefinitionKind() const
{
    const auto& found = definition();
    if (!found)
        return NoDefinition;
    return std::dynamic_pointer_cast<Zelk::IRay::FunctionDefinition>(found) ? FunctionDefinitionKind
                                                                            : MaterialDefinitionKind;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerInstance::getParameterType(int index) const
{
    return index < 0 || std::size_t(index) >= parameterTypes.size() ? nullptr : parameterTypes[std::size_t(index)];
}

std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>> MDLGraphNodeControllerInstance::getConnectedInputTypes() const
{
    std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>> types(parameters().size());
    const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = getInputConnectors();
    for (std::size_t i = 0; i < types.size() && i < std::size_t(inputs.size()); ++i) {
        const QList<Zelk::QLMDataControl::ConnectorController*>& linked = inputs.at(qsizetype(i))->getLinkedConnectors();
        if (linked.isEmpty())
            continue;
        auto* source = dynamic_cast<MDLGraphNodeController*>(linked.front()->getOwner());
        if (!source)
            continue;
        const int index = source->getOutputConnectorIndex(linked.front()->getIdentifier());
        types[i] = source->getOutputType(index < 0 ? 0 : index).type;
    }
    return types;
}

QString MDLGraphNodeControllerInstance::getIdentifier() const
{
    return QString::fromStdString(Zelk::IRay::getSimpleNameWithoutSignature(dbPath())).replace(QLatin1Char('_'),
                                                                                              QLatin1Char(' '));
}

QString MDLGraphNodeControllerInstance::getDescription() const
{
    QString text = QString::fromStdString(dbPath());
    const std::string description = descriptionOf(details().annotations);
    if (!description.empty())
        text += QStringLiteral("<br>") + QString::fromStdString(description);
    return text;
}

void MDLGraphNodeControllerInstance::getInputGuiInfos(const std::string& name, QString&, QString& description) const
{
    const auto parameter = getDefinitionParameter(name);
    if (parameter && parameter->getAnnotationsController())
        description = QString::fromStdString(descriptionOf(parameter->getAnnotationsController()));
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerInstance::getOutputType(int) const
{
    switch (getDefinitionKind()) {
    case FunctionDefinitionKind:
        return returnType;
    case MaterialDefinitionKind:
        return {details().returnType, details().annotations};
    default:
        return {};
    }
}

bool MDLGraphNodeControllerInstance::acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    const auto table = parameters();
    if (inputIndex < 0 || std::size_t(inputIndex) >= table.size())
        return false;
    if (!type)
        return true;
    const auto key = std::make_pair(inputIndex, type->getName());
    if (const auto found = acceptCache.find(key); found != acceptCache.end())
        return found->second;
    bool accepted = false;
    Zelk::IRay::Context* context = currentIRayContext();
    if (const auto function = context ? functionDefinition() : nullptr) {
        auto types = getConnectedInputTypes();
        types[std::size_t(inputIndex)] = type;
        Zelk::IRay::FunctionDefinitionList matches;
        Zelk::IRay::matchFunctionOverloads(context, matches, *function, types, nullptr, false);
        accepted = types[std::size_t(inputIndex)] && Zelk::IRay::isSameType(context, *types[std::size_t(inputIndex)], *type);
    } else if (context) {
        const auto& declared = table[std::size_t(inputIndex)]->getType();
        accepted = declared && Zelk::IRay::isTypeAssignable(context, *type, *declared);
    }
    acceptCache[key] = accepted;
    return accepted;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerInstance::getInputType(const std::string& identifier) const
{
    const auto table = parameters();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i]->getName() == identifier)
            return getDefinitionKind() == FunctionDefinitionKind ? getParameterType(int(i)) : table[i]->getType();
    for (const auto& parameter : getParametersController()->getParameterControllers()) {
        if (parameter->getName() == identifier)
            return parameter->getIRayType();
        if (const auto member = parameter->findController(identifier))
            return member->getIRayType();
    }
    return nullptr;
}

std::shared_ptr<Zelk::IRay::ElementParameter> MDLGraphNodeControllerInstance::getDefinitionParameter(const std::string& identifier) const
{
    const auto& table = details().parameters;
    return table ? table->getParameterByName(identifier) : nullptr;
}

void MDLGraphNodeControllerInstance::onMDLPathChanged(const Zelk::Data::DataMessage&)
{
    const auto table = parameters();
    const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = getInputConnectors();
    for (std::size_t i = 0; i < table.size() && i < std::size_t(inputs.size()); ++i)
        inputs.at(qsizetype(i))->setIdentifier(table[i]->getName());
    emit mdlPathChanged();
}

void MDLGraphNodeControllerInstance::onInputLinksChanged(const Zelk::Data::DataMessage& message)
{
    updateTypes(message, false);
}

void MDLGraphNodeControllerInstance::onOutputLinkChanged(const Zelk::Data::DataMessage& message)
{
    updateTypes(message, true);
}

void MDLGraphNodeControllerInstance::updateTypes(const Zelk::Data::DataMessage& message, bool fromOutput)
{
    const auto function = functionDefinition();
    Zelk::IRay::Context* context = currentIRayContext();
    if (!function || !context)
        return;
    const OutputType saved = returnType;
    auto types = getConnectedInputTypes();
    Zelk::IRay::FunctionDefinitionList candidates;
    OutputType record;
    bool matched = false;
    if (fromOutput && !getOutputConnectors().isEmpty()) {
        std::shared_ptr<Zelk::IRay::MDLTypeBase> expected;
        for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors()) {
            auto* target = dynamic_cast<MDLGraphNodeController*>(linked->getOwner());
            const auto type = target ? target->getInputType(linked->getIdentifier()) : nullptr;
            if (!type)
                continue;
            if (!expected) {
                expected = type;
            } else if (!isSameType(expected, type)) {
                expected.reset();
                break;
            }
        }
        if (expected) {
            record = {expected, returnType.annotations};
            Zelk::IRay::matchFunctionOverloads(context, candidates, *function, types, expected, true);
            matched = !candidates.empty();
            if (!matched)
                types = getConnectedInputTypes();
        }
    }
    if (!matched) {
        if (fromOutput) {
            Zelk::IRay::deduceFunctionTypes(context, candidates, *function, types, record.type, true);
        } else {
            Zelk::IRay::deduceFunctionTypes(context, candidates, *function, types, returnType.type, false);
            if (!returnType.type)
                returnType = {details().returnType, details().annotations};
        }
    }
    const bool parametersChanged = setParameterTypes(types);
    if (fromOutput)
        returnType = record;

    const std::string current = function->getDBName();
    const bool currentIsCandidate = std::any_of(candidates.begin(), candidates.end(),
                                                [&current](const auto& candidate) { return candidate->getDBName() == current; });
    if (!isTemplateLike && !currentIsCandidate && !candidates.empty() && message.context)
        switchOverload(*message.context, candidates.front()->getDBName());
    if (isTemplateLike && parametersChanged && message.context)
        retypeOperands(*message.context);
    if (parametersChanged)
        emit inputTypeChanged();
    if (!isSameType(saved.type, returnType.type))
        notifyDownstreamNodes(message);
}

bool MDLGraphNodeControllerInstance::setParameterTypes(const std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>>& types)
{
    const auto old = std::move(parameterTypes);
    parameterTypes = types;
    acceptCache.clear();
    bool changed = false;
    for (std::size_t i = 0; i < old.size() && i < parameterTypes.size(); ++i)
        changed = changed || !isSameType(old[i], parameterTypes[i]);
    return changed;
}

void MDLGraphNodeControllerInstance::refreshTypes()
{
    const auto function = functionDefinition();
    Zelk::IRay::Context* context = currentIRayContext();
    if (!function || !context)
        return;
    const OutputType saved = returnType;
    auto types = getConnectedInputTypes();
    Zelk::IRay::FunctionDefinitionList candidates;
    Zelk::IRay::deduceFunctionTypes(context, candidates, *function, types, returnType.type, false);
    if (!returnType.type)
        returnType = {details().returnType, details().annotations};
    if (setParameterTypes(types))
        emit inputTypeChanged();
    if (isSameType(saved.type, returnType.type) || getOutputConnectors().isEmpty())
        return;
    for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors())
        if (auto* downstream = dynamic_cast<MDLGraphNodeControllerInstance*>(linked->getOwner()))
            downstream->refreshTypes();
    emit outputTypeChanged();
}

bool MDLGraphNodeControllerInstance::switchOverload(Zelk::Data::ModificationContext& context, const std::string& dbName)
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(getMDLGraphNode());
    Zelk::IRay::Context* iray = currentIRayContext();
    const auto factory = iray ? iray->getDataFactory() : nullptr;
    if (!instance || !factory)
        return false;
    const auto oldParameters = parameters();
    const Zelk::IRay::DefinitionDetails target = Zelk::IRay::DefinitionDetails::read(iray, dbName);
    const auto newParameters = target.parameters ? target.parameters->getParameterTable()
                                                 : Zelk::IRay::ParameterTable();
    const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = getInputConnectors();
    for (std::size_t i = 0; i < std::size_t(inputs.size()) && i < newParameters.size(); ++i) {
        const std::string oldName = inputs.at(qsizetype(i))->getIdentifier();
        const std::string& newName = newParameters[i]->getName();
        if (oldName == newName)
            continue;
        for (Zelk::Data::BaseObject* child : getMDLGraphNode()->connections) {
            auto* connection = static_cast<Zelk::QLMData::Content::Connection*>(child);
            if (connection->identifier.value() == oldName) {
                connection->identifier.setValue(context, newName);
                break;
            }
        }
        inputs.at(qsizetype(i))->setIdentifier(newName);
    }
    for (std::size_t i = 0; i < instance->operands.size() && i < newParameters.size(); ++i) {
        const auto& oldType = i < oldParameters.size() ? oldParameters[i]->getType() : nullptr;
        const auto& newType = newParameters[i]->getType();
        if (oldType && newType && oldType->getName() == newType->getName())
            continue;
        MDLOperandBase* operand = createOperand(newParameters[i]->getName(), factory->createData(newType), true);
        if (!operand)
            return false;
        Zelk::Data::BaseObject* old = instance->operands.at(i);
        instance->operands.erase(context, old);
        instance->operands.insert(context, i, operand);
    }
    instance->path.setValue(context, dbName);
    return true;
}

void MDLGraphNodeControllerInstance::retypeOperands(Zelk::Data::ModificationContext& context)
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(getMDLGraphNode());
    Zelk::IRay::Context* iray = currentIRayContext();
    const auto factory = iray ? iray->getDataFactory() : nullptr;
    if (!instance || !factory)
        return;
    const auto declared = parameters();
    // The declared type of a template parameter names no real type: without every type
    // deduced the operands keep their values (also while a link change is undone).
    if (parameterTypes.size() < declared.size()
        || !std::all_of(parameterTypes.begin(), parameterTypes.end(), [](const auto& type) { return type != nullptr; }))
        return;
    bool same = instance->operands.size() == declared.size();
    for (std::size_t i = 0; same && i < declared.size(); ++i)
        same = instance->operands.itemAt(i)->type.value() == parameterTypes[i]->getName();
    if (same)
        return;
    instance->operands.eraseCount(context, 0, instance->operands.size());
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const auto& type = parameterTypes[i];
        const auto value = type ? factory->createData(type) : nullptr;
        MDLOperandBase* operand = value ? createOperand(declared[i]->getName(), value, true) : nullptr;
        if (!operand)
            return;
        instance->operands.pushBack(context, operand);
    }
}

} // namespace Dyx::MDLDataControl

/*
 * Turns a struct field selection into a call of that field's getter function. rebuild does the
 * central work: resolve checks the stored struct type, field name and field type, then the
 * matching getter is looked up and instantiated. Its two results, the definition instance and the
 * selection failure, are the state that the const methods read. evaluate and setParameterValue run
 * rebuild first, while the const queries answer from whatever the last rebuild left.
 */
#include "export/MDLGraphNodeEvaluatorStructureParameterSelector.h"

#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "core/text/NearNames.h"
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

#include <QObject>
#include <QStringList>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;

namespace {

// One resolution of the node's selection, or why the selection names nothing.
struct MemberSelection
{
    // Not owned; null when the evaluator has no context.
    Zelk::IRay::Context* sdkContext = nullptr;
    std::shared_ptr<Zelk::IRay::MDLTypeStruct> structType;
    // Stays -1 until all checks have passed. A set structType alone does not mean success, since
    // it is already filled when the field turns out to be unknown or of another type.
    int memberIndex = -1;
    std::optional<QString> failure;
};

QString quotedText(const std::string& text)
{
    return QLatin1Char('\'') + QString::fromStdString(text) + QLatin1Char('\'');
}

// Checks type, struct, field name and field type in that order. Each failed check writes its text
// and returns with memberIndex still -1, so the caller gets either a failure or a usable index.
void resolve(MemberSelection& selection, const MDLData::Content::MDLGraphNodeImplementationSelector& selector)
{
    const std::string typeName = Zelk::IRay::toDBName(selector.structType.value());
    // Without a context or type manager the type stays null and takes the same branch as an
    // unknown type name.
    const auto types = selection.sdkContext ? selection.sdkContext->getTypeMgr() : nullptr;
    const auto type = types ? types->getType(typeName) : nullptr;
    if (!type) {
        selection.failure =
            QObject::tr("selects a field of the type %1, which is no MDL type").arg(quotedText(typeName));
        return;
    }
    selection.structType = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(type);
    if (!selection.structType) {
        selection.failure = QObject::tr("selects a field of the type %1, which is no struct").arg(quotedText(typeName));
        return;
    }
    const std::string& member = selector.name.value();
    const int index = selection.structType->getFieldIndex(member);
    if (index < 0) {
        QStringList fields;
        for (const auto& field : selection.structType->getFields())
            fields << QString::fromStdString(field.name);
        // Near spellings are preferred; with none, the whole field list is shown. The separators
        // carry the inner quotes and the message the outer ones, so fields x and y print as 'x',
        // 'y'.
        const QStringList nearest = Zelk::Core::nearNames(QString::fromStdString(member), fields);
        selection.failure =
            QObject::tr("selects the field %1 of %2, which has no such field: %3")
                .arg(quotedText(member), quotedText(selection.structType->getName()),
                     nearest.isEmpty() ? QObject::tr("its fields are '%1'").arg(fields.join(QStringLiteral("', '")))
                                       : QObject::tr("did you mean '%1'?").arg(nearest.join(QStringLiteral("' or '"))));
        return;
    }
    const auto& memberType = selection.structType->getMemberType(index);
    // A field without a type compares as an empty name, which avoids a null access and fails
    // against any non-empty stored type.
    const std::string memberTypeName = memberType ? memberType->getName() : std::string();
    // Compared as stored, without normalising either spelling.
    if (memberTypeName != selector.type.value()) {
        // Passing all four texts in one arg call fills the markers in a single pass, so a name
        // that itself contains %1 is not substituted again.
        selection.failure = QObject::tr("selects the field %1 of %2 as %3, but the field is of type %4")
                                .arg(quotedText(member), quotedText(selection.structType->getName()),
                                     quotedText(selector.type.value()), quotedText(memberTypeName));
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
    // Runs before the inputs are connected, so that a selection that resolves already has its
    // definition instance, and getParameterName an answer, by then.
    rebuild();
    connectInputEvaluators();
}

MDLGraphNodeEvaluatorStructureParameterSelector::~MDLGraphNodeEvaluatorStructureParameterSelector() = default;

void MDLGraphNodeEvaluatorStructureParameterSelector::rebuild()
{
    MDLGraphNodeController* controller = getNodeController();
    // Returning here keeps the previous instance and failure untouched.
    if (!controller)
        return;
    MemberSelection selection;
    selection.sdkContext = context ? context->sdkContext : nullptr;
    const auto& node = getNode();
    const auto* selector = node ? node->implementation.valueAs<MDLData::Content::MDLGraphNodeImplementationSelector>() : nullptr;
    // A node without input connectors, or a node or selector outside the data tree, is not
    // resolved. That leaves no failure text, yet the instance is still dropped further down
    // because no getter is found.
    if (!controller->getInputConnectors().isEmpty() && node && node->isInDataTree() && selector && selector->isInDataTree())
        resolve(selection, *selector);
    // Assigned on success too, which clears the failure of an earlier selection.
    selectionFailure = selection.failure;

    std::shared_ptr<Zelk::IRay::FunctionDefinition> getter;
    const auto functions = selection.sdkContext ? selection.sdkContext->getFunctionDefinitionMgr() : nullptr;
    if (selection.structType && selection.memberIndex >= 0 && functions) {
        const auto& field = selection.structType->getFields().at(std::size_t(selection.memberIndex));
        // The getter is found by name: for a struct ::m::S and its field x the text is ::m::S.x,
        // converted to its database form for the lookup. The first overload is taken.
        const Zelk::IRay::FunctionDefinitionMgr::FunctionList overloads = functions->getFunctionDefinitionsByName(
            Zelk::IRay::toDBName(selection.structType->getName() + "." + field.name));
        if (!overloads.empty())
            getter = overloads.front();
    }
    // An instance of the same getter is kept, because rebuild runs before each evaluation and each
    // pushed value. Making a new one each time would lose the arguments that setParameterValue had
    // put into the old one.
    if (getter && definitionInstance) {
        const auto current = definitionInstance->getDefinition();
        if (current && current->getDBName() == getter->getDBName())
            return;
    }
    // Reached when the getter changed, was not found or has no instance yet; without a getter the
    // node ends up with no instance.
    definitionInstance.reset();
    if (getter)
        definitionInstance = createDefinitionInstance(selection.sdkContext, getter);
}

std::optional<QString> MDLGraphNodeEvaluatorStructureParameterSelector::getFailure() const
{
    // The selection failure comes before the base's, as it explains why there is no getter to
    // call.
    if (const MDLData::Content::MDLGraphNode* node = getNode().get(); node && selectionFailure)
        return MDLDataControl::describeNodeFailure(*node, *selectionFailure);
    return MDLGraphNodeEvaluatorBase::getFailure();
}

// The input identifier is ignored: whichever input is asked for maps to the getter's first
// parameter, which takes the struct value. Empty without an instance or parameters.
std::string MDLGraphNodeEvaluatorStructureParameterSelector::getParameterName(const std::string&) const
{
    const auto parameters = definitionInstance ? definitionInstance->getParametersController() : nullptr;
    if (!parameters || parameters->getParameterTable().empty())
        return {};
    return parameters->getParameterTable().front()->getName();
}

// Resolves again first, so an edited selection takes effect here. The result refers to the getter
// instance by its database name and does not contain the field's value; it is null when no
// instance could be made.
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

// Hands out the shared instance as the last rebuild left it, for any output identifier; null when
// the selection gave no getter.
std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorStructureParameterSelector::getDefinitionInstance(
    const std::string&) const
{
    return definitionInstance;
}

bool MDLGraphNodeEvaluatorStructureParameterSelector::setParameterValue(const std::string& parameterName,
                                                                        const std::shared_ptr<Zelk::IRay::Data>& value,
                                                                        Zelk::IRay::ArgumentRefusal* refusal)
{
    // Must come before the write, so that the value lands in the instance of the currently
    // selected getter and not in one about to be replaced.
    rebuild();
    if (definitionInstance)
        return definitionInstance->setParameterValue(parameterName, value, refusal);
    // The refusal is optional for the caller, hence the check; false is returned either way.
    if (refusal)
        *refusal = {0, "the selector's call cannot be made"};
    return false;
}

// Reads the type from the getter's own parameter and ignores the controller; null without an
// instance or for an unknown name.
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
    // No value is reported for any parameter, including one that setParameterValue has passed to
    // the getter instance.
    return {};
}

} // namespace Dyx::MDLDataEvaluation

// The node additions of an MDL graph controller and the creation of a new MDL graph with its
// material root. Each addition is one undoable command of the module graph controller.

#include "mdl/control/MDLGraphController.h"

#include "core/Transaction.h"
#include "mdl/content/MDLGraph.h"
#include "mdl/control/MDLGraphNodeController.h"
#include "mdl/control/MDLGraphNodeControllerConstant.h"
#include "mdl/control/MDLParameterController.h"
#include "mdl/control/MDLGraphNodeControllerInstance.h"
#include "mdl/control/OperandBuilding.h"
#include "mdl/control/OperandData.h"
#include "mdl/control/SyncMDLQlmInstance.h"
#include "mdl/sdk/Context.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/DefinitionDetails.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/MDLType.h"
#include "mdl/sdk/ParametersController.h"
#include "mdl/sdk/TypeMgr.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Package.h"
#include "qlm/content/CompNode.h"
#include "qlm/control/PkgUrl.h"
#include "qlm/control/controllers/ConnectorControllers.h"

#include <QCoreApplication>

#include <unordered_set>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Texts of the node commands are looked up under this unqualified context, while the transactions
// further down use the qualified class name. A text moved between the two needs its translation
// moved too.
QString trAdders(const char* text)
{
    return QCoreApplication::translate("MDLGraphController", text);
}

// The parameter list is part of the name by which the definition is looked up, so it has to match
// the loaded material constructor exactly; otherwise a new graph gets no root.
const std::string materialConstructor =
    "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)";

// "float3" of "mdl::float3", "color" of "::color".
std::string simpleTypeName(const std::string& name)
{
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// A definition instance with one operand per parameter holding its default (or the default
// of its type); null when the definition has a parameter no operand can hold.
MDLGraphNodeImplementationMDLInstance* buildInstance(Zelk::IRay::Context& context, const Zelk::IRay::Definition& definition)
{
    const Zelk::IRay::DefinitionDetails details = Zelk::IRay::DefinitionDetails::read(&context, definition.getDBName());
    const auto factory = context.getDataFactory();
    if (!details.valid || !factory)
        return nullptr;
    // Held by a unique_ptr until the end, so that the early return in the loop frees the instance
    // together with the operands already added.
    auto instance = std::make_unique<MDLGraphNodeImplementationMDLInstance>();
    // The instance is not part of the document yet, so it is filled without history. The undoable
    // step is the later insertion of the finished node.
    instance->path.setValueWithoutHistory(definition.getDBName());
    const std::size_t count = details.parameters ? details.parameters->getParameterCount() : 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = details.parameters->getParameterName(index);
        std::shared_ptr<Zelk::IRay::Data> value;
        // A parameter without a default falls back to a value created from its type, so an operand
        // is missing only when neither gives a usable value.
        if (!details.parameters->getDefaultValue(name, value) || !value)
            value = factory->createData(details.parameters->getParameterType(index));
        MDLOperandBase* operand = value ? createOperand(name, value, true) : nullptr;
        if (!operand)
            return nullptr;
        instance->operands.pushBackWithoutHistory(operand);
    }
    // Ownership passes to the caller, which hands the instance on to addNode.
    return instance.release();
}

} // namespace

// Knows the kinds "selector" and "passthrough", spelled exactly so. Any other kind returns null
// and leaves the graph unchanged.
MDLGraphNodeController* MDLGraphController::addAtomicNode(const std::string& kind)
{
    Zelk::Data::BaseObject* implementation = nullptr;
    if (kind == "selector")
        implementation = new MDLGraphNodeImplementationSelector();
    else if (kind == "passthrough")
        implementation = new MDLGraphNodeImplementationPassthrough();
    if (!implementation)
        return nullptr;
    return dynamic_cast<MDLGraphNodeController*>(addNode(implementation, {}, trAdders("Add Atomic Node")));
}

// The name is tried as a type first and as a definition second, so a name that is both gives a
// constant. The value seeds such a constant; for a definition it is ignored and the operands take
// their defaults. Null means that nothing was added.
MDLGraphNodeController* MDLGraphController::addMDLNode(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value)
{
    Zelk::IRay::Context* context = currentIRayContext();
    if (!context)
        return nullptr;
    const auto types = context->getTypeMgr();
    const auto factory = context->getDataFactory();
    if (const std::shared_ptr<Zelk::IRay::Type> type = types ? types->getType(name) : nullptr) {
        const std::shared_ptr<Zelk::IRay::Data> initial = value ? value : (factory ? factory->createData(type) : nullptr);
        // The operand is named after the type without its namespace, so a constant of
        // "mdl::float3" starts with an operand called "float3".
        MDLOperandBase* operand = initial ? createOperand(simpleTypeName(type->getName()), initial, false) : nullptr;
        if (!operand)
            return nullptr;
        auto* constant = new MDLGraphNodeImplementationConstant();
        constant->operands.pushBackWithoutHistory(operand);
        return dynamic_cast<MDLGraphNodeController*>(addNode(constant, {}, trAdders("Add MDL Constant Node")));
    }
    const std::shared_ptr<Zelk::IRay::Definition> definition = findDefinition(name);
    MDLGraphNodeImplementationMDLInstance* instance = definition ? buildInstance(*context, *definition) : nullptr;
    if (!instance)
        return nullptr;
    return dynamic_cast<MDLGraphNodeController*>(addNode(instance, {}, trAdders("Add MDL Instance Node")));
}

// Prepares an instance with one bridging per output of the QLM graph and one per connectable
// input. The remaining inputs become parameters of the instance, added in the callback once the
// node exists. Thus an input is either bridged or a parameter, not both.
MDLGraphNodeController* MDLGraphController::addQLMGraphInstanceNode(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& qlmGraph)
{
    using Zelk::QLMData::Content::ParamInput;
    // The path stored in the instance is derived from the graph's place in the data tree, so a
    // graph outside it cannot be referenced.
    if (!qlmGraph || !qlmGraph->isInDataTree())
        return nullptr;
    auto* instance = new MDLGraphNodeImplementationQLMInstance();
    // A graph of the MDL graph's own package is named without its dependency.
    QString url = Zelk::QLMDataControl::PkgUrl::fromObject(qlmGraph.get());
    const auto* ownPackage = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(getGraph().get());
    // Without the null test, two graphs that both lie outside a package would compare as sharing
    // one.
    if (ownPackage && ownPackage == Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(qlmGraph.get()))
        Zelk::QLMDataControl::PkgUrl::removeDependency(url);
    instance->path.setValueWithoutHistory(url.toStdString());
    SyncMDLQlmInstance::addCommonParameters(instance, nullptr);
    for (Zelk::Data::BaseObject* child : qlmGraph->graphOutputs) {
        const auto* output = static_cast<const Zelk::QLMData::Content::GraphOutput*>(child);
        auto* bridging = new Zelk::QLMData::Content::OutputBridging;
        bridging->uid.setValueWithoutHistory(output->uid.value());
        bridging->identifier.setValueWithoutHistory(output->identifier.value());
        instance->outputBridgings.pushBackWithoutHistory(bridging);
    }
    // Counts bridged inputs, not positions in the list. With inputs a, b and c, of which b is not
    // connectable, a becomes "$1" and c becomes "$2".
    int bridged = 0;
    for (Zelk::Data::BaseObject* child : qlmGraph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        if (!input->isConnectable.value())
            continue;
        auto* bridging = new InputBridging;
        bridging->localIdentifier.setValueWithoutHistory("$" + std::to_string(++bridged));
        bridging->identifier.setValueWithoutHistory(input->identifier.value());
        instance->inputBridgings.pushBackWithoutHistory(bridging);
    }
    // The callback captures this box by value, so it does not depend on the caller's reference,
    // and it tests the box before use.
    const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> source = qlmGraph;
    return dynamic_cast<MDLGraphNodeController*>(addNode(
        instance,
        [source](Zelk::Data::ModificationContext& context, MDLGraphNode* node) {
            // Works on the implementation found in the added node and passes on the modification
            // context, so the parameters belong to the same change as the node.
            auto* added = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
            if (!source || !added)
                return;
            for (Zelk::Data::BaseObject* child : source->paraminputs)
                if (const auto* input = static_cast<const ParamInput*>(child); !input->isConnectable.value())
                    SyncMDLQlmInstance::addQlmParameter(*added, context, *input);
        },
        trAdders("Add QLM Graph Instance Node")));
}

// Adds a node holding the parameter's current value, places it beside the owner and links it to
// the input the parameter stands for. The definition name may be empty and is then the name of the
// parameter's type. Null means that no node was made.
MDLGraphNodeController* MDLGraphController::createConstantNodeFromParameter(const std::shared_ptr<MDLParameterController>& parameter,
                                                                          std::string definitionName)
{
    MDLGraphNodeController* owner = parameter ? parameter->getOwningNodeController() : nullptr;
    if (!owner)
        return nullptr;
    const std::string id = parameter->getName();
    const std::shared_ptr<Zelk::IRay::Type> type = owner->getInputType(id);
    if (!type)
        return nullptr;
    // Arrays, structs and calls start from constructors and definitions, which are not made
    // here: only a constant of the parameter's own type.
    if (dynamic_cast<const Zelk::IRay::MDLTypeArray*>(type.get()) || dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(type.get()))
        return nullptr;
    if (definitionName.empty())
        definitionName = type->getName();
    // Groups adding, placing, naming and linking, so that a single undo takes back all of it.
    const Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", "Create constant node from parameter"));
    MDLGraphNodeController* node = addMDLNode(definitionName, parameter->createIRayData());
    if (!node)
        return nullptr;
    // Same height, 200 units to the left: an owner at x 500 gets its constant at x 300.
    node->setPosition(QPointF(owner->getPosition().x() - 200.0, owner->getPosition().y()));
    node->setDepth(owner->getDepth());
    // A caller's definition name may have produced an instance node instead of a constant; that
    // one keeps its own name.
    if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node))
        constant->setConstantName(id);
    Zelk::QLMDataControl::InputConnectorController* input = owner->getInputConnectorByIdentifier(id);
    // When either end is missing the node stays in the graph unlinked and is still returned.
    if (input && !node->getOutputConnectors().isEmpty())
        input->connect(node->getOutputConnectors().front());
    return node;
}

// Creates the graph and, on request, its material root within one undo step. Null means that the
// graph itself could not be created.
MDLGraphController* MDLGraphController::createMDLGraph(const ObjectBox& parent, const QString& identifier,
                                                       bool withMaterialRoot)
{
    const Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", "New MDL Graph"));
    auto* controller = dynamic_cast<MDLGraphController*>(ModuleGraphController::sCreate(parent, identifier));
    if (!controller || !withMaterialRoot)
        return controller;
    MDLGraphNodeController* root = controller->addMDLNode(materialConstructor, nullptr);
    // A root that cannot be built, for instance because the definition is not found, does not undo
    // the graph: the caller gets a graph without a root.
    if (!root)
        return controller;
    controller->setRootNode(root);
    // What feeds the root goes in a column to its left.
    std::vector<Zelk::QLMDataControl::NodeController*> feeding;
    // A node that feeds several inputs is placed once. The set only filters; the vector keeps
    // connector order, which becomes the order from top to bottom.
    std::unordered_set<Zelk::QLMDataControl::NodeController*> seen;
    for (const Zelk::QLMDataControl::InputConnectorController* input : root->getInputConnectors())
        for (const Zelk::QLMDataControl::ConnectorController* linked : input->getLinkedConnectors())
            if (seen.insert(linked->getOwner()).second)
                feeding.push_back(linked->getOwner());
    // Starts half the column's height above the root. With four nodes and a root at y 0 that is 4
    // * 96 * 0.5 = 192 above, so they land at -192, -96, 0 and 96.
    float y = static_cast<float>(root->getPosition().y() - double(feeding.size()) * 96.0 * 0.5);
    for (Zelk::QLMDataControl::NodeController* node : feeding) {
        // The x is a fixed graph coordinate and does not follow the root's own x.
        node->setPosition(QPointF(-192.0, y));
        y += 96.0f;
    }
    return controller;
}

} // namespace Dyx::MDLDataControl

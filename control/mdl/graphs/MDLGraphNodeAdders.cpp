// The node additions of an MDL graph controller and the creation of a new MDL graph with its
// material root. Each addition is one undoable command of the module graph controller.

#include "control/mdl/graphs/MDLGraphController.h"

#include "core/commands/Transaction.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/graphs/MDLGraphNodeDescription.h"
#include "control/mdl/graphs/MDLNodeImplementationBuilders.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/parameters/OperandData.h"
#include "control/mdl/nodes/SyncMDLQlmInstance.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "module/GraphDefinition.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/resources/ResourceListener.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_set>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Looks the text up in the context "MDLGraphController". Translations are keyed by context and
// source text together, so a changed context or wording falls back to the untranslated text. The
// results serve as the command names given to addNode.
QString trAdders(const char* text)
{
    return QCoreApplication::translate("MDLGraphController", text);
}

// The name carries its full signature of seven parameter types, so it names one exact overload and
// does not depend on the choice addMDLNode makes for a bare name.
const std::string materialConstructor =
    "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)";

// Whether other is graph or instances it, directly or through other graphs.
bool dependsOn(MDLGraphController& other, const MDLGraphController& graph)
{
    // The search keeps its own stack instead of recursing, so a long chain of nested graphs costs
    // heap memory and not call stack. With other instancing B and B instancing graph, pending goes
    // from other to B to graph, and the answer is true.
    std::vector<Zelk::QLMDataControl::GraphController*> pending{&other};
    // A graph instanced by several nodes or along several paths is walked once. This also ends the
    // loop should the graphs already refer to each other in a circle.
    std::unordered_set<Zelk::QLMDataControl::GraphController*> seen{&other};
    while (!pending.empty()) {
        Zelk::QLMDataControl::GraphController* visited = pending.back();
        pending.pop_back();
        // The start is tested as well, so a graph counts as depending on itself and cannot be
        // added as an instance inside itself.
        if (visited == &graph)
            return true;
        // Nodes that reference no graph give null here and lead nowhere further.
        for (Zelk::QLMDataControl::NodeController* node : visited->getNodeControllers())
            if (Zelk::QLMDataControl::GraphController* referenced = node->getReferencedGraphController())
                if (seen.insert(referenced).second)
                    pending.push_back(referenced);
    }
    return false;
}

} // namespace

std::string MDLGraphController::packageUrlOf(const Zelk::Data::BaseObject* object) const
{
    // An object of the MDL graph's own package is named without its dependency, whose
    // number holds only while the package is open.
    QString url = Zelk::QLMDataControl::PkgUrl::fromObject(object);
    // Null when the graph has no package above it. The test of ownPackage below then matters: two
    // missing packages would compare equal and the dependency would be dropped from the URL.
    const auto* ownPackage = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(getGraph().get());
    if (ownPackage && ownPackage == Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(object))
        Zelk::QLMDataControl::PkgUrl::removeDependency(url);
    return url.toStdString();
}

// Selector and passthrough have implementations of their own and are added directly. The four
// operators are function definitions, so they are looked up and handed to addMDLNode, which also
// gives their command its name. An unknown kind adds nothing and gives null.
MDLGraphNodeController* MDLGraphController::addAtomicNode(const std::string& kind)
{
    if (kind == "selector")
        return dynamic_cast<MDLGraphNodeController*>(
            addNode(new MDLGraphNodeImplementationSelector(), {}, trAdders("Add Atomic Node")));
    if (kind == "passthrough")
        return dynamic_cast<MDLGraphNodeController*>(
            addNode(new MDLGraphNodeImplementationPassthrough(), {}, trAdders("Add Atomic Node")));
    using Finder = std::shared_ptr<Zelk::IRay::FunctionDefinition> (Zelk::IRay::FunctionDefinitionMgr::*)() const;
    // Pairs each kind with the manager's getter as a member function pointer, so a further
    // operator needs only a row here, plus a description class if a palette is to offer it.
    const std::pair<const char*, Finder> operators[] = {
        {"arrayconstructor", &Zelk::IRay::FunctionDefinitionMgr::getArrayConstructor},
        {"arrayindexoperator", &Zelk::IRay::FunctionDefinitionMgr::getArrayIndexOperator},
        {"arraylengthoperator", &Zelk::IRay::FunctionDefinitionMgr::getArrayLengthOperator},
        {"ternaryoperator", &Zelk::IRay::FunctionDefinitionMgr::getTernaryOperator},
    };
    for (const auto& [name, find] : operators) {
        if (kind != name)
            continue;
        // The context is asked for only once the kind has matched. Without a context, a manager or
        // a definition the result is null and no command is made.
        Zelk::IRay::Context* context = currentIRayContext();
        const auto functions = context ? context->getFunctionDefinitionMgr() : nullptr;
        const auto definition = functions ? ((*functions).*find)() : nullptr;
        return definition ? addMDLNode(definition->getDBName(), nullptr) : nullptr;
    }
    return nullptr;
}

MDLGraphNodeController* MDLGraphController::addNodeFromDescription(const QSharedPointer<MDLGraphNodeDescription>& description)
{
    // A null description needs no test of its own: every cast below yields null and the function
    // ends with null. The description classes derive directly from the base and not from each
    // other, so the order of the casts does not decide the outcome.
    MDLGraphNodeDescription* kind = description.get();
    if (auto* instance = dynamic_cast<MDLGraphNodeDescriptionInstance*>(kind))
        return addMDLNode(instance->getDefinitionName(), nullptr);
    // Constant and instance both end in addMDLNode, which tells them apart by the name alone and
    // not by the description's class.
    if (auto* constant = dynamic_cast<MDLGraphNodeDescriptionConstant*>(kind))
        return addMDLNode(constant->getTypeName(), nullptr);
    if (dynamic_cast<MDLGraphNodeDescriptionSelector*>(kind))
        return addAtomicNode("selector");
    if (dynamic_cast<MDLGraphNodeDescriptionPassthrough*>(kind))
        return addAtomicNode("passthrough");
    if (dynamic_cast<MDLGraphNodeDescriptionArrayConstrutor*>(kind))
        return addAtomicNode("arrayconstructor");
    if (dynamic_cast<MDLGraphNodeDescriptionArraIndexOperator*>(kind))
        return addAtomicNode("arrayindexoperator");
    if (dynamic_cast<MDLGraphNodeDescriptionArrayLengthOperator*>(kind))
        return addAtomicNode("arraylengthoperator");
    if (dynamic_cast<MDLGraphNodeDescriptionTernaryOperator*>(kind))
        return addAtomicNode("ternaryoperator");
    return nullptr;
}

ModuleDataControl::ModuleNodeController* MDLGraphController::addGraphInstanceNode(Zelk::Data::BaseObject* graph)
{
    // An object that is not an MDL graph becomes an empty box, which the other overload answers
    // with null.
    return addGraphInstanceNode(GraphBox(dynamic_cast<MDLGraph*>(graph)));
}

MDLGraphNodeController* MDLGraphController::addGraphInstanceNode(const GraphBox& graph)
{
    MDLGraphController* other = graph ? sGetController(graph) : nullptr;
    // Tested before anything is built: an instance of a graph that already contains this one would
    // close a circle, and walking the instances would never reach an end.
    if (!other || dependsOn(*other, *this))
        return nullptr;
    auto* instance = makeMDLGraphInstanceImplementation(graph, packageUrlOf(graph.get()));
    return dynamic_cast<MDLGraphNodeController*>(addNode(instance, {}, trAdders("Add MDL Graph Instance Node")));
}

MDLGraphNodeController* MDLGraphController::addResourceNode(Zelk::QLMDataControl::ResourceListener* resource)
{
    if (!resource || !resource->getResource())
        return nullptr;
    // Maps the resource's type to the constructor to instance. The signatures are spelled out
    // because texture_2d takes two more arguments than the others; all three share a first string,
    // set below through "name".
    const std::pair<const char*, const char*> kinds[] = {
        {"bitmap", "mdl::<builtins>::texture_2d(string,::tex::gamma_mode,string)"},
        {"bsdfmeasurement", "mdl::<builtins>::bsdf_measurement(string)"},
        {"lightprofile", "mdl::<builtins>::light_profile(string)"},
    };
    const std::string type = resource->getType();
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&type](const auto& row) { return type == row.first; });
    if (kind == std::end(kinds))
        return nullptr;
    MDLGraphNodeController* node = addMDLNode(Zelk::IRay::toDBName(kind->second), nullptr);
    // The name can be set only through the controller of a node that exists, so it follows the
    // addition as a separate step.
    if (node)
        node->setParameterStringValue("name", packageUrlOf(resource->getResource().get()));
    return node;
}

// Types are tried before definitions, so a name known as a type gives a constant even if a
// definition could be found for it. Null means that no node was added.
MDLGraphNodeController* MDLGraphController::addMDLNode(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value)
{
    Zelk::IRay::Context* context = currentIRayContext();
    if (!context)
        return nullptr;
    const auto types = context->getTypeMgr();
    if (const std::shared_ptr<Zelk::IRay::MDLTypeBase> type = types ? types->getType(name) : nullptr) {
        const std::string& typeName = type->getName();
        // The constant gets the full type name and the part after the last "::". For "mdl::color"
        // the separator is found at 3, the cut starts at 5 and the short name is "color".
        auto* constant = makeConstantImplementation(typeName, typeName.substr(typeName.rfind("::") + 2), value);
        return constant ? dynamic_cast<MDLGraphNodeController*>(addNode(constant, {}, trAdders("Add MDL Constant Node")))
                        : nullptr;
    }
    // An overload named without its signature stands for its first overload.
    const std::shared_ptr<Zelk::IRay::Definition> definition = findDefinition(name);
    // When no definition is found the name is passed on as given, and the builder decides whether
    // an instance can be made of it.
    auto* instance = makeMDLInstanceImplementation(definition ? definition->getDBName() : name, value);
    return instance ? dynamic_cast<MDLGraphNodeController*>(addNode(instance, {}, trAdders("Add MDL Instance Node")))
                    : nullptr;
}

MDLGraphNodeController* MDLGraphController::addQLMGraphInstanceNode(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& qlmGraph)
{
    using Zelk::QLMData::Content::ParamInput;
    if (!qlmGraph || !qlmGraph->isInDataTree())
        return nullptr;
    auto* instance = makeQLMGraphInstanceImplementation(qlmGraph.get(), packageUrlOf(qlmGraph.get()));
    // The callback captures its own copy of the box, not the reference parameter, and tests it
    // again before reading the graph's inputs.
    const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> source = qlmGraph;
    return dynamic_cast<MDLGraphNodeController*>(addNode(
        instance,
        [source](Zelk::Data::ModificationContext& context, MDLGraphNode* node) {
            auto* added = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
            if (!source || !added)
                return;
            // Only inputs that are not connectable become parameters here. They are added through
            // the context addNode supplies, so they belong to the same command as the node.
            for (Zelk::Data::BaseObject* child : source->paraminputs)
                if (const auto* input = static_cast<const ParamInput*>(child); !input->isConnectable.value())
                    SyncMDLQlmInstance::addQlmParameter(*added, context, *input);
        },
        trAdders("Add QLM Graph Instance Node")));
}

MDLGraphController* MDLGraphController::createMDLGraph(const ObjectBox& parent, const QString& identifier,
                                                       bool withMaterialRoot, const Zelk::Module::GraphDefinition* source)
{
    // Lives until the function returns, by whichever path, so the new graph, its root, the
    // accepted connections and the node positions all fall inside it.
    const Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", "New MDL Graph"));
    // Stays null without a named source, and the graph is then created with no implementation
    // passed in.
    CustomMDLGraphImplementation* implementation = nullptr;
    if (source && !source->getName().empty()) {
        implementation = new CustomMDLGraphImplementation;
        implementation->graphDefinitionId.setValueWithoutHistory(source->getName());
    }
    auto* controller = dynamic_cast<MDLGraphController*>(ModuleGraphController::sCreate(parent, identifier, implementation));
    // Covers two cases: a failed creation returns null, and a graph wanted without a root is
    // returned as it is.
    if (!controller || !withMaterialRoot)
        return controller;
    // If the material node cannot be made, the new graph is still returned, only without a root.
    MDLGraphNodeController* root = controller->addMDLNode(materialConstructor, nullptr);
    if (!root)
        return controller;
    // Every part of the material (surface, backface, volume, geometry, ...) takes a link.
    if (const auto parameters = root->getParametersController())
        for (const auto& parameter : parameters->getParameterControllers())
            parameter->setAcceptConnection(true);
    controller->setRootNode(root);
    // What feeds the root goes in a column to its left.
    std::vector<Zelk::QLMDataControl::NodeController*> feeding;
    // A node linked to several inputs of the root is listed once and so takes a single place in
    // the column.
    std::unordered_set<Zelk::QLMDataControl::NodeController*> seen;
    for (const Zelk::QLMDataControl::InputConnectorController* input : root->getInputConnectors())
        for (const Zelk::QLMDataControl::ConnectorController* linked : input->getLinkedConnectors())
            if (seen.insert(linked->getOwner()).second)
                feeding.push_back(linked->getOwner());
    // Starts half the column's height above the root's y, at 96 units per node. With the root at y
    // 0 and three feeding nodes the start is 0 - 3 * 96 * 0.5 = -144, and the nodes land at -144,
    // -48 and 48.
    float y = static_cast<float>(root->getPosition().y() - double(feeding.size()) * 96.0 * 0.5);
    for (Zelk::QLMDataControl::NodeController* node : feeding) {
        node->setPosition(QPointF(-192.0, y));
        y += 96.0f;
    }
    return controller;
}

} // namespace Dyx::MDLDataControl

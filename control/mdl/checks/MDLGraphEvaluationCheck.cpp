#include "control/mdl/checks/MDLGraphEvaluationCheck.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/checks/MDLGraphReadCheck.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "package/content/Package.h"
#include "package/content/graphs/Graph.h"
#include "control/mdl/parameters/OperandData.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/ModuleSearchReport.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"
#include "control/qlm/resources/ResourceListener.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// The resource types by database name, and how the error line names them.
struct ResourceKind
{
    std::string_view type;
    const char* name; // as the error line says it
};
constexpr ResourceKind ResourceKinds[] = {
    {"mdl::texture_2d", "texture"}, {"mdl::light_profile", "light profile"}, {"mdl::bsdf_measurement", "measured BSDF"}};

const ResourceKind* resourceKindOfType(const std::string& type)
{
    for (const ResourceKind& kind : ResourceKinds)
        if (type == kind.type)
            return &kind;
    return nullptr;
}

// Database names of the resource constructors start like the resource types, then "(" or
// "$" (a versioned signature).
const ResourceKind* resourceKindOfConstructor(const std::string& path)
{
    for (const ResourceKind& kind : ResourceKinds)
        if (path.size() > kind.type.size() && path.compare(0, kind.type.size(), kind.type) == 0 &&
            (path[kind.type.size()] == '(' || path[kind.type.size()] == '$'))
            return &kind;
    return nullptr;
}

// The number of tiles of the UDIM set a package URL names, 0 for anything else. What is
// written holds one texture of a reference, its first tile: a set of more would lose the rest.
int udimTileCount(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    Zelk::QLMDataControl::ResourceListener* listener = isPackageUrl(text) ? getResourceListener(text) : nullptr;
    return listener && listener->isUdim() ? int(listener->getUdimTiles().size()) : 0;
}

// Whether the runtime gets the resource the URL that the holder stores names: the same
// creation the evaluators use, whose element is dropped again at once.
bool resolves(const ResourceKind& kind, const std::string& url, const Zelk::Data::BaseObject& holder)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const QString text = resolveAgainstPackage(QString::fromStdString(url), &holder);
    if (kind.type == ResourceKinds[0].type)
        return udimTileCount(url) <= 1 && createTextureFromUrl(context, text) != nullptr;
    if (kind.type == ResourceKinds[1].type)
        return createLightProfileFromUrl(context, text) != nullptr;
    return createBSDFMeasurementFromUrl(context, text) != nullptr;
}

// The first reference held anywhere in the operand tree that does not resolve; an empty
// reference means the parameter's default and needs nothing.
const MDLOperandValue* findUnresolvedReference(const MDLOperandBase& operand)
{
    if (const auto* value = dynamic_cast<const MDLOperandValue*>(&operand)) {
        const ResourceKind* kind = resourceKindOfType(value->type.value());
        return kind && !value->value.value().empty() && !resolves(*kind, value->value.value(), *value) ? value : nullptr;
    }
    const MDLOperandList* children = nullptr;
    if (const auto* array = dynamic_cast<const MDLOperandArray*>(&operand))
        children = &array->items;
    else if (const auto* structure = dynamic_cast<const MDLOperandStruct*>(&operand))
        children = &structure->members;
    if (!children)
        return nullptr;
    for (const Zelk::Data::BaseObject* child : *children)
        if (const auto* item = dynamic_cast<const MDLOperandBase*>(child))
            if (const MDLOperandValue* unresolved = findUnresolvedReference(*item))
                return unresolved;
    return nullptr;
}

bool isLinked(const MDLGraphNode& node, const std::string& input)
{
    for (const Zelk::Data::BaseObject* child : node.connections)
        if (static_cast<const Zelk::QLMData::Content::Connection*>(child)->identifier.value() == input)
            return true;
    return false;
}

class EvaluationCheck
{
public:
    std::optional<QString> failure; // the first node's line, once found

    // False once a failure is found. A graph without root has nothing to walk; whoever
    // needs its root says so.
    bool walkGraph(MDLGraphController* controller)
    {
        const MDLGraph* graph = controller->getGraph().get();
        // A graph instanced many times is walked once.
        if (soundGraphs.count(graph))
            return true;
        const NodeMap nodes = nodesOf(*graph);
        const MDLGraphNode* root = rootOf(*graph, nodes);
        if (!root)
            return true;
        graphsBeingWalked.push_back(graph);
        const bool sound = walkNodes(controller, *root, nodes);
        graphsBeingWalked.pop_back();
        if (sound)
            soundGraphs.insert(graph);
        return sound;
    }

private:
    using NodeMap = std::unordered_map<unsigned int, const MDLGraphNode*>;

    static NodeMap nodesOf(const MDLGraph& graph)
    {
        NodeMap nodes;
        for (const Zelk::Data::BaseObject* child : graph.nodes) {
            const auto* node = static_cast<const MDLGraphNode*>(child);
            nodes.emplace(node->uid.value(), node); // the first of a duplicated uid, as the controllers take it
        }
        return nodes;
    }

    // The node of the first graph output; null without one.
    static const MDLGraphNode* rootOf(const MDLGraph& graph, const NodeMap& nodes)
    {
        if (graph.outputs.empty())
            return nullptr;
        const auto found = nodes.find(static_cast<const MDLOutput*>(graph.outputs.at(0))->nodeUid.value());
        return found == nodes.end() ? nullptr : found->second;
    }

    struct Frame
    {
        const MDLGraphNode* node;
        std::size_t nextLink;
    };

    bool walkNodes(MDLGraphController* controller, const MDLGraphNode& root, const NodeMap& nodes)
    {
        // Iterative, so that a long chain in a package cannot exhaust the stack.
        std::vector<Frame> path;
        std::vector<UnboundLink> unboundLinks;
        std::unordered_set<const MDLGraphNode*> onPath;
        std::unordered_set<const MDLGraphNode*> done;
        // Evaluation levels from each walked node down (its longest chain of linked nodes, a
        // graph instance counting its graph's): the evaluators recurse that deep.
        std::unordered_map<const MDLGraphNode*, std::size_t> heights;
        if (!checkNode(controller, root))
            return false;
        path.push_back({&root, 0});
        onPath.insert(&root);
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.nextLink >= top.node->connections.size()) {
                const std::size_t height = heightOf(*top.node, nodes, heights);
                if (height > MaxEvaluationDepth)
                    return fail(controller, *top.node,
                                QObject::tr("is fed through more than %1 nodes in a row").arg(MaxEvaluationDepth));
                heights.emplace(top.node, height);
                onPath.erase(top.node);
                done.insert(top.node);
                path.pop_back();
                continue;
            }
            const auto* link = static_cast<const Zelk::QLMData::Content::Connection*>(
                top.node->connections.at(top.nextLink++));
            const auto source = nodes.find(link->connRef.value());
            if (source == nodes.end())
                continue; // a dangling link feeds nothing
            if (!hasInput(controller, *top.node, link->identifier.value())) {
                unboundLinks.push_back({top.node, link, source->second});
                continue; // evaluated through no input: judged once the walk is over
            }
            if (done.count(source->second))
                continue;
            if (onPath.count(source->second))
                return fail(controller, *top.node, QObject::tr("closes a cycle"));
            if (!checkNode(controller, *source->second))
                return false;
            path.push_back({source->second, 0});
            onPath.insert(source->second);
        }
        graphHeights[controller->getGraph().get()] = heights[&root];
        // A link into an input the node does not have carries nothing; what it links is lost
        // unless another link brings it into the material.
        for (const UnboundLink& unbound : unboundLinks)
            if (!done.count(unbound.source))
                return fail(controller, *unbound.node,
                            QObject::tr("links node %1 into '%2', which is no input of the node: node %1 and what "
                                        "feeds it would be lost")
                                .arg(unbound.source->uid.value())
                                .arg(QString::fromStdString(unbound.link->identifier.value())));
        return true;
    }

    // One level above the highest of the walked nodes linked into the node and, for a graph
    // instance, of its graph's root.
    std::size_t heightOf(const MDLGraphNode& node, const NodeMap& nodes,
                         const std::unordered_map<const MDLGraphNode*, std::size_t>& heights) const
    {
        std::size_t below = 0;
        if (const auto referenced = referencedHeights.find(&node); referenced != referencedHeights.end())
            below = referenced->second;
        for (const Zelk::Data::BaseObject* child : node.connections) {
            const auto source = nodes.find(static_cast<const Zelk::QLMData::Content::Connection*>(child)->connRef.value());
            const auto height = source == nodes.end() ? heights.end() : heights.find(source->second);
            if (height != heights.end())
                below = std::max(below, height->second);
        }
        return below + 1;
    }

    // Why a definition that is not loaded is missing: why its module did not load, after ". ",
    // or, its module loaded, the overloads of that name the module has. Asking for a module
    // that is not loaded would try to load it again.
    static QString missingReason(const std::string& definition)
    {
        Zelk::IRay::Context* context = currentIRayContext();
        const auto modules = context ? context->getMDLModuleMgr() : nullptr;
        const std::string module = Zelk::IRay::getModuleDBName(definition);
        if (!modules || module.empty())
            return QObject::tr(", which is not loaded");
        for (const Zelk::IRay::MDLModule::SPtr& loaded : modules->getModules())
            if (loaded->getDBName() == module)
                return overloadsOf(*loaded, definition);
        return QObject::tr(", which is not loaded. ") +
               QString::fromStdString(Zelk::IRay::moduleNotLoadedReason(*modules, module));
    }

    // A loaded module's functions and materials of the definition's name, as the "no such
    // overload" reason.
    static QString overloadsOf(Zelk::IRay::MDLModule& module, const std::string& definition)
    {
        const std::string name = Zelk::IRay::removeSignature(definition);
        QStringList overloads;
        for (const auto& function : module.findOverloads(name))
            overloads << QStringLiteral("'%1'").arg(QString::fromStdString(function->getDBName()));
        for (const auto& material : module.getMaterialDefinitions())
            if (Zelk::IRay::removeSignature(material->getDBName()) == name)
                overloads << QStringLiteral("'%1'").arg(QString::fromStdString(material->getDBName()));
        const QString moduleName = QString::fromStdString(module.getDBName());
        if (overloads.isEmpty())
            return QObject::tr(": the module '%1' has no definition '%2'")
                .arg(moduleName, QString::fromStdString(Zelk::IRay::getSimpleNameWithoutSignature(definition)));
        return QObject::tr(": the module '%1' has no such overload; its overloads are %2")
            .arg(moduleName, overloads.join(QStringLiteral(", ")));
    }

    static bool hasInput(MDLGraphController* controller, const MDLGraphNode& node, const std::string& input)
    {
        const auto* nodeController = controller->getNodeController(node.uid.value());
        return nodeController && nodeController->getInputConnectorIndex(input) >= 0;
    }

    struct UnboundLink
    {
        const MDLGraphNode* node;
        const Zelk::QLMData::Content::Connection* link;
        const MDLGraphNode* source;
    };

    bool checkNode(MDLGraphController* controller, const MDLGraphNode& node)
    {
        const Zelk::Data::BaseObject* implementation = node.implementation.value();
        auto* nodeController = dynamic_cast<MDLGraphNodeController*>(controller->getNodeController(node.uid.value()));
        if (!implementation || !nodeController)
            return fail(controller, node, QObject::tr("cannot be evaluated"));

        if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation)) {
            const auto* instanceController = dynamic_cast<MDLGraphNodeControllerInstance*>(nodeController);
            if (!instanceController || instanceController->getDefinitionKind() == MDLGraphNodeControllerInstance::NoDefinition)
                return fail(controller, node,
                            QObject::tr("uses the MDL definition '%1'").arg(QString::fromStdString(instance->path.value()))
                                + missingReason(instance->path.value()));
            if (const ResourceKind* kind = resourceKindOfConstructor(instance->path.value())) {
                const MDLOperandValue* name = nameOperand(instance->operands);
                if (name && isLinked(node, name->name.value()))
                    name = linkedStringConstant(*controller->getGraph(), node, name->name.value());
                if (name && !name->value.value().empty() && !resolves(*kind, name->value.value(), *name))
                    return failResource(controller, node, *kind, name->value.value());
                return true;
            }
        }
        if (const MDLOperandList* operands = nodeOperands(implementation)) {
            for (const Zelk::Data::BaseObject* child : *operands) {
                const auto* operand = static_cast<const MDLOperandBase*>(child);
                // A constant's value is what it delivers, linked or not.
                if (isLinked(node, operand->name.value()) &&
                    !dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
                    continue; // the link, not the stored value, is evaluated
                if (const MDLOperandValue* unresolved = findUnresolvedReference(*operand))
                    return failResource(controller, node, *resourceKindOfType(unresolved->type.value()),
                                        unresolved->value.value());
            }
        }
        if (dynamic_cast<const MDLGraphNodeImplementationMDLGraphInstance*>(implementation))
            return checkReferencedGraph(controller, node, *nodeController);
        if (const auto* qlmInstance = dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(implementation))
            return checkOutputBridgings(controller, node, *qlmInstance, *nodeController);
        return true;
    }

    // Each output bridging names an output of the instanced compositing graph: a node output
    // reads the graph output its bridging names, and one of another name would read nothing.
    bool checkOutputBridgings(MDLGraphController* controller, const MDLGraphNode& node,
                              const MDLGraphNodeImplementationQLMInstance& instance, MDLGraphNodeController& nodeController)
    {
        const auto* qlmController = dynamic_cast<MDLGraphNodeControllerQLMGraphInstance*>(&nodeController);
        const auto* graphController = qlmController ? qlmController->getQLMGraphController() : nullptr;
        const Zelk::QLMData::Content::Graph* graph = graphController ? graphController->getGraph().get() : nullptr;
        // A graph instancing itself has no end to render: known before any render.
        // Its reason is the loop, which an endless graph always has.
        if (!graph && qlmController && qlmController->instancesEndlessGraph())
            if (const std::optional<QString> loop = qlmController->unusableGraphReason())
                return fail(controller, node,
                            QObject::tr("instances the QLM graph '%1', which has no rendered result: %2")
                                .arg(QString::fromStdString(instance.path.value()), *loop));
        if (!graph)
            return true; // the render reports a graph it cannot find
        QStringList outputs;
        for (const Zelk::Data::BaseObject* child : graph->graphOutputs)
            outputs << QString::fromStdString(static_cast<const Zelk::QLMData::Content::GraphOutput*>(child)->identifier.value());
        for (const Zelk::Data::BaseObject* child : instance.outputBridgings) {
            const QString bridged =
                QString::fromStdString(static_cast<const Zelk::QLMData::Content::OutputBridging*>(child)->identifier.value());
            if (outputs.contains(bridged))
                continue;
            QStringList quoted;
            for (const QString& output : outputs)
                quoted << QLatin1Char('\'') + output + QLatin1Char('\'');
            return fail(controller, node,
                        QObject::tr("bridges the output '%1', which the compositing graph '%2' does not have: its outputs are %3")
                            .arg(bridged, QString::fromStdString(instance.path.value()),
                                 quoted.isEmpty() ? QObject::tr("none") : quoted.join(QStringLiteral(", "))));
        }
        return true;
    }

    // An instance of an MDL graph its path does not name: the path and the MDL graphs of the
    // package, of which it is likely a slip.
    static QString unresolvedInstance(MDLGraphController& controller, const MDLGraphNode& node)
    {
        const auto* stored =
            dynamic_cast<const MDLGraphNodeImplementationMDLGraphInstance*>(node.implementation.value());
        QStringList paths;
        if (auto* package = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(controller.getGraph().get()))
            for (const MDLExporter::GraphBox& other : MDLExporter::collectMDLGraphs(MDLExporter::PackageBox(package)))
                paths << QStringLiteral("'pkg:///%1'")
                             .arg(QString::fromStdString(
                                 MDLExporter::getObjectPath(MDLExporter::ObjectBox(other.get()))));
        return QObject::tr("instances the MDL graph '%1', which no open package holds: the package's MDL graphs are %2")
            .arg(QString::fromStdString(stored ? stored->path.value() : std::string()),
                 paths.join(QStringLiteral(", ")));
    }

    bool checkReferencedGraph(MDLGraphController* controller, const MDLGraphNode& node,
                              MDLGraphNodeController& nodeController)
    {
        const auto* graphInstance = dynamic_cast<MDLGraphNodeControllerMDLGraphInstance*>(&nodeController);
        MDLGraphController* referenced = graphInstance ? graphInstance->getReferencedMDLGraphController() : nullptr;
        if (graphInstance && !referenced)
            return fail(controller, node, unresolvedInstance(*controller, node));
        // A graph without root gives the instance nothing to evaluate.
        if (!referenced || !referenced->getGraph() ||
            !rootOf(*referenced->getGraph(), nodesOf(*referenced->getGraph())))
            return fail(controller, node, QObject::tr("cannot be evaluated"));
        for (const MDLGraph* walked : graphsBeingWalked)
            if (walked == referenced->getGraph().get())
                return fail(controller, node, QObject::tr("closes a cycle"));
        // The walk goes one level deeper per instance: the bound of the evaluation bounds it.
        if (graphsBeingWalked.size() >= MDLGraphController::MaxInstanceNesting)
            return fail(controller, node,
                        QObject::tr("instances MDL graphs nested deeper than %1 levels").arg(MDLGraphController::MaxInstanceNesting));
        if (!walkGraph(referenced))
            return false;
        referencedHeights[&node] = graphHeights[referenced->getGraph().get()];
        return true;
    }

    // The value of the string constant feeding the input, through dot nodes; null when
    // something else computes it (that node is checked on its own).
    static const MDLOperandValue* linkedStringConstant(const MDLGraph& graph, const MDLGraphNode& node,
                                                       const std::string& input)
    {
        const NodeMap nodes = nodesOf(graph);
        const Zelk::QLMData::Content::Connection* link = linkOf(node, input);
        // Bounded by the node count: dot nodes feeding each other in a ring end here too.
        for (std::size_t step = 0; link && step < nodes.size(); ++step) {
            const auto source = nodes.find(link->connRef.value());
            if (source == nodes.end())
                return nullptr;
            const Zelk::Data::BaseObject* implementation = source->second->implementation.value();
            if (const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
                return constant->operands.empty() ? nullptr : nameOperand(constant->operands);
            if (!dynamic_cast<const MDLGraphNodeImplementationPassthrough*>(implementation))
                return nullptr;
            link = source->second->connections.empty()
                       ? nullptr
                       : static_cast<const Zelk::QLMData::Content::Connection*>(source->second->connections.at(0));
        }
        return nullptr;
    }

    static const Zelk::QLMData::Content::Connection* linkOf(const MDLGraphNode& node, const std::string& input)
    {
        for (const Zelk::Data::BaseObject* child : node.connections) {
            const auto* link = static_cast<const Zelk::QLMData::Content::Connection*>(child);
            if (link->identifier.value() == input)
                return link;
        }
        return nullptr;
    }

    // The string operand a resource constructor reads its URL from.
    static const MDLOperandValue* nameOperand(const MDLOperandList& operands)
    {
        for (const Zelk::Data::BaseObject* child : operands)
            if (const auto* value = dynamic_cast<const MDLOperandValue*>(child); value && value->type.value() == "mdl::string")
                return value;
        return nullptr;
    }

    bool failResource(MDLGraphController* controller, const MDLGraphNode& node, const ResourceKind& kind,
                      const std::string& url)
    {
        if (const int tiles = kind.type == ResourceKinds[0].type ? udimTileCount(url) : 0; tiles > 1)
            return fail(controller, node,
                        QObject::tr("refers to the texture '%1', a UDIM set of %2 tiles: writing its first tile alone "
                                    "would lose the others")
                            .arg(QString::fromStdString(url))
                            .arg(tiles));
        return fail(controller, node,
                    unresolvedResourceText(QString::fromLatin1(kind.name), QString::fromStdString(url)));
    }

    bool fail(MDLGraphController* controller, const MDLGraphNode& node, const QString& what)
    {
        const std::string graphPath =
            MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLGraph*>(controller->getGraph().get())));
        failure = QObject::tr("MDL Graph '%1': %2 %3").arg(QString::fromStdString(graphPath), describeNode(node), what);
        return false;
    }

    std::vector<const MDLGraph*> graphsBeingWalked;
    std::unordered_set<const MDLGraph*> soundGraphs;
    std::unordered_map<const MDLGraph*, std::size_t> graphHeights;               // of each walked graph's root
    std::unordered_map<const MDLGraphNode*, std::size_t> referencedHeights; // of graph instances' graphs
};

} // namespace

std::optional<QString> findRootMaterialFailure(MDLGraphController* graph)
{
    const auto* root = graph ? dynamic_cast<MDLGraphNodeControllerInstance*>(graph->getRootNodeController()) : nullptr;
    Zelk::IRay::Context* context = currentIRayContext();
    const auto definition = root ? findDefinition(root->getDefinitionDBName()) : nullptr;
    if (!definition || Zelk::IRay::definitionReturnsMaterial(context, definition))
        return std::nullopt;
    const std::string graphPath = MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLGraph*>(graph->getGraph().get())));
    return QObject::tr("MDL Graph '%1': the root node %2 calls '%3', which returns no material: there is no material to "
                       "export (make a node that returns a material the graph's output)")
        .arg(QString::fromStdString(graphPath))
        .arg(root->getUid())
        .arg(QString::fromStdString(definition->getDBName()));
}

std::optional<QString> findEvaluationFailure(MDLGraphController* graph)
{
    if (!graph || !graph->getGraph())
        return std::nullopt;
    EvaluationCheck check;
    check.walkGraph(graph);
    return check.failure;
}

std::optional<QString> findMaterialExportFailure(MDLGraphController* graph)
{
    if (std::optional<QString> failure = findEvaluationFailure(graph))
        return failure;
    if (std::optional<QString> failure = findReadFailure(graph))
        return failure;
    return findRootMaterialFailure(graph);
}

} // namespace Dyx::MDLDataControl

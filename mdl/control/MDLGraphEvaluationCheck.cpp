/*
 * Walks a graph from its root against the direction of the links and stops at the first node that
 * cannot be evaluated. Node checks and graph walks call each other: a node that references another
 * graph starts a walk of that graph before its own sources are visited. The graphs being walked
 * are kept in one list shared by the nested walks, which is how a graph that leads back to itself
 * is noticed. The first failure writes the message and returns false, which ends the enclosing
 * walks, so the text is not overwritten.
 */
#include "mdl/control/MDLGraphEvaluationCheck.h"

#include "mdl/content/MDLGraph.h"
#include "mdl/control/MDLExporter.h"
#include "mdl/control/MDLGraphController.h"
#include "mdl/control/MDLGraphNodeControllerInstance.h"
#include "mdl/control/MDLGraphNodeControllerMDLGraphInstance.h"

#include <QObject>

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Compared in full with operand types and as a prefix with constructor paths, so an entry added
// here extends both tests. The names have no leading "::".
constexpr std::string_view ResourceTypes[] = {"mdl::texture_2d", "mdl::light_profile", "mdl::bsdf_measurement"};

bool isResourceType(const std::string& type)
{
    for (std::string_view resource : ResourceTypes)
        if (type == resource)
            return true;
    return false;
}

// Database names of the resource constructors start like the resource types, then "(".
bool isResourceConstructor(const std::string& path)
{
    // The size test comes first so that the character after the prefix exists. "mdl::texture_2d("
    // followed by anything matches; "mdl::texture_2d" alone and "mdl::texture_2dx(" do not.
    for (std::string_view resource : ResourceTypes)
        if (path.size() > resource.size() && path.compare(0, resource.size(), resource) == 0 &&
            path[resource.size()] == '(')
            return true;
    return false;
}

// The first resource path held anywhere in the operand tree; null when none is set.
const std::string* findResourcePath(const MDLOperandBase& operand)
{
    // A plain value ends the search on this branch: it gives its path, or null when it is no
    // resource or its path is empty. The pointer refers to the string stored in the operand, so it
    // is valid only while that operand lives unchanged.
    if (const auto* value = dynamic_cast<const MDLOperandValue*>(&operand))
        return isResourceType(value->type.value()) && !value->value.value().empty() ? &value->value.value() : nullptr;
    const MDLOperandList* children = nullptr;
    if (const auto* array = dynamic_cast<const MDLOperandArray*>(&operand))
        children = &array->items;
    else if (const auto* structure = dynamic_cast<const MDLOperandStruct*>(&operand))
        children = &structure->members;
    if (!children)
        return nullptr;
    for (const Zelk::Data::BaseObject* child : *children)
        if (const auto* item = dynamic_cast<const MDLOperandBase*>(child))
            if (const std::string* path = findResourcePath(*item))
                return path;
    return nullptr;
}

// Selector, passthrough and other implementations give null, and the caller then has no stored
// values to search.
const MDLOperandList* operandsOf(const Zelk::Data::BaseObject* implementation)
{
    if (const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
        return &constant->operands;
    if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation))
        return &instance->operands;
    if (const auto* graphInstance = dynamic_cast<const MDLGraphNodeImplementationMDLGraphInstance*>(implementation))
        return &graphInstance->operands;
    return nullptr;
}

// A connection's identifier is the name of the input it ends at, which is also the name of the
// operand it replaces.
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
    // Empty as long as nothing was refused; this is the answer of the whole check.
    QString failure;

    // False once a failure is found. A graph without root has nothing to walk; whoever
    // needs its root says so.
    bool walkGraph(MDLGraphController* controller)
    {
        // The graph is dereferenced unchecked, so callers must have made sure that the controller
        // has one; both callers here do.
        const MDLGraph* graph = controller->getGraph().get();
        const NodeMap nodes = nodesOf(*graph);
        const MDLGraphNode* root = rootOf(*graph, nodes);
        if (!root)
            return true;
        // Pushed for the time of this walk and popped on success and failure alike, so the list
        // holds just the chain of graphs leading here. Graph A may therefore instance B twice side
        // by side, while A to B to A is refused.
        graphsBeingWalked.push_back(graph);
        const bool sound = walkNodes(controller, *root, nodes);
        graphsBeingWalked.pop_back();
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

    // One step of the current path: a node and the index of its next connection to follow. The
    // index equals the number of connections once all were followed.
    struct Frame
    {
        const MDLGraphNode* node;
        std::size_t nextLink;
    };

    bool walkNodes(MDLGraphController* controller, const MDLGraphNode& root, const NodeMap& nodes)
    {
        // Iterative, so that a long chain in a package cannot exhaust the stack.
        std::vector<Frame> path;
        // A node in neither set is new. One in onPath still has sources being walked, so meeting
        // it again is a cycle; one in done is finished and is skipped. If A links to B and C and
        // both link to D, D is done when C reaches it and is checked once.
        std::unordered_set<const MDLGraphNode*> onPath;
        std::unordered_set<const MDLGraphNode*> done;
        // The root is checked here and the others just before they are pushed, so a node is
        // reported ahead of anything that feeds it.
        if (!checkNode(controller, root))
            return false;
        path.push_back({&root, 0});
        onPath.insert(&root);
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.nextLink >= top.node->connections.size()) {
                onPath.erase(top.node);
                done.insert(top.node);
                path.pop_back();
                continue;
            }
            // The index moves on before a frame is pushed, because push_back may relocate the
            // frames; top must not be used after that push.
            const auto* link = static_cast<const Zelk::QLMData::Content::Connection*>(
                top.node->connections.at(top.nextLink++));
            const auto source = nodes.find(link->connRef.value());
            if (source == nodes.end() || done.count(source->second))
                continue; // a dangling link feeds nothing
            // The message names the node that holds the closing link: for root A linked to B and B
            // linked back to A, that is B. A node linked to itself is caught here too.
            if (onPath.count(source->second))
                return fail(controller, *top.node, QObject::tr("closes a cycle"));
            if (!checkNode(controller, *source->second))
                return false;
            path.push_back({source->second, 0});
            onPath.insert(source->second);
        }
        return true;
    }

    bool checkNode(MDLGraphController* controller, const MDLGraphNode& node)
    {
        const Zelk::Data::BaseObject* implementation = node.implementation.value();
        // Tested ahead of the controller, so that such a node gets this specific message and not
        // the general one below.
        if (const auto* qlmInstance = dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(implementation))
            return fail(controller, node,
                        QObject::tr("instances the QLM graph '%1', which this build cannot evaluate yet")
                            .arg(QString::fromStdString(qlmInstance->path.value())));
        auto* nodeController = dynamic_cast<MDLGraphNodeController*>(controller->getNodeController(node.uid.value()));
        if (!implementation || !nodeController)
            return fail(controller, node, QObject::tr("cannot be evaluated"));

        if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation)) {
            const auto* instanceController = dynamic_cast<MDLGraphNodeControllerInstance*>(nodeController);
            // Comes before the resource test, so a resource constructor that is not loaded is
            // reported as missing.
            if (!instanceController || instanceController->getDefinitionKind() == MDLGraphNodeControllerInstance::NoDefinition)
                return fail(controller, node,
                            QObject::tr("uses the MDL definition '%1', which is not loaded")
                                .arg(QString::fromStdString(instance->path.value())));
            // Refused even when no path is stored; the message then shows an empty name between
            // the quotes.
            if (isResourceConstructor(instance->path.value()))
                return failResource(controller, node, firstStringArgument(instance->operands));
        }
        // A constant that is itself of a resource type is refused even with an empty path. The
        // operand search below is milder: it refuses a resource only when its path is set.
        if (const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation)) {
            for (const Zelk::Data::BaseObject* child : constant->operands) {
                const auto* value = dynamic_cast<const MDLOperandValue*>(child);
                if (value && isResourceType(value->type.value()))
                    return failResource(controller, node, value->value.value());
            }
        }
        if (const MDLOperandList* operands = operandsOf(implementation)) {
            for (const Zelk::Data::BaseObject* child : *operands) {
                const auto* operand = static_cast<const MDLOperandBase*>(child);
                if (isLinked(node, operand->name.value()))
                    continue; // the link, not the stored value, is evaluated
                if (const std::string* path = findResourcePath(*operand))
                    return failResource(controller, node, *path);
            }
        }
        // Comes last, so that a resource among the node's own operands is reported before anything
        // inside the referenced graph.
        if (dynamic_cast<const MDLGraphNodeImplementationMDLGraphInstance*>(implementation))
            return checkReferencedGraph(controller, node, *nodeController);
        return true;
    }

    bool checkReferencedGraph(MDLGraphController* controller, const MDLGraphNode& node,
                              MDLGraphNodeController& nodeController)
    {
        const auto* graphInstance = dynamic_cast<MDLGraphNodeControllerMDLGraphInstance*>(&nodeController);
        MDLGraphController* referenced = graphInstance ? graphInstance->getReferencedMDLGraphController() : nullptr;
        // A graph without root gives the instance nothing to evaluate.
        if (!referenced || !referenced->getGraph() ||
            !rootOf(*referenced->getGraph(), nodesOf(*referenced->getGraph())))
            return fail(controller, node, QObject::tr("cannot be evaluated"));
        // The list includes the graph that holds this node, so a graph that instances itself is
        // caught as well.
        for (const MDLGraph* walked : graphsBeingWalked)
            if (walked == referenced->getGraph().get())
                return fail(controller, node, QObject::tr("closes a cycle"));
        // The recursion ends because no graph can be on the chain twice; its depth is the nesting
        // of graph instances, not the length of node chains.
        return walkGraph(referenced);
    }

    // Looks at the top level only: strings inside arrays or structs are not found, and without a
    // match the result is empty.
    static std::string firstStringArgument(const MDLOperandList& operands)
    {
        for (const Zelk::Data::BaseObject* child : operands)
            if (const auto* value = dynamic_cast<const MDLOperandValue*>(child); value && value->type.value() == "mdl::string")
                return value->value.value();
        return std::string();
    }

    bool failResource(MDLGraphController* controller, const MDLGraphNode& node, const std::string& path)
    {
        return fail(controller, node,
                    QObject::tr("uses the resource '%1', which this build cannot resolve yet").arg(QString::fromStdString(path)));
    }

    bool fail(MDLGraphController* controller, const MDLGraphNode& node, const QString& what)
    {
        // Gives "12", or "12 (wood)" when the node has the user id "wood".
        QString name = QString::number(node.uid.value());
        if (!node.userId.value().empty())
            name += QStringLiteral(" (%1)").arg(QString::fromStdString(node.userId.value()));
        const std::string graphPath =
            MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLGraph*>(controller->getGraph().get())));
        // The three texts go into one arg call, which replaces the markers in a single pass. With
        // chained calls, a graph path containing "%2" would itself be filled in.
        failure = QObject::tr("MDL Graph '%1': node %2 %3").arg(QString::fromStdString(graphPath), name, what);
        // The constant false lets callers return the result of fail directly.
        return false;
    }

    std::vector<const MDLGraph*> graphsBeingWalked;
};

} // namespace

QString findEvaluationFailure(MDLGraphController* graph)
{
    // No graph counts as no failure, so an empty answer does not prove that there is something to
    // evaluate.
    if (!graph || !graph->getGraph())
        return QString();
    EvaluationCheck check;
    check.walkGraph(graph);
    return check.failure;
}

} // namespace Dyx::MDLDataControl

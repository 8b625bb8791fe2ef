/*
 * Keeps one controller per node of a function graph in step with the node list, and carries out
 * the undoable commands and queries on that graph. Commands edit only the data; the listeners set
 * up in the constructor then update the controllers and emit the signals, which is why an added
 * node's controller is fetched by uid afterwards. A uid of 0 stands for no node, also in rootnode.
 * The variable queries walk the links upstream from the output node and enter the graphs of
 * instanced functions, which have controllers of their own.
 */
#include "control/qlm/controllers/functions/FuncGraphController.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/edits/NodeEdits.h"
#include "control/qlm/ElementDescriptions.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/nodes/NodeControllerMirror.h"
#include "control/qlm/controllers/nodes/NodeRemoval.h"
#include "control/qlm/controllers/parameters/OptionsController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

QString translateFuncGraph(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::FuncGraphController", text);
}

// Runs one undoable command that never merges; false without a data modifier.
bool runFuncGraphCommand(const QString& text, std::function<bool(Data::ModificationContext&)> change)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return false;
    modifier->modify(std::move(change), text, QString());
    return true;
}

// The functions whose graphs a variable walk has entered: one met again (a function that
// instances itself, directly or through others) reads nothing.
std::vector<const Data::BaseObject*>& functionsOnWalk()
{
    // A walk passes from one graph's controller to the next, so the stack is shared instead of
    // belonging to one of them. It is empty between walks, because nodeUsesVariable pairs its push
    // with a pop.
    static std::vector<const Data::BaseObject*> functions;
    return functions;
}

} // namespace

FuncGraphController::FuncGraphController(const GraphBox& graphBox)
    : graph(graphBox)
{
    nodesBridge.connect(this, &FuncGraphController::onNodesChanged);
    graph->paramNodes.addListener(&nodesBridge);
    // Nodes already in the list get their controllers through the same mirroring as later edits,
    // with no command context and a script made from the node count.
    updateNodeControllers(nullptr, Data::IndexChangeList(static_cast<int>(graph->paramNodes.size())));
    clearRecentNodes();
    rootNodeBridge.connect(this, &FuncGraphController::onRootNodeChanged);
    graph->rootnode.addListener(&rootNodeBridge);
    ownerBridge.connect([this](const Data::DataMessage&) { labelChangedSignal(); });
    // The label is taken from the owner, so a change of the owner's naming has to raise
    // labelChangedSignal. An owner that is neither a function nor a parameter is not followed.
    Data::BaseObject* owner = getOwner();
    if (auto* function = dynamic_cast<Function*>(owner)) {
        function->identifier.addListener(&ownerBridge);
        function->attributes.addListener(&ownerBridge);
    } else if (auto* parameter = dynamic_cast<Parameter*>(owner)) {
        parameter->name.addListener(&ownerBridge);
    }
    optionsController = std::make_unique<OptionsController>(Data::DataPointerBox<Options>(&graph->options));
}

FuncGraphController::~FuncGraphController()
{
    optionsController.reset();
    // The slots call graphChanged() on this object, so they are ended while it is still whole.
    nodeSignals.clear();
    nodeMirror.clear();
}

// Goes two steps up: the graph's parent is the parameter value, and that value's parent is the
// Function or Parameter. Null when either step is missing.
Data::BaseObject* FuncGraphController::getOwner() const
{
    const Data::BaseObject* paramValue = graph ? graph->parent() : nullptr;
    return paramValue ? paramValue->parent() : nullptr;
}

// Mirror ------------------------------------------------------------------------------------

void FuncGraphController::onNodesChanged(const Data::DataMessage& message)
{
    // When the list itself is deleted the mirror is left alone; the destructor clears it.
    if (message.type & Data::Deleted)
        return;
    updateNodeControllers(message.context, message.edits);
    clearRecentNodes();
}

void FuncGraphController::updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script)
{
    // The first function makes the controller for a new node, the second ties its content signal
    // to graphChanged(), so an edit inside a node counts as a change of the graph.
    mirrorNodeControllers(
        context, script, graph->paramNodes, nodeMirror, nodeSignals,
        [this](FuncNode* node) { return new FuncNodeController(FuncNodeController::FuncNodeBox(node), this); },
        [this](FuncNodeController& controller) { return controller.nodeContentChanged.connect([this] { graphChanged(); }); });
}

void FuncGraphController::graphChanged()
{
    graphChangedSignal();
}

void FuncGraphController::onRootNodeChanged(const Data::DataMessage&)
{
    // The choice of output is part of the graph, so both signals are sent, the specific one first.
    outputNodeChangedSignal();
    graphChangedSignal();
}

// Commands ----------------------------------------------------------------------------------

FuncNodeController* FuncGraphController::addFunctionNode(QLMData::Desc::FunctionsEnum kind)
{
    const std::shared_ptr<QLMData::Desc::Function> description = DataDescAccessor::instance()->getFunctions().getFunction(kind);
    // Stays 0 when no command ran or no node was made, and the result is then null.
    unsigned int uid = 0;
    const GraphBox target = graph;
    runFuncGraphCommand(translateFuncGraph("Add function node"), [target, description, &uid](Data::ModificationContext& context) {
        if (FuncNode* node = QLMData::addFunctionNode(context, target, description))
            uid = node->uid.value();
        return true;
    });
    // The controller comes from onNodesChanged, not from the command, so it can be looked up only
    // once the node is in the list.
    return uid ? dynamic_cast<FuncNodeController*>(getNodeController(uid)) : nullptr;
}

FuncNodeController* FuncGraphController::addFuncInstanceNode(const Data::DataPointerBox<Function>& function)
{
    // This describes the generic instance node; which function the node calls comes from the
    // function argument.
    const std::shared_ptr<QLMData::Desc::Function> description =
        DataDescAccessor::instance()->getFunctions().getFunction(QLMData::Desc::FUNCTION_INSTANCE);
    unsigned int uid = 0;
    const GraphBox target = graph;
    runFuncGraphCommand(translateFuncGraph("Add Function Instance Node"),
                        [target, function, description, &uid](Data::ModificationContext& context) {
                            if (FuncNode* node = QLMData::addFuncInstanceNode(context, target, function, description))
                                uid = node->uid.value();
                            return true;
                        });
    return uid ? dynamic_cast<FuncNodeController*>(getNodeController(uid)) : nullptr;
}

void FuncGraphController::removeNode(NodeController* controller, bool reconnect)
{
    // A null controller, one of another class and a node already out of the tree all end below
    // without a command.
    auto* node = dynamic_cast<BaseNodeController*>(controller);
    const Data::DataPointerBox<Node> data = node ? node->getData() : Data::DataPointerBox<Node>();
    if (!data || !data->isInDataTree())
        return;
    const GraphBox target = graph;
    runFuncGraphCommand(translateFuncGraph("Remove Node"), [this, target, data, reconnect](Data::ModificationContext& context) {
        auto* funcNode = dynamic_cast<FuncNode*>(data.get());
        if (!target || !funcNode || !funcNode->isInDataTree())
            return true;
        const unsigned int uid = funcNode->uid.value();
        // Bridging needs the node's links, so it must come before they are removed. With A feeding
        // the first input of B, and B feeding C, removing B leaves A feeding C.
        if (reconnect)
            if (auto* removed = dynamic_cast<BaseNodeController*>(getNodeController(uid)))
                bridgeLinksAround(context, {removed});
        // Cleared so that rootnode does not keep the uid of an erased node: with rootnode 7,
        // removing node 7 sets it to 0. Being part of the same command, it is undone together with
        // the removal.
        if (uid == target->rootnode.value())
            target->rootnode.setValue(context, 0);
        removeLinksReading(context, target->paramNodes, uid);
        eraseGuiObjectOf(context, target->GUIObjects, uid);
        target->paramNodes.erase(context, funcNode);
        return true;
    });
}

void FuncGraphController::setOutputNode(const FuncNodeController* node)
{
    // A null node is let through: it clears the output by writing uid 0.
    if (node && !node->isOutputTypeAccepted(true))
        return;
    // Covers null as well: clearing the output of a graph that has none runs no command.
    if (node == getOutputNodeController())
        return;
    const unsigned int uid = node ? node->getUid() : 0;
    const GraphBox target = graph;
    runFuncGraphCommand(QStringLiteral("Debug: Setting a node as output"), [target, uid](Data::ModificationContext& context) {
        if (target)
            target->rootnode.setValue(context, uid);
        return true;
    });
}

// Queries -----------------------------------------------------------------------------------

FuncNodeController* FuncGraphController::getOutputNodeController() const
{
    if (!graph)
        return nullptr;
    const unsigned int uid = graph->rootnode.value();
    return uid ? dynamic_cast<FuncNodeController*>(getNodeController(uid)) : nullptr;
}

bool FuncGraphController::isVariableUsed(const std::string& name) const
{
    // The walk starts at the output, so a node that does not lead to it is not counted even if it
    // reads the variable.
    const FuncNodeController* output = getOutputNodeController();
    if (!output)
        return false;
    return nodeUsesVariable(name, *output) || searchUpstream(name, *output);
}

bool FuncGraphController::nodeUsesVariable(const std::string& name, const FuncNodeController& node)
{
    if (node.readsVariable(name))
        return true;
    if (!node.isInstance())
        return false;
    const FuncNodeController::FunctionBox function = node.getReferencedFunction();
    if (!function || !function->isInDataTree())
        return false;
    auto& walk = functionsOnWalk();
    // Ends recursion. Say the output of f's graph is an instance of f: asked there, the first
    // meeting pushes f and enters its graph once more, the second finds f on the stack and reads
    // nothing.
    if (std::find(walk.begin(), walk.end(), function.get()) != walk.end())
        return false;
    auto* graph = dynamic_cast<FuncGraphController*>(node.getReferencedGraphController());
    const FuncNodeController* output = graph ? graph->getOutputNodeController() : nullptr;
    if (!output)
        return false;
    // No return may come between push and pop: a leftover entry would make later walks skip this
    // function. Popping also lets another instance of the same function, met later in the walk, be
    // entered again.
    walk.push_back(function.get());
    const bool used = nodeUsesVariable(name, *output) || searchUpstream(name, *output);
    walk.pop_back();
    return used;
}

// Depth-first search with its own stack instead of recursion along the links. It begins with the
// sources of start's inputs, so callers test start itself with nodeUsesVariable first.
bool FuncGraphController::searchUpstream(const std::string& name, const FuncNodeController& start)
{
    std::vector<const FuncNodeController*> stack;
    // A starting capacity that saves reallocations, not a limit on the graph's size.
    stack.reserve(1000);
    std::unordered_set<const FuncNodeController*> visited;
    visited.reserve(1000);
    const auto pushSources = [&stack](const FuncNodeController& node) {
        for (const InputConnectorController* input : node.getInputConnectors())
            for (const ConnectorController* linked : input->getLinkedConnectors())
                if (const auto* source = dynamic_cast<const FuncNodeController*>(linked->getOwner()))
                    stack.push_back(source);
    };
    pushSources(start);
    while (!stack.empty()) {
        const FuncNodeController* current = stack.back();
        stack.pop_back();
        // A source that feeds two inputs is pushed twice but tested once. This also ends the loop
        // when links form a cycle.
        if (!visited.insert(current).second)
            continue;
        if (nodeUsesVariable(name, *current))
            return true;
        pushSources(*current);
    }
    return false;
}

QList<FuncNodeController*> FuncGraphController::getNodesUsingVariable(const std::string& name) const
{
    QList<FuncNodeController*> result;
    // Instances are not followed into their functions and links play no part, so the result can be
    // empty while isVariableUsed is true, or the other way round.
    for (NodeController* controller : getNodeControllers())
        if (auto* node = dynamic_cast<FuncNodeController*>(controller); node && node->readsVariable(name))
            result.append(node);
    return result;
}

BaseNodeController* FuncGraphController::getNodeControllerForData(const Data::DataPointerBox<FuncNode>& node) const
{
    if (!node)
        return nullptr;
    const QList<NodeController*> controllers = getNodeControllers();
    // Matched by the address of the data object, so another node with equal content is not found.
    for (NodeController* controller : controllers)
        if (controller->getData().get() == node.get())
            return static_cast<BaseNodeController*>(controller);
    return nullptr;
}

unsigned int FuncGraphController::getAcceptedOutputTypes() const
{
    Data::BaseObject* owner = getOwner();
    // An owner out of the live tree gives 0, as does a parameter that has no controller.
    if (!owner || !owner->isInDataTree())
        return 0;
    if (dynamic_cast<Function*>(owner))
        return 0x4FF4;
    if (auto* parameter = dynamic_cast<Parameter*>(owner)) {
        const ParameterController* controller =
            ParameterController::sGetParameterController(Data::DataPointerBox<Parameter>(parameter));
        return controller ? controller->getType() : 0;
    }
    return 0;
}

QLMData::ElementHelp FuncGraphController::getOwnerDescription() const
{
    if (!graph || !graph->isInDataTree())
        return {};
    // Searches upward for the parameter value, where getOwner takes fixed steps; without such an
    // ancestor the record is empty.
    auto* value = Data::findAncestor<ParamValue>(graph.get());
    return value ? describeElement(Data::DataPointerBox<Data::BaseObject>(value)) : QLMData::ElementHelp();
}

QString FuncGraphController::getLabel() const
{
    const QLMData::ElementHelp owner = getOwnerDescription();
    // The first text that is not empty wins: with no label and the identifier "f", the result is
    // "f".
    if (!owner.label.isEmpty())
        return owner.label;
    return owner.identifier.isEmpty() ? owner.title : owner.identifier;
}

QVariant FuncGraphController::getOption(const QString& name, const QVariant& fallback) const
{
    // These are the options of the graph itself, not of its owner; the constructor bound the
    // options controller to them.
    return optionsController->getOption(name, fallback);
}

void FuncGraphController::setOption(const QString& name, const QVariant& value)
{
    optionsController->setOption(name, value);
}

} // namespace Zelk::QLMDataControl

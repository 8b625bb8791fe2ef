/*
 * Keeps derived graph data in step with its source: a function's type with its root node, an
 * instance node's connections with the inputs of its function, root outputs with graph outputs,
 * and the primary input with the parameter inputs. Except for function instances, attach registers
 * listeners and runs a first check without a modification context, which can only log a mismatch.
 * When a later message carries a context, the same check writes the correction through it.
 * SyncFunctionInstance instead copies the input identifiers at attach and replays edit scripts on
 * the copy to learn which inputs went.
 */
#include "control/qlm/behaviors/SyncBehaviors.h"

#include "core/log/Log.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/Package.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/values/GraphInputDefaults.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/behaviors/RetrieveDependencies.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"

#include <algorithm>
#include <vector>

namespace Zelk::QLMDataControl::Behavior {

using namespace QLMData::Content;

namespace {

const Core::Log::ChannelLogger functionTypeLogger("QLMDataControl/SyncFunctionType");
const Core::Log::ChannelLogger rootOutputLogger("QLMDataControl/SyncGraphRootOutput");
const Core::Log::ChannelLogger primaryInputLogger("QLMDataControl/SyncGraphPrimaryInput");

// The Desc type labelled "Void": what a function graph without root node yields.
constexpr unsigned int VoidType = 0x10000;

// The function that owns a function graph: graph, its ParamValue union, the function.
Function* functionOfGraph(const Data::BaseObject* graph)
{
    // A null at either step ends in null, so callers can pass the result of a failed cast.
    const Data::BaseObject* paramValue = graph ? graph->parent() : nullptr;
    return paramValue ? dynamic_cast<Function*>(paramValue->parent()) : nullptr;
}

// The element's URL as its package names it, without the id of the open package, which
// changes from run to run: what a line calls it.
QString packageName(const Data::BaseObject* element)
{
    QString url = PkgUrl::fromObject(element);
    PkgUrl::removeDependency(url);
    return url;
}

} // namespace

// Function type.

bool SyncFunctionType::isApplicable(const Data::BaseObject& object)
{
    const auto* function = dynamic_cast<const Function*>(&object);
    return function && function->paramValue.valueAs<FuncGraph>();
}

SyncFunctionType::SyncFunctionType()
{
    rootNodeListener.connect(this, &SyncFunctionType::onRootNodeChanged);
}

void SyncFunctionType::attach(Target& function, Data::ModificationContext*)
{
    // Used unchecked because isApplicable has already found a FuncGraph here; attach must not be
    // given a function that it refuses.
    FuncGraph* graph = function.paramValue.valueAs<FuncGraph>();
    graph->rootnode.addListener(&rootNodeListener);
    synchronize(*graph, function, nullptr);
}

void SyncFunctionType::synchronize(FuncGraph& graph, Target& function, Data::ModificationContext* context)
{
    // Uid 0 means no root node and leaves the expected type at VoidType. A uid of 7 with no node 7
    // in the graph gives 0 instead, and a node that is found gives its resolved output type.
    const unsigned int rootUid = graph.rootnode.value();
    unsigned int expected = VoidType;
    if (rootUid != 0) {
        FuncNode* root = nullptr;
        for (Data::BaseObject* child : graph.paramNodes)
            if (static_cast<FuncNode*>(child)->uid.value() == rootUid) {
                root = static_cast<FuncNode*>(child);
                break;
            }
        expected = root ? resolvedOutputTypeOf(*root) : 0;
        if (root) {
            // Done before the types are compared, so that a root whose type already matches is
            // still followed. Storing the new bridge destroys the one made for the previous root.
            auto listener = std::make_unique<Data::ListenerBridge<1, 2>>();
            listener->connect(this, &SyncFunctionType::onRootNodeTypeChanged);
            root->type.addListener(listener.get());
            rootNodeTypeListener = std::move(listener);
        }
    }
    // Equal types end the check, so a function in step causes neither a write nor a warning.
    if (expected == function.type.value())
        return;
    if (context) {
        function.type.setValue(*context, expected);
        return;
    }
    functionTypeLogger.warning(QStringLiteral("Function type: %1 not synchronised with root node: %2 in function %3")
                                   .arg(static_cast<int>(expected))
                                   .arg(rootUid)
                                   .arg(packageName(&function)));
}

void SyncFunctionType::onRootNodeChanged(const Data::DataMessage& message)
{
    // The message object is the rootnode attribute, whose parent is the graph.
    auto* graph = dynamic_cast<FuncGraph*>(message.object ? message.object->parent() : nullptr);
    Function* function = functionOfGraph(graph);
    if (graph && function)
        synchronize(*graph, *function, message.context);
}

void SyncFunctionType::onRootNodeTypeChanged(const Data::DataMessage& message)
{
    // Climbs from the type attribute to the node, its node list and the graph, from which
    // functionOfGraph reaches the function. A failed step leaves function null and the message is
    // ignored.
    auto* node = dynamic_cast<FuncNode*>(message.object ? message.object->parent() : nullptr);
    const Data::BaseObject* nodes = node ? node->parent() : nullptr;
    Function* function = functionOfGraph(nodes ? nodes->parent() : nullptr);
    if (!function || !message.context || node->type.value() == function->type.value())
        return;
    function->type.setValue(*message.context, node->type.value());
}

// Function instance.

bool SyncFunctionInstance::isApplicable(const Data::BaseObject& object)
{
    return isFunctionInstanceNode(&object);
}

SyncFunctionInstance::SyncFunctionInstance()
{
    inputsListener.connect(this, &SyncFunctionInstance::onInputsChanged);
}

void SyncFunctionInstance::attach(Target& target, Data::ModificationContext*)
{
    node = &target;
    // A node without a string constant to read stays inert.
    const Data::Attribute<std::string>* url = functionInstanceUrl(target);
    // The URL is resolved against the packages list above the node, so a node outside such a list
    // stays inert too.
    PackagesList* root = Data::findAncestor<PackagesList>(target.parent());
    if (!url || !root)
        return;
    const Data::DataPointerBox<Data::BaseObject> found = PkgUrl::resolve(root, QString::fromStdString(url->value()));
    function = dynamic_cast<Function*>(found.get());
    if (!function)
        return;
    function->paraminputs.addListener(&inputsListener);
    // The copy is needed because a removed input is no longer in the list when its message
    // arrives; its identifier can then only come from here. It must keep the order of paraminputs,
    // since edit scripts apply by position.
    for (Data::BaseObject* input : function->paraminputs)
        inputIdentifiers.push_back(static_cast<ParamInput*>(input)->identifier.value());
}

void SyncFunctionInstance::onInputsChanged(const Data::DataMessage& message)
{
    if (!function)
        return;
    Data::ModificationContext* context = message.context;
    // With inputs a, b, c and a script that keeps one, removes one and keeps one, the second
    // lambda is called with "b" and only connections of that identifier are erased. A moved input
    // keeps its entry and its connections.
    Data::mirrorIndexChanges(
        function->paraminputs, message.edits, inputIdentifiers,
        [](Data::BaseObject* input) { return static_cast<ParamInput*>(input)->identifier.value(); },
        [this, context](const std::string& identifier) {
            // Tested inside the lambda and not before the call, so that the mirror follows the
            // list even when no connection can be edited.
            if (!node || !context)
                return;
            auto it = node->connections.begin();
            while (it != node->connections.end()) {
                // eraseAt returns the position to go on from, so the iterator advances only in the
                // other branch. The scan runs to the end, which removes several connections with
                // the same identifier.
                if (static_cast<Connection*>(*it)->identifier.value() == identifier)
                    it = node->connections.eraseAt(*context, it);
                else
                    ++it;
            }
        });
}

// Root outputs.

SyncGraphRootOutput::SyncGraphRootOutput()
{
    rootListener.connect(this, &SyncGraphRootOutput::onRootChanged);
}

void SyncGraphRootOutput::attach(Target& graph, Data::ModificationContext*)
{
    // The check runs again when the disabled flag changes; enabling the root fills in the outputs
    // it lacks.
    graph.root.disabled.addListener(&rootListener);
    synchronize(graph.root, nullptr);
}

void SyncGraphRootOutput::synchronize(Root& root, Data::ModificationContext* context)
{
    auto* graph = dynamic_cast<Graph*>(root.parent());
    // A disabled root is left as it is, with no warning about missing outputs.
    if (!graph || root.disabled.value())
        return;
    // Collected before the loop below, which may add to the root outputs. With graph outputs 4 and
    // 9 and a root output for 4 only, 9 is added or warned about. Root outputs that match no graph
    // output are not touched.
    std::vector<unsigned int> uids;
    uids.reserve(root.rootOutputs.size());
    for (Data::BaseObject* child : root.rootOutputs)
        uids.push_back(static_cast<RootOutput*>(child)->output.value());
    for (Data::BaseObject* child : graph->graphOutputs) {
        auto* output = static_cast<GraphOutput*>(child);
        if (std::find(uids.begin(), uids.end(), output->uid.value()) != uids.end())
            continue;
        if (context)
            QLMData::addRootOutput(*context, QLMData::Box<RootOutputList>(&root.rootOutputs), *output);
        else
            rootOutputLogger.warning(QStringLiteral("Root Output Missing for %1 graph output in graph %2")
                                         .arg(QString::number(output->uid.value(), 10), packageName(graph)));
    }
}

void SyncGraphRootOutput::onRootChanged(const Data::DataMessage& message)
{
    if (auto* root = dynamic_cast<Root*>(message.object ? message.object->parent() : nullptr))
        synchronize(*root, message.context);
}

// Primary input.

SyncGraphPrimaryInput::SyncGraphPrimaryInput()
{
    // Both listeners can share one handler because the uid attribute and the input list each have
    // the graph as parent, which is how onChanged finds it.
    primaryInputListener.connect(this, &SyncGraphPrimaryInput::onChanged);
    inputsListener.connect(this, &SyncGraphPrimaryInput::onChanged);
}

void SyncGraphPrimaryInput::attach(Target& graph, Data::ModificationContext*)
{
    graph.primaryInput.addListener(&primaryInputListener);
    graph.paraminputs.addListener(&inputsListener);
    synchronize(graph, nullptr);
}

void SyncGraphPrimaryInput::synchronize(Target& graph, Data::ModificationContext* context)
{
    const unsigned int current = graph.primaryInput.value();
    if (graph.paraminputs.empty()) {
        // A graph without inputs must have primary input 0. Stopping here when it does keeps the
        // write below from repeating, as this behaviour also listens to the value it sets.
        if (current == 0)
            return;
        if (context)
            graph.primaryInput.setValue(*context, 0);
        else
            primaryInputLogger.warning(
                QStringLiteral("Primary Input wrong uid: current is %1 and must be %2").arg(current).arg(0));
        return;
    }
    const unsigned int candidate = getGraphPrimaryInputUid(graph);
    if (candidate == current)
        return;
    // Inputs exist but none qualifies as primary, so the current uid stays without a warning: with
    // current 5, a candidate of 0 leaves 5, while a candidate of 8 replaces it.
    if (candidate == 0)
        return;
    if (context)
        graph.primaryInput.setValue(*context, candidate);
    else
        primaryInputLogger.warning(
            QStringLiteral("Primary Input wrong uid must be %1 in graph %2").arg(candidate).arg(packageName(&graph)));
}

void SyncGraphPrimaryInput::onChanged(const Data::DataMessage& message)
{
    if (auto* graph = dynamic_cast<Graph*>(message.object ? message.object->parent() : nullptr))
        synchronize(*graph, message.context);
}

} // namespace Zelk::QLMDataControl::Behavior

/*
 * Walks a compositing graph backwards from its output bridges and stops at the first node it
 * reaches that lacks an image it reads. unlinkedInputFault drives the walk with a stack of pending
 * nodes and a set of reached uids; bridgeFault judges output bridges and nodeFault judges filter
 * nodes against the main parameter set of their description. For an input with an unlinked
 * reading, nodeFault asks readsOptionalInput, which looks up the node's own values through
 * constantOf. A node that no output bridge leads back to is not judged.
 */
#include "package/nodes/UnlinkedInputCheck.h"

#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/values/Parameter.h"
#include "package/nodes/DataDescAccessor.h"

#include <QCoreApplication>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// The constant the node gives the parameter as an int (a bool as 0 or 1); none for a parameter
// it leaves at its default or computes.
std::optional<int> constantOf(const CompFilter& compFilter, const std::string& name)
{
    for (const Data::BaseObject* object : compFilter.parameters) {
        const auto* parameter = static_cast<const Parameter*>(object);
        if (parameter->name.value() != name)
            continue;
        if (const auto* flag = parameter->paramValue.valueAs<ConstantValueBool>())
            return flag->value() ? 1 : 0;
        if (const auto* number = parameter->paramValue.valueAs<ConstantValueInt1>())
            return number->value()[0];
        // The name matched but the value is neither a bool nor a single int, so the search ends
        // without a constant.
        return std::nullopt;
    }
    return std::nullopt;
}

// Whether the node reads an input that its description lets stay unlinked. A computed value
// cannot be told before the cook and is taken as not reading it.
bool readsOptionalInput(const CompFilter& compFilter, const std::string& filter, const std::string& input)
{
    // An absent "exposecurve" counts as 0, which applies the curve and so reads the input; at 1
    // the input may stay unlinked.
    if (filter == "curve" && input == "input1")
        return constantOf(compFilter, "exposecurve").value_or(0) == 0;
    // One channel is enough: "channelred" 0 with "channelalpha" 7 gives true on the last pass. A
    // channel without a constant counts as 0, below 4, and asks nothing of input 2.
    if (filter == "shuffle" && input == "input2") {
        // The channel choices 4 to 7 are input 2's red, green, blue and alpha.
        for (const char* channel : {"channelred", "channelgreen", "channelblue", "channelalpha"})
            if (constantOf(compFilter, channel).value_or(0) >= 4)
                return true;
    }
    return false;
}

// The node's first image input that it reads and nothing is linked into.
std::optional<QString> nodeFault(const CompNode& node, const CompFilter& compFilter,
                                 const QLMData::Desc::Filter& filter)
{
    // Inputs are looked up in the main set alone; a filter without one has nothing to check here.
    const auto set = filter.getParametersSet("__main__");
    if (!set)
        return std::nullopt;
    std::set<std::string> linked;
    for (const Data::BaseObject* object : node.connections)
        linked.insert(static_cast<const Connection*>(object)->identifier.value());
    // Either bit is enough, so an input that takes colour, grey or both is checked and a plain
    // value is passed over.
    const unsigned int images = QLMData::Desc::Type::COLOR | QLMData::Desc::Type::GRAYSCALE;
    for (const auto& input : set->parameters()) {
        if (!input->isConnectable || !(input->type & images) || linked.count(input->identifier))
            continue;
        // An empty reading means the input must be linked whatever the node's values are. A blend
        // with just "source" linked fails at "destination", while its "opacity" has a reading and
        // may stay unlinked.
        if (!input->unlinked.empty() && !readsOptionalInput(compFilter, filter.identifier, input->identifier))
            continue;
        // The two names go into one arg call, which fills %2 and %3 together, so a percent sign
        // inside an identifier is not taken for a place marker.
        return QCoreApplication::translate("UnlinkedInputCheck",
                                           "%1 leaves the input \"%2\" of the filter '%3' unlinked, which it reads: "
                                           "link a node into it (the inputs that may be left unlinked say what they "
                                           "read in NODES.md)")
            .arg(node.uid.value())
            .arg(QString::fromStdString(input->identifier), QString::fromStdString(filter.identifier));
    }
    return std::nullopt;
}

// An output bridge that nothing is linked into: the graph's output would be a zero image.
std::optional<QString> bridgeFault(const CompNode& node, const CompOutputBridge& bridge, const Graph& graph)
{
    for (const Data::BaseObject* object : node.connections)
        if (static_cast<const Connection*>(object)->identifier.value() == "inputNodeOutput")
            return std::nullopt;
    // The bare uid stands in when the graph declares no output with it; a match below replaces it
    // with the quoted identifier.
    QString output = QCoreApplication::translate("UnlinkedInputCheck", "the output uid %1").arg(bridge.output.value());
    for (const Data::BaseObject* object : graph.graphOutputs)
        if (const auto* declared = static_cast<const GraphOutput*>(object);
            declared->uid.value() == bridge.output.value())
            output = QStringLiteral("'%1'").arg(QString::fromStdString(declared->identifier.value()));
    return QCoreApplication::translate("UnlinkedInputCheck",
                                       "%1, the output bridge of %2, leaves its input \"inputNodeOutput\" unlinked, "
                                       "which gives the output its image: link the node the output shows into it")
        .arg(node.uid.value())
        .arg(output);
}

} // namespace

std::optional<QString> unlinkedInputFault(const Graph& graph)
{
    // Links name their source by uid, hence the map. It points into the graph, and emplace keeps
    // the first of two nodes with one uid.
    std::unordered_map<unsigned int, const CompNode*> byUid;
    std::vector<const CompNode*> pending;
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        byUid.emplace(node->uid.value(), node);
        if (node->compImplementation.valueAs<CompOutputBridge>())
            pending.push_back(node);
    }
    // From the outputs up the links, each node once.
    std::set<unsigned int> reached;
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    while (!pending.empty()) {
        const CompNode* node = pending.back();
        pending.pop_back();
        // A node feeding several others is pushed once per link but judged once; this also ends
        // the walk on a cycle.
        if (!reached.insert(node->uid.value()).second)
            continue;
        if (const CompOutputBridge* bridge = node->compImplementation.valueAs<CompOutputBridge>())
            if (std::optional<QString> why = bridgeFault(*node, *bridge, graph))
                return why;
        const CompFilter* compFilter = node->compImplementation.valueAs<CompFilter>();
        // A node that is no filter, or names one without a description, is not judged, but its
        // links are still followed below.
        const auto filter = compFilter ? filters.getFilterByIdentifier(compFilter->filter.value()) : nullptr;
        if (std::optional<QString> why = filter ? nodeFault(*node, *compFilter, *filter) : std::nullopt)
            return why;
        // A link to a uid the graph does not hold is skipped. With bridge 30 fed by blend 20, the
        // walk takes 30, pushes 20, then judges 20 before its own sources.
        for (const Data::BaseObject* object : node->connections)
            if (const auto source = byUid.find(static_cast<const Connection*>(object)->connRef.value());
                source != byUid.end())
                pending.push_back(source->second);
    }
    return std::nullopt;
}

} // namespace Zelk::QLMDataControl

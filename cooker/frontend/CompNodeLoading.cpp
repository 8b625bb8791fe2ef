// Nodes of a compositing graph: filters, bridges, instances, and the synthetic nodes that
// stand for passthrough nodes.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "package/nodes/Filters.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/identifiers/Uids.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/values/Parameter.h"

#include <QCoreApplication>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

// Option bit that makes drawUid count upwards from a member instead of drawing from the shared uid
// source.
constexpr std::uint32_t DeterministicOption = 0x40;

void fillInputValues(const Content::CompNode& content, CompNodeStruct& node)
{
    for (auto* item : content.inputValues) {
        const auto& value = *static_cast<const Content::CompInputValue*>(item);
        // Only the name and type come from the package; the entry's second field starts at 0.
        node.inputValues.emplace(value.identifier.value().c_str(), InputValueEntry{value.type.value(), 0});
    }
}

} // namespace

const Desc::Filter* Frontend::filterByEnum(int id) const
{
    // The caller gets a bare pointer and owns nothing: the filter has to stay alive in m_filters
    // for as long as nodes refer to it.
    return m_filters.getFilter(static_cast<Desc::FiltersEnum>(id)).get();
}

std::uint32_t Frontend::drawUid()
{
    // With the option set, equal sequences of calls give equal uids. An added or dropped draw
    // therefore shifts each uid drawn after it.
    if (options() & DeterministicOption)
        return m_nextDeterministicUid++;
    return QLMData::drawUidStep();
}

std::uint32_t Frontend::replacementDraw(std::uint32_t candidate, const NodesByUid& nodesByUid)
{
    // A free candidate is returned without a further draw. If 5 and 6 are taken, candidate 5 with
    // the counter at 6 draws 6, then 7, and returns 7. The result is not entered in the map; the
    // caller has to do that before it asks for the next one.
    while (nodesByUid.count(candidate))
        candidate = drawUid();
    return candidate;
}

// Builds a node that hands its input on unchanged, with a filter chosen by type. The node has no
// input yet and is in none of the graph's lists; the caller connects and registers it.
Frontend::NodePtr Frontend::makePassthroughNode(GraphStruct& graph, std::uint32_t type)
{
    NodePtr node(new CompNodeStruct(m_commonParams));
    node->graph = &graph;
    node->uid = drawUid();
    node->kind = CompNodeStruct::FilterNode;
    node->type = type;
    if (isImageType(type)) {
        // An image is passed through a warp whose intensity is 0, which displaces nothing.
        node->filter = filterByEnum(Desc::WARP);
        ParamPtr intensity(new ParamStruct);
        intensity->owner = node.get();
        intensity->relativeTo = 0;
        intensity->desc = node->findParameterDesc("intensity");
        // 256 is the type code of a single float, the one arrayCellFloat reads, so the value below
        // must be stored as a float and not as an integer.
        intensity->type = 256;
        intensity->value = 0.0f;
        node->parameters.emplace("intensity", intensity);
    } else {
        // A value passthrough is a value processor returning its "#input" (the record writer
        // gives it that function).
        node->filter = filterByEnum(Desc::VALUEPROCESSOR);
        node->inputValues.emplace("#input", InputValueEntry{type, 0});
    }
    return node;
}

void Frontend::insertPassthroughAfter(NodePtr& node)
{
    // The original node is connected by pointer, with uid 0, since it is already at hand.
    NodePtr passthrough = makePassthroughNode(*node->graph, node->type);
    passthrough->inputs.push_back(Connection{isImageType(node->type) ? "input1" : "#input", 0, 0, node.get()});
    // The caller's pointer now names the passthrough, whose connection holds only a bare pointer
    // to the original. Something else must still own the original node, or this assignment would
    // destroy it.
    node = std::move(passthrough);
}

// The result is never null: a node that cannot be loaded comes back as UnknownNode with an error
// added. The node is not entered in the graph here; loadCompGraph sorts it into the lists by its
// kind.
Frontend::NodePtr Frontend::loadCompNode(Root root, const Content::CompNode& content, GraphStruct& graph,
                                         bool deferNodeContent)
{
    const Data::BaseObject* implementation = content.compImplementation.value();
    const auto* filter = dynamic_cast<const Content::CompFilter*>(implementation);

    if (filter && filter->filter.value() == "passthrough") {
        // The type of the first output picks the substitute filter; without outputs it stays 0.
        std::uint32_t type = 0;
        if (content.compOutputs.size() > 0)
            type = content.compOutputs.itemAt(0)->comptype.value();
        NodePtr node = makePassthroughNode(graph, type);
        node->content.emplace(const_cast<Content::CompNode*>(&content));
        // Replaces the uid drawn in makePassthroughNode, because the connections of other nodes
        // name the package's uid.
        node->uid = content.uid.value();
        // Only the first connection counts. Its own identifier is dropped for the input name of
        // the substitute filter.
        if (content.connections.size() > 0) {
            const auto* connection = content.connections.itemAt(0);
            node->inputs.push_back(Connection{isImageType(type) ? "input1" : "#input", connection->connRef.value(),
                                              connection->connRefOutput.value(), nullptr});
        }
        return node;
    }

    NodePtr node(new CompNodeStruct(m_commonParams));
    node->content.emplace(const_cast<Content::CompNode*>(&content));
    node->graph = &graph;
    node->uid = content.uid.value();
    node->inputs.reserve(content.connections.size());
    for (auto* item : content.connections) {
        const auto& connection = *static_cast<const Content::Connection*>(item);
        // The source is known only by uid here, since the node it names may not have been loaded
        // yet; the pointer stays null.
        node->inputs.push_back({connection.identifier.value().c_str(), connection.connRef.value(),
                                connection.connRefOutput.value(), nullptr});
    }

    if (filter) {
        node->kind = CompNodeStruct::FilterNode;
        node->filter = m_filters.getFilterByIdentifier(filter->filter.value()).get();
        if (!node->filter) {
            addError(
                2, 3,
                tr("Filter type is unknown:\n   Filter name: %1").arg(QString::fromStdString(filter->filter.value())),
                filter);
            // Returns before the type, input values and parameters are read, so an unknown filter
            // leaves only content, uid and connections.
            node->kind = CompNodeStruct::UnknownNode;
            return node;
        }
        if (content.compOutputs.size() > 0)
            node->type = content.compOutputs.itemAt(0)->comptype.value();
        fillInputValues(content, *node);
        // Input values are read in either case; when deferred, parameters, key arrays and
        // parameter graphs wait for loadNodeContent.
        if (!deferNodeContent)
            loadFilterNodeContent(root, *filter, *node);
    } else if (auto* output = dynamic_cast<const Content::CompOutputBridge*>(implementation)) {
        node->bridgeUid = output->output.value();
        node->kind = CompNodeStruct::OutputBridge;
    } else if (auto* input = dynamic_cast<const Content::CompInputBridge*>(implementation)) {
        node->bridgeUid = input->entry.value();
        node->kind = CompNodeStruct::InputBridge;
        {
            // The bridges refer to this node only while its parameters are loaded; the block ends
            // the binding.
            const ScopedNodeBinding binding(m_bridges, node.get());
            loadParameters(root, input->parameters, m_inputParams, true, node.get(), node->parameters);
        }
        // Relies on the graph's inputs being loaded before its nodes. Input values are read for an
        // image input or an unknown uid, and skipped for an input that carries a plain value.
        const auto bound = graph.inputs.find(node->bridgeUid);
        if (bound == graph.inputs.end() || isImageType(bound->second->type))
            fillInputValues(content, *node);
        node->filter = filterByEnum(Desc::BITMAP);
    } else if (auto* instance = dynamic_cast<const Content::CompInstance*>(implementation)) {
        node->kind = CompNodeStruct::InstanceNode;
        node->instanceUrl = QString::fromStdString(instance->path.value());
        fillInputValues(content, *node);
        if (!deferNodeContent) {
            // Requests of node outputs inside the instance go down with their first step removed.
            for (const RequestedOutput& request : graph.nodeOutputRequests) {
                // An empty path asks for a node of this very graph, so it concerns no instance.
                const auto& path = request.path.instancePath;
                if (path.empty() || path.front().get() != &content)
                    continue;
                RequestedOutput inner = request;
                // A request with the path A, B reaches instance A as the path B, which A's
                // subgraph then matches against its own instances. The copy keeps the outer
                // graph's request whole.
                inner.path.instancePath.erase(inner.path.instancePath.begin());
                node->nodeOutputRequests.push_back(std::move(inner));
            }
            loadInstanceNode(root, content, *node);
        }
    } else {
        // A null implementation ends here too, as each of the casts above gives null for it.
        addError(2, 3, tr("Unknown data type"), &content);
        node->kind = CompNodeStruct::UnknownNode;
    }
    return node;
}

// Second half of a deferred loadCompNode, for the same content and node. Other kinds, such as
// bridges, were completed in the first half and are left alone.
void Frontend::loadNodeContent(Root root, const Content::CompNode& content, CompNodeStruct& node)
{
    const Data::BaseObject* implementation = content.compImplementation.value();
    if (auto* filter = dynamic_cast<const Content::CompFilter*>(implementation))
        loadFilterNodeContent(root, *filter, node);
    else if (dynamic_cast<const Content::CompInstance*>(implementation))
        loadInstanceNode(root, content, node);
}

void Frontend::loadFilterNodeContent(Root root, const Content::CompFilter& content, CompNodeStruct& node)
{
    // A node whose filter was not recognised has no parameter set to load against.
    if (!node.filter)
        return;
    const ScopedNodeBinding binding(m_bridges, &node);
    // Parameters must come first: loadCurve looks up "exposecurve" among those loaded here.
    loadParameters(root, content.parameters, node.filter->getMainParametersSet().get(), true, &node, node.parameters);
    warnOfColourMode(content, node);
    if (node.filter->typeId == Desc::GRADIENT)
        node.gradient = loadGradient(root, content.paramsArrays, node);
    else if (node.filter->typeId == Desc::CURVE)
        node.curve = loadCurve(root, content, node);
    for (auto* item : content.paramsGraphs)
        loadParametrizationGraph(root, *static_cast<const Content::FxMapGraph*>(item), node);
}

// The output's comptype decides between colour and grey: a Color Mode written against it
// would do nothing, unsaid.
void Frontend::warnOfColourMode(const QLMData::Content::CompFilter& content, const CompNodeStruct& node)
{
    // Only type 1, colour, and type 2, grey, can contradict the switch.
    if (node.type != 1 && node.type != 2)
        return;
    for (const auto* item : content.parameters) {
        const auto& parameter = *static_cast<const Content::Parameter*>(item);
        const auto* value = parameter.paramValue.valueAs<Content::ConstantValueBool>();
        // Silent when switch and type agree: 1 with type 1, or 0 with type 2. A switch of 1 on
        // type 2 is reported. A value that is not a boolean constant cannot be judged and is
        // passed over.
        if (parameter.name.value() != "colorswitch" || !value || value->value() == (node.type == 1))
            continue;
        // Only a message: node.type stays as the output declared it.
        addError(1, 3,
                 tr("Node %1 of graph %2: \"colorswitch\" %3 asks for a %4 output, where its comptype %5 makes it %6: "
                    "the comptype decides")
                     .arg(node.uid)
                     .arg(node.graph ? node.graph->name() : tr("unknown graph"))
                     .arg(int(value->value()))
                     .arg(value->value() ? tr("colour") : tr("grey"))
                     .arg(node.type)
                     .arg(node.type == 1 ? tr("colour") : tr("grey")),
                 &parameter);
    }
}

} // namespace Zelk::Cooker::Detail

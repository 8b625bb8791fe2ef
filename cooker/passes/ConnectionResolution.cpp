/*
 * Gives the image inputs and outputs of the cooked graph usable source nodes. One pass turns nodes
 * with an overridden output into graph inputs; the other marks unusable nodes as removed, repairs
 * the inputs of the remaining nodes, then points each graph output at a node that was not removed.
 * Missing or unusable sources are replaced by a uniform node shared per graph and image type, and
 * colour sources on grey inputs by a shared conversion node. Nodes made on the way are collected
 * in a separate list and join the graph only at the end.
 */
#include "cooker/CookContext.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/NodeMaking.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/NodeParameter.h"
#include "package/nodes/Filters.h"
#include "package/content/descriptions/DescType.h"

#include <QCoreApplication>
#include <QHash>

#include <cstring>
#include <unordered_map>

namespace Zelk::Cooker::Detail {

namespace {

namespace Type = QLMData::Desc::Type;

// An image input that also accepts one of these value types, or carries either of the flags below,
// may stay without a source; resolveImageInputs then gives it no default image.
constexpr unsigned int floatOrFloat4 = Type::FLOAT1 | Type::FLOAT4;
constexpr unsigned int tolerantInputFlags = 0x1000 | 0x10000;

// The image type an input of a node wants: with both image types accepted, the node's
// own grayscale or else colour; with one accepted, that one.
std::uint32_t wantedImageType(const QLMData::Desc::DescParameter& parameter, const CompNodeStruct& node)
{
    const unsigned int accepted = parameter.type & 3u;
    if (accepted == 3u)
        return node.type == Type::GRAYSCALE ? Type::GRAYSCALE : Type::COLOR;
    return accepted == Type::GRAYSCALE ? Type::GRAYSCALE : Type::COLOR;
}

// The grey of each colour source that feeds a grey-only input, one per source.
using GreyConversions = std::unordered_map<const CompNodeStruct*, CompNodeStruct*>;

// Relies on the removed marks being set on all nodes beforehand, because a source marked later
// would still count as valid here. A node without a filter, or whose filter has no main parameter
// set, is left as it is. The two containers are shared by all calls of one pass, so that
// replacements are reused across nodes.
void resolveImageInputs(CookPassContext& pass, CompNodeStruct& node,
                        std::vector<boost::intrusive_ptr<CompNodeStruct>>& created, GreyConversions& conversions)
{
    if (!node.filter)
        return;
    const auto set = node.filter->getParametersSet("__main__");
    if (!set)
        return;
    const QLMData::Desc::DescParameter* primary = set->distinguishedParameter();
    for (const auto& parameter : set->parameters()) {
        if ((parameter->type & 3u) == 0)
            continue;
        const char* identifier = parameter->identifier.c_str();
        Connection* connection = node.findInputConnection(identifier);
        const CompNodeStruct* source = connection ? connection->source : nullptr;
        const bool valid = source && !source->hasFlag(CompNodeStruct::RemovedMark);
        // Only a missing source is tolerated. A source that exists but is marked removed goes on
        // to be replaced by the default, even on such an input.
        if (!source && ((parameter->type & floatOrFloat4) != 0 || (parameter->flags & tolerantInputFlags) != 0))
            continue;
        const std::uint32_t wanted = wantedImageType(*parameter, node);
        GraphStruct* graph = node.graph ? node.graph : pass.root.get();
        if (valid) {
            if (source->type == wanted)
                continue;
            // An input that takes both types keeps a source of the other type when its two low
            // flag bits are clear: a colour image on such an input of a grey node stays connected
            // directly.
            if ((parameter->type & 3u) == 3u && (parameter->flags & 3u) == 0)
                continue;
            // A colour image on a grey input is read as its grey, through a conversion node;
            // relative-to-input parameters still follow the colour source.
            if (source->type == Type::COLOR && wanted == Type::GRAYSCALE) {
                // Must come before the connection is redirected below, or the primary connection
                // would get the conversion node instead of the colour source.
                if (primary && primary->identifier == parameter->identifier)
                    node.primaryConnection.source = connection->source;
                // A reference into the map, so storing the new node also registers it for later
                // inputs with the same source. The map holds plain pointers; the list of created
                // nodes keeps their targets alive.
                CompNodeStruct*& conversion = conversions[source];
                if (!conversion) {
                    created.push_back(makeGrayscaleConversion(pass, graph, *connection->source));
                    conversion = created.back().get();
                }
                connection->source = conversion;
                continue;
            }
            // Reached, for example, by a grey source on a colour-only input. It is only a warning:
            // control falls through and the default image takes the place of the source.
            pass.context.errors.add(Errors::WarningLevel, Errors::GraphCode,
                                    QCoreApplication::translate("Zelk::Cooker",
                                                                "Node %1 of graph %2: input \"%3\" takes a %4 image, its "
                                                                "source node %5 gives another type: it reads a transparent "
                                                                "default instead")
                                        .arg(node.uid)
                                        .arg(graph->name(), QString::fromUtf8(identifier),
                                             wanted == Type::GRAYSCALE ? QStringLiteral("grey") : QStringLiteral("colour"))
                                        .arg(source->uid));
        }
        // Records the source the input had before the default overwrites it below. Without a
        // connection there is nothing to record, and the primary connection stays unchanged.
        if (connection && primary && primary->identifier == parameter->identifier)
            node.primaryConnection.source = connection->source;
        if (!connection) {
            node.inputs.emplace_back();
            connection = &node.inputs.back();
        }
        connection->identifier = identifier;
        connection->source = getDefaultUniformNode(pass, *graph, wanted, created);
    }
}

} // namespace

// Works on nodes that carry an override for output 0, where uid 0 means there is none. Such a node
// changes kind, which makes resolveConnections skip its inputs, and its bridge uid equals the key
// of the graph input added for it.
bool replaceOverriddenOutputs(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    for (const auto& node : cooked.nodes) {
        if (node->kind == CompNodeStruct::InstanceNode || node->outputOverrides.empty())
            continue;
        const std::uint32_t uid = node->findOutputOverride(0);
        if (uid == 0)
            continue;
        node->kind = CompNodeStruct::OverriddenNode;
        node->bridgeUid = uid;
        ParamInputStructPtr input(new ParamInputStruct);
        input->graph = &cooked;
        input->index = -1;
        input->uid = uid;
        input->engineType = node->type == Type::GRAYSCALE ? 5 : 255;
        // The image the node would have computed.
        input->type = node->type == Type::GRAYSCALE ? Type::GRAYSCALE : Type::COLOR;
        cooked.inputs.emplace(uid, input);
    }
    return true;
}

// Returns the graph's uniform node for the type, making it on first use. Only a newly made node is
// added to the created list, so a later request cannot insert it twice; the caller must append
// that list to the graph's nodes.
CompNodeStruct* getDefaultUniformNode(CookPassContext& pass, GraphStruct& graph, std::uint32_t type,
                                      std::vector<boost::intrusive_ptr<CompNodeStruct>>& created)
{
    boost::intrusive_ptr<CompNodeStruct>& slot = type == Type::GRAYSCALE ? graph.specialNodeA : graph.specialNodeB;
    if (slot)
        return slot.get();
    // The explicit seed 0 keeps the uid independent of Qt's per-process hash seed. Mixing in the
    // type gives the grey and the colour node of one graph different uids.
    const std::uint32_t uid = type ^ std::uint32_t(qHash(graph.url, 0));
    slot = makeFilterNode(pass, &graph, uid, type, QLMData::Desc::UNIFORM);
    created.push_back(slot);
    setNodeParameter(*slot, "outputcolor", Data::Vec<float, 4>{});
    return slot.get();
}

void resolveConnections(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    // This loop has to finish before inputs are resolved, since a source may stand later in the
    // list than the node that reads it. An undetermined type does not stop the loop, so each such
    // node gets its own error.
    for (const auto& node : cooked.nodes) {
        if (node->kind == CompNodeStruct::InstanceNode) {
            node->setFlag(CompNodeStruct::RemovedMark);
        } else if (node->kind == CompNodeStruct::FilterNode && node->type == 0) {
            node->setFlag(CompNodeStruct::RemovedMark);
            const QString& graph = node->graph ? node->graph->name() : cooked.name();
            pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                    QCoreApplication::translate("Zelk::Cooker",
                                                                "Node %1 of graph %2: its output type is "
                                                                "undetermined (neither colour nor grey)")
                                        .arg(node->uid)
                                        .arg(graph));
        }
    }

    // New nodes wait here because appending to the graph's nodes during the loop below could
    // invalidate its iterators. That loop therefore does not visit them.
    std::vector<boost::intrusive_ptr<CompNodeStruct>> created;
    GreyConversions conversions;
    for (const auto& node : cooked.nodes) {
        if (node->kind != CompNodeStruct::OverriddenNode && node->kind != CompNodeStruct::InstanceNode)
            resolveImageInputs(pass, *node, created, conversions);
    }

    // Runs after the inputs are settled. A bridge or request node is replaced by the source of its
    // first input, one step only; with no input, or a removed source, the output gets the colour
    // default of the node's graph.
    for (auto& entry : cooked.outputNodes) {
        CompNodeStruct* node = entry.node.get();
        CompNodeStruct* candidate = node;
        if (node->kind == CompNodeStruct::OutputBridge || node->kind == CompNodeStruct::OutputRequestNode)
            candidate = node->inputs.empty() ? nullptr : node->inputs.front().source;
        if (!candidate || candidate->hasFlag(CompNodeStruct::RemovedMark)) {
            GraphStruct* graph = node->graph ? node->graph : &cooked;
            candidate = getDefaultUniformNode(pass, *graph, Type::COLOR, created);
        }
        entry.node = candidate;
    }

    cooked.nodes.insert(cooked.nodes.end(), created.begin(), created.end());
}

} // namespace Zelk::Cooker::Detail

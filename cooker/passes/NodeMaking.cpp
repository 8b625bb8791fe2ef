/*
 * Makes the nodes that the cook adds between existing ones, all through makeFilterNode, which sets
 * their graph, uid, type and filter. The converter functions build on one another:
 * insertValueConverter wires what createConverterNode makes. None of them adds the new node to a
 * graph's node list; that is left to the caller.
 */
#include "cooker/passes/NodeMaking.h"

#include "cooker/CookContext.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/NodeParameter.h"
#include "package/nodes/Filters.h"
#include "package/content/descriptions/DescType.h"

#include <QDateTime>


namespace Zelk::Cooker::Detail {

namespace {

// Uids of converter nodes outside deterministic mode: every call draws once.
std::uint32_t s_converterDraws = 0;

// The uid of a node the passes put between two others: the clock in seconds plus a
// process-wide counter, or, with OptionDeterministic, the cook's own converter count.
std::uint32_t drawConverterUid(CookPassContext& pass)
{
    // The count starts at 0 for each context, so the first converter gets uid 1 and equal cooks
    // give equal uids.
    if (pass.context.hasOption(CookContext::OptionDeterministic))
        return ++pass.converterCount;
    return std::uint32_t(QDateTime::currentSecsSinceEpoch()) + s_converterDraws++;
}

} // namespace

boost::intrusive_ptr<CompNodeStruct> makeFilterNode(CookPassContext& pass, GraphStruct* graph, std::uint32_t uid,
                                                    std::uint32_t type, int filterId)
{
    boost::intrusive_ptr<CompNodeStruct> node(new CompNodeStruct(pass.baseParameters));
    node->graph = graph;
    node->uid = uid;
    node->kind = CompNodeStruct::FilterNode;
    node->type = type;
    node->filter = pass.filters.getFilter(static_cast<QLMData::Desc::FiltersEnum>(filterId)).get();
    return node;
}

boost::intrusive_ptr<CompNodeStruct> makeGrayscaleConversion(CookPassContext& pass, GraphStruct* graph,
                                                             CompNodeStruct& source)
{
    auto node = makeFilterNode(pass, graph, drawConverterUid(pass), QLMData::Desc::Type::GRAYSCALE,
                               QLMData::Desc::GRAYSCALECONVERSION);
    // Equal weights give the mean of the colour channels: 0.3, 0.6 and 0.9 read as 0.6.
    const float third = 1.0f / 3.0f;
    setNodeParameter(*node, "channelsweights", Data::Vec<float, 4>{{third, third, third, 0.0f}});
    Connection connection;
    connection.identifier = "input1";
    connection.source = &source;
    node->inputs.push_back(connection);
    node->primaryConnection = connection;
    return node;
}

boost::intrusive_ptr<CompNodeStruct> createConverterNode(CookPassContext& pass, GraphStruct* graph, std::uint32_t type)
{
    const bool image = (type & 3u) != 0;
    auto node = makeFilterNode(pass, graph, drawConverterUid(pass), type,
                               image ? QLMData::Desc::WARP : QLMData::Desc::VALUEPROCESSOR);
    // The zero intensity is set explicitly because an absent parameter would read as its default.
    // It also lets bypassNeutralNodes recognise this warp as a pass-through.
    if (image) {
        ParamStructPtr intensity(new ParamStruct);
        intensity->owner = node.get();
        intensity->desc = node->findParameterDesc("intensity");
        intensity->type = QLMData::Desc::Type::FLOAT1;
        intensity->value = 0.0f;
        node->parameters.emplace("intensity", intensity);
    }
    return node;
}

boost::intrusive_ptr<CompNodeStruct> insertValueConverter(CookPassContext& pass, CompNodeStruct*& source)
{
    // Everything taken from the old source, its graph, type and address, must be read before
    // source is overwritten at the end.
    auto node = createConverterNode(pass, source->graph, source->type);
    Connection connection;
    connection.identifier = (source->type & 3u) != 0 ? "input1" : "#input";
    connection.source = source;
    node->inputs.push_back(connection);
    // A value converter hands on its "#input": declared, so that the value slots reach its source.
    if ((source->type & 3u) == 0)
        node->inputValues.emplace("#input", InputValueEntry{source->type, 0});
    // Connections hold plain pointers and own nothing, so the caller has to store the returned
    // pointer in a node list, as mergeGraph does, or the consumer is left with a dangling source.
    source = node.get();
    return node;
}

} // namespace Zelk::Cooker::Detail

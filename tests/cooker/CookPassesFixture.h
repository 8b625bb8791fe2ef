/*
 * Holds all the state a cook pass works on and the helpers that fill it by hand. The pass context
 * refers to the members below, so graphs added to loadedGraphs after construction are seen by the
 * passes, and what they write to root and context can be read back. A test first builds its
 * graphs, then runs mergeGraphs, and only then uses root or cookedUids, because root starts out
 * null.
 */
#pragma once

// Intermediate structures built by hand for the cook pass tests: graphs with nodes of the
// built-in filters, connections, outputs and inputs, and the pass context over them.

#include "tests/cooker/BaseParameters.h"
#include "cooker/CookContext.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/Structures.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/descriptions/DescType.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace Type = QLMData::Desc::Type;
namespace Desc = QLMData::Desc;

class CookPassesTest : public ::testing::Test
{
protected:
    // The mode is fixed at construction; a test that needs other options derives a class and
    // passes them here.
    explicit CookPassesTest(int mode = CookContext::OptionDeterministic)
        : context(mode, QLMDataControl::DataDescAccessor::instance(), {}),
          evaluator(context, Fixtures::baseParameters(), &cache, referencedInputs, formatVersion),
          pass{context, filters(), Fixtures::baseParameters(), loadedGraphs, root, referencedInputs, evaluator}
    {
    }

    static const Desc::Filters& filters() { return QLMDataControl::DataDescAccessor::instance()->getFilters(); }

    GraphStruct& addGraph(const QString& url)
    {
        auto graph = std::make_shared<GraphStruct>(Fixtures::baseParameters());
        graph->url = url;
        graph->setLoaded();
        // The list holds shared pointers, so the returned reference stays valid when more graphs
        // are added, until loadedGraphs is cleared.
        loadedGraphs.push_back(graph);
        return *graph;
    }

    // A filter node of the graph (kind 0) with the filter's description.
    CompNodeStruct& addNode(GraphStruct& graph, std::uint32_t uid, int filterId, std::uint32_t type = Type::COLOR)
    {
        boost::intrusive_ptr<CompNodeStruct> node(new CompNodeStruct(Fixtures::baseParameters()));
        node->graph = &graph;
        node->uid = uid;
        node->type = type;
        node->filter = filters().getFilter(static_cast<Desc::FiltersEnum>(filterId)).get();
        graph.nodes.push_back(node);
        // Uids should be unique within a graph: a repeated one takes over this entry, while both
        // nodes stay in the list.
        graph.nodeByUid[uid] = node.get();
        return *node;
    }

    // A node of another kind (bridge, instance ...), without a filter.
    CompNodeStruct& addKindNode(GraphStruct& graph, std::uint32_t uid, std::uint32_t kind, std::uint32_t type,
                                std::uint32_t bridgeUid = 0)
    {
        boost::intrusive_ptr<CompNodeStruct> node(new CompNodeStruct(Fixtures::baseParameters()));
        node->graph = &graph;
        node->uid = uid;
        node->kind = kind;
        node->type = type;
        node->bridgeUid = bridgeUid;
        graph.nodes.push_back(node);
        graph.nodeByUid[uid] = node.get();
        return *node;
    }

    // Appends without looking for an existing connection, so call it once per input. Both the
    // source's uid and its address are stored, so the uid must be set beforehand.
    static void connect(CompNodeStruct& consumer, const char* input, CompNodeStruct& source)
    {
        Connection connection;
        connection.identifier = input;
        connection.sourceUid = source.uid;
        connection.source = &source;
        consumer.inputs.push_back(connection);
    }

    // An output bridge (kind 1) for the graph output outputUid, reading source.
    CompNodeStruct& addOutput(GraphStruct& graph, std::uint32_t uid, std::uint32_t outputUid, CompNodeStruct& source)
    {
        boost::intrusive_ptr<CompNodeStruct> node(new CompNodeStruct(Fixtures::baseParameters()));
        node->graph = &graph;
        node->uid = uid;
        node->kind = CompNodeStruct::OutputBridge;
        node->bridgeUid = outputUid;
        connect(*node, "input", source);
        GraphOutputStructPtr output(new GraphOutputStruct);
        output->graph = &graph;
        output->uid = outputUid;
        graph.outputs.push_back(output);
        // The bridge goes into outputNodes and nodeByUid but not into graph.nodes. The raw output
        // pointer stays valid because graph.outputs holds the output.
        graph.outputNodes.push_back({node, -1, output.get()});
        graph.nodeByUid[uid] = node.get();
        return *node;
    }

    // The uid must be new to the graph, since emplace leaves an existing entry as it is. A type
    // without an engine type gets engineType 0.
    ParamInputStruct& addInput(GraphStruct& graph, std::uint32_t uid, const char* identifier, std::uint32_t type)
    {
        ParamInputStructPtr input(new ParamInputStruct);
        input->graph = &graph;
        input->uid = uid;
        input->identifier = identifier;
        input->type = type;
        input->engineType = engineTypeOf(type).value_or(0);
        graph.inputs.emplace(uid, input);
        return *input;
    }

    template <class T>
    static void setParameter(CompNodeStruct& node, const char* identifier, std::uint32_t type, T value,
                             std::uint32_t relativeTo = 0)
    {
        // T picks the alternative that the value is stored as, and nothing checks it against type,
        // so the two must agree: INTEGER2 goes with Vec<int, 2>. Setting the same identifier again
        // replaces the parameter.
        ParamStructPtr parameter(new ParamStruct);
        parameter->owner = &node;
        parameter->desc = node.findParameterDesc(identifier);
        parameter->relativeTo = relativeTo;
        parameter->type = type;
        parameter->value = value;
        node.parameters[identifier] = parameter;
    }

    // Sizes are given as powers of two: 8 and 9 mean 256 x 512 pixels.
    static void setSize(CompNodeStruct& node, int widthLog2, int heightLog2)
    {
        setParameter(node, "outputsize", Type::INTEGER2, Data::Vec<int, 2>{{widthLog2, heightLog2}}, 0);
    }

    // Uids of the cooked graph's nodes, in list order.
    std::vector<std::uint32_t> cookedUids() const
    {
        std::vector<std::uint32_t> uids;
        for (const auto& node : root->nodes)
            uids.push_back(node->uid);
        return uids;
    }

    // Counts messages equal to the whole text; one that merely contains it does not count.
    int errorCount(const QString& text) const
    {
        int count = 0;
        for (const auto& error : context.errors.errors())
            count += error.message == text ? 1 : 0;
        return count;
    }

    // Members are initialised in this order. evaluator and pass take the ones above them, so they
    // have to stay last.
    CookContext context;
    Core::ObjectPathCache cache;
    std::vector<std::shared_ptr<GraphStruct>> loadedGraphs;
    std::unique_ptr<GraphStruct> root;
    std::vector<std::uint32_t> referencedInputs;
    std::optional<std::uint32_t> formatVersion;
    ParameterEvaluator evaluator;
    CookPassContext pass;
};

} // namespace Zelk::Cooker::Detail

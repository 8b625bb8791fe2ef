/*
 * Checks how the cook passes rewire hand-built graphs: which source an input ends up reading,
 * which nodes are dropped and which become graph inputs. A test adds nodes, connections and
 * outputs through the fixture, then runs mergeGraphs, which fills root, and after it the pass
 * under test. Results are read from three places: the nodes themselves, the cooked graph in root,
 * and the messages gathered in context. The helpers' node references are kept across the passes,
 * so identity checks compare node addresses.
 */
#include "CookPassesFixture.h"

#include <QHash>

namespace Zelk::Cooker::Detail {
namespace {

// Expected uid of a graph's default node: the type XORed with the low 32 bits of the url's hash.
// The fixed seed 0 keeps it the same from run to run, and two types in one graph give two
// different uids.
std::uint32_t defaultNodeUid(const GraphStruct& graph, std::uint32_t type)
{
    return type ^ std::uint32_t(qHash(graph.url, 0));
}

TEST_F(CookPassesTest, UnconnectedImageInputsGetSharedTransparentDefaults)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& colourBlend = addNode(graph, 1, Desc::BLEND, Type::COLOR);
    CompNodeStruct& greyBlend = addNode(graph, 2, Desc::BLEND, Type::GRAYSCALE);
    // A grayscale node reads a colour one here, which is what calls for the conversion checked
    // below. The blend's "source" is left open on purpose, to get the grayscale default.
    connect(greyBlend, "destination", colourBlend);
    addOutput(graph, 3, 20, greyBlend);
    mergeGraphs(pass);
    resolveConnections(pass);

    // The colour blend's two inputs share the colour default; its optional "opacity"
    // stays unconnected.
    CompNodeStruct* colourDefault = colourBlend.getInputNode("source");
    ASSERT_TRUE(colourDefault);
    EXPECT_EQ(colourBlend.getInputNode("destination"), colourDefault);
    EXPECT_EQ(colourBlend.findInputConnection("opacity"), nullptr);
    // specialNodeB holds the graph's colour default and specialNodeA the grayscale one. Comparing
    // addresses shows that the node is shared, which equal uids alone would not.
    EXPECT_EQ(colourDefault, graph.specialNodeB.get());
    EXPECT_EQ(colourDefault->uid, defaultNodeUid(graph, Type::COLOR));
    EXPECT_EQ(colourDefault->kind, std::uint32_t(CompNodeStruct::FilterNode));
    EXPECT_EQ(colourDefault->filter->typeId, Desc::UNIFORM);
    const ParamStruct* colour = colourDefault->findParameter("outputcolor");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->type, std::uint32_t(Type::FLOAT4));
    // The value-initialised vector is four zeros, so alpha is 0 too: the default is transparent
    // black.
    EXPECT_TRUE((boost::get<Data::Vec<float, 4>>(colour->value) == Data::Vec<float, 4>{}));

    // The grayscale blend: "destination" (flags 0x23) must be grayscale, so its colour source
    // is read through a grayscale conversion (the grey a colour reads as: equal weights);
    // the old source stays its primary-input source. Its unconnected "source" gets the
    // grayscale default.
    CompNodeStruct* greyDefault = greyBlend.getInputNode("source");
    ASSERT_TRUE(greyDefault);
    EXPECT_EQ(greyDefault, graph.specialNodeA.get());
    EXPECT_EQ(greyDefault->uid, defaultNodeUid(graph, Type::GRAYSCALE));
    CompNodeStruct* conversion = greyBlend.getInputNode("destination");
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion->filter->typeId, Desc::GRAYSCALECONVERSION);
    EXPECT_EQ(conversion->type, std::uint32_t(Type::GRAYSCALE));
    EXPECT_EQ(conversion->getInputNode("input1"), &colourBlend);
    const ParamStruct* weights = conversion->findParameter("channelsweights");
    ASSERT_TRUE(weights);
    const float third = 1.0f / 3.0f;
    EXPECT_TRUE((boost::get<Data::Vec<float, 4>>(weights->value) == Data::Vec<float, 4>{{third, third, third, 0.0f}}));
    EXPECT_EQ(greyBlend.primaryConnection.source, &colourBlend);
    EXPECT_TRUE(context.errors.errors().empty());

    // New nodes join the cooked graph once, after the others (the conversion's uid is the
    // cook's first converter number).
    EXPECT_EQ(cookedUids(), (std::vector<std::uint32_t>{1, 2, defaultNodeUid(graph, Type::COLOR),
                                                        defaultNodeUid(graph, Type::GRAYSCALE), 1}));
}

TEST_F(CookPassesTest, ImageTypeMismatchesAreConvertedOrReplacedOnlyWhereTheInputInsists)
{
    // Kept: the consumer still reads feed directly. Converted: a grayscale conversion sits between
    // them, with feed on its "input1". Replaced: feed is given up for the graph's colour default,
    // and one warning says so.
    enum Outcome { Kept, Converted, Replaced };
    struct Case
    {
        const char* name;
        int filter;
        std::uint32_t consumerType;
        std::uint32_t sourceType;
        const char* input;
        Outcome outcome;
    };
    // The first three rows all feed a colour image to a grayscale consumer, so their different
    // outcomes come from the input's description and not from the node types.
    const Case cases[] = {
        {"both types, no low flag bits", Desc::SHUFFLE, Type::GRAYSCALE, Type::COLOR, "input2", Kept},
        {"both types, low flag bits", Desc::LEVELS, Type::GRAYSCALE, Type::COLOR, "input1", Converted},
        {"grayscale only", Desc::NORMAL, Type::GRAYSCALE, Type::COLOR, "input1", Converted},
        // A grey image where only colour is taken: replaced by the colour default, with a warning.
        {"colour only", Desc::HSL, Type::COLOR, Type::GRAYSCALE, "input1", Replaced},
    };
    for (const Case& c : cases) {
        // One fixture serves all the cases, so its state is reset by hand. A graph left over would
        // be merged along with the new one under the same url, and an old message could be counted
        // for the wrong case.
        loadedGraphs.clear();
        context.errors.clear();
        GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
        CompNodeStruct& feed = addNode(graph, 1, Desc::UNIFORM, c.sourceType);
        CompNodeStruct& consumer = addNode(graph, 2, c.filter, c.consumerType);
        connect(consumer, c.input, feed);
        addOutput(graph, 3, 20, consumer);
        mergeGraphs(pass);
        resolveConnections(pass);
        CompNodeStruct* source = consumer.getInputNode(c.input);
        ASSERT_TRUE(source) << c.name;
        // errorCount compares whole messages, so this has to be the exact text. For the last case
        // %1 becomes input1, and the numbers 2 and 1 are the uids of consumer and feed.
        const QString warning = QStringLiteral("Node 2 of graph pkg:///p/g: input \"%1\" takes a colour image, its source "
                                               "node 1 gives another type: it reads a transparent default instead")
                                    .arg(QLatin1String(c.input));
        switch (c.outcome) {
        case Kept:
            EXPECT_EQ(source, &feed) << c.name;
            break;
        case Converted:
            EXPECT_EQ(source->filter->typeId, Desc::GRAYSCALECONVERSION) << c.name;
            EXPECT_EQ(source->getInputNode("input1"), &feed) << c.name;
            break;
        case Replaced:
            EXPECT_EQ(source, graph.specialNodeB.get()) << c.name;
            break;
        }
        // Counted for every case, so a kept or converted source must also stay free of this
        // warning.
        EXPECT_EQ(errorCount(warning), c.outcome == Replaced ? 1 : 0) << c.name;
    }
}

TEST_F(CookPassesTest, NodesThatCannotRunAreDroppedAndOutputsPointAtProducers)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& instance = addKindNode(graph, 1, CompNodeStruct::InstanceNode, Type::COLOR);
    // Type 0 is neither colour nor grayscale, which makes the node undetermined. This one is read
    // by levels, the next one only by the output request below.
    CompNodeStruct& untyped = addNode(graph, 2, Desc::LEVELS, 0);
    CompNodeStruct& untyped2 = addNode(graph, 3, Desc::LEVELS, 0);
    CompNodeStruct& levels = addNode(graph, 4, Desc::LEVELS, Type::COLOR);
    connect(levels, "input1", untyped);
    addOutput(graph, 10, 20, levels);
    addOutput(graph, 11, 21, instance);
    CompNodeStruct& bare = addOutput(graph, 12, 22, levels);
    // Leaves an output with no connection at all, unlike output 11, whose source exists but gets
    // removed.
    bare.inputs.clear();
    // Built by hand because addOutput makes only bridges. The request has index 5 and no
    // GraphOutputStruct, where a bridge has index -1 and its output.
    boost::intrusive_ptr<CompNodeStruct> request(new CompNodeStruct(Fixtures::baseParameters()));
    request->graph = &graph;
    request->kind = CompNodeStruct::OutputRequestNode;
    connect(*request, "input", untyped2);
    graph.outputNodes.push_back({request, 5, nullptr});
    mergeGraphs(pass);
    resolveConnections(pass);

    EXPECT_TRUE(instance.hasFlag(CompNodeStruct::RemovedMark));
    EXPECT_TRUE(untyped.hasFlag(CompNodeStruct::RemovedMark));
    EXPECT_FALSE(levels.hasFlag(CompNodeStruct::RemovedMark));
    // Each named by its node and graph.
    int undetermined = 0;
    for (const auto& error : context.errors.errors())
        undetermined +=
            error.message.endsWith(QStringLiteral(": its output type is undetermined (neither colour nor grey)")) &&
            error.message.startsWith(QStringLiteral("Node "));
    // Two, for untyped and untyped2, the filter nodes given type 0. The instance is removed as
    // well but has a type, so it adds no such message.
    EXPECT_EQ(undetermined, 2);
    // A removed source counts as missing.
    CompNodeStruct* colourDefault = graph.specialNodeB.get();
    ASSERT_TRUE(colourDefault);
    EXPECT_EQ(levels.getInputNode("input1"), colourDefault);
    ASSERT_EQ(root->outputNodes.size(), 4u);
    // Cooked outputs keep the order in which they were added. The first skips its bridge and
    // points at levels; the others had a removed instance, no input and a removed filter as
    // source, and all three share the default that levels reads.
    EXPECT_EQ(root->outputNodes[0].node.get(), &levels);
    EXPECT_EQ(root->outputNodes[1].node.get(), colourDefault);
    EXPECT_EQ(root->outputNodes[2].node.get(), colourDefault);
    EXPECT_EQ(root->outputNodes[3].node.get(), colourDefault);
}

// The extra option has to go through the constructor, because the base class builds context from
// the mode. Deterministic is repeated since an explicit mode replaces the default argument.
class CookPassesExposeTest : public CookPassesTest
{
protected:
    CookPassesExposeTest() : CookPassesTest(CookContext::OptionDeterministic | CookContext::OptionExposeInputNodes) {}
};

TEST_F(CookPassesExposeTest, OverriddenOutputsBecomeGraphInputs)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& grey = addNode(graph, 1, Desc::UNIFORM, Type::GRAYSCALE);
    // The second number becomes the uid of the graph input, here 55. The first must match the
    // node's output: 0 takes effect on these filter nodes, while the 7 on other does not.
    grey.outputOverrides.push_back({0, 55});
    CompNodeStruct& taken = addNode(graph, 2, Desc::UNIFORM, Type::COLOR);
    taken.outputOverrides.push_back({0, 56});
    CompNodeStruct& other = addNode(graph, 3, Desc::UNIFORM, Type::COLOR);
    other.outputOverrides.push_back({7, 57});
    CompNodeStruct& instance = addKindNode(graph, 4, CompNodeStruct::InstanceNode, Type::COLOR);
    instance.outputOverrides.push_back({0, 58});
    addOutput(graph, 10, 20, grey);
    mergeGraphs(pass);
    // Has to come after mergeGraphs, as root is null before it. Input 56 is then already present
    // when the pass reaches taken.
    ParamInputStructPtr existing(new ParamInputStruct);
    existing->uid = 56;
    root->inputs.emplace(56u, existing);

    EXPECT_TRUE(replaceOverriddenOutputs(pass));
    EXPECT_EQ(grey.kind, std::uint32_t(CompNodeStruct::OverriddenNode));
    EXPECT_EQ(grey.bridgeUid, 55u);
    EXPECT_EQ(taken.kind, std::uint32_t(CompNodeStruct::OverriddenNode));
    EXPECT_EQ(other.kind, std::uint32_t(CompNodeStruct::FilterNode));
    // Its override starts with 0 like the first two, but an instance is not a filter node and
    // keeps its kind.
    EXPECT_EQ(instance.kind, std::uint32_t(CompNodeStruct::InstanceNode));
    // Only 55 is new. 56 was there before, and the overrides 57 and 58 were not applied.
    ASSERT_EQ(root->inputs.size(), 2u);
    const ParamInputStruct& input = *root->inputs.at(55u);
    EXPECT_EQ(input.index, -1);
    EXPECT_EQ(input.engineType, 5u);
    EXPECT_EQ(input.graph, root.get());
    // Same pointer as before: the pass reuses an input that has the uid and does not overwrite it.
    EXPECT_EQ(root->inputs.at(56u), existing);
}

} // namespace
} // namespace Zelk::Cooker::Detail

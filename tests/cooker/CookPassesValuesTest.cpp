/*
 * Checks the passes that follow the merge: pruning, value slots, bypassing of neutral nodes, size
 * conversions and ordering, and then whole cooks through runCookPasses. Most tests build one
 * graph, call prepare() for the passes up to parameter evaluation, and then run the pass under
 * test themselves. The passes work on shared state: they rewrite root->nodes and root->outputNodes
 * and leave marks, cached values and replacements on the nodes. Their order therefore matters, and
 * a test that needs a special state changes the nodes between two passes.
 */
#include "CookPassesFixture.h"

#include "cooker/writers/ContentId.h"

namespace Zelk::Cooker::Detail {
namespace {

class CookPassesValuesTest : public CookPassesTest
{
protected:
    // The passes before the node simplifications.
    void prepare()
    {
        // The order is part of the setup: the merge fills root, connections get their source
        // nodes, unreachable nodes go, and evaluation comes last, leaving the cached values that
        // the later passes and sizeOf() read.
        mergeGraphs(pass);
        resolveConnections(pass);
        pruneUnreachableNodes(pass);
        assignValueSlots(pass);
        evaluateNodeParameters(pass);
    }

    Data::Vec<int, 2> sizeOf(CompNodeStruct& node)
    {
        // Reads a value that evaluation has already stored, so it is meaningful after
        // evaluateNodeParameters. The two numbers are base-2 exponents: 8 stands for 256 pixels.
        return evaluator.getCachedNodeValue<Data::Vec<int, 2>>(node, "outputsize");
    }
};

TEST_F(CookPassesValuesTest, PruningKeepsWhatReachesAnOutputOnce)
{
    // Adds one built-in input, which has no bridge node and so could not be found reachable
    // through one.
    context.exposedParameters = {"randomseed"};
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    addInput(graph, 40, "img", Type::COLOR);
    addInput(graph, 41, "unused", Type::COLOR);
    CompNodeStruct& bridge = addKindNode(graph, 1, CompNodeStruct::InputBridge, Type::COLOR, 40);
    addKindNode(graph, 2, CompNodeStruct::InputBridge, Type::COLOR, 41);
    CompNodeStruct& levels = addNode(graph, 3, Desc::LEVELS);
    connect(levels, "input1", bridge);
    addNode(graph, 4, Desc::LEVELS); // reaches nothing
    CompNodeStruct& overridden = addNode(graph, 5, Desc::LEVELS);
    CompNodeStruct& behindOverride = addNode(graph, 6, Desc::UNIFORM);
    connect(overridden, "input1", behindOverride);
    CompNodeStruct& blend = addNode(graph, 7, Desc::BLEND);
    connect(blend, "source", levels);
    connect(blend, "destination", overridden);
    addOutput(graph, 10, 20, blend);
    addOutput(graph, 11, 21, levels);
    // The passes are called one by one here because the node has to become an overridden one after
    // its connections are resolved and before the pruning.
    mergeGraphs(pass);
    resolveConnections(pass);
    // Pruning keeps an overridden node but does not go on to its sources, so node 6 drops out
    // although it is still connected.
    overridden.kind = CompNodeStruct::OverriddenNode;
    overridden.bridgeUid = 42;
    pruneUnreachableNodes(pass);

    // Pop order: the last output's node first, each node before the sources it pushed.
    EXPECT_EQ(cookedUids(), (std::vector<std::uint32_t>{3, 1, 7, 5}));
    for (const auto& node : root->nodes)
        EXPECT_TRUE(node->hasFlag(CompNodeStruct::ReachableMark));
    const std::uint32_t salt = graphSalt(graph.url);
    EXPECT_EQ(root->inputs.count(salt ^ 40u), 1u);
    // The input goes together with its bridge, node 2, which was pruned.
    EXPECT_EQ(root->inputs.count(salt ^ 41u), 0u);
    EXPECT_EQ(root->inputs.count(salt ^ 0x6DA5AF93u), 1u); // a built-in input has no bridge
}

TEST_F(CookPassesValuesTest, ValueSlotsGoToValueProcessorsInConsumerOrder)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& pair = addNode(graph, 1, Desc::VALUEPROCESSOR, Type::FLOAT2);
    CompNodeStruct& text = addNode(graph, 2, Desc::VALUEPROCESSOR, Type::STRING);
    CompNodeStruct& triple = addNode(graph, 3, Desc::VALUEPROCESSOR, Type::INTEGER3);
    CompNodeStruct& first = addNode(graph, 4, Desc::LEVELS);
    CompNodeStruct& second = addNode(graph, 5, Desc::LEVELS);
    CompNodeStruct& noValues = addNode(graph, 6, Desc::LEVELS);
    CompNodeStruct& unused = addNode(graph, 7, Desc::VALUEPROCESSOR, Type::FLOAT1);
    // The third consumer gets no value entry on purpose: its connection to "unused" is then passed
    // over, and that processor keeps slot -1.
    for (CompNodeStruct* consumer : {&first, &second})
        consumer->inputValues.emplace("#a", InputValueEntry{Type::FLOAT1, 0});
    connect(first, "#a", pair);
    connect(first, "#b", text);
    connect(second, "#a", pair);
    connect(second, "#b", triple);
    connect(noValues, "#a", unused);
    // The cooked list is built by hand, with the consumers alone and in a known order, since slots
    // are handed out in the order in which consumers reach their value processors.
    root = std::make_unique<GraphStruct>(Fixtures::baseParameters());
    for (CompNodeStruct* node : {&first, &second, &noValues})
        root->nodes.emplace_back(node);
    assignValueSlots(pass);

    // Trace: the pair starts at 0 and takes two components, the text is placed at 2 without using
    // room, the second consumer finds the pair already placed, and the triple also starts at 2.
    EXPECT_EQ(pair.slotIndex, 0);
    EXPECT_EQ(text.slotIndex, 2); // gets a slot, advances nothing
    EXPECT_EQ(triple.slotIndex, 2);
    EXPECT_EQ(unused.slotIndex, -1);
}

TEST_F(CookPassesValuesTest, A100000NodeChainCooksWithoutDeepRecursion)
{
    // Each node follows its input's size; resolving the output first would recurse through
    // the whole chain. Every later pass walks it too.
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct* previous = &addNode(graph, 1, Desc::UNIFORM);
    // The one explicit size in the chain. The last node can show 10 and 9 below only if the size
    // has passed through every link.
    setSize(*previous, 10, 9);
    for (std::uint32_t uid = 2; uid <= 100000; ++uid) {
        CompNodeStruct& node = addNode(graph, uid, Desc::LEVELS);
        connect(node, "input1", *previous);
        previous = &node;
    }
    // Uid 200000 lies clear of the node uids, which run from 1 to 100000.
    addOutput(graph, 200000, 20, *previous);
    ASSERT_TRUE(runCookPasses(pass));

    // Output nodes are kept in outputNodes, so the count is exactly the length of the chain.
    ASSERT_EQ(root->nodes.size(), 100000u);
    for (const auto& node : root->nodes) {
        ASSERT_TRUE(node->hasFlag(CompNodeStruct::VisitedMark));
        ASSERT_TRUE(node->cachedValues);
    }
    EXPECT_TRUE((sizeOf(*previous) == Data::Vec<int, 2>{{10, 9}}));
    // Ordering puts a source before its consumer, so a chain has one possible order: the first
    // node at the front, the last at the back.
    EXPECT_EQ(root->nodes.front()->uid, 1u);
    EXPECT_EQ(root->nodes.back().get(), previous);
}

TEST_F(CookPassesValuesTest, NeutralNodesAreBypassedOrBecomeConversions)
{
    // Names the input of the blend whose node takes its place: "source" or "destination".
    enum Result { Kept, BySource, ByDestination };
    struct Case
    {
        const char* name;
        std::uint32_t type;
        // Without a value the parameter is not set on the node, so the pass has to use the
        // filter's default. The same holds for the mode.
        std::optional<float> opacity;
        std::optional<int> mode;
        bool mask;
        bool opacityConnected;
        Result result;
    };
    // Opacity 0 leaves the destination whatever the mode. At full opacity the source wins in mode
    // 7, but with the defaults it does so for grayscale and not for colour. Anything that makes
    // the result vary across the image, or that is unknown when cooking, keeps the blend: a mask,
    // a partial opacity or a connected opacity image, even with opacitymult at 0.
    const Case cases[] = {
        {"opacity 0, any mode", Type::COLOR, 0.0f, 3, false, false, ByDestination},
        {"default opacity and mode, grayscale", Type::GRAYSCALE, {}, {}, false, false, BySource},
        {"default opacity and mode, colour", Type::COLOR, {}, {}, false, false, Kept},
        {"switch mode at full opacity", Type::COLOR, 1.0f, 7, false, false, BySource},
        {"switch mode with a mask", Type::COLOR, 1.0f, 7, true, false, Kept},
        {"half opacity", Type::COLOR, 0.5f, 7, false, false, Kept},
        {"connected opacity", Type::COLOR, 0.0f, 7, false, true, Kept},
    };
    for (const Case& c : cases) {
        loadedGraphs.clear();
        GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
        CompNodeStruct& foreground = addNode(graph, 1, Desc::UNIFORM, c.type);
        CompNodeStruct& background = addNode(graph, 2, Desc::UNIFORM, c.type);
        CompNodeStruct& blend = addNode(graph, 3, Desc::BLEND, c.type);
        connect(blend, "source", foreground);
        connect(blend, "destination", background);
        if (c.opacityConnected)
            connect(blend, "opacity", addNode(graph, 4, Desc::UNIFORM, Type::GRAYSCALE));
        if (c.opacity)
            setParameter(blend, "opacitymult", Type::FLOAT1, *c.opacity);
        if (c.mode)
            setParameter(blend, "blendingmode", Type::INTEGER1, unsigned(*c.mode));
        // A mask rectangle keeps the blend even with the bounds 0, 1, 0, 1; without it the same
        // settings lead to a bypass.
        if (c.mask)
            setParameter(blend, "maskrectangle", Type::FLOAT4, Data::Vec<float, 4>{{0.0f, 1.0f, 0.0f, 1.0f}});
        addOutput(graph, 10, 20, blend);
        prepare();
        // The result asks the caller to prune again. Bypassing a blend leaves its other input
        // without this consumer, so nodes may have become unreachable.
        const bool reprune = bypassNeutralNodes(pass);
        const auto uids = cookedUids();
        CompNodeStruct* named = root->outputNodes[0].node.get();
        switch (c.result) {
        case Kept:
            EXPECT_EQ(named, &blend) << c.name;
            EXPECT_FALSE(reprune) << c.name;
            break;
        case BySource:
        case ByDestination:
            EXPECT_EQ(named, c.result == BySource ? &foreground : &background) << c.name;
            EXPECT_EQ(blend.replacedBy, named) << c.name;
            EXPECT_TRUE(reprune) << c.name; // the blend had two connections
            EXPECT_EQ(std::count(uids.begin(), uids.end(), 3u), 0) << c.name;
            break;
        }
    }
}

TEST_F(CookPassesValuesTest, ZeroIntensityFiltersPassTheirInputOrConvertItsSize)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& source = addNode(graph, 1, Desc::UNIFORM);
    // The two neutral filters set no size of their own, so they match the source and can be
    // bypassed without a conversion.
    setSize(source, 8, 8);
    // Two neutral filters in a row: consumers end at the first real node.
    CompNodeStruct& inner = addNode(graph, 2, Desc::WARP);
    setParameter(inner, "intensity", Type::FLOAT1, 0.0f);
    connect(inner, "input1", source);
    CompNodeStruct& outer = addNode(graph, 3, Desc::EMBOSS);
    setParameter(outer, "intensity", Type::FLOAT1, 0.0f);
    connect(outer, "input1", inner);
    CompNodeStruct& levels = addNode(graph, 4, Desc::LEVELS);
    connect(levels, "input1", outer);
    // A neutral blur one level larger than its input becomes a transformation.
    CompNodeStruct& larger = addNode(graph, 5, Desc::BLUR);
    setParameter(larger, "intensity", Type::FLOAT1, 0.0f);
    setSize(larger, 9, 9);
    connect(larger, "input1", source);
    // A function-driven intensity keeps its node.
    CompNodeStruct& driven = addNode(graph, 6, Desc::BLUR);
    // The intensity is given as a function graph instead of a number. Its value is not known while
    // cooking, so it cannot be taken for 0.
    ParamStructPtr dynamic(new ParamStruct);
    dynamic->owner = &driven;
    dynamic->type = DynamicParamValue;
    dynamic->value = std::make_shared<FuncGraphStruct>(dynamic.get());
    driven.parameters["intensity"] = dynamic;
    connect(driven, "input1", source);
    addOutput(graph, 10, 20, levels);
    addOutput(graph, 11, 21, outer);
    addOutput(graph, 12, 22, larger);
    addOutput(graph, 13, 23, driven);
    prepare();

    // Single-input nodes, but the second bypass asks for a second pruning.
    EXPECT_TRUE(bypassNeutralNodes(pass));
    // The replacements are followed to their end: outer leads to inner and inner to source.
    EXPECT_EQ(levels.getInputNode("input1"), &source);
    // The primary connection keeps naming the bypassed node. Code that wants the node actually
    // read has to go through the inputs.
    EXPECT_EQ(levels.primaryConnection.source, &outer);
    EXPECT_EQ(root->outputNodes[1].node.get(), &source);
    // The blur object stays and changes its filter, so the output that names it needs no rewiring
    // and its size of 9 by 9 is kept.
    EXPECT_EQ(larger.filter->typeId, Desc::TRANSFORMATION);
    ASSERT_EQ(larger.inputs.size(), 1u);
    EXPECT_STREQ(larger.inputs[0].identifier, "input1");
    EXPECT_EQ(larger.inputs[0].source, &source);
    EXPECT_EQ(root->outputNodes[3].node.get(), &driven);
    const auto uids = cookedUids();
    EXPECT_EQ(std::count(uids.begin(), uids.end(), 2u) + std::count(uids.begin(), uids.end(), 3u), 0);
    // The marks of the first pruning must be gone, or a second pruning would take every node for
    // already visited.
    for (const auto& node : root->nodes)
        EXPECT_FALSE(node->hasFlag(CompNodeStruct::ReachableMark));
}

TEST_F(CookPassesValuesTest, ALoneSingleInputBypassAsksForNoSecondPruning)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& source = addNode(graph, 1, Desc::UNIFORM);
    CompNodeStruct& blur = addNode(graph, 2, Desc::BLUR);
    setParameter(blur, "intensity", Type::FLOAT1, 0.0f);
    connect(blur, "input1", source);
    addOutput(graph, 10, 20, blur);
    prepare();
    // With one bypass and one input, the source simply moves up to the consumer and nothing is
    // left behind to prune.
    EXPECT_FALSE(bypassNeutralNodes(pass));
    EXPECT_EQ(root->outputNodes[0].node.get(), &source);
    EXPECT_EQ(cookedUids(), std::vector<std::uint32_t>{1});
}

TEST_F(CookPassesValuesTest, SizeConversionsWhereSourcesDifferTooMuch)
{
    struct Case
    {
        const char* name;
        int consumerFilter;
        int consumerLog2;
        int sourceLog2;
        int sourceTiling;
        bool converted;
        bool consumerSizeDriven = false;
        const char* input = "input1";
    };
    // Sizes are exponents, so 10 against 8 is four times the width. An ordinary filter accepts a
    // difference of one level, except from a smaller source that tiles in either direction (bit 1
    // horizontal, bit 2 vertical). Blur tolerates no difference, a transformation any. For the
    // FX-map, it depends on the input: the background is converted, the pattern is not.
    const Case cases[] = {
        {"four times larger source", Desc::LEVELS, 8, 10, 0, true},
        {"one level smaller, not tiling", Desc::LEVELS, 9, 8, 0, false},
        {"one level smaller, tiling horizontally", Desc::LEVELS, 9, 8, 1, true},
        {"one level smaller, tiling vertically", Desc::LEVELS, 9, 8, 2, true},
        {"one level larger, tiling", Desc::LEVELS, 8, 9, 3, false},
        {"blur one level off", Desc::BLUR, 8, 9, 0, true},
        {"sharpen one level off", Desc::SHARPEN, 8, 9, 0, false},
        {"transformation never", Desc::TRANSFORMATION, 4, 12, 0, false},
        {"function-driven consumer size", Desc::LEVELS, 8, 8, 0, true, true},
        {"fx-map background", Desc::FXMAPS, 8, 10, 0, true, false, "background"},
        {"fx-map pattern input", Desc::FXMAPS, 8, 10, 0, false, false, "inputpattern"},
        {"dynamic gradient input2", Desc::DYNGRADIENT, 8, 10, 0, false, false, "input2"},
        {"pixel processor", Desc::PIXELPROCESSOR, 8, 10, 0, false, false, "input"},
    };
    for (const Case& c : cases) {
        loadedGraphs.clear();
        GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
        CompNodeStruct& source = addNode(graph, 1, Desc::UNIFORM, Type::GRAYSCALE);
        setSize(source, c.sourceLog2, c.sourceLog2);
        setParameter(source, "tiling", Type::INTEGER1, unsigned(c.sourceTiling));
        CompNodeStruct& consumer = addNode(graph, 2, c.consumerFilter, Type::GRAYSCALE);
        setSize(consumer, c.consumerLog2, c.consumerLog2);
        connect(consumer, c.input, source);
        addOutput(graph, 10, 20, consumer);
        prepare();
        // Done after prepare(), which fills the cached values. Once the size has a program it is
        // unknown while cooking, so a conversion is expected although both sizes are 8 here.
        if (c.consumerSizeDriven)
            (*consumer.cachedValues)["outputsize"].program = DynamicProgram{};
        insertSizeConversions(pass);
        CompNodeStruct* read = consumer.getInputNode(c.input);
        EXPECT_EQ(read != &source, c.converted) << c.name;
        // A failed expectation above does not stop the loop. This keeps the checks below from
        // examining the source as if it were the conversion.
        if (!c.converted || read == &source)
            continue;
        // The uid is a hash of the two words 1 and 0 with seed 2, where 1 and 2 match the uids of
        // source and consumer. It is derived instead of counted, so the same graph gives the same
        // uid again.
        const std::uint32_t key[2] = {1, 0};
        EXPECT_EQ(read->uid, murmurHash3x86_32(key, sizeof key, 2)) << c.name;
        EXPECT_EQ(read->filter->typeId, Desc::TRANSFORMATION) << c.name;
        EXPECT_EQ(read->type, std::uint32_t(Type::GRAYSCALE)) << c.name;
        EXPECT_EQ(read->getInputNode("input1"), &source) << c.name;
        // New nodes are appended at the end, behind the consumer that reads them. The list is back
        // in dependency order only after orderNodes.
        EXPECT_EQ(root->nodes.back().get(), read) << c.name;
    }
}

TEST_F(CookPassesValuesTest, ConversionNodesTakeTheConsumersValuesAndTheHigherFormat)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& source = addNode(graph, 1, Desc::UNIFORM);
    setSize(source, 11, 11);
    setParameter(source, "format", Type::INTEGER1, 1u);
    CompNodeStruct& value = addNode(graph, 2, Desc::VALUEPROCESSOR, Type::FLOAT1);
    CompNodeStruct& blend = addNode(graph, 3, Desc::BLEND);
    setSize(blend, 8, 8);
    setParameter(blend, "format", Type::INTEGER1, 0u);
    connect(blend, "source", source);
    // Both inputs read the same node, yet each connection gets its own conversion, and the two
    // need different uids.
    connect(blend, "destination", source);
    connect(blend, "#amount", value);
    blend.inputValues.emplace("#amount", InputValueEntry{Type::FLOAT1, 0});
    addOutput(graph, 10, 20, blend);
    prepare();
    insertSizeConversions(pass);

    CompNodeStruct* onSource = blend.getInputNode("source");
    CompNodeStruct* onDestination = blend.getInputNode("destination");
    ASSERT_NE(onSource, &source);
    ASSERT_NE(onDestination, &source);
    EXPECT_NE(onSource->uid, onDestination->uid);
    // The value connection is copied, the consumer's values shared except the format.
    ASSERT_EQ(onSource->inputs.size(), 2u);
    EXPECT_STREQ(onSource->inputs[1].identifier, "#amount");
    EXPECT_EQ(onSource->inputs[1].source, &value);
    EXPECT_EQ(onSource->inputValues.size(), 1u);
    // The source has format 1 and the blend format 0, so the conversion takes 1. The blend's own
    // value must not change with it, although the other values are shared.
    EXPECT_EQ(evaluator.getCachedNodeValue<int>(*onSource, "format"), 1);
    EXPECT_EQ(evaluator.getCachedNodeValue<int>(blend, "format"), 0);
    EXPECT_TRUE((sizeOf(*onSource) == Data::Vec<int, 2>{{8, 8}}));
    // "destination" is the blend's primary input: the conversion there takes the blend's
    // own "outputsize"; the other follows the blend's size.
    EXPECT_EQ(onDestination->findParameter("outputsize"), blend.findParameter("outputsize"));
    // Names the node whose size the conversion follows. The other conversion has the size
    // parameter itself and needs no such link.
    EXPECT_EQ(onSource->passValue, &blend);
    EXPECT_EQ(onDestination->passValue, nullptr);
}

TEST_F(CookPassesValuesTest, OrderingNumbersNodesAndWeighsTheirImages)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& colour = addNode(graph, 1, Desc::UNIFORM, Type::COLOR);
    setSize(colour, 10, 10);
    setParameter(colour, "format", Type::INTEGER1, 0u);
    CompNodeStruct& grey = addNode(graph, 2, Desc::UNIFORM, Type::GRAYSCALE);
    setSize(grey, 10, 10);
    setParameter(grey, "format", Type::INTEGER1, 3u);
    CompNodeStruct& tiny = addNode(graph, 3, Desc::UNIFORM, Type::GRAYSCALE);
    // A negative exponent, to see that the weight does not sink below that of a one-pixel side.
    setSize(tiny, -2, 3);
    setParameter(tiny, "format", Type::INTEGER1, 1u);
    CompNodeStruct& blend = addNode(graph, 4, Desc::BLEND, Type::COLOR);
    connect(blend, "source", colour);
    connect(blend, "destination", colour);
    connect(blend, "opacity", grey);
    CompNodeStruct& shuffle = addNode(graph, 5, Desc::SHUFFLE, Type::GRAYSCALE);
    connect(shuffle, "input1", tiny);
    connect(shuffle, "input2", blend);
    addOutput(graph, 10, 20, shuffle);
    prepare();
    // Added after prepare() so that a connection without a source node reaches the later passes.
    // They must drop it, which leaves three inputs on the blend.
    blend.inputs.push_back(Connection{"unresolved", 0, 0, nullptr});
    EXPECT_FALSE(bypassNeutralNodes(pass));
    insertSizeConversions(pass);
    ASSERT_TRUE(orderNodes(pass));

    // The weights are sums of exponents: 10 + 10, plus 2 for colour at format 0 or for grayscale
    // at format 3, give 22. For tiny, -2 counts as 0, so 0 + 3 + 1 for format 1 gives 4.
    EXPECT_EQ(colour.memoryWeight, 22u);
    EXPECT_EQ(grey.memoryWeight, 22u);
    EXPECT_EQ(tiny.memoryWeight, 4u);
    EXPECT_EQ(blend.inputs.size(), 3u);
    for (std::size_t i = 0; i < root->nodes.size(); ++i)
        EXPECT_EQ(root->nodes[i]->orderIndex, i);
    auto position = [&](const CompNodeStruct& node) { return node.orderIndex; };
    // The order within these constraints is left open: colour, grey and tiny do not depend on each
    // other. Only shuffle, which everything feeds, has a fixed place.
    EXPECT_LT(position(colour), position(blend));
    EXPECT_LT(position(grey), position(blend));
    EXPECT_LT(position(blend), position(shuffle));
    EXPECT_LT(position(tiny), position(shuffle));
    EXPECT_EQ(root->nodes.back().get(), &shuffle);
}

TEST_F(CookPassesValuesTest, AConnectionCycleFailsTheCookNamingANodeOnIt)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& a = addNode(graph, 1, Desc::LEVELS);
    CompNodeStruct& b = addNode(graph, 2, Desc::LEVELS);
    connect(a, "input1", b);
    connect(b, "input1", a);
    addOutput(graph, 10, 20, a);
    EXPECT_FALSE(runCookPasses(pass));
    // Either node may be the one where the cycle is noticed. The sum accepts both names but
    // demands that exactly one error is reported.
    const int named = errorCount(QStringLiteral("Connection cycle through node 1 of graph pkg:///p/g")) +
                      errorCount(QStringLiteral("Connection cycle through node 2 of graph pkg:///p/g"));
    EXPECT_EQ(named, 1);
}

TEST_F(CookPassesValuesTest, WholeCookAddsTheTimeAndFormatInputs)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    addOutput(graph, 10, 20, addNode(graph, 1, Desc::UNIFORM));
    ASSERT_TRUE(runCookPasses(pass));
    // The graph has no inputs of its own and exposes nothing, so both entries come from the cook
    // itself. Their keys are fixed and not salted.
    ASSERT_EQ(root->inputs.size(), 2u);
    const ParamInputStruct& time = *root->inputs.at(0x80000000u);
    EXPECT_STREQ(time.identifier, "$time");
    EXPECT_EQ(time.type, std::uint32_t(Type::FLOAT1));
    EXPECT_EQ(time.engineType, 0u);
    EXPECT_EQ(time.index, 0);
    EXPECT_EQ(boost::get<float>(time.defaultValue->value), 0.0f);
    const ParamInputStruct& format = *root->inputs.at(0x80000001u);
    EXPECT_STREQ(format.identifier, "$normalformat");
    EXPECT_EQ(format.engineType, 4u);
    EXPECT_EQ(format.index, 1);
    // An input already holding one of the uids keeps its place.
    ParamInputStructPtr existing(new ParamInputStruct);
    // This replaces the input that "time" refers to, so that reference must not be read from here
    // on.
    root->inputs[0x80000000u] = existing;
    addBuiltinInputs(pass);
    EXPECT_EQ(root->inputs.at(0x80000000u), existing);
}

} // namespace
} // namespace Zelk::Cooker::Detail

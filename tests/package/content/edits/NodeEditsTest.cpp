// Undoable additions of compositing, function and FX-map nodes.

#include "tests/package/content/EditTestSupport.h"

#include "core/components/ComponentsTable.h"
#include "package/content/ContentFactories.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/edits/NodeEdits.h"
#include "package/content/edits/DataController.h"
#include "package/content/components/QLMDataComponent.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <set>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::ModificationContext;

namespace {

// Adds nodes to graphs, function graphs and FX-maps from descriptions and checks what each new
// node carries: output types, parameters, uids and links to other objects. Small description
// objects are built by hand here, so the tests need no loaded filter library. The fixture holds a
// graph in a live package and a set of base parameters; edits run through modify, and the nodes
// are inspected afterwards. Instance nodes also need a registered component that resolves package
// URLs.
std::unique_ptr<Desc::DescParameter> parameterDescription(const char* identifier, unsigned int type, unsigned int flags,
                                                          boost::any stored)
{
    auto parameter = std::make_unique<Desc::DescParameter>();
    parameter->identifier = identifier;
    parameter->type = type;
    parameter->flags = flags;
    parameter->defaultValue = std::move(stored);
    return parameter;
}

// Describes a filter named "blend" with a mask of possible output types. A colour switch is added
// when a default for it is given; an empty any means the filter has none.
std::shared_ptr<Desc::Filter> filterDescription(unsigned int outputTypes, boost::any colourSwitch = {})
{
    auto filter = std::make_shared<Desc::Filter>();
    filter->identifier = "blend";
    filter->outputTypes = outputTypes;
    if (!colourSwitch.empty()) {
        auto main = std::make_shared<Desc::ParametersSet>("__main__");
        // The any keeps the caller's type, so the default may be a bool or a one-component integer
        // vector, and the node code must read both.
        main->addParameter(parameterDescription("colorswitch", 4, 0x40000, colourSwitch));
        filter->addParametersSet(main);
    }
    return filter;
}

// The base set has two parameters with flags and one without, to show which of them a new node
// receives.
struct Nodes : ::testing::Test
{
    Nodes()
    {
        graph = createGraph(QStringLiteral("g"), QString());
        live.package->content.pushBackWithoutHistory(graph);
        base.addParameter(parameterDescription("outputsize", 32, 0x20008, Zelk::Data::Vec<int, 2>{{8, 8}}));
        // The default is a bare unsigned number, not a vector; it must still end up as a
        // one-component integer constant.
        base.addParameter(parameterDescription("randomseed", 16, 0x20248, 0u));
        // No flags are set, so input nodes must leave this one out.
        base.addParameter(parameterDescription("tiling", 16, 0x0, Zelk::Data::Vec<int, 1>{{3}}));
    }
    // Wraps an edit without a result for modify, which expects a bool, and reports success. The
    // command is dropped, so tests that undo call modify directly.
    template <class F>
    void run(F&& edit)
    {
        modify([&](ModificationContext& context) {
            edit(context);
            return true;
        });
    }

    LivePackage live;
    Graph* graph;
    Desc::ParametersSet base{"Base Parameters"};
};

TEST_F(Nodes, FilterNodeOutputTypes)
{
    // The mask 3 allows colour (1) and greyscale (2). A colour switch decides between them: false
    // gives 2, a vector holding 1 gives 1. Without a switch the lowest bit wins, so 3 gives 1 and
    // 2048 + 256 gives 256. An empty mask gives 0.
    const std::pair<std::shared_ptr<Desc::Filter>, unsigned int> cases[] = {
        {filterDescription(3, false), 2}, {filterDescription(3, Zelk::Data::Vec<int, 1>{{1}}), 1},
        {filterDescription(3), 1},        {filterDescription(2), 2},
        {filterDescription(256 | 2048), 256}, {filterDescription(0), 0},
    };
    for (const auto& [filter, expected] : cases) {
        CompNode* node = nullptr;
        run([&](ModificationContext& context) { node = addFilterNode(context, graph, filter); });
        ASSERT_EQ(node->compOutputs.size(), 1u);
        EXPECT_EQ(node->compOutputs.itemAt(0)->comptype.value(), expected) << filter->outputTypes;
        EXPECT_EQ(node->compImplementation.valueAs<CompFilter>()->filter.value(), "blend");
    }
    // A set drops duplicates, so equal sizes prove that the six nodes have six different uids; the
    // count of 0 rules out an unassigned one.
    std::set<unsigned int> uids;
    for (Zelk::Data::BaseObject* node : graph->compNodes)
        uids.insert(static_cast<CompNode*>(node)->uid.value());
    EXPECT_EQ(uids.size(), graph->compNodes.size());
    EXPECT_EQ(uids.count(0), 0u);
}

TEST_F(Nodes, InputNodesCarryTheMarkedBaseParameters)
{
    ParamInput* input = createParamInput(QStringLiteral("in"), 2, true, 55);
    graph->paraminputs.pushBackWithoutHistory(input);
    CompNode* node = nullptr;
    GraphOutput* output = createGraphOutput(QStringLiteral("out"), 66, 1, {}, true);
    graph->graphOutputs.pushBackWithoutHistory(output);
    CompNode* outputNode = nullptr;
    auto command = modify([&](ModificationContext& context) {
        node = addInputNode(context, graph, *input, base, 0);
        // Both nodes go in at position 0, so the output node, added second, ends up in front.
        outputNode = addOutputBridgeNode(context, graph, *output, 0);
        return true;
    });
    const auto* bridge = node->compImplementation.valueAs<CompInputBridge>();
    // The bridge refers to the graph input by uid, not by name or pointer.
    EXPECT_EQ(bridge->entry.value(), 55u);
    ASSERT_EQ(bridge->parameters.size(), 2u);
    EXPECT_EQ(bridge->parameters.itemAt(0)->name.value(), "outputsize");
    // The size is stored relative to something else, so its value starts at 0, 0 instead of the 8,
    // 8 given as the description's default.
    EXPECT_EQ(bridge->parameters.itemAt(0)->relativeTo.value(), 1u);
    EXPECT_EQ(bridge->parameters.itemAt(0)->paramValue.valueAs<ConstantValueInt2>()->value(),
              (Zelk::Data::Vec<int, 2>{{0, 0}}));
    EXPECT_NE(bridge->parameters.itemAt(1)->paramValue.valueAs<ConstantValueInt1>(), nullptr);
    // The node's output takes over the type of the graph input.
    EXPECT_EQ(node->compOutputs.itemAt(0)->comptype.value(), 2u);
    EXPECT_EQ(outputNode->compImplementation.valueAs<CompOutputBridge>()->output.value(), 66u);
    // An output node ends the chain and offers nothing to connect onward.
    EXPECT_TRUE(outputNode->compOutputs.empty());
    EXPECT_EQ(graph->compNodes.at(0), outputNode);
    command->undo();
    EXPECT_TRUE(graph->compNodes.empty());
}

TEST_F(Nodes, InstanceNodesBridgeTheOutputsOfTheInstantiatedGraph)
{
    auto* holder = Zelk::Core::ComponentsTable::instance();
    const auto services = QSharedPointer<IdentifierUrls>::create();
    // Instance nodes and clipboard data get their URLs through this component, so it must be
    // registered before the edits run.
    const auto component = holder->add(new Zelk::QLMDataControl::QLMDataComponent(services));

    Graph* instantiated = createGraph(QStringLiteral("wood"), QString());
    live.package->content.pushBackWithoutHistory(instantiated);
    // The three outputs deliberately share uid 1: the node has to draw fresh uids for its own
    // outputs instead of copying these.
    for (const char* name : {"a", "b", "c"})
        instantiated->graphOutputs.pushBackWithoutHistory(createGraphOutput(QString::fromUtf8(name), 1, 2, {}, true));
    // Overrides are matched with the base set by identifier. "unknown" has no partner there, so
    // the instance ends up with one parameter.
    for (const char* name : {"outputsize", "unknown"}) {
        auto* override = new CommonParameterOverride;
        override->identifier.setValueWithoutHistory(name);
        override->defaultValue.setValueWithoutHistory(new ConstantValueInt2);
        instantiated->baseParameterOverrides.pushBackWithoutHistory(override);
    }

    CompNode* node = nullptr;
    CompNode* ghost = nullptr;
    run([&](ModificationContext& context) {
        node = addInstanceNode(context, graph, instantiated, base);
        // A null graph still yields a node, with an empty path and no outputs.
        ghost = addInstanceNode(context, graph, {}, base);
    });
    // The same URLs travel on the clipboard.
    const std::unique_ptr<QMimeData> mimeData(
        Zelk::QLMDataControl::DataController::createMimeData({instantiated, {}, graph}));
    // The table is shared by the whole process. Removing the component before the checks keeps it
    // from staying registered when an ASSERT leaves the test early.
    holder->remove(component);
    // A null box gives an empty URL and keeps its place, so the URLs line up with the objects
    // passed in.
    EXPECT_EQ(mimeData->urls(),
              (QList<QUrl>{QUrl(QStringLiteral("pkg:///wood")), QUrl(), QUrl(QStringLiteral("pkg:///g"))}));

    const auto* instance = node->compImplementation.valueAs<CompInstance>();
    EXPECT_EQ(instance->path.value(), "pkg:///wood");
    ASSERT_EQ(instance->parameters.size(), 1u);
    EXPECT_NE(instance->parameters.itemAt(0)->paramValue.valueAs<ConstantValueInt2>(), nullptr);
    ASSERT_EQ(node->compOutputs.size(), 3u);
    ASSERT_EQ(instance->outputBridgings.size(), 3u);
    std::set<unsigned int> uids;
    for (std::size_t i = 0; i < 3; ++i) {
        const unsigned int uid = node->compOutputs.itemAt(i)->uid.value();
        EXPECT_NE(uid, 0u);
        uids.insert(uid);
        // This shared uid is the link between a node output and the graph output it stands for;
        // the two lists also run in the same order.
        EXPECT_EQ(instance->outputBridgings.itemAt(i)->uid.value(), uid);
        EXPECT_EQ(node->compOutputs.itemAt(i)->comptype.value(), 2u);
    }
    EXPECT_EQ(uids.size(), 3u);
    EXPECT_EQ(instance->outputBridgings.itemAt(2)->identifier.value(), "c");

    const auto* empty = ghost->compImplementation.valueAs<CompInstance>();
    EXPECT_EQ(empty->path.value(), "");
    EXPECT_TRUE(ghost->compOutputs.empty());
}

TEST_F(Nodes, FunctionAndFxMapNodes)
{
    auto loop = std::make_shared<Desc::Function>();
    loop->identifier = "while";
    loop->typeId = 3;
    loop->type = 0x10000;
    auto instanceDescription = std::make_shared<Desc::Function>();
    instanceDescription->identifier = "instance";
    instanceDescription->typeId = 25;
    Function* function = createFunction(QStringLiteral("f"), QString());
    // The function graph and the filter stand outside any package. The unique pointers own them,
    // and the raw ones are what the edits take.
    const auto bodyObject = std::make_unique<FuncGraph>();
    const auto filterObject = std::make_unique<CompFilter>();
    FuncGraph* body = bodyObject.get();
    CompFilter* filter = filterObject.get();

    FuncNode* whileNode = nullptr;
    FuncNode* ghost = nullptr;
    FxMapGraph* fxMap = nullptr;
    FxMapNode* fxNode = nullptr;
    FxMapNode* copy = nullptr;
    run([&](ModificationContext& context) {
        whileNode = addFunctionNode(context, body, loop);
        ghost = addFuncInstanceNode(context, body, function, instanceDescription); // not in the tree
        fxMap = addFxMapGraph(context, filter, "");
        // Adding the node also creates a parameter set in the FX-map, which the node refers to by
        // uid.
        fxNode = addFxMapNode(context, fxMap, "paramset");
        // The copy gets a uid of its own but shares the parameter set, so two nodes go with one
        // entry in paramsGraphDatas. Changing that set affects both.
        copy = addFxMapNodeCopy(context, fxMap, *fxNode);
    });
    ASSERT_EQ(whileNode->funcDatas.size(), 1u);
    EXPECT_EQ(whileNode->funcDatas.itemAt(0)->name.value(), "while");
    // A loop node starts with a constant of its own, named after the function; 32 is its starting
    // value.
    EXPECT_EQ(whileNode->funcDatas.itemAt(0)->constantValue.valueAs<ConstantValueInt1>()->value()[0], 32);
    EXPECT_EQ(whileNode->type.value(), 0x10000u);
    EXPECT_EQ(ghost->function.value(), "instance");
    // The function isn't in a package yet, so the node has nothing to refer to and stays without
    // data.
    EXPECT_TRUE(ghost->funcDatas.empty());
    EXPECT_NE(whileNode->uid.value(), ghost->uid.value());

    ASSERT_EQ(fxMap->paramsGraphDatas.size(), 1u);
    EXPECT_EQ(fxNode->data.value(), fxMap->paramsGraphDatas.itemAt(0)->uid.value());
    EXPECT_EQ(copy->data.value(), fxNode->data.value());
    EXPECT_NE(copy->uid.value(), fxNode->uid.value());
    EXPECT_EQ(filter->paramsGraphs.at(0), fxMap);

    // Once the function is in the package the same call stores the reference as a string constant.
    // The push must therefore come after the first attempt above.
    live.package->content.pushBackWithoutHistory(function);
    FuncNode* instanceNode = nullptr;
    Parameter* dynamic = nullptr;
    ParamsArrayCell* cell = nullptr;
    run([&](ModificationContext& context) {
        instanceNode = addFuncInstanceNode(context, body, function, instanceDescription);
        // Takes the description of "outputsize". Dynamic means that the value is a function graph,
        // not a constant.
        dynamic = addDynamicParameter(context, &filter->parameters, *base.parameters().front());
        ParamsArray* array = addParamsArray(context, &filter->paramsArrays, "points");
        cell = addParamsArrayCell(context, &array->paramsArrayCells);
    });
    ASSERT_EQ(instanceNode->funcDatas.size(), 1u);
    EXPECT_EQ(instanceNode->funcDatas.itemAt(0)->name.value(), "instance");
    EXPECT_NE(instanceNode->funcDatas.itemAt(0)->constantValue.valueAs<ConstantValueString>(), nullptr);
    EXPECT_NE(dynamic->paramValue.valueAs<FuncGraph>(), nullptr);
    // This is 2^32 - 1, which is -1 stored as an unsigned number.
    EXPECT_EQ(dynamic->relativeTo.value(), 4294967295u);
    EXPECT_NE(cell->uid.value(), 0u);
}

} // namespace

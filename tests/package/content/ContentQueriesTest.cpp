// Variables available to function graphs, box ancestry and liveness, inserting before a
// reference object.

#include "EditTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/ContentQueries.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;

namespace {

// Builds a live package whose graph holds typed inputs and one filter node, and asks
// getAvailableVariables what can be seen from different places in that tree. Each query passes an
// object, a type mask and the fixture's built-in table, and the expected names are compared in
// order. A second, separate test builds its own package for ancestry, liveness and insertion.
struct Variables : ::testing::Test
{
    Variables()
    {
        graph = createGraph(QStringLiteral("g"), QString());
        live.package->content.pushBackWithoutHistory(graph);
        // The type numbers are single bits, so a mask can select several at once. "size" and
        // "plug" share type 32 and differ only in the connectable flag, which is what keeps "plug"
        // out of the expected lists.
        for (const auto& [name, type, connectable] : {std::tuple{"image", 1u, false}, std::tuple{"mask", 2u, false},
                                                      std::tuple{"size", 32u, false}, std::tuple{"plug", 32u, true},
                                                      std::tuple{"gain", 256u, false}})
            graph->paraminputs.pushBackWithoutHistory(createParamInput(QString::fromUtf8(name), type, connectable, 0));

        node = new CompNode;
        auto* filter = new CompFilter;
        filter->filter.setValueWithoutHistory("pixelprocessor");
        auto* parameter = new Parameter;
        parameter->paramValue.setValueWithoutHistory(new FuncGraph);
        filter->parameters.pushBackWithoutHistory(parameter);
        // The FX map hangs off the filter itself, while the pixel function below is the value of
        // one of its parameters, so the two give different contexts inside one node.
        fxMap = new FxMapGraph;
        filter->paramsGraphs.pushBackWithoutHistory(fxMap);
        node->compImplementation.setValueWithoutHistory(filter);
        graph->compNodes.pushBackWithoutHistory(node);
        pixelFunction = parameter->paramValue.value();
    }
    static std::vector<std::string> names(const std::vector<Variable>& variables)
    {
        std::vector<std::string> result;
        for (const Variable& variable : variables)
            result.push_back(variable.name);
        return result;
    }
    std::vector<std::string> at(Zelk::Data::BaseObject* object, unsigned int mask)
    {
        return names(getAvailableVariables(ObjectBox(object), mask, builtIns));
    }

    LivePackage live;
    Graph* graph;
    CompNode* node;
    FxMapGraph* fxMap;
    Zelk::Data::BaseObject* pixelFunction;
    // Each entry is a name, type bits and context bits. In the expectations, context 1 is visible
    // everywhere, 2 shows up in the FX map, and 4 in both the FX map and the pixel function.
    const std::vector<BuiltInVariable> builtIns = {
        {"$time", 256, 1}, {"$size", 512, 1}, {"$depth", 256, 2}, {"$pos", 512, 4}, {"$image", 3, 1}};
};

TEST_F(Variables, InputsMatchTheMaskBuiltInsTheirContexts)
{
    using Names = std::vector<std::string>;
    // Mask 0 is not "no types": it lets through "size" (32) and "gain" (256) but not the inputs of
    // type 1 and 2. Built-ins are not cut this way, as $image with type 3 stays.
    EXPECT_EQ(at(graph, 0), (Names{"size", "gain", "$time", "$size", "$image"}));
    EXPECT_EQ(at(graph, 3), (Names{"image", "mask", "$image"}));
    // $depth also has type 256 but needs context 2, which the graph itself does not give.
    EXPECT_EQ(at(graph, 256), (Names{"gain", "$time"}));
    EXPECT_EQ(at(fxMap, 0), (Names{"size", "gain", "$time", "$size", "$depth", "$pos", "$image"}));
    EXPECT_EQ(at(pixelFunction, 512), (Names{"$size", "$pos"}));

    // A function reads its own inputs.
    Function* function = createFunction(QStringLiteral("f"), QString());
    function->paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("x"), 256, false, 0));
    live.package->content.pushBackWithoutHistory(function);
    // The query starts at the function's body, and "gain" of the neighbouring graph stays out
    // although its type matches.
    EXPECT_EQ(at(function->paramValue.value(), 256), (Names{"x", "$time"}));

    // Nothing outside graphs and functions, nor outside the live tree.
    EXPECT_TRUE(at(live.package, 0).empty());
    Graph detached;
    // Even the built-ins are withheld here, so an empty result does not just mean that the graph
    // has no inputs.
    EXPECT_TRUE(at(&detached, 0).empty());
    EXPECT_TRUE(getAvailableVariables({}, 0, builtIns).empty());
}

TEST(BoxQueries, AncestryLivenessAndInsertion)
{
    LivePackage live;
    Graph* graph = createGraph(QStringLiteral("g"), QString());
    live.package->content.pushBackWithoutHistory(graph);
    EXPECT_TRUE(isAncestorOf(ObjectBox(live.package), ObjectBox(graph)));
    // Ancestry is strict: an object does not count as its own ancestor.
    EXPECT_FALSE(isAncestorOf(ObjectBox(graph), ObjectBox(graph)));
    EXPECT_FALSE(isAncestorOf(ObjectBox(graph), ObjectBox(live.package)));
    EXPECT_FALSE(isAncestorOf(ObjectBox(graph), ObjectBox()));
    EXPECT_TRUE(isAlive(ObjectBox(graph)));
    Graph detached;
    EXPECT_FALSE(isAlive(ObjectBox(&detached)));
    EXPECT_FALSE(isAlive(ObjectBox()));

    auto* before = createGraph(QStringLiteral("before"), QString());
    auto* last = createGraph(QStringLiteral("last"), QString());
    Graph outsider;
    auto* end = createGraph(QStringLiteral("end"), QString());
    // The list goes from [graph] to [before, graph], then "last" and "end" are appended. An empty
    // reference and one that is not in the list both mean append.
    modify([&](Zelk::Data::ModificationContext& context) {
        EXPECT_EQ(insertBeforeOrAppend(context, live.package->content, ObjectBox(graph), before).get(), before);
        insertBeforeOrAppend(context, live.package->content, ObjectBox(), last);
        insertBeforeOrAppend(context, live.package->content, ObjectBox(&outsider), end);
        return true;
    });
    ASSERT_EQ(live.package->content.size(), 4u);
    EXPECT_EQ(live.package->content.at(0), before);
    EXPECT_EQ(live.package->content.at(1), graph);
    EXPECT_EQ(live.package->content.at(2), last);
    EXPECT_EQ(live.package->content.at(3), end);
}

} // namespace

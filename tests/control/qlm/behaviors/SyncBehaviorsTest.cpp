/*
 * Checks the behaviours that keep functions and graphs consistent: connections of function
 * instances, the type of a function, root outputs and the primary input. Tests build a package
 * without history, then call open(), which registers it and lets the behaviours attach.
 * Inconsistencies already present at that point are reported as warnings and left as they are,
 * whereas a later edit triggers the repair, which belongs to the same undo step.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::ModificationContext;

namespace {

class SyncBehaviors : public VornikTest::ControlTest
{
protected:
    // Registers the package under id 42; the behaviours attach while it enters the list.
    void open(Package* package) { manager->registerPackages({{42, QString(), PackageBox(package), {}}}); }

    // Returns an unattached node. The uid is what a graph's rootnode refers to, and the type is
    // what the function takes over from its root node.
    static FuncNode* funcNode(const std::string& function, unsigned int uid, unsigned int type)
    {
        auto* node = new FuncNode;
        node->function.setValueWithoutHistory(function);
        node->uid.setValueWithoutHistory(uid);
        node->type.setValueWithoutHistory(type);
        return node;
    }
    static Connection* input(const std::string& identifier)
    {
        auto* connection = new Connection;
        connection->identifier.setValueWithoutHistory(identifier);
        return connection;
    }
    // Keeps order and duplicates, so a test can tell that undo restored the connections to their
    // old places and not just their number.
    static std::vector<std::string> entries(const FuncNode& node)
    {
        std::vector<std::string> result;
        for (auto* child : node.connections)
            result.push_back(static_cast<Connection*>(child)->identifier.value());
        return result;
    }
};

TEST_F(SyncBehaviors, FunctionInstancesLoseTheConnectionsOfRemovedInputs)
{
    Package* package = createPackage(QStringLiteral("P"), QString());
    Function* remap = createFunction(QStringLiteral("remap"), QString());
    remap->paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("x"), 256, true, 1));
    remap->paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("y"), 256, true, 2));
    package->content.pushBackWithoutHistory(remap);
    Function* user = createFunction(QStringLiteral("user"), QString());
    // What ties this node to "remap" is the URL in its function data; the id 42 in it is the one
    // open() registers the package under.
    FuncNode* instanceNode = funcNode("instance", 5, 256);
    auto* data = new FuncData;
    auto* url = new ConstantValueString;
    url->setValueWithoutHistory("pkg:///remap?dependency=42");
    data->constantValue.setValueWithoutHistory(url);
    instanceNode->funcDatas.pushBackWithoutHistory(data);
    // "x" appears twice so that removing the input has to take both connections, not just the
    // first match.
    for (const char* entry : {"x", "y", "x"})
        instanceNode->connections.pushBackWithoutHistory(input(entry));
    user->paramValue.valueAs<FuncGraph>()->paramNodes.pushBackWithoutHistory(instanceNode);
    package->content.pushBackWithoutHistory(user);
    open(package);

    // The instance refers to its own package: recorded as "?himself".
    const auto dictionary = Zelk::Core::ComponentsTable::get<DependenciesDictionary>();
    EXPECT_EQ(dictionary->objectsDependingOn(QStringLiteral("pkg:///remap?dependency=42")).size(), 1u);
    // A reference to the package itself still needs one dependency entry.
    ASSERT_EQ(package->dependencies.size(), 1u);
    EXPECT_EQ(static_cast<Dependency*>(package->dependencies.at(0))->filename.value(), "?himself");

    commands.clear();
    // The inputs go from x, y to y, x. Connections refer to inputs by name, so their own order is
    // unaffected.
    edit([&](ModificationContext& context) { remap->paraminputs.move(context, 0, 1); });
    EXPECT_EQ(entries(*instanceNode), (std::vector<std::string>{"x", "y", "x"})) << "a move erases nothing";
    // After the move, index 1 is x. A behaviour that still had the order x, y in mind would remove
    // the connection of y here.
    edit([&](ModificationContext& context) { remap->paraminputs.eraseCount(context, 1, 1); });
    EXPECT_EQ(entries(*instanceNode), std::vector<std::string>{"y"}) << "x went, after the move";
    // Takes back both the removal and the move; the two x connections have to return around y, not
    // at the end.
    undoAll();
    EXPECT_EQ(entries(*instanceNode), (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(remap->paraminputs.size(), 2u);
}

// The cook names an unknown function where it stands; opening the package says nothing of it.
TEST_F(SyncBehaviors, UnknownFunctionsAreLeftToTheCook)
{
    Package* package = createPackage(QStringLiteral("P"), QString());
    Function* function = createFunction(QStringLiteral("f"), QString());
    function->paramValue.valueAs<FuncGraph>()->paramNodes.pushBackWithoutHistory(funcNode("no_such_function", 5, 0));
    package->content.pushBackWithoutHistory(function);
    // Has to exist before open(), because the warnings of interest would be issued while the
    // package is registered.
    VornikTest::ScopedWarnings warnings;
    open(package);
    EXPECT_EQ(warnings.list(), QStringList());
}

TEST_F(SyncBehaviors, FunctionTypeFollowsTheRootNode)
{
    Package* package = createPackage(QStringLiteral("P"), QString());
    Function* function = createFunction(QStringLiteral("f"), QString());
    // A type that does not agree with the graph: no root node has been chosen yet, although node 5
    // exists.
    function->type.setValueWithoutHistory(3);
    FuncGraph* graph = function->paramValue.valueAs<FuncGraph>();
    graph->paramNodes.pushBackWithoutHistory(funcNode("const_float1", 5, 256));
    package->content.pushBackWithoutHistory(function);
    {
        VornikTest::ScopedWarnings warnings;
        open(package);
        EXPECT_EQ(warnings.list(), QStringList{QStringLiteral("QLMDataControl/SyncFunctionType: Function type: 65536 "
                                                              "not synchronised with root node: 0 in function "
                                                              "pkg:///f")});
        EXPECT_EQ(function->type.value(), 3u) << "a loaded package is only reported";
    }
    commands.clear();
    // Node 5 has type 256, so choosing it as root changes the function's type from 3 to 256 within
    // this edit.
    edit([&](ModificationContext& context) { graph->rootnode.setValue(context, 5); });
    EXPECT_EQ(function->type.value(), 256u);
    edit([&](ModificationContext& context) { graph->rootnode.setValue(context, 77); });
    EXPECT_EQ(function->type.value(), 0u) << "a root node uid that names no node";
    // Undoes the last command alone. Were the type change a command of its own, this would take
    // back just that and leave rootnode at 77; instead both values return, 5 and 256.
    commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    EXPECT_EQ(graph->rootnode.value(), 5u);
    EXPECT_EQ(function->type.value(), 256u) << "the repair was part of the edit";
}

TEST_F(SyncBehaviors, RootOutputsAndPrimaryInputsAreReportedThenRepaired)
{
    Package* package = createPackage(QStringLiteral("P"), QString());
    Graph* graph = createGraph(QStringLiteral("g"), QString());
    // Three faults are set up on purpose. Output 7 has no root output, the primary input 4 is the
    // non-connectable "amount" where 9 is the fitting one, and the graph "e" names input 5 while
    // having no inputs.
    graph->graphOutputs.pushBackWithoutHistory(createGraphOutput(QStringLiteral("a"), 3, 1, "", true));
    graph->graphOutputs.pushBackWithoutHistory(createGraphOutput(QStringLiteral("b"), 7, 1, "", true));
    graph->root.rootOutputs.pushBackWithoutHistory(createRootOutput(3, 0, 0, "", true));
    graph->paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("amount"), 256, false, 4));
    graph->paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("source"), 1, true, 9));
    graph->primaryInput.setValueWithoutHistory(4);
    Graph* empty = createGraph(QStringLiteral("e"), QString());
    empty->primaryInput.setValueWithoutHistory(5);
    package->content.pushBackWithoutHistory(graph);
    package->content.pushBackWithoutHistory(empty);
    {
        VornikTest::ScopedWarnings warnings;
        open(package);
        // The comparison includes the order: the graphs in package order, and within "g" the root
        // output before the primary input.
        EXPECT_EQ(warnings.list(),
                  (QStringList{
                      QStringLiteral("QLMDataControl/SyncGraphRootOutput: Root Output Missing for 7 graph output in "
                                     "graph pkg:///g"),
                      QStringLiteral("QLMDataControl/SyncGraphPrimaryInput: Primary Input wrong uid must be 9 in "
                                     "graph pkg:///g"),
                      QStringLiteral("QLMDataControl/SyncGraphPrimaryInput: Primary Input wrong uid: current is 5 "
                                     "and must be 0"),
                  }));
    }
    EXPECT_EQ(graph->root.rootOutputs.size(), 1u);
    // This is an edit of the root and would otherwise trigger the repair, but output 7 stays
    // without a root output as long as the root is disabled.
    edit([&](ModificationContext& context) { graph->root.disabled.setValue(context, true); });
    EXPECT_EQ(graph->root.rootOutputs.size(), 1u) << "a disabled root is not examined";
    // Enabling the root again makes it subject to the check, so the missing root output for 7 is
    // appended after the one for 3.
    edit([&](ModificationContext& context) { graph->root.disabled.setValue(context, false); });
    ASSERT_EQ(graph->root.rootOutputs.size(), 2u);
    EXPECT_EQ(static_cast<RootOutput*>(graph->root.rootOutputs.at(1))->output.value(), 7u);

    // 4 names an existing input, so existence is not enough: the value is replaced by 9, the
    // connectable "source".
    edit([&](ModificationContext& context) { graph->primaryInput.setValue(context, 4); });
    EXPECT_EQ(graph->primaryInput.value(), 9u) << "a non-image primary input is replaced";
    // With no input left to choose, the primary input falls back to 0, which stands for none.
    edit([&](ModificationContext& context) { graph->paraminputs.clear(context); });
    EXPECT_EQ(graph->primaryInput.value(), 0u);
}

} // namespace

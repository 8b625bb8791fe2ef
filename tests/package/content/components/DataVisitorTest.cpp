// The data visitor's walk over folders, graphs, nodes and FX-map graphs.

#include "tests/package/content/ContentTestSupport.h"

#include "core/messages/Msg.h"
#include "package/content/ContentFactories.h"
#include "package/content/components/DataVisitor.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;

namespace {

// Turns each callback of the walk into one line of text, so a single list comparison checks which
// callbacks came and in which order.
class Recorder : public DataVisitor
{
public:
    using DataVisitor::DataVisitor;
    QStringList calls;

protected:
    // The text tells whether the message object given to run arrived here.
    void begin(Zelk::Data::BaseObject*, const QSharedPointer<Zelk::Core::Msg>& messages) override
    {
        calls << (messages ? "begin" : "begin without messages");
    }
    void end() override { calls << "end"; }
    void visitGraph(Graph* graph) override { calls << "graph " + QString::fromStdString(graph->identifier.value()); }
    void visitGroup(Group* group) override { calls << "group " + QString::fromStdString(group->identifier.value()); }
    void visitCompNode(CompNode* node) override { calls << QStringLiteral("node %1").arg(node->uid.value()); }
    void visitCompInstance(CompInstance*) override { calls << "instance"; }
    // Called for every filter, and before the callback for a particular kind. A node with the
    // filter "blend" therefore leaves two entries, "filter blend" and "blend".
    void visitCompFilter(CompFilter* filter) override { calls << "filter " + QString::fromStdString(filter->filter.value()); }
    void visitFxMapFilter(CompFilter*) override { calls << "fxmaps"; }
    void visitBlendFilter(CompFilter*) override { calls << "blend"; }
    void visitCurveFilter(CompFilter*) override { calls << "curve"; }
    void visitFxMapGraph(FxMapGraph* graph) override { calls << "fxmap graph " + QString::fromStdString(graph->name.value()); }
    void visitFxMapData(FxMapData* data) override { calls << QStringLiteral("fxmap data %1").arg(data->uid.value()); }
};

// Builds a node whose implementation is a filter of the given name. The caller owns it until it is
// pushed into a graph's node list.
CompNode* filterNode(unsigned int uid, const char* filter)
{
    auto* node = new CompNode;
    node->uid.setValueWithoutHistory(uid);
    // Just the identifier is filled in, since the name is what decides which filter callback is
    // made.
    auto description = std::make_shared<Desc::Filter>();
    description->identifier = filter;
    node->compImplementation.setValueWithoutHistory(createCompFilter(description));
    return node;
}

} // namespace

// Builds a package with two nested folders and one graph, runs the recorder over it and compares
// the complete list of calls. Each container is reported before its contents, and siblings follow
// in list order.
TEST(DataVisitor, WalksFoldersGraphsNodesAndFxMapDataInPreOrder)
{
    Package package;
    package.dependencies.pushBackWithoutHistory(createDependency("lib://base.qlm", 7, "package", 0, 0));
    auto* outer = createGroup("outer", "");
    auto* inner = createGroup("inner", "");
    auto* graph = createGraph("g", "");
    graph->compNodes.pushBackWithoutHistory(filterNode(1, "blend"));
    // The capital letter is deliberate input: filter names are matched by case, so this node gets
    // the general filter call but not the blend one.
    graph->compNodes.pushBackWithoutHistory(filterNode(2, "Blend"));
    auto* fxmaps = filterNode(3, "fxmaps");
    auto* fxMapGraph = createFxMapGraph("pattern", 30);
    fxMapGraph->paramsGraphDatas.pushBackWithoutHistory(createFxMapData("quadrant", 31));
    // The FX-map node refers to the data above, yet it adds no entry to the expected list; the
    // data item is reported once.
    fxMapGraph->paramsGraphNodes.pushBackWithoutHistory(createFxMapNode("quadrant", 31, 32));
    // valueAs can be dereferenced directly because filterNode has just stored a filter in this
    // node.
    fxmaps->compImplementation.valueAs<CompFilter>()->paramsGraphs.pushBackWithoutHistory(fxMapGraph);
    graph->compNodes.pushBackWithoutHistory(fxmaps);
    auto* instance = new CompNode;
    instance->uid.setValueWithoutHistory(4);
    instance->compImplementation.setValueWithoutHistory(createCompInstance("pkg:///other"));
    graph->compNodes.pushBackWithoutHistory(instance);
    graph->compNodes.pushBackWithoutHistory(filterNode(5, "curve"));
    // Inputs, outputs and function graphs are not reached.
    graph->paraminputs.pushBackWithoutHistory(createParamInput("in", 1, true, 9));
    graph->graphOutputs.pushBackWithoutHistory(createGraphOutput("out", 10, 1, "", true));
    inner->content.pushBackWithoutHistory(graph);
    outer->content.pushBackWithoutHistory(inner);
    package.content.pushBackWithoutHistory(outer);
    package.content.pushBackWithoutHistory(createFunction("f", ""));
    package.content.pushBackWithoutHistory(createResource("r", "bitmap", "png", 11, "r.png"));

    const auto messages = QSharedPointer<Zelk::Core::Msg>::create();
    // The constructor and run get the same root and messages. The root given to the constructor
    // also serves the dependency lookups below.
    Recorder visitor(&package, messages);
    visitor.run(&package, messages);
    // The function and the resource beside the outer folder leave no entry. Node 3 shows the full
    // depth: the general filter call, the FX-map call, then the FX-map graph and its data, before
    // node 4 follows.
    EXPECT_EQ(visitor.calls,
              (QStringList{"begin", "group outer", "group inner", "graph g", "node 1", "filter blend", "blend", "node 2",
                           "filter Blend", "node 3", "filter fxmaps", "fxmaps", "fxmap graph pattern", "fxmap data 31",
                           "node 4", "instance", "node 5", "filter curve", "curve", "end"}));

    EXPECT_EQ(visitor.getDependencyFilename(7), QStringLiteral("lib://base.qlm"));
    // An unknown uid gives a null string, not an error.
    EXPECT_TRUE(visitor.getDependencyFilename(8).isNull());
    // The graph lies inside the package that holds dependency 7, but a visitor rooted at the graph
    // does not find it. The lookup needs the package as the root.
    Recorder graphRooted(graph, {});
    EXPECT_TRUE(graphRooted.getDependencyFilename(7).isNull());
}

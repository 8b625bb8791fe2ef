/*
 * Checks which resource paths the DependenciesDictionary knows of while parameters, filter kinds
 * and nodes change. SetUp registers a package whose graph has a filter node and an input bridge,
 * both naming the same resource, and the tests then count the objects reported for that URL after
 * each edit. The count starts at two, and every step is laid out so that a missed or misplaced
 * watcher changes it.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/Parameter.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::ModificationContext;

namespace {

// The 42 has to match the id under which SetUp registers the package, since the URL names a
// resource of that same package.
const QString url = QStringLiteral("pkg:///res?dependency=42");

// A graph with a filter node and a graph-input node, each with a resource-path parameter
// naming the package's own resource.
class RetrieveDependencies : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        dictionary = Zelk::Core::ComponentsTable::get<DependenciesDictionary>();
        auto* package = createPackage(QStringLiteral("p"), QString());
        package->content.pushBackWithoutHistory(createResource(QStringLiteral("res"), "bitmap", "png", 1, QString()));
        graph = createGraph(QStringLiteral("g"), QString());
        filter = new CompFilter;
        filter->filter.setValueWithoutHistory("bitmap");
        // "other" holds the same URL but is not a watched name. It takes index 0, so
        // filterParameter(1) is the watched parameter at the start of the tests.
        filter->parameters.pushBackWithoutHistory(parameter("other", url));
        filter->parameters.pushBackWithoutHistory(parameter("bitmapresourcepath", url));
        bridge = new CompInputBridge;
        bridge->parameters.pushBackWithoutHistory(parameter("bitmapresourcepath", url));
        // The list type is spelled out because filter and bridge are pointers to different
        // classes, from which no common element type can be deduced.
        for (Zelk::Data::BaseObject* implementation : std::initializer_list<Zelk::Data::BaseObject*>{filter, bridge}) {
            auto* node = new CompNode;
            node->compImplementation.setValueWithoutHistory(implementation);
            graph->compNodes.pushBackWithoutHistory(node);
        }
        package->content.pushBackWithoutHistory(graph);
        // The content is complete before registration, so the counts in the tests begin with what
        // was reported as the package entered the list.
        manager->registerPackages({{42, QString(), PackageBox(package), {}}});
        commands.clear();
    }

    // Builds an unattached parameter holding a string constant; the caller inserts it into a list.
    static Parameter* parameter(const std::string& name, const QString& value)
    {
        auto* result = new Parameter;
        result->name.setValueWithoutHistory(name);
        auto* text = new ConstantValueString;
        text->setValueWithoutHistory(value.toStdString());
        result->paramValue.setValueWithoutHistory(text);
        return result;
    }

    std::size_t references() const { return dictionary->objectsDependingOn(url).size(); }
    // Looks up by current position, so the result changes when parameters are inserted or moved.
    Parameter* filterParameter(std::size_t index) const
    {
        return static_cast<Parameter*>(filter->parameters.at(index));
    }

    QSharedPointer<DependenciesDictionary> dictionary;
    Graph* graph = nullptr;
    CompFilter* filter = nullptr;
    CompInputBridge* bridge = nullptr;
};

TEST_F(RetrieveDependencies, WatchedParametersAreReportedWhileTheyHoldAString)
{
    EXPECT_EQ(references(), 2u) << "the bitmap filter's and the input bridge's resource paths, not 'other'";

    // Replaces the value object as a whole, not just its text. The watcher has to drop the old
    // string and notice when a string returns.
    edit([&](ModificationContext& context) { filterParameter(1)->paramValue.setValue(context, new FuncGraph); });
    EXPECT_EQ(references(), 1u) << "a function graph is no URL";
    auto* text = new ConstantValueString;
    text->setValueWithoutHistory(url.toStdString());
    edit([&](ModificationContext& context) { filterParameter(1)->paramValue.setValue(context, text); });
    EXPECT_EQ(references(), 2u);

    // The list is now the new path, "other", the first path.
    edit([&](ModificationContext& context) {
        filter->parameters.insert(context, 0, parameter("bitmapresourcepath", url));
    });
    EXPECT_EQ(references(), 3u) << "a parameter inserted later is watched at its place";
    // After a move, a removal by position still takes the right watcher.
    edit([&](ModificationContext& context) { filter->parameters.move(context, 0, 2); });
    // After the move the list is "other", the first path, the inserted path, so index 2 is the
    // inserted one. Watchers left in the old order would have the wrong one withdrawn. The first
    // path is at index 1 again, as the next edit expects.
    edit([&](ModificationContext& context) { filter->parameters.eraseCount(context, 2, 1); });
    EXPECT_EQ(references(), 2u);

    edit([&](ModificationContext& context) {
        static_cast<ConstantValueString*>(filterParameter(1)->paramValue.value())
            ->setValue(context, "pkg:///res?dependency=0");
    });
    EXPECT_EQ(references(), 1u) << "a value without a package is withdrawn";

    // Another filter kind watches nothing.
    edit([&](ModificationContext& context) {
        // The valid URL is put back in the same edit that changes the filter kind. Without it the
        // count would be 1 because of the bad value, and the test would say nothing about the
        // kind; the one left is the bridge's.
        static_cast<ConstantValueString*>(filterParameter(1)->paramValue.value())->setValue(context, url.toStdString());
        filter->filter.setValue(context, "no_such_filter");
    });
    EXPECT_EQ(references(), 1u);
}

TEST_F(RetrieveDependencies, DeletedNodesWithdrawTheirReports)
{
    // Removes the filter node and the bridge node at once, and undo has to make both report again,
    // not merely return to the graph.
    edit([&](ModificationContext& context) { graph->compNodes.clear(context); });
    EXPECT_EQ(references(), 0u);
    undoAll();

    EXPECT_EQ(references(), 2u);
}

} // namespace

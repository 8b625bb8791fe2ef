// Box type tests and searches of content lists by uid and identifier.

#include "package/content/ContentFactories.h"
#include "package/content/ContentLookups.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;

// Checks type tests on boxes and searches of content lists. A box does not own its object, so the
// tests control lifetime themselves.
TEST(ContentLookups, BoxTypeTestsFollowTheLiveObject)
{
    auto scene = std::unique_ptr<Resource>(createResource("s", "scene", "fbx", 1, ""));
    Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> box(scene.get());
    EXPECT_TRUE(isA<ResourceScene>(box));
    // The test follows inheritance, so a scene also counts as a plain resource.
    EXPECT_TRUE(isA<Resource>(box));
    EXPECT_FALSE(isA<Graph>(box));
    // Destroying the object makes the box fail the type test instead of leaving it with a stale
    // pointer.
    scene.reset();
    EXPECT_FALSE(isA<Resource>(box));
}

TEST(ContentLookups, ListSearchesFindTheFirstMatchOrTheEnd)
{
    Graph graph;
    graph.graphOutputs.pushBackWithoutHistory(createGraphOutput("a", 5, 1, "", true));
    graph.graphOutputs.pushBackWithoutHistory(createGraphOutput("b", 6, 1, "", true));
    // Two outputs share the identifier "b", so the search must return uid 6, the earlier one.
    graph.graphOutputs.pushBackWithoutHistory(createGraphOutput("b", 7, 1, "", true));
    EXPECT_EQ(findByUid(graph.graphOutputs, 6), graph.graphOutputs.itemAt(1));
    EXPECT_EQ(findByIdentifier(graph.graphOutputs, "b"), graph.graphOutputs.itemAt(1));
    // The find functions report a miss as null, the findItem functions as the end iterator.
    // Identifiers are case-sensitive: "B" does not match "b".
    EXPECT_EQ(findByUid(graph.graphOutputs, 8), nullptr);
    EXPECT_EQ(findItemByIdentifier(graph.graphOutputs, "B"), graph.graphOutputs.end());
    EXPECT_EQ(*findItemByUid(graph.graphOutputs, 7), graph.graphOutputs.itemAt(2));
}

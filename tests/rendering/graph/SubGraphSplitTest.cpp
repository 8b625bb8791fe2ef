// Splitting a node request: fresh nodes are supplied instead of computed, and one changed node
// splits the request in two keyed sub-graphs unless its region cannot be fed from outside.
#include "tests/rendering/graph/GraphRenderFixture.h"

#include "cooker/parameters/InheritedValue.h"
#include "core/UVTileCoordinate.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "rendering/graph/SubGraph.h"
#include "rendering/graph/SubGraphSplitter.h"

#include <algorithm>
#include <set>

using namespace GraphRenderTest;
using namespace Dyx::DataRendering::details;
using Zelk::QLMDataControl::CompNodeController;
using Zelk::QLMDataControl::GraphRenderCache;

namespace {

// Tests start from a fully fresh chain, spoil one or two caches, ask for a split and compare the
// result as sets of node uids. Freshness hangs on a node's cached image, its request stamp against
// its controller's, and its entry in pathCache.
class SubGraphSplitTest : public ChainFixture
{
protected:
    // Every node of the chain fresh: a current image, requested after its node last changed,
    // and a reusable cooker value.
    void makeEverythingFresh()
    {
        for (unsigned int uid : {1u, 2u, 3u, 4u}) {
            // A controller is stamped when made: make it before its image is requested.
            ASSERT_TRUE(controller(uid));
            GraphRenderCache* cache = cacheOf(node(uid));
            cache->requestStamp = GraphRenderCache::nextStamp();
            cache->setData(anImage());
            // An empty map is enough, since freshness asks whether a cooker value exists; a null
            // one makes the node need rendering.
            pathCache.insert(Zelk::Core::ObjectPathCache::Key(node(uid)),
                             std::make_shared<Zelk::Cooker::Detail::InheritedValueMap>());
        }
    }

    // The splitter is new on each call, so state carries over between splits through the caches
    // and controllers.
    std::vector<std::shared_ptr<SubGraph>> split(std::vector<unsigned int> uids)
    {
        std::vector<NodeInstancePath> nodes;
        for (unsigned int uid : uids)
            nodes.emplace_back(node(uid));
        SubGraphSplitter splitter(Zelk::Data::DataPointerBox<Content::Graph>(graph), nodes);
        const Zelk::Core::UVTileCoordinate tile{0, 0};
        return splitter.split(&tile, &pathCache);
    }

    // The node uids of a sub-graph's computed outputs (requested ones marked with a star) and
    // of its supplied images.
    static std::set<std::string> computed(const SubGraph& subGraph)
    {
        // Bit 0 of the flags marks a requested output, so node 3 gives "3*" when its image is
        // wanted as a result and "3" when it is computed on the way to another node.
        std::set<std::string> uids;
        for (const auto& [uid, record] : subGraph.outList.outputs())
            uids.insert(std::to_string(record.nodeUid) + ((record.flags & 1) ? "*" : ""));
        return uids;
    }
    static std::set<unsigned int> supplied(const SubGraph& subGraph)
    {
        std::set<unsigned int> uids;
        for (const auto& [uid, record] : subGraph.outList.inputs())
            uids.insert(record.nodeUid);
        return uids;
    }

    CompNodeController* controller(unsigned int uid)
    {
        return CompNodeController::sGetController(CompNodeController::NodeBox(node(uid)));
    }

    // Node 3 changed after its image was requested; its image below, node 4's, was dropped.
    void changeNodeThree()
    {
        // Node 3 keeps its image and cooker value; the old stamp alone makes it stale, because 1
        // lies before the stamp its controller got when it was made.
        cacheOf(node(3))->requestStamp = 1;
        cacheOf(node(4))->invalidate();
    }

    Zelk::Core::ObjectPathCache pathCache;
};

TEST_F(SubGraphSplitTest, FreshNodesAreNotComputed)
{
    makeEverythingFresh();
    EXPECT_TRUE(split({4}).empty());
    EXPECT_TRUE(split({2, 3}).empty());
}

TEST_F(SubGraphSplitTest, OneChangedNodeSplitsOffTheNodesBelowIt)
{
    makeEverythingFresh();
    changeNodeThree();
    const auto subGraphs = split({4});
    ASSERT_EQ(subGraphs.size(), 2u);
    // The order of the list matters: the first part computes node 3 from the images of 1 and 2,
    // and the second computes node 4 from node 1's image and the image of 3 that the first part
    // yields. Node 3 has a star although the caller asked for 4, because it is the result handed
    // on.
    EXPECT_EQ(computed(*subGraphs[0]), (std::set<std::string>{"3*"})) << "the changed node feeds the region";
    EXPECT_EQ(supplied(*subGraphs[0]), (std::set<unsigned int>{1, 2}));
    EXPECT_EQ(computed(*subGraphs[1]), (std::set<std::string>{"4*"}));
    EXPECT_EQ(supplied(*subGraphs[1]), (std::set<unsigned int>{1, 3}));
    EXPECT_EQ(subGraphs[0]->key.size(), 20) << "a SHA-1 digest";
    EXPECT_NE(subGraphs[0]->key, subGraphs[1]->key);
}

TEST_F(SubGraphSplitTest, TheSameStateGivesTheSameKeys)
{
    makeEverythingFresh();
    changeNodeThree();
    // Splitter and sub-graphs are built anew for each call, so equal keys show that nothing tied
    // to one run, such as an object's address, goes into them.
    const auto first = split({4});
    // A split stamps the caches it lists as requested: the change is made again.
    changeNodeThree();
    const auto second = split({4});
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0]->key, second[0]->key);
    EXPECT_EQ(first[1]->key, second[1]->key);
}

TEST_F(SubGraphSplitTest, NoSplitWhenMoreThanOneNodeChanged)
{
    makeEverythingFresh();
    changeNodeThree();
    // Node 2 is now stale by its stamp as well, so 2, 3 and 4 are computed together with node 1's
    // image as the sole input. Node 3 loses its star: here it is an intermediate step, not a
    // result passed between parts.
    cacheOf(node(2))->requestStamp = 1;
    const auto subGraphs = split({4});
    ASSERT_EQ(subGraphs.size(), 1u);
    EXPECT_EQ(computed(*subGraphs[0]), (std::set<std::string>{"2", "3", "4*"}));
    EXPECT_EQ(supplied(*subGraphs[0]), (std::set<unsigned int>{1}));
}

TEST_F(SubGraphSplitTest, UnusableCachesMakeANodeChanged)
{
    // Each row leaves every node fresh but one thing about node 2.
    struct Case
    {
        const char* name;
        std::function<void(GraphRenderCache& nodeTwo, Zelk::Core::ObjectPathCache& cooker)> spoil;
    };
    const Case cases[] = {
        {"no render cache value", [](GraphRenderCache& nodeTwo, auto&) { nodeTwo.invalidate(); }},
        {"a value that is no image",
         [](GraphRenderCache& nodeTwo, auto&) {
             // A new stamp rules out age as the reason, which leaves the type of the value, a
             // float.
             nodeTwo.requestStamp = GraphRenderCache::nextStamp();
             nodeTwo.setData(GraphRenderCache::OwnedValue(Zelk::Module::Value(1.0f).data()->clone()));
         }},
        {"no cooker value", [](GraphRenderCache&, Zelk::Core::ObjectPathCache& cooker) { cooker = {}; }},
    };
    for (const Case& test : cases) {
        // Spoiling from one row must not reach the next: the path cache starts empty, and
        // makeEverythingFresh puts back images and stamps.
        pathCache = Zelk::Core::ObjectPathCache();
        makeEverythingFresh();
        test.spoil(*cacheOf(node(2)), pathCache);
        const auto subGraphs = split({2});
        ASSERT_EQ(subGraphs.size(), 1u) << test.name;
        // The check asks for node 2 alone, since the last row empties the whole path cache and so
        // takes the cooker value from the other nodes as well.
        EXPECT_TRUE(computed(*subGraphs[0]).contains("2*")) << test.name;
    }
}

TEST_F(SubGraphSplitTest, FreshnessTable)
{
    makeEverythingFresh();
    GraphRenderCache* valid = cacheOf(node(2));
    const auto value = std::make_shared<Zelk::Cooker::Detail::InheritedValueMap>();
    // Both spare caches hold no image and differ by stamp: 1 lies before the change of node 2's
    // controller, while nextStamp, taken after makeEverythingFresh has made the controllers, lies
    // after it.
    GraphRenderCache empty;
    empty.requestStamp = 1;
    GraphRenderCache requestedLater;
    requestedLater.requestStamp = GraphRenderCache::nextStamp();
    struct Case
    {
        const char* name;
        const GraphRenderCache* entry;
        Zelk::Core::ObjectPathCache::Value value;
        const CompNodeController* controller;
        bool needsRender;
        // Parts from needsRender in the last row: an entry without an image but requested after
        // the node's change must be rendered, yet is not out of date.
        bool outdated;
    };
    const Case cases[] = {
        {"fresh", valid, value, controller(2), false, false},
        {"no entry", nullptr, value, controller(2), true, true},
        {"no controller", valid, value, nullptr, true, true},
        {"no cooker value", valid, nullptr, controller(2), true, true},
        {"empty, requested before the change", &empty, value, controller(2), true, true},
        {"empty, requested after the change", &requestedLater, value, controller(2), true, false},
    };
    for (const Case& test : cases) {
        const Freshness freshness = checkFreshness(test.entry, test.value, test.controller);
        EXPECT_EQ(freshness.needsRender, test.needsRender) << test.name;
        EXPECT_EQ(freshness.outdated, test.outdated) << test.name;
    }
    EXPECT_FALSE(instancesCompiledGraph(controller(4))) << "no instance node";
}

namespace {

// Instances of a compiled graph (dependency "gradients.qlmar") and of a graph of content.
class InstancedGraphsTest : public VornikTest::ControlTest
{
protected:
    // Returns the controller of the node with uid 2 in the named graph, or null when package,
    // graph or node is not found. The load is checked with EXPECT because ASSERT returns without a
    // value and cannot be used in a function that returns one.
    CompNodeController* instanceNode(const QString& package, const std::string& identifier, const QString& graphName)
    {
        Refs loaded;
        const QString file = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("cooker/") + package);
        EXPECT_EQ(load(loaded, {file}), 0) << package.toStdString();
        const PackageBox opened = openPackage(identifier);
        if (!opened)
            return nullptr;
        for (Zelk::Data::BaseObject* child : opened->content)
            if (auto* graph = dynamic_cast<Content::Graph*>(child); graph && graph->identifier.value() == graphName.toStdString())
                for (std::size_t index = 0; index < graph->compNodes.size(); ++index)
                    if (Content::CompNode* node = graph->compNodes.itemAt(index); node->uid.value() == 2)
                        return CompNodeController::sGetController(CompNodeController::NodeBox(node));
        return nullptr;
    }
};

} // namespace

TEST_F(InstancedGraphsTest, AnInstanceOfACompiledGraphIsNeverFresh)
{
    CompNodeController* compiled = instanceNode(QStringLiteral("compiled/instancing.qlm"), "instancing", QStringLiteral("from_archive"));
    CompNodeController* content = instanceNode(QStringLiteral("instances.qlm"), "instances", QStringLiteral("outer"));
    ASSERT_TRUE(compiled && content);
    EXPECT_TRUE(instancesCompiledGraph(compiled));
    EXPECT_FALSE(instancesCompiledGraph(content));

    // One cache and one cooker value serve both checks, so a different answer can come from the
    // controller alone. The stamp is taken after both controllers exist; otherwise the compiled
    // node could be outdated by age rather than by kind.
    GraphRenderCache cache;
    cache.requestStamp = GraphRenderCache::nextStamp();
    cache.setData(anImage());
    const auto value = std::make_shared<Zelk::Cooker::Detail::InheritedValueMap>();
    const Freshness forCompiled = checkFreshness(&cache, value, compiled);
    EXPECT_TRUE(forCompiled.needsRender && forCompiled.outdated);
    EXPECT_TRUE(checkFreshness(&cache, value, content).isFresh());
}

} // namespace

/*
 * Exercises the render caches attached to data objects: how they are found or made, what makes
 * them valid, when they signal a change and how far an invalidation spreads. A listener on the
 * object holds one cache for each instance path. A cache is valid when its request is newer than
 * its last invalidation and its data is newer than that request. The stamps come from one rising
 * counter, which node controllers use as well, so they can be compared across objects. No renderer
 * takes part; the tests set request stamps and deliver data themselves.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "module/Value.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include <QPointer>

#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
namespace RenderCacheContent = Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;
using Zelk::Data::NodeInstancePath;

namespace {

using ObjectBox = DataPointerBox<BaseObject>;
using CacheData = GraphRenderCache::CachedData;

// The Value is a temporary that ends with this statement, so the cache data is given a clone that
// outlives it.
CacheData floatValue(float value)
{
    return CacheData(Zelk::Module::Value(value).data()->clone());
}

// The graph "mat" of material.qlm: filters 1 -> 2 -> 3, 3 feeds the instance node 6
// (output 61) and the output node 8; node 1 is upstream of every other.
class RenderCacheTest : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use graph
        // without checking it for null.
        ASSERT_EQ(load(loaded, {fixture(QStringLiteral("graphs/material.qlm"))}), 0);
        const PackageBox package = openPackage("material");
        ASSERT_TRUE(package);
        // The package content is a list of general objects, hence the cast. If there were several
        // graphs, the last one would be kept.
        for (BaseObject* child : package->content)
            if (auto* found = dynamic_cast<RenderCacheContent::Graph*>(child))
                graph = found;
        ASSERT_NE(graph, nullptr);
    }

    // Searches the graph by uid and gives null if there is none. Callers use the result at once,
    // so ask only for uids that the material graph has. The static cast relies on compNodes
    // holding nothing but CompNode objects.
    RenderCacheContent::CompNode* node(unsigned int uid) const
    {
        for (BaseObject* child : graph->compNodes)
            if (auto* found = static_cast<RenderCacheContent::CompNode*>(child); found->uid.value() == uid)
                return found;
        return nullptr;
    }
    // Builds the key of a cache: the object together with the instance nodes through which it is
    // reached. Without a path it means the object in its own graph.
    static NodeInstancePath at(BaseObject* object, std::vector<ObjectBox> path = {})
    {
        return NodeInstancePath(object, std::move(path));
    }

    RenderCacheContent::Graph* graph = nullptr;
};

TEST_F(RenderCacheTest, OneCachePerObjectAndInstancePath)
{
    BaseObject* filter = node(3);
    // This has to come before the first getRenderCacheEntry call, which creates both the cache and
    // the listener and would hide a find that does the same.
    EXPECT_EQ(findRenderCacheEntry(at(filter)), nullptr);
    EXPECT_EQ(GraphRenderCacheListener::find(*filter), nullptr) << "finding attaches nothing";

    GraphRenderCache* own = getRenderCacheEntry(at(filter));
    ASSERT_NE(own, nullptr) << "the empty path is a key";
    GraphRenderCache* throughInstance = getRenderCacheEntry(at(filter, {ObjectBox(node(6))}));
    GraphRenderCache* throughTwo = getRenderCacheEntry(at(filter, {ObjectBox(node(6)), ObjectBox(node(5))}));
    // A path with one empty box is not the same as an empty path. It gets a cache of its own, so
    // null entries must not be stripped from the key.
    GraphRenderCache* withEmptyBox = getRenderCacheEntry(at(filter, {ObjectBox()}));
    EXPECT_EQ(getRenderCacheEntry(at(filter)), own);
    EXPECT_EQ(findRenderCacheEntry(at(filter, {ObjectBox(node(6))})), throughInstance);
    EXPECT_EQ(getRenderCacheEntry(at(filter, {ObjectBox()})), withEmptyBox) << "an empty box keys as null";
    EXPECT_NE(own, throughInstance);
    EXPECT_NE(throughInstance, throughTwo);
    EXPECT_NE(withEmptyBox, own);
    ASSERT_NE(GraphRenderCacheListener::find(*filter), nullptr);
    // Four different paths were requested: none, node 6, nodes 6 and 5, and one empty box. The
    // repeated requests must not add to them.
    EXPECT_EQ(GraphRenderCacheListener::find(*filter)->entryCount(), 4u);
    // The listener list is walked directly, because find() gives a single pointer and would not
    // reveal a second listener.
    std::size_t renderListeners = 0;
    for (const auto& entry : filter->listenerEntries())
        if (dynamic_cast<GraphRenderCacheListener*>(entry.listener.get()))
            ++renderListeners;
    EXPECT_EQ(renderListeners, 1u) << "one listener per object";

    // Objects outside the data tree, or no object, have no cache.
    auto* detached = new RenderCacheContent::CompNode;
    EXPECT_EQ(getRenderCacheEntry(at(detached)), nullptr);
    EXPECT_EQ(findRenderCacheEntry(at(detached)), nullptr);
    EXPECT_EQ(getRenderCacheEntry(at(nullptr)), nullptr);
    // The refused request must not leave a listener behind on the object either.
    EXPECT_EQ(GraphRenderCacheListener::find(*detached), nullptr);
    delete detached;
}

TEST_F(RenderCacheTest, StampsDecideValidity)
{
    GraphRenderCache* cache = getRenderCacheEntry(at(node(2)));
    ASSERT_NE(cache, nullptr);
    int told = 0;
    // The cache belongs to the node and outlives this test body. The scoped connection ends with
    // the body, so no later signal can reach the lambda once told is gone.
    const boost::signals2::scoped_connection counting = cache->dataChangedSignal.connect([&told] { ++told; });
    EXPECT_TRUE(cache->isInvalid()) << "a new cache";
    EXPECT_EQ(cache->requestParameter, 0);

    cache->requestStamp = GraphRenderCache::nextStamp();
    EXPECT_TRUE(cache->isInvalid()) << "requested, nothing delivered";
    cache->setData(floatValue(1.f));
    EXPECT_TRUE(cache->isValid());
    EXPECT_EQ(told, 1);

    cache->requestStamp = GraphRenderCache::nextStamp();
    EXPECT_TRUE(cache->isInvalid()) << "a newer request is pending";
    // The data stamp has to rise even for an equal value. Otherwise a render with an unchanged
    // result would leave its request pending and the cache invalid.
    cache->setData(floatValue(1.f));
    EXPECT_TRUE(cache->isValid()) << "equal data refreshes the data stamp";
    EXPECT_EQ(told, 1) << "equal data does not tell";

    // Dropping data that was held is a change for those who show it, so it is signalled like a
    // replacement.
    cache->invalidate();
    EXPECT_TRUE(cache->isInvalid());
    EXPECT_EQ(cache->data.index(), 0u) << "invalidation drops the data";
    EXPECT_EQ(told, 2);

    // A request sent before an invalidation of the empty cache: its late result is kept but
    // does not make the cache valid.
    cache->requestStamp = GraphRenderCache::nextStamp();
    const std::uint64_t before = cache->invalidationStamp;
    cache->invalidate();
    EXPECT_GT(cache->invalidationStamp, before);
    EXPECT_EQ(told, 2) << "nothing to drop, nothing told";
    // Suppose the request has stamp 10, the invalidation 11 and this late data 12. The data is the
    // newest of the three, but it answers a request older than the invalidation, so comparing data
    // with request alone would wrongly accept it. The signal still fires, since the cache goes
    // from empty to holding a value.
    cache->setData(floatValue(2.f));
    EXPECT_EQ(told, 3);
    EXPECT_TRUE(cache->isInvalid());
    cache->requestStamp = GraphRenderCache::nextStamp();
    cache->setData(floatValue(2.f));
    EXPECT_TRUE(cache->isValid());
}

TEST_F(RenderCacheTest, ReplacingDataTellsOnlyWhenItDiffers)
{
    // Only the addresses of these surfaces matter and nothing may read through them. The empty
    // deleter keeps shared_ptr from freeing memory that was never allocated.
    const auto surface = std::shared_ptr<Zelk::Image::Core::CachedSurface>(
        reinterpret_cast<Zelk::Image::Core::CachedSurface*>(0x10), [](auto*) {});
    const auto otherSurface = std::shared_ptr<Zelk::Image::Core::CachedSurface>(
        reinterpret_cast<Zelk::Image::Core::CachedSurface*>(0x20), [](auto*) {});
    struct Case
    {
        const char* name;
        // Functions are used so that each call makes its data anew. In the row with equal values
        // the two sides are separate clones of 3, which shows that values are compared by content,
        // while results are told apart by their pointers.
        std::function<CacheData()> held;
        std::function<CacheData()> offered;
        bool tells;
    };
    const std::vector<Case> cases = {
        {"nothing, nothing", [] { return CacheData(); }, [] { return CacheData(); }, false},
        {"equal values", [] { return floatValue(3.f); }, [] { return floatValue(3.f); }, false},
        {"different values", [] { return floatValue(3.f); }, [] { return floatValue(4.f); }, true},
        {"null value, null value", [] { return CacheData(GraphRenderCache::OwnedValue()); },
         [] { return CacheData(GraphRenderCache::OwnedValue()); }, false},
        {"null value, value", [] { return CacheData(GraphRenderCache::OwnedValue()); }, [] { return floatValue(3.f); }, true},
        {"same result", [&] { return CacheData(surface); }, [&] { return CacheData(surface); }, false},
        {"another result", [&] { return CacheData(surface); }, [&] { return CacheData(otherSurface); }, true},
        {"value to result", [] { return floatValue(3.f); }, [&] { return CacheData(surface); }, true},
        {"result to value", [&] { return CacheData(surface); }, [] { return floatValue(3.f); }, true},
        {"value to nothing", [] { return floatValue(3.f); }, [] { return CacheData(); }, true},
    };
    for (const Case& test : cases) {
        GraphRenderCache cache;
        // The first data goes in before the signal is connected, so told counts the replacement
        // alone.
        cache.setData(test.held());
        int told = 0;
        cache.dataChangedSignal.connect([&told] { ++told; });
        const std::uint64_t stamp = cache.dataStamp;
        cache.setData(test.offered());
        EXPECT_EQ(told, test.tells ? 1 : 0) << test.name;
        // The stamp must rise in every row, including those that do not signal.
        EXPECT_GT(cache.dataStamp, stamp) << test.name;
        // Index 2 is the alternative with the shared result; for an empty cache or one with a
        // value the getter has to give null.
        EXPECT_EQ(cache.getSharedResult() != nullptr, cache.data.index() == 2) << test.name;
    }
}

TEST_F(RenderCacheTest, DeletingTheObjectDeletesItsCaches)
{
    auto* detached = new RenderCacheContent::CompNode;
    // Unlike getRenderCacheEntry(), the listener can be used directly on an object outside the
    // data tree, which lets the test delete the node itself.
    GraphRenderCacheListener* listener = GraphRenderCacheListener::getOrCreate(*detached);
    EXPECT_EQ(GraphRenderCacheListener::getOrCreate(*detached), listener);
    // A QPointer becomes null when its QObject is destroyed, so the end of the caches can be seen
    // without touching freed memory.
    QPointer<GraphRenderCache> pending(listener->getEntry({}));
    QPointer<GraphRenderCache> pendingInInstance(listener->getEntry({ObjectBox(node(6))}));
    ASSERT_FALSE(pending.isNull());
    delete detached;
    EXPECT_TRUE(pending.isNull());
    EXPECT_TRUE(pendingInInstance.isNull());
}

TEST_F(RenderCacheTest, InvalidationReachesTheCachesItConcerns)
{
    // Makes a cache valid by a request followed by data. The order matters: with the data first,
    // the request would be the newer stamp and the cache would stay invalid.
    auto filled = [](GraphRenderCache* cache) {
        cache->requestStamp = GraphRenderCache::nextStamp();
        cache->setData(floatValue(1.f));
        return cache;
    };
    GraphRenderCache* own = filled(getRenderCacheEntry(at(node(2))));
    GraphRenderCache* inInstance = filled(getRenderCacheEntry(at(node(2), {ObjectBox(node(6))})));
    GraphRenderCacheListener* listener = GraphRenderCacheListener::find(*node(2));
    ASSERT_NE(listener, nullptr);

    // A node edit concerns the paths through that node only.
    listener->invalidate(InvalidationContext(0, false, ObjectBox(node(6))));
    EXPECT_TRUE(own->isValid());
    EXPECT_TRUE(inInstance->isInvalid());
    filled(inInstance);
    // A graph edit concerns the paths whose top object lies in it.
    listener->invalidate(InvalidationContext(0, false, ObjectBox(graph)));
    EXPECT_TRUE(own->isInvalid());
    EXPECT_TRUE(inInstance->isInvalid()) << "the instance node lies in the graph too";
    // Both caches are made valid again, so that finding them valid after the next call proves that
    // it left them alone.
    filled(own);
    filled(inInstance);
    listener->invalidate(InvalidationContext(0, false, ObjectBox(node(2)->compOutputs.itemAt(0))));
    EXPECT_TRUE(own->isValid()) << "other objects concern nothing";
    EXPECT_TRUE(inInstance->isValid());

    // Invalidating a node controller reaches its caches and those downstream of it, and each
    // output of a graph instance; upstream caches keep their data.
    CompGraphController* controller = GraphControllerListener::sGetCompGraphController(DataPointerBox<RenderCacheContent::Graph>(graph));
    ASSERT_NE(controller, nullptr);
    GraphRenderCache* upstream = filled(getRenderCacheEntry(at(node(1))));
    GraphRenderCache* instanceOutput = filled(getRenderCacheEntry(at(node(6)->compOutputs.itemAt(0))));
    GraphRenderCache* instanceNode = filled(getRenderCacheEntry(at(node(6))));
    auto* second = dynamic_cast<CompNodeController*>(controller->getNodeController(2u));
    ASSERT_NE(second, nullptr);
    // The call starts at node 2 and spreads through node 3 to the output of instance node 6, while
    // node 1 lies above it. All five caches are valid at this point, so any that is invalid
    // afterwards was reached by this call.
    second->invalidate();
    EXPECT_TRUE(own->isInvalid());
    EXPECT_TRUE(inInstance->isInvalid());
    EXPECT_TRUE(instanceOutput->isInvalid()) << "downstream through node 3";
    EXPECT_TRUE(instanceNode->isValid()) << "an instance node's outputs hold its results";
    EXPECT_TRUE(upstream->isValid());
}

TEST_F(RenderCacheTest, NodeStampRisesWhenTheNodeChanges)
{
    CompGraphController* controller = GraphControllerListener::sGetCompGraphController(DataPointerBox<RenderCacheContent::Graph>(graph));
    ASSERT_NE(controller, nullptr);
    auto* second = dynamic_cast<CompNodeController*>(controller->getNodeController(2u));
    auto* third = dynamic_cast<CompNodeController*>(controller->getNodeController(3u));
    ASSERT_TRUE(second && third);
    const std::uint64_t made = second->getLastInvalidationId();
    EXPECT_GT(made, 0u);
    // Draws a stamp between the making of the controller and the edit. If the controller got 5 and
    // this draws 6, the edit has to lift the node to at least 7, which marks anything stamped
    // earlier as older than the node.
    const std::uint64_t cacheStamp = GraphRenderCache::nextStamp();
    EXPECT_GT(cacheStamp, made) << "one counter for caches and controllers";
    edit([&](Zelk::Data::ModificationContext& context) {
        // Only the data is edited and no controller method is called, so the controller has to
        // learn of the change from the data itself.
        node(2)->connections.itemAt(0)->connRefOutput.setValue(context, 99u);
    });
    EXPECT_GT(second->getLastInvalidationId(), cacheStamp);
}

} // namespace

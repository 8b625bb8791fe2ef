/*
 * Checks how cached surfaces share a memory budget, using 600-byte surfaces against a budget of
 * 1000 so that two never fit together. The manager swaps pixels out to a store and brings them
 * back when a surface is acquired with loading allowed. The in-memory store counts removals and
 * can refuse, which lets the tests see when a stored copy is dropped and what happens when
 * swapping out fails.
 */
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/CachedSurfaceMgr.h"

#include <gtest/gtest.h>

#include <map>

using namespace Zelk::Image::Core;
using namespace Zelk::Surfaces;

namespace {

// In-memory swap store that counts its calls and can refuse.
class MemoryStore : public ISurfaceStore
{
public:
    // Keeps a clone, so the stored pixels stay independent of the caller's surface. An empty key
    // signals the refusal, and the surface then has to stay loaded.
    std::string store(const std::shared_ptr<Surface>& surface) override
    {
        if (refuse)
            return {};
        const std::string key = std::to_string(++counter);
        kept[key] = surface ? cloneShared(*surface) : nullptr;
        return key;
    }
    std::shared_ptr<Surface> load(const std::string& key) override
    {
        auto it = kept.find(key);
        return it == kept.end() ? nullptr : cloneShared(*it->second);
    }
    void remove(const std::string& key) override
    {
        ++removes;
        kept.erase(key);
    }

    bool refuse = false;
    int counter = 0;
    int removes = 0;
    std::map<std::string, std::shared_ptr<Surface>> kept;
};

std::shared_ptr<Surface> bytes600()
{
    // One row of 150 pixels at 4 bytes is 600 bytes. The red of 0.5 is stored as 128, which the
    // reload test looks for.
    auto s = makeSharedSurface(Surface(SurfaceDesc(150, 1, PF_RGBA8), 64));
    s->fill(0.5f, 0.25f, 1.0f, 1.0f);
    return s;
}

struct CacheFixture : ::testing::Test
{
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<CachedSurfaceMgr> mgr = std::make_shared<CachedSurfaceMgr>(store);
};

TEST(CachedSurfaceTest, WithoutManagerKeepsPixels)
{
    auto surface = bytes600();
    CachedSurface cached(nullptr, surface);
    EXPECT_EQ(cached.acquireSurface(false, true), surface);
    EXPECT_EQ(cached.acquireSurface(true, true), surface);
    EXPECT_TRUE(cached.isInMemory());
    EXPECT_EQ(cached.getByteSize(), 600u);

    CachedSurface empty(nullptr, nullptr);
    EXPECT_EQ(empty.getDesc(), SurfaceDesc());
    EXPECT_FALSE(empty.acquireSurface(false, true));
}

TEST_F(CacheFixture, BudgetSwapsOutOldestUnheldAndReloads)
{
    mgr->setBudget(1000);
    auto first = std::make_shared<CachedSurface>(mgr, bytes600());
    // Registering this one brings the loaded total to 1200, above 1000, so the older, unheld first
    // surface goes to the store.
    auto second = std::make_shared<CachedSurface>(mgr, bytes600());
    auto stats = mgr->getStats();
    EXPECT_EQ(stats.loadedBytes, 600u);
    EXPECT_EQ(stats.swappedBytes, 600u);
    EXPECT_EQ(stats.registeredBytes, 1200u);
    EXPECT_FALSE(first->isInMemory());
    EXPECT_TRUE(second->isInMemory());

    EXPECT_FALSE(first->acquireSurface(false, false)); // no reload without load
    auto back = first->acquireSurface(false, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->row(0)[0], 128);
    // Reloading drops the stored copy, so a surface is not kept in both places.
    EXPECT_EQ(store->removes, 1);
    EXPECT_TRUE(first->isInMemory());
    // Pixels a caller holds are not swapped out, so this reference has to go before a budget of 0
    // can empty the memory.
    back.reset();

    // Destroying a swapped-out surface removes its pixels from the store.
    mgr->setBudget(0);
    EXPECT_EQ(mgr->getStats().loadedBytes, 0u);
    first.reset();
    EXPECT_EQ(store->removes, 2);
    EXPECT_EQ(mgr->getStats().registeredBytes, 600u);
    // Raising the budget brings nothing back by itself; the second surface stays swapped out until
    // it is acquired.
    mgr->setBudget(~uint64_t(0));
    EXPECT_EQ(mgr->getStats().swappedBytes, 600u);
}

TEST_F(CacheFixture, HeldSurfacesAndRefusingStoresStayLoaded)
{
    mgr->setBudget(1000);
    auto heldPixels = bytes600();
    CachedSurface first(mgr, heldPixels);
    CachedSurface second(mgr, bytes600());
    EXPECT_EQ(mgr->getStats().loadedBytes, 1200u); // the first is held by the caller
    heldPixels.reset();

    store->refuse = true;
    mgr->setBudget(0);
    EXPECT_EQ(mgr->getStats().loadedBytes, 1200u);
    store->refuse = false;

    auto dummy = mgr->allocateDummyMemory(500);
    // With the store willing again, the allocation pushes out both surfaces. The one loaded entry
    // is the 500-byte dummy itself, which counts until it is released even though the budget is 0.
    EXPECT_EQ(mgr->getStats().loadedCount, 1u);
    EXPECT_EQ(mgr->getStats().loadedBytes, 500u);
    dummy.reset();
    EXPECT_EQ(mgr->getStats().loadedBytes, 0u);
    EXPECT_EQ(mgr->getStats().loadedCount, 0u);
}

} // namespace

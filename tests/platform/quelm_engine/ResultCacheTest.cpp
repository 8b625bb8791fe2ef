#include "platform/quelm_engine/src/schedule/ResultCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

// Keeps blocks in memory as the program keeps them in files; can refuse evictions.
class MemoryBlockStore final : public BlockStore {
public:
    bool acceptEvictions = true;
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    std::string log;

    // One log entry: the operation's letter and the block, e.g. "E3 ".
    void note(char operation, uint32_t blockId)
    {
        log += operation;
        log += std::to_string(blockId);
        log += ' ';
    }

    bool evict(uint32_t blockId, const void* data, uint64_t size) override
    {
        note('E', blockId);
        if (!acceptEvictions)
            return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        blocks[blockId].assign(bytes, bytes + size);
        return true;
    }
    bool fetch(uint32_t blockId, void* data, uint64_t size) override
    {
        note('F', blockId);
        const auto found = blocks.find(blockId);
        if (found == blocks.end() || found->second.size() != size)
            return false;
        std::copy(found->second.begin(), found->second.end(), static_cast<uint8_t*>(data));
        return true;
    }
    void release(uint32_t blockId) override
    {
        note('R', blockId);
        blocks.erase(blockId);
    }
};

constexpr uint64_t kib = 1024; // one 16 x 16 RGBA8 image

NodeImage filled(uint8_t value)
{
    auto image = NodeImage::create(16, 16, StorageFormat::RGBA8);
    std::fill(image->row(0), image->row(0) + kib, value);
    return std::move(*image);
}

// Four results A-D (nodes 0-3, stored in that order) in a budget of four images.
struct FourResults {
    ResultCache cache;
    MemoryBlockStore store;

    explicit FourResults(uint64_t idleLimit = ResultCache::defaultIdleLimit) : cache(5, idleLimit)
    {
        cache.setBudget(4 * kib);
        for (uint32_t node = 0; node < 4; ++node)
            cache.storeImage(node, filled(static_cast<uint8_t>(0x10 + node)));
    }
    std::string inMemory() const
    {
        std::string nodes;
        for (uint32_t node = 0; node < 4; ++node)
            nodes += cache.image(node) ? char('A' + node) : '-';
        return nodes;
    }
};

TEST(QuelmResultCache, GivesUpUnneededThenLeastRecentlyUsedResultsButNeverPinnedOnes)
{
    const struct {
        const char* situation;
        std::vector<uint32_t> pinned, pendingUses, touched;
        uint64_t room;
        bool fits;
        const char* left;
    } cases[] = {
        {"oldest first", {}, {}, {}, 2 * kib, true, "--CD"},
        {"a recent use protects", {}, {}, {0}, 2 * kib, true, "A--D"},
        {"results still to be read stay longer", {}, {0, 1}, {}, 2 * kib, true, "AB--"},
        {"pinned ones stay", {0, 2}, {}, {}, 2 * kib, true, "A-C-"},
        {"nothing but pinned ones left", {0, 1, 2}, {}, {}, 2 * kib, false, "ABC-"},
        {"room without giving anything up", {}, {}, {}, 0, true, "ABCD"},
    };
    for (const auto& c : cases) {
        FourResults results;
        for (uint32_t node : c.pinned)
            results.cache.pin(node);
        for (uint32_t node : c.pendingUses)
            results.cache.setPendingUses(node, 1);
        for (uint32_t node : c.touched)
            results.cache.touch(node);
        EXPECT_EQ(results.cache.makeRoom(c.room, &results.store), c.fits) << c.situation;
        EXPECT_EQ(results.inMemory(), c.left) << c.situation;
        EXPECT_EQ(results.cache.residentBytes(), (4 - std::count(c.left, c.left + 4, '-')) * kib) << c.situation;
    }
}

TEST(QuelmResultCache, ResultsNoOneStillReadsAreDroppedPastTheIdleLimitWithoutTheStore)
{
    const struct {
        const char* situation;
        std::vector<uint32_t> pinned, pendingUses;
        const char* left;
    } cases[] = {
        {"every result read: the oldest go", {}, {}, "--CD"},
        {"results still to be read are not idle", {}, {0, 1}, "ABCD"},
        {"a pinned result is not idle", {0}, {}, "A-CD"},
        {"within the limit", {}, {0, 1, 2}, "ABCD"},
    };
    for (const auto& c : cases) {
        FourResults results(2 * kib);
        results.cache.setBudget(0); // the idle limit holds without a budget too
        for (uint32_t node : c.pinned)
            results.cache.pin(node);
        for (uint32_t node : c.pendingUses)
            results.cache.setPendingUses(node, 1);
        EXPECT_TRUE(results.cache.makeRoom(kib, &results.store)) << c.situation;
        EXPECT_EQ(results.inMemory(), c.left) << c.situation;
        EXPECT_FALSE(results.cache.hasResult(1) && results.cache.isEvicted(1)) << c.situation;
        EXPECT_EQ(results.store.log, "") << c.situation << ": dropped, never handed to the store";
    }
}

TEST(QuelmResultCache, EvictedResultsComeBackWithTheirBytesOrAreComputedAgain)
{
    FourResults results;
    ASSERT_TRUE(results.cache.makeRoom(kib, &results.store));
    EXPECT_EQ(results.store.log, "E1 ");
    EXPECT_TRUE(results.cache.hasResult(0)) << "evicted, not gone";
    EXPECT_TRUE(results.cache.isEvicted(0));

    // Coming back makes room for itself (the oldest in memory, B, goes) and frees the block.
    results.cache.storeImage(4, filled(0x14));
    ASSERT_TRUE(results.cache.restore(0, &results.store));
    EXPECT_EQ(results.store.log, "E1 E2 F1 R1 ");
    ASSERT_NE(results.cache.image(0), nullptr);
    EXPECT_EQ(results.cache.image(0)->row(15)[63], 0x10);
    EXPECT_EQ(results.inMemory(), "A-CD");

    // A block the program lost: the result is gone and must be computed again (the room
    // made for it sent C to a block).
    results.store.blocks.clear();
    EXPECT_FALSE(results.cache.restore(1, &results.store));
    EXPECT_FALSE(results.cache.hasResult(1));
    EXPECT_EQ(results.store.log, "E1 E2 F1 R1 E3 F2 R2 ");

    // Without a store, or when the store refuses, results are dropped.
    results.store.acceptEvictions = false;
    results.cache.setBudget(kib);
    results.cache.makeRoom(0, &results.store);
    EXPECT_FALSE(results.cache.hasResult(3));
    EXPECT_TRUE(results.cache.hasResult(2)) << "evicted before";
    results.cache.makeRoom(kib, nullptr);
    EXPECT_EQ(results.cache.residentBytes(), 0u);
}

TEST(QuelmResultCache, AUniformResultCountsAndTravelsAsItsOneRow)
{
    // 16 x 4096 RGBA8 held as one 64-byte row: counted so, evicted as that block and back
    // as a uniform image whose every row is the colour.
    ResultCache cache(2);
    MemoryBlockStore store;
    auto image = NodeImage::uniform(16, 4096, StorageFormat::RGBA8);
    ASSERT_TRUE(image);
    std::fill(image->row(0), image->row(0) + 64, uint8_t(0x5A));
    cache.storeImage(0, std::move(*image));
    EXPECT_EQ(cache.residentBytes(), 64u);
    cache.setBudget(64);
    ASSERT_TRUE(cache.makeRoom(1, &store));
    ASSERT_TRUE(cache.isEvicted(0));
    EXPECT_EQ(store.blocks.at(1).size(), 64u);
    cache.setBudget(0);
    ASSERT_TRUE(cache.restore(0, &store));
    const NodeImage* back = cache.image(0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isUniform());
    EXPECT_EQ(back->row(4095)[63], 0x5A);
    EXPECT_EQ(back->texel(15, 4095), (Texel{0x5A / 255.0f, 0x5A / 255.0f, 0x5A / 255.0f, 0x5A / 255.0f}));
    EXPECT_EQ(cache.residentBytes(), 64u);
}

TEST(QuelmResultCache, ForgottenBlocksAreReleasedOnlyWhenTheStoreMayBeCalled)
{
    FourResults results;
    results.cache.setBudget(2 * kib);
    ASSERT_TRUE(results.cache.makeRoom(0, &results.store)); // A and B go to blocks 1 and 2
    results.store.log.clear();
    results.cache.forget(0);
    results.cache.forget(3); // in memory: nothing to release
    results.cache.storeValue(1, {1, 2, 3, 4}); // a new result replaces the evicted one
    EXPECT_EQ(results.store.log, "");
    ASSERT_NE(results.cache.value(1), nullptr);
    EXPECT_EQ((*results.cache.value(1))[3], 4u);
    results.cache.releaseForgotten(&results.store);
    EXPECT_EQ(results.store.log, "R1 R2 ");
    EXPECT_TRUE(results.store.blocks.empty());
    results.cache.releaseForgotten(&results.store);
    EXPECT_EQ(results.store.log, "R1 R2 ") << "released once";
}

} // namespace
} // namespace QuelmEngineTest

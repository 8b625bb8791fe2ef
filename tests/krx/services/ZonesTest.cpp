#include <gtest/gtest.h>

#include <cstring>

#include <sys/resource.h>

#include "tests/krx/KrxModules.h"

namespace {

using Zelk::KRX::debugMemoryTables;
using Zelk::KRX::normalMemoryTables;
using Zelk::KRX::zoneRegionStats;

constexpr uint64_t MiB = 1ull << 20;

// Each test starts without a region, as a fresh process does.
class KrxZones : public ::testing::Test {
protected:
    void SetUp() override { Zelk::KRX::releaseZoneRegion(); }
    void TearDown() override { Zelk::KRX::releaseZoneRegion(); }
    const KRXZoneOps& zones = *normalMemoryTables().zones;
};

TEST_F(KrxZones, FirstAllocationSplitsTheRegion)
{
    const uint64_t zone = zones.newZone();
    EXPECT_EQ(zones.newZone(), zone + 1);
    EXPECT_EQ(zones.allocate(zone, 0), nullptr);
    EXPECT_EQ(zoneRegionStats().regionSize, 0u); // size 0 changes nothing

    char* first = static_cast<char*>(zones.allocate(zone, 1));
    const auto stats = zoneRegionStats();
    ASSERT_EQ(stats.regionSize, 1ull << 37);
    EXPECT_EQ(first, stats.base);
    EXPECT_EQ(stats.committedEnd, 4 * MiB);
    EXPECT_EQ(stats.levelCount, 16u);
    for (uint32_t level = 0; level < 15; ++level)
        EXPECT_EQ(stats.freeBlocks[level], 1u) << level;
    EXPECT_EQ(stats.freeBlocks[15], 0u);
    first[4 * MiB - 1] = 1; // committed and writable

    char* second = static_cast<char*>(zones.allocate(zone, 4 * MiB));
    EXPECT_EQ(second, first + 4 * MiB);
    zones.freeZone(zone);
    const auto merged = zoneRegionStats();
    for (uint32_t level = 0; level < 15; ++level)
        EXPECT_EQ(merged.freeBlocks[level], 0u) << level;
    EXPECT_EQ(merged.freeBlocks[15], 1u);
    zones.freeZone(zones.newZone()); // never allocated: nothing happens
    EXPECT_EQ(zoneRegionStats().freeBlocks[15], 1u);
}

TEST_F(KrxZones, RequestSizesPickLevels)
{
    struct Case {
        uint64_t size;
        uint64_t committed; // from an empty region, the block ends here
    };
    for (const Case c : {Case{5 * MiB, 8 * MiB}, Case{8 * MiB, 8 * MiB}, Case{8 * MiB + 1, 16 * MiB},
                         Case{1, 4 * MiB}}) {
        SCOPED_TRACE(c.size);
        const uint64_t zone = zones.newZone();
        ASSERT_NE(zones.allocate(zone, c.size), nullptr);
        EXPECT_EQ(zoneRegionStats().committedEnd, c.committed);
        zones.freeZone(zone);
        Zelk::KRX::releaseZoneRegion();
    }
    // Above the region there is no block, and nothing is committed.
    EXPECT_EQ(zones.allocate(zones.newZone(), (1ull << 37) + 1), nullptr);
    EXPECT_EQ(zoneRegionStats().committedEnd, 0u);
}

TEST_F(KrxZones, RecordsOfFreedZonesAreReused)
{
    const uint64_t a = zones.newZone(), b = zones.newZone();
    char* a1 = static_cast<char*>(zones.allocate(a, 1));
    zones.allocate(b, 1);
    zones.allocate(a, 1);
    zones.freeZone(a);
    EXPECT_EQ(zones.allocate(b, 1), a1); // the lowest free block again
    zones.freeZone(b);
    EXPECT_EQ(zoneRegionStats().freeBlocks[15], 1u);
}

TEST_F(KrxZones, ZoneAllocatorBumpsAndResets)
{
    KRXZoneAllocator allocator{};
    normalMemoryTables().zoneAllocator->init(&allocator);
    auto* p = static_cast<char*>(allocator.allocate(allocator.userData, 100, 16));
    EXPECT_EQ(zoneRegionStats().committedEnd, 4 * MiB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(allocator.reallocate(allocator.userData, p, 100, 200), p); // latest grows in place
    auto* q = static_cast<char*>(allocator.allocate(allocator.userData, 8, 8));
    EXPECT_GE(q, p + 200);
    EXPECT_EQ(allocator.reallocate(allocator.userData, p, 200, 50), p); // not latest: unchanged
    std::memcpy(q, "abcdefgh", 8);
    auto* moved = static_cast<char*>(allocator.reallocate(allocator.userData, q, 8, 64));
    EXPECT_EQ(moved, q); // q is the latest: grows in place
    allocator.release(allocator.userData, p);
    // Larger than a block: a block of the next multiple of 4 MiB.
    EXPECT_NE(allocator.allocate(allocator.userData, 6 * MiB, 16), nullptr);
    allocator.reset(&allocator);
    EXPECT_EQ(zoneRegionStats().freeBlocks[15], 1u);
    EXPECT_NE(allocator.allocate(allocator.userData, 100, 16), nullptr);
    allocator.reset(&allocator);
}

TEST_F(KrxZones, DebugZoneAllocatorCopiesIntoGuardedBlocks)
{
    KRXZoneAllocator allocator{};
    debugMemoryTables().zoneAllocator->init(&allocator);
    auto* block = static_cast<char*>(allocator.allocate(allocator.userData, 64, 16));
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<char>(i);
    auto* small = static_cast<char*>(allocator.reallocate(allocator.userData, block, 64, 16));
    EXPECT_NE(small, block);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(small[i], i);
    allocator.reset(&allocator);
    EXPECT_EQ(zoneRegionStats().regionSize, 0u); // the debug form never touches the region
}

TEST(KrxZonesDeathTest, RegionReservationHalvesThenGivesUp)
{
    KRX_SKIP_WITH_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child with a limited address space: 128 GiB down to 4 GiB cannot be reserved,
    // 2 GiB can; with too little space for 1 GiB the allocation answers null.
    auto childWithLimit = [](uint64_t extraBytes, bool expectRegion) {
        Zelk::KRX::releaseZoneRegion();
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = krxAddressSpaceInUse() + extraBytes;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(4);
        void* block = normalMemoryTables().zones->allocate(normalMemoryTables().zones->newZone(), 1);
        const auto stats = zoneRegionStats();
        const bool ok = expectRegion ? (block && stats.regionSize == (2ull << 30)) : (!block && !stats.base);
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(childWithLimit(3ull << 30, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(childWithLimit(512 * MiB, false), ::testing::ExitedWithCode(0), "");
}

} // namespace
